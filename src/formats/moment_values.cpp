/*
 * Writes the moment-values template and reads filled-in files back in the same layout.
 * formatMomentValues builds the whole text in memory, and writemomentvalues hands it to a
 * ReplacingFile that is committed only after the write. readMomentValuesFile walks the layout the
 * template has: per component, the index labels are checked against the expected base-D digits,
 * then each place is visited. A "r" gives no value; a number is passed to the sink with its moment
 * key (exponents first, then index values) and its place.
 */
#include "formats/moment_values.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <new>

#include "core/file_ptr.h"
#include "core/generation_parameters.h"
#include "core/output_file.h"
#include "formats/text_output.h"

namespace kalvira::formats {

using detail::appendf;

std::string formatMomentValues(Dimensionality dimensionality, int inputContravariantRank,
                               int inputCovariantRank, int m) {
    const int D = outerDim(dimensionality);
    const int blocks = innerDim(dimensionality) == 3 ? m + 1 : 1;
    const int n = m + 1;
    const int q = inputContravariantRank + inputCovariantRank;
    long long components = 1;
    // Components are D to the power of the total rank; for example, D = 3 with ranks 1 and 1 gives
    // 9.
    for (int i = 0; i < q; ++i) components *= D;

    std::string out;
    appendf(out, "dimensions=%d, contravariant=%d, covariant=%d, maxorder=%d\n", D, inputContravariantRank,
            inputCovariantRank, m);
    // The block of places is the same for every component, so it is built once: n rows of n "r "
    // entries and a closing empty line.
    std::string block;
    for (int row = 0; row < n; ++row) {
        for (int k = 0; k < n; ++k) block += "r ";
        block += '\n';
    }
    block += '\n';
    for (long long c = 0; c < components; ++c) {
        long long rest = c;
        // The digits of c are taken least significant first. With D = 3 and ranks 1 and 1, c = 5
        // gives i0=2 then j0=1.
        for (int i = 0; i < q; ++i) {
            const int v = static_cast<int>(rest % D);
            rest /= D;
            if (i < inputContravariantRank)
                appendf(out, "i%d=%d ", i, v);
            else
                appendf(out, "j%d=%d ", i - inputContravariantRank, v);
        }
        out += "\n\n";
        for (int b = 0; b < blocks; ++b) out += block;
    }
    return out;
}

int writemomentvalues(const std::string& fileName, Dimensionality dimensionality, int inputContravariantRank,
                      int inputCovariantRank, int m, int* error) {
    ReplacingFile out(fileName);
    if (!out.open()) {
        if (error) *error = out.error();
        return -1;
    }
    out.write(formatMomentValues(dimensionality, inputContravariantRank, inputCovariantRank, m));
    if (!out.commit()) {
        if (error) *error = out.error();
        return -2;
    }
    return 0;
}

bool readMomentValuesFile(const std::string& fileName, int dIn, int p, int q, bool withTexts,
                          const MomentValueSink& take) {
    FilePtr fp(std::fopen(fileName.c_str(), "r"));
    if (!fp) return false;
    int D = 0, NC = 0, NV = 0, M = 0;
    if (std::fscanf(fp.get(), "dimensions=%d, contravariant=%d, covariant=%d, maxorder=%d", &D, &NC, &NV,
                    &M) != 4)
        return false;
    // A file for another field, another outer space or of an absurd size is not read.
    if ((D != 2 && D != 3) || NC != p || NV != q || NC < 0 || NV < 0 || M < 0 || M > 32767 ||
        (dIn != 2 && dIn != 3) || dIn + p + q > 64)
        return false;
    const int labels = NC + NV;
    long long components = 1;
    for (int i = 0; i < labels; ++i) {
        components *= D;
        // The bound is tested after each multiplication, so components never overflows. With D =
        // 3, nineteen labels already exceed 2^30 and the file is refused.
        if (components > (1LL << 30)) return false;
    }
    // The block count follows dIn, the caller's inner dimension, not the D in the file's header.
    const int blocks = dIn == 2 ? 1 : M + 1;
    std::int32_t key[64];
    try {
        for (long long c = 0; c < components; ++c) {
            long long rest = c;
            for (int n = 0; n < labels; ++n) {
                const int digit = static_cast<int>(rest % D);
                rest /= D;
                const bool contra = n < NC;
                const int number = contra ? n : n - NC;
                int a = -1, b = -1;
                // The leading space in the format skips any white space, line ends included,
                // before each label.
                if (std::fscanf(fp.get(), contra ? " i%d=%d" : " j%d=%d", &a, &b) != 2) return false;
                // Labels must come in the template's order with the template's digits; any other
                // label refuses the file.
                if (a != number || b != digit) return false;
                key[dIn + n] = digit;
            }
            for (int blk = 0; blk < blocks; ++blk) {
                for (int j = 0; j <= M; ++j) {
                    for (int k = 0; k <= M; ++k) {
                        int ch;
                        do {
                            ch = std::fgetc(fp.get());
                            if (ch == EOF) return false;
                        } while (!std::isdigit(ch) && ch != 'r');
                        // An 'r' fills its place without calling take.
                        if (ch == 'r') continue;
                        std::ungetc(ch, fp.get());
                        double x = 0.0;
                        // The position before the number lets the exact characters be read back
                        // afterwards. The fread after the seek ends at the same place, just past
                        // the number.
                        const long start = withTexts ? std::ftell(fp.get()) : 0;
                        if (std::fscanf(fp.get(), "%lg", &x) != 1 || !std::isfinite(x)) return false;
                        std::string text;
                        if (withTexts) {
                            // The characters the number was read from.
                            const long end = std::ftell(fp.get());
                            if (start < 0 || end < start || end - start > 4096) return false;
                            text.resize(static_cast<std::size_t>(end - start));
                            if (std::fseek(fp.get(), start, SEEK_SET) != 0 ||
                                std::fread(text.data(), 1, text.size(), fp.get()) != text.size())
                                return false;
                        }
                        // For dIn = 2 the key starts with row and column; for dIn = 3 it starts
                        // with block, row and column. The index digits stored above follow these.
                        if (dIn == 2) {
                            key[0] = j;
                            key[1] = k;
                        } else {
                            key[0] = blk;
                            key[1] = j;
                            key[2] = k;
                        }
                        // The component number fits in int because components was capped at 2^30.
                        take(key, x, withTexts ? &text : nullptr, {static_cast<int>(c), blk, j, k});
                    }
                }
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace kalvira::formats
