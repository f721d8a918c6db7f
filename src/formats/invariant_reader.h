#pragma once
// Reading invariant and graph files record by record, with the checks and messages of the
// eliminations and every reader built on them (dependence, evaluation, the results viewer); the
// formats themselves are in formats/records.h.
//
// The record reader is split into steps so that each caller can drive it in its own order:
//   openinvariantreader -> { atinvariantfileend, findinvariantheader, readinvariantbody }*
#include <string>

#include "core/file_ptr.h"
#include "core/generation_parameters.h"
#include "core/progress_reporter.h"
#include "formats/invariant.h"
#include "formats/records.h"

namespace kalvira::formats {

// Captions of the reader's messages; the dependence elimination passes its own.
struct ReaderCaptions {
    std::string error = "Error in reducibility test";
    std::string warning = "Warning in reducibility test";
};

// State of one reading run over an invariant file and (optionally) its graph file.
struct InvariantFileReader {
    FilePtr inv, graph;
    std::string invariantFile, graphFile;
    long long invariantSize = 0;  // bytes of the invariant file
    GenerationParameters params;  // dimensionality, ranks and transformation complete the headers
    int edgeWidth = 2;            // graph rows per record
    ReaderCaptions captions;
    int records = 0;    // headers found so far (the one-based number of the current record)
    int openErrno = 0;  // errno of a failed open of the invariant file
};

// Opens the invariant file (returns -1 with rd.openErrno set and shows nothing when it cannot be
// opened) and, when graphFile is not empty, the graph file; a graph file that cannot be opened gives
// the warning "The file '%s' with graphs cannot be open." and the reading goes on without graphs.
// A graph file that starts with "CA" is read from its third character.
int openinvariantreader(InvariantFileReader& rd, const std::string& invariantFile,
                        const std::string& graphFile, const GenerationParameters& p, ProgressReporter& r,
                        const ReaderCaptions& captions = ReaderCaptions());

// True when only white space is left in the invariant file.
bool atinvariantfileend(InvariantFileReader& rd);

// Finds the next header (the first line with at least 3 integers within 100 lines), completes it from
// the parameters and validates it. Returns 1 with the nine header numbers set in inv (no data yet),
// 0 when the records have ended (end of file, a header with no data after it, or 100 lines without a
// header: a warning then says where the reading stopped), -1 after a refused header (message shown).
int findinvariantheader(InvariantFileReader& rd, ProgressReporter& r, Invariant& inv);

// Reads the terms of the record whose header findinvariantheader just gave, and its graph entries
// when a graph file is open (*graphRead tells whether it was). Returns 0, or -1 after a message
// (damaged entry or no memory).
int readinvariantbody(InvariantFileReader& rd, ProgressReporter& r, Invariant& inv,
                      bool* graphRead = nullptr);

}  // namespace kalvira::formats
