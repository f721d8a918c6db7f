#pragma once
// Checkpoints of a long generation run, and the resumed run. At the end of a chunk, every few
// minutes, the run saves what it needs to go on: the number of chunks merged, the four counters,
// the largest order, the lengths of the invariant and graph files, and the colourings of the
// invariants written so far in this run (their expansions rebuild the identity test's list). A
// resumed run cuts the files back to those lengths and goes on with the next chunk, so that it ends
// with the files of an uninterrupted run.
#include <cstdint>
#include <string>
#include <vector>

#include "core/generation_parameters.h"

namespace kalvira {

struct Checkpoint {
    GenerationParameters p;    // the values the walk depends on (not the names of files)
    std::uint64_t chunks = 0;  // chunks merged
    std::uint32_t graphs = 0, zeros = 0, identical = 0, written = 0;
    std::int32_t largestOrder = 0;
    std::uint64_t invariantBytes = 0, graphBytes = 0;
    std::int64_t elapsedMs = 0;
    // The colouring of each invariant written in this run, in order (edges then colours, slot by slot).
    std::vector<std::vector<std::int32_t>> writtenEdges, writtenColours;
};

// The checkpoint file of the run that writes `invariantFile`, and the name it is written under
// before it replaces the previous one.
std::string checkpointfilename(const std::string& invariantFile);
std::string checkpointtempname(const std::string& invariantFile);

// Writes the checkpoint whole under the temporary name, then renames it over the previous one, so a
// kill leaves either. Returns 0 or an errno value.
int writecheckpoint(const std::string& invariantFile, const Checkpoint& c);

// Reads the checkpoint of the run that writes `invariantFile`: 1 when read, 0 when there is none,
// -1 when it is damaged (the reason in `problem`).
int readcheckpoint(const std::string& invariantFile, Checkpoint& c, std::string& problem);

// The parameters in which a checkpoint's run differs from `p`, as "edges 7 (now 8), ..."; empty
// when they agree.
std::string checkpointdifferences(const GenerationParameters& saved, const GenerationParameters& p);

// The checkpoint settings of the process: the interval in seconds (0, the default: no checkpoints;
// a run that saves them walks in chunks also on one thread, on that thread itself) and whether
// the next "Add edge" resumes from its checkpoint. The command line sets them before a command.
void setCheckpointInterval(double seconds);
double checkpointInterval();
void setResumeRun(bool resume);
bool resumeRun();

}  // namespace kalvira
