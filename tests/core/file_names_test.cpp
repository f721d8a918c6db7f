/*
 * Tests how generation parameters become names and paths, and how those names are read back.
 * parameterName builds a sequence name from the parameters piece by piece, and makefilenames turns
 * a name template and the previous parameter name into an output folder and a new template. The
 * caller passes `last` in and gets it back updated, so successive calls walk between folders.
 * SequenceFiles derives every file of a sequence from one template and parses an invariant file
 * name back into it. familyfromname reads a family from a name; a sweep over every family that
 * testparameters accepts checks that it inverts parameterName.
 */
#include "core/file_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "support/test_support.h"

namespace kalvira {
namespace {

// The parameter set whose name is "rotvecttsinvhmgo": rotation, 2D, vector field, scalar
// invariants, total transformations, only homogeneous, preserve, not symmetric, minimum order 1,
// lower ranks not included, no prefix or suffix.
GenerationParameters rotvecttsinvhmgo() {
    // Every field that changes the name is set here, so the reference name does not rest on these
    // fields' defaults; the prefix and suffix are left as constructed.
    GenerationParameters p;
    p.transformation = Transformation::Rotation;
    p.dimensionality = Dimensionality::Dim2D;
    p.inputContravariantRank = 1;
    p.inputCovariantRank = 0;
    p.resultContravariantRank = 0;
    p.resultCovariantRank = 0;
    p.independentTransformations = Transformations::Total;
    p.homogeneity = Homogeneity::Only;
    p.eliminateNonComplete = NonCompleteSets::Preserve;
    p.symmetricField = 0;
    p.minimumMomentOrder = 1;
    p.lowerRanksIncluded = 0;
    return p;
}

// Each case applies one change to a fresh reference and shows the piece it adds, drops or
// replaces. In the cases without numbered lines, Prefer and Also homogeneity both drop "hmg".
// Minimum order 0 gives "zo", 1 gives "o", 2 gives nothing, and 3 or more gives "fromN_". A
// negative order gives nothing, and 1234567890 is cut to the 9 characters "from12345".
TEST(ParameterName, Pieces) {
    const struct {
        const char* name;
        std::function<void(GenerationParameters&)> set;
        std::string expected;
    } cases[] = {
        {"reference", [](GenerationParameters&) {}, "rotvecttsinvhmgo"},
        {"affine", [](GenerationParameters& p) { p.transformation = Transformation::Affine; },
         "afvecttsinvhmgo"},
        {"3D", [](GenerationParameters& p) { p.dimensionality = Dimensionality::Dim3D; },
         "rot3Dvecttsinvhmgo"},
        {"A:2D,B:3D independent",
         [](GenerationParameters& p) {
             // The mixed dimensionality adds "2D3D" after "rot", and independent transformations
             // put "adifb" where "ts" stood.
             p.dimensionality = Dimensionality::Dim2D3D;
             p.independentTransformations = Transformations::Independent;
         },
         "rot2D3Dvectadifbinvhmgo"},
        {"A:3D,B:2D", [](GenerationParameters& p) { p.dimensionality = Dimensionality::Dim3D2D; },
         "rot3D2Dvecttsinvhmgo"},
        {"scalar field: no rank and no transformations piece",
         [](GenerationParameters& p) {
             // Input ranks 0,0 drop both the "vect" piece and the transformations piece, so the
             // Independent setting leaves no trace in the name.
             p.inputContravariantRank = 0;
             p.independentTransformations = Transformations::Independent;
         },
         "rotinvhmgo"},
        {"tensor 2,1",
         [](GenerationParameters& p) {
             // Ranks 2,1 give "2_1tens"; the two adjacent literals of the expected value join into
             // "af2_1tenstsinvhmgo".
             p.transformation = Transformation::Affine;
             p.inputContravariantRank = 2;
             p.inputCovariantRank = 1;
         },
         "af2_1tensts"
         "invhmgo"},
        {"tensor 0,2",
         [](GenerationParameters& p) {
             // With no contravariant rank the tensor piece still writes both ranks, "0_2tens".
             p.inputContravariantRank = 0;
             p.inputCovariantRank = 2;
         },
         "rot0_2tenstsinvhmgo"},
        {"covariant vector is a vector",
         [](GenerationParameters& p) {
             // A covariant vector gets the same name as the contravariant reference, so the name
             // alone cannot tell the two apart.
             p.inputContravariantRank = 0;
             p.inputCovariantRank = 1;
         },
         "rotvecttsinvhmgo"},
        {"tensor piece cut to 15 characters",
         [](GenerationParameters& p) {
             // "1234567_1234567tens" would be 19 characters; cut to 15 it keeps exactly
             // "1234567_1234567" and loses "tens", while "ts" still follows.
             p.inputContravariantRank = 1234567;
             p.inputCovariantRank = 1234567;
         },
         "rot1234567_1234567tsinvhmgo"},
        {"normal vector", [](GenerationParameters& p) { p.resultContravariantRank = 1; },
         "rotvecttsnormhmgo"},
        {"result rank 2,0",
         [](GenerationParameters& p) {
             // A result rank of 2,0 writes "2_0norm" where "inv" stood. The rank 1,0 case above
             // writes plain "norm", as a vector field's "vect" carries no ranks.
             p.inputContravariantRank = 2;
             p.resultContravariantRank = 2;
         },
         "rot2_0tensts2_0normhmgo"},
        {"result rank 0,1",
         [](GenerationParameters& p) {
             // A result rank of 0,1 gives "0_1norm"; the affine field of ranks 1,1 gives
             // "1_1tens".
             p.transformation = Transformation::Affine;
             p.inputCovariantRank = 1;
             p.resultCovariantRank = 1;
         },
         "af1_1tensts0_1normhmgo"},
        {"prefer homogeneous", [](GenerationParameters& p) { p.homogeneity = Homogeneity::Prefer; },
         "rotvecttsinvo"},
        {"also simultaneous", [](GenerationParameters& p) { p.homogeneity = Homogeneity::Also; },
         "rotvecttsinvo"},
        {"eliminate non-complete",
         [](GenerationParameters& p) { p.eliminateNonComplete = NonCompleteSets::Eliminate; },
         "rotvecttsinvhmgenco"},
        {"symmetric", [](GenerationParameters& p) { p.symmetricField = 1; }, "rotvecttsinvhmgsymo"},
        {"minimum order 0", [](GenerationParameters& p) { p.minimumMomentOrder = 0; }, "rotvecttsinvhmgzo"},
        {"minimum order 2", [](GenerationParameters& p) { p.minimumMomentOrder = 2; }, "rotvecttsinvhmg"},
        {"minimum order 3", [](GenerationParameters& p) { p.minimumMomentOrder = 3; },
         "rotvecttsinvhmgfrom3_"},
        {"minimum order 5", [](GenerationParameters& p) { p.minimumMomentOrder = 5; },
         "rotvecttsinvhmgfrom5_"},
        {"minimum order piece cut to 9 characters",
         [](GenerationParameters& p) { p.minimumMomentOrder = 1234567890; }, "rotvecttsinvhmgfrom12345"},
        {"negative minimum order", [](GenerationParameters& p) { p.minimumMomentOrder = -1; },
         "rotvecttsinvhmg"},
        {"lower ranks without a result rank", [](GenerationParameters& p) { p.lowerRanksIncluded = 1; },
         "rotvecttsinvhmgo"},
        {"lower ranks with a result rank",
         [](GenerationParameters& p) {
             // "lr" is appended only when a result rank is present; the case above with no result
             // rank keeps the reference name.
             p.lowerRanksIncluded = 1;
             p.resultContravariantRank = 1;
         },
         "rotvecttsnormhmgolr"},
        {"prefix and suffix",
         [](GenerationParameters& p) {
             // The prefix goes before the whole name and the suffix after it.
             p.fileNamePrefix = "my_";
             p.fileNameSuffix = "_v2";
         },
         "my_rotvecttsinvhmgo_v2"},
    };
    // Each case starts from a new copy of the reference, so the setters never pile up.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GenerationParameters p = rotvecttsinvhmgo();
        c.set(p);
        EXPECT_EQ(parameterName(p), c.expected);
    }
}

TEST(ParameterName, WholeNameCutTo255BytesOnACharacterBoundary) {
    GenerationParameters p = rotvecttsinvhmgo();
    p.fileNamePrefix = std::string(300, 'a');
    // A 300-byte prefix pushes every parameter piece past the 255-byte cut, leaving only prefix
    // bytes.
    EXPECT_EQ(parameterName(p), std::string(255, 'a'));

    // A two-byte character across the cut is dropped whole rather than split.
    p.fileNamePrefix = std::string(254, 'a') + "\xC3\xA9";
    // 254 + 2 = 256 bytes puts the second byte past the cut, so both bytes go and 254 remain.
    EXPECT_EQ(parameterName(p), std::string(254, 'a'));
}

struct NamesResult {
    bool ok;
    std::string folder, nameTemplate, last;
};

// The outputs start as "unchanged", so a refused call can be seen to leave them untouched; `last`
// is copied in and r.last receives what the call leaves in it.
NamesResult names(const std::string& nameTemplate, const std::string& last, const GenerationParameters& p,
                  int edges) {
    NamesResult r{false, "unchanged", "unchanged", last};
    FileNames out{"unchanged", "unchanged"};
    // makefilenames updates r.last in place and writes the folder and template into out only when
    // it succeeds.
    r.ok = makefilenames(nameTemplate, r.last, p, edges, out);
    r.folder = out.outputFolder;
    r.nameTemplate = out.nameTemplate;
    return r;
}

// The rules traced by the cases are these. If the template's last folder equals `last`, it is
// replaced by the new name, giving a sibling. If `last` is empty but that folder already equals
// the new name, it is kept once. Otherwise the new folder is nested inside it. A relative first
// folder is never taken as the one to replace.
TEST(MakeFileNames, FolderAndTemplate) {
    GenerationParameters other = rotvecttsinvhmgo();
    other.minimumMomentOrder = 2;  // "rotvecttsinvhmg"
    const struct {
        const char* name;
        std::string nameTemplate, last;
        GenerationParameters p;
        int edges;
        std::string folder, newTemplate;
    } cases[] = {
        {"folder given with its final separator", "/data/", "", rotvecttsinvhmgo(), 4,
         "/data/rotvecttsinvhmgo", "/data/rotvecttsinvhmgo/rotvecttsinvhmgo4"},
        {"the template fed back", "/data/rotvecttsinvhmgo/rotvecttsinvhmgo4", "rotvecttsinvhmgo",
         rotvecttsinvhmgo(), 4, "/data/rotvecttsinvhmgo", "/data/rotvecttsinvhmgo/rotvecttsinvhmgo4"},
        {"the template fed back in a new program run", "/data/rotvecttsinvhmgo/rotvecttsinvhmgo4", "",
         rotvecttsinvhmgo(), 4, "/data/rotvecttsinvhmgo", "/data/rotvecttsinvhmgo/rotvecttsinvhmgo4"},
        {"one edge more keeps the folder", "/data/rotvecttsinvhmgo/rotvecttsinvhmgo4", "rotvecttsinvhmgo",
         rotvecttsinvhmgo(), 5, "/data/rotvecttsinvhmgo", "/data/rotvecttsinvhmgo/rotvecttsinvhmgo5"},
        {"changed parameters give a sibling folder", "/data/rotvecttsinvhmgo/rotvecttsinvhmgo4",
         "rotvecttsinvhmgo", other, 4, "/data/rotvecttsinvhmg", "/data/rotvecttsinvhmg/rotvecttsinvhmg4"},
        {"changed parameters without the previous name nest the folder",
         "/data/rotvecttsinvhmgo/rotvecttsinvhmgo4", "", other, 4, "/data/rotvecttsinvhmgo/rotvecttsinvhmg",
         "/data/rotvecttsinvhmgo/rotvecttsinvhmg/rotvecttsinvhmg4"},
        {"file name and extension are dropped", "/data/results.txt", "", rotvecttsinvhmgo(), 0,
         "/data/rotvecttsinvhmgo", "/data/rotvecttsinvhmgo/rotvecttsinvhmgo0"},
        {"folder names compare case-sensitively", "/data/ROTVECTTSINVHMGO/x", "", rotvecttsinvhmgo(), 4,
         "/data/ROTVECTTSINVHMGO/rotvecttsinvhmgo",
         "/data/ROTVECTTSINVHMGO/rotvecttsinvhmgo/rotvecttsinvhmgo4"},
        {"only the last folder is looked at", "/rotvecttsinvhmgo/data/x", "", rotvecttsinvhmgo(), 4,
         "/rotvecttsinvhmgo/data/rotvecttsinvhmgo",
         "/rotvecttsinvhmgo/data/rotvecttsinvhmgo/rotvecttsinvhmgo4"},
        {"relative folder", "out/", "", rotvecttsinvhmgo(), 4, "out/rotvecttsinvhmgo",
         "out/rotvecttsinvhmgo/rotvecttsinvhmgo4"},
        {"a relative first folder is never removed", "rotvecttsinvhmgo/rotvecttsinvhmgo4", "rotvecttsinvhmgo",
         rotvecttsinvhmgo(), 4, "rotvecttsinvhmgo/rotvecttsinvhmgo",
         "rotvecttsinvhmgo/rotvecttsinvhmgo/rotvecttsinvhmgo4"},
        {"no folder at all", "template", "", rotvecttsinvhmgo(), 4, "rotvecttsinvhmgo",
         "rotvecttsinvhmgo/rotvecttsinvhmgo4"},
        {"the root stays the root", "/", "", rotvecttsinvhmgo(), 4, "/rotvecttsinvhmgo",
         "/rotvecttsinvhmgo/rotvecttsinvhmgo4"},
        {"a parameter folder in the root is kept once", "/rotvecttsinvhmgo/rotvecttsinvhmgo4", "",
         rotvecttsinvhmgo(), 4, "/rotvecttsinvhmgo", "/rotvecttsinvhmgo/rotvecttsinvhmgo4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The template, the previous name, the parameters and the edge count are passed in; the
        // edge count only sets the digits after the name.
        const NamesResult r = names(c.nameTemplate, c.last, c.p, c.edges);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.folder, c.folder);
        EXPECT_EQ(r.nameTemplate, c.newTemplate);
        // On success `last` always becomes the name of the parameters just used, ready for the
        // next call.
        EXPECT_EQ(r.last, parameterName(c.p));
    }
}

// Feeding back both `last` and the template moves between siblings under /data and never nests,
// because `last` always names the folder the template is in.
TEST(MakeFileNames, ParameterChangesWalkBetweenSiblings) {
    std::string last;
    FileNames out;
    GenerationParameters p = rotvecttsinvhmgo();
    ASSERT_TRUE(makefilenames("/data/", last, p, 4, out));
    EXPECT_EQ(last, "rotvecttsinvhmgo");

    p.minimumMomentOrder = 2;
    // The template ends in ".../rotvecttsinvhmgo/rotvecttsinvhmgo4" and `last` matches its folder,
    // so that folder is swapped for "rotvecttsinvhmg".
    ASSERT_TRUE(makefilenames(out.nameTemplate, last, p, 4, out));
    EXPECT_EQ(out.outputFolder, "/data/rotvecttsinvhmg");
    EXPECT_EQ(last, "rotvecttsinvhmg");

    p.minimumMomentOrder = 1;
    ASSERT_TRUE(makefilenames(out.nameTemplate, last, p, 4, out));
    EXPECT_EQ(out.outputFolder, "/data/rotvecttsinvhmgo");
    EXPECT_EQ(out.nameTemplate, "/data/rotvecttsinvhmgo/rotvecttsinvhmgo4");
    EXPECT_EQ(last, "rotvecttsinvhmgo");
}

TEST(MakeFileNames, RefusesPathsLongerThanTheLimit) {
    // Template = folder + "/" + 16-byte name + "/" + name + "4" (35 bytes after the folder); every file
    // name adds at most "_statistics.txt" (15 bytes), so a folder of 259 - 15 - 35 = 209 bytes fits.
    const GenerationParameters p = rotvecttsinvhmgo();
    // A 209-byte folder gives a template of 209 + 35 = 244 bytes; adding the 15-byte statistics
    // ending reaches kMaxPath exactly, which the next check confirms as 259.
    const std::string fits = "/" + std::string(208, 'd');
    const NamesResult ok = names(fits + "/", "", p, 4);
    ASSERT_TRUE(ok.ok);
    EXPECT_EQ(ok.nameTemplate.size() + std::string("_statistics.txt").size(), kMaxPath);

    // One byte more gives 245 + 15 = 260, over the limit.
    const std::string tooLong = "/" + std::string(209, 'd');
    const NamesResult refused = names(tooLong + "/", "previous", p, 4);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.folder, "unchanged");
    EXPECT_EQ(refused.nameTemplate, "unchanged");
    // Even a refused call has already set `last` to the new parameter name, while the folder and
    // template keep their earlier values.
    EXPECT_EQ(refused.last, "rotvecttsinvhmgo");

    // One more edge digit can push the same folder over the limit.
    EXPECT_TRUE(names(fits + "/", "", p, 9).ok);
    EXPECT_FALSE(names(fits + "/", "", p, 10).ok);
}

// copyfile takes the destination first and the source second. The 40000 generated bytes span every
// byte value, and 0x4000 is the size the case names call one block.
TEST(CopyFile, CopiesBytesAndReplacesTheDestination) {
    test::TempDir dir;
    std::string content;
    for (int i = 0; i < 40000; ++i) content += static_cast<char>((i * 7 + i / 256) & 0xFF);  // > two blocks
    const struct {
        const char* name;
        std::string source;
        bool destinationExists;
    } cases[] = {
        {"several blocks of binary data", content, false},
        {"exactly one block", content.substr(0, 0x4000), true},
        {"empty source", "", true},
        {"short source over a longer destination", std::string("abc\r\n\0x", 7), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same two paths are reused by every case, so a later case can find the previous
        // destination still there.
        const std::string source = dir / "source.bin", destination = dir / "destination.bin";
        test::writeFile(source, c.source);
        // The 50000-byte destination is longer than every source here, so a copy that did not
        // truncate would leave trailing 'z' bytes.
        if (c.destinationExists) test::writeFile(destination, std::string(50000, 'z'));
        // The "short source" case has a length of 7, so its embedded NUL and the byte after it are
        // part of the data.
        copyfile(destination, source);
        EXPECT_EQ(test::readFile(destination), c.source);
        EXPECT_EQ(test::readFile(source), c.source);
    }
}

TEST(CopyFile, MissingSourceDeletesTheDestination) {
    test::TempDir dir;
    const std::string destination = dir / "destination.txt";
    test::writeFile(destination, "old");
    // A missing source removes the destination instead of leaving the old content, and no source
    // file appears.
    copyfile(destination, dir / "missing.txt");
    EXPECT_FALSE(std::filesystem::exists(destination));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.txt"));
}

TEST(CopyFile, UnwritableDestinationCopiesNothing) {
    test::TempDir dir;
    const std::string source = dir / "source.txt";
    test::writeFile(source, "data");
    // copyfile does not create a missing destination folder, and the source stays as it was.
    copyfile(dir / "no-such-folder/destination.txt", source);
    EXPECT_FALSE(std::filesystem::exists(dir / "no-such-folder"));
    EXPECT_EQ(test::readFile(source), "data");
}

TEST(CopyFile, CopyOntoItselfKeepsTheFile) {
    test::TempDir dir;
    const std::string file = dir / "same.txt";
    test::writeFile(file, "keep me");
    copyfile(file, file);
    // The second call names the same file through a "." component, so the expectation covers a
    // path that differs as text but not as a file.
    copyfile((dir.path() / "." / "same.txt").string(), file);
    EXPECT_EQ(test::readFile(file), "keep me");
}

}  // namespace
}  // namespace kalvira

namespace kalvira {
namespace {

// Every file of a sequence comes from its template; a source outside 0..2 is the whole list.
TEST(SequenceFiles, EveryEndingFromTheTemplate) {
    // Source 0 is the whole list, 1 the irreducible invariants and 2 the independent ones; the
    // graphs file puts "g" before the source ending, as in "rotvo4girred.txt".
    const SequenceFiles f("/d/rotvo/rotvo4");
    const struct {
        int source;
        const char *invariants, *graphs, *document, *pdf, *suffix;
    } cases[] = {
        {0, "/d/rotvo/rotvo4.txt", "/d/rotvo/rotvo4g.txt", "/d/rotvo/rotvo4.tex", "/d/rotvo/rotvo4.pdf",
         "_all"},
        {1, "/d/rotvo/rotvo4irred.txt", "/d/rotvo/rotvo4girred.txt", "/d/rotvo/rotvo4irred.tex",
         "/d/rotvo/rotvo4irred.pdf", "_irred"},
        {2, "/d/rotvo/rotvo4indep.txt", "/d/rotvo/rotvo4gindep.txt", "/d/rotvo/rotvo4indep.tex",
         "/d/rotvo/rotvo4indep.pdf", "_indep"},
        {7, "/d/rotvo/rotvo4.txt", "/d/rotvo/rotvo4g.txt", "/d/rotvo/rotvo4.tex", "/d/rotvo/rotvo4.pdf",
         "_all"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(f.invariants(c.source), c.invariants);
        EXPECT_EQ(f.graphs(c.source), c.graphs);
        EXPECT_EQ(f.document(c.source), c.document);
        EXPECT_EQ(f.pdf(c.source), c.pdf);
        // pictureSuffix is static and depends only on the source, so 7 gives "_all" as well.
        EXPECT_STREQ(SequenceFiles::pictureSuffix(c.source), c.suffix);
    }
    // "_statistics.txt" is 15 bytes; the check below fixes that as kLongestFileSuffix, the same
    // number the path-limit test allows for.
    EXPECT_EQ(f.statistics(), "/d/rotvo/rotvo4_statistics.txt");
    EXPECT_EQ(f.momentValues(), "/d/rotvo/rotvo4_momval.txt");
    EXPECT_EQ(f.derivatives(), "/d/rotvo/rotvo4deriv.txt");
    EXPECT_EQ(f.labels(), "/d/rotvo/rotvo4labels.txt");
    EXPECT_EQ(f.picturesFolder(), "/d/rotvo/rotvo4/");
    // graphicsFolder is only the template's last part plus "/", the same whether or not the
    // template has a folder in front.
    EXPECT_EQ(f.graphicsFolder(), "rotvo4/");
    EXPECT_EQ(SequenceFiles("rotvo4").graphicsFolder(), "rotvo4/");
    // The longest ending is the one the template length check allows for.
    EXPECT_EQ(f.statistics().size(), f.nameTemplate().size() + kLongestFileSuffix);
}

TEST(SequenceFiles, ParsesAnInvariantFileName) {
    const struct {
        const char* file;
        bool ok;
        const char* nameTemplate;
        int source;
    } cases[] = {
        {"/d/T4.txt", true, "/d/T4", 0},
        {"/d/T4irred.txt", true, "/d/T4", 1},
        {"/d/T4indep.txt", true, "/d/T4", 2},
        {"/d/T4indep", false, "", 0},
        {"list", false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string t;
        int source = -1;
        // A name without ".txt" is refused. For an accepted name, the "irred" or "indep" before
        // ".txt" sets the source and the rest is the template.
        ASSERT_EQ(SequenceFiles::parseInvariantFile(c.file, t, source), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(t, c.nameTemplate);
        EXPECT_EQ(source, c.source);
        // Building the file name again from the parsed template and source gives back the input
        // exactly.
        EXPECT_EQ(SequenceFiles(t).invariants(source), c.file);
    }
}

// familyfromname skips the folder, the prefix, the edge count and the source ending.
// "my_af3Dvectadifbnormhmg4irred.txt" gives affine, 3D, a 1,0 field and a 1,0 result. A name with
// no family pieces, such as "features.txt", returns false.
TEST(FamilyFromName, ReadsTheFamilyOfAFileName) {
    struct NameCase {
        const char* name;
        bool known;
        Transformation transformation;
        Dimensionality dimensionality;
        int contra, co, rcontra, rco;
    } cases[] = {
        {"out/rotinv/rotinv3indep.txt", true, Transformation::Rotation, Dimensionality::Dim2D, 0, 0, 0, 0},
        {"afinv6.txt", true, Transformation::Affine, Dimensionality::Dim2D, 0, 0, 0, 0},
        {"my_af3Dvectadifbnormhmg4irred.txt", true, Transformation::Affine, Dimensionality::Dim3D, 1, 0, 1,
         0},
        {"rot3D2D2_0tenstsinvo2.txt", true, Transformation::Rotation, Dimensionality::Dim3D2D, 2, 0, 0, 0},
        {"af2D3D1_1tensadifb1_1normlr5.txt", true, Transformation::Affine, Dimensionality::Dim2D3D, 1, 1, 1,
         1},
        {"features.txt", false, Transformation::Rotation, Dimensionality::Dim2D, 0, 0, 0, 0},
    };
    for (const NameCase& c : cases) {
        GenerationParameters p;
        EXPECT_EQ(familyfromname(c.name, p), c.known) << c.name;
        if (!c.known) continue;
        EXPECT_EQ(p.transformation, c.transformation) << c.name;
        EXPECT_EQ(p.dimensionality, c.dimensionality) << c.name;
        EXPECT_EQ(p.inputContravariantRank, c.contra) << c.name;
        EXPECT_EQ(p.inputCovariantRank, c.co) << c.name;
        EXPECT_EQ(p.resultContravariantRank, c.rcontra) << c.name;
        EXPECT_EQ(p.resultCovariantRank, c.rco) << c.name;
    }
}

// Every family a run can be given (testparameters accepts it), with every option that only adds
// letters to the name (homogeneity, non-complete sets, minimum order, lower ranks) and a prefix.
std::vector<GenerationParameters> everyFamily() {
    // 2 transformations × 4 dimensionalities × 2 transformation settings × 16 field ranks × 16
    // result ranks give 4096 candidates.
    std::vector<GenerationParameters> families;
    // The options set once here are the same in every candidate. Each loop pass overwrites every
    // family field, so no candidate keeps values from the one before.
    GenerationParameters p;
    p.homogeneity = Homogeneity::Only;
    p.eliminateNonComplete = NonCompleteSets::Eliminate;
    p.minimumMomentOrder = 3;
    p.lowerRanksIncluded = 1;
    p.fileNamePrefix = "x_";
    for (Transformation t : {Transformation::Rotation, Transformation::Affine})
        for (Dimensionality d :
             {Dimensionality::Dim2D, Dimensionality::Dim3D, Dimensionality::Dim2D3D, Dimensionality::Dim3D2D})
            for (Transformations ind : {Transformations::Total, Transformations::Independent})
                for (int field = 0; field < 16; ++field)
                    for (int result = 0; result < 16; ++result) {
                        p.transformation = t;
                        p.dimensionality = d;
                        p.independentTransformations = ind;
                        // Each index splits into two ranks from 0 to 3: field 6 gives
                        // contravariant 6 % 4 = 2 and covariant 6 / 4 = 1.
                        p.inputContravariantRank = field % 4;
                        p.inputCovariantRank = field / 4;
                        p.resultContravariantRank = result % 4;
                        p.resultCovariantRank = result / 4;
                        // forceIndependentForMixed is applied before testparameters judges p, and
                        // the messages of a refused family go to a reporter that is never read.
                        forceIndependentForMixed(p);
                        test::RecordingReporter quiet;
                        if (testparameters(p, quiet) == 0) families.push_back(p);
                    }
    return families;
}

TEST(FamilyFromName, InvertsParameterNameOverEveryFamily) {
    const std::vector<GenerationParameters> families = everyFamily();
    // Out of the 4096 candidates, more than 300 must be accepted, so the sweep cannot pass by
    // covering almost nothing.
    EXPECT_GT(families.size(), 300u);
    for (const GenerationParameters& p : families) {
        // A covariant vector field is named "vect" like a contravariant one (see familyfromname).
        if (p.inputContravariantRank == 0 && p.inputCovariantRank == 1) continue;
        const std::string name = parameterName(p);
        SCOPED_TRACE(name);
        GenerationParameters q;
        // The name is wrapped in a folder, an edge count and the "indep" ending, so familyfromname
        // must find the family among all of them.
        ASSERT_TRUE(familyfromname("out/" + name + "7indep.txt", q));
        EXPECT_EQ(q.transformation, p.transformation);
        EXPECT_EQ(q.dimensionality, p.dimensionality);
        EXPECT_EQ(q.inputContravariantRank, p.inputContravariantRank);
        EXPECT_EQ(q.inputCovariantRank, p.inputCovariantRank);
        EXPECT_EQ(q.resultContravariantRank, p.resultContravariantRank);
        EXPECT_EQ(q.resultCovariantRank, p.resultCovariantRank);
        // The family and the letters of the other options name the same sequence again.
        q.homogeneity = p.homogeneity;
        q.eliminateNonComplete = p.eliminateNonComplete;
        q.minimumMomentOrder = p.minimumMomentOrder;
        q.lowerRanksIncluded = p.lowerRanksIncluded;
        q.fileNamePrefix = p.fileNamePrefix;
        EXPECT_EQ(parameterName(q), name);
    }
}

}  // namespace
}  // namespace kalvira
