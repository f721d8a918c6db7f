#pragma once
// The values every command works from (the main window's fields), their derived values and the
// validation run by the two generating commands.
#include <string>

#include "core/option_names.h"

namespace kalvira {

class ProgressReporter;

struct GenerationParameters {
    Transformation transformation = Transformation::Rotation;
    Dimensionality dimensionality = Dimensionality::Dim2D;
    int inputContravariantRank = 0;
    int inputCovariantRank = 0;
    int resultContravariantRank = 0;
    int resultCovariantRank = 0;
    int edgeCount = 0;
    int minimumMomentOrder = 2;
    Transformations independentTransformations = Transformations::Total;
    bool lowerRanksIncluded = true;
    Homogeneity homogeneity = Homogeneity::Also;
    NonCompleteSets eliminateNonComplete = NonCompleteSets::Preserve;
    bool makeMomentValues = false;
    bool symmetricField = false;
    int symmetricIndex1 = 1;
    int symmetricIndex2 = 2;
    LatexSource latexSource = LatexSource::Independent;
    DependentSource dependentSource = DependentSource::Irreducible;
    std::string nameTemplate;  // UTF-8 path
    std::string fileNamePrefix;
    std::string fileNameSuffix;
};

// Derived values shared by every subsystem.
// 3 for affine with a 3D side, else 2.
int edgeWidth(Transformation transformation, Dimensionality dimensionality);
// The largest number of slots per edge (affine transformations of a space of three dimensions).
constexpr int kMaxEdgeWidth = 3;
int innerDim(Dimensionality dimensionality);  // 2 or 3
int outerDim(Dimensionality dimensionality);  // 2 or 3
// Different inner and outer dimensions ("A:2D,B:3D" or "A:3D,B:2D").
bool mixedDimensionality(Dimensionality dimensionality);
int resultRank(const GenerationParameters& p);  // resultContravariantRank + resultCovariantRank
// The most components a tensor-valued invariant may have (dimension ^ result rank), and the largest
// result rank that stays within them where the larger of the inner and outer dimensions is `dim`:
// 16 in 2D, 10 in 3D. The parameters and every reader of invariant files keep to it.
constexpr long long kMaxResultComponents = 1LL << 16;
int maxResultRank(int dim);
int maxResultRank(Dimensionality dimensionality);
bool lowerRanksInEffect(const GenerationParameters& p);  // lowerRanksIncluded and result rank > 0
int nodeBound(const GenerationParameters& p);            // max(1, edgeCount * edgeWidth + result rank)
int factorWidth(const GenerationParameters& p);          // innerDim + input ranks
inline int edgeWidth(const GenerationParameters& p) { return edgeWidth(p.transformation, p.dimensionality); }
inline bool isAffine(const GenerationParameters& p) { return p.transformation == Transformation::Affine; }
inline bool hasIndependentTransformations(const GenerationParameters& p) {
    return p.independentTransformations == Transformations::Independent;
}
// The eliminations keep homogeneous invariants in preference ("only" and "prefer homogeneous").
inline bool preferHomogeneous(const GenerationParameters& p) { return p.homogeneity != Homogeneity::Also; }

// A mixed dimensionality always runs with independent transformations (the window and the command
// line force it before the generating commands).
void forceIndependentForMixed(GenerationParameters& p);

// Validation of the generating commands: 0 when usable, 1 after one error message (caption
// "Error testinvequality") was shown through the reporter.
int testparameters(const GenerationParameters& p, ProgressReporter& reporter);

// The checks of the values that name the output files, shared by every command (testparameters
// runs them too): a negative minimum order (it would be written under the name of the default
// order) and a prefix or suffix with a path separator or "..". Gives the refusal text, or an empty
// text when the values are usable.
std::string nameparametersproblem(const GenerationParameters& p);
// Shows nameparametersproblem with the caption; true when the command must stop (refused).
bool refusenameparameters(const GenerationParameters& p, ProgressReporter& reporter, const char* caption);

}  // namespace kalvira
