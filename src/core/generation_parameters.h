#pragma once
// The values every command works from (the main window's fields), their derived values and the
// validation run by the two generating commands.
#include <string>

namespace kalvira {

class ProgressReporter;

enum : int { TransformationRotation = 0, TransformationAffine = 1 };
enum : int { Dim2D = 0, Dim3D = 1, Dim2D3D = 2, Dim3D2D = 3 };

struct GenerationParameters {
    int transformation = TransformationRotation;  // 0 rotation, 1 affine
    int dimensionality = Dim2D;                   // 0 "2D", 1 "3D", 2 "A:2D,B:3D", 3 "A:3D,B:2D"
    int inputContravariantRank = 0;
    int inputCovariantRank = 0;
    int resultContravariantRank = 0;
    int resultCovariantRank = 0;
    int edgeCount = 0;
    int minimumMomentOrder = 2;
    int independentTransformations = 0;  // 0 "A=B (total)", 1 "A≠B (independent)"
    int lowerRanksIncluded = 1;
    int homogeneity = 2;            // 0 only homogeneous, 1 prefer homogeneous, 2 also simultaneous
    int eliminateNonComplete = 0;   // 0 preserve, 1 eliminate
    int makeMomentValues = 0;
    int symmetricField = 0;
    int symmetricIndex1 = 1;
    int symmetricIndex2 = 2;
    int latexSource = 2;      // 0 with all, 1 with irreducible, 2 with independent
    int dependentSource = 1;  // 0 from all, 1 from irreducible
    std::string nameTemplate;  // UTF-8 path
    std::string fileNamePrefix;
    std::string fileNameSuffix;
};

// Derived values shared by every subsystem.
int edgeWidth(int transformation, int dimensionality);  // 3 for affine with a 3D side, else 2
int innerDim(int dimensionality);                       // 2 or 3
int outerDim(int dimensionality);                       // 2 or 3
int resultRank(const GenerationParameters& p);          // resultContravariantRank + resultCovariantRank
bool lowerRanksInEffect(const GenerationParameters& p); // lowerRanksIncluded and result rank > 0
int nodeBound(const GenerationParameters& p);           // max(1, edgeCount * edgeWidth + result rank)
int factorWidth(const GenerationParameters& p);         // innerDim + input ranks
inline int edgeWidth(const GenerationParameters& p) { return edgeWidth(p.transformation, p.dimensionality); }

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
