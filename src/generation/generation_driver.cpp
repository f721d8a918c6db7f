#include "generation/generation_driver.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/command_skeleton.h"
#include "core/file_names.h"
#include "core/output_file.h"
#include "generation/checkpoint.h"
#include "generation/generation_run.h"

namespace kalvira {

namespace {

using generation::detail::GenerationOutputs;
using generation::detail::kRunCaption;
using generation::detail::rungeneration;

// Opens the temporary file of `out` with the bytes of `source` (a missing source gives an empty
// file when `missingIsEmpty`). Returns 0 or the error number; *sourceFailed tells which side failed.
int startfrom(ReplacingFile& out, const std::string& source, bool missingIsEmpty, bool* sourceFailed) {
    const int error = copyInto(out, source, sourceFailed);
    if (error == ENOENT && *sourceFailed && missingIsEmpty) {
        *sourceFailed = false;
        return out.open() ? 0 : out.error();
    }
    return error;
}

}  // namespace

int allgraphs(ProgressReporter& reporter, const std::string& invariantFile, const std::string& graphFile,
              const std::string& statisticsFile, const std::string& momentValuesFile,
              const GenerationParameters& p, int newSequence, GenerationCounters* countersOut) {
    GenerationOutputs outputs(invariantFile, graphFile, statisticsFile, momentValuesFile);
    ReplacingFile* const files[] = {&outputs.invariants, &outputs.graphs, &outputs.statistics};
    for (ReplacingFile* f : files) {
        // A new sequence starts empty; otherwise the records are added to what the files hold.
        bool sourceFailed = false;
        const int error =
            newSequence ? (f->open() ? 0 : f->error()) : startfrom(*f, f->name(), true, &sourceFailed);
        if (error == 0) continue;
        // A statistics file that cannot be made is passed over.
        if (f == &outputs.statistics) {
            f->discard();
            continue;
        }
        if (sourceFailed || !f->isOpen())
            reporter.showOpenFailure(kRunCaption, "The file '" + f->name() + "' cannot be open.", error);
        else
            showError(reporter, kRunCaption, writeFailureText(f->name(), error));
        return -1;
    }
    return rungeneration(reporter, outputs, p, countersOut);
}

namespace {

bool refuseGeneration(const GenerationParameters& p, ProgressReporter& reporter) {
    return testparameters(p, reporter) != 0;
}

}  // namespace

CommandStatus startnewsequence(GenerationParameters& p, std::string& lastSequenceName,
                               const AdditionalOptions&, ProgressReporter& reporter) {
    const CommandSetup setup{"Error in StartNewSequence", CommandNaming::Sequence, true, refuseGeneration,
                             SequenceAccess::Write};
    return runcommand(setup, p, lastSequenceName, reporter, [&](const CommandNames& names) {
        const SequenceFiles files(names.current.nameTemplate);
        return allgraphs(reporter, files.invariants(), files.graphs(), files.statistics(),
                         files.momentValues(), p, 1);
    });
}

CommandStatus addedge(GenerationParameters& p, std::string& lastSequenceName, const AdditionalOptions&,
                      ProgressReporter& reporter) {
    constexpr const char* caption = "Error in AddEdge";
    const CommandSetup setup{caption, CommandNaming::NextEdge, false, refuseGeneration,
                             SequenceAccess::Write};
    return runcommand(setup, p, lastSequenceName, reporter, [&](const CommandNames& names) {
        const SequenceFiles from(names.current.nameTemplate), to(names.next.nameTemplate);
        // A resumed run goes on from its checkpoint with the files as they are; without a
        // checkpoint (stopped before the first) it starts again from the copies.
        if (resumeRun()) {
            Checkpoint saved;
            std::string problem;
            const int found = readcheckpoint(to.invariants(), saved, problem);
            if (found < 0) {
                showError(reporter, caption, problem);
                return -1;
            }
            if (found > 0) {
                const std::string differences = checkpointdifferences(saved.p, p);
                if (!differences.empty()) {
                    showError(reporter, caption,
                              "The checkpoint '" + checkpointfilename(to.invariants()) +
                                  "' was made with other parameters: " + differences + ".");
                    return -1;
                }
                // The records up to the checkpoint are in the partial files; the new temporary files
                // start with them, cut at the checkpoint's lengths, and the statistics with the
                // previous sequence's.
                GenerationOutputs outputs(to.invariants(), to.graphs(), to.statistics(), to.momentValues());
                ReplacingFile* const starts[] = {&outputs.invariants, &outputs.graphs, &outputs.statistics};
                const std::string sources[] = {to.partialInvariants(), to.partialGraphs(), from.statistics()};
                const std::uint64_t lengths[] = {saved.invariantBytes, saved.graphBytes, 0};
                for (int i = 0; i < 3; ++i) {
                    bool sourceFailed = false;
                    int error = startfrom(*starts[i], sources[i], i == 2, &sourceFailed);
                    if (error == 0 && i < 2) {
                        std::error_code size;
                        const bool whole =
                            std::filesystem::file_size(starts[i]->temporaryName(), size) >= lengths[i] &&
                            !size && starts[i]->flush();
                        if (!whole) {
                            showError(reporter, caption,
                                      "The files of the checkpoint '" + checkpointfilename(to.invariants()) +
                                          "' are shorter than it says.");
                            return -1;
                        }
                        if (::truncate(starts[i]->temporaryName().c_str(), static_cast<off_t>(lengths[i])) !=
                                0 ||
                            std::fseek(starts[i]->get(), 0, SEEK_END) != 0)
                            error = errno != 0 ? errno : EIO;
                    }
                    if (error == 0) continue;
                    if (sourceFailed)
                        reporter.showOpenFailure(caption, "The file '" + sources[i] + "' cannot be open.",
                                                 error);
                    else
                        showError(reporter, caption, writeFailureText(starts[i]->name(), error));
                    return -1;
                }
                return rungeneration(reporter, outputs, p, nullptr, &saved);
            }
        }
        // The sequence so far must be there and be copied whole before anything is appended: without
        // it the new file would hold only the invariants of the new edge count. The copies are the
        // start of the new files, which replace the old files of the new edge count only at the end.
        GenerationOutputs outputs(to.invariants(), to.graphs(), to.statistics(), to.momentValues());
        ReplacingFile* const copies[] = {&outputs.invariants, &outputs.graphs, &outputs.statistics};
        const std::string sources[] = {from.invariants(), from.graphs(), from.statistics()};
        for (int i = 0; i < 3; ++i) {
            bool sourceFailed = false;
            // A sequence made by hand may have no statistics file; that one is not needed.
            const int error = startfrom(*copies[i], sources[i], i == 2, &sourceFailed);
            if (error == 0) continue;
            if (sourceFailed)
                reporter.showOpenFailure(
                    caption, "The file '" + sources[i] + "' of the previous sequence cannot be open.", error);
            else
                showError(reporter, caption, writeFailureText(copies[i]->name(), error));
            return -1;
        }
        return rungeneration(reporter, outputs, p, nullptr);
    });
}

}  // namespace kalvira
