/*
 * Turns the values one process sends another into flat byte strings and back: the generation
 * parameters, a chunk task, and a walked piece with its admissible colourings and their
 * invariants. Each put function has a get partner that must read the same fields in the same
 * order, because nothing on the wire names a field. A get returns false as soon as a read runs
 * short or a tag byte (a width or a switch) holds a value its writer never writes. Lists of small
 * whole numbers and coefficients travel in the narrowest width that holds them exactly, behind a
 * byte that tells the reader which width follows.
 */
#include "distributed/wire.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace kalvira::wire {

namespace {

template <typename E>
void putEnum(Writer& w, E value) {
    // Enums travel as their underlying value widened to 32 bits, whatever type the enum is
    // declared with.
    w.put<std::int32_t>(static_cast<std::int32_t>(value));
}

template <typename E>
bool getEnum(Reader& r, E& value) {
    std::int32_t v = 0;
    if (!r.get(v)) return false;
    // The value read is cast without checking it against the enum's members.
    value = static_cast<E>(v);
    return true;
}

void putFault(Writer& w, const Fault& fault) {
    // Caption first, then text; getFault reads them in that order.
    w.putString(fault.caption);
    w.putString(fault.text);
}

bool getFault(Reader& r, Fault& fault) { return r.getString(fault.caption) && r.getString(fault.text); }

// The bodies of expansions are most of the bytes sent. Their coefficients are whole numbers of a
// few digits and their factor entries small, so each list travels in the narrowest width that
// holds every value exactly (a coefficient that is not a whole number, or a negative zero, keeps
// the whole list in doubles).
template <typename Narrow, typename T>
void putNarrow(Writer& w, const std::vector<T>& values) {
    // The count goes first as a 64-bit number, then the values back to back in `Narrow`. For
    // example, three coefficients of width 1 take 8 + 3 = 11 bytes.
    w.put<std::uint64_t>(values.size());
    char* out = w.extend(values.size() * sizeof(Narrow));
    for (T v : values) {
        const Narrow x = static_cast<Narrow>(v);
        // memcpy writes into the unaligned bytes that extend returned, which a cast pointer could
        // not safely do.
        std::memcpy(out, &x, sizeof x);
        out += sizeof x;
    }
}

template <typename Narrow, typename T>
bool getNarrow(Reader& r, std::vector<T>& values) {
    std::uint64_t n = 0;
    if (!r.get(n)) return false;
    // take checks that n values of this width are left before the resize, so a huge count from a
    // cut message fails instead of allocating memory for it.
    const char* in = r.take(n, sizeof(Narrow));
    if (!in) return false;
    values.resize(n);
    for (T& v : values) {
        Narrow x{};
        std::memcpy(&x, in, sizeof x);
        in += sizeof x;
        v = static_cast<T>(x);
    }
    return true;
}

// Small whole numbers (node numbers, colours, factor entries): one byte each on the wire when they
// all fit, else two.
template <typename T>
void putSmall(Writer& w, const std::vector<T>& values) {
    bool fits = true;
    // For example, {-5, 200} does not fit (200 > 127), so the list goes out as 16-bit values.
    for (T v : values) fits = fits && v >= -128 && v <= 127;
    w.put<std::int8_t>(fits ? 1 : 2);
    if (fits)
        putNarrow<std::int8_t>(w, values);
    else
        putNarrow<std::int16_t>(w, values);
}

template <typename T>
bool getSmall(Reader& r, std::vector<T>& values) {
    std::int8_t width = 0;
    if (!r.get(width)) return false;
    if (width == 1) return getNarrow<std::int8_t>(r, values);
    // Any width byte other than 1 or 2 makes the read fail.
    return width == 2 && getNarrow<std::int16_t>(r, values);
}

// The width (1, 2, 4 bytes, or 8 for doubles) that holds every coefficient exactly.
int coefficientWidth(const std::vector<double>& coef) {
    double largest = 0;
    for (double c : coef) {
        // NaN fails the first test because every comparison with NaN is false. A fraction fails
        // the trunc test. Negative zero must stay a double because it would turn into plain 0 as
        // an integer.
        if (!(std::fabs(c) <= 2147483647.0) || std::trunc(c) != c || (c == 0 && std::signbit(c))) return 8;
        largest = std::max(largest, std::fabs(c));
    }
    // For example, {3, -40, 130} has largest 130, which is over 127 but within 32767, so the width
    // is 2.
    return largest <= 127 ? 1 : largest <= 32767 ? 2 : 4;
}

void putInvariant(Writer& w, const Invariant& inv) {
    // Nine header numbers in a fixed order; getInvariant fills them through pointers in that same
    // order.
    const std::int32_t header[] = {inv.edges,      inv.terms,  inv.factors,          inv.innerDim,
                                   inv.contraRank, inv.coRank, inv.resultContraRank, inv.resultCoRank,
                                   inv.outerDim};
    for (std::int32_t v : header) w.put(v);
    const int width = coefficientWidth(inv.coef);
    // The width byte goes before the coefficients so that getCoefficients can choose the decoder
    // before reading any of them.
    w.put<std::int8_t>(static_cast<std::int8_t>(width));
    switch (width) {
        case 1:
            putNarrow<std::int8_t>(w, inv.coef);
            break;
        case 2:
            putNarrow<std::int16_t>(w, inv.coef);
            break;
        case 4:
            putNarrow<std::int32_t>(w, inv.coef);
            break;
        default:
            w.putVector(inv.coef);
    }
    // The invar entries are small whole numbers and take the one- or two-byte path. pg is sent at
    // full width.
    putSmall(w, inv.invar);
    w.putVector(inv.pg);
    w.put(inv.mark);
}

bool getCoefficients(Reader& r, std::vector<double>& coef) {
    std::int8_t width = 0;
    if (!r.get(width)) return false;
    switch (width) {
        case 1:
            return getNarrow<std::int8_t>(r, coef);
        case 2:
            return getNarrow<std::int16_t>(r, coef);
        case 4:
            return getNarrow<std::int32_t>(r, coef);
        case 8:
            return r.getVector(coef);
        // A width byte the writer never produces makes the read fail.
        default:
            return false;
    }
}

bool getInvariant(Reader& r, Invariant& inv) {
    std::int32_t* header[] = {&inv.edges,      &inv.terms,  &inv.factors,          &inv.innerDim,
                              &inv.contraRank, &inv.coRank, &inv.resultContraRank, &inv.resultCoRank,
                              &inv.outerDim};
    for (std::int32_t* v : header)
        if (!r.get(*v)) return false;
    // The order must match putInvariant: coefficients, then invar, pg and mark.
    return getCoefficients(r, inv.coef) && getSmall(r, inv.invar) && r.getVector(inv.pg) && r.get(inv.mark);
}

}  // namespace

void putParameters(Writer& w, const GenerationParameters& p) {
    putEnum(w, p.transformation);
    putEnum(w, p.dimensionality);
    // The switches travel as 32-bit 0 or 1, like the numbers around them.
    const int values[] = {p.inputContravariantRank,
                          p.inputCovariantRank,
                          p.resultContravariantRank,
                          p.resultCovariantRank,
                          p.edgeCount,
                          p.minimumMomentOrder,
                          int{p.lowerRanksIncluded},
                          int{p.makeMomentValues},
                          int{p.symmetricField},
                          p.symmetricIndex1,
                          p.symmetricIndex2};
    // Every number takes exactly four bytes, so getParameters can read the eleven fields through
    // one array of pointers.
    for (int v : values) w.put<std::int32_t>(v);
    putEnum(w, p.independentTransformations);
    putEnum(w, p.homogeneity);
}

bool getParameters(Reader& r, GenerationParameters& p) {
    if (!getEnum(r, p.transformation) || !getEnum(r, p.dimensionality)) return false;
    int lowerRanks = 0, momentValues = 0, symmetric = 0;
    int* values[] = {&p.inputContravariantRank,
                     &p.inputCovariantRank,
                     &p.resultContravariantRank,
                     &p.resultCovariantRank,
                     &p.edgeCount,
                     &p.minimumMomentOrder,
                     &lowerRanks,
                     &momentValues,
                     &symmetric,
                     &p.symmetricIndex1,
                     &p.symmetricIndex2};
    for (int* v : values) {
        std::int32_t x = 0;
        if (!r.get(x)) return false;
        *v = x;
    }
    // A switch that came through as anything but 0 or 1 makes the read fail.
    for (int v : {lowerRanks, momentValues, symmetric})
        if (v != 0 && v != 1) return false;
    p.lowerRanksIncluded = lowerRanks != 0;
    p.makeMomentValues = momentValues != 0;
    p.symmetricField = symmetric != 0;
    return getEnum(r, p.independentTransformations) && getEnum(r, p.homogeneity);
}

void putTask(Writer& w, const ChunkTask& task) {
    w.put(task.index);
    // m travels as 32 bits; getTask reads it into a temporary and only then assigns it to the
    // task.
    w.put<std::int32_t>(task.m);
    w.putVector(task.a);
}

bool getTask(Reader& r, ChunkTask& task) {
    std::int32_t m = 0;
    if (!r.get(task.index) || !r.get(m) || !r.getVector(task.a)) return false;
    task.m = m;
    return true;
}

void putPiece(Writer& w, const WalkedPiece& piece) {
    w.put(piece.chunk);
    w.put(piece.chunksEnded);
    w.put(piece.graphs);
    w.put(piece.colourings);
    w.putVector(piece.lastNodes);
    w.put(piece.knownZeros);
    w.put(piece.knownIdentical);
    w.put<std::int32_t>(piece.endState);
    putFault(w, piece.fault);
    w.put<std::uint64_t>(piece.admissible.size());
    for (const WalkedColouring& c : piece.admissible) {
        w.put(c.at);
        w.put(c.chunk);
        w.put(c.largestOrder);
        // One byte of flags: 1 keyed, 2 negative sign, 4 result present, 8 prepared, 16 borrows.
        // For example, a keyed colouring with sign -1 and a result gives 1|2|4 = 7.
        w.put<std::int8_t>(static_cast<std::int8_t>((c.keyed ? 1 : 0) | (c.sign < 0 ? 2 : 0) |
                                                    (c.result ? 4 : 0) | (c.prepared ? 8 : 0) |
                                                    (c.borrows ? 16 : 0)));
        // Optional fields follow only when their flag is set; getPiece tests the same bits to
        // decide whether to read them.
        if (c.keyed) w.putString(c.key);
        putSmall(w, c.edges);
        putSmall(w, c.colours);
        if (c.result) putInvariant(w, *c.result);
        if (c.prepared) {
            w.put(c.hash);
            w.putString(c.record);
        }
        putFault(w, c.fault);
    }
}

bool getPiece(Reader& r, WalkedPiece& piece) {
    std::int32_t endState = 0;
    std::uint64_t count = 0;
    // The header fields are read in the order putPiece wrote them, and the colouring count is read
    // last.
    if (!r.get(piece.chunk) || !r.get(piece.chunksEnded) || !r.get(piece.graphs) ||
        !r.get(piece.colourings) || !r.getVector(piece.lastNodes) || !r.get(piece.knownZeros) ||
        !r.get(piece.knownIdentical) || !r.get(endState) || !getFault(r, piece.fault) || !r.get(count))
        return false;
    piece.endState = endState;
    piece.admissible.clear();
    // The count is not checked against the bytes left; a cut message fails at the first read that
    // runs short.
    for (std::uint64_t k = 0; k < count; ++k) {
        WalkedColouring& c = piece.admissible.emplace_back();
        std::int8_t flags = 0;
        if (!r.get(c.at) || !r.get(c.chunk) || !r.get(c.largestOrder) || !r.get(flags)) return false;
        c.keyed = (flags & 1) != 0;
        // A sign is kept only as negative or not, so any positive sign comes back as 1.
        c.sign = (flags & 2) != 0 ? -1 : 1;
        if (c.keyed && !r.getString(c.key)) return false;
        if (!getSmall(r, c.edges) || !getSmall(r, c.colours)) return false;
        if ((flags & 4) != 0) {
            c.result = std::make_unique<Invariant>();
            if (!getInvariant(r, *c.result)) return false;
        }
        // The prepared bit counts only when a result was read, so without bit 4 no hash or record
        // is read.
        c.prepared = (flags & 8) != 0 && c.result;
        c.borrows = (flags & 16) != 0;
        if (c.prepared && (!r.get(c.hash) || !r.getString(c.record))) return false;
        if (!getFault(r, c.fault)) return false;
    }
    // ok() is still true when every read succeeded; bytes left over after the last colouring are
    // not looked at here.
    return r.ok();
}

}  // namespace kalvira::wire
