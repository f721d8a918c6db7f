/*
 * Builds the template of a sequence from the generation parameters and derives every file name of
 * the sequence from that template. parameterName writes the family and flags as a run of short
 * tokens. makefilenames puts that name as a folder in the template's directory and appends the
 * edge count. familyfromname reads the leading tokens back into the parameters. SequenceFiles
 * appends fixed endings to the template, chosen by a source of 0, 1 or 2, and parseInvariantFile
 * reverses this for invariant files.
 */
#include "core/file_names.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/text_cut.h"

namespace kalvira {

namespace {

constexpr const char* kStatisticsEnding = "_statistics.txt";
// The static_assert keeps kLongestFileSuffix equal to the 15 characters of this ending;
// makefilenames adds that count to the template when it checks the length against kMaxPath.
static_assert(sizeof("_statistics.txt") - 1 == kLongestFileSuffix);

// A source outside 0..2 falls back to 0, so the ending tables are always indexed within their
// three entries.
int sourceIndex(int source) { return source >= 0 && source <= 2 ? source : 0; }

// Parallel tables indexed by sourceIndex; entry 0 adds only the extension, so template T gives the
// invariant file T.txt and the graph file Tg.txt.
const char* const kInvariantEndings[] = {".txt", "irred.txt", "indep.txt"};
const char* const kGraphEndings[] = {"g.txt", "girred.txt", "gindep.txt"};
const char* const kDocumentEndings[] = {".tex", "irred.tex", "indep.tex"};
const char* const kPdfEndings[] = {".pdf", "irred.pdf", "indep.pdf"};
const char* const kPictureSuffixes[] = {"_all", "_irred", "_indep"};
constexpr const char* kPartialEnding = ".partial.txt";
constexpr const char* kLockEnding = ".lock";

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// One piece of the parameter name, formatted into a buffer of `size` bytes (zero included) and
// cut to it.
template <std::size_t size, typename... Args>
std::string piece(const char* format, Args... args) {
    // snprintf truncates anything longer than the 64-byte buffer; the piece is then cut further to
    // size - 1 characters.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, args...);
    std::string text = buffer;
    // Example: piece<3> keeps at most 2 characters, which "lr" fills exactly.
    if (text.size() > size - 1) text.resize(size - 1);
    return text;
}

}  // namespace

std::string SequenceFiles::invariants(int source) const {
    return template_ + kInvariantEndings[sourceIndex(source)];
}
std::string SequenceFiles::graphs(int source) const { return template_ + kGraphEndings[sourceIndex(source)]; }
std::string SequenceFiles::document(int source) const {
    return template_ + kDocumentEndings[sourceIndex(source)];
}
std::string SequenceFiles::pdf(int source) const { return template_ + kPdfEndings[sourceIndex(source)]; }
std::string SequenceFiles::statistics() const { return template_ + kStatisticsEnding; }
std::string SequenceFiles::momentValues() const { return template_ + "_momval.txt"; }
std::string SequenceFiles::derivatives() const { return template_ + "deriv.txt"; }
std::string SequenceFiles::labels() const { return template_ + "labels.txt"; }
std::string SequenceFiles::picturesFolder() const { return template_ + "/"; }
// The template's last path component plus "/": "out/af3/af34" gives "af34/"; with no "/" rfind
// gives npos, npos + 1 wraps to 0 and the whole template is kept.
std::string SequenceFiles::graphicsFolder() const { return template_.substr(template_.rfind('/') + 1) + "/"; }
const char* SequenceFiles::pictureSuffix(int source) { return kPictureSuffixes[sourceIndex(source)]; }
std::string SequenceFiles::lockFile() const { return template_ + kLockEnding; }

std::string SequenceFiles::partialName(const std::string& file) {
    // "X.txt" becomes "X.partial.txt", so the .txt extension stays last; any other file gets
    // ".partial" appended, and isPartialName accepts both forms.
    if (endsWith(file, ".txt")) return file.substr(0, file.size() - 4) + kPartialEnding;
    return file + ".partial";
}

bool SequenceFiles::isPartialName(const std::string& file) {
    return endsWith(file, kPartialEnding) || endsWith(file, ".partial");
}

bool SequenceFiles::isLockFile(const std::string& file) { return endsWith(file, kLockEnding); }

bool SequenceFiles::parseInvariantFile(const std::string& invariantFile, std::string& nameTemplate,
                                       int& source) {
    // The longer endings first: "Xindep.txt" is also "Xindep" + ".txt".
    for (int s : {2, 1, 0})
        if (endsWith(invariantFile, kInvariantEndings[s])) {
            nameTemplate =
                invariantFile.substr(0, invariantFile.size() - std::string(kInvariantEndings[s]).size());
            source = s;
            return true;
        }
    return false;
}

std::string SequenceFiles::graphsBeside(const std::string& invariantFile) {
    std::string nameTemplate;
    int source = 0;
    // An empty string when the file carries none of the invariant endings.
    if (!parseInvariantFile(invariantFile, nameTemplate, source)) return {};
    return SequenceFiles(nameTemplate).graphs(source);
}

std::string parameterName(const GenerationParameters& p) {
    // Sums in a wide type so that extreme ranks cannot overflow.
    const long long s = static_cast<long long>(p.inputContravariantRank) + p.inputCovariantRank;
    const long long r = static_cast<long long>(p.resultContravariantRank) + p.resultCovariantRank;

    const std::string transformation =
        piece<10>("%s", p.transformation == Transformation::Affine ? "af" : "rot");

    const char* dims = "";
    if (p.dimensionality == Dimensionality::Dim3D) dims = "3D";
    if (p.dimensionality == Dimensionality::Dim2D3D) dims = "2D3D";
    if (p.dimensionality == Dimensionality::Dim3D2D) dims = "3D2D";
    const std::string dimensionality = piece<5>("%s", dims);

    std::string fieldRank;
    // A scalar field (s == 0) adds no rank token and, below, no transformations token, which
    // familyfromname expects in the same way.
    if (s == 1) fieldRank = piece<16>("%s", "vect");
    if (s > 1) fieldRank = piece<16>("%d_%dtens", p.inputContravariantRank, p.inputCovariantRank);

    std::string transformations;
    if (s > 0) transformations = piece<6>("%s", hasIndependentTransformations(p) ? "adifb" : "ts");

    std::string result;
    if (p.resultContravariantRank == 0 && p.resultCovariantRank == 0)
        result = piece<16>("%s", "inv");
    else if (p.resultContravariantRank == 1 && p.resultCovariantRank == 0)
        result = piece<16>("%s", "norm");
    else
        result = piece<16>("%d_%dnorm", p.resultContravariantRank, p.resultCovariantRank);

    const std::string homogeneity = piece<6>("%s", p.homogeneity == Homogeneity::Only ? "hmg" : "");
    const std::string nonComplete =
        piece<6>("%s", p.eliminateNonComplete == NonCompleteSets::Eliminate ? "enc" : "");
    const std::string symmetry = piece<6>("%s", p.symmetricField ? "sym" : "");

    std::string order;
    // Order 2 adds no token at all.
    if (p.minimumMomentOrder == 0) order = piece<10>("%s", "zo");
    if (p.minimumMomentOrder == 1) order = piece<10>("%s", "o");
    if (p.minimumMomentOrder >= 3) order = piece<10>("from%d_", p.minimumMomentOrder);

    // "lr" only when lower ranks are included and the result has a rank; a set of invariants never
    // carries it.
    const std::string lowerRanks = piece<3>("%s", p.lowerRanksIncluded && r > 0 ? "lr" : "");

    // Example: an affine 2D vector field with total transformations, scalar invariants, order 2
    // and no flags or prefix gives "af" + "" + "vect" + "ts" + "inv" = "afvecttsinv".
    const std::string name = p.fileNamePrefix + transformation + dimensionality + fieldRank +
                             transformations + result + homogeneity + nonComplete + symmetry + order +
                             lowerRanks + p.fileNameSuffix;
    // The whole name, prefix and suffix included, is passed to cutUtf8Bytes with a limit of 255.
    return cutUtf8Bytes(name, 255);
}

bool makefilenames(const std::string& nameTemplate, std::string& lastSequenceName,
                   const GenerationParameters& p, int edgeCount, FileNames& out) {
    const std::string name = parameterName(p);

    // The directory of the template, with its final separator; the file name is dropped.
    const std::size_t slash = nameTemplate.rfind('/');
    // Example: "res/afvecttsinv/afvecttsinv3" gives "res/afvecttsinv/"; after the separator and
    // the folder named like the parameter set are removed, "res/" remains.
    std::string directory = slash == std::string::npos ? std::string() : nameTemplate.substr(0, slash + 1);
    const bool rooted = !directory.empty() && directory.front() == '/';

    // Remove the final separator, then a last folder named like the new parameter set, else one
    // named like the previous parameter set; at most one folder name goes.
    if (!directory.empty()) directory.pop_back();
    // The folder name is compared with everything after the last "/"; when it matches, the erase
    // keeps the "/" and drops the folder name.
    auto removeLastFolder = [&directory](const std::string& folder) {
        const std::size_t last = directory.rfind('/');
        if (last != std::string::npos && directory.compare(last + 1, std::string::npos, folder) == 0)
            directory.erase(last + 1);
    };
    removeLastFolder(name);
    removeLastFolder(lastSequenceName);
    // A template directly in the root stays in the root instead of becoming a relative path.
    if (directory.empty() && rooted) directory = "/";

    std::string outputFolder = directory;
    if (!outputFolder.empty() && outputFolder.back() != '/') outputFolder += '/';
    outputFolder += name;

    // Set before the length check, so lastSequenceName holds the new name even when false is
    // returned.
    lastSequenceName = name;
    // Continuing the example with 4 edges: "res/" + "afvecttsinv" gives the folder
    // "res/afvecttsinv" and the template "res/afvecttsinv/afvecttsinv4".
    std::string newTemplate = outputFolder + "/" + name + std::to_string(edgeCount);
    // The template plus kLongestFileSuffix characters must fit in kMaxPath; out is left unchanged
    // when they do not.
    if (newTemplate.size() + kLongestFileSuffix > kMaxPath) return false;

    out.outputFolder = std::move(outputFolder);
    out.nameTemplate = std::move(newTemplate);
    return true;
}

void copyfile(const std::string& destination, const std::string& source) {
    // Copying a file onto itself would delete it before reading it: leave it as it is.
    std::error_code ec;
    // With an error code, equivalent returns false instead of throwing when the two paths cannot
    // be compared, and the copy then goes ahead.
    if (std::filesystem::equivalent(destination, source, ec)) return;

    // The destination is removed first, so a source that cannot be opened leaves no destination
    // file at all.
    std::remove(destination.c_str());
    std::FILE* in = std::fopen(source.c_str(), "rb");
    if (!in) return;
    std::FILE* outFile = std::fopen(destination.c_str(), "wb");
    if (!outFile) {
        std::fclose(in);
        return;
    }
    char block[0x4000];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, in)) > 0) std::fwrite(block, 1, n, outFile);
    std::fclose(outFile);
    std::fclose(in);
}

bool familyfromname(const std::string& path, GenerationParameters& p) {
    // Only the last path component is examined.
    std::string name =
        path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    // The parameter name starts with the transformation; a user prefix may stand before it.
    for (std::size_t start = 0; start < name.size(); ++start) {
        std::size_t at = start;
        Transformation transformation;
        if (name.compare(at, 3, "rot") == 0) {
            transformation = Transformation::Rotation;
            at += 3;
        } else if (name.compare(at, 2, "af") == 0) {
            transformation = Transformation::Affine;
            at += 2;
        } else {
            continue;
        }
        // No dimensionality token means 2D; "2D3D" and "3D2D" are tested before "3D" so that the
        // longer tokens win.
        Dimensionality dimensionality = Dimensionality::Dim2D;
        if (name.compare(at, 4, "2D3D") == 0)
            dimensionality = Dimensionality::Dim2D3D, at += 4;
        else if (name.compare(at, 4, "3D2D") == 0)
            dimensionality = Dimensionality::Dim3D2D, at += 4;
        else if (name.compare(at, 2, "3D") == 0)
            dimensionality = Dimensionality::Dim3D, at += 2;
        int contra = 0, co = 0;
        if (name.compare(at, 4, "vect") == 0) {
            contra = 1, at += 4;
        } else {
            // Without a rank token the field stays scalar (0, 0); %n gives the characters read, so
            // at moves past "A_Btens".
            int a, b, used = 0;
            if (std::sscanf(name.c_str() + at, "%d_%dtens%n", &a, &b, &used) == 2 && used > 0 && a >= 0 &&
                b >= 0)
                contra = a, co = b, at += static_cast<std::size_t>(used);
        }
        Transformations independent = Transformations::Total;
        // A scalar field expects no transformations token, matching parameterName.
        if (contra + co > 0) {
            if (name.compare(at, 5, "adifb") == 0)
                independent = Transformations::Independent, at += 5;
            else if (name.compare(at, 2, "ts") == 0)
                at += 2;
            else
                continue;
        }
        // The result token is required: "inv" is rank 0,0, "norm" 1,0 and "A_Bnorm" A,B; anything
        // else tries the next start.
        int rcontra = 0, rco = 0;
        if (name.compare(at, 3, "inv") == 0) {
            at += 3;
        } else if (name.compare(at, 4, "norm") == 0) {
            rcontra = 1, at += 4;
        } else {
            int a, b, used = 0;
            if (std::sscanf(name.c_str() + at, "%d_%dnorm%n", &a, &b, &used) == 2 && used > 0 && a >= 0 &&
                b >= 0)
                rcontra = a, rco = b;
            else
                continue;
        }
        // Only the family fields are written, and only on success; the tokens after the result
        // (homogeneity, order and the other flags) are not read.
        p.transformation = transformation;
        p.dimensionality = dimensionality;
        p.inputContravariantRank = contra;
        p.inputCovariantRank = co;
        p.resultContravariantRank = rcontra;
        p.resultCovariantRank = rco;
        p.independentTransformations = independent;
        return true;
    }
    return false;
}

}  // namespace kalvira
