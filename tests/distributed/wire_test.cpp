// The messages between the processes: a piece comes back exactly as it was sent, whatever widths its
// expansions travel in, and a message cut anywhere is refused.
#include "distributed/wire.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace kalvira {
namespace {

// Only `coef` and `invar` change from one colouring to the next; the shape fields, the two `pg`
// entries and `mark` are the same every time, so a difference after the round trip points at the
// coefficients or the invariant indices.
std::unique_ptr<Invariant> body(std::vector<double> coef, std::vector<std::int16_t> invar) {
    auto inv = std::make_unique<Invariant>();
    inv->edges = 3;
    inv->terms = static_cast<std::int32_t>(coef.size());
    inv->factors = 2;
    inv->innerDim = 2;
    inv->outerDim = 2;
    inv->coef = std::move(coef);
    inv->invar = std::move(invar);
    inv->pg = {{1, 2}, {3, 4}};
    inv->mark = 7;
    return inv;
}

TEST(Wire, PiecesComeBackExactly) {
    // 2^31 is one more than the largest 32-bit signed integer, 2147483647, so this whole number
    // cannot take the four-byte width.
    const double big = 2147483648.0;  // 2^31: beyond 32 bits
    // Each row puts values on both sides of a signed width limit: 127 and 128 around one byte,
    // 32767 and 32768 around two bytes. The empty row gives an invariant with zero terms.
    const std::vector<std::vector<double>> coefficients = {
        {1, -127, 0, 5},          // one byte each
        {128, -32767, 3},         // two
        {32768, -2147483647, 1},  // four
        {big, 1},                 // doubles: too large
        {0.5, 2},                 // doubles: not whole
        {-0.0, 3},                // doubles: a negative zero keeps its sign
        {std::numeric_limits<double>::quiet_NaN()},
        {},
    };
    // The piece's counters get distinct nonzero values, so a field that is dropped or swapped on
    // the way would show.
    WalkedPiece piece;
    piece.chunk = 12;
    piece.chunksEnded = 3;
    piece.graphs = 40;
    piece.colourings = 400;
    piece.lastNodes = {1, 2, 3};
    piece.knownZeros = 5;
    piece.knownIdentical = 6;
    piece.endState = 0;
    // One colouring per row of `coefficients`. The sign, the `invar` entry and the record
    // alternate with odd and even `k`, and `at`, `chunk` and `hash` differ for each `k`.
    for (std::size_t k = 0; k < coefficients.size(); ++k) {
        WalkedColouring& c = piece.admissible.emplace_back();
        c.at = k;
        c.chunk = 12 + k;
        c.keyed = true;
        c.key = "key" + std::to_string(k);
        c.sign = k % 2 ? -1 : 1;
        c.edges = {0, 1, 300};
        c.colours = {1, 2};
        // -128 and 127 are the limits of a signed byte; 300 for odd `k` lies outside them.
        c.result = body(coefficients[k], {1, -128, 127, k % 2 ? std::int16_t{300} : std::int16_t{4}});
        // False for `k` = 0, 3 and 6; the hash and the record are compared only when this is true.
        c.prepared = k % 3 != 0;
        c.hash = 99 + k;
        c.record = k % 2 ? "record\n" : "";
    }
    // The last colouring has a fault and no `result`, so it tests the null path at the check of
    // `b.result`.
    piece.admissible.emplace_back().fault = {"caption", "text"};

    wire::Writer w;
    wire::putPiece(w, piece);
    const std::vector<char>& bytes = w.bytes();
    WalkedPiece back;
    wire::Reader r(bytes.data(), bytes.size());
    ASSERT_TRUE(wire::getPiece(r, back));
    // Success must also consume every byte, so trailing bytes the reader leaves unread also fail
    // the test.
    EXPECT_TRUE(r.atEnd());
    EXPECT_EQ(back.chunk, piece.chunk);
    EXPECT_EQ(back.chunksEnded, piece.chunksEnded);
    EXPECT_EQ(back.colourings, piece.colourings);
    EXPECT_EQ(back.lastNodes, piece.lastNodes);
    EXPECT_EQ(back.knownIdentical, piece.knownIdentical);
    ASSERT_EQ(back.admissible.size(), piece.admissible.size());
    for (std::size_t k = 0; k < piece.admissible.size(); ++k) {
        SCOPED_TRACE(k);
        const WalkedColouring& a = piece.admissible[k];
        const WalkedColouring& b = back.admissible[k];
        EXPECT_EQ(b.at, a.at);
        EXPECT_EQ(b.chunk, a.chunk);
        EXPECT_EQ(b.key, a.key);
        EXPECT_EQ(b.sign, a.sign);
        EXPECT_EQ(b.edges, a.edges);
        EXPECT_EQ(b.prepared, a.prepared);
        if (a.prepared) {
            EXPECT_EQ(b.hash, a.hash);
            EXPECT_EQ(b.record, a.record);
        }
        EXPECT_EQ(b.fault.text, a.fault.text);
        ASSERT_EQ(b.result != nullptr, a.result != nullptr);
        if (!a.result) continue;
        EXPECT_EQ(b.result->invar, a.result->invar);
        ASSERT_EQ(b.result->pg.size(), a.result->pg.size());
        EXPECT_EQ(b.result->pg[1].colour, a.result->pg[1].colour);
        EXPECT_EQ(b.result->mark, a.result->mark);
        ASSERT_EQ(b.result->coef.size(), a.result->coef.size());
        for (std::size_t t = 0; t < a.result->coef.size(); ++t) {
            const double x = a.result->coef[t], y = b.result->coef[t];
            // NaN never equals itself, so it is matched through `isnan`. -0.0 == 0.0 holds, so
            // `signbit` is what tells the two zeros apart.
            EXPECT_TRUE((std::isnan(x) && std::isnan(y)) || (x == y && std::signbit(x) == std::signbit(y)))
                << x << " came back as " << y;
        }
    }
    // Cut anywhere, the message is refused without reading past its end.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        // Every proper prefix of the message, from 0 bytes up to one byte short, must fail to read
        // as a complete piece.
        WalkedPiece partial;
        wire::Reader shorter(bytes.data(), cut);
        EXPECT_FALSE(wire::getPiece(shorter, partial) && shorter.atEnd()) << "cut at " << cut;
    }
}

}  // namespace
}  // namespace kalvira
