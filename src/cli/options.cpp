#include "cli/options.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <map>

#include "cli/show.h"

namespace kalvira {

OptionScratch& optionScratch() {
    static OptionScratch scratch;
    return scratch;
}

std::string defaultTemplate() {
    std::error_code ec;
    std::string dir = std::filesystem::current_path(ec).string();
    if (ec || dir.empty()) dir = ".";
    if (dir.back() != '/') dir += '/';
    return dir;
}

namespace {

template <typename T>
CLI::Option* choice(CLI::App* cmd, const std::string& name, T& target,
                    const std::map<std::string, int>& values, const std::string& help) {
    return cmd->add_option(name, target, help)
        ->transform(CLI::CheckedTransformer(values, CLI::ignore_case))
        ->capture_default_str();
}

}  // namespace

bool parseColor(const std::string& text, Rgb& out) {
    int r, g, b;
    char tail;
    if (std::sscanf(text.c_str(), "%d,%d,%d%c", &r, &g, &b, &tail) != 3) return false;
    out = {r, g, b};
    return true;
}

void addGenerationOptions(CLI::App* cmd, GenerationParameters& p) {
    p.nameTemplate = defaultTemplate();
    choice(cmd, "--transformation", p.transformation, {{"rotation", 0}, {"affine", 1}},
           "Transformation group: rotation or affine");
    choice(cmd, "--dimensionality", p.dimensionality, {{"2D", 0}, {"3D", 1}, {"2D3D", 2}, {"3D2D", 3}},
           "Inner and outer dimensions: 2D, 3D, 2D3D (A:2D,B:3D) or 3D2D (A:3D,B:2D)");
    choice(cmd, "--transformations", p.independentTransformations, {{"total", 0}, {"independent", 1}},
           "Inner (A) and outer (B) transformations: total (A=B) or independent (forced for 2D3D/3D2D)");
    choice(cmd, "--lower-ranks", p.lowerRanksIncluded, {{"not-included", 0}, {"included", 1}},
           "Lower result ranks: included or not-included");
    cmd->add_option("--contravariant-rank", p.inputContravariantRank, "Contravariant rank of the field")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    cmd->add_option("--covariant-rank", p.inputCovariantRank, "Covariant rank of the field")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    cmd->add_option("--result-contravariant-rank", p.resultContravariantRank,
                    "Contravariant rank of the result")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    cmd->add_option("--result-covariant-rank", p.resultCovariantRank, "Covariant rank of the result")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    cmd->add_option("--edges", p.edgeCount,
                    "The number of edges (add-edge: the count of the existing sequence)")
        ->check(CLI::Range(0, 64))
        ->capture_default_str();
    cmd->add_option("--min-order", p.minimumMomentOrder, "The minimum moment order")
        ->check(CLI::Range(-1000, 1000))
        ->capture_default_str();
    choice(cmd, "--homogeneity", p.homogeneity, {{"only", 0}, {"prefer", 1}, {"also", 2}},
           "Invariants: only (homogeneous), prefer (homogeneous) or also (simultaneous)");
    choice(cmd, "--non-complete", p.eliminateNonComplete, {{"preserve", 0}, {"eliminate", 1}},
           "Non-complete sets: preserve or eliminate");
    cmd->add_flag("--moment-values{1}", p.makeMomentValues,
                  "Make the moment-values template (and read it back)");
    cmd->add_option("--symmetric", optionScratch().symmetric,
                    "Symmetric tensor field with respect to indices I,J (counted from 1)");
    choice(cmd, "--dependent-source", p.dependentSource, {{"all", 0}, {"irreducible", 1}},
           "Eliminate dependent from: all or irreducible");
    choice(cmd, "--latex-source", p.latexSource, {{"all", 0}, {"irreducible", 1}, {"independent", 2}},
           "Create Latex / Draw graphs with: all, irreducible or independent");
    cmd->add_option("--template", p.nameTemplate,
                    "Template of output file names (default: the current folder)");
    cmd->add_option("--prefix", p.fileNamePrefix, "File name prefix");
    cmd->add_option("--suffix", p.fileNameSuffix, "File name suffix");
}

void addDependenceOptions(CLI::App* cmd, GenerationParameters&, AdditionalOptions& o) {
    cmd->add_option("--tests", o.numberOfTests, "Number of tests")
        ->check(CLI::Range(1, 1000))
        ->capture_default_str();
    choice(cmd, "--derivatives", o.derivativesOnDisk, {{"none", 0}, {"write", 1}, {"read", 2}},
           "Derivatives on disk: none, write or read");
    cmd->add_option("--tolerance-svd", o.toleranceSvd, "Tolerance SVD (0: computed)")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    cmd->add_option("--tolerance-rref", o.toleranceRref, "Tolerance RREF (0: computed)")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    addRankTestOption(cmd, o);
}

void addRankTestOption(CLI::App* cmd, AdditionalOptions& o) {
    choice(cmd, "--rank-test", o.rankTest, {{"exact", RankTestExact}, {"numeric", RankTestNumeric}},
           "Rank test deciding dependence: exact (modular and integer arithmetic) or numeric (SVD and RREF "
           "with tolerances alone)");
}

void addLatexOptions(CLI::App* cmd, GenerationParameters&, AdditionalOptions& o) {
    cmd->add_option("--characters-in-line", o.charactersInLine, "Characters in line")
        ->check(CLI::Range(10, 10000))
        ->capture_default_str();
    cmd->add_option("--lines-in-page", o.linesInPage, "Lines in page")
        ->check(CLI::Range(1, 10000))
        ->capture_default_str();
}

void addDrawingOptions(CLI::App* cmd, GenerationParameters&, AdditionalOptions& o) {
    cmd->add_option("--horizontal-size", o.horizontalSize, "Horizontal size")
        ->check(CLI::Range(1, 100000))
        ->capture_default_str();
    cmd->add_option("--vertical-size", o.verticalSize, "Vertical size")
        ->check(CLI::Range(1, 100000))
        ->capture_default_str();
    cmd->add_option("--node-radius", o.nodeRadius, "Radius of a node")
        ->check(CLI::Range(0, 10000))
        ->capture_default_str();
    cmd->add_option("--edge-distance", o.edgeDistance, "Distance of edges")
        ->check(CLI::Range(0, 10000))
        ->capture_default_str();
    cmd->add_option("--edge-thickness", o.edgeThickness, "Edge thickness")
        ->check(CLI::Range(0, 10000))
        ->capture_default_str();
    // Two plain flags: this CLI11 reads "--border{1},--no-border{0}" on an int as 0 when neither is
    // given and as -1 for --no-border.
    cmd->add_flag_callback(
        "--border", [&o] { o.includeBorder = 1; }, "Include a border (default)");
    cmd->add_flag_callback(
        "--no-border", [&o] { o.includeBorder = 0; }, "No border: the pictures' box is what they draw");
    cmd->add_flag_callback(
        "--describe-nodes", [&o] { o.describeNodes = 1; }, "Describe nodes");
    auto color = [&](const std::string& name, std::string& target, const std::string& help) {
        cmd->add_option(name, target, help)->check([](const std::string& text) {
            Rgb c;
            return parseColor(text, c) ? std::string() : std::string("expected R,G,B (three integers)");
        });
    };
    color("--coordinate-color", optionScratch().coordinateColor,
          "Colour of coordinate ends, R,G,B (default 0,0,0)");
    color("--contravariant-color", optionScratch().contravariantColor,
          "Colour of contravariant ends, R,G,B (default 255,0,255)");
    color("--covariant-color", optionScratch().covariantColor,
          "Colour of covariant ends, R,G,B (default 0,255,0)");
    cmd->add_option_function<std::string>(
           "--picture-format", [&o](const std::string& text) { parsePictureFormats(text, o.pictureFormats); },
           "Pictures to draw from each graph: eps, svg, png or a list such as eps,svg,png (default eps)")
        ->check([](const std::string& text) {
            int formats = 0;
            return parsePictureFormats(text, formats)
                       ? std::string()
                       : std::string("expected eps, svg, png or a list of them");
        });
}

bool parsePictureFormats(const std::string& text, int& formats) {
    int bits = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(',', start);
        const std::string name =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (name == "eps")
            bits |= PictureEps;
        else if (name == "svg")
            bits |= PictureSvg;
        else if (name == "png")
            bits |= PicturePng;
        else
            return false;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    formats = bits;
    return true;
}

void addPdfOption(CLI::App* cmd, bool& pdf) {
    cmd->add_flag(
        "--pdf", pdf,
        "Also compile the document to PDF (latex, dvips, ps2pdf; the .tex is written without them)");
}

void addShowOptions(CLI::App* cmd, ShowOptions& s) {
    cmd->add_option("--label", s.label, "Only the invariant with this number in the file (1 for the first)")
        ->check(CLI::Range(1, 1000000000));
    cmd->add_flag("--plain", s.plain,
                  "Plain text (m20^2 + 2*m11^2) instead of Unicode sub- and superscripts");
}

int terminalColumns(std::FILE* f) {
    if (!f || !::isatty(::fileno(f))) return 0;
    struct winsize w {};
    if (::ioctl(::fileno(f), TIOCGWINSZ, &w) != 0) return 0;
    return w.ws_col;
}

std::string finishOptions(GenerationParameters& p) {
    const std::string& sym = optionScratch().symmetric;
    if (!sym.empty()) {
        int a, b;
        char tail;
        if (std::sscanf(sym.c_str(), "%d,%d%c", &a, &b, &tail) != 2)
            return "--symmetric: expected two indices I,J, for example 1,2";
        p.symmetricField = 1;
        p.symmetricIndex1 = a;
        p.symmetricIndex2 = b;
    }
    // The window switches the transformations to independent before the generating commands; on
    // the command line every command is a fresh start, so every command does it to keep the names.
    forceIndependentForMixed(p);
    if (p.nameTemplate.size() > 259) return "--template: the path is longer than 259 characters";
    return {};
}

void addThreadsOption(CLI::App* cmd, AdditionalOptions& o) {
    cmd->add_option("--threads", o.threads,
                    "Threads to run on (0: one per core); the output does not depend on it")
        ->check(CLI::Range(0, 4096))
        ->capture_default_str();
}

void addIsomorphismCacheOption(CLI::App* cmd, bool& noCache) {
    cmd->add_flag(
        "--no-isomorphism-cache", noCache,
        "Expand every admissible colouring instead of one per isomorphism class (same output, slower)");
}

}  // namespace kalvira
