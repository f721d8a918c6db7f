#pragma once
// What every fuzz target shares: a reporter that shows nothing and never stops, and a private
// folder (in /dev/shm when there is one) where the input is written as the file a reader opens.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/generation_parameters.h"
#include "core/silent_reporter.h"

namespace kalvira::fuzz {

using QuietReporter = SilentReporter;

// The folder of this process, made once.
inline const std::string& workFolder() {
    static const std::string folder = [] {
        const std::filesystem::path base =
            std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        const std::filesystem::path dir = base / ("kalvira-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        return dir.string();
    }();
    return folder;
}

inline std::string inFolder(const std::string& name) { return workFolder() + "/" + name; }

inline void writeInput(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

// An input of a target that reads in a family: the last kFamilyBytes bytes pick the family and the
// edge count, the bytes before them are the file. scripts/fuzz.sh seeds with the program's own files
// followed by the bytes of the family they were made in (familyBytes).
//   byte 1: bit 0 affine, bits 1-2 dimensionality (2D, 3D, 2D3D, 3D2D), bit 3 lower ranks included,
//           bits 4-7 edge count
//   byte 2: bits 0-1 contravariant rank, bits 2-3 covariant rank, bits 4-5 result contravariant
//           rank, bits 6-7 result covariant rank
//   byte 3: bits 0-1 minimum moment order, bit 2 eliminate non-complete sets, bits 3-4 homogeneity,
//           bit 5 independent transformations
// Families the generation refuses are made valid (result ranks at most the field's, no covariant
// rank in rotation, a field rank under a mixed dimensionality), so that the time goes to inputs a
// real run can meet. An input shorter than the trailer is read in the default family.
constexpr std::size_t kFamilyBytes = 3;

struct FamilyInput {
    const std::uint8_t* data;
    std::size_t size;
    GenerationParameters p;
};

inline FamilyInput splitFamily(const std::uint8_t* data, std::size_t size) {
    FamilyInput in{data, size, GenerationParameters()};
    if (size < kFamilyBytes) return in;
    in.size = size - kFamilyBytes;
    const std::uint8_t a = data[in.size], b = data[in.size + 1], c = data[in.size + 2];
    GenerationParameters& p = in.p;
    p.transformation = static_cast<Transformation>(a & 1);
    p.dimensionality = static_cast<Dimensionality>((a >> 1) & 3);
    p.lowerRanksIncluded = (a >> 3) & 1;
    p.edgeCount = a >> 4;
    p.inputContravariantRank = b & 3;
    p.inputCovariantRank = (b >> 2) & 3;
    p.resultContravariantRank = (b >> 4) & 3;
    p.resultCovariantRank = (b >> 6) & 3;
    p.minimumMomentOrder = c & 3;
    p.eliminateNonComplete = static_cast<NonCompleteSets>((c >> 2) & 1);
    p.homogeneity = static_cast<Homogeneity>(((c >> 3) & 3) % 3);
    p.independentTransformations = static_cast<Transformations>((c >> 5) & 1);
    if (p.transformation == Transformation::Rotation) p.inputCovariantRank = 0;
    if (mixedDimensionality(p.dimensionality) && p.inputContravariantRank + p.inputCovariantRank == 0)
        p.inputContravariantRank = 1;
    p.resultContravariantRank = std::min(p.resultContravariantRank, p.inputContravariantRank);
    p.resultCovariantRank = std::min(p.resultCovariantRank, p.inputCovariantRank);
    forceIndependentForMixed(p);
    return in;
}

}  // namespace kalvira::fuzz
