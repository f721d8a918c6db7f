// Readers of images, stacks, volumes and point sets: values and layout, and clear refusals of bad
// files that name the file.
#include <gtest/gtest.h>
#include <nifti2_io.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <thread>

#include "core/memory_budget.h"
#include "evaluation/field.h"
#include "evaluation/moments.h"
#include "support/test_support.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace kalvira {
namespace {

using test::TempDir;

// Writes a TIFF with `pages` pages of w x h samples of the given type; value(page, row, col, sample).
template <typename T, typename Fn>
void writeTiff(const std::string& path, int w, int h, int pages, int spp, int format, Fn value) {
    // Each page gets its full set of tags before TIFFWriteDirectory closes it; an ASSERT failing
    // here returns only from this helper, and the test then goes on to fail on the file it reads.
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    for (int p = 0; p < pages; ++p) {
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spp);
        // Bits per sample follow the sample type, and format tells unsigned integers from IEEE
        // floats.
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, static_cast<int>(8 * sizeof(T)));
        TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, format);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, spp == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1);
        if (pages > 1) {
            TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
            TIFFSetField(t, TIFFTAG_PAGENUMBER, p, pages);
        }
        // Samples of one row are interleaved: sample s of column c sits at c * spp + s.
        std::vector<T> line(static_cast<std::size_t>(w) * spp);
        for (int r = 0; r < h; ++r) {
            for (int c = 0; c < w; ++c)
                for (int s = 0; s < spp; ++s) line[c * spp + s] = value(p, r, c, s);
            ASSERT_GE(TIFFWriteScanline(t, line.data(), r, 0), 0);
        }
        TIFFWriteDirectory(t);
    }
    TIFFClose(t);
}

TEST(Readers, ImagesKeepValuesLayoutAndChannels) {
    TempDir dir;
    const int w = 7, h = 5;
    std::vector<unsigned char> rgba(w * h * 4);
    // The factor 37 gives neighbouring bytes different values, e.g. i = 4 gives 148, so a swapped
    // or shifted channel shows.
    for (int i = 0; i < w * h * 4; ++i) rgba[i] = static_cast<unsigned char>((i * 37) % 256);
    std::vector<unsigned char> grey(w * h);
    for (int i = 0; i < w * h; ++i) grey[i] = static_cast<unsigned char>(i * 5);
    ASSERT_TRUE(stbi_write_png((dir / "g.png").c_str(), w, h, 1, grey.data(), w));
    ASSERT_TRUE(stbi_write_bmp((dir / "g.bmp").c_str(), w, h, 1, grey.data()));
    ASSERT_TRUE(stbi_write_png((dir / "c.png").c_str(), w, h, 4, rgba.data(), w * 4));
    // A 16-bit PGM (big-endian samples).
    {
        std::ofstream pgm(dir / "g16.pgm", std::ios::binary);
        pgm << "P5\n" << w << " " << h << "\n65535\n";
        for (int i = 0; i < w * h; ++i) {
            // Values reach 34007 at i = 34, above 255 and below 65535, and the high byte is
            // written first.
            const int v = 1000 * i + 7;
            pgm.put(static_cast<char>(v >> 8)).put(static_cast<char>(v & 255));
        }
    }
    Field f;
    std::string error;
    // stb writes BMP files as RGB: the reader gives what the file holds, three equal channels.
    for (const char* name : {"g.png", "g.bmp"}) {
        ASSERT_EQ(readfield(dir / name, ReadOptions(), f, error), 0) << error;
        EXPECT_EQ(f.dims, 2);
        EXPECT_EQ(f.shape[0], h);
        EXPECT_EQ(f.shape[1], w);
        // The BMP comes back with three channels; i / k maps each interleaved value back to its
        // grey pixel.
        const int k = std::string(name) == "g.bmp" ? 3 : 1;
        ASSERT_EQ(f.components, k);
        for (int i = 0; i < w * h * k; ++i) EXPECT_EQ(f.values[i], grey[i / k]) << name << " " << i;
    }
    ASSERT_EQ(readfield(dir / "g16.pgm", ReadOptions(), f, error), 0) << error;
    for (int i = 0; i < w * h; ++i) EXPECT_EQ(f.values[i], 1000 * i + 7);
    ASSERT_EQ(readfield(dir / "c.png", ReadOptions(), f, error), 0) << error;
    EXPECT_EQ(f.components, 3) << "alpha is dropped unless asked for";
    // With four bytes a pixel in the file, rgba[4] is pixel 1's red; after dropping alpha it lands
    // at index 3.
    EXPECT_EQ(f.values[3], rgba[4]);  // pixel 1, red
    ReadOptions keep;
    keep.keepAlpha = true;
    ASSERT_EQ(readfield(dir / "c.png", keep, f, error), 0) << error;
    EXPECT_EQ(f.components, 4);
    // With alpha kept the layout matches the file, so index 7 is pixel 1's alpha.
    EXPECT_EQ(f.values[7], rgba[7]);
    dropalpha(f);
    ASSERT_EQ(f.components, 3);
    Field g = f;
    ASSERT_EQ(togrey(g, error), 0);
    // Grey value of pixel 1 is the weighted sum of its red, green and blue with these three
    // weights.
    EXPECT_NEAR(g.values[1], 0.2125 * rgba[4] + 0.7154 * rgba[5] + 0.0721 * rgba[6], 1e-12);
    // Channel numbers start at 0, so channel 2 is blue and only 0 to 2 exist once alpha is gone.
    ASSERT_EQ(selectchannel(f, 2, error), 0);
    EXPECT_EQ(f.values[1], rgba[6]);
    EXPECT_EQ(selectchannel(f, 3, error), -1);
    EXPECT_NE(error.find("channel 3 does not exist"), std::string::npos);
}

TEST(Readers, TiffSixteenBitFloatAndStacks) {
    TempDir dir;
    writeTiff<std::uint16_t>(dir / "u16.tif", 6, 4, 1, 1, SAMPLEFORMAT_UINT, [](int, int r, int c, int) {
        return static_cast<std::uint16_t>(60000 - 100 * r - c);
    });
    writeTiff<float>(dir / "f32.tif", 3, 2, 1, 3, SAMPLEFORMAT_IEEEFP, [](int, int r, int c, int s) {
        return 0.5f * static_cast<float>(r) - 0.25f * static_cast<float>(c) + static_cast<float>(s);
    });
    writeTiff<std::uint8_t>(dir / "stack.tif", 5, 4, 3, 1, SAMPLEFORMAT_UINT, [](int p, int r, int c, int) {
        return static_cast<std::uint8_t>(100 * p + 10 * r + c);
    });
    Field f;
    std::string error;
    ASSERT_EQ(readfield(dir / "u16.tif", ReadOptions(), f, error), 0) << error;
    EXPECT_EQ(f.shape[0], 4);
    EXPECT_EQ(f.shape[1], 6);
    // Row 1, column 2 of the 6-wide image, 60000 - 100 - 2 = 59898.
    EXPECT_EQ(f.values[1 * 6 + 2], 60000 - 100 - 2);
    ASSERT_EQ(readfield(dir / "f32.tif", ReadOptions(), f, error), 0) << error;
    EXPECT_EQ(f.components, 3);
    // Index ((row * width + column) * samples + sample): row 1, column 2, sample 1 gives 0.5 - 0.5
    // + 1 = 1.
    EXPECT_EQ(f.values[(1 * 3 + 2) * 3 + 1], 0.5 * 1 - 0.25 * 2 + 1);
    // Pages become the first axis, so the stack has shape {3, 4, 5}; page 2, row 3, column 1 holds
    // 200 + 30 + 1 = 231.
    ASSERT_EQ(readfield(dir / "stack.tif", ReadOptions(), f, error), 0) << error;
    EXPECT_EQ(f.dims, 3);
    EXPECT_EQ(f.shape[0], 3);
    EXPECT_EQ(f.shape[1], 4);
    EXPECT_EQ(f.shape[2], 5);
    EXPECT_EQ(f.values[(2 * 4 + 3) * 5 + 1], 231);
}

TEST(Readers, NiftiVolumesWithSpacingAndVectors) {
    TempDir dir;
    for (const char* name : {"v.nii", "v.nii.gz"}) {
        // The first entry is the number of dimensions; then come 4, 3 and 2 voxels along i, j and
        // k, one time point, and 2 values each.
        const std::int64_t dims[8] = {5, 4, 3, 2, 1, 2, 1, 1};  // 4 x 3 x 2 voxels, 2 values each
        nifti_image* nim = nifti_make_new_nim(dims, DT_FLOAT32, 1);
        ASSERT_NE(nim, nullptr);
        // Both the pixdim array and the dx, dy, dz fields are set to the same spacing, which the
        // reader is expected to give back.
        nim->pixdim[1] = 0.5, nim->pixdim[2] = 2, nim->pixdim[3] = 3;
        nim->dx = 0.5, nim->dy = 2, nim->dz = 3;
        float* data = static_cast<float*>(nim->data);
        for (int u = 0; u < 2; ++u)
            for (int k = 0; k < 2; ++k)
                for (int j = 0; j < 3; ++j)
                    for (int i = 0; i < 4; ++i)
                        data[i + 4 * (j + 3 * (k + 2 * u))] =
                            static_cast<float>(1000 * u + 100 * i + 10 * j + k);
        // The same image is written twice, once plain and once under a .gz name.
        ASSERT_EQ(nifti_set_filenames(nim, (dir / name).c_str(), 0, 1), 0);
        nifti_image_write(nim);
        nifti_image_free(nim);
        Field f;
        std::string error;
        ASSERT_EQ(readfield(dir / name, ReadOptions(), f, error), 0) << error;
        EXPECT_EQ(f.dims, 3);
        EXPECT_EQ(f.shape[0], 4);
        EXPECT_EQ(f.shape[1], 3);
        EXPECT_EQ(f.shape[2], 2);
        EXPECT_EQ(f.components, 2);
        EXPECT_EQ(f.spacing[0], 0.5);
        EXPECT_EQ(f.spacing[2], 3);
        // Voxel (i, j, k) = (3, 1, 1), value 1.
        EXPECT_EQ(f.values[((3 * 3 + 1) * 2 + 1) * 2 + 1], 1000 + 300 + 10 + 1);
    }
}

TEST(Readers, PointSetsWithAndWithoutHeader) {
    TempDir dir;
    // The comment line is skipped and the header names the weight column w first, followed by x
    // and y.
    test::writeFile(dir / "h.csv", "# comment\nw,x,y\n2,1.5,-3\n1,0,4\n");
    test::writeFile(dir / "three.csv", "1 2 3\n4 5 6\n");
    Field f;
    std::string error;
    ASSERT_EQ(readfield(dir / "h.csv", ReadOptions(), f, error), 0) << error;
    EXPECT_TRUE(f.pointSet);
    EXPECT_EQ(f.dims, 2);
    EXPECT_EQ(f.coords, (std::vector<double>{1.5, -3, 0, 4}));
    EXPECT_EQ(f.values, (std::vector<double>{2, 1}));
    ReadOptions o;
    o.pointDims = 2;
    // Without a header, two point dimensions make the first two columns coordinates and the third
    // the weight (3 and 6); with three, all columns are coordinates and each point weighs 1.
    ASSERT_EQ(readfield(dir / "three.csv", o, f, error), 0) << error;
    EXPECT_EQ(f.dims, 2);
    EXPECT_EQ(f.values, (std::vector<double>{3, 6}));
    o.pointDims = 3;
    ASSERT_EQ(readfield(dir / "three.csv", o, f, error), 0) << error;
    EXPECT_EQ(f.dims, 3);
    EXPECT_EQ(f.values, (std::vector<double>{1, 1}));
}

TEST(Readers, BadFilesAreRefusedWithTheirNames) {
    TempDir dir;
    std::vector<unsigned char> grey(64 * 64, 200);
    ASSERT_TRUE(stbi_write_png((dir / "full.png").c_str(), 64, 64, 1, grey.data(), 64));
    const std::string png = test::readFile(dir / "full.png");
    test::writeFile(dir / "truncated.png", png.substr(0, png.size() / 2));
    test::writeFile(dir / "empty.png", "");
    // Declares 100000 x 100000 = 1e10 samples, and the 2000 x 1000 TIFF declares 2e6, both above
    // the maxValues of 1e6 given for them.
    test::writeFile(dir / "huge.pgm", "P5\n100000 100000\n255\n");
    test::writeFile(dir / "empty.csv", "x,y\n");
    test::writeFile(dir / "badnumber.csv", "1,2\n3,abc\n");
    test::writeFile(dir / "data.xyz", "1 2\n");
    test::writeFile(dir / "broken.tif", "II*\0garbage");
    test::writeFile(dir / "broken.nii", std::string(100, 'x'));
    writeTiff<float>(dir / "nan.tif", 4, 3, 1, 1, SAMPLEFORMAT_IEEEFP, [](int, int r, int c, int) {
        return (r == 2 && c == 1) ? std::numeric_limits<float>::quiet_NaN() : 1.0f;
    });
    writeTiff<std::uint16_t>(dir / "hugetiff.tif", 2000, 1000, 1, 1, SAMPLEFORMAT_UINT,
                             [](int, int, int, int) { return std::uint16_t(1); });
    struct Case {
        const char* file;
        const char* says;
        std::uint64_t maxValues;
    } cases[] = {
        {"missing.png", "cannot be opened", 0},   {"truncated.png", "cannot be decoded", 0},
        {"empty.png", "cannot be read", 0},       {"huge.pgm", "too large", 1000000},
        {"hugetiff.tif", "too large", 1000000},   {"empty.csv", "holds no points", 0},
        {"badnumber.csv", "line 2", 0},           {"data.xyz", "unknown extension", 0},
        {"broken.tif", "cannot be opened", 0},    {"broken.nii", "cannot be read", 0},
        {"nan.tif", "row 2, column 1 is NaN", 0},
    };
    for (const Case& c : cases) {
        Field f;
        std::string error;
        ReadOptions o;
        o.maxValues = c.maxValues;
        EXPECT_EQ(readfield(dir / c.file, o, f, error), -1) << c.file;
        // Every refusal must name the file's path as well as the expected phrase.
        EXPECT_NE(error.find(dir / c.file), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

// Little-endian helpers for the files built byte by byte below.
void put16(std::string& s, int v) {
    // Little-endian: put16 of 0x0102 appends 0x02, then 0x01.
    s += static_cast<char>(v & 0xff);
    s += static_cast<char>((v >> 8) & 0xff);
}
void put32(std::string& s, long long v) {
    // Writes the low four bytes, low first, so -2 becomes fe ff ff ff as a BMP height needs.
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
}

// A one-strip, 8-bit grey TIFF of 257 bytes whose header declares w x h pixels.
std::string tinyTiff(int w, int h) {
    // A little-endian TIFF header whose first directory starts at byte 8.
    std::string t = "II*";
    t += '\0';
    put32(t, 8);
    // Standard tags as {tag, type, value}: width, height, 8 bits, no compression, photometric,
    // strip offset 200, one sample, rows per strip h and strip byte count w * h.
    const int entries[][3] = {{256, 4, w},   {257, 4, h}, {258, 3, 8}, {259, 3, 1},    {262, 3, 1},
                              {273, 4, 200}, {277, 3, 1}, {278, 4, h}, {279, 4, w * h}};
    // Nine 12-byte entries of count 1 follow the entry count, and a zero offset ends the directory
    // list.
    put16(t, 9);
    for (const auto& e : entries) {
        put16(t, e[0]);
        put16(t, e[1]);
        put32(t, 1);
        put32(t, e[2]);
    }
    put32(t, 0);
    // Padding with bytes of value 1 to 257 bytes leaves the strip at 200 only 57 bytes, far fewer
    // than w * h.
    t.resize(257, '\1');
    return t;
}

// Runs `read` where at most 1.5 GB of address space can be taken (not under AddressSanitizer,
// which reserves far more for itself): a reader that allocates what the header declares before it
// looks at the file ends the child. True when `read` returned true.
bool withinAddressSpace(const std::function<bool()>& read) {
#ifdef __SANITIZE_ADDRESS__
    return read();
#else
    // The child lowers its address-space limit to 1536 << 20 = 1610612736 bytes, turns any
    // exception into exit code 1 and leaves with _exit; the parent counts only a normal exit with
    // code 0 as true, so a child killed by a signal gives false.
    const pid_t child = ::fork();
    if (child == 0) {
        rlimit limit{1536ull << 20, 1536ull << 20};
        ::setrlimit(RLIMIT_AS, &limit);
        bool ok = false;
        try {
            ok = read();
        } catch (...) {
        }
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
#endif
}

// Small files that declare huge images are refused as truncated by comparing the declared size with
// the file, before anything of that size is allocated.
TEST(Readers, DeclaredSizesAreCheckedAgainstTheFileFirst) {
    TempDir dir;
    // 30000 x 30000 declares 9e8 samples, far beyond the limit once stored as doubles, while the
    // file holds 257 bytes.
    test::writeFile(dir / "huge.tif", tinyTiff(30000, 30000));
    // A 16-bit PGM of 30000 x 30000 declares 1.8e9 bytes of samples but holds 10.
    test::writeFile(dir / "huge16.pgm", "P5\n30000 30000\n65535\n" + std::string(10, '\0'));
    // A 1 x 1 PNG whose header is changed to 30000 x 30000 (stb_image does not check the CRC).
    std::vector<unsigned char> one(1, 7);
    ASSERT_TRUE(stbi_write_png((dir / "one.png").c_str(), 1, 1, 1, one.data(), 1));
    std::string png = test::readFile(dir / "one.png");
    // The PNG's width and height are big-endian at bytes 16 and 20, after the 8-byte signature and
    // the chunk length and type; 30000 is written as 0, 0, 30000 >> 8, 30000 & 0xff.
    for (int at : {16, 20}) {
        png[at] = 0, png[at + 1] = 0, png[at + 2] = static_cast<char>(30000 >> 8),
        png[at + 3] = static_cast<char>(30000 & 0xff);
    }
    test::writeFile(dir / "huge.png", png);
    for (const char* name : {"huge.tif", "huge16.pgm", "huge.png"}) {
        SCOPED_TRACE(name);
        const std::string path = dir / name;
        EXPECT_TRUE(withinAddressSpace([&] {
            Field f;
            std::string error;
            // Passes only if the read is refused as truncated with the path named, so an
            // allocation failure in the child also fails the test.
            return readfield(path, ReadOptions(), f, error) == -1 &&
                   error.find("is truncated") != std::string::npos && error.find(path) != std::string::npos;
        }));
    }
}

// Files read at the same time share one memory budget: data larger than the whole budget are
// refused, and a file waits while others hold the budget.
TEST(Readers, FilesShareOneMemoryBudget) {
    TempDir dir;
    std::vector<unsigned char> grey(64 * 64, 200);
    ASSERT_TRUE(stbi_write_png((dir / "a.png").c_str(), 64, 64, 1, grey.data(), 64));
    // A budget of 1000 cannot ever hold the 64 x 64 image, so the read is refused at once instead
    // of waiting.
    SharedBudget small(1000);
    BudgetHold hold(&small);
    ReadOptions o;
    o.hold = &hold;
    Field f;
    std::string error;
    EXPECT_EQ(readfield(dir / "a.png", o, f, error), -1);
    EXPECT_NE(error.find("more than the"), std::string::npos) << error;

    // The first hold takes the whole budget of 65536, so the other thread's read through the
    // second hold has to wait.
    SharedBudget budget(64 * 64 * 16);
    BudgetHold first(&budget), second(&budget);
    ASSERT_TRUE(first.take(64 * 64 * 16));
    // Atomic because the reading thread writes it while this thread reads it.
    std::atomic<bool> read{false};
    std::thread other([&] {
        ReadOptions wait;
        wait.hold = &second;
        Field g;
        std::string e;
        read = readfield(dir / "a.png", wait, g, e) == 0;
    });
    // The 50 ms pause only shows the read has not finished yet; releasing the first hold is what
    // lets it go on.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(read);  // still waiting for the budget
    first.release();
    other.join();
    EXPECT_TRUE(read);
}

// A BMP stored top-down (negative height) is read with its first stored row on top.
TEST(Readers, TopDownBmp) {
    TempDir dir;
    // A 14-byte file header and a 40-byte info header put pixels at byte 54; width 3, height -2,
    // one plane, 24 bits, then six zero fields.
    std::string b = "BM";
    put32(b, 54 + 2 * 12);
    put32(b, 0);
    put32(b, 54);
    put32(b, 40);
    put32(b, 3);
    put32(b, -2);
    put16(b, 1);
    put16(b, 24);
    for (int i = 0; i < 6; ++i) put32(b, 0);
    for (int row = 0; row < 2; ++row) {
        // Each pixel's three bytes are equal, so colour order does not matter; 9 bytes a row are
        // padded with 3 zeros to 12.
        for (int col = 0; col < 3; ++col) b += std::string(3, static_cast<char>(10 * (3 * row + col + 1)));
        b += std::string(3, '\0');
    }
    test::writeFile(dir / "top.bmp", b);
    Field f;
    std::string error;
    ASSERT_EQ(readfield(dir / "top.bmp", ReadOptions(), f, error), 0) << error;
    EXPECT_EQ(f.shape[0], 2);
    EXPECT_EQ(f.shape[1], 3);
    ASSERT_EQ(f.components, 3);
    // Pixel p in reading order holds 10 * (p + 1), so the first stored row must come out on top.
    for (int p = 0; p < 6; ++p) EXPECT_EQ(f.values[p * 3], 10 * (p + 1)) << p;
}

// Values that are not numbers and moments beyond the doubles are refused with the file's name,
// never turned into 0 or printed as nan.
TEST(Readers, NonFiniteDataAndOverflowingMomentsAreRefused) {
    TempDir dir;
    // Three dimensions of 4 x 3 x 2, that is 24 single floats.
    const std::int64_t dims[8] = {3, 4, 3, 2, 1, 1, 1, 1};
    for (const char* name : {"nan.nii", "nan.nii.gz", "offset.nii"}) {
        nifti_image* nim = nifti_make_new_nim(dims, DT_FLOAT32, 1);
        ASSERT_NE(nim, nullptr);
        float* data = static_cast<float*>(nim->data);
        for (int i = 0; i < 24; ++i) data[i] = 1.0f;
        if (std::string(name) != "offset.nii") data[5] = std::numeric_limits<float>::quiet_NaN();
        ASSERT_EQ(nifti_set_filenames(nim, (dir / name).c_str(), 0, 1), 0);
        nifti_image_write(nim);
        nifti_image_free(nim);
    }
    // The data offset moved past the end of the file.
    std::string nii = test::readFile(dir / "offset.nii");
    // The header takes 348 bytes and its data offset is a float at byte 108; 1e6 lies far past the
    // end of this small file.
    ASSERT_GE(nii.size(), 348u);
    const float offset = 1e6f;
    std::memcpy(&nii[108], &offset, sizeof offset);
    test::writeFile(dir / "offset.nii", nii);
    // Coordinates of 1e300 are finite and read, but their second moments would be near 1e600,
    // beyond the largest double.
    test::writeFile(dir / "far.csv", "x,y\n1e300,0\n0,1e300\n-1e300,2\n");
    struct Case {
        const char* file;
        const char* says;
    } cases[] = {{"nan.nii", "is NaN"}, {"nan.nii.gz", "is NaN"}, {"offset.nii", "is truncated"}};
    for (const Case& c : cases) {
        Field f;
        std::string error;
        EXPECT_EQ(readfield(dir / c.file, ReadOptions(), f, error), -1) << c.file;
        EXPECT_NE(error.find(dir / c.file), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    Field far;
    std::string error;
    ASSERT_EQ(readfield(dir / "far.csv", ReadOptions(), far, error), 0) << error;
    MomentTable t;
    EXPECT_EQ(computemoments(far, 2, true, 1, t, error, dir / "far.csv"), -1);
    EXPECT_NE(error.find("'" + dir / "far.csv" + "' have moments beyond the range"), std::string::npos)
        << error;
}

}  // namespace
}  // namespace kalvira
