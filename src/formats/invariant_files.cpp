/*
 * Writes invariant and graph records as text. formatInvariantRecord prints the header, then each
 * term's coefficient through formatCoefficient and its factor entries through appendShort.
 * formatGraphRecord prints the edge slots row by row, with a colour letter before each node
 * number. Both append through appendf into one string, which the caller writes out.
 */
#include "formats/invariant_files.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "core/generation_parameters.h"
#include "formats/text_output.h"

namespace kalvira::formats {

using detail::appendf;

namespace {

// The bytes of "%hd " for v.
void appendShort(std::string& out, std::int16_t v) {
    // Eight bytes hold any int16 value, which takes at most six characters, as in -32768.
    char buffer[8];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<int>(v)).ptr;
    out.append(buffer, end);
    out += ' ';
}

}  // namespace

std::string formatInvariantRecord(const Invariant& inv, bool nineNumberHeader) {
    std::string out;
    const int edges = inv.edges < 1 ? 1 : inv.edges;
    if (nineNumberHeader)
        appendf(out, "\n%d %d %d %d %d %d %d %d %d \n", edges, inv.terms, inv.factors, inv.innerDim,
                inv.contraRank, inv.coRank, inv.resultContraRank, inv.resultCoRank, inv.outerDim);
    else
        appendf(out, "\n%d %d %d \n", edges, inv.terms, inv.factors);
    const int tw = inv.termWidth();
    // Only the terms that the arrays really hold (a record is never read past its storage).
    int terms = std::max(0, inv.terms);
    if (static_cast<std::size_t>(terms) > inv.coef.size()) terms = static_cast<int>(inv.coef.size());
    // Example: a termWidth of 6 and 20 entries in invar allow only 3 whole terms, even when the
    // header and coef say 5.
    if (tw > 0 && static_cast<std::size_t>(terms) * tw > inv.invar.size())
        terms = static_cast<int>(inv.invar.size() / static_cast<std::size_t>(tw));
    for (int t = 0; t < terms; ++t) {
        out += formatCoefficient(inv.coef[t]);
        out += ' ';
        const std::int16_t* term = inv.term(t);
        for (int k = 0; k < tw; ++k) appendShort(out, term[k]);
        out += '\n';
    }
    return out;
}

std::string formatGraphRecord(std::span<const std::int32_t> edges, std::span<const std::int32_t> colours,
                              int edgeCount, int edgeWidth) {
    std::string out;
    if (edgeCount <= 0) {
        appendf(out, "\nA%hd \nA%hd \n", static_cast<short>(1), static_cast<short>(0));
        return out;
    }
    out += '\n';
    for (int t = 0; t < edgeWidth; ++t) {
        for (int e = 0; e < edgeCount; ++e) {
            // Slots are stored edge by edge (slot t of edge e at e*edgeWidth+t) but written one
            // line per slot index t across all edges.
            const std::size_t slot = static_cast<std::size_t>(e) * edgeWidth + t;
            const short node = static_cast<short>(edges[slot]);
            // A node number of 0 or below forces the empty letter, whatever colour is stored for
            // the slot.
            const int colour = node > 0 ? colours[slot] : ColourEmpty;
            const char* format = "A%hd ";
            if (colour == ColourCoordinate) format = " %hd ";
            if (colour == ColourContravariant) format = "V%hd ";
            if (colour == ColourCovariant) format = "T%hd ";
            appendf(out, format, node);
        }
        out += '\n';
    }
    return out;
}

}  // namespace kalvira::formats
