/*
 * Runs the two stages that prepare the reduction list for the linear-dependence test.
 * completenesstest counts nodes by their largest factor order and finds the highest order whose
 * count reaches the expected one. It gives mark 2 to every node above that order and narrows
 * ext.largestWeight and ext.largestDegree to the unmarked nodes. buildproducts reads those marks
 * and bounds, so they only take effect when completenesstest ran first. It multiplies every
 * admissible pair, finds a product already in the list through a hash index confirmed by exact
 * comparison, and otherwise appends the product, which later rounds then multiply too.
 */
#include "reducibility/product_list.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "core/memory_budget.h"
#include "core/stop_poll.h"
#include "core/text_format.h"
#include "reducibility/multiplication.h"

namespace kalvira {

using formats::InvariantIndex;
using formats::invariantkeyhash;
using formats::invariantweight;
using formats::invlc;
using formats::InvlcList;

int completenesstest(InvlcList& list, ListExtremes& ext, bool affine, bool independent, ProgressReporter& r) {
    // A negative largest order gives top 0, so hsto always has at least one slot. Orders outside
    // 0..top are not counted.
    const int top = std::max(0, ext.largestFactorOrder);
    std::vector<int> hsto;
    try {
        hsto.assign(static_cast<std::size_t>(top) + 1, 0);
    } catch (const std::bad_alloc&) {
        r.showMessage("Error in completeness test", "Cannot allocate memory for hsto", MessageIcon::Error);
        return -1;
    }
    // Each node's largest order is computed once and kept for the marking loop below.
    std::vector<int> largest(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        largest[i] = largestfactororder(list[i].inv);
        if (largest[i] >= 0 && largest[i] <= top) ++hsto[largest[i]];
    }
    int complete = 0;
    if (!list.empty()) {
        const Invariant& last = list.back().inv;
        const long long D = last.innerDim;
        // In doubles: exact for every count a real sequence has, and without overflow for the field
        // ranks a damaged record may claim (outer dimension ^ 64 does not fit in 64 bits).
        const double C = std::pow(static_cast<double>(last.outerDim), last.contraRank + last.coRank);
        // Example: in 3D with a scalar field, C = 1. At a = 2, e = 3 * 4 / 2 = 6 and g = 1, so
        // hsto[2] >= 5 passes. When affine and independent, g = (1 + 2) * 2 = 6 and any count
        // passes. An inner dimension other than 2 or 3 gives e = 0, so every order passes.
        for (int a = std::max(0, ext.smallestFactorOrder); a <= top; ++a) {
            double e = D == 2 ? a + 1.0 : D == 3 ? (a + 1.0) * (a + 2.0) / 2.0 : 0.0;
            e *= C;
            long long g = a == 0 ? 4 : a == 1 ? 3 : 1;
            if (affine) g += 2;
            if (independent) g *= 2;
            // Each passing order overwrites complete, so it ends at the highest one, even when
            // lower orders failed. With an empty list it stays 0.
            if (hsto[a] >= e - static_cast<double>(g)) complete = a;
        }
    }
    int weight = 0, degree = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        Invariant& inv = list[i].inv;
        // Mark 2 is set whatever mark the node had. Marked nodes no longer count toward the weight
        // and degree bounds that buildproducts filters by.
        if (largest[i] > complete) {
            inv.mark = 2;
        } else {
            weight = std::max(weight, invariantweight(inv));
            degree = std::max(degree, inv.factors);
        }
    }
    ext.largestWeight = weight;
    ext.largestDegree = degree;
    return complete;
}

namespace {

// Edges are not compared, so a node with another edge count can still match. Coefficients are
// checked separately with proportionalcoefficients.
bool sameproductkind(const invlc& a, const invlc& b) {
    const Invariant &x = a.inv, &y = b.inv;
    return a.components == b.components && x.terms == y.terms && x.factors == y.factors &&
           x.innerDim == y.innerDim && x.contraRank == y.contraRank && x.coRank == y.coRank &&
           x.resultContraRank == y.resultContraRank && x.resultCoRank == y.resultCoRank &&
           x.outerDim == y.outerDim && x.invar == y.invar;
}

}  // namespace

int buildproducts(InvlcList& list, const ListExtremes& ext, ProgressReporter& r) {
    const char* caption = "Error in reducibility test";
    InvariantIndex index;
    std::vector<int> weights;
    try {
        for (std::size_t i = 0; i < list.size(); ++i) {
            // The index and weights are kept parallel to list. The appends below extend all three
            // together, so positions stay aligned.
            index.add(invariantkeyhash(list[i].inv, true), static_cast<int>(i));
            weights.push_back(invariantweight(list[i].inv));
        }
    } catch (const std::bad_alloc&) {
        showError(r, caption, "Cannot allocate memory for invlc: second instance");
        return -1;
    }
    // The list's memory is counted as it grows; a product is refused before it is made when the
    // list with it would not fit.
    auto bytesOf = [](const Invariant& inv) {
        return static_cast<double>(inv.invar.size()) * sizeof(std::int16_t) +
               static_cast<double>(inv.coef.size()) * sizeof(double) + sizeof(invlc);
    };
    double listBytes = 0.0;
    for (const invlc& node : list) listBytes += bytesOf(node.inv);
    const double budget = static_cast<double>(memoryBudget());
    std::int32_t last = r.elapsedMilliseconds();
    // list.size() is reread on every pass, so appended products are paired as well. ip and iq are
    // taken again each round because push_back may move the nodes.
    for (std::size_t P = 0; P < list.size(); ++P) {
        for (std::size_t Q = P; Q < list.size(); ++Q) {
            stoppoint();
            const Invariant& ip = list[P].inv;
            const Invariant& iq = list[Q].inv;
            // Cheap bounds are checked before any multiplication. Only P's covariant rank is
            // tested against largestCoRank.
            if (static_cast<long long>(weights[P]) + weights[Q] > ext.largestWeight) continue;
            if (static_cast<long long>(ip.factors) + iq.factors > ext.largestDegree) continue;
            if (2LL * ip.coRank > ext.largestCoRank) continue;
            if (ip.mark != 0 || iq.mark != 0) continue;
            const std::int32_t now = r.elapsedMilliseconds();
            // A report comes for the first pair and then when more than a second has passed since
            // the last one. A stop returns -1 and keeps any products already appended.
            if ((P == 0 && Q == 0) || (now - last) / 1000.0 > 1.0) {
                char text[160];
                std::snprintf(text, sizeof text, "product test of %d invariants: invariant %d x invariant %d",
                              static_cast<int>(list.size()), static_cast<int>(P) + 1,
                              static_cast<int>(Q) + 1);
                r.setProgress(text);
                if (r.pollCancel("Stop operation ?")) return -1;
                last = now;
            }
            const double productBytes = productbytes(ip, list[P].components, iq, list[Q].components);
            // The check uses the peak size of the product. For example, listBytes 900 plus
            // productBytes 200 against a budget of 1000 refuses the product and ends the stage.
            if (listBytes + productBytes > budget) {
                showError(
                    r, caption,
                    formatText("The product of the invariants n. %d and n. %d would need %.0f bytes of "
                               "memory; with the list of %d invariants that is more than the %.0f bytes "
                               "available.",
                               static_cast<int>(P) + 1, static_cast<int>(Q) + 1, productBytes,
                               static_cast<int>(list.size()), budget));
                return -1;
            }
            invlc product;
            const int rc = multiplyinvariants(ip, list[P].components, iq, list[Q].components, product.inv);
            if (rc != 0) {
                // Differing inner dimensions get the 2D/3D text whatever rc says. Otherwise rc
                // chooses between the kind and memory messages.
                if (ip.innerDim != iq.innerDim)
                    showError(r, "Error in tensor multiplication",
                              "It is not possible to multiply a 2D tensor by a 3D tensor.");
                else if (rc == kMultiplyDifferentKinds)
                    showError(r, "Error in tensor multiplication",
                              "It is not possible to multiply invariants of fields of different ranks or "
                              "dimensions.");
                else
                    showError(r, caption, "Error during invariant multiplication - shortage of memory");
                return -1;
            }
            // This matches the i * nR + j component layout that multiplyinvariants produces.
            product.components = list[P].components * list[Q].components;
            const std::uint64_t key = invariantkeyhash(product.inv, true);
            bool matched = false;
            if (const std::vector<int>* bucket = index.find(key)) {
                // The first node in the bucket of the same kind with proportional coefficients
                // takes the descriptor with ratio node / product. The product itself is then
                // discarded and the list does not grow.
                for (int m : *bucket) {
                    double ratio = 1.0;
                    if (sameproductkind(list[m], product) &&
                        proportionalcoefficients(list[m].inv, product.inv, 1e-7, &ratio)) {
                        if (addproductdescriptor(list[m], static_cast<int>(P) + 1, static_cast<int>(Q) + 1,
                                                 ratio) != 0) {
                            showError(r, caption, "Shortage of memory in insert_to_list");
                            return -1;
                        }
                        matched = true;
                        break;
                    }
                }
            }
            if (matched) continue;
            // The id is the position the product takes once it is pushed.
            product.id = static_cast<int>(list.size());
            // Descriptors are one-based, so pair (0, 0) is written as [1, 1].
            if (addproductdescriptor(product, static_cast<int>(P) + 1, static_cast<int>(Q) + 1, 1.0) != 0) {
                showError(r, caption, "Error during insertion of a product to a list");
                return -1;
            }
            try {
                const int w = invariantweight(product.inv);
                listBytes += bytesOf(product.inv);
                list.push_back(std::move(product));
                weights.push_back(w);
                index.add(key, static_cast<int>(list.size()) - 1);
            } catch (const std::bad_alloc&) {
                showError(r, caption, "Cannot allocate memory for invlc: second instance");
                return -1;
            }
        }
    }
    return 0;
}

}  // namespace kalvira
