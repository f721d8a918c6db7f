/*
 * Computes the values derived from a parameter set (edge width, inner and outer dimensions, result
 * rank and its limit, node and factor bounds) and checks a set before generation. testparameters
 * runs its checks in a fixed order and stops at the first failure, so only one message is ever
 * shown. nameparametersproblem runs last among them. nameparametersproblem returns its text
 * instead of showing it, so refusenameparameters and testparameters can each show it under their
 * own caption. Sums of ranks are formed as long long, so extreme int fields cannot overflow.
 */
#include "core/generation_parameters.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "core/progress_reporter.h"
#include "core/text_cut.h"

namespace kalvira {

int edgeWidth(Transformation transformation, Dimensionality dimensionality) {
    // Only affine with a 3D side uses three slots per edge: affine 3D, 2D3D and 3D2D give 3, while
    // affine 2D and rotation in any dimensionality give 2.
    return (transformation == Transformation::Affine && dimensionality != Dimensionality::Dim2D) ? 3 : 2;
}

int innerDim(Dimensionality dimensionality) {
    // 3 for 3D and 3D2D, else 2; outerDim mirrors this with 2D3D in place of 3D2D.
    return (dimensionality == Dimensionality::Dim3D || dimensionality == Dimensionality::Dim3D2D) ? 3 : 2;
}

int outerDim(Dimensionality dimensionality) {
    return (dimensionality == Dimensionality::Dim3D || dimensionality == Dimensionality::Dim2D3D) ? 3 : 2;
}

bool mixedDimensionality(Dimensionality dimensionality) {
    return dimensionality == Dimensionality::Dim2D3D || dimensionality == Dimensionality::Dim3D2D;
}

namespace {
// Sizes are computed wide and clamped so that absurd ranks or edge counts give a huge size (which
// the allocating caller refuses) instead of an overflow.
int clampToInt(long long value) {
    // For example, a sum of two ranks of INT_MAX becomes INT_MAX instead of wrapping to a negative
    // size.
    return static_cast<int>(
        std::clamp<long long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
}  // namespace

int resultRank(const GenerationParameters& p) {
    return clampToInt(static_cast<long long>(p.resultContravariantRank) + p.resultCovariantRank);
}

int maxResultRank(int dim) {
    int rank = 0;
    // Counts the powers dim, dim², … that stay within kMaxResultComponents. For dim 2 the powers 2
    // up to 65536 pass, giving 16. For dim 3, 3^10 = 59049 passes and 3^11 = 177147 does not,
    // giving 10. A dim of 1 or less gives 0 instead of looping forever.
    for (long long components = dim; dim > 1 && components <= kMaxResultComponents; components *= dim) ++rank;
    return rank;
}

int maxResultRank(Dimensionality dimensionality) {
    // Mixed dimensionalities take the larger dimension, 3, so their limit is 10.
    return maxResultRank(std::max(innerDim(dimensionality), outerDim(dimensionality)));
}

// A scalar result has no lower ranks, so the flag is ignored for it.
bool lowerRanksInEffect(const GenerationParameters& p) { return resultRank(p) > 0 && p.lowerRanksIncluded; }

int nodeBound(const GenerationParameters& p) {
    // Example: 4 edges in affine 3D give 12 slots, and result ranks 1 and 1 make the bound 14.
    // With no edges and rank 0, the max keeps the bound at 1.
    const long long slots = static_cast<long long>(p.edgeCount) * edgeWidth(p);
    const long long r = static_cast<long long>(p.resultContravariantRank) + p.resultCovariantRank;
    return clampToInt(std::max(1LL, slots + r));
}

int factorWidth(const GenerationParameters& p) {
    return clampToInt(static_cast<long long>(innerDim(p.dimensionality)) + p.inputContravariantRank +
                      p.inputCovariantRank);
}

void forceIndependentForMixed(GenerationParameters& p) {
    // Only 2D3D and 3D2D are changed; other dimensionalities keep the transformations the caller
    // set.
    if (mixedDimensionality(p.dimensionality)) p.independentTransformations = Transformations::Independent;
}

namespace {

// The message box of a rejected parameter set; the text is cut like the 260-character buffer it
// was formatted into.
int rejectParameters(ProgressReporter& reporter, const char* text) {
    // Always returns 1, so each check in testparameters can return this call directly.
    showError(reporter, "Error testinvequality", cutUtf8Chars(text, 259));
    return 1;
}

}  // namespace

std::string nameparametersproblem(const GenerationParameters& p) {
    char text[512];
    // The checks run in this order and the first failure wins: negative minimum order, then result
    // rank, then prefix, then suffix.
    if (p.minimumMomentOrder < 0) {
        std::snprintf(text, sizeof text, "The minimum moment order %d cannot be negative.",
                      p.minimumMomentOrder);
        return text;
    }
    // Example: ranks 9 and 2 add up to 11, which is refused in 3D (limit 10) but accepted in 2D
    // (limit 16).
    const long long rank = static_cast<long long>(p.resultContravariantRank) + p.resultCovariantRank;
    const int largest = maxResultRank(p.dimensionality);
    if (rank > largest) {
        std::snprintf(text, sizeof text,
                      "The ranks of the result (%d contravariant and %d covariant) add up to %lld; in %s "
                      "the result rank can be at most %d.",
                      p.resultContravariantRank, p.resultCovariantRank, rank,
                      optionName(p.dimensionality).word, largest);
        return text;
    }
    // Any '/', '\\' or '..' anywhere refuses the part, so a name such as "a..b" is refused too.
    // The echoed part is cut to 180 bytes to keep the message bounded.
    auto unsafe = [](const std::string& part) {
        return part.find('/') != std::string::npos || part.find('\\') != std::string::npos ||
               part.find("..") != std::string::npos;
    };
    if (unsafe(p.fileNamePrefix))
        return "The file name prefix '" + cutUtf8Bytes(p.fileNamePrefix, 180) +
               "' cannot contain a path separator or '..'.";
    if (unsafe(p.fileNameSuffix))
        return "The file name suffix '" + cutUtf8Bytes(p.fileNameSuffix, 180) +
               "' cannot contain a path separator or '..'.";
    return {};
}

bool refusenameparameters(const GenerationParameters& p, ProgressReporter& reporter, const char* caption) {
    const std::string problem = nameparametersproblem(p);
    // No problem means nothing is shown and the command goes on.
    if (problem.empty()) return false;
    showError(reporter, caption, problem);
    return true;
}

int testparameters(const GenerationParameters& p, ProgressReporter& reporter) {
    char text[512];
    // Output ranks may not exceed input ranks; the contravariant rank is checked before the
    // covariant rank.
    if (p.resultContravariantRank > p.inputContravariantRank) {
        std::snprintf(
            text, sizeof text,
            "The output contavariant rank %d cannot be greater than the input contavariant rank %d.",
            p.resultContravariantRank, p.inputContravariantRank);
        return rejectParameters(reporter, text);
    }
    if (p.resultCovariantRank > p.inputCovariantRank) {
        std::snprintf(text, sizeof text,
                      "The output covariant rank %d cannot be greater than the input covariant rank %d",
                      p.resultCovariantRank, p.inputCovariantRank);
        return rejectParameters(reporter, text);
    }
    // Rotation accepts only contravariant input: any covariant input rank is refused, even when
    // the result is scalar.
    if (p.transformation == Transformation::Rotation && p.inputCovariantRank > 0) {
        std::snprintf(
            text, sizeof text,
            "The covariant rank %d cannot be used in rotation. Use only contravariant rank, please.",
            p.inputCovariantRank);
        return rejectParameters(reporter, text);
    }
    if (p.symmetricField) {
        // Wide enough that extreme ranks cannot overflow the sum.
        const long long s = static_cast<long long>(p.inputContravariantRank) + p.inputCovariantRank;
        // Both indices must lie in 1..s and differ. For input ranks 1 and 1 (s = 2), only the
        // pairs 1,2 and 2,1 pass. When symmetricField is false, the indices are not checked at
        // all.
        if (p.symmetricIndex1 < 1 || p.symmetricIndex1 > s || p.symmetricIndex2 < 1 ||
            p.symmetricIndex2 > s || p.symmetricIndex1 == p.symmetricIndex2) {
            std::snprintf(
                text, sizeof text,
                "If the tensor field is symmetric with respect to two indices, the indices %d and %d "
                "must be different, greater than 0 and less than or equal to the sum %lld of the "
                "contravariant rank and the covariant rank of the field.",
                p.symmetricIndex1, p.symmetricIndex2, s);
            return rejectParameters(reporter, text);
        }
    }
    // A mixed dimensionality with a scalar field (both input ranks zero) is refused; the sum is
    // widened so it cannot overflow.
    if (mixedDimensionality(p.dimensionality) &&
        static_cast<long long>(p.inputContravariantRank) + p.inputCovariantRank == 0) {
        return rejectParameters(reporter,
                                "If the dimensions of the inner and outer transformations are different, the "
                                "contravariant rank or the covariant rank must be greater than zero.");
    }
    // The name checks come after every rank and symmetry check, so those problems are reported
    // first. Their text is cut to 259 characters by rejectParameters.
    const std::string problem = nameparametersproblem(p);
    if (!problem.empty()) return rejectParameters(reporter, problem.c_str());
    return 0;
}

}  // namespace kalvira
