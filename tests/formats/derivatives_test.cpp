// The derivative file is written and read by formats alone: the text of a few records, byte for byte,
// and the same numbers read back; what a damaged term looks like to the reader.
#include "formats/derivatives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace kalvira {
namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

File textFile(const std::string& text) {
    std::FILE* f = std::tmpfile();
    std::fputs(text.c_str(), f);
    std::rewind(f);
    return {f, std::fclose};
}

std::string contents(std::FILE* f) {
    std::rewind(f);
    std::string text;
    for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
    return text;
}

TEST(DerivativeFormat, RecordsRoundTripByteForByte) {
    // Two terms of one 2D factor (width 2) written with w = 3 entries per factor, as a run whose
    // moments are wider writes them: the third entry is 0.
    Invariant di;
    di.edges = 0;
    di.terms = 2;
    di.factors = 1;
    di.innerDim = 2;
    di.coef = {2469134, -0.125};
    di.invar = {2, 0, 1, 1};
    const long long header[formats::kDerivativeHeaderNumbers] = {2, 3, 2, 1, 0, 0, 0};

    File f(std::tmpfile(), std::fclose);
    formats::writederivativeheader(f.get(), header);
    formats::writezeroderivative(f.get(), 4);
    formats::writederivative(f.get(), di, 3);
    EXPECT_EQ(contents(f.get()), "\n2 3 2 1 0 0 0 \n\n0 0 4 \n\n0 2 1 \n2469134 2 0 0 \n-0.125 1 1 0 \n");

    std::rewind(f.get());
    long long back[formats::kDerivativeHeaderNumbers];
    ASSERT_TRUE(formats::readderivativeheader(f.get(), back));
    EXPECT_TRUE(std::equal(back, back + 7, header));
    long long edges, terms, factors;
    ASSERT_TRUE(formats::readderivativerecord(f.get(), edges, terms, factors));
    EXPECT_EQ(terms, 0);
    EXPECT_EQ(factors, 4);
    ASSERT_TRUE(formats::readderivativerecord(f.get(), edges, terms, factors));
    EXPECT_EQ(edges, 0);
    EXPECT_EQ(terms, 2);
    EXPECT_EQ(factors, 1);
    for (int t = 0; t < 2; ++t) {
        double coef = 0;
        std::int16_t entries[3] = {9, 9, 9};
        ASSERT_TRUE(formats::readderivativeterm(f.get(), 1, 3, coef, entries));
        EXPECT_EQ(coef, di.coef[t]);
        EXPECT_EQ(entries[0], di.invar[2 * t]);
        EXPECT_EQ(entries[1], di.invar[2 * t + 1]);
        EXPECT_EQ(entries[2], 0);
    }
    EXPECT_FALSE(formats::readderivativerecord(f.get(), edges, terms, factors));
}

TEST(DerivativeFormat, DamagedTermsAreRefused) {
    struct Case {
        const char* text;
        bool read;
    } const cases[] = {
        {"1.5 -32768 32767\n", true},
        {"inf 0 0\n", false},    // a coefficient that is not finite
        {"1 0 32768\n", false},  // an entry beyond 16 bits
        {"1 0\n", false},        // an entry missing at the end of the file
        {"1 0 x\n", false},      // an entry that is not a number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        File f = textFile(c.text);
        double coef = 0;
        std::int16_t entries[2];
        EXPECT_EQ(formats::readderivativeterm(f.get(), 1, 2, coef, entries), c.read);
    }
}

}  // namespace
}  // namespace kalvira
