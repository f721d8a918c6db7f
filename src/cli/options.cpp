/*
 * Registers each command's options on CLI11 subcommands and checks their text during parsing,
 * writing values straight into GenerationParameters, AdditionalOptions and ShowOptions. Named
 * values and whole numbers go through helpers that build both the validator and the help's value
 * text from one table, so the help shows the accepted words, range and default. Texts that need a
 * second step, such as the symmetric indices and the colours, go into an OptionScratch. After
 * parsing, applyColors and finishOptions turn them into values, and finishOptions returns any
 * refusal as a message. Defaults in the help are read from the targets when options are added, so
 * the targets must already hold their defaults.
 */
#include "cli/options.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <utility>
#include <vector>

#include "cli/show.h"
#include "core/field_ranges.h"

namespace kalvira {

// Returns the current folder with a trailing slash so a file name can be appended directly. When
// the folder can't be read, it returns "./".
std::string defaultTemplate() {
    std::error_code ec;
    std::string dir = std::filesystem::current_path(ec).string();
    if (ec || dir.empty()) dir = ".";
    if (dir.back() != '/') dir += '/';
    return dir;
}

namespace {

constexpr const char* kParameters = "Parameters";
constexpr const char* kFiles = "Files";
constexpr const char* kAdditional = "Additional options";

// Byte-by-byte comparison that ignores case. The cast to unsigned char keeps tolower defined for
// bytes above 127.
bool sameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

using Choices = std::vector<std::pair<std::string, int>>;

// An option with named values, shown in the help as "rotation|affine (default: rotation)". The
// names are matched without regard to case; the numbers of the window's values are accepted too.
template <typename T>
CLI::Option* choice(CLI::App* cmd, const std::string& name, T& target, const Choices& values,
                    const std::string& help, const char* group = kParameters) {
    std::string names, fallback;
    for (const auto& [text, value] : values) {
        names += (names.empty() ? "" : "|") + text;
        // The default shown is the first name whose number equals target's current value. Example:
        // with rotation=0, affine=1 and target 1, the text is "rotation|affine (default: affine)".
        // If no name matches, no default is shown.
        if (value == static_cast<int>(target) && fallback.empty()) fallback = text;
    }
    CLI::Validator pick(
        [values, names](std::string& in) {
            for (const auto& [text, value] : values)
                if (sameIgnoringCase(in, text) || in == std::to_string(value)) {
                    in = std::to_string(value);
                    return std::string();
                }
            return "'" + in + "' is not one of " + names;
        },
        "");
    // transform is used, not check, because only a transform makes CLI11 parse the rewritten text
    // into target.
    return cmd->add_option(name, target, help)
        ->transform(pick)
        ->option_text(names + (fallback.empty() ? "" : " (default: " + fallback + ")"))
        ->group(group);
}

// A choice of the named values of E, with their command-line words and option name, stored in
// `target` as E's number (a bool for a two-valued choice).
template <typename E, typename T>
CLI::Option* choiceAs(CLI::App* cmd, T& target, const std::string& help, const char* group = kParameters) {
    // Takes the option name, and each word with its number, from E's table, then builds the option
    // with the generic choice above.
    const ChoiceNames& table = choiceNames<E>();
    Choices values;
    for (const OptionName& n : table.names) values.emplace_back(n.word, n.value);
    return choice(cmd, table.option, target, values, help, group);
}

template <typename E>
CLI::Option* choice(CLI::App* cmd, E& target, const std::string& help, const char* group = kParameters) {
    // The enum target itself receives the chosen number.
    return choiceAs<E>(cmd, target, help, group);
}

// A whole number within the option's range (core's table), shown as "N (lo..hi, default: d)".
CLI::Option* number(CLI::App* cmd, const std::string& name, int& target, const std::string& help,
                    const char* group = kParameters) {
    // The range is looked up in core's table by the full option name, dashes included.
    const IntegerRange limits = core::numberRange(name);
    const int lo = limits.low, hi = limits.high;
    const std::string range = std::to_string(lo) + ".." + std::to_string(hi);
    CLI::Validator within(
        [lo, hi, range](std::string& in) {
            long long v = 0;
            char tail = 0;
            // The trailing %c rejects junk: "12" scans one field and passes, "12x" scans two and
            // is refused, and an empty or non-numeric text scans none. The value is held as a long
            // long, so values beyond int fail the range test before target is set.
            if (std::sscanf(in.c_str(), "%lld%c", &v, &tail) != 1)
                return "'" + in + "' is not a whole number";
            if (v < lo || v > hi) return in + " is outside the range " + range;
            return std::string();
        },
        "");
    return cmd->add_option(name, target, help)
        ->check(within)
        ->option_text("N (" + range + ", default: " + std::to_string(target) + ")")
        ->group(group);
}

}  // namespace

bool parseColor(const std::string& text, Rgb& out) {
    int r, g, b;
    char tail;
    // The same trailing-character test: "10,20,30" gives three fields, while "10,20,30," gives
    // four and "10,20" gives two. %d skips leading spaces, so "10, 20, 30" is accepted.
    if (std::sscanf(text.c_str(), "%d,%d,%d%c", &r, &g, &b, &tail) != 3) return false;
    // Pictures take colour components from 0 to 255.
    for (int c : {r, g, b})
        if (c < 0 || c > 255) return false;
    // out is written only on success, so a refused text leaves the earlier colour in place.
    out = {r, g, b};
    return true;
}

bool parseTolerance(const std::string& text, double& out) {
    double v = 0.0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%lf%c", &v, &tail) != 1) return false;
    // NaN, infinities and negative values are refused; 0 is accepted.
    if (!std::isfinite(v) || v < 0.0) return false;
    out = v;
    return true;
}

void addFamilyOptions(CLI::App* cmd, GenerationParameters& p) {
    choice(cmd, p.transformation, "Transformation group");
    choice(cmd, p.dimensionality, "Inner and outer dimensions (2D3D: A:2D,B:3D; 3D2D: A:3D,B:2D)");
    choice(cmd, p.independentTransformations,
           "Inner (A) and outer (B) transformations: total (A=B) or independent (forced for 2D3D and 3D2D)");
    number(cmd, "--contravariant-rank", p.inputContravariantRank, "Contravariant rank of the field");
    number(cmd, "--covariant-rank", p.inputCovariantRank, "Covariant rank of the field");
    number(cmd, "--result-contravariant-rank", p.resultContravariantRank, "Contravariant rank of the result");
    number(cmd, "--result-covariant-rank", p.resultCovariantRank, "Covariant rank of the result");
}

void addGenerationOptions(CLI::App* cmd, GenerationParameters& p, OptionScratch& text) {
    // Set before parsing, so a command given no --template writes into the current folder.
    p.nameTemplate = defaultTemplate();
    addFamilyOptions(cmd, p);
    choiceAs<LowerRanks>(cmd, p.lowerRanksIncluded, "Invariants of lower result ranks");
    number(cmd, "--edges", p.edgeCount, "Number of edges (add-edge: the count of the existing sequence)");
    number(cmd, "--min-order", p.minimumMomentOrder, "Minimum moment order");
    choice(cmd, p.homogeneity, "Invariants: only homogeneous, prefer homogeneous, or also simultaneous");
    choice(cmd, p.eliminateNonComplete, "Non-complete sets");
    // A callback flag: given once or more, it is set (a counting flag would store 2 for two).
    cmd->add_flag_callback(
           "--moment-values", [&p] { p.makeMomentValues = true; },
           "Make the moment-values template (and read it back)")
        ->group(kParameters);
    // Kept as text here; finishOptions parses it into the two indices after parsing.
    cmd->add_option("--symmetric", text.symmetric,
                    "Symmetric tensor field with respect to indices I and J (counted from 1)")
        ->option_text("I,J")
        ->group(kParameters);
    choice(cmd, p.dependentSource, "Eliminate dependent from all or from the irreducible invariants", kFiles);
    choice(cmd, p.latexSource, "Invariants for Create Latex, Draw graphs and verify", kFiles);
    cmd->add_option("--template", p.nameTemplate, "Template of the output file names")
        ->option_text("PATH (default: the current folder)")
        ->group(kFiles);
    cmd->add_option("--prefix", p.fileNamePrefix, "File name prefix (no '/' or '..')")
        ->option_text("TEXT")
        ->group(kFiles);
    cmd->add_option("--suffix", p.fileNameSuffix, "File name suffix (no '/' or '..')")
        ->option_text("TEXT")
        ->group(kFiles);
}

void addDependenceOptions(CLI::App* cmd, GenerationParameters&, AdditionalOptions& o) {
    number(cmd, "--tests", o.numberOfTests, "Number of tests", kAdditional);
    choice(cmd, o.derivativesOnDisk, "Derivatives on disk", kAdditional);
    auto tolerance = [&](const std::string& name, double& target, const std::string& help) {
        // The check parses into a throwaway value only to refuse bad text; CLI11 then converts the
        // accepted text into target.
        cmd->add_option(name, target, help)
            ->check(CLI::Validator(
                [](std::string& in) {
                    double v;
                    return parseTolerance(in, v) ? std::string()
                                                 : "'" + in + "' is not a finite number of 0 or more";
                },
                ""))
            ->option_text("X (0 or more; default: 0, computed)")
            ->group(kAdditional);
    };
    tolerance("--tolerance-svd", o.toleranceSvd, "Tolerance of the SVD rank");
    tolerance("--tolerance-rref", o.toleranceRref, "Tolerance of the RREF rank");
    addRankTestOption(cmd, o);
}

void addRankTestOption(CLI::App* cmd, AdditionalOptions& o) {
    choice(cmd, o.rankTest,
           "Rank test deciding dependence: exact (modular and integer arithmetic) or numeric (SVD and RREF "
           "with tolerances alone)",
           kAdditional);
}

void addLatexOptions(CLI::App* cmd, GenerationParameters&, AdditionalOptions& o) {
    number(cmd, "--characters-in-line", o.charactersInLine, "Characters in line", kAdditional);
    number(cmd, "--lines-in-page", o.linesInPage, "Lines in page", kAdditional);
}

void addDrawingOptions(CLI::App* cmd, GenerationParameters&, AdditionalOptions& o, OptionScratch& text) {
    number(cmd, "--horizontal-size", o.horizontalSize, "Horizontal size", kAdditional);
    number(cmd, "--vertical-size", o.verticalSize, "Vertical size", kAdditional);
    number(cmd, "--node-radius", o.nodeRadius, "Radius of a node", kAdditional);
    number(cmd, "--edge-distance", o.edgeDistance, "Distance of edges", kAdditional);
    number(cmd, "--edge-thickness", o.edgeThickness, "Edge thickness", kAdditional);
    // Two plain flags: this CLI11 reads "--border{1},--no-border{0}" on an int as 0 when neither is
    // given and as -1 for --no-border.
    cmd->add_flag_callback(
           "--border", [&o] { o.includeBorder = true; }, "Include a border (default)")
        ->group(kAdditional);
    cmd->add_flag_callback(
           "--no-border", [&o] { o.includeBorder = false; }, "No border: the pictures' box is what they draw")
        ->group(kAdditional);
    cmd->add_flag_callback(
           "--describe-nodes", [&o] { o.describeNodes = true; }, "Write the node numbers")
        ->group(kAdditional);
    // The colour text goes into OptionScratch and applyColors parses it after parsing. The help's
    // default is built from the colour currently held in AdditionalOptions.
    auto color = [&](const std::string& name, std::string& target, const Rgb& fallback,
                     const std::string& help) {
        cmd->add_option(name, target, help)
            ->check(CLI::Validator(
                [](std::string& value) {
                    Rgb c;
                    return parseColor(value, c)
                               ? std::string()
                               : "'" + value + "' is not R,G,B with three whole numbers 0..255";
                },
                ""))
            ->option_text("R,G,B (0..255 each, default: " + std::to_string(fallback.red) + "," +
                          std::to_string(fallback.green) + "," + std::to_string(fallback.blue) + ")")
            ->group(kAdditional);
    };
    color("--coordinate-color", text.coordinateColor, o.coordinateColor, "Colour of coordinate ends");
    color("--contravariant-color", text.contravariantColor, o.contravariantColor,
          "Colour of contravariant ends");
    color("--covariant-color", text.covariantColor, o.covariantColor, "Colour of covariant ends");
    // The check runs before the callback, so the callback only sees lists that parsePictureFormats
    // accepts. The result replaces the whole set: "svg,png" gives PictureSvg|PicturePng, without
    // eps.
    cmd->add_option_function<std::string>(
           "--picture-format",
           [&o](const std::string& value) { parsePictureFormats(value, o.pictureFormats); },
           "Pictures to draw from each graph: eps, svg, png or a list such as eps,svg,png")
        ->check([](const std::string& value) {
            int formats = 0;
            return parsePictureFormats(value, formats)
                       ? std::string()
                       : std::string("expected eps, svg, png or a list of them");
        })
        ->option_text("LIST (default: eps)")
        ->group(kAdditional);
}

// Splits the text at commas and ORs in each name's bit; any unknown or empty piece refuses the
// whole list and leaves formats untouched. Example: "eps,eps" gives only PictureEps, while "eps,"
// fails because its last piece is empty, and so does "".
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
    // Given, the flag sets pdf to true; absent, pdf keeps the caller's value.
    cmd->add_flag(
        "--pdf", pdf,
        "Also compile the document to PDF (latex, dvips, ps2pdf; the .tex is written without them)");
}

void addShowOptions(CLI::App* cmd, ShowOptions& s) {
    cmd->add_option("--label", s.label,
                    "Only the invariant with this number: I<number> of the document, evaluate and export "
                    "(its position in the file, or for an independent set its number in its labels file)")
        ->check(CLI::Range(1, 1000000000));
    cmd->add_flag("--plain", s.plain,
                  "Plain text that Python and SymPy read (m20**2 + 2*m11**2) instead of Unicode sub- and "
                  "superscripts");
}

int terminalColumns(std::FILE* f) {
    // Returns 0 when f is null, is not a terminal, or its size can't be read.
    if (!f || !::isatty(::fileno(f))) return 0;
    struct winsize w {};
    if (::ioctl(::fileno(f), TIOCGWINSZ, &w) != 0) return 0;
    return w.ws_col;
}

void applyColors(AdditionalOptions& o, const OptionScratch& text) {
    // Only colours given on the command line are parsed. Their text has already passed the same
    // parseColor in the option's check.
    if (!text.coordinateColor.empty()) parseColor(text.coordinateColor, o.coordinateColor);
    if (!text.contravariantColor.empty()) parseColor(text.contravariantColor, o.contravariantColor);
    if (!text.covariantColor.empty()) parseColor(text.covariantColor, o.covariantColor);
}

// Returns the message for the first refusal; an empty string means the parameters were accepted.
std::string finishOptions(GenerationParameters& p, const OptionScratch& text) {
    const std::string& sym = text.symmetric;
    if (!sym.empty()) {
        int a, b;
        char tail;
        // "1,2" scans two fields and is taken; "1,2,3" scans three and "1" scans one, so both are
        // refused.
        if (std::sscanf(sym.c_str(), "%d,%d%c", &a, &b, &tail) != 2)
            return "--symmetric: expected two indices I,J, for example 1,2";
        p.symmetricField = true;
        p.symmetricIndex1 = a;
        p.symmetricIndex2 = b;
    }
    // The window switches the transformations to independent before the generating commands; on
    // the command line every command is a fresh start, so every command does it to keep the names.
    forceIndependentForMixed(p);
    if (p.nameTemplate.size() > 259) return "--template: the path is longer than 259 characters";
    // Runs after the symmetric indices and the forced independence are stored, so it checks the
    // parameters as the command will use them.
    const std::string problem = nameparametersproblem(p);
    if (!problem.empty()) return problem;
    return {};
}

void addThreadsOption(CLI::App* cmd, AdditionalOptions& o) {
    // capture_default_str shows o.threads's value at this point as the default in the help.
    cmd->add_option("--threads", o.threads,
                    "Threads to run on (0: one per core); the output does not depend on it")
        ->check(CLI::Range(kThreadsRange.low, kThreadsRange.high))
        ->capture_default_str();
}

void addCheckpointOption(CLI::App* cmd, double& seconds) {
    // 0 turns checkpoints off; the range also allows fractional seconds.
    cmd->add_option("--checkpoint-interval", seconds,
                    "Seconds between checkpoints of the generation, taken at the end of a chunk (0: none); "
                    "add-edge --resume goes on from the last one")
        ->check(CLI::Range(0.0, 1e9))
        ->capture_default_str();
}

void addIsomorphismCacheOption(CLI::App* cmd, bool& noCache) {
    // Given, the flag sets noCache to true; absent, noCache keeps the caller's value.
    cmd->add_flag(
        "--no-isomorphism-cache", noCache,
        "Expand every admissible colouring instead of one per isomorphism class (same output, slower)");
}

void addSkippingOption(CLI::App* cmd, bool& noSkipping) {
    // Given, the flag sets noSkipping to true; absent, noSkipping keeps the caller's value.
    cmd->add_flag("--no-skipping", noSkipping,
                  "Walk every graph and colouring instead of passing over those that cannot give an "
                  "admissible colouring (same output, slower)");
}

}  // namespace kalvira
