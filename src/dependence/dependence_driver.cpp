/*
 * Runs the independence test: it reads the invariant records, drops exact repeats, sorts the rest
 * from simple to complex, checks each one's dimensions and component count, builds the moment
 * list, and then gets the derivatives by differentiating in parallel or by reading a derivative
 * file. Rank tests then choose the independent positions, and the chosen invariants, graphs and
 * labels are written. The steps pass data only through the sorted KeptInvariant vector, the
 * components vector, the MomentList and the DerivativeTable, so sorting must come first: every
 * later index and every 1-based position in `chosen` refers to the sorted order. Outputs are
 * ReplacingFile objects that are committed together at the end. Each step returns 0 or -1, and
 * independentinvariants also turns a RunStopped or std::bad_alloc thrown below it into -1.
 */
#include "dependence/dependence_driver.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <new>

#include "core/command_skeleton.h"
#include "core/file_names.h"
#include "core/output_file.h"
#include "core/parallel.h"
#include "core/stop_poll.h"
#include "core/text_format.h"
#include "dependence/derivatives.h"
#include "dependence/exact_rank_test.h"
#include "dependence/moment_list.h"
#include "dependence/rank_tests.h"
#include "formats/invariant_list.h"
#include "formats/invariant_reader.h"
#include "formats/labels.h"
#include "formats/statistics.h"
#include "generation/invariant.h"

namespace kalvira {

using formats::formatDependentStatistics;
using formats::InvariantFileReader;
using formats::InvariantIndex;
using formats::openinvariantreader;
using formats::ReaderCaptions;
using formats::writelabel;

namespace {

// Message captions shared by every error and warning of the run, including those the invariant
// reader shows through ReaderCaptions.
const char* kError = "Error in independence test";
const char* kWarning = "Warning in independence test";

using Kept = KeptInvariant;

// Compares every header field and the whole term table `invar`, but not the coefficients.
// readinvariants checks the coefficients separately with proportionalcoefficients, so two records
// count as a repeat only when both checks hold.
bool sameKind(const Invariant& a, const Invariant& b) {
    return a.terms == b.terms && a.factors == b.factors && a.innerDim == b.innerDim &&
           a.contraRank == b.contraRank && a.coRank == b.coRank && a.resultContraRank == b.resultContraRank &&
           a.resultCoRank == b.resultCoRank && a.invar == b.invar;
}

// Number of result components the parameters give (outerDim^(result ranks)), saturated at
// 2^60.
unsigned long long parameterComponents(const GenerationParameters& p) {
    // r is the total result rank, and the count is outerDim^r. For example, outerDim 3 with result
    // ranks 1 and 1 gives r = 2 and 9 components.
    const int r = p.resultContravariantRank + p.resultCovariantRank;
    unsigned long long n = 1;
    // The loop stops multiplying once n has reached 2^60, and std::min then clamps a last product
    // that went past it, so the result never exceeds 2^60.
    for (int i = 0; i < r && n < (1ULL << 60); ++i)
        n *= static_cast<unsigned long long>(outerDim(p.dimensionality));
    return std::min(n, 1ULL << 60);
}

// Reads the invariant file: records with other result ranks are skipped when lower ranks are
// included; an exact repeat (proportional coefficients, tolerance 0) of a kept invariant is
// dropped. Labels count every record. Returns 0, or -1 after a stop or a failure.
int readinvariants(InvariantFileReader& rd, const GenerationParameters& p, ProgressReporter& r,
                   std::vector<Kept>& kept) {
    // Maps a hash key to the positions in `kept` with that key, so a new record is compared in
    // full only against kept invariants in the same bucket.
    InvariantIndex index;
    while (!atinvariantfileend(rd)) {
        Kept node;
        // A negative result is a read failure that has already been reported, and 0 means no
        // further header, which ends the loop like the end of the file does.
        const int found = findinvariantheader(rd, r, node.inv);
        if (found < 0) return -1;
        if (found == 0) break;
        r.setProgress(
            formatText("Reading of invariant n. %d from a file.", static_cast<int>(kept.size()) + 1));
        if (r.pollCancel("Stop operation ?")) return -1;
        if (readinvariantbody(rd, r, node.inv, &node.hasGraph) != 0) return -1;
        // Taken before any skip below, so a label is the record's number among all records read,
        // skipped and repeated ones included.
        node.label = rd.records;
        // Only when lower ranks are included does a record whose result ranks differ from the
        // parameters' get dropped. It is never compared with the kept ones or indexed.
        if (p.lowerRanksIncluded && (node.inv.resultContraRank != p.resultContravariantRank ||
                                     node.inv.resultCoRank != p.resultCovariantRank))
            continue;
        const std::uint64_t key = invariantkeyhash(node.inv, false);
        bool repeat = false;
        if (const std::vector<int>* bucket = index.find(key))
            for (int m : *bucket)
                if (sameKind(kept[m].inv, node.inv) && proportionalcoefficients(kept[m].inv, node.inv, 0.0)) {
                    repeat = true;
                    break;
                }
        if (repeat) continue;
        // The node is moved into `kept` before its index entry is added, so the index stores its
        // new position kept.size()-1. A bad_alloc from either call is reported and ends the read.
        try {
            kept.push_back(std::move(node));
            index.add(key, static_cast<int>(kept.size()) - 1);
        } catch (const std::bad_alloc&) {
            showError(r, kError, "Cannot allocate memory for invlc");
            return -1;
        }
    }
    return 0;
}

// Differentiates every invariant by every moment: progress and a stop poll per invariant, the work
// itself in batches on several threads (each invariant's derivatives are computed on their own, so
// the result does not depend on the threads).
int differentiateinvariants(const std::vector<Kept>& f, const std::vector<int>& components,
                            const MomentList& lmi, DerivativeTable& dm, ProgressReporter& r,
                            const DifferentiationProbe& probe) {
    const int v = static_cast<int>(f.size());
    // Sizes one empty row per invariant. Each derivative has one factor fewer than its invariant,
    // floored at 0 for an invariant with no factors.
    dm.reset(v, lmi.G);
    for (int j = 0; j < v; ++j) dm.factors[j] = std::max(f[j].inv.factors - 1, 0);
    constexpr int kBatch = 256;
    std::atomic<bool> noMemory{false};
    // Work goes in batches of 256. For each batch, every progress line and stop poll runs on this
    // thread before any of that batch is computed, so a stop takes effect at a batch boundary.
    for (int b = 0; b < v; b += kBatch) {
        const int e = std::min(v, b + kBatch);
        for (int j = b; j < e; ++j) {
            r.setProgress(formatText("Derivatives of %dth invariant from %d", j + 1, v));
            if (r.pollCancel("Stop operation ?")) return -1;
        }
        // Each worker writes only its own dm.rows[j], and the only shared write is the atomic
        // noMemory flag.
        parallelChunks(static_cast<std::size_t>(e - b), 8, [&](std::size_t from, std::size_t to) {
            for (std::size_t i = from; i < to; ++i) {
                const int j = b + static_cast<int>(i);
                try {
                    // The probe runs before the differentiation, so a probe that throws
                    // std::bad_alloc leaves that row empty and sets the flag.
                    if (probe) probe(j);
                    dm.rows[j] = differentiateall(f[j].inv, lmi, components[j]);
                } catch (const std::bad_alloc&) {
                    noMemory = true;
                }
            }
        });
        // The flag is read only after the whole batch has finished, and the run ends without
        // starting the next batch.
        if (noMemory) {
            showError(r, kError, "Cannot allocate memory for di");
            return -1;
        }
    }
    return 0;
}

// True when the terms split into `count` components each sorted as the generation leaves them.
bool splitsInto(const Invariant& inv, long long count) {
    // `count` must divide the terms. Each component then gets u consecutive terms, for example
    // terms 0..2 and 3..5 for 6 terms and a count of 2.
    if (count < 1 || inv.terms % count != 0) return false;
    const int u = static_cast<int>(inv.terms / count);
    for (long long c = 0; c < count; ++c) {
        const int first = static_cast<int>(c) * u;
        bool filler = false;
        for (int t = first; t < first + u; ++t) {
            // A zero coefficient marks a filler term. Fillers may only trail the real terms of
            // their component, and a real term after one fails the split.
            if (inv.coef[t] == 0.0) {
                filler = true;
                continue;
            }
            if (filler) return false;
            // Term t-1 is always a real term here, because a real term that follows a filler has
            // already returned false. Real terms must rise strictly, so equal neighbours also
            // fail.
            if (t > first && compareTermFactors(inv.term(t - 1), inv.term(t), inv.factors, inv.innerDim,
                                                inv.contraRank, inv.coRank) >= 0)
                return false;
        }
    }
    return true;
}

}  // namespace

int dependencecomponents(const Invariant& inv, bool graphRead) {
    const int r = inv.resultContraRank + inv.resultCoRank;
    // A scalar result (total result rank 0) has exactly one component.
    if (r <= 0) return 1;
    auto divides = [&](long long c) { return c >= 1 && inv.terms % c == 0; };
    // With equal dimensions the count is fixed and only has to divide the terms. The term order is
    // not checked in this case.
    if (inv.innerDim == inv.outerDim) {
        const long long c = resultcomponents(inv);
        return divides(c) ? static_cast<int>(c) : 0;
    }
    // A read graph gives the count directly, but it is used only if the terms really split that
    // way. Otherwise the search below runs.
    if (graphRead) {
        const long long c = resultcomponents(inv);
        if (splitsInto(inv, c)) return static_cast<int>(c);
    }
    long long found = 0;
    int candidates = 0;
    // Tries every split of the r free ends into a coordinate ends and r-a field ends. For example,
    // innerDim 2, outerDim 3 and r = 2 give 9, 6 and 4. The result is nonzero only when exactly
    // one of these counts splits the terms.
    for (int a = 0; a <= r; ++a) {
        long long c = 1;
        // Multiplying stops once c exceeds the terms. Such a c cannot divide a positive term
        // count, so the cap only avoids overflow and never changes the answer.
        for (int i = 0; i < r && c <= inv.terms; ++i) c *= i < a ? inv.innerDim : inv.outerDim;
        // A count equal to the one found just before is not counted as a second candidate.
        if (c == found || !splitsInto(inv, c)) continue;
        found = c;
        ++candidates;
    }
    return candidates == 1 ? static_cast<int>(found) : 0;
}

DependenceFiles dependencefiles(const std::string& nameTemplate, DependentSource dependentSource) {
    const SequenceFiles sequence(nameTemplate);
    // Only the input invariants and graphs follow dependentSource. The independent outputs,
    // derivatives, labels, statistics and moment values have fixed names.
    const LatexSource source =
        dependentSource == DependentSource::Irreducible ? LatexSource::Irreducible : LatexSource::All;
    DependenceFiles f;
    f.invariants = sequence.invariants(source);
    f.graphs = sequence.graphs(source);
    f.independent = sequence.invariants(LatexSource::Independent);
    f.independentGraphs = sequence.graphs(LatexSource::Independent);
    f.derivatives = sequence.derivatives();
    f.labels = sequence.labels();
    f.statistics = sequence.statistics();
    f.momentValues = sequence.momentValues();
    return f;
}

namespace {

// Writes the chosen invariants (positions in f, 1-based), their graphs and their labels, then
// commits every output of the run. Returns 0, or -1 after a message.
int writeindependent(const DependenceFiles& files, const std::vector<Kept>& f, const std::vector<int>& chosen,
                     int rows, ReplacingFile& out, ReplacingFile& gout, ReplacingFile& deriv,
                     ProgressReporter& r) {
    // The labels file is opened only here, after the tests have chosen, so a run that fails
    // earlier never replaces it.
    ReplacingFile labels(files.labels);
    if (!labels.open()) {
        r.showFileOpenError(files.labels, labels.error());
        return -1;
    }
    for (int position : chosen) {
        // Positions in `chosen` are 1-based indexes into the sorted vector, and invariants are
        // written in the order `chosen` lists them.
        const Kept& k = f[position - 1];
        writelabel(labels.get(), k.label);
        // A graph is written only when a graph file was opened for this run and this invariant's
        // record had a graph.
        if (gout.isOpen() && k.hasGraph) writegraphrecord(gout.get(), k.inv, rows);
        writeinvariantrecord(out.get(), k.inv);
    }
    // The four files are committed together. The first one that fails to commit is reported by
    // name, and the command fails.
    if (ReplacingFile* failed = commitAll({&deriv, &labels, &gout, &out})) {
        showError(r, kError, writeFailureText(failed->name(), failed->error()));
        return -1;
    }
    return 0;
}

// Appends the statistics record; a file that cannot be opened is reported and passed over.
int appendstatistics(const DependenceFiles& files, int M, int v, const std::string& elapsed,
                     const RankTestResult& result, ProgressReporter& r) {
    // The statistics record is appended before the lines say "Done", so that a record that cannot be
    // written ends the command as a failure.
    bool openFailed = false;
    // appendBlock reports an open failure through openFailed. That case is only shown and the
    // function still returns 0, while a failed write returns -1.
    const int statisticsError = appendBlock(
        files.statistics,
        formatDependentStatistics(files.invariants, M, v, elapsed, result.toleranceSvd, result.toleranceRref),
        &openFailed);
    if (openFailed) {
        r.showFileOpenError(files.statistics, statisticsError);
    } else if (statisticsError != 0) {
        showError(r, kError, writeFailureText(files.statistics, statisticsError));
        return -1;
    }
    return 0;
}

int runelimination(const DependenceFiles& files, const GenerationParameters& p, const AdditionalOptions& o,
                   ProgressReporter& r, DependenceCounts* counts, const DifferentiationProbe& probe) {
    // Start time for the elapsed time shown in the final progress line and in the statistics
    // record.
    const std::int32_t t0 = r.elapsedMilliseconds();
    r.setStatistics();

    // The component vector of the parameters' result rank (only its size is checked: every
    // invariant is evaluated with its own number of components).
    constexpr unsigned long long kMaxComponents = 1ULL << 24;
    // Refused above 2^24 components, which is 2^27 bytes of doubles. For example, outerDim 4 with
    // a total result rank of 13 gives 4^13 = 2^26 and is refused.
    const unsigned long long nc = parameterComponents(p);
    if (nc > kMaxComponents) {
        showError(r, kError,
                  formatText("Cannot allocate %zd bytes of memory for ve.",
                             static_cast<std::size_t>(nc * sizeof(double))));
        return -1;
    }

    // Read.
    InvariantFileReader rd;
    ReaderCaptions captions;
    captions.error = kError;
    captions.warning = kWarning;
    // The reader also opens the graph file, which is why rd.graph is tested below.
    if (openinvariantreader(rd, files.invariants, files.graphs, p, r, captions) != 0) {
        r.showFileOpenError(files.invariants, rd.openErrno);
        return -1;
    }
    std::vector<Kept> f;
    if (readinvariants(rd, p, r, f) != 0) return -1;
    // Every record read, including those skipped for their ranks or dropped as repeats. It is
    // reported later as counts->records.
    const int records = rd.records;

    // Every output goes to a temporary file that replaces the old one only at the normal end: a stop
    // or a failure leaves the previous results as they were.
    ReplacingFile out(files.independent);
    if (!out.open()) {
        r.showFileOpenError(files.independent, out.error());
        return -1;
    }
    ReplacingFile gout(files.independentGraphs);
    // The graph output is opened only when the reader has a graph source, so gout stays closed for
    // a run without graphs.
    if (rd.graph && !gout.open()) {
        r.showFileOpenError(files.independentGraphs, gout.error());
        return -1;
    }
    // Cleared only after rd.graph has decided whether gout is opened, since that test reads it.
    rd.inv.reset();
    rd.graph.reset();

    // Validate and order, then the moments, the derivatives and the rank tests.
    sortforelimination(f, p);
    const int v = static_cast<int>(f.size());
    std::vector<int> components;
    if (eliminationcomponents(f, p, files.invariants, r, components) != 0) return -1;
    MomentList lmi;
    if (eliminationmoments(f, files.invariants, lmi, r) != 0) return -1;
    DerivativeTable dm;
    // Created even when no derivatives are written. It is opened only in Write mode, and
    // writeindependent always includes it in the commit.
    ReplacingFile deriv(files.derivatives);
    if (eliminationderivatives(f, components, lmi, p, o, files.derivatives, deriv, dm, r, probe) != 0)
        return -1;
    RankTestResult result;
    ExactRankResult exact;
    std::vector<int> chosen;
    if (independentpositions(f, components, lmi, dm, p, o, files.momentValues, r, result, exact, chosen) != 0)
        return -1;

    // Write.
    if (writeindependent(files, f, chosen, edgeWidth(p), out, gout, deriv, r) != 0) return -1;
    const int M = static_cast<int>(chosen.size());
    const std::string elapsed = ProgressReporter::formatElapsedTime((r.elapsedMilliseconds() - t0) / 1000.0);
    if (appendstatistics(files, M, v, elapsed, result, r) != 0) return -1;
    r.setProgress("Done, elapsed time " + elapsed + ".");
    r.setStatistics(formatText("The number of independent invariants: %d from %d.", M, v));
    if (counts) {
        counts->records = records;
        counts->tested = v;
        counts->moments = lmi.G;
        counts->independent = M;
        counts->toleranceSvd = result.toleranceSvd;
        counts->toleranceRref = result.toleranceRref;
        // The numeric rank is always taken from the chosen numeric test, even when the exact test
        // decided the output.
        counts->numericRank = result.rankRref[result.chosen];
        // -1 means the exact test was not run, which happens only with RankTest::Numeric.
        counts->exactRank = o.rankTest != RankTest::Numeric ? exact.rank : -1;
    }
    return 0;
}

}  // namespace

void sortforelimination(std::vector<KeptInvariant>& f, const GenerationParameters& p) {
    // From simple to complex: a stable sort by the invariant order (equal invariants keep their
    // order in the file), the labels travelling with their invariants.
    const bool keepHomogeneous = preferHomogeneous(p);
    // The order is the one compareinvariants gives, under the homogeneity choice of the
    // parameters.
    std::stable_sort(f.begin(), f.end(), [&](const KeptInvariant& a, const KeptInvariant& b) {
        return compareinvariants(a.inv, b.inv, keepHomogeneous) < 0;
    });
}

int eliminationcomponents(const std::vector<KeptInvariant>& f, const GenerationParameters& p,
                          const std::string& file, ProgressReporter& r, std::vector<int>& components) {
    const int dIn = innerDim(p.dimensionality), dOut = outerDim(p.dimensionality);
    const int c = p.inputContravariantRank, d = p.inputCovariantRank;
    components.assign(f.size(), 1);
    for (std::size_t j = 0; j < f.size(); ++j) {
        const Invariant& inv = f[j].inv;
        // Every invariant must match the run's inner and outer dimensions and field ranks. The
        // first mismatch ends validation with a message giving its label.
        if (inv.innerDim != dIn || inv.outerDim != dOut || inv.contraRank != c || inv.coRank != d) {
            showError(
                r, kError,
                formatText(
                    "The invariant n. %d of the file '%s' (inner dimension %d, outer dimension %d, field "
                    "ranks %d and %d) does not match the parameters (inner dimension %d, outer dimension "
                    "%d, field ranks %d and %d).",
                    f[j].label, file.c_str(), inv.innerDim, inv.outerDim, inv.contraRank, inv.coRank, dIn,
                    dOut, c, d));
            return -1;
        }
        // The graph flag lets dependencecomponents use a graph that was read. A result of 0 means
        // the terms cannot be split into components.
        components[j] = dependencecomponents(inv, f[j].hasGraph);
        if (components[j] < 1) {
            showError(
                r, kError,
                formatText("The %d terms of the invariant n. %d of the file '%s' cannot be divided into its "
                           "components.",
                           inv.terms, f[j].label, file.c_str()));
            return -1;
        }
    }
    return 0;
}

int eliminationmoments(const std::vector<KeptInvariant>& f, const std::string& file, MomentList& lmi,
                       ProgressReporter& r) {
    // buildmomentlist takes plain invariants, so the kept ones are copied without their labels and
    // graph flags.
    std::vector<Invariant> invariants;
    invariants.reserve(f.size());
    for (const KeptInvariant& k : f) invariants.push_back(k.inv);
    if (buildmomentlist(invariants, lmi, r) != 0) return -1;
    // At least one moment is needed for a test, and otherwise the run fails with a message that
    // tells an empty file apart from invariants with no moments.
    if (lmi.G > 0) return 0;
    // Nothing to test: the outputs stay empty.
    showError(r, kError,
              f.empty()
                  ? formatText("The file '%s' holds no invariant to test.", file.c_str())
                  : formatText("The invariants of the file '%s' contain no moment to test.", file.c_str()));
    return -1;
}

int eliminationderivatives(const std::vector<KeptInvariant>& f, const std::vector<int>& components,
                           const MomentList& lmi, const GenerationParameters& p, const AdditionalOptions& o,
                           const std::string& derivativesFile, ReplacingFile& deriv, DerivativeTable& dm,
                           ProgressReporter& r, const DifferentiationProbe& probe) {
    const RunHeader header = runheader(p);
    // In Read mode the file's derivatives are checked against copies of these invariants, the
    // components and the moment list. The copies must outlive readderivatives because `check` only
    // points at them.
    if (o.derivativesOnDisk == DerivativesMode::Read) {
        std::vector<Invariant> invariants;
        invariants.reserve(f.size());
        for (const KeptInvariant& k : f) invariants.push_back(k.inv);
        DerivativeCheck check;
        check.f = &invariants;
        check.components = &components;
        check.lmi = &lmi;
        check.outerDim = outerDim(p.dimensionality);
        return readderivatives(derivativesFile, static_cast<int>(f.size()), lmi.G, header, check, dm, r);
    }
    // Otherwise the derivatives are computed. In Write mode they are then written to the temporary
    // derivative file, which is committed only at the normal end with the other outputs.
    if (differentiateinvariants(f, components, lmi, dm, r, probe) != 0) return -1;
    if (o.derivativesOnDisk == DerivativesMode::Write) {
        if (!deriv.open()) {
            r.showFileOpenError(derivativesFile, deriv.error());
            return -1;
        }
        writederivatives(deriv.get(), header, dm, lmi.w);
    }
    return 0;
}

int independentpositions(const std::vector<KeptInvariant>& f, const std::vector<int>& components,
                         const MomentList& lmi, const DerivativeTable& dm, const GenerationParameters& p,
                         const AdditionalOptions& o, const std::string& momentValuesFile, ProgressReporter& r,
                         RankTestResult& result, ExactRankResult& exact, std::vector<int>& chosen) {
    // The header fields are innerDim, the two field ranks and the two result ranks, and the tests
    // use the first three.
    const RunHeader header = runheader(p);
    const int dOut = outerDim(p.dimensionality);
    RankTestSetup setup;
    setup.dm = &dm;
    setup.lmi = &lmi;
    setup.v = static_cast<int>(f.size());
    setup.components = components;
    setup.dIn = header[0];
    setup.p = header[1];
    setup.q = header[2];
    setup.dOut = dOut;
    setup.tests = o.numberOfTests;
    setup.makeMomentValues = p.makeMomentValues;
    setup.momentValuesFile = momentValuesFile;
    setup.toleranceSvd = o.toleranceSvd;
    setup.toleranceRref = o.toleranceRref;
    if (runranktests(setup, result, r) != 0) return -1;
    // By default the independent invariants are those of the numeric test marked as chosen, and
    // with RankTest::Numeric this is final.
    chosen = result.lbis[result.chosen];
    if (o.rankTest == RankTest::Numeric) return 0;
    // The numeric tests have reported; the exact test decides what is written.
    ExactRankSetup es;
    for (const KeptInvariant& k : f) es.f.push_back(&k.inv);
    es.components = components;
    es.lmi = &lmi;
    es.dIn = header[0];
    es.p = header[1];
    es.q = header[2];
    es.dOut = dOut;
    es.makeMomentValues = p.makeMomentValues;
    es.momentValuesFile = momentValuesFile;
    if (exactranktest(es, exact, r) != 0) return -1;
    // The exact result replaces the numeric choice. A rank difference is shown as a warning only
    // and does not stop the run.
    const int numericRank = result.rankRref[result.chosen];
    if (exact.rank != numericRank)
        r.showMessage(
            kWarning,
            formatText("The exact rank %d differs from the numeric rank %d; the exact result is used.",
                       exact.rank, numericRank),
            MessageIcon::Warning, MessageButtons::Ok);
    chosen = exact.list;
    return 0;
}

int independentinvariants(const DependenceFiles& files, const GenerationParameters& p,
                          const AdditionalOptions& o, ProgressReporter& r, DependenceCounts* counts,
                          const DifferentiationProbe& probe) {
    // Stop checks inside the long steps (the decompositions of large matrices) end the run here.
    RunStop stop(r, "Stop operation ?");
    // Every allocation that can be large is checked where it is made; this catches the small ones.
    try {
        // A stop or a lack of memory unwinds runelimination before its commit, so the
        // ReplacingFile outputs are dropped and the earlier files stay as they were.
        return runelimination(files, p, o, r, counts, probe);
    } catch (const RunStopped&) {
        return -1;
    } catch (const std::bad_alloc&) {
        showError(r, kError, "Not enough memory for the independence test.");
        return -1;
    }
}

CommandStatus eliminatedependent(GenerationParameters& p, std::string& lastSequenceName,
                                 const AdditionalOptions& o, ProgressReporter& r) {
    // The sequence is opened for writing, and the run uses the file names of the current template
    // and the parameters' choice of dependent source.
    return runcommand(sequencesetup(kError, SequenceAccess::Write), p, lastSequenceName, r,
                      [&](const CommandNames& names) {
                          return independentinvariants(
                              dependencefiles(names.current.nameTemplate, p.dependentSource), p, o, r);
                      });
}

}  // namespace kalvira
