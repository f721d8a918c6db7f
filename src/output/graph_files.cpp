#include "output/graph_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <new>

#include "core/generation_parameters.h"
#include "formats/records.h"
#include "formats/text_input.h"
#include "generation/invariant.h"

namespace kalvira {

using formats::bytesLeft;
using formats::GraphEntry;
using formats::GraphLayout;
using formats::isBlankOrTab;
using formats::isDigit;
using formats::LetteredGraph;
using formats::LetteredRead;
using formats::readGraphLayout;
using formats::readInteger;
using formats::readletteredgraph;

namespace {

constexpr const char* kCaption = "Error in writegraphs";

// A character that is no part of an entry: not a blank, tab, line end, colour letter, digit or sign.
bool startsNothing(int c) {
    return c != EOF && !isBlankOrTab(c) && c != '\n' && c != '\r' && c != 'A' && c != 'T' && c != 'V' &&
           !isDigit(c) && c != '+' && c != '-';
}

// How the reading of one graph ended.
enum class Read { Ok, CutShort, Damaged, TooFew, NoMemory };

class GraphReader {
  public:
    GraphReader(ProgressReporter& reporter, const DrawJob& job, std::FILE* f)
        : reporter_(reporter), job_(job), f_(f) {}

    // Both return false when the drawing was stopped.
    bool generationLayout();
    bool letteredLayout();

    int graphNumber() const { return g_; }
    int picturesWritten() const { return written_; }
    bool failed() const { return failed_; }

  private:
    bool poll();
    Read entry(int& node, int& colour, int maxOthers);
    Read generationRecord(long start, int e);
    void report(Read r);
    void draw(const EdgeRows& rows, int innerCount, const std::vector<int>* permutation);

    ProgressReporter& reporter_;
    const DrawJob& job_;
    std::FILE* f_;
    int g_ = 1;
    int written_ = 0;                     // pictures really written
    std::int64_t contravariantFrom_ = 0;  // P: first column marked contravariant, 0 for none
    bool failed_ = false;
};

bool GraphReader::poll() {
    char text[64];
    std::snprintf(text, sizeof text, "graph number%d ", g_);
    reporter_.setProgress(text);
    return reporter_.pollCancel("Ukon\xc4\x8dit operaci ?");
}

void GraphReader::report(Read r) {
    char text[700];
    switch (r) {
        case Read::CutShort:
            std::snprintf(text, sizeof text, "The graph number %d in the file '%s' is cut short.", g_,
                          job_.graphFile.c_str());
            showError(reporter_, kCaption, text);
            break;
        case Read::Damaged:
            std::snprintf(text, sizeof text, "The graph number %d in the file '%s' is damaged.", g_,
                          job_.graphFile.c_str());
            showError(reporter_, kCaption, text);
            break;
        case Read::TooFew:
            std::snprintf(text, sizeof text, "The permutation of the graph %d has too few nodes!", g_);
            showError(reporter_, "Error in OneGraph", text);
            break;
        case Read::NoMemory:  // the drawing ends without a message
            break;
        case Read::Ok:
            return;
    }
    failed_ = true;
}

void GraphReader::draw(const EdgeRows& rows, int innerCount, const std::vector<int>* permutation) {
    // The picture carries the invariant's name number, as the document and `show` do.
    if (OneGraph(reporter_, job_.numbers.number(g_), rows, innerCount, permutation, job_.options, job_.folder,
                 job_.suffix) != 0)
        failed_ = true;
    else
        ++written_;
    ++g_;
}

// One entry: single characters up to a colour letter or a digit (a coordinate end), then the node
// number. maxOthers < 0: no limit on the characters skipped, but the end of the file ends the record.
Read GraphReader::entry(int& node, int& colour, int maxOthers) {
    GraphSlot slot;
    switch (readgraphentry(f_, slot, maxOthers)) {
        case GraphEntry::Read:
            node = slot.node;
            colour = slot.colour;
            return Read::Ok;
        case GraphEntry::End:
            return maxOthers < 0 ? Read::CutShort : Read::TooFew;
        case GraphEntry::Skipped:
            return Read::TooFew;
        case GraphEntry::CutShort:
            return Read::CutShort;
        case GraphEntry::Damaged:
            break;
    }
    return Read::Damaged;
}

// Reads the record of e columns per line that starts at `start` and draws it.
Read GraphReader::generationRecord(long start, int e) {
    const int slots = edgeWidth(job_.transformation, job_.dimensionality);
    if (std::fseek(f_, start, SEEK_SET) != 0) return Read::Damaged;
    const std::int64_t count = static_cast<std::int64_t>(slots) * e;
    if (count > bytesLeft(f_)) return Read::CutShort;
    EdgeRows rows;
    try {
        rows.resize(e, slots);
    } catch (const std::bad_alloc&) {
        return Read::NoMemory;
    }
    for (int s = 0; s < slots; ++s)
        for (int col = 0; col < e; ++col) {
            const Read r = entry(rows.node[s][col], rows.colour[s][col], -1);
            if (r != Read::Ok) return r;
        }
    for (std::int64_t col = contravariantFrom_; contravariantFrom_ > 0 && col < e; ++col) {
        rows.colour[0][col] = ColourContravariant;
        rows.colour[1][col] = ColourContravariant;
    }
    int added = 0, centres = 0;
    if (slots == 3 && splittriples(rows, added, centres) != 0) {
        showError(reporter_, kCaption, "No memory for list of edges");
        failed_ = true;
        return Read::NoMemory;
    }
    draw(rows, centres, nullptr);
    return Read::Ok;
}

bool GraphReader::generationLayout() {
    std::int64_t i = 0;  // entries counted on the current first line
    long start = 0;      // where the current record's reading starts
    for (;;) {
        if (poll()) return false;
        int c = std::fgetc(f_);
        while (isBlankOrTab(c)) c = std::fgetc(f_);
        if (c != 'A' && c != 'T' && c != 'V' && c != EOF) std::ungetc(c, f_);
        std::int64_t value = 0;
        const bool number = readInteger(f_, value);
        if (number) ++i;
        // A run of three or more blanks or tabs after an entry of the first line marks the columns
        // from there on as contravariant, in this record and the following ones.
        // Characters that can start no entry are passed over without being counted, so that a line
        // end after them is still seen and the reader always moves on.
        int run = 0;
        do {
            c = std::fgetc(f_);
            if (startsNothing(c)) continue;
            if (c != EOF) ++run;
        } while (isBlankOrTab(c) || startsNothing(c));
        if (run >= 4) contravariantFrom_ = i;
        if (c == '\n' || c == '\r') {
            if (i > 0) {
                const Read r = i > INT_MAX / 4 ? Read::Damaged : generationRecord(start, static_cast<int>(i));
                if (r != Read::Ok) {
                    report(r);
                    return true;
                }
            }
            i = 0;
            start = std::ftell(f_);
            continue;
        }
        if (c == EOF) break;
        std::ungetc(c, f_);
    }
    if (i > 0) report(Read::CutShort);  // the file ended within the first line of a record
    return true;
}

bool GraphReader::letteredLayout() {
    for (;;) {
        if (poll()) return false;
        LetteredGraph graph;
        switch (readletteredgraph(f_, graph)) {
            case LetteredRead::Ok:
                break;
            case LetteredRead::End:
                return true;
            case LetteredRead::CutShort:
                report(Read::CutShort);
                return true;
            case LetteredRead::Damaged:
                report(Read::Damaged);
                return true;
            case LetteredRead::TooFew:
                report(Read::TooFew);
                return true;
        }
        EdgeRows rows;
        try {
            rows.resize(static_cast<int>(graph.first.size()));
        } catch (const std::bad_alloc&) {
            return true;
        }
        for (std::size_t col = 0; col < graph.first.size(); ++col) {
            rows.node[0][col] = graph.first[col].node;
            rows.colour[0][col] = graph.first[col].colour;
            rows.node[1][col] = graph.second[col].node;
            rows.colour[1][col] = graph.second[col].colour;
        }
        draw(rows, graph.inner, &graph.permutation);
    }
}

}  // namespace

int writegraphs(ProgressReporter& reporter, const DrawJob& job) {
    if (::mkdir(job.folder.c_str(), 0777) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            char text[700];
            std::snprintf(text, sizeof text, "Path '%s' was not found.", job.folder.c_str());
            showError(reporter, kCaption, text);
            return -1;
        }
        if (error != EEXIST) {
            reporter.showFileOpenError(job.folder, error);
            return -1;
        }
    }
    errno = 0;
    std::FILE* f = std::fopen(job.graphFile.c_str(), "r");
    if (!f) {
        reporter.showFileOpenError(job.graphFile, errno);
        return -1;
    }
    GraphReader reader(reporter, job, f);
    const bool finished =
        readGraphLayout(f) == GraphLayout::Lettered ? reader.letteredLayout() : reader.generationLayout();
    std::fclose(f);
    if (!finished) {
        reporter.setProgress("Cancelled");
        return -1;
    }
    char text[128];
    // The count says how many pictures are on disk, not how many graphs were read.
    std::snprintf(text, sizeof text, "%d graphs written to Postscript.", reader.picturesWritten());
    reporter.setProgress("Done.");
    reporter.setStatistics(text);
    return reader.failed() ? -1 : 0;
}

}  // namespace kalvira
