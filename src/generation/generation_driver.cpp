#include "generation/generation_driver.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#if defined(KALVIRA_HAVE_TBB)
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>
#endif

#include "core/file_names.h"
#include "core/output_file.h"
#include "generation/admissibility.h"
#include "generation/edge_colouring.h"
#include "generation/graph_enumeration.h"
#include "generation/invariant_files.h"
#include "generation/invariant_list.h"
#include "generation/one_graph.h"
#include "generation/stop_poll.h"

namespace kalvira {

namespace {

std::atomic<int> gThreads{0};

constexpr const char* kRunCaption = "Error in generation of invariants";
constexpr const char* kStopQuestion = "Stop operation ?";
constexpr std::size_t kMaxLineText = 255;

std::string cutText(std::string text) {
    if (text.size() > kMaxLineText) text.resize(kMaxLineText);
    return text;
}

// Runs job(0) .. job(count-1) on the run's threads: start() hands the work to the helper threads
// and returns at once, so that the caller can do other work meanwhile; finish() joins in and
// returns when every call is done. With one thread everything runs in finish().
class Workers {
  public:
    explicit Workers(int threads) : threads_(std::max(1, threads)) {
#if defined(KALVIRA_HAVE_TBB)
        if (threads_ > 1) arena_ = std::make_unique<oneapi::tbb::task_arena>(threads_);
#else
        for (int i = 1; i < threads_; ++i) pool_.emplace_back([this] { loop(); });
#endif
    }
    ~Workers() {
        finish();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : pool_) t.join();
    }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    void start(std::size_t count, std::function<void(std::size_t)> fn) {
        finish();
        auto job = std::make_shared<Job>();
        job->fn = std::move(fn);
        job->total = count;
        job_ = job;
        if (threads_ == 1 || count < 2) return;
#if defined(KALVIRA_HAVE_TBB)
        arena_->execute([this, job] {
            group_.run([job] {
                oneapi::tbb::parallel_for(std::size_t{0}, job->total, [&job](std::size_t i) { job->fn(i); });
                job->next.store(job->total);
                job->done.store(job->total);
            });
        });
        inArena_ = true;
#else
        {
            std::lock_guard<std::mutex> lock(mutex_);
            shared_ = job;
            ++generation_;
        }
        wake_.notify_all();
#endif
    }

    void finish() {
        if (!job_) return;
        std::shared_ptr<Job> job = std::move(job_);
#if defined(KALVIRA_HAVE_TBB)
        if (inArena_) {
            arena_->execute([this] { group_.wait(); });
            inArena_ = false;
            return;
        }
#endif
        work(*job);
        // Helpers that took an item are finishing it; idle helpers are not waited for.
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&job] { return job->done.load() == job->total; });
    }

  private:
    struct Job {
        std::function<void(std::size_t)> fn;
        std::size_t total = 0;
        std::atomic<std::size_t> next{0}, done{0};
    };

    void work(Job& job) {
        for (;;) {
            const std::size_t i = job.next.fetch_add(1);
            if (i >= job.total) return;
            job.fn(i);
            if (job.done.fetch_add(1) + 1 == job.total) {
                std::lock_guard<std::mutex> lock(mutex_);
                done_.notify_all();
            }
        }
    }
    void loop() {
        std::uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
            if (stop_) return;
            seen = generation_;
            std::shared_ptr<Job> job = shared_;
            lock.unlock();
            if (job) work(*job);
            job.reset();
            lock.lock();
        }
    }

    int threads_;
    std::shared_ptr<Job> job_;     // the caller's current job
    std::shared_ptr<Job> shared_;  // the job offered to the helpers
    std::vector<std::thread> pool_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::uint64_t generation_ = 0;
    bool stop_ = false;
#if defined(KALVIRA_HAVE_TBB)
    std::unique_ptr<oneapi::tbb::task_arena> arena_;
    oneapi::tbb::task_group group_;
    bool inArena_ = false;
#endif
};

// The walk through every graph and every colouring, in the program's order.
class Enumeration {
  public:
    explicit Enumeration(const GenerationParameters& p) : p_(p) {}

    // Sets up the arrays and the first graph with its first colouring. Returns 0, or -1 with the
    // message in `fault`.
    int start(Fault& fault) {
        w_ = edgeWidth(p_);
        const std::size_t slots = static_cast<std::size_t>(std::max(0, p_.edgeCount)) * w_;
        if (!scratch::take(j_, slots, "j")) {
            setFault(&fault, "Error in allgraphs", "No memory for j");
            return -1;
        }
        if (!scratch::take(jm_, slots, "jm")) {
            setFault(&fault, "Error in allgraphs", "No memory for jm");
            return -1;
        }
        if (!scratch::take(colours_, slots, "jc")) {
            setFault(&fault, "Error in allgraphs", "No memory for jc");
            return -1;
        }
        r_ = resultRank(p_);
        R_ = lowerRanksInEffect(p_) ? 0 : std::min(r_, std::max(0, p_.edgeCount));
        initialgraph(j_, jm_, colours_, p_.edgeCount, w_, R_, p_.transformation);
        // The first graph is examined whatever its first colouring gives.
        return firstcoloredge(j_, colours_, p_, &fault) < 0 ? -1 : 0;
    }

    // Steps to the next colouring: 1 when there is one, 0 when all are done, -1 after a failed
    // allocation (message in `fault`).
    int advance(Fault& fault) {
        int r = nextcoloredge(j_, colours_, p_, &fault);
        if (r != 0) return r;
        if (nextfreeedges(j_, p_.edgeCount, w_, R_) == 1) {
            r = firstcoloredge(j_, colours_, p_, &fault);
            if (r != 0) return r;
        }
        for (;;) {
            stoppoint();
            int g = nextgraph(j_, jm_, p_.edgeCount - R_, w_, nodeBound(p_), p_.transformation,
                              p_.dimensionality, &fault);
            if (g < 0) return -1;
            if (g == 0 && nextresultrank(j_, p_.edgeCount, w_, r_, R_) == 0) return 0;
            r = firstcoloredge(j_, colours_, p_, &fault);
            if (r != 0) return r;
        }
    }

    const std::vector<std::int32_t>& edges() const { return j_; }
    const std::vector<std::int32_t>& colours() const { return colours_; }

    // One "%hd " per edge with the node of its slot 0.
    std::string progressText() const {
        std::string text;
        char buffer[16];
        for (int e = 0; e < p_.edgeCount && text.size() < kMaxLineText; ++e) {
            const short node = static_cast<short>(j_[static_cast<std::size_t>(e) * w_]);
            text.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, static_cast<int>(node)).ptr);
            text += ' ';
        }
        return cutText(std::move(text));
    }

  private:
    const GenerationParameters& p_;
    int w_ = 2, r_ = 0, R_ = 0;
    std::vector<std::int32_t> j_, jm_, colours_;
};

// One examined colouring waiting to be tested and written in order.
struct Entry {
    std::string progress;
    bool admissible = false;
    int largestOrder = 0;
    std::vector<std::int32_t> edges, colours;
    std::unique_ptr<Invariant> result;
    Fault fault;
    bool interrupted = false;  // its expansion was left for a stop request (redone if not confirmed)
};

// Colourings enumerated ahead of the writer, and how the enumeration stood after the last one
// (1: more follow, 0: all done, -1: failed with `fault`).
struct Batch {
    std::vector<Entry> entries;
    std::vector<std::size_t> toExpand;
    int endState = 1;
    Fault fault;
};

// An output file opened on its first record and kept open for the run; every record is flushed
// whole before the next one starts.
class RecordFile {
  public:
    explicit RecordFile(std::string name) : name_(std::move(name)) {}
    ~RecordFile() {
        if (file_) std::fclose(file_);
    }
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    bool append(const std::string& record, ProgressReporter& reporter) {
        if (!file_) {
            errno = 0;
            file_ = std::fopen(name_.c_str(), "a");
            if (!file_) {
                reporter.showOpenFailure(kRunCaption, "The file '" + name_ + "' cannot be open.", errno);
                return false;
            }
            whole_ = std::fseek(file_, 0, SEEK_END) == 0 ? std::ftell(file_) : -1;
        }
        errno = 0;
        if (std::fwrite(record.data(), 1, record.size(), file_) != record.size() || std::fflush(file_) != 0) {
            const int error = errno != 0 ? errno : EIO;
            // A record that is not whole on disk is cut off, so the file ends with the last whole one.
            if (whole_ >= 0 && ::ftruncate(fileno(file_), whole_) != 0) whole_ = -1;
            showError(reporter, kRunCaption, writeFailureText(name_, error));
            return false;
        }
        if (whole_ >= 0) whole_ += static_cast<long>(record.size());
        return true;
    }

  private:
    std::string name_;
    std::FILE* file_ = nullptr;
    long whole_ = -1;  // length of the file up to its last whole record (-1: unknown)
};

void showFault(ProgressReporter& reporter, const Fault& fault) {
    if (!fault.empty()) showError(reporter, fault.caption, fault.text);
}

}  // namespace

void setGenerationThreads(int threads) { gThreads.store(std::max(0, threads)); }

int generationThreads() {
    const int set = gThreads.load();
    if (set > 0) return set;
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

int allgraphs(ProgressReporter& reporter, const std::string& invariantFile, const std::string& graphFile,
              const std::string& statisticsFile, const std::string& momentValuesFile,
              const GenerationParameters& p, int newSequence, GenerationCounters* countersOut) {
    const std::int32_t startTime = reporter.elapsedMilliseconds();
    reporter.setStatistics();
    GenerationCounters counters;
    InvariantList list;
    int largestOrder = 0;
    const bool nineNumberHeader = lowerRanksInEffect(p);
    const int w = edgeWidth(p);

    if (newSequence) {
        std::remove(invariantFile.c_str());
        std::remove(graphFile.c_str());
        std::remove(statisticsFile.c_str());
    }

    Fault fault;
    auto enumeration = std::make_unique<Enumeration>(p);
    if (enumeration->start(fault) < 0) {
        showFault(reporter, fault);
        return -1;
    }

    RecordFile invariants(invariantFile), graphs(graphFile);
    // Both files exist from the start, so that a run without invariants leaves an empty sequence
    // that "Add edge" can continue, rather than no files at all.
    if (!invariants.append(std::string(), reporter) || !graphs.append(std::string(), reporter)) return -1;
    // Stop checks inside the long steps (the search for colourings, the expansion of one colouring).
    RunStop runStop(reporter, kStopQuestion);
    const int threads = generationThreads();
    // A batch holds a few admissible colourings per thread (expanded in parallel while the next
    // batch is enumerated) and a bounded number of colourings in all.
    const std::size_t batchAdmissible = threads == 1 ? 1 : static_cast<std::size_t>(threads) * 16;
    constexpr std::size_t kBatchEntries = 4096;
    int state = 1;

    auto fill = [&](Batch& batch) {
        batch.entries.clear();
        batch.toExpand.clear();
        while (state == 1 && batch.toExpand.size() < batchAdmissible &&
               batch.entries.size() < kBatchEntries) {
            stoppoint();
            Entry& entry = batch.entries.emplace_back();
            entry.progress = enumeration->progressText();
            runStop.setText(entry.progress);
            const int admissible = testadmissibility(enumeration->edges(), enumeration->colours(), p,
                                                     entry.largestOrder, &fault);
            if (admissible < 0) {
                // Without the test the colouring cannot be trusted to give an invariant: the run
                // ends here, after the colourings before it.
                batch.entries.pop_back();
                state = -1;
                break;
            }
            if (admissible == 1) {
                entry.admissible = true;
                entry.edges = enumeration->edges();
                entry.colours = enumeration->colours();
                batch.toExpand.push_back(batch.entries.size() - 1);
            }
            const int next = enumeration->advance(fault);
            state = next > 0 ? 1 : next;
        }
        batch.endState = state;
        if (state < 0) batch.fault = fault;
    };
    auto expandEntry = [&p](Entry& entry) {
        try {
            entry.result = onegraph(entry.edges, entry.colours, p, &entry.fault);
        } catch (const GenerationStopped&) {
            entry.result.reset();
            entry.interrupted = true;
        } catch (const std::bad_alloc&) {
            entry.result.reset();
            setFault(&entry.fault, "Error in onegraph", "No memory for fp");
        }
    };
    auto expand = [&expandEntry](Batch& batch) {
        return [&expandEntry, &batch](std::size_t k) { expandEntry(batch.entries[batch.toExpand[k]]); };
    };
    // Tests and writes the colourings of a batch in order, with a poll after each. Returns false
    // when the run ends (stop or file failure).
    auto process = [&](Batch& batch) {
        for (Entry& entry : batch.entries) {
            // An expansion left for a stop request: the stop is asked for here; when it is not
            // confirmed the expansion is done again on this thread.
            while (entry.interrupted) {
                reporter.setProgress(entry.progress);
                if (runStop.stopped() || reporter.pollCancel(kStopQuestion)) {
                    reporter.setProgress("Cancelled");
                    return false;
                }
                entry.interrupted = false;
                runStop.setText(entry.progress);
                expandEntry(entry);
            }
            ++counters.graphs;
            if (entry.admissible) {
                showFault(reporter, entry.fault);
                Fault listFault;
                if (testinvequality(list, std::move(entry.result), counters, &listFault) == 1) {
                    const Invariant& inv = *list.items.back();
                    if (!invariants.append(formatInvariantRecord(inv, nineNumberHeader), reporter) ||
                        !graphs.append(formatGraphRecord(entry.edges, entry.colours, p.edgeCount, w),
                                       reporter))
                        return false;
                    largestOrder = std::max(largestOrder, entry.largestOrder);
                }
                showFault(reporter, listFault);
            }
            reporter.setProgress(entry.progress);
            if (reporter.pollCancel(kStopQuestion)) {
                reporter.setProgress("Cancelled");
                return false;
            }
        }
        return true;
    };

    try {
        Batch current, next;
        Workers workers(threads);  // destroyed first: no expansion outlives the batches
        fill(current);
        workers.start(current.toExpand.size(), expand(current));
        for (;;) {
            const bool more = current.endState == 1;
            if (more) fill(next);
            workers.finish();
            if (!process(current)) {
                if (countersOut) *countersOut = counters;
                return -1;
            }
            if (current.endState < 0) {
                if (countersOut) *countersOut = counters;
                showFault(reporter, current.fault);
                return -1;
            }
            if (!more) break;
            std::swap(current, next);
            workers.start(current.toExpand.size(), expand(current));
        }
    } catch (const GenerationStopped&) {
        // A stop confirmed inside the search for colourings; the helpers have left their
        // expansions before the batches went away.
        reporter.setProgress("Cancelled");
        if (countersOut) *countersOut = counters;
        return -1;
    }
    if (countersOut) *countersOut = counters;
    enumeration.reset();

    if (p.makeMomentValues == 1) {
        int error = 0;
        const int written = writemomentvalues(momentValuesFile, p.dimensionality, p.inputContravariantRank,
                                              p.inputCovariantRank, largestOrder, &error);
        if (written == -1) {
            reporter.showOpenFailure(kRunCaption, "The file '" + momentValuesFile + "' cannot be open.",
                                     error);
        } else if (written < 0) {
            showError(reporter, kRunCaption, writeFailureText(momentValuesFile, error));
            return -1;
        }
    }

    const std::uint32_t elapsedMs =
        static_cast<std::uint32_t>(reporter.elapsedMilliseconds()) - static_cast<std::uint32_t>(startTime);
    const std::string elapsed =
        ProgressReporter::formatElapsedTime(static_cast<std::int32_t>(elapsedMs) / 1000.0);
    // The statistics block is appended before the lines say "Done", so that a block that cannot be
    // written ends the run as a failure (a statistics file that cannot be opened is passed over).
    bool openFailed = false;
    const int statisticsError =
        appendBlock(statisticsFile,
                    formatStatisticsBlock(p.edgeCount, counters.graphs, counters.zeros, counters.identical,
                                          counters.written, elapsed),
                    &openFailed);
    if (statisticsError != 0 && !openFailed) {
        showError(reporter, kRunCaption, writeFailureText(statisticsFile, statisticsError));
        return -1;
    }
    reporter.setProgress(cutText("Done, elapsed time " + elapsed + "."));
    char line[256];
    std::snprintf(line, sizeof line, "%lu graphs, %lu zeros, %lu identical, %lu written.",
                  static_cast<unsigned long>(counters.graphs), static_cast<unsigned long>(counters.zeros),
                  static_cast<unsigned long>(counters.identical),
                  static_cast<unsigned long>(counters.written));
    reporter.setStatistics(line);
    return 0;
}

namespace {

CommandStatus statusOf(int result, const ProgressReporter& reporter) {
    if (result == 0) return CommandStatus::Done;
    return reporter.cancelled() ? CommandStatus::Cancelled : CommandStatus::Failed;
}

void refuseLongName(ProgressReporter& reporter, const char* caption, const std::string& nameTemplate) {
    showError(reporter, caption,
              "The file names built from the template '" + nameTemplate + "' would be longer than " +
                  std::to_string(kMaxPath) + " characters.");
}

}  // namespace

CommandStatus startnewsequence(GenerationParameters& p, std::string& lastSequenceName,
                               ProgressReporter& reporter) {
    constexpr const char* caption = "Error in StartNewSequence";
    reporter.resetCancelled();
    if (testparameters(p, reporter) != 0) return CommandStatus::Refused;
    FileNames names;
    if (!makefilenames(p.nameTemplate, lastSequenceName, p, p.edgeCount, names)) {
        refuseLongName(reporter, caption, p.nameTemplate);
        return CommandStatus::Refused;
    }
    std::error_code ec;
    std::filesystem::create_directory(names.outputFolder, ec);
    if (ec == std::errc::no_such_file_or_directory) {
        showError(reporter, caption, "Path '" + names.outputFolder + "' was not found.");
        return CommandStatus::Failed;
    }
    p.nameTemplate = names.nameTemplate;
    const std::string& t = names.nameTemplate;
    return statusOf(
        allgraphs(reporter, t + ".txt", t + "g.txt", t + "_statistics.txt", t + "_momval.txt", p, 1),
        reporter);
}

CommandStatus addedge(GenerationParameters& p, std::string& lastSequenceName, ProgressReporter& reporter) {
    constexpr const char* caption = "Error in AddEdge";
    reporter.resetCancelled();
    if (testparameters(p, reporter) != 0) return CommandStatus::Refused;
    const int n = p.edgeCount;
    FileNames previous, next;
    if (!makefilenames(p.nameTemplate, lastSequenceName, p, n, previous)) {
        refuseLongName(reporter, caption, p.nameTemplate);
        return CommandStatus::Refused;
    }
    GenerationParameters raised = p;
    raised.edgeCount = n + 1;
    if (!makefilenames(previous.nameTemplate, lastSequenceName, raised, n + 1, next)) {
        refuseLongName(reporter, caption, previous.nameTemplate);
        return CommandStatus::Refused;
    }
    p.edgeCount = n + 1;
    p.nameTemplate = next.nameTemplate;
    const std::string& from = previous.nameTemplate;
    const std::string& to = next.nameTemplate;
    // The sequence so far must be there and be copied whole before anything is appended: without it
    // the new file would hold only the invariants of the new edge count. The copies replace the old
    // files of the new edge count only when all of them are on disk.
    ReplacingFile copies[] = {ReplacingFile(to + ".txt"), ReplacingFile(to + "g.txt"),
                              ReplacingFile(to + "_statistics.txt")};
    const char* endings[] = {".txt", "g.txt", "_statistics.txt"};
    for (int i = 0; i < 3; ++i) {
        bool sourceFailed = false;
        const int error = copyInto(copies[i], from + endings[i], &sourceFailed);
        if (error == 0) continue;
        // A sequence stopped before its end has no statistics file; that one is not needed.
        if (i == 2 && sourceFailed && error == ENOENT) {
            std::remove(copies[i].name().c_str());
            continue;
        }
        if (sourceFailed)
            reporter.showOpenFailure(
                caption, "The file '" + from + endings[i] + "' of the previous sequence cannot be open.",
                error);
        else
            showError(reporter, caption, writeFailureText(copies[i].name(), error));
        return CommandStatus::Failed;
    }
    if (ReplacingFile* failed = commitAll({&copies[0], &copies[1], &copies[2]})) {
        showError(reporter, caption, writeFailureText(failed->name(), failed->error()));
        return CommandStatus::Failed;
    }
    return statusOf(
        allgraphs(reporter, to + ".txt", to + "g.txt", to + "_statistics.txt", to + "_momval.txt", p, 0),
        reporter);
}

}  // namespace kalvira
