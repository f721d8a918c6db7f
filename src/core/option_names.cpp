/*
 * Holds, for each choice enum, a table of its values, each with a command-line word and a display
 * text. Each table is bound to its option string through an explicit specialisation of
 * choiceNames. The tables are constexpr. Each specialisation builds its ChoiceNames once as a
 * function-local static, whose initialisation the language makes thread-safe, and returns the same
 * reference on every call.
 */
#include "core/option_names.h"

namespace kalvira {

namespace {

// Each entry holds a number, the word typed after the option, and the text shown to the user.
// Every table lists its numbers from 0 upward, except kLowerRanks.
constexpr OptionName kTransformation[] = {{0, "rotation", "Rotation"}, {1, "affine", "Affine"}};
// The mixed entries use compact words ("2D3D", "3D2D") on the command line but name both sides, A
// and B, in their display text.
constexpr OptionName kDimensionality[] = {
    {0, "2D", "2D"}, {1, "3D", "3D"}, {2, "2D3D", "A:2D,B:3D"}, {3, "3D2D", "A:3D,B:2D"}};
constexpr OptionName kTransformations[] = {{0, "total", "A=B (total)"},
                                           {1, "independent", "A≠B (independent)"}};
constexpr OptionName kHomogeneity[] = {
    {0, "only", "only homogeneous"}, {1, "prefer", "prefer homogeneous"}, {2, "also", "also simultaneous"}};
constexpr OptionName kNonComplete[] = {{0, "preserve", "preserve"}, {1, "eliminate", "eliminate"}};
constexpr OptionName kLatexSource[] = {
    {0, "all", "with all"}, {1, "irreducible", "with irreducible"}, {2, "independent", "with independent"}};
constexpr OptionName kDependentSource[] = {{0, "all", "from all"}, {1, "irreducible", "from irreducible"}};
// Derivatives have three modes, so this option takes one of three words.
constexpr OptionName kDerivatives[] = {{0, "none", "none"}, {1, "write", "write"}, {2, "read", "read"}};
constexpr OptionName kRankTest[] = {{0, "exact", "exact"}, {1, "numeric", "numeric"}};
// Listed as the help shows them: the default first.
constexpr OptionName kLowerRanks[] = {{1, "included", "included"}, {0, "not-included", "not included"}};
// Export formats are numbered 0 to 4 in the order listed; "c" and "c-header" differ only in the
// word after "--format".
constexpr OptionName kExportFormat[] = {{0, "python", "Python (NumPy)"},
                                        {1, "c", "C"},
                                        {2, "c-header", "C header"},
                                        {3, "json", "JSON"},
                                        {4, "latex-table", "LaTeX table"}};

}  // namespace

// Defines the explicit specialisation of choiceNames for E, pairing the option string with its
// table. The macro is undefined after the last use so its name does not leak into later code.
#define KALVIRA_CHOICE_NAMES(E, option, table)         \
    template <>                                        \
    const ChoiceNames& choiceNames<E>() {              \
        static const ChoiceNames names{option, table}; \
        return names;                                  \
    }
// Each option string already carries its leading "--", as it is typed on the command line.
KALVIRA_CHOICE_NAMES(Transformation, "--transformation", kTransformation)
KALVIRA_CHOICE_NAMES(Dimensionality, "--dimensionality", kDimensionality)
KALVIRA_CHOICE_NAMES(Transformations, "--transformations", kTransformations)
KALVIRA_CHOICE_NAMES(Homogeneity, "--homogeneity", kHomogeneity)
KALVIRA_CHOICE_NAMES(NonCompleteSets, "--non-complete", kNonComplete)
KALVIRA_CHOICE_NAMES(LatexSource, "--latex-source", kLatexSource)
KALVIRA_CHOICE_NAMES(DependentSource, "--dependent-source", kDependentSource)
KALVIRA_CHOICE_NAMES(DerivativesMode, "--derivatives", kDerivatives)
KALVIRA_CHOICE_NAMES(RankTest, "--rank-test", kRankTest)
KALVIRA_CHOICE_NAMES(LowerRanks, "--lower-ranks", kLowerRanks)
KALVIRA_CHOICE_NAMES(ExportFormat, "--format", kExportFormat)
#undef KALVIRA_CHOICE_NAMES

}  // namespace kalvira
