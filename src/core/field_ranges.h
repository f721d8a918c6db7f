#pragma once
// The ranges of the number fields of the window, the options of the command line and the Python
// module, kept here once so that all three refuse the same values before anything runs. The
// defaults are the initial values of GenerationParameters and AdditionalOptions.
#include <climits>
#include <string_view>

namespace kalvira {

struct IntegerRange {
    int low = INT_MIN;
    int high = INT_MAX;
    constexpr bool contains(int v) const { return v >= low && v <= high; }
};

// Any integer (the symmetric indices, the colour channels).
inline constexpr IntegerRange kAnyInteger{};
inline constexpr IntegerRange kEdgeRange{0, 64};
// Ranks of the field and of the result: 0 up to the edges a run can have (every index of the field
// ends an edge, so the readers' record limits, which follow from the edges, take every such rank).
// The result rank is bounded further by maxResultRank.
inline constexpr IntegerRange kRankRange{0, kEdgeRange.high};
// A moment's order is never negative, so a minimum below 0 would mean the same as 0.
inline constexpr IntegerRange kMinimumOrderRange{0, 1000};
inline constexpr IntegerRange kTestsRange{1, 1000};
inline constexpr IntegerRange kCharactersInLineRange{10, 10000};
inline constexpr IntegerRange kLinesInPageRange{1, 10000};
inline constexpr IntegerRange kPictureSizeRange{1, 100000};
inline constexpr IntegerRange kDrawingLengthRange{0, 10000};  // node radius, edge distance, thickness
inline constexpr IntegerRange kThreadsRange{0, 4096};         // 0: one per core

namespace core {

// The whole-number options by their command-line name; Python's keyword is the same name without
// "--" and with "_" for "-". The window's fields take the same ranges.
struct NumberOption {
    const char* option;
    IntegerRange range;
};
inline constexpr NumberOption kNumberOptions[] = {
    {"--contravariant-rank", kRankRange},
    {"--covariant-rank", kRankRange},
    {"--result-contravariant-rank", kRankRange},
    {"--result-covariant-rank", kRankRange},
    {"--edges", kEdgeRange},
    {"--min-order", kMinimumOrderRange},
    {"--tests", kTestsRange},
    {"--threads", kThreadsRange},
    {"--characters-in-line", kCharactersInLineRange},
    {"--lines-in-page", kLinesInPageRange},
    {"--horizontal-size", kPictureSizeRange},
    {"--vertical-size", kPictureSizeRange},
    {"--node-radius", kDrawingLengthRange},
    {"--edge-distance", kDrawingLengthRange},
    {"--edge-thickness", kDrawingLengthRange},
};

namespace detail {
// "--edge-distance" is named so on the command line and edge_distance in Python.
constexpr bool sameOptionName(std::string_view name, std::string_view option) {
    if (name == option) return true;
    option.remove_prefix(2);
    if (name.size() != option.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (name[i] != option[i] && !(name[i] == '_' && option[i] == '-')) return false;
    return true;
}
}  // namespace detail

// The range of a number option by its command-line name ("--edges") or Python keyword ("edges").
// An unknown name is a programming error: it gives an empty range, which refuses every value.
constexpr IntegerRange numberRange(std::string_view name) {
    for (const NumberOption& n : kNumberOptions)
        if (detail::sameOptionName(name, n.option)) return n.range;
    return {1, 0};
}
static_assert(numberRange("--edges").high == 64 && numberRange("edge_distance").high == 10000);

}  // namespace core

}  // namespace kalvira
