#pragma once
// The expansion of one coloured graph done the plain way: every term built whole, its factors sorted
// by their byte keys, the terms sorted and merged by comparing those keys. Slow, but simple enough to
// check the expansion against it.
#include <cstdint>
#include <memory>
#include <span>

#include "core/generation_parameters.h"
#include "generation/invariant.h"
#include "generation/scratch.h"

namespace kalvira::test {

// Same contract as onegraph.
std::unique_ptr<Invariant> referenceOnegraph(std::span<const std::int32_t> j,
                                             std::span<const std::int32_t> colours,
                                             const GenerationParameters& p, Fault* fault = nullptr,
                                             int* components = nullptr);

}  // namespace kalvira::test
