#pragma once
// Reading invariant and graph files into a list (the `invlc` nodes of the eliminations) with the
// eliminations' checks and messages (the formats themselves are in formats/records.h), and the
// helpers that describe one invariant (weight, factor orders, components, proportional terms).
//
// The record reader is split into steps so that both eliminations can drive it in their own order:
//   openinvariantreader -> { atinvariantfileend, findinvariantheader, readinvariantbody }*
// readinvariantlist is the loop of the reducibility elimination: progress and stop poll per record,
// extremes of term 0, and the duplicate test (an invariant that is a multiple of an earlier one is
// dropped).
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/file_ptr.h"
#include "core/generation_parameters.h"
#include "core/progress_reporter.h"
#include "formats/records.h"
#include "generation/invariant.h"

namespace kalvira {

// Records that an invariant equals coefficient x (product of the invariants pa[0]-1, pa[1]-1).
struct ProductDescriptor {
    int count = 2;
    std::vector<int> pa;  // list numbers plus 1 of the factors
    double coefficient = 1.0;
};

// One node of the list read from an invariant file (or a product appended to it).
struct invlc {
    int id = 0;  // list number, 0 for the first node
    Invariant inv;
    std::vector<ProductDescriptor> pa;  // empty: not (equal to) a product
    int components = 1;                 // number of result components (true count, see resultcomponents)
    bool hasGraph = false;              // a graph record was read for it (possibly with no edges)
};
using InvlcList = std::vector<invlc>;

// Captions of the reader's messages; the dependence elimination passes its own.
struct ReaderCaptions {
    std::string error = "Error in reducibility test";
    std::string warning = "Warning in reducibility test";
};

// State of one reading run over an invariant file and (optionally) its graph file.
struct InvariantFileReader {
    FilePtr inv, graph;
    std::string invariantFile, graphFile;
    long long invariantSize = 0;  // bytes of the invariant file
    GenerationParameters params;  // dimensionality, ranks and transformation complete the headers
    int edgeWidth = 2;            // graph rows per record
    ReaderCaptions captions;
    int records = 0;    // headers found so far (the one-based number of the current record)
    int openErrno = 0;  // errno of a failed open of the invariant file
};

// Largest field rank (contraRank + coRank) the reader accepts in a header (edges and factors: see
// formats/records.h, the result rank: maxResultRank); larger ones are refused as damaged.
constexpr int kMaxReaderFieldRank = 64;

// Opens the invariant file (returns -1 with rd.openErrno set and shows nothing when it cannot be
// opened) and, when graphFile is not empty, the graph file; a graph file that cannot be opened gives
// the warning "The file '%s' with graphs cannot be open." and the reading goes on without graphs.
// A graph file that starts with "CA" is read from its third character.
int openinvariantreader(InvariantFileReader& rd, const std::string& invariantFile,
                        const std::string& graphFile, const GenerationParameters& p, ProgressReporter& r,
                        const ReaderCaptions& captions = ReaderCaptions());

// True when only white space is left in the invariant file.
bool atinvariantfileend(InvariantFileReader& rd);

// Finds the next header (the first line with at least 3 integers within 100 lines), completes it from
// the parameters and validates it. Returns 1 with the nine header numbers set in inv (no data yet),
// 0 when the records have ended (end of file, a header with no data after it, or 100 lines without a
// header: a warning then says where the reading stopped), -1 after a refused header (message shown).
int findinvariantheader(InvariantFileReader& rd, ProgressReporter& r, Invariant& inv);

// Reads the terms of the record whose header findinvariantheader just gave, and its graph entries
// when a graph file is open (*graphRead tells whether it was). Returns 0, or -1 after a message
// (damaged entry or no memory).
int readinvariantbody(InvariantFileReader& rd, ProgressReporter& r, Invariant& inv,
                      bool* graphRead = nullptr);

// Whether a record read with the parameters p can stand in a sequence of their family: the
// dimensions and the ranks of the field are the family's, the ranks of the result at most the
// family's, the edges at most p.edgeCount (when it is above 0), and its terms are those of one graph:
// every term uses the same number of edge ends (moment orders plus the field's index ends), at most
// edges x slots per edge and at least two per edge (one per free edge of the result) of them, and
// at most one factor uses none. Returns an empty text or the
// reason. The product list grows with every record, so the reducibility elimination refuses a
// record that no generation of the family writes.
std::string familyproblem(const Invariant& inv, const GenerationParameters& p);

// Extremes of the list that the completeness test and the product list need.
struct ListExtremes {
    int tested = 0;  // invariants read, duplicates included
    int largestWeight = 0;
    int largestDegree = 0;
    int largestCoRank = 0;
    int largestFactorOrder = 0;
    int smallestFactorOrder = 0;
    int factorWidth = 0;         // of the last invariant read
    bool graphFileRead = false;  // the graph file was opened
};

// Reads the whole invariant file (and graph file) into list, dropping every invariant that is a
// multiple of an earlier one (coefficients within 1e-7 after scaling). Returns 0, or -1 after a
// stop or a failure (message shown; list and extremes are then unspecified). An invariant file
// that cannot be opened gives "The file '%s' cannot be open.". With checkFamily, a record for which
// familyproblem finds a reason ends the reading with "The invariant n. %d in the file '%s' cannot
// occur in this sequence: <reason>.".
int readinvariantlist(const std::string& invariantFile, const std::string& graphFile,
                      const GenerationParameters& p, ProgressReporter& r, InvlcList& list, ListExtremes& ext,
                      bool checkFamily = false);

// Factor orders of term 0 (zeros when the invariant has no terms), the weight (their sum) and the
// largest of them.
std::vector<int> termzeroorders(const Invariant& inv);
int invariantweight(const Invariant& inv);
int largestfactororder(const Invariant& inv);

// The number of result components of a tensor-valued invariant: innerDim^r when innerDim equals
// outerDim; for a mixed dimensionality, the product over the free edges of the graph (pg) of innerDim
// for a coordinate free end and outerDim for a contravariant or covariant one; outerDim^r when the
// graph does not tell (no graph, or its free edges do not match the ranks).
int resultcomponents(const Invariant& inv);

// Coefficient test of the duplicate and product look-ups, assuming equal terms counts: the
// coefficients of b are those of a times a constant within tol, |a(s) b(t) - b(s) a(t)| <= tol for
// every term t, s being the first term where a or b is non-zero (0 for ordinary invariants). When
// one of a(s), b(s) is zero and the other not, they do not match; two all-zero lists match.
// *ratio (when given) receives a(s) / b(s) (1 when both are all zero). Whole-number coefficients
// below 2^63 are compared exactly when tol < 1 (their cross products are whole numbers).
bool proportionalcoefficients(const Invariant& a, const Invariant& b, double tol, double* ratio = nullptr);

// Hash of the header numbers that must be identical plus every factor entry (not the coefficients).
// withOuterDim adds outerDim (product look-up); the duplicate test of the reader leaves it out.
std::uint64_t invariantkeyhash(const Invariant& inv, bool withOuterDim);

// Index of list members by invariantkeyhash, for the duplicate and product look-ups without a scan
// of the whole list. Buckets keep the members in insertion order.
struct InvariantIndex {
    bool withOuterDim = false;
    std::unordered_map<std::uint64_t, std::vector<int>> buckets;
    void add(std::uint64_t key, int member) { buckets[key].push_back(member); }
    const std::vector<int>* find(std::uint64_t key) const {
        auto it = buckets.find(key);
        return it == buckets.end() ? nullptr : &it->second;
    }
};

}  // namespace kalvira
