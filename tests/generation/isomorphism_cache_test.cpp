// The isomorphism cache and the thread count change nothing that a run writes or counts.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/parallel.h"
#include "generation/canonical_form.h"
#include "generation/chunk_work.h"
#include "generation/generation_driver.h"
#include "generation/graph_walk.h"
#include "generation_test_util.h"
#include "support/test_support.h"

namespace kalvira {
namespace {

struct Output {
    std::string files;    // invariants, graphs, statistics block and moment-values template
    std::string records;  // invariants and graphs
    std::string statistics;
    GenerationCounters counters;
};

Output run(const GenerationParameters& p, bool cache, int threads, bool skipping = true) {
    setIsomorphismCache(cache);
    setThreadCount(threads);
    setSubtreeSkipping(skipping);
    test::TempDir dir;
    test::RecordingReporter reporter;
    const std::string t = dir / "t";
    Output out;
    EXPECT_EQ(allgraphs(reporter, t + ".txt", t + "g.txt", t + "_statistics.txt", t + "_momval.txt", p, 1,
                        &out.counters),
              0);
    EXPECT_TRUE(reporter.messages.empty());
    out.files = test::readFile(t + ".txt") + "|" + test::readFile(t + "g.txt") + "|" +
                test::readFile(t + "_statistics.txt") + "|" + test::readFile(t + "_momval.txt");
    out.records = test::readFile(t + ".txt") + "|" + test::readFile(t + "g.txt");
    out.statistics = reporter.lastStatistics();
    return out;
}

// FNV-1a, 64 bits.
std::uint64_t digest(const std::string& bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const unsigned char b : bytes) {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    return h;
}

class IsomorphismCacheRuns : public ::testing::Test {
  protected:
    void TearDown() override {
        setIsomorphismCache(true);
        setSubtreeSkipping(true);
        setThreadCount(0);
    }
};

struct Family {
    const char* name;
    Transformation transformation;
    Dimensionality dimensionality;
    int edges, minimumOrder;
    int contra = 0, co = 0, resultContra = 0, resultCo = 0, lower = 0, independent = 0, homogeneity = 2;
    int symmetric = 0;
};

GenerationParameters parameters(const Family& f) {
    GenerationParameters p =
        test::scalarParameters(f.transformation, f.dimensionality, f.edges, f.minimumOrder);
    p.inputContravariantRank = f.contra;
    p.inputCovariantRank = f.co;
    p.resultContravariantRank = f.resultContra;
    p.resultCovariantRank = f.resultCo;
    p.lowerRanksIncluded = f.lower;
    p.independentTransformations = static_cast<Transformations>(f.independent);
    p.homogeneity = static_cast<Homogeneity>(f.homogeneity);
    p.makeMomentValues = 1;
    if (f.symmetric) {
        p.symmetricField = 1;
        p.symmetricIndex1 = 1;
        p.symmetricIndex2 = 2;
    }
    return p;
}

// Every family the generation tests use, and more options: each run with the cache on and off, with
// skipping on and off, and on one and several threads must write the same bytes and count the same.
TEST_F(IsomorphismCacheRuns, SameFilesAndCountersForEveryFamily) {
    const Family families[] = {
        {"rotation 2D scalar", Transformation::Rotation, Dimensionality::Dim2D, 5, 1},
        {"rotation 2D only homogeneous", Transformation::Rotation, Dimensionality::Dim2D, 5, 1, 0, 0, 0, 0, 0,
         0, 0},
        {"rotation 2D prefer homogeneous", Transformation::Rotation, Dimensionality::Dim2D, 4, 1, 0, 0, 0, 0,
         0, 0, 1},
        {"affine 2D scalar", Transformation::Affine, Dimensionality::Dim2D, 6, 2},
        {"affine 2D zeros", Transformation::Affine, Dimensionality::Dim2D, 3, 0},
        {"rotation 3D scalar", Transformation::Rotation, Dimensionality::Dim3D, 4, 1},
        {"affine 3D scalar", Transformation::Affine, Dimensionality::Dim3D, 4, 2},
        {"rotation 2D vector, lower ranks", Transformation::Rotation, Dimensionality::Dim2D, 4, 1, 1, 0, 1, 0,
         1},
        {"affine 2D mixed field, tensor result", Transformation::Affine, Dimensionality::Dim2D, 3, 0, 1, 1, 1,
         0, 1},
        {"affine 2D vector, result rank 1", Transformation::Affine, Dimensionality::Dim2D, 3, 1, 1, 0, 1, 0,
         0},
        {"affine 2D independent", Transformation::Affine, Dimensionality::Dim2D, 4, 1, 1, 1, 0, 0, 0, 1},
        {"rotation 2D symmetric tensor field", Transformation::Rotation, Dimensionality::Dim2D, 3, 0, 2, 0, 0,
         0, 0, 0, 2, 1},
        {"rotation 2D tensor field", Transformation::Rotation, Dimensionality::Dim2D, 3, 0, 2, 0, 0, 0, 0, 0},
        {"rotation 2D two free edges", Transformation::Rotation, Dimensionality::Dim2D, 3, 0, 0, 0, 2, 0, 0},
        {"affine A:2D,B:3D", Transformation::Affine, Dimensionality::Dim2D3D, 4, 1, 1, 0, 0, 0, 0, 1},
        {"affine A:3D,B:2D, free end", Transformation::Affine, Dimensionality::Dim3D2D, 3, 0, 1, 1, 1, 0, 1,
         1},
        {"rotation A:2D,B:3D vector", Transformation::Rotation, Dimensionality::Dim2D3D, 3, 0, 1, 0, 1, 0, 1,
         1},
        {"affine 3D covariant field", Transformation::Affine, Dimensionality::Dim3D, 3, 1, 0, 1},
        {"affine 3D mixed field", Transformation::Affine, Dimensionality::Dim3D, 3, 1, 1, 1},
    };
    for (const Family& f : families) {
        const GenerationParameters p = parameters(f);
        const Output plain = run(p, false, 1, false);
        EXPECT_GT(plain.counters.written, 0u) << f.name;
        struct Setting {
            bool cache;
            int threads;
            bool skipping;
        };
        for (const Setting s : {Setting{true, 1, true}, Setting{true, 3, true}, Setting{false, 2, true},
                                Setting{true, 2, false}}) {
            const Output other = run(p, s.cache, s.threads, s.skipping);
            EXPECT_EQ(other.files, plain.files)
                << f.name << " cache " << s.cache << " threads " << s.threads << " skipping " << s.skipping;
            EXPECT_EQ(other.statistics, plain.statistics) << f.name << " skipping " << s.skipping;
        }
    }
}

// The sizes that the cache and the threads must reproduce exactly, within a test's time.
TEST_F(IsomorphismCacheRuns, SameFilesOnTheLargerTables) {
    const Family families[] = {
        {"affine 2D", Transformation::Affine, Dimensionality::Dim2D, 7, 2},
        {"rotation 2D", Transformation::Rotation, Dimensionality::Dim2D, 6, 2},
        {"rotation 3D", Transformation::Rotation, Dimensionality::Dim3D, 5, 2},
        {"affine 3D", Transformation::Affine, Dimensionality::Dim3D, 4, 2},
    };
    for (const Family& f : families) {
        const GenerationParameters p = parameters(f);
        const Output plain = run(p, false, 2, false);
        const Output cached = run(p, true, 2, false);
        EXPECT_EQ(cached.files, plain.files) << f.name;
        EXPECT_EQ(cached.statistics, plain.statistics) << f.name;
        EXPECT_GT(cached.counters.identical, 0u) << f.name;
        for (const int threads : {1, 2}) {
            const Output skipping = run(p, true, threads, true);
            EXPECT_EQ(skipping.files, plain.files) << f.name << " skipping, threads " << threads;
            EXPECT_EQ(skipping.statistics, plain.statistics) << f.name << " skipping, threads " << threads;
        }
    }
}

// The affine 2D scalar table (minimum order 2) with skipping: up to 8 edges, on one and two threads,
// against the walk over every graph; at 9 and 10 edges (whose full walk takes minutes in the
// checked builds) against the counters and the digest of the invariant and graph files that the
// full walk gave (28076076 graphs at 10 edges, recorded from the program before skipping existed).
TEST_F(IsomorphismCacheRuns, AffineTableToTenEdgesWithSkipping) {
    for (int edges = 1; edges <= 8; ++edges) {
        const GenerationParameters p =
            parameters({"affine 2D", Transformation::Affine, Dimensionality::Dim2D, edges, 2});
        const Output all = run(p, true, 2, false);
        for (const int threads : {1, 2}) {
            const Output skipping = run(p, true, threads, true);
            EXPECT_EQ(skipping.files, all.files) << edges << " edges, threads " << threads;
            EXPECT_EQ(skipping.statistics, all.statistics) << edges << " edges, threads " << threads;
        }
    }
    struct Recorded {
        int edges;
        std::uint32_t graphs, zeros, identical, written;
        std::uint64_t digest;
    };
    for (const Recorded r : {Recorded{9, 3622616, 6236, 7863, 229, 0x48e28ea7355955ecull},
                             Recorded{10, 28076076, 19254, 50650, 1121, 0xdb96903eb1cc031full}}) {
        const GenerationParameters p =
            parameters({"affine 2D", Transformation::Affine, Dimensionality::Dim2D, r.edges, 2});
        const Output skipping = run(p, true, 2, true);
        EXPECT_EQ(skipping.counters.graphs, r.graphs) << r.edges;
        EXPECT_EQ(skipping.counters.zeros, r.zeros) << r.edges;
        EXPECT_EQ(skipping.counters.identical, r.identical) << r.edges;
        EXPECT_EQ(skipping.counters.written, r.written) << r.edges;
        EXPECT_EQ(digest(skipping.records), r.digest) << r.edges;
    }
}

// Runs of four edges and more enumerate in chunks on several threads. The writer takes the
// colourings in the order of one thread: the progress line shows graphs of that order, a poll
// follows every written invariant, and a stop leaves exactly the records before it.
TEST_F(IsomorphismCacheRuns, ChunkedEnumerationKeepsTheOrderOfOneThread) {
    const Family families[] = {
        {"affine 2D", Transformation::Affine, Dimensionality::Dim2D, 5, 2},
        {"affine 3D, triple and pair edges", Transformation::Affine, Dimensionality::Dim3D, 4, 1},
        {"rotation 2D vector, lower ranks", Transformation::Rotation, Dimensionality::Dim2D, 4, 1, 1, 0, 1, 0,
         1},
        {"affine 2D mixed field, vector result", Transformation::Affine, Dimensionality::Dim2D, 4, 1, 1, 1, 1,
         0},
        {"affine 3D vector field, lower ranks", Transformation::Affine, Dimensionality::Dim3D, 3, 1, 1, 0, 1,
         0, 1},
    };
    for (const Family& f : families) {
        const GenerationParameters p = parameters(f);
        std::vector<std::string> progress[2];
        std::string files[2];
        GenerationCounters counters[2];
        int polls = 0;
        for (int threads : {1, 2}) {
            setThreadCount(threads);
            test::TempDir dir;
            test::RecordingReporter reporter;
            const std::string t = dir / "t";
            ASSERT_EQ(allgraphs(reporter, t + ".txt", t + "g.txt", t + "_statistics.txt", t + "_momval.txt",
                                p, 1, &counters[threads - 1]),
                      0);
            progress[threads - 1] = reporter.progress;
            ASSERT_FALSE(progress[threads - 1].empty());
            progress[threads - 1].pop_back();  // "Done, elapsed time ..."
            files[threads - 1] = test::readFile(t + ".txt") + "|" + test::readFile(t + "g.txt");
            polls = reporter.polls;
        }
        EXPECT_EQ(files[1], files[0]) << f.name;
        // One thread shows and polls every colouring it walks; walking every graph, that is every
        // colouring, and the lines with skipping are some of those, in the same order.
        {
            setThreadCount(1);
            setSubtreeSkipping(false);
            test::TempDir dir;
            test::RecordingReporter reporter;
            const std::string t = dir / "t";
            GenerationCounters all;
            ASSERT_EQ(allgraphs(reporter, t + ".txt", t + "g.txt", t + "_statistics.txt", t + "_momval.txt",
                                p, 1, &all),
                      0);
            setSubtreeSkipping(true);
            reporter.progress.pop_back();
            EXPECT_EQ(reporter.progress.size(), all.graphs) << f.name;
            EXPECT_EQ(all.graphs, counters[0].graphs) << f.name;
            // Something is passed over in each family (graphs, or colourings of graphs with free
            // edges on the plain path).
            EXPECT_LT(progress[0].size(), reporter.progress.size()) << f.name;
            std::size_t at = 0;
            for (const std::string& line : progress[0]) {
                while (at < reporter.progress.size() && reporter.progress[at] != line) ++at;
                ASSERT_LT(at, reporter.progress.size()) << f.name << ": '" << line << "' out of order";
                ++at;
            }
        }
        // Several threads show graphs in the same order (a subsequence) and poll at least after
        // every written invariant.
        std::size_t at = 0;
        for (const std::string& line : progress[1]) {
            while (at < progress[0].size() && progress[0][at] != line) ++at;
            ASSERT_LT(at, progress[0].size()) << f.name << ": '" << line << "' out of order";
        }
        EXPECT_FALSE(progress[1].empty()) << f.name;
        EXPECT_GE(polls, static_cast<int>(counters[1].written)) << f.name;

        // Stops at the first, a middle and the last poll: the records written are a prefix of the
        // whole run's, counted as written, and no statistics block follows.
        for (const int stopAt : {1, polls / 2, polls}) {
            setThreadCount(2);
            test::TempDir dir;
            test::RecordingReporter reporter(stopAt);
            const std::string t = dir / "t";
            GenerationCounters stopped;
            EXPECT_EQ(allgraphs(reporter, t + ".txt", t + "g.txt", t + "_statistics.txt", t + "_momval.txt",
                                p, 1, &stopped),
                      -1);
            EXPECT_EQ(reporter.lastProgress(), "Cancelled");
            // A stopped run leaves the complete name alone and keeps its records under the partial one.
            EXPECT_FALSE(std::filesystem::exists(t + ".txt"));
            const std::string invariants = test::readFile(t + ".partial.txt");
            EXPECT_EQ(files[0].substr(0, invariants.size()), invariants) << f.name << " stop at " << stopAt;
            // Every record starts with an empty line.
            std::uint32_t records = !invariants.empty() && invariants[0] == '\n' ? 1 : 0;
            for (std::size_t i = 0; i + 1 < invariants.size(); ++i)
                if (invariants[i] == '\n' && invariants[i + 1] == '\n') ++records;
            EXPECT_EQ(records, stopped.written) << f.name << " stop at " << stopAt;
            EXPECT_LE(stopped.graphs, counters[0].graphs) << f.name;
            EXPECT_FALSE(std::filesystem::exists(t + "_statistics.txt"));
        }
    }
}

// A repeat of an invariant that a walker has recorded in its chunk or an earlier one goes without
// its record; an expansion in an earlier chunk (merged first, so perhaps the one written) makes it.
TEST(RecordNotes, AnEarlierChunkMakesTheRecord) {
    IsomorphismCache cache;
    EXPECT_TRUE(cache.noteRecorded(42, 5));
    EXPECT_FALSE(cache.noteRecorded(42, 5));
    EXPECT_FALSE(cache.noteRecorded(42, 7));
    EXPECT_TRUE(cache.noteRecorded(42, 3));
    EXPECT_FALSE(cache.noteRecorded(42, 4));
    EXPECT_TRUE(cache.noteRecorded(43, 9));
}

// A form that another process has expanded in a later chunk is left by an earlier colouring (the
// merge takes that expansion); a claim of this process for an earlier colouring stays its own.
TEST(ClaimMarks, AFormExpandedElsewhereIsLeftByEarlierColourings) {
    IsomorphismCache cache;
    cache.claimExpandedElsewhere("k", 120);
    EXPECT_FALSE(cache.claim("k", 100));
    EXPECT_FALSE(cache.claim("k", 140));
    EXPECT_TRUE(cache.claimedBefore("k", 130));
    // An earlier chunk's expansion elsewhere moves the mark back.
    cache.claimExpandedElsewhere("k", 90);
    EXPECT_FALSE(cache.claimedBefore("k", 90));
    EXPECT_TRUE(cache.claimedBefore("k", 91));

    EXPECT_TRUE(cache.claim("own", 80));
    cache.claimExpandedElsewhere("own", 120);
    EXPECT_FALSE(cache.claim("own", 85));
    EXPECT_TRUE(cache.claim("own", 50));  // not marked as expanded elsewhere: taken over

    ASSERT_TRUE(cache.insert("decided", 3));
    cache.claimExpandedElsewhere("decided", 10);
    EXPECT_FALSE(cache.claimedBefore("decided", 20));
    // A decided form is not marked again; the marks are not decisions, and the first value stays.
    EXPECT_FALSE(cache.claim("decided", 1));
    ASSERT_TRUE(cache.insert("own", 5));
    ASSERT_TRUE(cache.insert("own", 6));
    std::int32_t value = 0;
    EXPECT_TRUE(cache.find("own", value));
    EXPECT_EQ(value, 5);
    EXPECT_FALSE(cache.find("k", value));
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(cache.keyBytes(), std::string("decided").size() + std::string("own").size());
}

// A colouring of a form that this process expanded earlier in enumeration order (without a fault)
// is decided by that expansion, with its zero-ness; a later expansion, a claim taken over and a mark
// of another process's expansion leave the earliest one noted.
TEST(ClaimMarks, AnEarlierExpansionDecidesLaterColourings) {
    IsomorphismCache cache;
    bool zero = true;
    EXPECT_FALSE(cache.expandedBefore("k", 500, zero));
    EXPECT_TRUE(cache.claim("k", 100));
    EXPECT_FALSE(cache.expandedBefore("k", 500, zero));  // claimed, not expanded yet
    cache.expansionDone("k", 100, false);
    EXPECT_TRUE(cache.expandedBefore("k", 101, zero));
    EXPECT_FALSE(zero);
    EXPECT_FALSE(cache.expandedBefore("k", 100, zero));  // the expansion itself
    EXPECT_FALSE(cache.expandedBefore("k", 60, zero));   // an earlier colouring is not decided by it
    // Taken over by an earlier colouring, which expands too: the earliest expansion counts.
    EXPECT_TRUE(cache.claim("k", 60));
    cache.claimExpandedElsewhere("k", 40);
    EXPECT_TRUE(cache.expandedBefore("k", 101, zero));
    EXPECT_FALSE(cache.expandedBefore("k", 80, zero));
    cache.expansionDone("k", 60, false);
    cache.expansionDone("k", 300, false);
    EXPECT_TRUE(cache.expandedBefore("k", 80, zero));
    EXPECT_FALSE(cache.expandedBefore("k", 60, zero));

    cache.expansionDone("z", 7, true);  // a zero, without a claim of this process
    EXPECT_TRUE(cache.expandedBefore("z", 8, zero));
    EXPECT_TRUE(zero);

    // A decided form is the cache's: nothing more is noted.
    ASSERT_TRUE(cache.insert("d", 2));
    cache.expansionDone("d", 1, true);
    EXPECT_FALSE(cache.expandedBefore("d", 9, zero));
}

// Walks the chunks in order on the merge's own thread and hands on every expansion without its
// record, as a walker does when it takes an invariant for a repeat: the merge makes every record.
class RecordlessSource : public PieceSource {
  public:
    explicit RecordlessSource(const PieceSourceSetup& s)
        : p_(s.p),
          bounds_(s.bounds),
          cache_(s.cache),
          useCache_(s.useCache),
          rules_(s.rules),
          order_(s.p, s.bounds) {
        ChunkTask skipped;
        for (std::uint64_t k = 0; k < s.firstChunk; ++k) order_.next(skipped);
    }
    bool nextPiece(generation::detail::Piece& out, const std::function<bool()>&) override {
        while (pieces_.empty()) {
            ChunkTask task;
            if (!order_.next(task)) return false;
            EXPECT_TRUE(walkchunk(p_, bounds_, task, cache_, useCache_, rules_, [this](WalkedPiece&& piece) {
                pieces_.push_back(std::move(piece));
                return true;
            }));
        }
        for (WalkedColouring& c : pieces_.front().admissible) {
            recordsLeft += c.prepared ? 1 : 0;
            c.record.clear();
        }
        takeWalkedPiece(std::move(pieces_.front()), out);
        pieces_.pop_front();
        return true;
    }
    void stop() override {}
    static inline std::size_t recordsLeft = 0;

  private:
    const GenerationParameters& p_;
    const std::vector<std::int32_t>& bounds_;
    IsomorphismCache& cache_;
    bool useCache_;
    const WalkRules* rules_;
    ChunkOrder order_;
    std::deque<WalkedPiece> pieces_;
};

// The records that walkers leave to the merge (on its record thread) come out as a plain run
// writes them.
TEST_F(IsomorphismCacheRuns, RecordsLeftToTheMergeAreThoseOfAPlainRun) {
    const Family families[] = {
        {"affine 2D scalar", Transformation::Affine, Dimensionality::Dim2D, 7, 2},
        {"rotation 3D scalar", Transformation::Rotation, Dimensionality::Dim3D, 5, 1},
        {"affine 3D mixed field", Transformation::Affine, Dimensionality::Dim3D, 4, 1, 1, 1},
    };
    for (const Family& f : families) {
        const GenerationParameters p = parameters(f);
        const Output plain = run(p, true, 1);
        RecordlessSource::recordsLeft = 0;
        setPieceSource([](const PieceSourceSetup& s) { return std::make_unique<RecordlessSource>(s); });
        const Output merged = run(p, true, 1);
        setPieceSource({});
        EXPECT_GE(RecordlessSource::recordsLeft, plain.counters.written) << f.name;
        EXPECT_EQ(merged.files, plain.files) << f.name;
        EXPECT_EQ(merged.statistics, plain.statistics) << f.name;
    }
}

}  // namespace
}  // namespace kalvira
