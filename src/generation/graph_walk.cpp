#include "generation/graph_walk.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <utility>

#include "core/stop_poll.h"
#include "generation/admissibility.h"
#include "generation/invariant.h"

namespace kalvira {

namespace {
std::atomic<bool> gSkipping{true};
}  // namespace

void setSubtreeSkipping(bool on) { gSkipping.store(on); }
bool subtreeSkipping() { return gSkipping.load(); }

ChunkSkeleton::ChunkSkeleton(const std::vector<std::int32_t>& jm, int n, int w)
    : jm_(jm), w_(w), m_(n), a_(static_cast<std::size_t>(n), 1) {}

bool ChunkSkeleton::next(int& m, std::vector<std::int32_t>& a) {
    if (done_) return false;
    if (started_) {
        int e = m_ - 1;
        while (e >= 0 && a_[e] >= jm_[static_cast<std::size_t>(e) * w_]) --e;
        if (e >= 0) {
            ++a_[e];
            for (int f = e + 1; f < m_; ++f) a_[f] = a_[e];
        } else if (w_ == 3 && m_ > 0) {
            --m_;
            a_.assign(static_cast<std::size_t>(m_), 1);
        } else {
            done_ = true;
            return false;
        }
    }
    started_ = true;
    m = m_;
    a.assign(a_.begin(), a_.begin() + m_);
    return true;
}

WalkRules::WalkRules(const GenerationParameters& p)
    : edgeCount(p.edgeCount), edgeWidth(kalvira::edgeWidth(p)) {
    const int c = p.inputContravariantRank, d = p.inputCovariantRank;
    scalar = c == 0 && d == 0;
    endByEnd = !(isAffine(p) && hasIndependentTransformations(p));
    minimumDegree = std::max(1, std::max(0, p.minimumMomentOrder) + c + d);
    homogeneous = p.homogeneity == Homogeneity::Only;

    // A node of degree k: firstcoloredge gives it c contravariant and d covariant ends when k >= c + d
    // (else the graph has no colouring that is examined); nextcoloredge then walks its last
    // contravariant end over the k - c + 1 places from the c-th end on, and for each of them every
    // choice of d covariant ends among the k - c others.
    const int most = std::max(1, p.edgeCount * edgeWidth + 2);
    weight.assign(static_cast<std::size_t>(most) + 1, 0);
    for (int k = 0; k <= most; ++k) {
        if (k < c + d || k == 0) continue;
        std::uint64_t choices = 1;  // binomial(k - c, d)
        for (int i = 1; i <= d; ++i) choices = choices * static_cast<std::uint64_t>(k - c - d + i) / i;
        weight[static_cast<std::size_t>(k)] = (c >= 1 ? static_cast<std::uint64_t>(k - c + 1) : 1) * choices;
    }

    if (scalar) {
        const int w = edgeWidth;
        auto passes = [&](std::vector<std::int32_t> edge) {
            std::vector<std::int32_t> colours(edge.size());
            for (std::size_t i = 0; i < edge.size(); ++i)
                colours[i] = edge[i] > 0 ? ColourCoordinate : ColourEmpty;
            return edgeadmissible(edge, colours, p);
        };
        if (w == 2) {
            pairDistinct = passes({1, 2});
            pairEqual = passes({1, 1});
        } else {
            pairDistinct = passes({1, 2, 0});
            pairEqual = passes({1, 1, 0});
            tripleDistinct = passes({1, 2, 3});
            tripleFirstEqual = passes({1, 1, 2});
            tripleLastEqual = passes({1, 2, 2});
            tripleEqual = passes({1, 1, 1});
        }
    }
}

namespace {

// The number of states of the pair part of a layer (pair edges m .. n-1 of three slots), from
// every pair edge on (1, 1) to the end of nextgraph's pair steps. Kept per thread.
std::uint64_t pairStateCount(std::span<const std::int32_t> jm, int n, int m) {
    thread_local std::map<std::pair<int, int>, std::uint64_t> known;
    const auto key = std::make_pair(n, m);
    const auto it = known.find(key);
    if (it != known.end()) return it->second;
    const int pairs = n - m;
    std::vector<std::int32_t> x(static_cast<std::size_t>(pairs) * 2, 1), b(x.size());
    for (int e = 0; e < pairs; ++e)
        for (int t = 0; t < 2; ++t)
            b[static_cast<std::size_t>(e) * 2 + t] = jm[static_cast<std::size_t>(m + e) * 3 + t];
    std::uint64_t count = 1;
    for (;;) {
        bool stepped = false;
        for (int c = 1; c >= 0 && !stepped; --c)
            for (int e = pairs - 1; e >= 0; --e) {
                std::int32_t& slot = x[static_cast<std::size_t>(e) * 2 + c];
                if (slot >= b[static_cast<std::size_t>(e) * 2 + c]) continue;
                ++slot;
                for (int f = e + 1; f < pairs; ++f) {
                    std::int32_t* row = &x[static_cast<std::size_t>(f) * 2];
                    if (c == 0) {
                        row[0] = x[static_cast<std::size_t>(e) * 2];
                        row[1] = row[0];
                    } else {
                        row[1] = std::max(x[static_cast<std::size_t>(e) * 2 + 1], row[0]);
                    }
                }
                stepped = true;
                break;
            }
        if (!stepped) break;
        ++count;
    }
    known.emplace(key, count);
    return count;
}

}  // namespace

ChunkWalk::ChunkWalk(const WalkRules& rules, std::span<const std::int32_t> jm, int m,
                     std::span<const std::int32_t> a, bool runStart, bool skipping)
    : rules_(rules),
      n_(rules.edgeCount),
      w_(rules.edgeWidth),
      m_(m),
      pairs_(rules.edgeCount - m),
      L_(m * (rules.edgeWidth - 1)),
      a_(a.begin(), a.begin() + m) {
    bound_.resize(static_cast<std::size_t>(L_));
    value_.assign(static_cast<std::size_t>(L_), 0);
    int top = 1;
    for (int k = 0; k < L_; ++k) {
        const int e = k % m_, c = 1 + k / m_;
        bound_[k] = jm[static_cast<std::size_t>(e) * w_ + c];
        top = std::max(top, static_cast<int>(bound_[k]));
    }
    for (int e = 0; e < m_; ++e) top = std::max(top, static_cast<int>(a_[e]));
    degree_.assign(static_cast<std::size_t>(top) + 2, 0);
    for (int e = 0; e < m_; ++e) ++degree_[a_[e]];
    if (pairs_ > 0) {
        pairNodes_.assign(static_cast<std::size_t>(pairs_) * 2, 1);
        pairBound_.resize(pairNodes_.size());
        for (int e = 0; e < pairs_; ++e)
            for (int t = 0; t < 2; ++t)
                pairBound_[static_cast<std::size_t>(e) * 2 + t] =
                    jm[static_cast<std::size_t>(m_ + e) * w_ + t];
    }

    countable_ = m_ > 0 && (rules.scalar || (rules.endByEnd && pairs_ == 0));
    prune_ = skipping && !runStart && countable_;
    degreeRules_ = prune_ && pairs_ == 0;
    if (countable_ && pairs_ > 0) pairStates_ = pairStateCount(jm, n_, m_);
    if (prune_ && rules.scalar) {
        const bool triplesDead = w_ == 3 && !rules.tripleDistinct && !rules.tripleFirstEqual &&
                                 !rules.tripleLastEqual && !rules.tripleEqual;
        const bool pairsDead = !rules.pairDistinct && !rules.pairEqual;
        deadChunk_ = triplesDead || (pairsDead && (w_ == 2 || pairs_ > 0));
    }
    capDegree_ = rules.scalar ? 1 : static_cast<int>(rules.weight.size());
}

// The node of the slot before position k in its edge (column c - 1).
int ChunkWalk::lower(int k) const { return k < m_ ? a_[k] : value_[k - m_]; }

// The smallest value position k can take after the positions before it: columns never decrease
// along the edges, and in an edge the slots never decrease.
int ChunkWalk::minimum(int k) const {
    int x = lower(k);
    if (k % m_ != 0) x = std::max(x, static_cast<int>(value_[k - 1]));
    return x;
}

void ChunkWalk::place(int k, int x) {
    --degree_[value_[k]];  // value 0: not placed (degree_[0] is not read)
    value_[k] = x;
    ++degree_[x];
    // The counts of the last column depend on the columns before it.
    if (w_ == 3 && k < m_) ++stamp_;
}

void ChunkWalk::unplace(int k) {
    --degree_[value_[k]];
    value_[k] = 0;
    if (w_ == 3 && k < m_) ++stamp_;
}

std::uint64_t ChunkWalk::nodeWeight(int degree) const {
    const std::size_t k = static_cast<std::size_t>(degree);
    return k < rules_.weight.size() ? rules_.weight[k] : rules_.weight.back();
}

std::uint64_t ChunkWalk::closed(int from, int to) const {
    std::uint64_t product = 1;
    for (int u = from; u <= to && product != 0; ++u) product *= nodeWeight(degree_[u]);
    return product;
}

// Whether no graph of the subtree of positions 0 .. k has an admissible colouring, given that the
// positions before k passed the same test.
bool ChunkWalk::dead(int k) const {
    const int e = k % m_, c = 1 + k / m_;
    const int y = value_[k];
    if (rules_.scalar) {
        const int x = a_[e];
        bool passes = true;
        if (w_ == 2) {
            passes = x == y ? rules_.pairEqual : rules_.pairDistinct;
        } else if (c == 1) {
            passes = x == y ? (rules_.tripleFirstEqual || rules_.tripleEqual)
                            : (rules_.tripleDistinct || rules_.tripleLastEqual);
        } else {
            const int middle = value_[k - m_];
            if (x == middle && middle == y)
                passes = rules_.tripleEqual;
            else if (x == middle)
                passes = rules_.tripleFirstEqual;
            else if (middle == y)
                passes = rules_.tripleLastEqual;
            else
                passes = rules_.tripleDistinct;
        }
        if (!passes) return true;
    }
    if (degreeRules_ && c == w_ - 1) {
        // The last column never decreases and the others are complete: the nodes below this slot's
        // node have all their ends.
        const int from = e == 0 ? 1 : value_[k - 1];
        for (int u = from; u < y; ++u) {
            const int d = degree_[u];
            if (d < rules_.minimumDegree) return true;
            if (rules_.homogeneous && u > 1 && d != degree_[1]) return true;
        }
    }
    return false;
}

// Whether the complete state of the full edges uses every node number from 1 to its largest (the
// pair edges, on (1, 1) when the full edges step, add node 1).
bool ChunkWalk::gapFree() const {
    int top = pairs_ > 0 ? 1 : 0;
    for (int u = static_cast<int>(degree_.size()) - 1; u > top; --u)
        if (degree_[u] > 0) {
            top = u;
            break;
        }
    for (int u = 1; u <= top; ++u)
        if (degree_[u] == 0 && !(u == 1 && pairs_ > 0)) return false;
    return true;
}

// At a complete gap-free state without pair edges: true when the graph is walked; one that fails
// the degree rules adds its colourings to `skipped`.
bool ChunkWalk::liveLeaf(std::uint64_t& skipped) const {
    if (!degreeRules_) return true;
    int top = static_cast<int>(degree_.size()) - 1;
    while (top > 1 && degree_[top] == 0) --top;
    for (int u = 1; u <= top; ++u)
        if (degree_[u] < rules_.minimumDegree || (rules_.homogeneous && degree_[u] != degree_[1])) {
            skipped += closed(1, top);
            return false;
        }
    return true;
}

// The states that complete the last column from position `pos` on after node v, gap-free or not.
std::uint64_t ChunkWalk::lastColumnStates(int pos, int v) {
    if (pos == L_) return 1;
    const int first = L_ - m_;
    const std::size_t index =
        static_cast<std::size_t>(pos - first) * degree_.size() + static_cast<std::size_t>(v);
    if (statesStamp_[index] == stamp_) return states_[index];
    std::uint64_t sum = 0;
    for (int x = std::max(v, lower(pos)); x <= bound_[pos]; ++x) sum += lastColumnStates(pos + 1, x);
    states_[index] = sum;
    statesStamp_[index] = stamp_;
    return sum;
}

// The graphs of the states that complete the last column after node v: with pair edges a gap-free
// state of the full edges comes with every state of the pair edges, any other with all but the
// first (nextgraph tests the gaps only when the full edges step, and then steps the pair edges).
std::uint64_t ChunkWalk::completions(int pos, int v, int degree) {
    const std::uint64_t gapFreeOnes = lastColumn(pos, v, degree);
    if (pairs_ == 0) return gapFreeOnes;
    return gapFreeOnes + lastColumnStates(pos, v) * (pairStates_ - 1);
}

// The colourings of the graphs whose full edges complete the last column from position `pos` on,
// the slot before having node v (0: none yet) that has `degree` ends so far; the nodes below v have
// been counted, those above v have the ends of the other columns.
std::uint64_t ChunkWalk::lastColumn(int pos, int v, int degree) {
    const int first = L_ - m_;
    const std::size_t index =
        ((static_cast<std::size_t>(pos - first) * degree_.size()) + static_cast<std::size_t>(v)) *
            static_cast<std::size_t>(capDegree_ + 1) +
        static_cast<std::size_t>(std::min(degree, capDegree_));
    if (memoStamp_[index] == stamp_) return memo_[index];
    std::uint64_t sum = 0;
    const std::uint64_t closeV = v > 0 ? nodeWeight(degree) : 1;
    if (pos == L_) {
        int top = v;
        for (int u = static_cast<int>(degree_.size()) - 1; u > v; --u)
            if (degree_[u] > 0) {
                top = u;
                break;
            }
        sum = closeV == 0 ? 0 : closeV * closed(v + 1, top);
    } else {
        const int low = std::max(v, lower(pos));
        for (int x = low; x <= bound_[pos]; ++x) {
            if (x == v) {
                sum += lastColumn(pos + 1, v, degree + 1);
                continue;
            }
            if (closeV == 0) break;
            const std::uint64_t between = closed(v + 1, x - 1);
            if (between == 0) break;  // a node left without ends stays so for larger x
            sum += closeV * between * lastColumn(pos + 1, x, degree_[x] + 1);
        }
    }
    memo_[index] = sum;
    memoStamp_[index] = stamp_;
    return sum;
}

// The colourings of the graphs that complete column 1 from `pos` on (three-slot layout), each with
// every completion of column 2.
std::uint64_t ChunkWalk::countColumnOne(int pos) {
    stoppoint();
    if (pos == m_) return completions(m_, 0, 0);
    std::uint64_t sum = 0;
    for (int x = minimum(pos); x <= bound_[pos]; ++x) {
        place(pos, x);
        sum += countColumnOne(pos + 1);
    }
    unplace(pos);
    return sum;
}

// The colourings of the graphs of the subtree of positions 0 .. k (k = -1: the whole chunk).
std::uint64_t ChunkWalk::countFrom(int k) {
    if (L_ == 0) return pairStates_;
    if (memo_.empty()) {
        // Made when the first subtree is counted: most chunks of a run count none.
        const std::size_t cells = static_cast<std::size_t>(m_ + 1) * degree_.size();
        memo_.assign(cells * static_cast<std::size_t>(capDegree_ + 1), 0);
        memoStamp_.assign(memo_.size(), 0);
        states_.assign(cells, 0);
        statesStamp_.assign(cells, 0);
    }
    const int first = L_ - m_;
    if (k >= first) {
        const int v = value_[k];
        // The nodes below v have all their ends (a node without any is a gap: no graph).
        const std::uint64_t below = closed(1, v - 1);
        if (pairs_ == 0) return below * lastColumn(k + 1, v, degree_[v]);
        return below * lastColumn(k + 1, v, degree_[v]) + lastColumnStates(k + 1, v) * (pairStates_ - 1);
    }
    if (w_ == 3) return countColumnOne(k + 1);
    return completions(0, 0, 0);
}

std::uint64_t ChunkWalk::subtreeColourings(std::span<const std::int32_t> prefix) {
    for (int k = L_ - 1; k >= 0; --k)
        if (value_[k] != 0) unplace(k);
    const int k = static_cast<int>(prefix.size()) - 1;
    for (int i = 0; i <= k; ++i) place(i, prefix[i]);
    const std::uint64_t count = countFrom(k);
    for (int i = k; i >= 0; --i) unplace(i);
    started_ = done_ = inPairs_ = false;
    return count;
}

bool ChunkWalk::stepPairs() {
    auto at = [this](int e, int t) -> std::int32_t& {
        return pairNodes_[static_cast<std::size_t>(e) * 2 + t];
    };
    for (int c = 1; c >= 0; --c)
        for (int e = pairs_ - 1; e >= 0; --e) {
            if (at(e, c) >= pairBound_[static_cast<std::size_t>(e) * 2 + c]) continue;
            ++at(e, c);
            for (int f = e + 1; f < pairs_; ++f) {
                if (c == 0) {
                    at(f, 0) = at(e, 0);
                    at(f, 1) = at(f, 0);
                } else {
                    at(f, 1) = std::max(at(e, 1), at(f, 0));
                }
            }
            return true;
        }
    return false;
}

void ChunkWalk::write(std::span<std::int32_t> j) const {
    for (int e = 0; e < m_; ++e) {
        std::int32_t* row = &j[static_cast<std::size_t>(e) * w_];
        row[0] = a_[e];
        for (int c = 1; c < w_; ++c) row[c] = value_[static_cast<std::size_t>(c - 1) * m_ + e];
    }
    for (int e = 0; e < pairs_; ++e) {
        std::int32_t* row = &j[static_cast<std::size_t>(m_ + e) * w_];
        row[0] = pairNodes_[static_cast<std::size_t>(e) * 2];
        row[1] = pairNodes_[static_cast<std::size_t>(e) * 2 + 1];
        row[2] = 0;
    }
}

int ChunkWalk::next(std::span<std::int32_t> j, std::uint64_t& skipped, Fault* fault) {
    if (done_) return 0;
    if (started_ && scratch::injectedFailure("jf")) {
        setFault(fault, "Error in nextgraph", "No memory for jf");
        return -1;
    }
    if (inPairs_) {
        if (stepPairs()) {
            write(j);
            return 1;
        }
        inPairs_ = false;
    }
    int k = 0;
    bool raise = false;
    if (!started_) {
        started_ = true;
        if (deadChunk_) {
            skipped += countFrom(-1);
            done_ = true;
            return 0;
        }
    } else {
        k = L_ - 1;
        raise = true;
    }
    for (;;) {
        // A chunk of many edges can hold long stretches without a graph that is walked.
        stoppoint();
        if (raise) {
            if (k < 0) {
                done_ = true;
                return 0;
            }
            if (value_[k] >= bound_[k]) {
                unplace(k);
                --k;
                continue;
            }
            place(k, value_[k] + 1);
        } else {
            if (k == L_) {
                if (pairs_ > 0) {
                    // Every state of the pair edges, but the first when the full edges leave a gap.
                    std::fill(pairNodes_.begin(), pairNodes_.end(), 1);
                    if (gapFree() || stepPairs()) {
                        inPairs_ = true;
                        write(j);
                        return 1;
                    }
                } else if (gapFree() && liveLeaf(skipped)) {
                    write(j);
                    return 1;
                }
                k = L_ - 1;
                raise = true;
                continue;
            }
            place(k, minimum(k));
        }
        if (prune_ && dead(k)) {
            skipped += countFrom(k);
            raise = true;
            continue;
        }
        ++k;
        raise = false;
    }
}

}  // namespace kalvira
