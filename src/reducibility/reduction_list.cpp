/*
 * Reads an invariant file, with its graphs when present, into the reduction list. When checkFamily
 * is set, familyproblem rejects records the sequence's parameters cannot produce. Along the way it
 * gathers the extremes that the completeness test and the product stage rely on: factor orders,
 * weight, degree, covariant rank, factor width and the count read. A record that repeats an
 * earlier kept one up to a coefficient factor is dropped; repeats are found through a hash index
 * and then confirmed by exact comparison of header and entries plus proportional coefficients.
 */
#include "reducibility/reduction_list.h"

#include <algorithm>
#include <new>

#include "core/text_format.h"

namespace kalvira {

using formats::atinvariantfileend;
using formats::findinvariantheader;
using formats::InvariantFileReader;
using formats::InvariantIndex;
using formats::invariantkeyhash;
using formats::invariantweight;
using formats::invlc;
using formats::InvlcList;
using formats::openinvariantreader;
using formats::readinvariantbody;
using formats::resultcomponents;
using formats::termzeroorders;

// Returns an empty string when the record fits. Otherwise it returns a phrase that the caller
// places after "cannot occur in this sequence:".
std::string familyproblem(const Invariant& inv, const GenerationParameters& p) {
    const int inner = innerDim(p.dimensionality), outer = outerDim(p.dimensionality);
    if (inv.innerDim != inner || inv.outerDim != outer)
        return formatText("its dimensions %d and %d are not those of the sequence (%d and %d)", inv.innerDim,
                          inv.outerDim, inner, outer);
    if (inv.contraRank != p.inputContravariantRank || inv.coRank != p.inputCovariantRank)
        return formatText("the ranks %d and %d of its field are not those of the sequence (%d and %d)",
                          inv.contraRank, inv.coRank, p.inputContravariantRank, p.inputCovariantRank);
    if (inv.resultContraRank > p.resultContravariantRank || inv.resultCoRank > p.resultCovariantRank)
        return formatText("the ranks %d and %d of its result are above those of the sequence (%d and %d)",
                          inv.resultContraRank, inv.resultCoRank, p.resultContravariantRank,
                          p.resultCovariantRank);
    if (p.edgeCount > 0 && inv.edges > p.edgeCount)
        return formatText("%d edges cannot occur in a sequence of %d edges", inv.edges, p.edgeCount);
    // Every factor is a node of the graph: its moment order counts its coordinate ends, and it has
    // the field's index ends besides. The terms of one graph differ only in the index values.
    const int width = inv.factorWidth();
    // Each factor adds contraRank + coRank index ends, plus the sum of its first innerDim entries.
    // Example: two factors in 2D with field ranks 1 and 0 and entries [2, 0] and [1, 1] give 2 + 2
    // + 2 = 6 ends.
    const long long indexEnds = static_cast<long long>(inv.factors) * (inv.contraRank + inv.coRank);
    // A record with no edges is still given one edge's worth of slots.
    const long long slots = static_cast<long long>(std::max(1, inv.edges)) * edgeWidth(p);
    long long first = 0;
    bool seen = false;
    for (int t = 0; t < inv.terms; ++t) {
        // Padding terms are skipped, so they cannot fail the equal-ends check. If every term is a
        // filler, first stays 0.
        if (inv.coef[t] == 0.0) continue;  // a filler
        const std::int16_t* term = inv.term(t);
        long long ends = indexEnds;
        for (int k = 0; k < inv.factors; ++k)
            for (int i = 0; i < inv.innerDim; ++i) ends += term[k * width + i];
        if (!seen) first = ends, seen = true;
        if (ends != first)
            return formatText("its term %d uses %lld edge ends and its first term %lld", t + 1, ends, first);
    }
    if (first > slots)
        return formatText("it uses %lld edge ends, more than the %lld of %d edges", first, slots, inv.edges);
    // Every edge joins two ends, but a free edge (one per result index) has one; only the graph
    // without edges (one factor, written with one empty edge) uses none.
    const long long least = 2LL * inv.edges - (inv.resultContraRank + inv.resultCoRank);
    if (first < least && !(first == 0 && inv.edges <= 1 && inv.factors == 1))
        return formatText("it uses %lld edge ends, fewer than its %d edges need (%lld)", first, inv.edges,
                          least);
    // Example: 3 factors with only 1 end fail, since 3 > 2.
    if (inv.factors > first + 1)
        return formatText("%d factors cannot share %lld edge ends", inv.factors, first);
    return {};
}

namespace {

// Unlike sameproductkind, this ignores outerDim and edges. Coefficients are compared separately.
bool sameheaderandentries(const Invariant& a, const Invariant& b) {
    return a.terms == b.terms && a.factors == b.factors && a.innerDim == b.innerDim &&
           a.contraRank == b.contraRank && a.coRank == b.coRank && a.resultContraRank == b.resultContraRank &&
           a.resultCoRank == b.resultCoRank && a.invar == b.invar;
}

}  // namespace

int readinvariantlist(const std::string& invariantFile, const std::string& graphFile,
                      const GenerationParameters& p, ProgressReporter& r, InvlcList& list, ListExtremes& ext,
                      bool checkFamily) {
    // Both outputs are reset first. After a -1 the list holds the nodes kept so far.
    list.clear();
    ext = ListExtremes();
    InvariantFileReader rd;
    if (openinvariantreader(rd, invariantFile, graphFile, p, r) != 0) {
        r.showOpenFailure(rd.captions.error,
                          formatText("The file '%s' cannot be open.", invariantFile.c_str()), rd.openErrno);
        return -1;
    }
    // The driver opens the irreducible-graph output only when this is set.
    ext.graphFileRead = rd.graph != nullptr;
    InvariantIndex index;
    bool first = true;
    while (!atinvariantfileend(rd)) {
        r.setProgress(
            formatText("Reading of invariant n. %d from a file.", static_cast<int>(list.size()) + 1));
        if (r.pollCancel("Stop operation ?")) return -1;
        invlc node;
        node.id = static_cast<int>(list.size());
        int found = findinvariantheader(rd, r, node.inv);
        if (found < 0) return -1;
        // Zero means no further record, which is a normal end.
        if (found == 0) break;
        // A sequence of N edges holds invariants of at most N edges. A record with more would only
        // widen the bounds of the product list (weight and degree) beyond what the sequence allows.
        if (p.edgeCount > 0 && node.inv.edges > p.edgeCount) {
            r.showMessage(
                rd.captions.error,
                formatText("The header of invariant n. %d in the file '%s' cannot be used: %d edges "
                           "cannot occur in a sequence of %d edges.",
                           rd.records, invariantFile.c_str(), node.inv.edges, p.edgeCount),
                MessageIcon::Error);
            return -1;
        }
        if (readinvariantbody(rd, r, node.inv, &node.hasGraph) != 0) return -1;
        const std::string problem = checkFamily ? familyproblem(node.inv, p) : std::string();
        if (!problem.empty()) {
            showError(r, rd.captions.error,
                      formatText("The invariant n. %d in the file '%s' cannot occur in this sequence: %s.",
                                 rd.records, invariantFile.c_str(), problem.c_str()));
            return -1;
        }

        const std::vector<int> orders = termzeroorders(node.inv);
        const int weight = invariantweight(node.inv);
        // When termzeroorders yields nothing, both orders stay 0.
        int largest = 0, smallest = 0;
        for (std::size_t k = 0; k < orders.size(); ++k) {
            largest = k == 0 ? orders[k] : std::max(largest, orders[k]);
            smallest = k == 0 ? orders[k] : std::min(smallest, orders[k]);
        }
        // The first record sets both orders directly, so the minimum does not start from the reset
        // value.
        if (first) {
            ext.largestFactorOrder = largest;
            ext.smallestFactorOrder = smallest;
            first = false;
        } else {
            ext.largestFactorOrder = std::max(ext.largestFactorOrder, largest);
            ext.smallestFactorOrder = std::min(ext.smallestFactorOrder, smallest);
        }
        ext.largestWeight = std::max(ext.largestWeight, weight);
        ext.largestDegree = std::max(ext.largestDegree, node.inv.factors);
        ext.largestCoRank = std::max(ext.largestCoRank, node.inv.coRank);
        // Each record overwrites this, so the last record read decides it.
        ext.factorWidth = node.inv.factorWidth();
        // Counts every record read, including the repeats dropped below. Repeats also widen the
        // extremes above.
        ++ext.tested;

        // Hashed with false here, while buildproducts uses true. Repeats are sought only among
        // kept nodes.
        const std::uint64_t key = invariantkeyhash(node.inv, false);
        bool duplicate = false;
        if (const std::vector<int>* bucket = index.find(key)) {
            for (int m : *bucket) {
                const Invariant& earlier = list[m].inv;
                if (sameheaderandentries(earlier, node.inv) &&
                    proportionalcoefficients(earlier, node.inv, 1e-7)) {
                    duplicate = true;
                    break;
                }
            }
        }
        if (duplicate) continue;
        // Each kept node's id, set before reading, equals its position in the list.
        node.components = resultcomponents(node.inv);
        try {
            list.push_back(std::move(node));
            index.add(key, static_cast<int>(list.size()) - 1);
        } catch (const std::bad_alloc&) {
            showError(r, rd.captions.error, "Cannot allocate memory for invlc");
            return -1;
        }
    }
    return 0;
}

}  // namespace kalvira
