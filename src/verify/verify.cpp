#include "verify/verify.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "core/command_skeleton.h"
#include "core/file_names.h"
#include "verify/exact_sample.h"
#include "verify/verify_reader.h"

namespace kalvira {

namespace {

const char* const kCaption = "Error in verification";
constexpr int kMaxExponent = 200;  // larger coordinate exponents are taken as damage
constexpr int kMaxTrials = 100;
constexpr int kMaxPoints = 1000;

// Every distinct factor met in the run gets one number, so that each sample computes the moment of
// a factor only once.
class FactorTable {
  public:
    FactorTable(int innerDim, int width) : innerDim_(innerDim), width_(width) {}
    int intern(const std::int16_t* factor) {
        key_.assign(reinterpret_cast<const char*>(factor), sizeof(std::int16_t) * width_);
        const auto found = ids_.find(key_);
        if (found != ids_.end()) return found->second;
        auto [it, added] = ids_.emplace(key_, static_cast<int>(ids_.size()));
        if (added) {
            entries_.insert(entries_.end(), factor, factor + width_);
            int order = 0;
            for (int i = 0; i < innerDim_; ++i) order += factor[i];
            orders_.push_back(order);
        }
        return it->second;
    }
    const std::int16_t* factor(int id) const {
        return entries_.data() + static_cast<std::size_t>(id) * width_;
    }
    int order(int id) const { return orders_[id]; }

  private:
    int innerDim_, width_;
    std::string key_;
    std::unordered_map<std::string, int> ids_;
    std::vector<std::int16_t> entries_;
    std::vector<int> orders_;
};

mpz_class power(const mpz_class& base, int exponent) {
    mpz_class r;
    mpz_pow_ui(r.get_mpz_t(), base.get_mpz_t(), static_cast<unsigned long>(exponent));
    return r;
}

// Common denominator of the entries of the matrices.
mpz_class commondenominator(std::initializer_list<const RationalMatrix*> matrices) {
    mpz_class q = 1;
    for (const RationalMatrix* m : matrices)
        for (const mpq_class& e : m->a) mpz_lcm(q.get_mpz_t(), q.get_mpz_t(), e.get_den_mpz_t());
    return q;
}

// Moment values of one sample as whole numbers, computed on first use. The moment of a factor of
// order n is get(id) / (qa^n * qb^rank): qa is a common denominator of the sample's coordinates,
// qb one of the matrices that act on its field indices. Whole numbers multiply without the
// cancellations of rational arithmetic; the denominators are put back once per component.
class MomentValues {
  public:
    MomentValues(const FactorTable& table, FieldSample sample, mpz_class qa, mpz_class qb)
        : table_(table), sample_(std::move(sample)), qa_(std::move(qa)), qb_(std::move(qb)) {}
    const mpz_class& get(int id) {
        if (static_cast<std::size_t>(id) >= known_.size()) {
            known_.resize(id + 1, 0);
            values_.resize(id + 1);
        }
        if (!known_[id]) {
            mpq_class m = samplemoment(sample_, table_.factor(id));
            m *= power(qa_, table_.order(id)) * power(qb_, sample_.contraRank + sample_.coRank);
            m.canonicalize();
            if (m.get_den() != 1) throw std::logic_error("moment denominator does not divide the scale");
            values_[id] = m.get_num();
            known_[id] = 1;
        }
        return values_[id];
    }
    const mpz_class& qa() const { return qa_; }
    const mpz_class& qb() const { return qb_; }

  private:
    const FactorTable& table_;
    FieldSample sample_;
    mpz_class qa_, qb_;
    std::vector<char> known_;
    std::vector<mpz_class> values_;
};

// Independent random values for every factor: a non-zero polynomial of degree n vanishes there
// with a probability of at most n / 2^31.
class RandomValues {
  public:
    explicit RandomValues(VerifyRandom& rng) : rng_(rng) {}
    const mpz_class& get(int id) {
        while (static_cast<std::size_t>(id) >= values_.size())
            values_.emplace_back(std::uniform_int_distribution<long>(-(1L << 30), 1L << 30)(rng_));
        return values_[id];
    }
    const mpz_class& qa() const { return one_; }
    const mpz_class& qb() const { return one_; }

  private:
    VerifyRandom& rng_;
    std::vector<mpz_class> values_;
    mpz_class one_ = 1;
};

struct Trial {
    RationalMatrix a, b, bInverseTranspose;
    std::unique_ptr<MomentValues> before, after;
};

// The terms of one invariant as factor numbers, with their component.
struct PreparedInvariant {
    int components = 1, perComponent = 0;
    std::vector<mpz_class> coef;   // coefficients of the real terms (not 0), times `denominator`
    mpz_class denominator = 1;     // common denominator of the written coefficients (normally 1)
    std::vector<int> ids;          // factors of the real terms
    std::vector<int> componentOf;  // component of every real term
    std::vector<int> orderOf;      // moment order of every real term (the sum over its factors)
    std::vector<int> radices;      // per free edge: innerDim (coordinate end) or outerDim
    std::vector<int> kinds;        // per free edge: its colour
};

template <class Values>
std::vector<mpq_class> evaluate(const PreparedInvariant& pre, int factors, int rank, Values& values) {
    // Per component, the sums of the terms of each total order (one order unless the polynomial
    // is damaged).
    std::vector<std::vector<std::pair<int, mpz_class>>> sums(pre.components);
    mpz_class product;
    for (std::size_t i = 0; i < pre.coef.size(); ++i) {
        product = pre.coef[i];
        const int* id = pre.ids.data() + i * factors;
        for (int k = 0; k < factors; ++k) product *= values.get(id[k]);
        auto& s = sums[pre.componentOf[i]];
        auto it = s.begin();
        while (it != s.end() && it->first != pre.orderOf[i]) ++it;
        if (it == s.end()) {
            s.emplace_back(pre.orderOf[i], 0);
            it = s.end() - 1;
        }
        it->second += product;
    }
    std::vector<mpq_class> result(pre.components);
    const mpz_class fieldScale = power(values.qb(), factors * rank) * pre.denominator;
    for (int g = 0; g < pre.components; ++g)
        for (const auto& [order, sum] : sums[g]) {
            mpq_class v(sum, power(values.qa(), order) * fieldScale);
            v.canonicalize();
            result[g] += v;
        }
    return result;
}

std::string describecolour(int colour) {
    return colour == ColourCoordinate      ? "coordinate"
           : colour == ColourContravariant ? "contravariant"
                                           : "covariant";
}

// Checks the record against its graph and prepares it; returns an empty text or what is wrong.
std::string prepare(const VerifyInvariant& inv, const formats::GraphRows& graph, FactorTable& table,
                    PreparedInvariant& pre) {
    const int w = inv.innerDim, h = inv.outerDim, fw = inv.factorWidth();
    const int graphEdges = graph.edges < 1 ? 1 : graph.edges;
    if (graphEdges != inv.edges)
        return "the graph has " + std::to_string(graph.edges) + " edges, the header " +
               std::to_string(inv.edges);
    int contra = 0, co = 0;
    for (int e = 0; e < graph.edges; ++e) {
        const GraphSlot& first = graph.slot(e, 0);
        if (first.colour == ColourEmpty || graph.rows < 2) continue;
        bool free = true;
        for (int t = 1; t < graph.rows; ++t)
            if (graph.slot(e, t).colour != ColourEmpty) free = false;
        if (!free) continue;
        pre.kinds.push_back(first.colour);
        pre.radices.push_back(first.colour == ColourCoordinate ? w : h);
        (first.colour == ColourCovariant ? co : contra)++;
    }
    if (contra != inv.resultContraRank || co != inv.resultCoRank)
        return "the graph has " + std::to_string(contra) + " contravariant or coordinate and " +
               std::to_string(co) + " covariant free ends, the header result ranks " +
               std::to_string(inv.resultContraRank) + " and " + std::to_string(inv.resultCoRank);
    if (inv.terms == 0) return {};  // no term at all: vanishes
    long long components = 1;
    for (int r : pre.radices)
        if ((components *= r) > inv.terms)
            return std::to_string(inv.terms) + " terms cannot hold the components of " +
                   std::to_string(pre.radices.size()) + " free ends";
    pre.components = static_cast<int>(components);
    if (inv.terms % pre.components != 0)
        return std::to_string(inv.terms) + " terms cannot be split into " + std::to_string(pre.components) +
               " components";
    pre.perComponent = inv.terms / pre.components;
    for (int t = 0; t < inv.terms; ++t) {
        if (inv.coef[t] == 0) continue;
        for (int k = 0; k < inv.factors; ++k) {
            const std::int16_t* f = inv.invar.data() + (static_cast<std::size_t>(t) * inv.factors + k) * fw;
            for (int i = 0; i < fw; ++i) {
                const bool exponent = i < w;
                if (f[i] < 0 || (exponent && f[i] > kMaxExponent) || (!exponent && f[i] >= h))
                    return "term " + std::to_string(t + 1) + ", factor " + std::to_string(k + 1) + ": the " +
                           (exponent ? "exponent " : "index value ") + std::to_string(f[i]) +
                           " is out of range";
            }
        }
        int order = 0;
        for (int k = 0; k < inv.factors; ++k) {
            const int id =
                table.intern(inv.invar.data() + (static_cast<std::size_t>(t) * inv.factors + k) * fw);
            pre.ids.push_back(id);
            order += table.order(id);
        }
        mpz_lcm(pre.denominator.get_mpz_t(), pre.denominator.get_mpz_t(), inv.coef[t].get_den_mpz_t());
        pre.orderOf.push_back(order);
        pre.componentOf.push_back(t / pre.perComponent);
    }
    for (int t = 0; t < inv.terms; ++t)
        if (inv.coef[t] != 0) {
            const mpq_class c = inv.coef[t] * pre.denominator;
            pre.coef.push_back(c.get_num());
        }
    return {};
}

}  // namespace

std::string verifysummarytext(const VerifySummary& s) {
    return std::to_string(s.invariants) + " invariants: " + std::to_string(s.holding) + " invariant, " +
           std::to_string(s.notInvariant) + " not invariant, " + std::to_string(s.vanishing) + " vanishing";
}

std::string verifygraphfilename(const std::string& invariantFile) {
    const std::string beside = SequenceFiles::graphsBeside(invariantFile);
    // A file of another name is taken as the template of its graph file.
    return beside.empty() ? SequenceFiles(invariantFile).graphs() : beside;
}

namespace {

// The family a file is checked for: dimensions, field ranks, symmetry and kind of transformation.
struct VerifyFamily {
    int innerDim = 2, outerDim = 2, contraRank = 0, coRank = 0;
    int symmetric1 = -1, symmetric2 = -1;  // 0-based indices of a symmetric field, -1 for none
    bool mixedSymmetry = false;            // symmetric in one contravariant and one covariant index
    bool total = false;                    // one transformation for coordinates and field
    bool rotation = false;
    int rank() const { return contraRank + coRank; }
};

VerifyFamily verifyFamily(const GenerationParameters& p) {
    VerifyFamily f;
    f.innerDim = innerDim(p.dimensionality);
    f.outerDim = outerDim(p.dimensionality);
    f.contraRank = p.inputContravariantRank;
    f.coRank = p.inputCovariantRank;
    const int rank = f.rank();
    if (p.symmetricField && rank > 1 && p.symmetricIndex1 >= 1 && p.symmetricIndex1 <= rank &&
        p.symmetricIndex2 >= 1 && p.symmetricIndex2 <= rank && p.symmetricIndex1 != p.symmetricIndex2) {
        f.symmetric1 = p.symmetricIndex1 - 1;
        f.symmetric2 = p.symmetricIndex2 - 1;
    }
    // Only an orthogonal B keeps a field symmetric in one contravariant and one covariant index.
    f.mixedSymmetry = f.symmetric1 >= 0 && (f.symmetric1 < f.contraRank) != (f.symmetric2 < f.contraRank);
    f.total = !hasIndependentTransformations(p) && f.innerDim == f.outerDim;
    f.rotation = p.transformation == Transformation::Rotation;
    return f;
}

// Every trial: its own sample and its transform by independent random matrices.
std::vector<Trial> makeTrials(const VerifyFamily& f, const VerifyOptions& o, FactorTable& table,
                              VerifyRandom& rng) {
    std::vector<Trial> trials(std::clamp(o.trials, 1, kMaxTrials));
    for (Trial& t : trials) {
        t.b = f.rotation || f.mixedSymmetry ? randomrotation(f.outerDim, rng)
                                            : randomunimodular(f.outerDim, rng);
        t.a = f.total      ? t.b
              : f.rotation ? randomrotation(f.innerDim, rng)
                           : randomunimodular(f.innerDim, rng);
        t.bInverseTranspose = inversetranspose(t.b);
        FieldSample sample = randomsample(f.innerDim, f.outerDim, f.contraRank, f.coRank, f.symmetric1,
                                          f.symmetric2, std::clamp(o.points, 1, kMaxPoints), rng);
        t.after = std::make_unique<MomentValues>(
            table, transformsample(sample, t.a, t.b, t.bInverseTranspose), commondenominator({&t.a}),
            commondenominator({&t.b, &t.bInverseTranspose}));
        t.before = std::make_unique<MomentValues>(table, std::move(sample), 1, 1);
    }
    return trials;
}

// The invariant file and its graph file, read record by record side by side.
struct VerifyFiles {
    std::string invariantFile, graphFile;
    formats::LineReader invariants, graphs;
};

// Opens both files; false after the message.
bool openVerifyFiles(VerifyFiles& files, ProgressReporter& reporter) {
    if (!files.invariants.open(files.invariantFile)) {
        showError(reporter, kCaption, "The file '" + files.invariantFile + "' cannot be open.");
        return false;
    }
    if (!files.graphs.open(files.graphFile)) {
        showError(reporter, kCaption, "The file '" + files.graphFile + "' with graphs cannot be open.");
        return false;
    }
    return true;
}

// Reads invariant n and its graph: 1, 0 after the last invariant, -1 with the message in `error`.
int readVerifyRecord(VerifyFiles& files, const GenerationParameters& p, int n, VerifyInvariant& inv,
                     formats::GraphRows& graph, std::string& error) {
    const int gotInvariant = readverifyinvariant(files.invariants, p, n, inv, error);
    if (gotInvariant <= 0) return gotInvariant;
    const int gotGraph = readverifygraph(files.graphs, n, graph, error);
    if (gotGraph == 0)
        error = "The file '" + files.graphFile + "' ends before the graph of invariant " + std::to_string(n) +
                ".";
    if (gotGraph <= 0) return -1;
    const bool allEmpty = std::all_of(graph.entries.begin(), graph.entries.end(),
                                      [](const GraphSlot& s) { return s.colour == ColourEmpty; });
    if (graph.rows != edgeWidth(p) && !allEmpty) {
        error = "The graph of invariant " + std::to_string(n) + " has " + std::to_string(graph.rows) +
                " lines, the parameters need " + std::to_string(edgeWidth(p)) + ".";
        return -1;
    }
    return 1;
}

// What the check found for one invariant, and the words of the report (empty when it holds).
enum class Verdict { Holds, Malformed, Vanishes, NotInvariant };
struct VerdictText {
    Verdict verdict = Verdict::Holds;
    std::string text;
};

// The first trial whose transformed sample changes a component, in the words of the report.
std::string firstChange(const PreparedInvariant& pre, int factors, int rank, std::vector<Trial>& trials) {
    for (std::size_t t = 0; t < trials.size(); ++t) {
        std::vector<mpq_class> expected = evaluate(pre, factors, rank, *trials[t].before);
        const std::vector<mpq_class> after = evaluate(pre, factors, rank, *trials[t].after);
        // The free ends of a tensor-valued invariant transform like their kind.
        for (std::size_t i = 0; i < pre.radices.size(); ++i) {
            const RationalMatrix& m = pre.kinds[i] == ColourCoordinate      ? trials[t].a
                                      : pre.kinds[i] == ColourContravariant ? trials[t].b
                                                                            : trials[t].bInverseTranspose;
            applytoindex(expected, 0, pre.radices, static_cast<int>(i), m);
        }
        for (int g = 0; g < pre.components; ++g) {
            if (expected[g] == after[g]) continue;
            std::string wrong = "not invariant (transformation " + std::to_string(t + 1);
            if (pre.components > 1) {
                wrong += ", component " + std::to_string(g) + " of free ends";
                for (int kind : pre.kinds) wrong += " " + describecolour(kind);
            }
            return wrong + ")";
        }
    }
    return {};
}

VerdictText checkInvariant(const VerifyInvariant& inv, const formats::GraphRows& graph, int rank,
                           FactorTable& table, RandomValues& randomValues, std::vector<Trial>& trials) {
    PreparedInvariant pre;
    const std::string fault = prepare(inv, graph, table, pre);
    if (!fault.empty()) return {Verdict::Malformed, "malformed: " + fault};
    const std::vector<mpq_class> atRandom = evaluate(pre, inv.factors, rank, randomValues);
    if (std::all_of(atRandom.begin(), atRandom.end(), [](const mpq_class& v) { return v == 0; }))
        return {Verdict::Vanishes, "vanishes identically"};
    std::string wrong = firstChange(pre, inv.factors, rank, trials);
    if (!wrong.empty()) return {Verdict::NotInvariant, std::move(wrong)};
    return {};
}

// The verification of one invariant file (the names are built): Done, Failed or Cancelled.
CommandStatus verifyrun(const GenerationParameters& p, std::string invariantFile, const VerifyOptions& o,
                        ProgressReporter& reporter, VerifySummary* out) {
    VerifySummary summary;
    if (out) *out = summary;
    const auto finish = [&](CommandStatus status) {
        if (out) *out = summary;
        return status;
    };
    reporter.setStatistics();
    const std::int32_t start = reporter.elapsedMilliseconds();

    VerifyFiles files;
    files.invariantFile = std::move(invariantFile);
    files.graphFile = o.graphFile.empty() ? verifygraphfilename(files.invariantFile) : o.graphFile;
    if (!openVerifyFiles(files, reporter)) return CommandStatus::Failed;

    const VerifyFamily family = verifyFamily(p);
    VerifyRandom rng(o.seed);
    FactorTable table(family.innerDim, family.innerDim + family.rank());
    std::vector<Trial> trials = makeTrials(family, o, table, rng);
    RandomValues randomValues(rng);

    char text[128];
    for (int n = 1;; ++n) {
        std::snprintf(text, sizeof text, "Verification of invariant n. %d.", n);
        reporter.setProgress(text);
        if (reporter.pollCancel("Stop operation ?")) return finish(CommandStatus::Cancelled);
        VerifyInvariant inv;
        formats::GraphRows graph;
        std::string error;
        const int got = readVerifyRecord(files, p, n, inv, graph, error);
        if (got == 0) break;
        if (got < 0) {
            showError(reporter, kCaption, error);
            return finish(CommandStatus::Failed);
        }
        ++summary.invariants;

        const VerdictText found = checkInvariant(inv, graph, family.rank(), table, randomValues, trials);
        switch (found.verdict) {
            case Verdict::Holds:
                ++summary.holding;
                break;
            case Verdict::Vanishes:
                ++summary.vanishing;
                break;
            case Verdict::Malformed:
            case Verdict::NotInvariant:
                ++summary.notInvariant;
                break;
        }
        if (!found.text.empty() && o.report) o.report("Invariant " + std::to_string(n) + ": " + found.text);
    }

    const double seconds = (reporter.elapsedMilliseconds() - start) / 1000.0;
    reporter.setProgress("Done, elapsed time " + ProgressReporter::formatElapsedTime(seconds) + ".");
    reporter.setStatistics(verifysummarytext(summary));
    return finish(summary.notInvariant + summary.vanishing == 0 ? CommandStatus::Done
                                                                : CommandStatus::Failed);
}

}  // namespace

CommandStatus verifyinvariants(GenerationParameters& p, std::string& lastSequenceName, const VerifyOptions& o,
                               ProgressReporter& reporter, VerifySummary* out) {
    try {
        // A given file is verified as it is; else the file of the source in the sequence of the values.
        CommandSetup setup{kCaption, o.file.empty() ? CommandNaming::Sequence : CommandNaming::None, false,
                           [&o](const GenerationParameters& v, ProgressReporter& r) {
                               if (!o.file.empty()) return false;
                               const int source = toInt(o.source);
                               if (source < 0 || source > 2) {
                                   showError(r, kCaption,
                                             "The source " + std::to_string(source) + " is not 0, 1 or 2.");
                                   return true;
                               }
                               return refusenameparameters(v, r, kCaption);
                           }};
        return runcommand(setup, p, lastSequenceName, reporter, [&](const CommandNames& names) {
            const std::string file =
                o.file.empty() ? SequenceFiles(names.current.nameTemplate).invariants(o.source) : o.file;
            // A given file of a sequence is locked and judged like the sequence itself.
            SequenceLock lock;
            if (!o.file.empty()) {
                const std::string refusal = guardinvariantfile(lock, o.file);
                if (!refusal.empty()) {
                    showError(reporter, kCaption, refusal);
                    return -1;
                }
            }
            return verifyrun(p, file, o, reporter, out) == CommandStatus::Done ? 0 : -1;
        });
    } catch (const std::exception& e) {
        // Out of memory (GMP or the tables) or an internal inconsistency: end like a failure.
        showError(reporter, kCaption, std::string("The verification stopped: ") + e.what());
        return CommandStatus::Failed;
    }
}

}  // namespace kalvira
