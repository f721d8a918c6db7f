/*
 * Reads images, volumes and point sets from disk into a Field of doubles, and then narrows the
 * components of a loaded Field. readfield picks a reader by the lower-cased file ending and passes
 * it a value limit, taken from the options or from half the physical memory. The image and volume
 * readers check the declared size against that limit (checkSize), then check that the file can
 * hold the declared data, then take memory from the options' budget hold (reserve), and only then
 * allocate and decode. Samples land in one flat vector with the components of each sample
 * adjacent, while point sets keep coordinates apart from weights. readfield refuses any non-finite
 * value and says where it lies; selectchannel, togrey and dropalpha then shrink the component
 * count in place.
 */
#include "evaluation/field.h"

#include <nifti2_io.h>
#include <stb/stb_image.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>

#include "core/memory_budget.h"

namespace kalvira {

namespace {

// Goes through unsigned char so that bytes above 127 never reach std::tolower as negative values;
// used for file endings and CSV header names.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// Bytes taken per value while a file is read: the double it becomes and at most as much of the raw
// data it comes from.
constexpr std::uint64_t kBytesPerValue = 2 * sizeof(double);

// Checks that n1 * n2 * ... values fit the limit, without overflow. Returns an empty text or the
// refusal.
std::string checkSize(const std::string& path, std::initializer_list<std::uint64_t> factors,
                      std::uint64_t limit) {
    // The running product is 128 bits wide and is compared after each factor, so it is at most
    // limit (below 2^64) before the next 64-bit factor and cannot wrap; factors 70000, 70000, 4
    // against a limit of 1e9 stop at the second factor with 4.9e9.
    unsigned __int128 total = 1;
    for (std::uint64_t f : factors) {
        total *= f;
        if (total > limit) {
            char buf[160];
            // The gigabyte figure is the limit times 8 bytes, the values as doubles alone, not the
            // raw data that kBytesPerValue also counts.
            std::snprintf(buf, sizeof buf, " is too large: more than %llu values (%.1f GB as doubles)",
                          static_cast<unsigned long long>(limit), static_cast<double>(limit) * 8.0 / 1e9);
            return "The data of " + quoted(path) + buf + "; it is refused before reading.";
        }
    }
    return {};
}

// Takes the memory of `values` values (checked by checkSize) from the hold's budget, waiting while
// other files hold it. Returns an empty text or the refusal.
std::string reserve(const std::string& path, std::uint64_t values, BudgetHold* hold) {
    // Without a hold, or a hold without a budget, nothing is charged and reading is bounded only
    // by the value limit.
    if (!hold || !hold->budget()) return {};
    // Each value is charged kBytesPerValue, 16 bytes: a 1000 x 1000 RGB image of 3,000,000 values
    // takes 48 MB.
    const unsigned __int128 bytes = static_cast<unsigned __int128>(values) * kBytesPerValue;
    // A request larger than the whole budget is refused at once without calling take, and the cast
    // to size_t happens only after this comparison has bounded the value.
    if (bytes <= hold->budget()->total() && hold->take(static_cast<std::size_t>(bytes))) return {};
    char buf[200];
    std::snprintf(buf, sizeof buf, " need %.1f GB of memory, more than the %.1f GB the evaluation may use",
                  static_cast<double>(bytes) / 1e9, static_cast<double>(hold->budget()->total()) / 1e9);
    return "The data of " + quoted(path) + buf + "; they are refused before reading.";
}

// The size of an open file in bytes (-1 when it cannot be told).
long long fileSize(std::FILE* f) {
    struct stat st {};
    // Anything that is not a regular file, such as a pipe, gives -1, and the callers then skip
    // their truncation tests.
    if (::fstat(::fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<long long>(st.st_size);
}

// The same by path, for readers whose library holds the open handle (TIFF, and the NIfTI data
// file).
long long fileSize(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<long long>(st.st_size);
}

// The most a compressed image format expands: deflate (PNG) stays below 1:1100, LZW (GIF) below
// 1:3000, run lengths (TGA, PackBits) far below; a uniform JPEG stays below 1:200.
constexpr long long kMaxExpansion = 4096;

// Stores the message and returns -1, so a reader can end any refusal with a single return.
int fail(std::string& error, const std::string& text) {
    error = text;
    return -1;
}

// ---------- stb_image (PNG, JPEG, BMP, PNM, GIF, TGA) ----------

int readStb(const std::string& path, const ReadOptions& o, std::uint64_t limit, Field& out,
            std::string& error) {
    // The FILE is closed by the unique_ptr on every return path, including each refusal below.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f)
        return fail(error, "The image " + quoted(path) + " cannot be opened: " + std::strerror(errno) + ".");
    int w = 0, h = 0, n = 0;
    // Only the header is probed here, width, height and channel count n, before any pixel memory
    // exists.
    if (!stbi_info_from_file(f.get(), &w, &h, &n))
        return fail(error, "The image " + quoted(path) + " cannot be read: " + stbi_failure_reason() + ".");
    // A BMP stored top-down declares a negative height.
    if (h < 0) h = -h;
    if (w <= 0 || h <= 0) return fail(error, "The image " + quoted(path) + " is empty.");
    std::string big = checkSize(
        path, {static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h), static_cast<std::uint64_t>(n)},
        limit);
    if (!big.empty()) return fail(error, big);
    // The declared pixels must fit in what the file holds, even at the highest compression.
    const long long size = fileSize(f.get());
    // A 100-byte file that declares 1000 x 1000 x 3 values asks for 3,000,000 against 100 x 4096 =
    // 409,600 and is refused; a size of -1 skips the test.
    if (size >= 0 && static_cast<unsigned __int128>(w) * static_cast<unsigned>(h) * static_cast<unsigned>(n) >
                         static_cast<unsigned __int128>(size) * kMaxExpansion)
        return fail(error, "The image " + quoted(path) + " is truncated: its header promises " +
                               std::to_string(w) + " x " + std::to_string(h) + " pixels in " +
                               std::to_string(size) + " bytes.");
    // The reservation covers all n decoded channels, because stb returns them all even when alpha
    // is dropped below.
    big = reserve(
        path, static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) * static_cast<std::uint64_t>(n),
        o.hold);
    if (!big.empty()) return fail(error, big);
    // The flag picks the loader and also the element type, uint16 or unsigned char, that the copy
    // below reads back.
    const bool sixteen = stbi_is_16_bit_from_file(f.get());
    // The probes above may have moved the read position; decoding must start again at the first
    // byte.
    std::fseek(f.get(), 0, SEEK_SET);
    // Asking for 0 channels keeps the file's own count in n, which is the stride of the decoded
    // buffer.
    void* data = sixteen ? static_cast<void*>(stbi_load_from_file_16(f.get(), &w, &h, &n, 0))
                         : static_cast<void*>(stbi_load_from_file(f.get(), &w, &h, &n, 0));
    if (!data)
        return fail(error, "The image " + quoted(path) +
                               " cannot be decoded: it is damaged, truncated or of an unsupported kind (" +
                               stbi_failure_reason() + ").");
    // The decoded buffer is released with stbi_image_free on every path out.
    std::unique_ptr<void, void (*)(void*)> guard(data, &stbi_image_free);
    // 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA.
    const bool alpha = (n == 2 || n == 4);
    const int colour = alpha ? n - 1 : n;
    // Alpha is the last channel, so keeping the first keep channels drops it: RGBA without
    // keepAlpha gives colour 3 and keep 3, and pixel p's k-th value is read at p * 4 + k.
    const int keep = colour + ((alpha && o.keepAlpha) ? 1 : 0);
    out = Field();
    out.dims = 2;
    // Rows come first: shape[0] is the height and shape[1] the width, following stb's row-by-row
    // pixel order.
    out.shape = {h, w, 1};
    out.components = keep;
    out.hasAlpha = alpha && o.keepAlpha;
    const std::size_t pixels = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    out.values.resize(pixels * keep);
    // Values keep the file's range, 0 to 255 or 0 to 65535; nothing is scaled.
    for (std::size_t p = 0; p < pixels; ++p)
        for (int k = 0; k < keep; ++k)
            out.values[p * keep + k] = sixteen ? static_cast<const std::uint16_t*>(data)[p * n + k]
                                               : static_cast<const unsigned char*>(data)[p * n + k];
    return 0;
}

// ---------- binary PGM/PPM (P5, P6), 8 or 16 bits; 16-bit samples are big-endian ----------

int readPnm(const std::string& path, const ReadOptions& o, std::uint64_t limit, Field& out,
            std::string& error) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f)
        return fail(error, "The image " + quoted(path) + " cannot be opened: " + std::strerror(errno) + ".");
    // Header: magic, width, height, maxval, each separated by white space and comments.
    auto token = [&](long long& v) {
        int ch = std::fgetc(f.get());
        while (ch != EOF && (std::isspace(ch) || ch == '#')) {
            if (ch == '#')
                while (ch != EOF && ch != '\n') ch = std::fgetc(f.get());
            ch = std::fgetc(f.get());
        }
        // The token lambda reads one decimal number after white space and # comments; a sign or
        // any other byte where a digit should start rejects the header, so no dimension can be
        // negative.
        if (ch == EOF || !std::isdigit(ch)) return false;
        v = 0;
        while (ch != EOF && std::isdigit(ch)) {
            // A value above 1e9 is refused before the next digit, so v stays far below the range
            // of long long.
            if (v > 1000000000LL) return false;
            v = v * 10 + (ch - '0');
            ch = std::fgetc(f.get());
        }
        return ch != EOF && std::isspace(ch);  // exactly one white-space character ends the header
    };
    char magic[2] = {0, 0};
    if (std::fread(magic, 1, 2, f.get()) != 2 || magic[0] != 'P' || (magic[1] != '5' && magic[1] != '6'))
        return fail(
            error, "The image " + quoted(path) + " cannot be read: not a binary PGM or PPM file (P5 or P6).");
    long long w = 0, h = 0, maxval = 0;
    // maxval only decides the sample width below; samples are not rescaled by it.
    if (!token(w) || !token(h) || !token(maxval) || maxval < 1 || maxval > 65535)
        return fail(error, "The image " + quoted(path) + " cannot be read: its PGM/PPM header is damaged.");
    if (w == 0 || h == 0) return fail(error, "The image " + quoted(path) + " is empty.");
    // P6 holds RGB triples, P5 one grey sample per pixel.
    const int channels = magic[1] == '6' ? 3 : 1;
    // maxval 255 stores 1 byte per sample, maxval 1023 stores 2.
    const int bytes = maxval > 255 ? 2 : 1;
    const auto truncated = [&] {
        return fail(error, "The image " + quoted(path) + " is truncated: its header promises " +
                               std::to_string(w) + " x " + std::to_string(h) + " pixels.");
    };
    std::string big = checkSize(
        path,
        {static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h), static_cast<std::uint64_t>(channels)},
        limit);
    if (!big.empty()) return fail(error, big);
    // The pixels are stored as they are: the rest of the file must hold them all.
    const long long size = fileSize(f.get()), at = std::ftell(f.get());
    if (size >= 0 && at >= 0 &&
        static_cast<unsigned __int128>(w) * static_cast<unsigned long long>(h) * channels * bytes >
            static_cast<unsigned __int128>(size - at))
        return truncated();
    big = reserve(path, static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) * channels, o.hold);
    if (!big.empty()) return fail(error, big);
    const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * channels;
    std::vector<unsigned char> raw(n * bytes);
    // A short read is reported as truncation too, which also covers files whose size fileSize
    // could not tell.
    if (std::fread(raw.data(), 1, raw.size(), f.get()) != raw.size()) return truncated();
    out = Field();
    out.dims = 2;
    out.shape = {h, w, 1};
    out.components = channels;
    out.values.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        out.values[i] = bytes == 2 ? static_cast<double>(raw[2 * i] * 256 + raw[2 * i + 1]) : raw[i];
    return 0;
}

// ---------- libtiff (8/16/32-bit integers, 32/64-bit floats, multi-page stacks) ----------

thread_local std::string tiffMessage;

// libtiff's error handler: formats the message into tiffMessage, prefixed by the module name when
// one is given, so a failed call can be explained afterwards; the handler is set for the process,
// the message is kept per thread.
void tiffHandler(const char* module, const char* fmt, va_list ap) {
    char buf[512];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    tiffMessage = (module && *module ? std::string(module) + ": " : std::string()) + buf;
}
// Warnings are discarded.
void tiffSilent(const char*, const char*, va_list) {}

// Turns the sample at p into a double; bits and format must be one of the pairs readTiff accepts,
// and memcpy reads the bytes without any alignment need on the line buffer.
double tiffSample(const unsigned char* p, int bits, int format) {
    switch (format) {
        case SAMPLEFORMAT_IEEEFP:
            if (bits == 32) {
                float v;
                std::memcpy(&v, p, 4);
                return v;
            } else {
                double v;
                std::memcpy(&v, p, 8);
                return v;
            }
        case SAMPLEFORMAT_INT:
            if (bits == 8) return static_cast<std::int8_t>(*p);
            if (bits == 16) {
                std::int16_t v;
                std::memcpy(&v, p, 2);
                return v;
            } else {
                std::int32_t v;
                std::memcpy(&v, p, 4);
                return v;
            }
        default:
            if (bits == 8) return *p;
            if (bits == 16) {
                std::uint16_t v;
                std::memcpy(&v, p, 2);
                return v;
            } else {
                std::uint32_t v;
                std::memcpy(&v, p, 4);
                return v;
            }
    }
}

int readTiff(const std::string& path, const ReadOptions& o, std::uint64_t limit, Field& out,
             std::string& error) {
    // The handlers are installed and the last message cleared before opening, so an open failure
    // reports libtiff's reason, or errno when libtiff gave none.
    TIFFSetErrorHandler(tiffHandler);
    TIFFSetWarningHandler(tiffSilent);
    tiffMessage.clear();
    std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpen(path.c_str(), "r"), &TIFFClose);
    if (!tif) {
        std::string why = tiffMessage.empty() ? std::string(std::strerror(errno)) : tiffMessage;
        return fail(error, "The TIFF file " + quoted(path) + " cannot be opened: " + why + ".");
    }
    // Each directory is a page; several pages make a 3-D stack whose first axis is the page.
    const std::uint64_t pages = TIFFNumberOfDirectories(tif.get());
    std::uint32_t w = 0, h = 0;
    std::uint16_t spp = 1, bits = 8, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG, extra = 0;
    std::uint16_t* extraTypes = nullptr;
    std::vector<double> values;
    int keep = 0;
    bool alpha = false;
    for (std::uint64_t page = 0; page < pages; ++page) {
        if (!TIFFSetDirectory(tif.get(), static_cast<tdir_t>(page)))
            return fail(error, "The TIFF file " + quoted(path) + " is damaged at page " +
                                   std::to_string(page + 1) + ": " + tiffMessage + ".");
        std::uint32_t pw = 0, ph = 0;
        // These per-page values are compared with page 1's below, so a stack must agree on size
        // and sample type in every page.
        std::uint16_t pspp = 1, pbits = 1, pformat = SAMPLEFORMAT_UINT, pplanar = PLANARCONFIG_CONTIG;
        TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &pw);
        TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &ph);
        TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &pspp);
        TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &pbits);
        TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLEFORMAT, &pformat);
        TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PLANARCONFIG, &pplanar);
        if (pw == 0 || ph == 0 || pspp == 0)
            return fail(error, "The TIFF file " + quoted(path) + " is empty.");
        if (page == 0) {
            w = pw, h = ph, spp = pspp, bits = pbits, format = pformat, planar = pplanar;
            // Extra samples are read from page 1 only and decide alpha for the whole stack.
            TIFFGetFieldDefaulted(tif.get(), TIFFTAG_EXTRASAMPLES, &extra, &extraTypes);
            const bool okBits = (format == SAMPLEFORMAT_IEEEFP) ? (bits == 32 || bits == 64)
                                                                : (bits == 8 || bits == 16 || bits == 32);
            if (!okBits ||
                (format != SAMPLEFORMAT_UINT && format != SAMPLEFORMAT_INT && format != SAMPLEFORMAT_IEEEFP))
                return fail(error, "The TIFF file " + quoted(path) + " has " + std::to_string(bits) +
                                       "-bit samples of format " + std::to_string(format) +
                                       "; 8-, 16- and 32-bit integers and 32- and 64-bit floats are read.");
            if (TIFFIsTiled(tif.get()))
                return fail(error,
                            "The TIFF file " + quoted(path) + " is tiled; only striped TIFF files are read.");
            // Alpha is taken only for 2 or 4 samples with an extra sample declared; 3-sample data,
            // or 4 samples without ExtraSamples, keep every sample as a component.
            alpha = (spp == 2 || spp == 4) && extra > 0;
            // Alpha is the last sample, so keeping spp - 1 lets the k >= keep test below skip it.
            keep = alpha && !o.keepAlpha ? spp - 1 : spp;
            // The limit is checked once for the whole stack, pages x w x h x keep values.
            std::string big = checkSize(path, {pages, w, h, static_cast<std::uint64_t>(keep)}, limit);
            if (!big.empty()) return fail(error, big);
        } else if (pw != w || ph != h || pspp != spp || pbits != bits || pformat != format ||
                   pplanar != planar) {
            return fail(error, "The TIFF file " + quoted(path) + ": page " + std::to_string(page + 1) +
                                   " differs in size or sample type from page 1; a stack needs equal pages.");
        }
        // Bytes of one row of one plane; it sizes the line buffer and enters the strip check.
        const tmsize_t lineBytes = TIFFScanlineSize(tif.get());
        const std::size_t bytesPer = bits / 8;
        // Separate planes store each sample in its own plane of h rows with one sample per pixel;
        // contiguous data interleave spp samples in a single plane.
        const int planes = planar == PLANARCONFIG_SEPARATE ? spp : 1;
        const int perPixel = planar == PLANARCONFIG_SEPARATE ? 1 : spp;
        // 8-bit contiguous RGB with w = 100 needs at least 300 bytes per line.
        if (lineBytes < static_cast<tmsize_t>(w * bytesPer * perPixel))
            return fail(error, "The TIFF file " + quoted(path) + " has an inconsistent line size.");
        // The page's strips must lie within the file and, uncompressed, hold every line (compressed,
        // at least what the strongest compression needs) before the page's memory is taken.
        {
            const auto truncated = [&] {
                return fail(error, "The TIFF file " + quoted(path) + " is truncated: page " +
                                       std::to_string(page + 1) + " promises " + std::to_string(w) + " x " +
                                       std::to_string(h) + " pixels that the file does not hold.");
            };
            const tstrip_t strips = TIFFNumberOfStrips(tif.get());
            std::uint64_t* counts = nullptr;
            std::uint64_t* offsets = nullptr;
            // Without strip offsets and byte counts the layout cannot be checked, which is treated
            // as truncation.
            if (!TIFFGetField(tif.get(), TIFFTAG_STRIPBYTECOUNTS, &counts) ||
                !TIFFGetField(tif.get(), TIFFTAG_STRIPOFFSETS, &offsets) || !counts || !offsets)
                return truncated();
            const long long size = fileSize(path);
            unsigned __int128 stored = 0;
            // Each strip must start inside the file and end by its last byte; the subtraction
            // follows the offset test, so it cannot wrap.
            for (tstrip_t strip = 0; strip < strips; ++strip) {
                if (size >= 0 && (offsets[strip] > static_cast<std::uint64_t>(size) ||
                                  counts[strip] > static_cast<std::uint64_t>(size) - offsets[strip]))
                    return truncated();
                stored += counts[strip];
            }
            std::uint16_t compression = COMPRESSION_NONE;
            TIFFGetFieldDefaulted(tif.get(), TIFFTAG_COMPRESSION, &compression);
            // An uncompressed 100 x 100 8-bit grey page needs 100 bytes x 100 rows = 10,000 stored
            // bytes; a compressed one needs stored x 4096 >= 10,000, so at least 3 bytes.
            const unsigned __int128 raw = static_cast<unsigned __int128>(lineBytes) * h * planes;
            if (compression == COMPRESSION_NONE ? stored < raw : stored * kMaxExpansion < raw)
                return truncated();
        }
        // Memory for all pages is taken once, at page 1, so the per-page growth below stays within
        // the reservation.
        if (page == 0) {
            std::string big = reserve(path, pages * w * h * static_cast<std::uint64_t>(keep), o.hold);
            if (!big.empty()) return fail(error, big);
        }
        // The vector grows page by page and keeps earlier pages; page p starts at p x w x h x
        // keep.
        values.resize(static_cast<std::size_t>(page + 1) * w * h * keep);
        std::vector<unsigned char> line(static_cast<std::size_t>(lineBytes));
        for (int plane = 0; plane < planes; ++plane) {
            for (std::uint32_t row = 0; row < h; ++row) {
                // Rows are read in order within each plane, as striped reading needs; the plane
                // number selects the sample for separate planes.
                if (TIFFReadScanline(tif.get(), line.data(), row, static_cast<std::uint16_t>(plane)) < 0)
                    return fail(error, "The TIFF file " + quoted(path) + " is truncated or damaged (page " +
                                           std::to_string(page + 1) + ", row " + std::to_string(row + 1) +
                                           "): " + tiffMessage + ".");
                for (std::uint32_t col = 0; col < w; ++col) {
                    for (int s = 0; s < perPixel; ++s) {
                        // With separate planes the plane is the component; otherwise the sample
                        // within the pixel is.
                        const int k = planes > 1 ? plane : s;
                        if (k >= keep) continue;
                        // Order is page, row, column, component: with w = 4 and keep = 1, page 0,
                        // row 2, column 3 goes to index 11.
                        const std::size_t at =
                            ((static_cast<std::size_t>(page) * h + row) * w + col) * keep + k;
                        values[at] = tiffSample(
                            line.data() + (static_cast<std::size_t>(col) * perPixel + s) * bytesPer, bits,
                            format);
                    }
                }
            }
        }
    }
    out = Field();
    // A single page is 2-D with shape {h, w, 1}; a stack is {pages, h, w}.
    out.dims = pages > 1 ? 3 : 2;
    out.shape = pages > 1 ? std::array<std::int64_t, 3>{static_cast<std::int64_t>(pages), h, w}
                          : std::array<std::int64_t, 3>{h, w, 1};
    out.components = keep;
    out.hasAlpha = alpha && o.keepAlpha;
    out.values = std::move(values);
    return 0;
}

// ---------- NIfTI (.nii, .nii.gz, NIfTI-1 and NIfTI-2) ----------

int readNifti(const std::string& path, const ReadOptions& o, std::uint64_t limit, Field& out,
              std::string& error) {
    // Silences the library's own messages; failures are reported through error instead.
    nifti_set_debug_level(0);
    // The second argument 0 reads the header alone; the data are read further down, after the
    // checks.
    std::unique_ptr<nifti_image, void (*)(nifti_image*)> nim(nifti_image_read(path.c_str(), 0),
                                                             &nifti_image_free);
    if (!nim)
        return fail(error,
                    "The NIfTI file " + quoted(path) + " cannot be read (missing, or not a valid header).");
    const int ndim = static_cast<int>(nim->dim[0]);
    std::int64_t d[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    // Dimensions beyond dim[0] stay 1, so a 2-D image has d[3] = 1; a dim[0] above 7 is capped at
    // 7.
    for (int i = 1; i <= std::min(ndim, 7); ++i) d[i] = nim->dim[i];
    for (int i = 1; i <= 7; ++i)
        if (d[i] <= 0) return fail(error, "The NIfTI file " + quoted(path) + " is empty (a dimension is 0).");
    // d[4] is time and must be 1; d[5] counts values per voxel and becomes the components.
    if (d[4] > 1)
        return fail(error, "The NIfTI file " + quoted(path) + " holds " + std::to_string(d[4]) +
                               " volumes (a time series); one volume is evaluated at a time.");
    if (d[6] > 1 || d[7] > 1)
        return fail(error, "The NIfTI file " + quoted(path) + " has more than 5 dimensions.");
    int perVoxel = 1;
    switch (nim->datatype) {
        case DT_UINT8:
        case DT_INT8:
        case DT_INT16:
        case DT_UINT16:
        case DT_INT32:
        case DT_UINT32:
        case DT_INT64:
        case DT_UINT64:
        case DT_FLOAT32:
        case DT_FLOAT64:
            break;
        case DT_RGB24:
            perVoxel = 3;
            break;
        default:
            return fail(error, "The NIfTI file " + quoted(path) + " has data type " +
                                   std::to_string(nim->datatype) +
                                   ", which is not read (integers, floats and RGB are).");
    }
    // RGB24 triples the count: d[5] = 2 of RGB gives 6 values per voxel.
    const std::int64_t components = d[5] * perVoxel;
    std::string big = checkSize(path,
                                {static_cast<std::uint64_t>(d[1]), static_cast<std::uint64_t>(d[2]),
                                 static_cast<std::uint64_t>(d[3]), static_cast<std::uint64_t>(components)},
                                limit);
    if (!big.empty()) return fail(error, big);
    if (components > 4096)
        return fail(error, "The NIfTI file " + quoted(path) + " has too many values per voxel.");
    // The data are read here rather than by the library, which turns NaN values into 0 and says
    // nothing of data that end early.
    const std::int64_t stored = d[1] * d[2] * d[3] * d[5];  // values of nbyper bytes each
    const std::uint64_t dataBytes =
        static_cast<std::uint64_t>(stored) * static_cast<std::uint64_t>(nim->nbyper);
    const auto truncated = [&] {
        return fail(error, "The NIfTI file " + quoted(path) + " is truncated: its header promises " +
                               std::to_string(dataBytes) + " bytes of data from byte " +
                               std::to_string(nim->iname_offset) + ".");
    };
    // A non-positive value size, a negative offset or a missing data file name leaves nothing to
    // read.
    if (nim->nbyper <= 0 || nim->iname_offset < 0 || !nim->iname) return truncated();
    // A compressed file's stored size says nothing of its unpacked size, so the bounds test below
    // runs only for uncompressed data and the piecewise read guards the rest.
    const bool gz = nifti_is_gzfile(nim->iname) != 0;
    if (!gz) {
        const long long size = fileSize(std::string(nim->iname));
        // The offset is tested first, so size - iname_offset cannot go negative.
        if (size >= 0 &&
            (static_cast<unsigned long long>(nim->iname_offset) > static_cast<unsigned long long>(size) ||
             dataBytes > static_cast<unsigned long long>(size - nim->iname_offset)))
            return truncated();
    }
    // Charged as converted values, d[1] x d[2] x d[3] x components.
    big = reserve(path, static_cast<std::uint64_t>(d[1] * d[2] * d[3] * components), o.hold);
    if (!big.empty()) return fail(error, big);
    std::vector<unsigned char> bytes;
    {
        znzFile fp = znzopen(nim->iname, "rb", gz ? 1 : 0);
        if (znz_isnull(fp))
            return fail(error, "The NIfTI file " + quoted(path) + " cannot be opened for its data.");
        // Closes the znz stream on every way out of this block, including the truncation returns.
        struct Closer {
            znzFile& f;
            ~Closer() { znzclose(f); }
        } closer{fp};
        if (znzseek(fp, static_cast<znz_off_t>(nim->iname_offset), SEEK_SET) < 0) return truncated();
        // In pieces, so that a compressed file that ends early takes no more than it holds.
        constexpr std::uint64_t kPiece = std::uint64_t{16} << 20;
        while (bytes.size() < dataBytes) {
            const std::size_t at = bytes.size();
            // Each piece is at most 16 MiB (16 << 20 bytes), and the buffer grows only by the
            // piece about to be read.
            const std::size_t piece =
                static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, dataBytes - at));
            bytes.resize(at + piece);
            if (znzread(bytes.data() + at, 1, piece, fp) != piece) return truncated();
        }
    }
    // Swaps in units of swapsize when the file's byte order differs from the host's; types whose
    // swapsize is at most 1 are left as they are.
    if (nim->swapsize > 1 && nim->byteorder != nifti_short_order())
        nifti_swap_Nbytes(static_cast<std::int64_t>(dataBytes / static_cast<std::uint64_t>(nim->swapsize)),
                          nim->swapsize, bytes.data());
    // A zero or non-finite slope means no scaling, slope 1 and intercept 0, and the intercept is
    // used only with a nonzero slope: slope 2 and intercept -1024 map a stored 600 to 176.
    const double slope = (nim->scl_slope != 0 && std::isfinite(nim->scl_slope)) ? nim->scl_slope : 1.0;
    const double inter = (nim->scl_slope != 0 && std::isfinite(nim->scl_inter)) ? nim->scl_inter : 0.0;
    const bool threeD = d[3] > 1;
    out = Field();
    out.dims = threeD ? 3 : 2;
    out.shape = {d[1], d[2], d[3]};
    out.components = static_cast<int>(components);
    // Spacing comes from pixdim 1 to 3, falling back to 1 for zero, negative or non-finite
    // entries.
    for (int i = 0; i < 3; ++i) {
        const double s = nim->pixdim[i + 1];
        out.spacing[i] = (std::isfinite(s) && s > 0) ? s : 1.0;
    }
    const std::int64_t nvox = d[1] * d[2] * d[3];
    out.values.resize(static_cast<std::size_t>(nvox * components));
    const unsigned char* raw = bytes.data();
    // Reads stored value number index as the header's data type; memcpy needs no alignment, and
    // the default case is FLOAT64, the only type left.
    auto sample = [&](std::int64_t index) -> double {
        const unsigned char* p = raw + index * nim->nbyper;
        switch (nim->datatype) {
            case DT_UINT8:
                return *p;
            case DT_INT8:
                return static_cast<std::int8_t>(*p);
            case DT_INT16: {
                std::int16_t v;
                std::memcpy(&v, p, 2);
                return v;
            }
            case DT_UINT16: {
                std::uint16_t v;
                std::memcpy(&v, p, 2);
                return v;
            }
            case DT_INT32: {
                std::int32_t v;
                std::memcpy(&v, p, 4);
                return v;
            }
            case DT_UINT32: {
                std::uint32_t v;
                std::memcpy(&v, p, 4);
                return v;
            }
            case DT_INT64: {
                std::int64_t v;
                std::memcpy(&v, p, 8);
                return static_cast<double>(v);
            }
            case DT_UINT64: {
                std::uint64_t v;
                std::memcpy(&v, p, 8);
                return static_cast<double>(v);
            }
            case DT_FLOAT32: {
                float v;
                std::memcpy(&v, p, 4);
                return v;
            }
            default: {
                double v;
                std::memcpy(&v, p, 8);
                return v;
            }
        }
    };
    // NIfTI order: i fastest, then j, k, (t), u; ours: sample-major with i slowest.
    for (std::int64_t u = 0; u < d[5]; ++u)
        for (std::int64_t k = 0; k < d[3]; ++k)
            for (std::int64_t j = 0; j < d[2]; ++j)
                for (std::int64_t i = 0; i < d[1]; ++i) {
                    // With d = 4 x 3 x 2, voxel (i 1, j 2, k 1) of component u 0 has src = 1 + 4 x
                    // (2 + 3 x 1) = 21 and dst = (1 x 3 + 2) x 2 + 1 = 11.
                    const std::int64_t src = i + d[1] * (j + d[2] * (k + d[3] * u));
                    const std::int64_t dst = (i * d[2] + j) * d[3] + k;
                    // RGB bytes are copied as they are, without slope or intercept; component u's
                    // three channels sit at u x 3 + c.
                    if (perVoxel == 3) {
                        for (int c = 0; c < 3; ++c)
                            out.values[static_cast<std::size_t>(dst * components + u * 3 + c)] =
                                raw[src * 3 + c];
                    } else {
                        out.values[static_cast<std::size_t>(dst * components + u)] =
                            sample(src) * slope + inter;
                    }
                }
    if (!threeD) out.shape[2] = 1;
    return 0;
}

// ---------- CSV point sets ----------

std::vector<std::string> splitFields(const std::string& line) {
    // Commas and semicolons always end a field, so two in a row give an empty one ('1,,2' gives
    // '1', '', '2'); spaces, tabs and carriage returns end only a non-empty field, so '1  2' gives
    // two fields.
    std::vector<std::string> fields;
    std::string cur;
    bool any = false;
    for (char ch : line) {
        if (ch == ',' || ch == ';' || ch == '\t' || ch == ' ' || ch == '\r') {
            if (ch == ',' || ch == ';' || !cur.empty()) {
                fields.push_back(cur);
                any = true;
            }
            cur.clear();
        } else {
            cur += ch;
        }
    }
    // A trailing comma or semicolon adds a last empty field: '1,2,' gives three fields, '1 2 '
    // gives two.
    if (!cur.empty() || (any && !line.empty() && (line.back() == ',' || line.back() == ';')))
        fields.push_back(cur);
    return fields;
}

// True only when the whole text is one number; strtod also takes forms such as inf and nan, and
// out-of-range text becomes infinite, which the callers' finiteness tests refuse.
bool parseNumber(const std::string& s, double& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    v = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size();
}

int readCsv(const std::string& path, const ReadOptions& o, std::uint64_t limit, Field& out,
            std::string& error) {
    std::ifstream in(path);
    if (!in)
        return fail(error,
                    "The point set " + quoted(path) + " cannot be opened: " + std::strerror(errno) + ".");
    std::string line;
    int lineNo = 0;
    int columns = -1;
    int xs[3] = {-1, -1, -1};
    int wcol = -1;
    int dims = 0;
    std::vector<double> coords, weights;
    bool haveLayout = false;
    while (std::getline(in, line)) {
        ++lineNo;
        // Blank lines and lines whose first non-blank character is # are skipped but still counted
        // for the line numbers in messages.
        std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        std::vector<std::string> f = splitFields(line.substr(first));
        // The first remaining line fixes the layout for the whole file: if any field is not a
        // number it is a header naming the columns, otherwise it is the first point and columns go
        // by position.
        if (!haveLayout) {
            double v;
            bool header = false;
            for (const std::string& s : f)
                if (!parseNumber(s, v)) header = true;
            columns = static_cast<int>(f.size());
            if (header) {
                for (int c = 0; c < columns; ++c) {
                    // Names match without regard to case and with double quotes removed; a name
                    // repeated later wins, and other columns are ignored.
                    std::string n = lower(f[c]);
                    n.erase(std::remove(n.begin(), n.end(), '"'), n.end());
                    if (n == "x")
                        xs[0] = c;
                    else if (n == "y")
                        xs[1] = c;
                    else if (n == "z")
                        xs[2] = c;
                    else if (n == "w" || n == "weight" || n == "mass" || n == "value")
                        wcol = c;
                }
                if (xs[0] < 0 || xs[1] < 0)
                    return fail(error,
                                "The point set " + quoted(path) +
                                    ": the header needs columns named x and y (z and weight are optional).");
                dims = xs[2] >= 0 ? 3 : 2;
                haveLayout = true;
                continue;
            }
            if (columns < 2 || columns > 4)
                return fail(error, "The point set " + quoted(path) + " has " + std::to_string(columns) +
                                       " columns; 2 to 4 are read (x, y[, z][, weight]).");
            xs[0] = 0, xs[1] = 1;
            if (columns == 4) xs[2] = 2, wcol = 3;
            // Three unnamed columns are x, y, z unless the options ask for 2-D points; then they
            // are x, y, weight.
            if (columns == 3) {
                if (o.pointDims == 2)
                    wcol = 2;
                else
                    xs[2] = 2;
            }
            dims = xs[2] >= 0 ? 3 : 2;
            haveLayout = true;
        }
        // Every point line, a numeric first line included, needs exactly as many fields as the
        // layout line.
        if (static_cast<int>(f.size()) != columns)
            return fail(error, "The point set " + quoted(path) + ", line " + std::to_string(lineNo) + ": " +
                                   std::to_string(f.size()) + " values where " + std::to_string(columns) +
                                   " are expected.");
        // Without a weight column each point weighs 1.
        double p[3] = {0, 0, 0}, w = 1;
        for (int k = 0; k < dims; ++k)
            if (!parseNumber(f[xs[k]], p[k]) || !std::isfinite(p[k]))
                return fail(error, "The point set " + quoted(path) + ", line " + std::to_string(lineNo) +
                                       ": the coordinate '" + f[xs[k]] + "' is not a finite number.");
        if (wcol >= 0 && (!parseNumber(f[wcol], w) || !std::isfinite(w)))
            return fail(error, "The point set " + quoted(path) + ", line " + std::to_string(lineNo) +
                                   ": the weight '" + f[wcol] + "' is not a finite number.");
        // The point count is capped at the value limit; the refusal reuses checkSize's message for
        // one value over the limit.
        if (weights.size() + 1 > limit) return fail(error, checkSize(path, {limit + 1}, limit));
        // Coordinates are stored point by point, dims values each, so point i starts at i x dims.
        coords.insert(coords.end(), p, p + dims);
        weights.push_back(w);
    }
    if (weights.empty()) return fail(error, "The point set " + quoted(path) + " holds no points.");
    out = Field();
    out.pointSet = true;
    out.dims = dims;
    // The first shape entry is the point count, and values hold one weight per point.
    out.shape = {static_cast<std::int64_t>(weights.size()), 1, 1};
    out.components = 1;
    out.coords = std::move(coords);
    out.values = std::move(weights);
    return 0;
}

}  // namespace

// Half the physical memory counted in doubles: 16 GiB of RAM gives 8 GiB / 8 = 1,073,741,824
// values; when sysconf cannot tell, 2^30 values are allowed.
std::uint64_t defaultmaxvalues() {
    long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || size <= 0) return std::uint64_t(1) << 30;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size) / 2 / sizeof(double);
}

int readfield(const std::string& path, const ReadOptions& options, Field& out, std::string& error) {
    // A maxValues of 0 selects the default limit.
    const std::uint64_t limit = options.maxValues ? options.maxValues : defaultmaxvalues();
    // The reader is chosen by the lower-cased name's ending alone, so .PNG and .png read alike and
    // .txt is read as CSV; the contents are not sniffed.
    const std::string ext = lower(path);
    int rc;
    if (endsWith(ext, ".nii") || endsWith(ext, ".nii.gz"))
        rc = readNifti(path, options, limit, out, error);
    else if (endsWith(ext, ".tif") || endsWith(ext, ".tiff"))
        rc = readTiff(path, options, limit, out, error);
    else if (endsWith(ext, ".csv") || endsWith(ext, ".txt"))
        rc = readCsv(path, options, limit, out, error);
    else if (endsWith(ext, ".pgm") || endsWith(ext, ".ppm") || endsWith(ext, ".pnm"))
        rc = readPnm(path, options, limit, out, error);
    else if (endsWith(ext, ".png") || endsWith(ext, ".jpg") || endsWith(ext, ".jpeg") ||
             endsWith(ext, ".bmp") || endsWith(ext, ".gif") || endsWith(ext, ".tga"))
        rc = readStb(path, options, limit, out, error);
    else
        return fail(error,
                    "The file " + quoted(path) +
                        " has an unknown extension; images (.png .jpg .bmp .pgm .ppm .tif), volumes (.nii "
                        ".nii.gz .tif stacks) and point sets (.csv) are read.");
    if (rc != 0) return rc;
    // Values that are not numbers have no moments: name the first one.
    for (std::size_t i = 0; i < out.values.size(); ++i) {
        if (std::isfinite(out.values[i])) continue;
        // The sample index is the value index divided by the components; the location then follows
        // the reader's shape.
        const std::size_t sample = i / static_cast<std::size_t>(out.components);
        char where[128];
        // 2-D data have shape {rows, columns, 1}, so row = sample / shape[1]; 3-D data split the
        // index over shape[1] x shape[2]: shape {4, 3, 2} and sample 11 give (1, 2, 1).
        if (out.pointSet)
            std::snprintf(where, sizeof where, "the weight of point %zu", sample + 1);
        else if (out.dims == 2)
            std::snprintf(where, sizeof where, "the value at row %zu, column %zu",
                          sample / static_cast<std::size_t>(out.shape[1]),
                          sample % static_cast<std::size_t>(out.shape[1]));
        else
            std::snprintf(
                where, sizeof where, "the value at (%zu, %zu, %zu)",
                sample / static_cast<std::size_t>(out.shape[1] * out.shape[2]),
                sample / static_cast<std::size_t>(out.shape[2]) % static_cast<std::size_t>(out.shape[1]),
                sample % static_cast<std::size_t>(out.shape[2]));
        return fail(error, "The data of " + quoted(path) + " are not all finite numbers: " + where + " is " +
                               (std::isnan(out.values[i]) ? "NaN" : "infinite") + ".");
    }
    return 0;
}

// Keeps one channel per sample in place; writing to i while reading i x components + channel never
// overwrites a value still to be read, since the source index is at least i. For RGB data, channel
// 1 gives values[i] = values[3i + 1].
int selectchannel(Field& f, int channel, std::string& error) {
    if (channel < 0 || channel >= f.components)
        return fail(error, "The channel " + std::to_string(channel) + " does not exist: the data have " +
                               std::to_string(f.components) + " value(s) per sample (channels 0 to " +
                               std::to_string(f.components - 1) + ").");
    // With one component, channel 0 is already the data.
    if (f.components == 1) return 0;
    const std::size_t n = f.values.size() / f.components;
    for (std::size_t i = 0; i < n; ++i) f.values[i] = f.values[i * f.components + channel];
    f.values.resize(n);
    // Releases the space of the dropped channels.
    f.values.shrink_to_fit();
    f.components = 1;
    // The result is one plain channel, even when the chosen channel was the alpha one.
    f.hasAlpha = false;
    return 0;
}

// Alpha goes first, so grey + alpha becomes one channel and RGBA three before the tests below.
int togrey(Field& f, std::string& error) {
    dropalpha(f);
    if (f.components == 1) return 0;
    if (f.components != 3)
        return fail(error, "Only colour data (3 values per sample) can be turned grey; these have " +
                               std::to_string(f.components) + ".");
    const std::size_t n = f.values.size() / 3;
    for (std::size_t i = 0; i < n; ++i)
        f.values[i] = 0.2125 * f.values[3 * i] + 0.7154 * f.values[3 * i + 1] + 0.0721 * f.values[3 * i + 2];
    f.values.resize(n);
    f.values.shrink_to_fit();
    f.components = 1;
    return 0;
}

// Nothing changes unless the data are marked as having alpha, which is taken to be the last
// component of each sample.
void dropalpha(Field& f) {
    if (!f.hasAlpha || f.components < 2) return;
    const int k = f.components;
    const std::size_t n = f.values.size() / k;
    for (std::size_t i = 0; i < n; ++i)
        for (int c = 0; c < k - 1; ++c) f.values[i * (k - 1) + c] = f.values[i * k + c];
    f.values.resize(n * (k - 1));
    f.components = k - 1;
    f.hasAlpha = false;
}

}  // namespace kalvira
