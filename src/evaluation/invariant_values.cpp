/*
 * Loads sets of invariants from an invariant file or from memory, fills in what follows from them,
 * and turns them into flat arrays that are evaluated against moment tables. Both loaders end in
 * completeinvariantset, which derives the shared geometry, the largest moment order, the result
 * components and the output names. omitcentralzero rebuilds a set through makeinvariantset.
 * compileinvariants splits each invariant per component through outputterms and maps every factor
 * to a position in a moment table. evaluateinvariants then sums the products, with optional scale
 * normalisation, and degreeroot is applied to its results afterwards.
 */
#include "evaluation/invariant_values.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/file_names.h"
#include "core/sequence_state.h"
#include "formats/formula.h"
#include "formats/invariant_list.h"
#include "formats/invariant_reader.h"
#include "formats/labels.h"

namespace kalvira {

using formats::atinvariantfileend;
using formats::InvariantFileReader;
using formats::InvariantNumbers;
using formats::invariantnumbers;
using formats::openinvariantreader;
using formats::ReaderCaptions;
using formats::recordfamily;

namespace {

// Only a regular file counts, so a missing path or a directory gives false and the graph path is
// dropped.
bool fileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Keeps the reader's messages instead of showing them; the first error becomes the caller's text.
class CollectingReporter : public ProgressReporter {
  public:
    void setProgress(const std::string&) override {}
    void setStatistics(const std::string&) override {}
    // Only the first error and the first warning are kept, and later ones are discarded. The
    // answer is always Ok, so the reader goes on after a warning.
    MessageAnswer showMessage(const std::string& caption, const std::string& text, MessageIcon icon,
                              MessageButtons) override {
        if (icon == MessageIcon::Error && error.empty()) error = text;
        if (icon == MessageIcon::Warning && warning.empty()) warning = caption + ": " + text;
        return MessageAnswer::Ok;
    }
    std::string error, warning;

  protected:
    // Reading is never cancelled.
    bool askCancel(const std::string&) override { return false; }
};

// Repeated integer multiplication: exp 0 gives 1, and power(3, 2) gives 9.
int power(int base, int exp) {
    int v = 1;
    for (int i = 0; i < exp; ++i) v *= base;
    return v;
}

// Fills the geometry, the components, the largest order and the output names of a set whose
// invariants and labels are given; checks that the invariants belong to one field. `where` names the
// set in messages.
int completeinvariantset(InvariantSet& out, const std::string& where, std::string& error) {
    // Needs at least one invariant. readinvariantset refuses an empty file and makeinvariantset
    // refuses an empty list before calling here.
    const Invariant& first = out.invariants.front();
    out.innerDim = first.innerDim;
    out.outerDim = first.outerDim;
    out.contraRank = first.contraRank;
    out.coRank = first.coRank;
    for (std::size_t i = 0; i < out.invariants.size(); ++i) {
        const Invariant& inv = out.invariants[i];
        if (inv.innerDim != out.innerDim || inv.outerDim != out.outerDim ||
            inv.contraRank != out.contraRank || inv.coRank != out.coRank) {
            error = "The invariant file " + where + " mixes invariants of different fields (invariant n. " +
                    std::to_string(i + 1) + " differs from the first).";
            return -1;
        }
        if (inv.terms <= 0) {
            error = "The invariant n. " + std::to_string(i + 1) + " in the file " + where + " has no terms.";
            return -1;
        }
        // A factor is a slice of w entries of its term, and its order is the sum of the first
        // innerDim of them. maxOrder also counts zero-coefficient filler terms.
        const int w = inv.factorWidth();
        for (int t = 0; t < inv.terms; ++t)
            for (int k = 0; k < inv.factors; ++k) {
                int ord = 0;
                for (int e = 0; e < inv.innerDim; ++e) ord += inv.term(t)[k * w + e];
                out.maxOrder = std::max(out.maxOrder, ord);
            }
        // Central first-order moments of a scalar field are zero: so is an invariant whose every
        // real term holds one.
        bool zero = out.fieldComponents() == 1;
        // Filler terms with coefficient 0 are skipped, and the loop stops at the first real term
        // without a first-order factor. A scalar invariant whose terms are all fillers stays
        // marked zero.
        for (int t = 0; t < inv.terms && zero; ++t) {
            if (inv.coef[static_cast<std::size_t>(t)] == 0.0) continue;
            bool firstOrder = false;
            for (int k = 0; k < inv.factors; ++k) {
                int ord = 0;
                for (int e = 0; e < inv.innerDim; ++e) ord += inv.term(t)[k * w + e];
                if (ord == 1) firstOrder = true;
            }
            zero = firstOrder;
        }
        out.centralZero.push_back(zero);
        // The terms are split evenly among the components. For example, 6 terms with 3 components
        // give 2 each, while 5 terms with 3 components fall back to 1 component.
        int comps = resultcomponents(inv);
        if (comps <= 0 || inv.terms % comps != 0) comps = 1;
        out.components.push_back(comps);
    }
    // Checked after every invariant has raised maxOrder, so the message gives the largest order
    // needed.
    if (out.maxOrder > kMaxMomentOrder) {
        error = "The invariants of " + where + " need moments of order " + std::to_string(out.maxOrder) +
                "; at most " + std::to_string(kMaxMomentOrder) + " are computed.";
        return -1;
    }
    // Label 7 with 3 components gives I7_0, I7_1 and I7_2, so names has one entry per output
    // value.
    for (std::size_t i = 0; i < out.invariants.size(); ++i) {
        const std::string n = "I" + std::to_string(out.labels[i]);
        if (out.components[i] == 1) {
            out.names.push_back(n);
        } else {
            for (int g = 0; g < out.components[i]; ++g) out.names.push_back(n + "_" + std::to_string(g));
        }
    }
    return 0;
}

}  // namespace

// For example, outerDim 3 with contraRank 1 and coRank 0 gives 3 values per sample, and outerDim 2
// with ranks 1 and 1 gives 4.
int InvariantSet::fieldComponents() const { return power(outerDim, contraRank + coRank); }

int readinvariantset(const std::string& file, const GenerationParameters& p, InvariantSet& out,
                     std::string& error, const std::string& labelsFile) {
    // Each call starts from an empty set, so nothing from an earlier set carries over.
    out = InvariantSet();
    out.file = file;
    // Held while the file is read: no generation replaces the sequence meanwhile.
    SequenceLock lock;
    // A non-empty refusal text is the error that is returned.
    if (std::string refusal = guardinvariantfile(lock, file); !refusal.empty()) {
        error = refusal;
        return -1;
    }
    // The graph path is kept only when a regular file exists there; an empty path means no graph.
    std::string graph = SequenceFiles::graphsBeside(file);
    if (!graph.empty() && !fileExists(graph)) graph.clear();
    CollectingReporter r;
    InvariantFileReader rd;
    ReaderCaptions captions;
    captions.error = "Error in evaluation";
    captions.warning = "Warning in evaluation";
    if (openinvariantreader(rd, file, graph, p, r, captions) != 0) {
        error = "The invariant file '" + file + "' cannot be opened: " + std::strerror(rd.openErrno) + ".";
        return -1;
    }
    // graphFile is recorded only when the reader actually took the graph.
    out.graphFile = rd.graph ? graph : std::string();
    // findinvariantheader returns a negative value on an error and 0 when no further invariant
    // follows. Either way the loop ends, but only the negative case fails.
    while (!atinvariantfileend(rd)) {
        Invariant inv;
        int h = findinvariantheader(rd, r, inv);
        if (h < 0) {
            error = r.error;
            return -1;
        }
        if (h == 0) break;
        if (readinvariantbody(rd, r, inv) != 0) {
            error = r.error;
            return -1;
        }
        // rd.records at this point identifies the record just read, and it is replaced by its
        // label after the loop.
        out.labels.push_back(rd.records);
        out.invariants.push_back(std::move(inv));
    }
    if (!r.warning.empty()) out.warning = r.warning;
    if (out.invariants.empty()) {
        error = "The invariant file '" + file + "' holds no invariants.";
        return -1;
    }
    // The records are named as every other output names them (the labels file of an independent set).
    const InvariantNumbers numbers = invariantnumbers(file, recordfamily(p), rd.records, labelsFile);
    // A labelling warning replaces any warning left by the reader.
    if (!numbers.warning.empty()) out.warning = numbers.warning;
    for (int& label : out.labels) label = numbers.number(label);
    out.labelsFile = numbers.labelsFile;
    return completeinvariantset(out, "'" + file + "'", error);
}

int makeinvariantset(std::vector<Invariant> invariants, std::vector<int> labels, InvariantSet& out,
                     std::string& error) {
    out = InvariantSet();
    // Exactly one label per invariant is required.
    if (invariants.empty() || labels.size() != invariants.size()) {
        error = "No invariants are given.";
        return -1;
    }
    out.invariants = std::move(invariants);
    out.labels = std::move(labels);
    return completeinvariantset(out, "the given set", error);
}

// Uses the labels rather than the output names, so each invariant gives one name whatever its
// number of components.
std::vector<std::string> centralzeronames(const InvariantSet& set) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < set.invariants.size(); ++i)
        if (set.centralZero[i]) names.push_back("I" + std::to_string(set.labels[i]));
    return names;
}

// For I3 and I5 the warning reads "I3, I5 hold a first-order moment ... they are zero, ...". For
// I3 alone it reads "holds" and "it is".
std::string centralzerowarning(const InvariantSet& set) {
    const std::vector<std::string> names = centralzeronames(set);
    if (names.empty()) return {};
    std::string list;
    for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
    return list + (names.size() == 1 ? " holds" : " hold") +
           " a first-order moment in every term: on central moments " +
           (names.size() == 1 ? "it is" : "they are") +
           " zero, and the values are rounding noise (leave them out with --omit-central-zero; they are "
           "of use only on moments about a fixed origin).";
}

int omitcentralzero(InvariantSet& set, std::string& error) {
    std::vector<Invariant> kept;
    std::vector<int> labels;
    for (std::size_t i = 0; i < set.invariants.size(); ++i)
        if (!set.centralZero[i]) {
            kept.push_back(set.invariants[i]);
            labels.push_back(set.labels[i]);
        }
    // When nothing is dropped, the set is returned untouched.
    if (kept.size() == set.invariants.size()) return 0;
    if (kept.empty()) {
        error = "Every invariant of '" + set.file + "' is zero on central moments; none is left.";
        return -1;
    }
    // Rebuilding through makeinvariantset recomputes the components, names and maxOrder of the
    // smaller set. The file, graph, labels and warning are copied afterwards because
    // makeinvariantset resets them.
    InvariantSet smaller;
    if (makeinvariantset(std::move(kept), std::move(labels), smaller, error) != 0) return -1;
    smaller.file = set.file;
    smaller.graphFile = set.graphFile;
    smaller.labelsFile = set.labelsFile;
    smaller.warning = set.warning;
    set = std::move(smaller);
    return 0;
}

// Component g takes the terms g*per up to (g+1)*per - 1. For example, 6 terms in 2 components put
// terms 3, 4 and 5 in component 1. The weight W comes from the first real term only, and a
// component with only fillers gets no terms and W = 0.
std::vector<OutputTerms> outputterms(const InvariantSet& set) {
    std::vector<OutputTerms> outs;
    for (std::size_t i = 0; i < set.invariants.size(); ++i) {
        const Invariant& inv = set.invariants[i];
        const int comps = set.components[i];
        const int per = inv.terms / comps;
        const int w = inv.factorWidth();
        for (int g = 0; g < comps; ++g) {
            OutputTerms o;
            o.invariant = i;
            o.component = g;
            for (int t = g * per; t < (g + 1) * per; ++t) {
                if (inv.coef[t] == 0.0) continue;  // fillers of a short component
                if (o.terms.empty())
                    for (int k = 0; k < inv.factors; ++k)
                        for (int e = 0; e < inv.innerDim; ++e) o.weight += inv.term(t)[k * w + e];
                o.terms.push_back(t);
            }
            outs.push_back(std::move(o));
        }
    }
    return outs;
}

// The set must already be completed, because maxOrder, components and fieldComponents are read
// from it.
int compileinvariants(const InvariantSet& set, int order, CompiledInvariants& out, std::string& error) {
    if (order < set.maxOrder) {
        error = "The moment table has order " + std::to_string(order) + "; the invariants need order " +
                std::to_string(set.maxOrder) + ".";
        return -1;
    }
    out = CompiledInvariants();
    out.dims = set.innerDim;
    out.order = order;
    out.components = set.fieldComponents();
    // Each field component occupies (order+1)^innerDim consecutive table entries, for example 25
    // for order 4 in 2D.
    const std::size_t stride = static_cast<std::size_t>(power(order + 1, set.innerDim));
    out.termBegin.push_back(0);
    out.factorBegin.push_back(0);
    for (const OutputTerms& o : outputterms(set)) {
        const Invariant& inv = set.invariants[o.invariant];
        const int w = inv.factorWidth();
        for (int t : o.terms) {
            for (int k = 0; k < inv.factors; ++k) {
                const std::int16_t* fac = inv.term(t) + k * w;
                std::size_t at = 0;
                // The factor orders are read as digits in base order+1. With order 4 the orders
                // (2, 1) give 2*5 + 1 = 11, and field component 1 moves this to 25 + 11 = 36.
                for (int e = 0; e < inv.innerDim; ++e)
                    at = at * static_cast<std::size_t>(order + 1) + static_cast<std::size_t>(fac[e]);
                const int component = formats::fieldComponent(inv, fac);
                out.factor.push_back(
                    static_cast<std::uint32_t>(static_cast<std::size_t>(component) * stride + at));
            }
            out.coef.push_back(inv.coef[t]);
            // factorBegin gets one offset after each term and termBegin one after each output.
            // Term t therefore spans factorBegin[t] to factorBegin[t+1].
            out.factorBegin.push_back(static_cast<std::uint32_t>(out.factor.size()));
        }
        out.termBegin.push_back(static_cast<std::uint32_t>(out.coef.size()));
        // The factor count of the invariant applies to each of its terms, so one degree per output
        // suffices.
        out.degree.push_back(inv.factors);
        out.weight.push_back(o.weight);
    }
    return 0;
}

namespace {

// T is the element type of the moment table, double or long double, and each output is accumulated
// in that type.
template <typename T>
int evaluateTable(const CompiledInvariants& c, const T* m, double mass, bool normalize, double* values,
                  std::string& error) {
    const std::size_t outputs = c.degree.size();
    // Checked only when normalising; the negated comparison also refuses a NaN mass.
    if (normalize && !(std::fabs(mass) > 0)) {
        error = "The total mass is zero: the scale normalisation is undefined.";
        return -1;
    }
    for (std::size_t o = 0; o < outputs; ++o) {
        T sum = 0;  // long double tables are summed in long double, double tables in double
        for (std::uint32_t t = c.termBegin[o]; t < c.termBegin[o + 1]; ++t) {
            T prod = static_cast<T>(c.coef[t]);
            for (std::uint32_t k = c.factorBegin[t]; k < c.factorBegin[t + 1]; ++k) prod *= m[c.factor[k]];
            sum += prod;
        }
        double v = static_cast<double>(sum);
        if (normalize) {
            // For W = 4, d = 2 and n = 2 the exponent is 4/2 + 2 = 4, and it is computed in double
            // so an odd W/d keeps its fraction.
            const double e = static_cast<double>(c.weight[o]) / c.dims + c.degree[o];
            v /= std::pow(std::fabs(mass), e);
        }
        // The test comes after normalisation, so an overflow in the sum or in the power is caught.
        // Outputs before o have already been written.
        if (!std::isfinite(v)) {
            error = "The value of output " + std::to_string(o + 1) +
                    " is beyond the range of floating-point numbers: the moments are too large for it.";
            return -1;
        }
        values[o] = v;
    }
    return 0;
}

}  // namespace

// Overloads that let the template deduce the table type.
int evaluateinvariants(const CompiledInvariants& c, const double* m, double mass, bool normalize,
                       double* values, std::string& error) {
    return evaluateTable(c, m, mass, normalize, values, error);
}

int evaluateinvariants(const CompiledInvariants& c, const long double* m, double mass, bool normalize,
                       double* values, std::string& error) {
    return evaluateTable(c, m, mass, normalize, values, error);
}

// For v = -8 and degree 3 the result is -2. Zero values and outputs of degree 1 are left as they
// are.
void degreeroot(const CompiledInvariants& c, double* values) {
    for (std::size_t o = 0; o < c.degree.size(); ++o) {
        const double v = values[o];
        if (c.degree[o] > 1 && v != 0.0)
            values[o] = std::copysign(std::pow(std::fabs(v), 1.0 / c.degree[o]), v);
    }
}

// The dimension is checked first, so a 3D volume given to 2D invariants gets the dimension message
// even when its components fit.
std::string checkfamily(const InvariantSet& set, int dims, int components, const std::string& name) {
    const std::string who = "'" + name + "'";
    const int want = set.fieldComponents();
    auto family = [&] {
        char buf[200];
        std::snprintf(buf, sizeof buf,
                      "%dD coordinates, field of contravariant rank %d and covariant rank %d in %dD",
                      set.innerDim, set.contraRank, set.coRank, set.outerDim);
        return std::string(buf);
    };
    if (dims != set.innerDim)
        return "The data of " + who + " are " + std::to_string(dims) + "D, but the invariants of '" +
               set.file + "' are for " + family() + ".";
    if (components == want) return {};
    // Scalar invariants given colour or vector data suggest --channel with its range, and --grey
    // only when there are exactly 3 values.
    if (want == 1 && components > 1)
        return "The data of " + who + " have " + std::to_string(components) +
               " values per sample (a colour image or a vector field), but the invariants of '" + set.file +
               "' are of a scalar field: choose one channel with --channel N (0 to " +
               std::to_string(components - 1) + ")" +
               (components == 3 ? std::string(" or convert to grey with --grey") : std::string()) +
               ", or evaluate invariants of a field with " + std::to_string(components) + " values.";
    // Other mismatches name the set's family. For example, 2D invariants of contravariant rank 1
    // want 2 values and refuse data with 3.
    return "The data of " + who + " have " + std::to_string(components) +
           " value(s) per sample, but the invariants of '" + set.file + "' are for " + family() +
           ", which has " + std::to_string(want) + " values per sample" +
           (components == 1 ? std::string(".")
                            : std::string(" (use --channel or --grey for scalar invariants)."));
}

}  // namespace kalvira
