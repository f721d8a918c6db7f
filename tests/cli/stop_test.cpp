// Stops inside the long steps: a generation of 24 edges on one and on several threads, the product
// test and the decompositions of reduce and independent. A stop ends the command with the stopped
// status and whole records; a stop request that is not confirmed changes nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <vector>

#include "core/file_names.h"
#include "core/generation_parameters.h"
#include "core/parallel.h"
#include "core/stop_poll.h"
#include "generation/checkpoint.h"
#include "generation/generation_driver.h"
#include "numerics/exact_rank.h"
#include "numerics/matrix.h"
#include "reducibility/helpers.h"
#include "reducibility/multiplication.h"
#include "reducibility/reduction_list.h"
#include "support/test_support.h"

namespace kalvira::test {

using formats::InvlcList;
namespace {

using namespace std::chrono_literals;

// A user who asks to stop `afterMs` after the command started (wall clock), as Ctrl-C or the
// window's stop would: the request is pending until a poll takes it, and the poll confirms it.
class LateStopReporter : public ProgressReporter {
  public:
    explicit LateStopReporter(int afterMs) : afterMs_(afterMs) {}
    void setProgress(const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        progress = text;
    }
    void setStatistics(const std::string&) override {}
    MessageAnswer showMessage(const std::string& caption, const std::string& text, MessageIcon,
                              MessageButtons) override {
        std::lock_guard<std::mutex> lock(mutex_);
        messages.push_back(caption + ": " + text);
        return MessageAnswer::Ok;
    }
    bool stopPending() const override { return requested() && !taken_.load(); }

    std::string progress;
    std::vector<std::string> messages;

  protected:
    bool askCancel(const std::string&) override {
        if (!requested() || taken_.load()) return false;
        taken_ = true;
        return true;
    }

  private:
    bool requested() const {
        return std::chrono::steady_clock::now() - start_ >= std::chrono::milliseconds(afterMs_);
    }

    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    const int afterMs_;
    std::atomic<bool> taken_{false};
    std::mutex mutex_;
};

// A user who keeps asking to stop and answers every question No.
class HesitantReporter : public RecordingReporter {
  public:
    bool stopPending() const override { return true; }
};

struct ThreadsReset {
    ~ThreadsReset() {
        setThreadCount(0);
        setCheckpointInterval(0);
    }
};

// Runs `command` on its own thread; a run that does not end within a minute is a hang, and the
// test program ends there (the run still uses the test's objects).
CommandStatus runGuarded(const std::function<CommandStatus()>& command) {
    auto run = std::async(std::launch::async, command);
    if (run.wait_for(60s) != std::future_status::ready) {
        ADD_FAILURE() << "the command did not stop within a minute";
        std::fprintf(stderr, "hang: the command did not stop within a minute\n");
        std::_Exit(1);
    }
    return run.get();
}

// A stopped generation leaves no complete files, and its partial files end with whole records:
// each is empty or ends with a line end, and the reader takes all of it.
void expectWholeRecords(const GenerationParameters& p) {
    const SequenceFiles files(p.nameTemplate);
    EXPECT_FALSE(std::filesystem::exists(files.invariants()));
    EXPECT_TRUE(std::filesystem::exists(files.partialInvariants()));
    const std::string invariants = files.partialInvariants(), graphs = files.partialGraphs();
    const std::string text = readFile(invariants), graphText = readFile(graphs);
    if (!text.empty()) {
        EXPECT_EQ(text.back(), '\n');
    }
    if (!graphText.empty()) {
        EXPECT_EQ(graphText.back(), '\n');
    }
    if (text.empty()) return;
    RecordingReporter r;
    InvlcList list;
    ListExtremes ext;
    EXPECT_EQ(readinvariantlist(invariants, graphs, p, r, list, ext), 0);
    EXPECT_TRUE(r.messages.empty()) << r.messages.front().text;
    EXPECT_FALSE(list.empty());
}

// One thread walks the chunks itself when the run saves checkpoints, else on the plain path.
TEST(Stop, EndsAGenerationOfTwentyFourEdgesOnOneAndOnSeveralThreads) {
    ThreadsReset reset;
    const std::pair<int, double> layouts[] = {{1, 0}, {1, 300}, {2, 0}};  // threads, checkpoint interval
    for (const auto& [threads, interval] : layouts) {
        for (bool addEdge : {false, true}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, checkpoints " + std::to_string(interval) +
                         (addEdge ? ", add-edge" : ", generate"));
            setThreadCount(threads);
            setCheckpointInterval(interval);
            TempDir dir;
            GenerationParameters p;
            p.nameTemplate = dir.str() + "/";
            std::string last;
            if (addEdge) {
                // The sequence up to 23 edges is an empty one (as a generation stopped at once leaves).
                p.edgeCount = 23;
                std::string name;
                FileNames previous;
                ASSERT_TRUE(makefilenames(p.nameTemplate, name, p, 23, previous));
                std::filesystem::create_directory(previous.outputFolder);
                writeFile(previous.nameTemplate + ".txt", "");
                writeFile(previous.nameTemplate + "g.txt", "");
            } else {
                p.edgeCount = 24;
            }
            LateStopReporter reporter(400);
            const CommandStatus status = runGuarded([&] {
                return addEdge ? addedge(p, last, AdditionalOptions(), reporter)
                               : startnewsequence(p, last, AdditionalOptions(), reporter);
            });
            EXPECT_EQ(status, CommandStatus::Cancelled);
            EXPECT_TRUE(reporter.cancelled());
            EXPECT_EQ(reporter.progress, "Cancelled");
            EXPECT_TRUE(reporter.messages.empty()) << reporter.messages.front();
            expectWholeRecords(p);
        }
    }
}

// At 64 edges the workers of two threads spend their time in nauty's search for canonical forms of
// highly symmetric graphs; a stop ends that search too.
TEST(Stop, EndsAGenerationOfSixtyFourEdgesOnTwoThreads) {
    ThreadsReset reset;
    setThreadCount(2);
    TempDir dir;
    GenerationParameters p;
    p.nameTemplate = dir.str() + "/";
    p.edgeCount = 64;
    std::string last;
    LateStopReporter reporter(300);
    const CommandStatus status =
        runGuarded([&] { return startnewsequence(p, last, AdditionalOptions(), reporter); });
    EXPECT_EQ(status, CommandStatus::Cancelled);
    EXPECT_EQ(reporter.progress, "Cancelled");
    expectWholeRecords(p);
}

// Helper threads leave their expansions for every stop request; when the user answers No the
// work is redone, so the files are those of an undisturbed run (on two threads, and on one that
// walks the chunks itself because it saves checkpoints).
TEST(Stop, RequestsThatAreNotConfirmedChangeNothing) {
    ThreadsReset reset;
    struct Case {
        const char* name;
        int edges, rank;  // a vector field's vector invariants: graphs with a free edge (in batches)
    } cases[] = {{"graphs without free edges, in chunks", 6, 0}, {"graphs with a free edge", 4, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, std::string> files[3];
        for (int run = 0; run < 3; ++run) {
            setThreadCount(run == 1 ? 2 : 1);
            setCheckpointInterval(run == 2 ? 300 : 0);
            TempDir dir;
            GenerationParameters p;
            p.nameTemplate = dir.str() + "/";
            p.edgeCount = c.edges;
            p.inputContravariantRank = c.rank;
            p.resultContravariantRank = c.rank;
            std::string last;
            HesitantReporter hesitant;
            RecordingReporter plain;
            RecordingReporter& reporter = run == 0 ? plain : hesitant;
            ASSERT_EQ(startnewsequence(p, last, AdditionalOptions(), reporter), CommandStatus::Done);
            for (const char* ending : {".txt", "g.txt"})
                files[run][ending] = readFile(p.nameTemplate + ending);
            EXPECT_FALSE(files[run][".txt"].empty());
        }
        EXPECT_EQ(files[0], files[1]);
        EXPECT_EQ(files[0], files[2]);
    }
}

// A reporter whose clock moves 200 ms at every reading and whose user has asked to stop.
class StoppingClockReporter : public RecordingReporter {
  public:
    StoppingClockReporter() : RecordingReporter(1) {}
    std::int32_t elapsedMilliseconds() override { return clockMs += 200; }
};

// Every long step of reduce and independent looks for a stop while it works.
TEST(Stop, EveryLongStepOfReduceAndIndependentIsSeen) {
    // Pseudo-random entries: the decompositions cannot finish early.
    auto fill = [](const Matrix& a) {
        std::uint64_t x = 88172645463325252ULL;
        for (std::size_t i = 1; i <= a.rows(); ++i)
            for (std::size_t j = 1; j <= a.cols(); ++j) {
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
                a[i][j] = static_cast<double>(x % 1000) / 7.0;
            }
    };
    // An invariant of 400 one-factor terms: its square has 160000 term products to sort.
    auto wide = [] {
        Invariant inv = makeInvariant({.edges = 1}, {});
        for (int t = 0; t < 400; ++t) {
            inv.coef.push_back(1.0 + t % 3);
            inv.invar.push_back(static_cast<std::int16_t>(t % 20));
            inv.invar.push_back(static_cast<std::int16_t>(t / 20));
        }
        inv.terms = 400;
        return inv;
    };
    const std::pair<const char*, std::function<void(ProgressReporter&)>> steps[] = {
        {"singular value decomposition",
         [&](ProgressReporter& r) {
             Matrix a(300, 300), v(300, 300);
             fill(a);
             std::vector<double> w(301);
             svdcmp(a.get(), 300, 300, w.data(), v.get(), 0, r);
         }},
        {"row echelon form",
         [&](ProgressReporter&) {
             Matrix a(600, 600);
             fill(a);
             double tol = -1.0;
             rref(a.get(), 600, 600, &tol, nullptr, nullptr);
         }},
        {"exact rank",
         [&](ProgressReporter&) {
             std::vector<double> a(600 * 600, 1.0);
             independentrowsinteger(a, 600, 600);
         }},
        {"product of two invariants",
         [&](ProgressReporter&) {
             const Invariant inv = wide();
             Invariant out;
             multiplyinvariants(inv, 1, inv, 1, out);
         }},
    };
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        StoppingClockReporter reporter;
        RunStop stop(reporter, "Stop operation ?");
        EXPECT_THROW(step(reporter), RunStopped);
        EXPECT_TRUE(reporter.cancelled());
        EXPECT_EQ(reporter.questions, std::vector<std::string>{"Stop operation ?"});
    }
}

}  // namespace
}  // namespace kalvira::test
