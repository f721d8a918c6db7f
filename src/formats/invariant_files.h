#pragma once
// The text layouts of the generation's records: invariant records and graph records (its statistics
// block is formats/statistics.h, the moment-values template formats/moment_values.h).
#include <cstdint>
#include <span>
#include <string>

#include "core/option_names.h"
#include "formats/invariant.h"

namespace kalvira::formats {

// One invariant record: an empty line, the header ("2 3 2 " or, with lower ranks in effect, the
// nine header numbers), then one line per term: the coefficient and every factor entry, each
// followed by a blank. A record with fewer than 1 edge is written with 1 edge.
std::string formatInvariantRecord(const Invariant& inv, bool nineNumberHeader);

// One graph record: an empty line, then edgeWidth lines listing slot t of every edge as its colour
// letter ("A" empty, " " coordinate, "V" contravariant, "T" covariant) and its node number, each
// followed by a blank. A slot without a node is always written as empty ("A0 "). With no edges the
// record is the two lines "A1 " and "A0 ".
std::string formatGraphRecord(std::span<const std::int32_t> edges, std::span<const std::int32_t> colours,
                              int edgeCount, int edgeWidth);

}  // namespace kalvira::formats
