// Every malformed file of tests/fixtures/bad/ is fed to every command that reads such a file, the
// way the fuzz targets of tests/fuzz/ read it. Each command must end normally with a result code (0
// or 1, and a message for 1): never a crash, a sanitizer report or a hang.
//   bad/NAME.txt (+ NAMEg.txt)   an invariant file and its graph file (without NAMEg.txt the same
//                                bytes serve as both, as in the fuzz targets)
//   bad/graphs/NAME.txt          a graph file, drawn in every transformation and dimensionality
//   bad/latex/NAME.txt           an invariant file that is also its graph file, written as LaTeX in
//                                every transformation and dimensionality
//   bad/derivatives/NAME.txt     a derivative file beside a small valid invariant file
//   bad/moment_values/NAME.txt   a moment-values file beside a small valid vector-field invariant file
//   bad/families/NAME.txt        an invariant file of a family other than rotation 2D (the table in
//                                RecordsOutsideTheFamilyAreRefused says which), which `reduce` refuses
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <map>

#include "core/file_names.h"
#include "core/generation_parameters.h"
#include "support/test_support.h"

namespace kalvira::test {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    bool exited = false;
    int code = -1;
    std::string err;
};

Outcome run(const TempDir& dir, const std::string& args, const std::string& limits = "") {
    // Sanitizer reports get exit codes of their own so that they cannot pass for a failure
    // reported by the program; timeout turns a hang into exit code 124.
    const std::string cmd = "cd '" + dir.str() + "' && " + limits +
                            " ASAN_OPTIONS=exitcode=86 UBSAN_OPTIONS=exitcode=87 timeout 60 '" +
                            kalviraBinary() + "' " + args + " -q </dev/null >'" + (dir / "out.log") +
                            "' 2>'" + (dir / "err.log") + "'";
    const int status = std::system(cmd.c_str());
    Outcome o;
    o.exited = WIFEXITED(status);
    o.code = o.exited ? WEXITSTATUS(status) : -1;
    o.err = readFile(dir / "err.log") + readFile(dir / "out.log");
    return o;
}

// The parameters of a replay and their options on the command line.
struct Setting {
    GenerationParameters p;
    std::string options;
};

Setting setting(Transformation transformation = Transformation::Rotation,
                Dimensionality dimensionality = Dimensionality::Dim2D, int contravariant = 0) {
    Setting s;
    s.p.edgeCount = 2;
    s.p.transformation = transformation;
    s.p.dimensionality = dimensionality;
    s.p.inputContravariantRank = contravariant;
    s.options = std::string("--edges 2 --transformation ") + optionName(transformation).word +
                " --dimensionality " + optionName(dimensionality).word + " --contravariant-rank " +
                std::to_string(contravariant);
    return s;
}

std::vector<Setting> everyTransformationAndDimensionality() {
    std::vector<Setting> all;
    for (Transformation t : {Transformation::Rotation, Transformation::Affine})
        for (Dimensionality d :
             {Dimensionality::Dim2D, Dimensionality::Dim3D, Dimensionality::Dim2D3D, Dimensionality::Dim3D2D})
            all.push_back(setting(t, d));
    return all;
}

// Runs `command` (with the setting's options) in a fresh folder where the files of the setting's
// name template are made: ending -> the bytes of that file.
void replay(const std::string& fixture, const Setting& s, const std::string& command,
            const std::map<std::string, std::string>& files) {
    SCOPED_TRACE(fixture + ": " + command + " " + s.options);
    TempDir dir;
    std::string last;
    FileNames names;
    ASSERT_TRUE(makefilenames(dir.str() + "/", last, s.p, s.p.edgeCount, names));
    fs::create_directories(names.outputFolder);
    for (const auto& [ending, bytes] : files) writeFile(names.nameTemplate + ending, bytes);
    const Outcome o = run(dir, command + " " + s.options);
    ASSERT_TRUE(o.exited);
    EXPECT_TRUE(o.code == 0 || o.code == 1) << "exit " << o.code << "\n" << o.err;
    // Messages quote no raw control bytes from the damaged file.
    for (char ch : o.err) EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 0x20);
    if (o.code == 1) {
        EXPECT_FALSE(o.err.empty());
    }
}

// The files of one folder of fixtures (NAME.txt, not NAMEg.txt), by name.
std::map<std::string, fs::path> fixturesIn(const fs::path& folder) {
    std::map<std::string, fs::path> found;
    if (!fs::is_directory(folder)) return found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || name.size() < 5 || name.substr(name.size() - 4) != ".txt" ||
            name.substr(name.size() - 5) == "g.txt")
            continue;
        found[name.substr(0, name.size() - 4)] = entry.path();
    }
    return found;
}

// The invariant files that the derivative and moment-values fuzz targets read beside their input.
const char kScalarInvariants[] =
    "\n1 2 1 \n1 2 0 \n1 0 2 \n\n2 3 2 \n1 2 0 2 0 \n2 1 1 1 1 \n1 0 2 0 2 \n\n2 3 1 \n1 4 0 \n2 2 2 \n1 0 4 "
    "\n";
const char kVectorInvariants[] = "\n1 2 1 \n1 1 0 0 \n1 0 1 1 \n\n2 2 2 \n1 1 0 0 1 0 0 \n-1 0 1 1 1 0 1 \n";

TEST(BadFiles, EveryReaderEndsWithAResultCode) {
    const fs::path bad = fixturesDir() / "bad";
    int files = 0;
    // Invariant files with their graph files, through every command that reads them.
    const std::vector<std::string> commands = {
        "reduce",
        "independent --dependent-source all",
        "latex --latex-source all",
        "draw --latex-source all --picture-format eps,svg,png",
        "show --latex-source all",
        "verify --latex-source all",
    };
    for (const auto& [name, path] : fixturesIn(bad)) {
        ++files;
        const std::string bytes = readFile(path);
        const fs::path graph = bad / (name + "g.txt");
        const std::string graphBytes = fs::exists(graph) ? readFile(graph) : bytes;
        for (const std::string& command : commands)
            replay(name, setting(), command, {{".txt", bytes}, {"g.txt", graphBytes}});
    }
    for (const auto& [name, path] : fixturesIn(bad / "graphs")) {
        ++files;
        for (const Setting& s : everyTransformationAndDimensionality())
            replay("graphs/" + name, s, "draw --latex-source all --picture-format eps,svg",
                   {{"g.txt", readFile(path)}});
    }
    for (const auto& [name, path] : fixturesIn(bad / "latex")) {
        ++files;
        const std::string bytes = readFile(path);
        for (const Setting& s : everyTransformationAndDimensionality())
            replay("latex/" + name, s, "latex --latex-source all", {{".txt", bytes}, {"g.txt", bytes}});
    }
    for (const auto& [name, path] : fixturesIn(bad / "derivatives")) {
        ++files;
        replay("derivatives/" + name, setting(),
               "independent --dependent-source all --derivatives read --tests 1",
               {{".txt", kScalarInvariants}, {"deriv.txt", readFile(path)}});
    }
    for (const auto& [name, path] : fixturesIn(bad / "moment_values")) {
        ++files;
        replay("moment_values/" + name, setting(Transformation::Rotation, Dimensionality::Dim2D, 1),
               "independent --dependent-source all --moment-values --tests 1",
               {{".txt", kVectorInvariants}, {"_momval.txt", readFile(path)}});
    }
    EXPECT_GE(files, 10);
    for (const char* kind : {"graphs", "latex", "derivatives", "moment_values"})
        EXPECT_FALSE(fixturesIn(bad / kind).empty()) << kind;
}

// Damaged files that once made the product list of `reduce` run for minutes or try allocations of
// many gigabytes, each with the family it is read in. Every record is checked against the family as
// it is read, so each is refused at once with a message that names the record.
TEST(BadFiles, RecordsOutsideTheFamilyAreRefused) {
    struct Case {
        const char* name;
        Transformation transformation;
        Dimensionality dimensionality;
        int edges, minOrder;
        const char* why;
    };
    const Case cases[] = {
        // Terms of different moment orders in one record: their products never end.
        {"affine3d_orders_differ", Transformation::Affine, Dimensionality::Dim3D, 3, 1, "edge ends"},
        // A result rank of 15 in a scalar sequence: 2^15 x 2^15 product components.
        {"rotation2d_result_rank_15", Transformation::Rotation, Dimensionality::Dim2D, 2, 2,
         "ranks 15 and 0 of its result"},
    };
    for (const Case& c : cases) {
        Setting s = setting(c.transformation, c.dimensionality);
        s.p.edgeCount = c.edges;
        s.p.minimumMomentOrder = c.minOrder;
        s.options = std::string("--transformation ") + optionName(c.transformation).word +
                    " --dimensionality " + optionName(c.dimensionality).word + " --edges " +
                    std::to_string(c.edges) + " --min-order " + std::to_string(c.minOrder);
        SCOPED_TRACE(std::string(c.name) + ": " + s.options);
        TempDir dir;
        std::string last;
        FileNames names;
        ASSERT_TRUE(makefilenames(dir.str() + "/", last, s.p, s.p.edgeCount, names));
        fs::create_directories(names.outputFolder);
        writeFile(names.nameTemplate + ".txt",
                  readFile(fixturesDir() / "bad" / "families" / (std::string(c.name) + ".txt")));
        // A few gigabytes of address space at most (AddressSanitizer reserves far more, so not there).
#ifdef __SANITIZE_ADDRESS__
        const std::string limits;
#else
        const std::string limits = "ulimit -v 4000000 2>/dev/null;";
#endif
        const Outcome o = run(dir, "reduce " + s.options, limits);
        ASSERT_TRUE(o.exited);
        EXPECT_EQ(o.code, 1) << o.err;
        EXPECT_NE(o.err.find("cannot occur in this sequence"), std::string::npos) << o.err;
        EXPECT_NE(o.err.find(c.why), std::string::npos) << o.err;
    }
}

}  // namespace
}  // namespace kalvira::test
