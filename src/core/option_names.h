#pragma once
// The named choices of the commands: one enum type for each radio group of the window and each
// choice option of the command line, and one table that gives every value its stored number (the
// window's settings and button index), its command-line word and its window label. The command
// line, the window and the user guide all read their names from here.
#include <span>
#include <string>
#include <string_view>

namespace kalvira {

enum class Transformation : int { Rotation = 0, Affine = 1 };
// Inner (coordinates, A) and outer (field values, B) dimensions.
enum class Dimensionality : int { Dim2D = 0, Dim3D = 1, Dim2D3D = 2, Dim3D2D = 3 };
// Inner and outer transformations: the same (total) or independent.
enum class Transformations : int { Total = 0, Independent = 1 };
// Which invariants are kept: only homogeneous, homogeneous preferred, or simultaneous ones too.
enum class Homogeneity : int { Only = 0, Prefer = 1, Also = 2 };
enum class NonCompleteSets : int { Preserve = 0, Eliminate = 1 };
// The input of Create Latex, Draw graphs, the results and verify.
enum class LatexSource : int { All = 0, Irreducible = 1, Independent = 2 };
// The input of Eliminate dependent.
enum class DependentSource : int { All = 0, Irreducible = 1 };
// Derivatives of the dependence test on disk.
enum class DerivativesMode : int { None = 0, Write = 1, Read = 2 };
// How the eliminations decide ranks: exactly (modular and integer arithmetic) or by the numeric
// tests alone (singular values and row echelon form with tolerances).
enum class RankTest : int { Exact = 0, Numeric = 1 };
// Whether invariants of lower result ranks are generated too (GenerationParameters keeps it as the
// bool lowerRanksIncluded; this is its choice on the command line, in Python and in the window).
enum class LowerRanks : int { NotIncluded = 0, Included = 1 };

// The formats of `export` (CHeader: the declarations and sizes of the C file, which does not include
// it, so that it compiles alone).
enum class ExportFormat : int { Python = 0, C = 1, CHeader = 2, Json = 3, LatexTable = 4 };

struct OptionName {
    int value;          // the stored number
    const char* word;   // the command line's word
    const char* label;  // the window's label
};

struct ChoiceNames {
    const char* option;  // the command-line option, "--transformation"
    std::span<const OptionName> names;
};

template <typename E>
const ChoiceNames& choiceNames();
template <>
const ChoiceNames& choiceNames<Transformation>();
template <>
const ChoiceNames& choiceNames<Dimensionality>();
template <>
const ChoiceNames& choiceNames<Transformations>();
template <>
const ChoiceNames& choiceNames<Homogeneity>();
template <>
const ChoiceNames& choiceNames<NonCompleteSets>();
template <>
const ChoiceNames& choiceNames<LatexSource>();
template <>
const ChoiceNames& choiceNames<DependentSource>();
template <>
const ChoiceNames& choiceNames<DerivativesMode>();
template <>
const ChoiceNames& choiceNames<RankTest>();
template <>
const ChoiceNames& choiceNames<LowerRanks>();
template <>
const ChoiceNames& choiceNames<ExportFormat>();

constexpr LowerRanks lowerRanks(bool included) {
    return included ? LowerRanks::Included : LowerRanks::NotIncluded;
}
constexpr bool included(LowerRanks value) { return value == LowerRanks::Included; }

template <typename E>
constexpr int toInt(E value) {
    return static_cast<int>(value);
}

// The value stored as `number`; false (and `out` unchanged) when no value has that number.
template <typename E>
bool choiceFromInt(int number, E& out) {
    for (const OptionName& n : choiceNames<E>().names)
        if (n.value == number) {
            out = static_cast<E>(number);
            return true;
        }
    return false;
}

// The value whose command-line word is `word`, letter for letter; false (and `out` unchanged) when
// no value has it.
template <typename E>
bool choiceFromWord(std::string_view word, E& out) {
    for (const OptionName& n : choiceNames<E>().names)
        if (word == n.word) {
            out = static_cast<E>(n.value);
            return true;
        }
    return false;
}

// The words of a choice as a sentence lists them: "python, c, c-header, json or latex-table".
template <typename E>
std::string choiceWordList() {
    const auto names = choiceNames<E>().names;
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i)
        out += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + std::string(names[i].word);
    return out;
}

template <typename E>
const OptionName& optionName(E value) {
    const auto names = choiceNames<E>().names;
    for (const OptionName& n : names)
        if (n.value == toInt(value)) return n;
    return names.front();
}

// The smallest and largest stored number of a choice (a table may list its words in another order,
// as the help shows them).
template <typename E>
int firstChoice() {
    int low = choiceNames<E>().names.front().value;
    for (const OptionName& n : choiceNames<E>().names) low = n.value < low ? n.value : low;
    return low;
}
template <typename E>
int lastChoice() {
    int high = choiceNames<E>().names.front().value;
    for (const OptionName& n : choiceNames<E>().names) high = n.value > high ? n.value : high;
    return high;
}

}  // namespace kalvira
