#pragma once
// Invariants read from any invariant file the commands write, turned into a form that evaluates fast
// on moment tables, and their values (optionally normalised to scale).
//
// Scale normalisation. Scaling the coordinates by s multiplies a moment of order p of a field in d
// dimensions by s^(d + p); a term of n factors whose orders add up to W therefore scales by
// s^(W + d n). Dividing by mass^(W/d + n) removes it, where mass is the zeroth moment m0...0 of a
// scalar field (the sum of its values). For a field with several values per sample the mass is the
// sum over the samples of the Euclidean norm of the values: it scales like m0...0 under the change of
// coordinates and under a uniform scaling of the values, and does not change under a rotation of the
// values; the exponent is the same, W/d + n. For a tensor-valued invariant, W is taken per component
// (the orders of the component's first term). The sign of the mass is ignored.
#include <cstdint>
#include <string>
#include <vector>

#include "core/generation_parameters.h"
#include "evaluation/field.h"
#include "evaluation/moments.h"
#include "generation/invariant.h"

namespace kalvira {

struct InvariantSet {
    std::string file;        // the invariant file
    std::string graphFile;   // the graph file read beside it (empty: none)
    std::string labelsFile;  // the labels file used (empty: record numbers)
    std::vector<Invariant> invariants;
    std::vector<int> labels;         // per invariant: its label (labels file) or its record number
    std::vector<int> components;     // per invariant: number of result components
    std::vector<std::string> names;  // per output value: "I<label>" or "I<label>_<component>"
    int innerDim = 2, outerDim = 2, contraRank = 0, coRank = 0;
    // Per invariant: true when every term holds a first-order moment, so that it is zero on central
    // moments (which is what `evaluate` takes) of a scalar field. Such invariants come from
    // --min-order 1 and are of use only on moments about a fixed origin.
    std::vector<bool> centralZero;
    int maxOrder = 0;     // largest factor order
    std::string warning;  // a note for the user (for example a labels file that does not fit)

    int fieldComponents() const;  // outerDim^(contraRank + coRank)
    std::size_t outputs() const { return names.size(); }
};

// Reads an invariant file ("*.txt", "*irred.txt" or "*indep.txt"), its graph file beside it when it
// exists, and the labels file (labelsFile, or "*labels.txt" beside an "*indep.txt"). Headers with three
// numbers are completed from p (dimensionality and ranks). Returns 0, or -1 with a message in `error`.
int readinvariantset(const std::string& file, const GenerationParameters& p, InvariantSet& out,
                     std::string& error, const std::string& labelsFile = std::string());

// A set of invariants already in memory (for example one chosen in the results viewer), named by
// `labels` (one per invariant). Returns 0, or -1 with a message.
int makeinvariantset(std::vector<Invariant> invariants, std::vector<int> labels, InvariantSet& out,
                     std::string& error);

// The names ("I<label>", one per invariant) of the invariants that are zero on central moments.
std::vector<std::string> centralzeronames(const InvariantSet& set);
// The warning that names them ("" when there are none).
std::string centralzerowarning(const InvariantSet& set);
// Leaves those invariants out of the set. Returns 0, or -1 with a message when none would be left.
int omitcentralzero(InvariantSet& set, std::string& error);

// One output value of a set: invariant `invariant`, result component `component`, its real terms
// (fillers skipped) and W, the order sum of its first real term (0 when it has none).
struct OutputTerms {
    std::size_t invariant = 0;
    int component = 0;
    std::vector<int> terms;
    int weight = 0;
};
// The outputs of the set in order: invariant after invariant, component after component.
std::vector<OutputTerms> outputterms(const InvariantSet& set);

// The invariants as flat arrays: per output value its terms, per term a coefficient and the
// positions of its factors in a moment table of the set's geometry.
struct CompiledInvariants {
    int dims = 2;                          // innerDim
    int order = 0;                         // moment order of the table the positions refer to
    int components = 1;                    // field components of the table
    std::vector<std::uint32_t> termBegin;  // outputs + 1 offsets into coef
    std::vector<int> degree;               // per output: factors per term
    std::vector<int> weight;               // per output: W (sum of the factor orders)
    std::vector<double> coef;
    std::vector<std::uint32_t> factorBegin;  // per term + 1: offsets into factor
    std::vector<std::uint32_t> factor;       // moment-table positions
};

// Compiles the set for tables of `order` (at least set.maxOrder). Returns 0, or -1 with a message.
int compileinvariants(const InvariantSet& set, int order, CompiledInvariants& out, std::string& error);

// Values of every output for one moment table (m: components * (order+1)^dims entries, the layout of
// MomentTable). normalize divides by mass^(W/d + n). Returns 0, or -1 with a message (zero mass).
int evaluateinvariants(const CompiledInvariants& c, const double* m, double mass, bool normalize,
                       double* values, std::string& error);
// The same from a long double table (MomentTable::precise).
int evaluateinvariants(const CompiledInvariants& c, const long double* m, double mass, bool normalize,
                       double* values, std::string& error);

// Magnitude normalisation: replaces every value v of an output of degree n (factors per term) by
// sign(v) |v|^(1/n). An invariant of degree n is a product of n moments, so its values span n times as
// many decades as a moment; the root brings every output to the scale of one moment (linear in the
// data's values), which is what a classifier with distances or linear weights needs. The sign is kept,
// and the map is one-to-one, so no information is lost. Apply it after the scale normalisation.
void degreeroot(const CompiledInvariants& c, double* values);

// Checks that data with `dims` dimensions and `components` values per sample fit the set; returns an
// empty text or a message that names `name` and says what to do (--channel, --grey, other options).
std::string checkfamily(const InvariantSet& set, int dims, int components, const std::string& name);

}  // namespace kalvira
