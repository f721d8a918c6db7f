/*
 * Saves and restores the state of a generation walk as a text file next to the invariant file. The
 * file holds a magic line, the parameters by name, the counters, the file lengths, the elapsed
 * time and the slots of the written graphs, and it ends with "end". writecheckpoint writes to a
 * temporary name, syncs it and renames it over the checkpoint, so a reader finds either the
 * previous whole file or the new one. readcheckpoint expects the fields in exactly the order
 * writecheckpoint writes them, so the two must change together. The interval and resume settings
 * are process-wide values set by a front end.
 */
#include "generation/checkpoint.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/option_names.h"

namespace kalvira {

namespace {

// Every checkpoint starts with this line; a file whose first line differs is reported as damaged.
constexpr const char* kMagic = "kalvira-checkpoint 1";

// Off unless a front end asks (the command line saves one every 300 s by default).
double gInterval = 0;
bool gResume = false;

// The walk's parameters by name, in one table for writing, reading and comparing.
// A switch is written as 0 or 1, as its number was.
struct Field {
    // Exactly one of value and flag is set. get turns a switch into 0 or 1, so every field is
    // written and compared as an integer, and read parses into whichever member is set.
    const char* name;
    int GenerationParameters::*value = nullptr;
    bool GenerationParameters::*flag = nullptr;

    int get(const GenerationParameters& p) const { return value ? p.*value : int{p.*flag}; }
    bool read(std::istream& in, GenerationParameters& p) const {
        return static_cast<bool>(value ? in >> p.*value : in >> p.*flag);
    }
};

// readcheckpoint requires the names in this order, so inserting or reordering an entry makes older
// checkpoints read as damaged.
const Field kIntFields[] = {
    {"contravariant-rank", &GenerationParameters::inputContravariantRank},
    {"covariant-rank", &GenerationParameters::inputCovariantRank},
    {"result-contravariant-rank", &GenerationParameters::resultContravariantRank},
    {"result-covariant-rank", &GenerationParameters::resultCovariantRank},
    {"edges", &GenerationParameters::edgeCount},
    {"min-order", &GenerationParameters::minimumMomentOrder},
    {"lower-ranks", nullptr, &GenerationParameters::lowerRanksIncluded},
    {"symmetric", nullptr, &GenerationParameters::symmetricField},
    {"symmetric-index-1", &GenerationParameters::symmetricIndex1},
    {"symmetric-index-2", &GenerationParameters::symmetricIndex2},
};

// The choices by their command-line words.
std::vector<std::pair<std::string, std::string>> enumFields(const GenerationParameters& p) {
    // The same fixed order serves writing, reading and comparing; setEnumField must know every
    // name listed here.
    return {{"transformation", optionName(p.transformation).word},
            {"dimensionality", optionName(p.dimensionality).word},
            {"transformations", optionName(p.independentTransformations).word},
            {"homogeneity", optionName(p.homogeneity).word}};
}

template <typename E>
bool choiceFromWord(const std::string& word, E& out) {
    // An unknown word gives false, which the reader reports as damage.
    for (const OptionName& n : choiceNames<E>().names)
        if (word == n.word) return choiceFromInt(n.value, out);
    return false;
}

bool setEnumField(GenerationParameters& p, const std::string& name, const std::string& word) {
    if (name == "transformation") return choiceFromWord(word, p.transformation);
    if (name == "dimensionality") return choiceFromWord(word, p.dimensionality);
    if (name == "transformations") return choiceFromWord(word, p.independentTransformations);
    // An unknown field name also gives false.
    return name == "homogeneity" && choiceFromWord(word, p.homogeneity);
}

// The count comes first, then the values, e.g. {3, 5} is written as "2 3 5".
void writeSlots(std::ostream& out, const std::vector<std::int32_t>& values) {
    out << values.size();
    for (std::int32_t v : values) out << ' ' << v;
}

bool readSlots(std::istream& in, std::vector<std::int32_t>& values) {
    std::size_t n = 0;
    // A count above 65536 is refused before the resize, so a garbled number cannot ask for a huge
    // allocation.
    if (!(in >> n) || n > 1u << 16) return false;
    values.resize(n);
    for (std::int32_t& v : values)
        if (!(in >> v)) return false;
    return true;
}

}  // namespace

std::string checkpointfilename(const std::string& invariantFile) {
    // rfind takes the last ".txt" anywhere in the name: "run.txt" gives "run_checkpoint.txt",
    // "a.txt.bak" gives "a_checkpoint.txt", and "out" gives "out_checkpoint.txt".
    const std::size_t dot = invariantFile.rfind(".txt");
    const std::string stem = dot == std::string::npos ? invariantFile : invariantFile.substr(0, dot);
    return stem + "_checkpoint.txt";
}

std::string checkpointtempname(const std::string& invariantFile) {
    return checkpointfilename(invariantFile) + ".tmp";
}

int writecheckpoint(const std::string& invariantFile, const Checkpoint& c) {
    const std::string temp = checkpointtempname(invariantFile);
    {
        std::ofstream out(temp, std::ios::trunc);
        // Opening can fail without setting errno; EIO is returned then, so the caller never sees 0
        // for a failure.
        if (!out) return errno != 0 ? errno : EIO;
        out << kMagic << '\n';
        for (const Field& f : kIntFields) out << f.name << ' ' << f.get(c.p) << '\n';
        for (const auto& [name, v] : enumFields(c.p)) out << name << ' ' << v << '\n';
        out << "chunks " << c.chunks << '\n'
            << "counters " << c.graphs << ' ' << c.zeros << ' ' << c.identical << ' ' << c.written << '\n'
            << "largest-order " << c.largestOrder << '\n'
            << "file-lengths " << c.invariantBytes << ' ' << c.graphBytes << '\n'
            << "elapsed-ms " << c.elapsedMs << '\n'
            << "written " << c.writtenEdges.size() << '\n';
        for (std::size_t k = 0; k < c.writtenEdges.size(); ++k) {
            writeSlots(out, c.writtenEdges[k]);
            out << ' ';
            writeSlots(out, c.writtenColours[k]);
            out << '\n';
        }
        out << "end\n";
        out.flush();
        // Any failed insertion leaves the stream bad, so this single test after the flush covers
        // the whole write.
        if (!out) return EIO;
    }
    // The data is on disk before the name points at it.
    if (std::FILE* f = std::fopen(temp.c_str(), "r+")) {
        ::fsync(fileno(f));
        std::fclose(f);
    }
    // The rename replaces the old checkpoint in one step. If it fails, its errno is returned and
    // the temporary file is left in place.
    if (std::rename(temp.c_str(), checkpointfilename(invariantFile).c_str()) != 0) return errno;
    return 0;
}

// Returns 0 when no checkpoint can be opened, -1 with `problem` set when a field is missing,
// misnamed or unparsable, and 1 when the whole file is read. Fields of c are overwritten as they
// are read, so after -1 c may hold part of the file.
int readcheckpoint(const std::string& invariantFile, Checkpoint& c, std::string& problem) {
    const std::string name = checkpointfilename(invariantFile);
    std::ifstream in(name);
    if (!in) return 0;
    auto damaged = [&] {
        problem = "The checkpoint '" + name + "' is damaged.";
        return -1;
    };
    std::string line;
    if (!std::getline(in, line) || line != kMagic) return damaged();
    std::string word;
    for (const Field& f : kIntFields)
        if (!(in >> word) || word != f.name || !f.read(in, c.p)) return damaged();
    // enumFields(c.p) only supplies the names in order; the values come from the file.
    for (const auto& field : enumFields(c.p)) {
        std::string value;
        if (!(in >> word) || word != field.first || !(in >> value) || !setEnumField(c.p, field.first, value))
            return damaged();
    }
    std::size_t written = 0;
    if (!(in >> word) || word != "chunks" || !(in >> c.chunks)) return damaged();
    if (!(in >> word) || word != "counters" || !(in >> c.graphs >> c.zeros >> c.identical >> c.written))
        return damaged();
    if (!(in >> word) || word != "largest-order" || !(in >> c.largestOrder)) return damaged();
    if (!(in >> word) || word != "file-lengths" || !(in >> c.invariantBytes >> c.graphBytes))
        return damaged();
    if (!(in >> word) || word != "elapsed-ms" || !(in >> c.elapsedMs)) return damaged();
    // A saved list longer than the written counter is treated as damage.
    if (!(in >> word) || word != "written" || !(in >> written) || written > c.written) return damaged();
    c.writtenEdges.assign(written, {});
    c.writtenColours.assign(written, {});
    for (std::size_t k = 0; k < written; ++k)
        if (!readSlots(in, c.writtenEdges[k]) || !readSlots(in, c.writtenColours[k]) ||
            c.writtenEdges[k].size() != c.writtenColours[k].size())
            return damaged();
    if (!(in >> word) || word != "end") return damaged();
    return 1;
}

// Lists each differing parameter as, e.g., "edges 4 (now 5)", joined by commas; the result is
// empty when all of them agree.
std::string checkpointdifferences(const GenerationParameters& saved, const GenerationParameters& p) {
    std::string text;
    auto add = [&](const std::string& name, const std::string& was, const std::string& now) {
        if (was == now) return;
        if (!text.empty()) text += ", ";
        text += name + " " + was + " (now " + now + ")";
    };
    for (const Field& f : kIntFields) add(f.name, std::to_string(f.get(saved)), std::to_string(f.get(p)));
    const auto was = enumFields(saved), now = enumFields(p);
    for (std::size_t k = 0; k < was.size(); ++k) add(was[k].first, was[k].second, now[k].second);
    return text;
}

// A negative interval is stored as 0, which means off.
void setCheckpointInterval(double seconds) { gInterval = seconds < 0 ? 0 : seconds; }
double checkpointInterval() { return gInterval; }
void setResumeRun(bool resume) { gResume = resume; }
bool resumeRun() { return gResume; }

}  // namespace kalvira
