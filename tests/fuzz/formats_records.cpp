// The record readers of the formats module on their own: headers (found and completed in the family
// of the input's last bytes, see fuzz_support.h), terms with double coefficients, graph entries and
// lettered graphs, the rest of the input being the file each of them reads.
#include <vector>

#include "formats/records.h"
#include "fuzz_support.h"

using namespace kalvira;

namespace {

// Refuses nothing, so that every term the input announces is read.
struct Everything {
    bool coefficient(int, double) const { return true; }
    bool entry(int, int, long long) const { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::inFolder("T.txt");
    const fuzz::FamilyInput in = fuzz::splitFamily(data, size);
    fuzz::writeInput(path, in.data, in.size);
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return 0;
    const GenerationParameters& p = in.p;
    for (int record = 0; record < 64; ++record) {
        RecordHeader h;
        if (findrecordheader(f, h) != HeaderSearch::Found) break;
        completeheader(h, recordfamily(p));
        Invariant inv;
        // Only headers that a reader could accept are read on: small, non-negative counts.
        bool small = true;
        for (long long v : h.numbers) small = small && v >= 0 && v <= 64;
        if (!small || h.numbers[3] < 2 || h.numbers[3] > 3) continue;
        setinvariantheader(inv, h);
        inv.coef.assign(static_cast<std::size_t>(inv.terms), 0.0);
        inv.invar.assign(static_cast<std::size_t>(inv.terms) * inv.termWidth(), 0);
        FileNumbers numbers{f};
        Everything all;
        readrecordterms(numbers, inv.terms, inv.termWidth(), inv.coef.data(), inv.invar.data(), all);
    }
    std::rewind(f);
    skipgraphfileprefix(f);
    GraphSlot slot;
    for (int entry = 0; entry < 4096; ++entry) {
        const GraphEntry e = readgraphentry(f, slot, entry % 2 == 0 ? kGraphEntrySkip : -1);
        if (e == GraphEntry::End || e == GraphEntry::CutShort) break;
    }
    std::rewind(f);
    LetteredGraph graph;
    for (int g = 0; g < 64 && readletteredgraph(f, graph) == LetteredRead::Ok; ++g) {
    }
    std::fclose(f);
    return 0;
}
