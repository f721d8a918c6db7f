#pragma once
// The ranges of the number fields of the window, the options of the command line and the Python
// module, kept here once so that all three refuse the same values before anything runs.
#include <climits>

namespace kalvira {

struct IntegerRange {
    int low = INT_MIN;
    int high = INT_MAX;
    constexpr bool contains(int v) const { return v >= low && v <= high; }
};

// Any integer (the symmetric indices, the colour channels).
inline constexpr IntegerRange kAnyInteger{};
// Ranks of the field and of the result: 0 and up.
inline constexpr IntegerRange kRankRange{0, 1000};
inline constexpr IntegerRange kEdgeRange{0, 64};
// A moment's order is never negative, so a minimum below 0 would mean the same as 0.
inline constexpr IntegerRange kMinimumOrderRange{0, 1000};
inline constexpr IntegerRange kTestsRange{1, 1000};
inline constexpr IntegerRange kCharactersInLineRange{10, 10000};
inline constexpr IntegerRange kLinesInPageRange{1, 10000};
inline constexpr IntegerRange kPictureSizeRange{1, 100000};
inline constexpr IntegerRange kDrawingLengthRange{0, 10000};  // node radius, edge distance, thickness
inline constexpr IntegerRange kThreadsRange{0, 4096};         // 0: one per core

}  // namespace kalvira
