#include "generation/generation_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/command_skeleton.h"
#include "core/file_names.h"
#include "core/parallel.h"
#include "core/stop_poll.h"
#include "core/thread_cpu.h"
#include "formats/invariant_files.h"
#include "formats/moment_values.h"
#include "formats/statistics.h"
#include "generation/admissibility.h"
#include "generation/canonical_form.h"
#include "generation/chunk_runner.h"
#include "generation/chunk_work.h"
#include "generation/enumeration.h"
#include "generation/graph_walk.h"
#include "generation/invariant_list.h"
#include "generation/one_graph.h"

namespace kalvira::generation::detail {

namespace {

constexpr const char* kStopQuestion = "Stop operation ?";
constexpr std::size_t kMaxLineText = 255;
// Runs with fewer edges enumerate on one thread.
constexpr int kChunkedMinimumEdges = 4;

std::string cutText(std::string text) {
    if (text.size() > kMaxLineText) text.resize(kMaxLineText);
    return text;
}

// Colourings enumerated ahead of the writer, and how the enumeration stood after the last one
// (1: more follow, 0: all done, -1: failed with `fault`). The first `count` entries are in use; the
// others keep their memory for the next batch.
struct Batch {
    std::size_t count = 0;
    std::vector<Entry> entries;
    std::vector<std::size_t> toExpand;
    int endState = 1;
    Fault fault;
};

// The records of one output of the run, appended to its temporary file (which may start with the
// records of the previous sequence). The file holds whole records after every flush; a record that
// cannot be written cuts the file back to the last flush, so it ends with a whole record.
class RecordFile {
  public:
    explicit RecordFile(ReplacingFile& out) : out_(out) {}
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // The records go after what the temporary file holds already.
    void start() {
        std::FILE* f = out_.get();
        whole_ = f && std::fseek(f, 0, SEEK_END) == 0 ? std::ftell(f) : -1;
    }

    // Adds a record (on disk at the next flush). False after a failure (`error()` says which).
    bool add(const std::string& record) {
        std::FILE* f = out_.get();
        errno = 0;
        if (failed_ || !f || std::fwrite(record.data(), 1, record.size(), f) != record.size()) return fail();
        pending_ += static_cast<long>(record.size());
        return true;
    }
    bool flush() {
        if (failed_) return false;
        if (pending_ == 0) return true;
        std::FILE* f = out_.get();
        errno = 0;
        if (!f || std::fflush(f) != 0) return fail();
        if (whole_ >= 0) whole_ += pending_;
        pending_ = 0;
        return true;
    }
    // Adds a record and flushes it; a failure is shown.
    bool append(const std::string& record, ProgressReporter& reporter) {
        if (add(record) && flush()) return true;
        showError(reporter, kRunCaption, failureText());
        return false;
    }
    // A record could not be written: what the file holds is not kept.
    bool failed() const { return failed_; }
    std::string failureText() const { return writeFailureText(out_.name(), error_); }

  private:
    bool fail() {
        if (!failed_) {
            error_ = errno != 0 ? errno : EIO;
            std::FILE* f = out_.get();
            // What lies beyond the last flush may hold a cut record.
            if (f && whole_ >= 0 && ::ftruncate(fileno(f), whole_) != 0) whole_ = -1;
            failed_ = true;
        }
        return false;
    }

    ReplacingFile& out_;
    long whole_ = -1;   // length of the file up to its last flushed record (-1: unknown)
    long pending_ = 0;  // bytes added since
    bool failed_ = false;
    int error_ = 0;
};

// Writes the records of the invariant and graph files on a thread of its own, in the order they are
// put, so that the ordered merge (the one serial step of a run on many threads or processes) does
// not wait for the disk. The queue holds a bounded number of bytes; a full queue makes `put` wait.
class RecordThread {
  public:
    static constexpr std::size_t kQueueBytes = std::size_t{32} << 20;
    static constexpr std::size_t kWakeBytes = std::size_t{1} << 20;
    static constexpr auto kNap = std::chrono::milliseconds(5);

    RecordThread(RecordFile& invariants, RecordFile& graphs, bool nineNumberHeader)
        : invariants_(invariants), graphs_(graphs), nineNumberHeader_(nineNumberHeader) {}
    ~RecordThread() { stop(); }
    RecordThread(const RecordThread&) = delete;
    RecordThread& operator=(const RecordThread&) = delete;

    bool running() const { return thread_.joinable(); }
    void start() {
        if (!running()) thread_ = std::thread([this] { run(); });
    }
    // Queues the two records of one invariant (its record made here from `unformatted` when that is
    // given). False once a write has failed (nothing is queued).
    bool put(std::string invariant, std::unique_ptr<Invariant> unformatted, std::string graph) {
        std::unique_lock lock(mutex_);
        const std::size_t bytes =
            invariant.size() + graph.size() + (unformatted ? invariantBodyBytes(*unformatted) : 0);
        roomy_.wait(lock,
                    [&] { return failed_ || queuedBytes_ == 0 || queuedBytes_ + bytes <= kQueueBytes; });
        if (failed_) return false;
        queue_.push_back({std::move(invariant), std::move(graph), std::move(unformatted), bytes});
        queuedBytes_ += bytes;
        // The thread naps between batches; it is woken early only for a large batch (a wake per
        // record would cost the merge a system call each).
        if (idle_ && queuedBytes_ >= kWakeBytes) wake_.notify_one();
        return true;
    }
    // Waits until every queued record is on disk. False when one could not be written.
    bool drain() {
        std::unique_lock lock(mutex_);
        wake_.notify_one();
        roomy_.wait(lock, [&] { return failed_ || (queue_.empty() && !writing_); });
        return !failed_;
    }
    // Drains and ends the thread.
    void stop() {
        if (!running()) return;
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

  private:
    struct Records {
        std::string invariant, graph;
        std::unique_ptr<Invariant> unformatted;
        std::size_t bytes;
    };
    void run() {
        std::deque<Records> batch;
        std::unique_lock lock(mutex_);
        for (;;) {
            idle_ = true;
            while (!ending_ && queue_.empty()) wake_.wait_for(lock, kNap);
            idle_ = false;
            if (queue_.empty()) {
                addHelperCpu(HelperThread::Records, threadCpuSeconds());
                return;
            }
            batch.swap(queue_);
            writing_ = true;
            lock.unlock();
            bool ok = true;
            for (Records& r : batch) {
                if (r.unformatted) r.invariant = formatInvariantRecord(*r.unformatted, nineNumberHeader_);
                ok = ok && invariants_.add(r.invariant) && graphs_.add(r.graph);
            }
            ok = ok && invariants_.flush() && graphs_.flush();
            batch.clear();
            lock.lock();
            writing_ = false;
            queuedBytes_ = 0;
            for (const Records& r : queue_) queuedBytes_ += r.bytes;
            if (!ok) {
                failed_ = true;
                queue_.clear();
                queuedBytes_ = 0;
            }
            roomy_.notify_all();
        }
    }

    RecordFile& invariants_;
    RecordFile& graphs_;
    const bool nineNumberHeader_;
    std::mutex mutex_;
    std::condition_variable wake_, roomy_;
    std::deque<Records> queue_;
    std::size_t queuedBytes_ = 0;
    bool idle_ = false, writing_ = false, ending_ = false, failed_ = false;
    std::thread thread_;
};

void showFault(ProgressReporter& reporter, const Fault& fault) {
    if (!fault.empty()) showError(reporter, fault.caption, fault.text);
}

// The pieces of a source that the front end chose (other processes), as the merge takes them.
class SourceFeed : public PieceFeed {
  public:
    SourceFeed(std::unique_ptr<PieceSource> source, const IsomorphismCache* cache)
        : source_(std::move(source)), cache_(cache) {}
    ~SourceFeed() override { source_->stop(); }
    SourceFeed(const SourceFeed&) = delete;
    SourceFeed& operator=(const SourceFeed&) = delete;

    bool nextPiece(Piece& out, const std::function<bool()>& stopNow) override {
        return source_->nextPiece(out, stopNow);
    }
    // The colourings come expanded, or their form's expansion is held for a later colouring (the
    // merge takes it, unless the form is decided by then), or the writer expands them.
    bool collect(Entry& entry, const std::function<bool()>&) override {
        std::int32_t value = 0;
        if (entry.borrows && entry.keyed && !entry.result && entry.fault.empty() && !entry.interrupted &&
            cache_ && !cache_->find(entry.key, value)) {
            entry.result = source_->borrow(entry.key, entry.sign, entry.hash);
            entry.prepared = entry.result != nullptr;
            entry.checked = ListedCheck();
            entry.record.clear();
        }
        return true;
    }
    void stop() override { source_->stop(); }

  private:
    std::unique_ptr<PieceSource> source_;
    const IsomorphismCache* cache_;  // the run's (its forms are decided)
};

// One generation run: the walk through the colourings (in chunks on several threads, in batches on
// the plain path), the identity test and the records in enumeration order, then the moment-values
// template and the statistics. The steps return false when the run ends early (a stop, a failure
// that was shown, or a file that cannot be written).
class GenerationRun {
  public:
    GenerationRun(ProgressReporter& reporter, GenerationOutputs& outputs, const GenerationParameters& p)
        : reporter_(reporter),
          p_(p),
          outputs_(outputs),
          invariants_(outputs.invariants),
          graphs_(outputs.graphs),
          runStop_(reporter, kStopQuestion),
          threads_(threadCount()),
          useCache_(isomorphismCache()),
          rules_(p),
          skipping_(subtreeSkipping()),
          nineNumberHeader_(lowerRanksInEffect(p)),
          w_(edgeWidth(p)),
          enumeration_(std::make_unique<Enumeration>(p, skipping_ ? &rules_ : nullptr)),
          checkpointing_(checkpointInterval() > 0) {}

    // Goes on from a checkpoint: its counters and chunks, and the identity test's list (and the
    // cache) rebuilt by expanding again the colourings of the invariants written so far. False
    // after a failure (shown).
    bool restore(const Checkpoint& c);

    // The run's start on the reporter's clock (a resumed run counts the time before its checkpoint).
    void setStartTime(std::int32_t startTime) { startTime_ = startTime; }

    // Saves a checkpoint now (the end of a chunk, or the start of the run). A checkpoint that
    // cannot be written is reported once as a warning; the run goes on.
    void saveCheckpoint();

    // The first colouring; the records go after what the (open) temporary files hold. A run without
    // invariants leaves an empty sequence that "Add edge" can continue, rather than no files.
    bool open() {
        Fault fault;
        if (enumeration_->start(fault) < 0) {
            showFault(reporter_, fault);
            return false;
        }
        invariants_.start();
        graphs_.start();
        return true;
    }

    // Every colouring: the layer without free edges in chunks when several threads run, then the
    // rest on the plain path. A stop confirmed inside a long step ends here too.
    bool walk() {
        try {
            return walkChunks() && walkBatches();
        } catch (const RunStopped&) {
            // The helpers have left their expansions before the batches went away.
            reporter_.setProgress("Cancelled");
            return false;
        }
    }

    // The moment-values template (when asked for), the statistics block, the files under their
    // names, and the two lines.
    bool finish(std::int32_t startTime);

    const GenerationCounters& counters() const { return counters_; }
    // A record could not be written (the disk is full, say): the partial records are not kept.
    bool writeFailed() const { return invariants_.failed() || graphs_.failed(); }

  private:
    // A batch holds a few admissible colourings per thread (expanded in parallel while the next
    // batch is enumerated) and a bounded number of colourings in all.
    static constexpr std::size_t kBatchEntries = 4096;

    bool walkChunks();
    // Tests and writes the pieces of the chunks in order, then goes on after the chunks' layer.
    bool mergePieces(PieceFeed& feed);
    // One thread that saves checkpoints: the chunks walked one after the other on this thread, each
    // piece merged as soon as it is walked (no helper threads, no hand-over), then the layer after.
    bool walkChunksHere();
    // Tests and writes one piece, taking its expansions from `feed` (null: the writer expands them
    // itself), with the progress line at its end and a checkpoint when a chunk ends and one is due.
    // False when the run ends (a stop, a failure shown, a record that cannot be written).
    bool mergePiece(Piece& piece, PieceFeed* feed, const std::function<bool()>& stopNow);
    // After the chunks: the graphs with free edges (lower ranks included) on the plain path.
    bool afterChunks();
    // A chunk has been merged: a checkpoint when one is due. False when the run ends.
    bool chunkDone(std::uint64_t chunks) {
        chunksMerged_ += chunks;
        if (!checkpointing_ || checkpointInterval() <= 0) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now - lastCheckpoint_ >= std::chrono::duration<double>(checkpointInterval())) saveCheckpoint();
        return true;
    }
    bool walkBatches();
    void fill(Batch& batch);
    bool handle(Entry& entry);
    bool process(Batch& batch);
    // The progress line shows a graph (by the node of slot 0 of every edge) and a poll follows:
    // false after a confirmed stop ("Cancelled" then stands on the line).
    bool showAndPoll(const std::int16_t* nodes) {
        if (reporter_.progressShown()) {
            formatProgress(text_, nodes, p_.edgeCount);
            reporter_.setFraction(walkDone_, walkTotal_, counters_.graphs);
            reporter_.setProgress(text_);
        }
        return pollGoesOn();
    }
    // The records of one written invariant, on the record thread when it runs. False when they
    // (or records before them) could not be written; the failure is shown.
    bool writeRecords(std::string invariant, std::unique_ptr<Invariant> unformatted, std::string graph) {
        if (recordThread_.running()
                ? recordThread_.put(std::move(invariant), std::move(unformatted), std::move(graph))
                : invariants_.append(invariant, reporter_) && graphs_.append(graph, reporter_))
            return true;
        if (recordThread_.running()) showRecordFailure();
        return false;
    }
    // Every record put on the record thread is on disk. False (shown) when one could not be written.
    bool drainRecords() {
        if (!recordThread_.running() || recordThread_.drain()) return true;
        showRecordFailure();
        return false;
    }
    void showRecordFailure() {
        if (recordFailureShown_) return;
        recordFailureShown_ = true;
        showError(reporter_, kRunCaption,
                  invariants_.failed() ? invariants_.failureText() : graphs_.failureText());
    }
    bool pollGoesOn() {
        if (!runStop_.poll()) return true;
        reporter_.setProgress("Cancelled");
        return false;
    }

    ProgressReporter& reporter_;
    const GenerationParameters& p_;
    GenerationOutputs& outputs_;
    RecordFile invariants_, graphs_;
    // Stop checks inside the long steps (the search for colourings, the expansion of one colouring).
    RunStop runStop_;
    const int threads_;
    const bool useCache_;
    const WalkRules rules_;
    const bool skipping_;
    const bool nineNumberHeader_;
    const int w_;
    // Writes the records while pieces are merged (the chunked paths); other paths write them here.
    // Declared after the record files, so that it ends (and writes what it holds) before they go.
    RecordThread recordThread_{invariants_, graphs_, nineNumberHeader_};
    std::unique_ptr<Enumeration> enumeration_;
    IsomorphismCache cache_;
    GenerationCounters counters_;
    InvariantList list_;
    std::string text_;  // the progress line
    int largestOrder_ = 0;
    int state_ = 1;  // of the enumeration: 1 more colourings follow, 0 all done, -1 failed
    // The share of the walk shown with the progress: chunks finished of all chunks (the chunked
    // path only; 0 of 0 on the plain path, whose share is not known).
    std::uint64_t walkDone_ = 0, walkTotal_ = 0;
    bool checkpointing_;
    bool checkpointWarned_ = false;
    bool recordFailureShown_ = false;
    std::int32_t startTime_ = 0;
    std::uint64_t chunksMerged_ = 0;
    std::chrono::steady_clock::time_point lastCheckpoint_ = std::chrono::steady_clock::now();
    std::vector<std::vector<std::int32_t>> writtenEdges_, writtenColours_;  // for checkpoints
    // Bytes of the temporary invariant and graph files already copied to the partial files, which
    // a checkpoint refers to (a kill leaves the temporary files nameless).
    std::uint64_t partialBytes_[2] = {0, 0};
    // The colourings of the plain path come after those walked in chunks in the claims' order.
    std::uint64_t plainOrder_ = std::uint64_t{1} << 62;
};

bool GenerationRun::walkChunks() {
    const bool chunked = enumeration_->freeEdges() == 0 && p_.edgeCount >= kChunkedMinimumEdges;
    if (!chunked && chunksMerged_ > 0) {
        showError(reporter_, kRunCaption, "The checkpoint does not fit this run.");
        return false;
    }
    const WalkRules* rules = skipping_ ? &rules_ : nullptr;
    if (pieceSourceFactory() && chunked) {
        const PieceSourceSetup setup{p_,     enumeration_->bounds(), threads_, useCache_, rules,
                                     cache_, chunksMerged_,          &list_};
        SourceFeed feed(pieceSourceFactory()(setup), useCache_ ? &cache_ : nullptr);
        walkTotal_ = countChunks(enumeration_->bounds(), p_.edgeCount, w_);
        return mergePieces(feed);
    }
    // Runs of a few edges stay on the plain path: they take no time. A run that saves checkpoints
    // walks in chunks on any number of threads (a checkpoint is taken at the end of a chunk); on one
    // thread it walks them itself.
    if ((threads_ <= 1 && !checkpointing_) || !chunked) return true;
    if (threads_ <= 1) return walkChunksHere();
    ChunkRunner runner(p_, enumeration_->bounds(), threads_, cache_, useCache_, rules, chunksMerged_);
    if (!runner.started()) return true;
    walkTotal_ = countChunks(enumeration_->bounds(), p_.edgeCount, w_);
    return mergePieces(runner);
}

bool GenerationRun::mergePieces(PieceFeed& feed) {
    // The writer takes a piece at a time: each admissible colouring is tested and written in order
    // with a poll after it, and the piece ends with the progress line (its last graph) and a poll.
    // Polling every colouring here would make this thread the bottleneck of the run.
    Piece piece;
    const std::function<bool()> stopNow = [this] { return runStop_.pollIfDue(); };
    // The records queued when the merge ends are written (they are whole, and a stopped run keeps
    // them) before the files are kept or given up.
    struct Stopper {
        RecordThread& thread;
        ~Stopper() { thread.stop(); }
    } stopper{recordThread_};
    recordThread_.start();
    while (feed.nextPiece(piece, stopNow))
        if (!mergePiece(piece, &feed, stopNow)) {
            feed.stop();
            drainRecords();
            return false;
        }
    feed.stop();
    if (!drainRecords()) return false;
    recordThread_.stop();
    if (runStop_.stopped()) {
        reporter_.setProgress("Cancelled");
        return false;
    }
    return afterChunks();
}

bool GenerationRun::mergePiece(Piece& piece, PieceFeed* feed, const std::function<bool()>& stopNow) {
    const std::uint32_t before = counters_.graphs;  // wraps like a count kept one by one
    for (Entry& entry : piece.admissible) {
        if (feed && !feed->collect(entry, stopNow)) {
            // A stop confirmed while the expansion was waited for.
            reporter_.setProgress("Cancelled");
            return false;
        }
        counters_.graphs = before + static_cast<std::uint32_t>(entry.at + 1);
        if (!handle(entry) || !pollGoesOn()) return false;
    }
    counters_.graphs = before + static_cast<std::uint32_t>(piece.colourings);
    counters_.zeros += static_cast<std::uint32_t>(piece.knownZeros);
    counters_.identical += static_cast<std::uint32_t>(piece.knownIdentical);
    const std::uint64_t ended = piece.endState == 1 ? 0 : std::max<std::uint64_t>(1, piece.chunksEnded);
    walkDone_ += ended;
    if (piece.graphs > 0 && !showAndPoll(piece.lastNodes.data())) return false;
    if (piece.endState < 0) {
        // The walkers leave before the message waits for its answer.
        if (feed) feed->stop();
        showFault(reporter_, piece.fault);
        return false;
    }
    return piece.endState != 0 || chunkDone(ended);
}

bool GenerationRun::walkChunksHere() {
    const std::vector<std::int32_t>& bounds = enumeration_->bounds();
    const WalkRules* rules = skipping_ ? &rules_ : nullptr;
    ChunkSkeleton skeleton(bounds, p_.edgeCount, w_);
    int m = 0;
    std::vector<std::int32_t> a;
    // A resumed run starts after the chunks it merged before.
    std::uint64_t index = 0;
    while (index < chunksMerged_ && skeleton.next(m, a)) ++index;
    walkTotal_ = countChunks(bounds, p_.edgeCount, w_);
    const std::function<bool()> stopNow = [this] { return runStop_.pollIfDue(); };
    bool goesOn = true;
    const std::function<bool(Piece &&)> merge = [&](Piece&& piece) {
        goesOn = mergePiece(piece, nullptr, stopNow);
        return goesOn;
    };
    // The walk only looks the forms up (and claims them); the writer expands the first colouring of
    // each form when it tests it, as on the plain path.
    const std::function<void(Entry&)> leave = [](Entry&) {};
    // One piece for the whole walk: its entries keep their memory from chunk to chunk.
    Piece piece;
    for (; skeleton.next(m, a); ++index) {
        piece.reset();
        std::uint64_t order = index << kChunkOrderShift;
        const int result =
            walkChunk(p_, bounds, m, a, index == 0, cache_, useCache_, rules, piece, order, merge, leave);
        if (result == -2 || !goesOn) return false;
        piece.endState = result < 0 ? -1 : 0;
        if (!merge(std::move(piece))) return false;
    }
    return afterChunks();
}

bool GenerationRun::afterChunks() {
    // The graphs with free edges (lower ranks included) follow on the plain path.
    walkDone_ = walkTotal_ = 0;
    Fault fault;
    state_ = enumeration_->resumeAfterLayer(fault);
    if (state_ < 0) {
        showFault(reporter_, fault);
        return false;
    }
    return true;
}

bool GenerationRun::walkBatches() {
    // Expands the admissible colourings of a batch, unless their canonical form is already in the
    // cache (the cache is only read there; the writer fills it between batches).
    auto expand = [this](Batch& batch) {
        return [this, &batch](std::size_t k) {
            expandEntry(batch.entries[batch.toExpand[k]], p_, cache_, useCache_);
        };
    };
    Batch current, next;
    WorkerPool workers(threads_);  // destroyed first: no expansion outlives the batches
    if (state_ == 0) {
        current.count = 0;
        current.endState = 0;
    } else {
        fill(current);
    }
    workers.start(current.toExpand.size(), expand(current));
    for (;;) {
        const bool more = current.endState == 1;
        if (more) fill(next);
        workers.finish();
        if (!process(current)) return false;
        if (current.endState < 0) {
            showFault(reporter_, current.fault);
            return false;
        }
        if (!more) return true;
        std::swap(current, next);
        workers.start(current.toExpand.size(), expand(current));
    }
}

void GenerationRun::fill(Batch& batch) {
    const std::size_t batchAdmissible = threads_ == 1 ? 1 : static_cast<std::size_t>(threads_) * 16;
    batch.count = 0;
    batch.toExpand.clear();
    Fault fault;
    while (state_ == 1 && batch.toExpand.size() < batchAdmissible && batch.count < kBatchEntries) {
        stoppoint();
        if (batch.count == batch.entries.size()) batch.entries.emplace_back();
        Entry& entry = batch.entries[batch.count++];
        entry.admissible = entry.keyed = entry.known = entry.interrupted = false;
        entry.order = plainOrder_++;
        entry.result.reset();
        if (!entry.fault.empty()) entry.fault = Fault();
        enumeration_->progressNodes(entry.progress);
        // The text shown by a poll inside a long step, kept as fresh as the progress line.
        if (reporter_.progressShown()) {
            formatProgress(text_, entry.progress.data(), p_.edgeCount);
            runStop_.setText(text_);
        }
        const int admissible = admissiblecolouring(enumeration_->edges(), enumeration_->colours(), p_,
                                                   entry.largestOrder, &fault);
        if (admissible < 0) {
            // Without the test the colouring cannot be trusted to give an invariant: the run ends
            // here, after the colourings before it.
            --batch.count;
            state_ = -1;
            break;
        }
        if (admissible == 1) {
            entry.admissible = true;
            entry.edges.assign(enumeration_->edges().begin(), enumeration_->edges().end());
            entry.colours.assign(enumeration_->colours().begin(), enumeration_->colours().end());
            batch.toExpand.push_back(batch.count - 1);
        } else {
            // The colourings after it that fail alike are counted with it, not walked.
            enumeration_->passOverColourings();
        }
        const int next = enumeration_->advance(fault);
        entry.skippedAfter = enumeration_->takeSkipped();
        state_ = next > 0 ? 1 : next;
    }
    batch.endState = state_;
    if (state_ < 0) batch.fault = fault;
}

// Counts, tests and writes one admissible colouring. False when the run ends (a stop confirmed at
// a redone expansion, or a file that cannot be written).
bool GenerationRun::handle(Entry& entry) {
    // An expansion left for a stop request: the stop is asked for here; when it is not confirmed the
    // expansion is done again on this thread.
    while (entry.interrupted) {
        formatProgress(text_, entry.progress.data(), p_.edgeCount);
        reporter_.setProgress(text_);
        if (!pollGoesOn()) return false;
        entry.interrupted = false;
        runStop_.setText(text_);
        expandEntry(entry, p_, cache_, useCache_);
    }
    std::int32_t cached = 0;
    if (entry.keyed && cache_.find(entry.key, cached)) {
        // An isomorphic colouring was expanded before: a zero again, or a repeat.
        if (cached == kCachedZero)
            ++counters_.zeros;
        else
            ++counters_.identical;
        return true;
    }
    if (!entry.result && entry.fault.empty()) {
        // The first colouring of its form, left by its worker to one that claimed the form.
        try {
            entry.result = onegraph(entry.edges, entry.colours, p_, &entry.fault);
        } catch (const std::bad_alloc&) {
            setFault(&entry.fault, "Error in onegraph", "No memory for fp");
        }
    }
    showFault(reporter_, entry.fault);
    Fault listFault;
    const bool expanded = entry.result != nullptr;
    std::int32_t position = -2;
    const bool prepared = entry.prepared && expanded;
    const int isNew = testinvequality(list_, std::move(entry.result), counters_, &listFault, &position,
                                      prepared ? &entry.hash : nullptr, prepared ? &entry.checked : nullptr);
    // Only a finished expansion that the list holds (or a zero) is remembered.
    if (entry.keyed && expanded && position >= kCachedZero) cache_.insert(entry.key, position);
    if (isNew == 1) {
        const Invariant& inv = list_.last();
        // The record comes made by the walker, or is made on the record thread from a copy (the
        // list may move the body to its spill file meanwhile), or here.
        std::string record;
        std::unique_ptr<Invariant> unformatted;
        if (prepared && !entry.record.empty())
            record = std::move(entry.record);
        else if (recordThread_.running())
            unformatted = std::make_unique<Invariant>(inv);
        else
            record = formatInvariantRecord(inv, nineNumberHeader_);
        std::string graph = formats::formatGraphRecord(entry.edges, entry.colours, p_.edgeCount, w_);
        if (!writeRecords(std::move(record), std::move(unformatted), std::move(graph))) return false;
        largestOrder_ = std::max(largestOrder_, entry.largestOrder);
        if (checkpointing_) {
            writtenEdges_.push_back(entry.edges);
            writtenColours_.push_back(entry.colours);
        }
    }
    showFault(reporter_, listFault);
    return true;
}

// Tests and writes the colourings of a batch in order, with the progress line and a poll after each.
bool GenerationRun::process(Batch& batch) {
    for (std::size_t k = 0; k < batch.count; ++k) {
        Entry& entry = batch.entries[k];
        ++counters_.graphs;
        if (entry.admissible && !handle(entry)) return false;
        // The colourings passed over after this one count as examined (the counter wraps as one
        // kept one by one would).
        counters_.graphs += static_cast<std::uint32_t>(entry.skippedAfter);
        if (!showAndPoll(entry.progress.data())) return false;
    }
    return true;
}

bool GenerationRun::finish(std::int32_t startTime) {
    enumeration_.reset();
    ReplacingFile momentValues(outputs_.momentValues);
    if (p_.makeMomentValues) {
        if (!momentValues.open()) {
            // The run still ends normally, without the template.
            reporter_.showOpenFailure(kRunCaption, "The file '" + outputs_.momentValues + "' cannot be open.",
                                      momentValues.error());
        } else {
            momentValues.write(formats::formatMomentValues(p_.dimensionality, p_.inputContravariantRank,
                                                           p_.inputCovariantRank, largestOrder_));
        }
    }

    const std::uint32_t elapsedMs =
        static_cast<std::uint32_t>(reporter_.elapsedMilliseconds()) - static_cast<std::uint32_t>(startTime);
    const std::string elapsed =
        ProgressReporter::formatElapsedTime(static_cast<std::int32_t>(elapsedMs) / 1000.0);
    // The statistics block is written before the lines say "Done", so that a block that cannot be
    // written ends the run as a failure (a statistics file that cannot be made is passed over).
    const GenerationCounters& c = counters_;
    if (outputs_.statistics.isOpen())
        outputs_.statistics.write(
            formats::formatStatisticsBlock(p_.edgeCount, c.graphs, c.zeros, c.identical, c.written, elapsed));
    // Everything on disk before any file gets its name, so that a full disk leaves the old files.
    ReplacingFile* const files[] = {&outputs_.graphs, &outputs_.invariants, &momentValues,
                                    &outputs_.statistics};
    for (ReplacingFile* f : files)
        if (f->isOpen() && !f->flush()) {
            showError(reporter_, kRunCaption, writeFailureText(f->name(), f->error()));
            return false;
        }
    if (ReplacingFile* failed = commitAll({files[0], files[1], files[2], files[3]})) {
        showError(reporter_, kRunCaption, writeFailureText(failed->name(), failed->error()));
        return false;
    }
    // The partial records of an earlier stopped run of this sequence are outdated now.
    for (const ReplacingFile* f : {files[0], files[1]})
        ::unlink(SequenceFiles::partialName(f->name()).c_str());

    reporter_.setProgress(cutText("Done, elapsed time " + elapsed + "."));
    char line[256];
    std::snprintf(line, sizeof line, "%lu graphs, %lu zeros, %lu identical, %lu written.",
                  static_cast<unsigned long>(c.graphs), static_cast<unsigned long>(c.zeros),
                  static_cast<unsigned long>(c.identical), static_cast<unsigned long>(c.written));
    reporter_.setStatistics(line);
    return true;
}

bool GenerationRun::restore(const Checkpoint& c) {
    checkpointing_ = true;
    counters_ = GenerationCounters{c.graphs, c.zeros, c.identical, 0};
    largestOrder_ = c.largestOrder;
    chunksMerged_ = c.chunks;
    partialBytes_[0] = c.invariantBytes;
    partialBytes_[1] = c.graphBytes;
    GenerationCounters rebuilt;
    for (std::size_t k = 0; k < c.writtenEdges.size(); ++k) {
        Fault fault;
        std::unique_ptr<Invariant> inv;
        try {
            inv = onegraph(c.writtenEdges[k], c.writtenColours[k], p_, &fault);
        } catch (const std::bad_alloc&) {
            setFault(&fault, "Error in onegraph", "No memory for fp");
        }
        std::int32_t position = -2;
        if (!inv || testinvequality(list_, std::move(inv), rebuilt, &fault, &position) != 1) {
            showFault(reporter_, fault);
            showError(reporter_, kRunCaption,
                      "The checkpoint '" + checkpointfilename(outputs_.invariants.name()) +
                          "' does not fit its files.");
            return false;
        }
        std::string key;
        if (useCache_ && canonicalform(c.writtenEdges[k], c.writtenColours[k], p_, key))
            cache_.insert(key, position);
    }
    counters_.written = c.written;
    if (rebuilt.written != c.written) {
        showError(reporter_, kRunCaption,
                  "The checkpoint '" + checkpointfilename(outputs_.invariants.name()) +
                      "' does not fit its files.");
        return false;
    }
    writtenEdges_ = c.writtenEdges;
    writtenColours_ = c.writtenColours;
    return true;
}

// Copies the records that the temporary file `f` holds beyond `done` bytes to its partial file (the
// partial file is cut back to `done` first: what lies beyond comes from a checkpoint not taken).
// Returns 0 or the error number; `done` becomes the temporary file's length.
int syncpartial(ReplacingFile& f, std::uint64_t& done) {
    if (!f.flush()) return f.error() != 0 ? f.error() : EIO;
    const int in = ::open(f.temporaryName().c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return errno;
    const std::string partial = SequenceFiles::partialName(f.name());
    const int out = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    int error = ::ftruncate(out, static_cast<off_t>(done)) == 0 ? 0 : errno;
    std::vector<char> buffer(1 << 16);
    off_t at = static_cast<off_t>(done);
    while (error == 0) {
        const ssize_t got = ::pread(in, buffer.data(), buffer.size(), at);
        if (got < 0) error = errno;
        if (got <= 0) break;
        for (ssize_t put = 0; error == 0 && put < got;) {
            const ssize_t n =
                ::pwrite(out, buffer.data() + put, static_cast<std::size_t>(got - put), at + put);
            if (n < 0)
                error = errno;
            else
                put += n;
        }
        at += got;
    }
    if (error == 0 && ::fsync(out) != 0) error = errno;
    ::close(in);
    if (::close(out) != 0 && error == 0) error = errno;
    if (error == 0) done = static_cast<std::uint64_t>(at);
    return error;
}

void GenerationRun::saveCheckpoint() {
    lastCheckpoint_ = std::chrono::steady_clock::now();
    // A record that cannot be written ends the run at the next record; the checkpoint waits.
    if (recordThread_.running() && !recordThread_.drain()) return;
    Checkpoint c;
    c.p = p_;
    c.chunks = chunksMerged_;
    c.graphs = counters_.graphs;
    c.zeros = counters_.zeros;
    c.identical = counters_.identical;
    c.written = counters_.written;
    c.largestOrder = largestOrder_;
    // The records so far go to the partial files first, so that the checkpoint never refers to
    // bytes that are not on disk under a name of their own.
    int failed = syncpartial(outputs_.invariants, partialBytes_[0]);
    if (failed == 0) failed = syncpartial(outputs_.graphs, partialBytes_[1]);
    c.invariantBytes = partialBytes_[0];
    c.graphBytes = partialBytes_[1];
    c.elapsedMs = static_cast<std::int32_t>(static_cast<std::uint32_t>(reporter_.elapsedMilliseconds()) -
                                            static_cast<std::uint32_t>(startTime_));
    // The colourings written so far are lent to the checkpoint, not copied.
    c.writtenEdges = std::move(writtenEdges_);
    c.writtenColours = std::move(writtenColours_);
    if (failed == 0) failed = writecheckpoint(outputs_.invariants.name(), c);
    writtenEdges_ = std::move(c.writtenEdges);
    writtenColours_ = std::move(c.writtenColours);
    if (failed != 0 && !checkpointWarned_) {
        checkpointWarned_ = true;
        reporter_.showMessage("Warning in generation of invariants",
                              "The checkpoint '" + checkpointfilename(outputs_.invariants.name()) +
                                  "' cannot be written: " + std::generic_category().message(failed) + ".",
                              MessageIcon::Warning, MessageButtons::Ok);
    }
}

}  // namespace

GenerationOutputs::GenerationOutputs(const std::string& invariantFile, const std::string& graphFile,
                                     const std::string& statisticsFile, std::string momentValuesFile)
    : invariants(invariantFile),
      graphs(graphFile),
      statistics(statisticsFile),
      momentValues(std::move(momentValuesFile)) {
    // The sequence is locked for writing while a generation runs: a temporary of its files
    // from another process is left from one that was killed (and may still be ending).
    for (const std::string& name : {invariantFile, graphFile, statisticsFile, momentValues})
        removeStaleTemporaries(name, true);
}

void GenerationOutputs::keepPartial() {
    for (ReplacingFile* f : {&invariants, &graphs})
        if (f->isOpen()) f->keepAs(SequenceFiles::partialName(f->name()));
    statistics.discard();
}

void GenerationOutputs::discard() {
    for (ReplacingFile* f : {&invariants, &graphs, &statistics}) f->discard();
}

int rungeneration(ProgressReporter& reporter, GenerationOutputs& outputs, const GenerationParameters& p,
                  GenerationCounters* countersOut, const Checkpoint* resume) {
    std::int32_t startTime = reporter.elapsedMilliseconds();
    if (resume) startTime -= static_cast<std::int32_t>(resume->elapsedMs);
    reporter.setStatistics();
    GenerationRun run(reporter, outputs, p);
    run.setStartTime(startTime);
    if ((resume && !run.restore(*resume)) || !run.open()) {
        outputs.discard();
        return -1;
    }
    const bool walked = run.walk();
    if (countersOut) *countersOut = run.counters();
    if (walked && run.finish(startTime)) {
        // The run is complete: its checkpoint is of no use any more.
        std::remove(checkpointfilename(outputs.invariants.name()).c_str());
        std::remove(checkpointtempname(outputs.invariants.name()).c_str());
        return 0;
    }
    if (run.writeFailed())
        outputs.discard();
    else
        outputs.keepPartial();
    return -1;
}

}  // namespace kalvira::generation::detail
