#include "reducibility/reducibility_driver.h"

#include <algorithm>
#include <cstdio>

#include "core/command_skeleton.h"
#include "core/file_names.h"
#include "core/output_file.h"
#include "core/stop_poll.h"
#include "core/text_format.h"
#include "formats/statistics.h"
#include "reducibility/linear_dependence.h"
#include "reducibility/product_list.h"
#include "reducibility/reduction_list.h"

namespace kalvira {

using formats::formatReducibleStatistics;
using formats::invlc;
using formats::InvlcList;
using formats::writegraphrecord;
using formats::writeinvariantrecord;

namespace {

constexpr const char* kCaption = "Error in reducibility test";

std::string cannotopen(const std::string& name) {
    char text[kMaxPath + 64];
    std::snprintf(text, sizeof text, "The file '%s' cannot be open.", name.c_str());
    return text;
}

}  // namespace

ReducibilityFiles reducibilityfiles(const std::string& nameTemplate) {
    const SequenceFiles sequence(nameTemplate);
    ReducibilityFiles f;
    f.invariants = sequence.invariants(0);
    f.graphs = sequence.graphs(0);
    f.irreducible = sequence.invariants(1);
    f.irreducibleGraphs = sequence.graphs(1);
    f.statistics = sequence.statistics();
    return f;
}

int readreductionlist(const ReducibilityFiles& files, const GenerationParameters& p, ProgressReporter& r,
                      InvlcList& list, ListExtremes& ext) {
    // The product list grows with every record: records that no run of the family writes are refused.
    if (readinvariantlist(files.invariants, files.graphs, p, r, list, ext, true) != 0) return -1;
    if (p.eliminateNonComplete == NonCompleteSets::Eliminate)
        completenesstest(list, ext, isAffine(p), hasIndependentTransformations(p), r);
    return 0;
}

std::vector<int> irreducibleorder(const InvlcList& list, const std::vector<ClassRecord>& prfl,
                                  const GenerationParameters& p) {
    // The writer takes, round by round, the smallest remaining eligible entry by compareinvariants
    // (the first in list order among equals): a stable sort gives the same sequence.
    const bool keepHomogeneous = preferHomogeneous(p);
    std::vector<int> eligible;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].pa.empty() && prfl[i].independentCount == 0 && list[i].inv.mark == 0)
            eligible.push_back(static_cast<int>(i));
    std::stable_sort(eligible.begin(), eligible.end(), [&](int a, int b) {
        return compareinvariants(list[a].inv, list[b].inv, keepHomogeneous) < 0;
    });
    return eligible;
}

int writeirreducible(InvlcList& list, const std::vector<int>& order, const GenerationParameters& p,
                     std::FILE* out, std::FILE* gout, ProgressReporter& r) {
    const int U = static_cast<int>(list.size());
    const int rows = edgeWidth(p);
    int irreducible = 0;
    for (int round = 1; round <= U; ++round) {
        char text[128];
        std::snprintf(text, sizeof text, "Writing %d invariants to the file: invariant n. %d", U, round);
        r.setProgress(text);
        r.pumpEvents();
        if (round > static_cast<int>(order.size())) continue;
        invlc& pick = list[order[round - 1]];
        ++irreducible;
        pick.inv.mark = 1;
        if (pick.inv.resultContraRank != p.resultContravariantRank ||
            pick.inv.resultCoRank != p.resultCovariantRank)
            continue;
        if (gout && pick.hasGraph) writegraphrecord(gout, pick.inv, rows);
        writeinvariantrecord(out, pick.inv);
    }
    return irreducible;
}

namespace {

// The statistics record, then the lines of the reporter. The record is written before the lines say
// "Done", so that a record that cannot be written ends the command as a failure. A statistics file
// that cannot be opened at all is passed over, as before. Returns 0, or -1 after a message.
int reportreduction(const ReducibilityFiles& files, int irreducible, int tested, const std::string& elapsed,
                    ProgressReporter& r) {
    bool openFailed = false;
    const int statisticsError =
        appendBlock(files.statistics,
                    formatReducibleStatistics(files.invariants, irreducible, tested, elapsed), &openFailed);
    if (statisticsError != 0 && !openFailed) {
        showError(r, kCaption, writeFailureText(files.statistics, statisticsError));
        return -1;
    }
    r.setProgress("Done, elapsed time " + elapsed + ".");
    char line[160];
    std::snprintf(line, sizeof line, "The number of irreducible invariants: %d from %d.", irreducible,
                  tested);
    r.setStatistics(line);
    return 0;
}

// Read and validate, products, the linear-dependence test, the choice, write, statistics.
int runreduction(const ReducibilityFiles& files, const GenerationParameters& p, ProgressReporter& r,
                 ReducibilityCounts* counts, RankTest rankTest) {
    const std::int32_t start = r.elapsedMilliseconds();
    r.setStatistics();

    InvlcList list;
    ListExtremes ext;
    if (readreductionlist(files, p, r, list, ext) != 0) return -1;

    // The outputs go to temporary files that replace the old ones only at the normal end, so that a
    // stop or a failure leaves the previous results as they were.
    ReplacingFile out(files.irreducible);
    if (!out.open()) {
        r.showOpenFailure(kCaption, cannotopen(files.irreducible), out.error());
        return -1;
    }
    ReplacingFile gout(files.irreducibleGraphs);
    if (ext.graphFileRead && !gout.open()) {
        r.showOpenFailure(kCaption, cannotopen(files.irreducibleGraphs), gout.error());
        return -1;
    }

    if (buildproducts(list, ext, r) != 0) return -1;
    std::vector<ClassRecord> prfl;
    if (lineardependencetest(list, prfl, r, rankTest) != 0) return -1;

    const std::vector<int> order = irreducibleorder(list, prfl, p);
    const int irreducible =
        writeirreducible(list, order, p, out.get(), gout.isOpen() ? gout.get() : nullptr, r);
    if (ReplacingFile* failed = commitAll({&gout, &out})) {
        showError(r, kCaption, writeFailureText(failed->name(), failed->error()));
        return -1;
    }

    const std::string elapsed =
        ProgressReporter::formatElapsedTime((r.elapsedMilliseconds() - start) / 1000.0);
    if (reportreduction(files, irreducible, ext.tested, elapsed, r) != 0) return -1;
    if (counts) {
        counts->tested = ext.tested;
        counts->irreducible = irreducible;
    }
    return 0;
}

}  // namespace

int reduceinvariants(const ReducibilityFiles& files, const GenerationParameters& p, ProgressReporter& r,
                     ReducibilityCounts* counts, RankTest rankTest) {
    // Stop checks inside the long steps (the product test, the decompositions) end the run here;
    // the outputs are then discarded and the previous results stay.
    RunStop stop(r, "Stop operation ?");
    try {
        return runreduction(files, p, r, counts, rankTest);
    } catch (const RunStopped&) {
        return -1;
    }
}

CommandStatus eliminatereducible(GenerationParameters& p, std::string& lastSequenceName,
                                 const AdditionalOptions& o, ProgressReporter& r) {
    return runcommand(sequencesetup(kCaption, SequenceAccess::Write), p, lastSequenceName, r,
                      [&](const CommandNames& names) {
                          return reduceinvariants(reducibilityfiles(names.current.nameTemplate), p, r,
                                                  nullptr, o.rankTest);
                      });
}

}  // namespace kalvira
