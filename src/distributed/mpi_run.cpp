#include "distributed/mpi_run.h"

#include <mpi.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/thread_cpu.h"
#include "distributed/wire.h"
#include "generation/chunk_runner.h"
#include "generation/chunk_work.h"
#include "generation/invariant_list.h"

namespace kalvira {

namespace {

enum Tag : int { kTagRun = 1, kTagTask, kTagEnd, kTagShutdown, kTagPiece, kTagBye, kTagExpanded };

// The order of a mark of the isomorphism cache made for a whole chunk: before every colouring of
// the chunk, after every colouring of the chunks before it.
std::uint64_t chunkMark(std::uint64_t chunk) { return chunk << generation::detail::kChunkOrderShift; }

// Pieces of one chunk that a thread of rank 0 may walk ahead of the merge.
constexpr std::size_t kQueuedPieces = 256;
// Chunks out per thread of the run beyond the one being merged (bounds rank 0's memory).
constexpr std::size_t kWindowPerThread = 64;
// Another process gets as many chunks ahead as it walks in this time (by the pace at which its
// chunks came back so far), at least one per thread more than it has threads: chunks are as short
// as a tenth of a millisecond (affine 2D) or take seconds (the first ones of affine 3D), and a
// process that got a chunk at a time would wait for the next one most of its time.
constexpr double kAheadSeconds = 0.02;
constexpr std::size_t kMostAheadPerThread = 64;  // larger blocks left rank 0's threads waiting at the window
// Pieces waiting for the merge: beyond this many bytes no further chunk is handed out (the chunk
// being merged still comes in).
constexpr std::size_t kHeldPieceBytes = std::size_t{256} << 20;
constexpr auto kIdleSleep = std::chrono::microseconds(500);

// The polling loops sleep longer the longer they find nothing to do (up to four times
// kIdleSleep): each wake-up costs a system call, and a process that holds chunks for 20 ms of work
// does not need its messages sooner.
// Runs `wait`, and adds the CPU time the wait itself cost to `*idleCpu` when that is given (the
// figures of time spent with nothing to do; the thread's CPU clock is a system call).
template <typename Wait>
void countedWait(double* idleCpu, Wait&& wait) {
    const double before = idleCpu ? threadCpuSeconds() : 0;
    wait();
    if (idleCpu) *idleCpu += threadCpuSeconds() - before;
}

// With `idleCpu`, the CPU time that the sleeps themselves cost is added to it (the figures).
class IdleSleep {
  public:
    explicit IdleSleep(double* idleCpu = nullptr) : idleCpu_(idleCpu) {}
    void after(bool busy) {
        if (busy) {
            rounds_ = 0;
            return;
        }
        countedWait(idleCpu_, [&] { std::this_thread::sleep_for(kIdleSleep * (1 << std::min(rounds_, 2))); });
        ++rounds_;
    }

  private:
    double* idleCpu_;
    int rounds_ = 0;
};
// How long the end of a run or of the program waits for the other processes before it gives up on
// them (a process that died: mpirun ends the job anyway).
constexpr auto kGoodbyeWait = std::chrono::seconds(10);

DistributedFigures gFigures;

// Where the figures go (the benchmark asks for them); some cost time to take.
const char* figuresPath() { return std::getenv("KALVIRA_MPI_FIGURES"); }
bool measuring() {
    static const bool asked = figuresPath() != nullptr;
    return asked;
}

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Sends that are under way, with the bytes they send (kept alive until the send is complete).
class Sends {
  public:
    void start(std::vector<char> bytes, int to, int tag) {
        Pending& s = pending_.emplace_back();
        s.bytes = std::move(bytes);
        MPI_Isend(s.bytes.data(), static_cast<int>(s.bytes.size()), MPI_CHAR, to, tag, MPI_COMM_WORLD,
                  &s.request);
    }
    // Forgets the sends that are done; true when some were.
    bool progress() {
        bool any = false;
        for (auto it = pending_.begin(); it != pending_.end();) {
            int done = 0;
            MPI_Test(&it->request, &done, MPI_STATUS_IGNORE);
            if (done) {
                it = pending_.erase(it);
                any = true;
            } else {
                ++it;
            }
        }
        return any;
    }
    bool empty() const { return pending_.empty(); }

  private:
    struct Pending {
        std::vector<char> bytes;
        MPI_Request request = MPI_REQUEST_NULL;
    };
    std::list<Pending> pending_;
};

// A byte that a resize leaves as it is: a receive buffer grows without zeros written into the
// bytes that the message overwrites anyway.
struct RawByte {
    char c;
    RawByte() {}  // NOLINT: leaves c unset on purpose
};
static_assert(sizeof(RawByte) == 1);

// A receive buffer: its bytes, read as chars.
class Received {
  public:
    const char* data() const { return reinterpret_cast<const char*>(bytes_.data()); }
    char* data() { return reinterpret_cast<char*>(bytes_.data()); }
    std::size_t size() const { return bytes_.size(); }
    void resize(std::size_t n) { bytes_.resize(n); }

  private:
    std::vector<RawByte> bytes_;
};

// Receives a waiting message of `tag` (any tag with MPI_ANY_TAG) from `from`: true with its bytes.
bool receive(int from, int tag, Received& bytes, MPI_Status& status) {
    int flag = 0;
    MPI_Iprobe(from, tag, MPI_COMM_WORLD, &flag, &status);
    if (!flag) return false;
    int count = 0;
    MPI_Get_count(&status, MPI_CHAR, &count);
    bytes.resize(static_cast<std::size_t>(count));
    MPI_Recv(bytes.data(), count, MPI_CHAR, status.MPI_SOURCE, status.MPI_TAG, MPI_COMM_WORLD,
             MPI_STATUS_IGNORE);
    return true;
}

int worldSize() {
    int size = 1;
    MPI_Comm_size(MPI_COMM_WORLD, &size);
    return size;
}

std::uint64_t gRunId = 0;
std::atomic<bool> gWorkerSignal{false};

extern "C" void workerSignal(int) { gWorkerSignal.store(true); }

// The last piece of a chunk whose walk ran out of memory on this process.
WalkedPiece outOfMemory(std::uint64_t chunk) {
    int rank = 0;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    WalkedPiece piece;
    piece.chunk = chunk;
    piece.endState = -1;
    setFault(&piece.fault, "Error in allgraphs", "No memory for a chunk on process " + std::to_string(rank));
    return piece;
}

// A pace (seconds per chunk) averaged over the last few measurements.
struct Pace {
    double seconds = 0;  // 0: none measured yet
    void add(double each) { seconds = seconds == 0.0 ? each : 0.8 * seconds + 0.2 * each; }
};

// How many chunks in a row a walker takes at once: as many as it walks in about two milliseconds
// (by its pace so far), so that short chunks are joined into few pieces and long ones go alone.
class BlockPace {
  public:
    std::size_t block() const { return block_; }
    void walked(std::size_t chunks, Clock::duration took) {
        pace_.add(seconds(took) / static_cast<double>(std::max<std::size_t>(1, chunks)));
        block_ = std::clamp<std::size_t>(
            static_cast<std::size_t>(kBlockSeconds / std::max(pace_.seconds, 1e-7)), 1, kMostBlock);
    }

  private:
    static constexpr double kBlockSeconds = 0.002;
    static constexpr std::size_t kMostBlock = 32;
    Pace pace_;
    std::size_t block_ = 1;
};

// How long a process that got a stop signal goes on ending normally (rank 0's last records, the
// goodbyes, MPI_Finalize) before it ends at once.
constexpr double kSignalledGrace = 0.25;

// Rank 0's source of pieces: chunks go in enumeration order to its own threads and to the other
// processes (a few per thread of each), at most a window of chunks ahead of the merge; the pieces
// are handed to the run in enumeration order. With each chunk a process gets the forms decided
// since its last one, so that it does not expand them again.
class MpiSource : public PieceSource {
  public:
    explicit MpiSource(const PieceSourceSetup& s)
        : p_(s.p),
          bounds_(s.bounds),
          threads_(std::max(1, s.threads)),
          useCache_(s.useCache),
          skipping_(s.rules != nullptr),
          rules_(s.p),
          cache_(s.cache),
          list_(s.list),
          failRead_(std::getenv("KALVIRA_MPI_FAIL_READ") != nullptr),
          failTake_(std::getenv("KALVIRA_MPI_FAIL_TAKE") != nullptr),
          order_(s.p, s.bounds),
          pieceLimits_(worldSize() > 1 ? generation::detail::kMessagePieceLimits
                                       : generation::detail::PieceLimits()),
          workers_(worldSize() - 1),
          window_(std::max<std::size_t>(
              16, kWindowPerThread * threads_ * static_cast<std::size_t>(workers_ + 1))),
          runId_(++gRunId),
          outstanding_(static_cast<std::size_t>(workers_), 0),
          ahead_(static_cast<std::size_t>(workers_), static_cast<std::size_t>(threads_) + 1),
          pace_(static_cast<std::size_t>(workers_)),
          lastDone_(static_cast<std::size_t>(workers_), Clock::now()),
          keysSent_(static_cast<std::size_t>(workers_), 0),
          expandedSent_(static_cast<std::size_t>(workers_), 0) {
        for (std::uint64_t k = 0; k < s.firstChunk; ++k) {
            ChunkTask skipped;
            if (!order_.next(skipped)) break;
        }
        nextChunk_ = merging_ = s.firstChunk;
        started_ = Clock::now();
        comm_ = std::thread([this] {
            communicate();
            gFigures.messageSeconds += threadCpuSeconds();
        });
        // Several readers of pieces, even for one other process: their pieces are placed in the order
        // received all the same.
        const int readers = workers_ == 0 ? 0 : std::clamp(workers_, 2, kMostReaders);
        gFigures.decodeThreads = readers;
        for (int t = 0; t < readers; ++t)
            decoders_.emplace_back([this] {
                decodePieces();
                const double cpu = threadCpuSeconds();
                std::lock_guard lock(rawMutex_);
                gFigures.decodeSeconds += cpu;
            });
        for (int t = 0; t < threads_; ++t) local_.emplace_back([this] { walkLocal(); });
        taker_ = std::thread([this] {
            takePieces();
            if (takeCpuFrom_ >= 0) gFigures.takeSeconds += threadCpuSeconds() - takeCpuFrom_;
        });
    }
    ~MpiSource() override { stop(); }

    // The merge takes the pieces that the taker (takePieces) has taken in enumeration order, all
    // those that are ready at once: what the taking costs per piece (the slots, the held
    // expansions, the forms it decides) is paid on the taker's thread beside the merge.
    bool nextPiece(generation::detail::Piece& out, const std::function<bool()>& stopNow) override {
        // The merge's thread from its first piece to the end of the run: its CPU time is the serial
        // part of the run (the figures).
        if (mergeCpuFrom_ < 0) mergeCpuFrom_ = threadCpuSeconds();
        // The piece handed out last is merged now: the forms it brought are decided.
        if (!lastKeys_.empty()) {
            mergedKeys_.push_back(std::move(lastKeys_));
            lastKeys_.clear();
        }
        if (taken_.empty()) {
            // All the pieces the taker has ready, at once; the merged ones go back to it, to be
            // filled again (their memory is freed or reused on its thread, not here).
            std::unique_lock lock(readyMutex_);
            for (std::vector<std::string>& keys : mergedKeys_) toDecide_.push_back(std::move(keys));
            mergedKeys_.clear();
            for (generation::detail::Piece& piece : spent_) readySpent_.push_back(std::move(piece));
            spent_.clear();
            for (;;) {
                if (!ready_.empty()) {
                    taken_.swap(ready_);
                    if (takerWaits_) readyChanged_.notify_all();
                    break;
                }
                if (readyEnd_) {
                    if (!readyFailed_) return false;
                    takeWalkedPiece(outOfMemory(0), out);
                    return true;
                }
                mergeWaits_ = true;
                countedWait(measuring() ? &gFigures.mergeWaitSeconds : nullptr,
                            [&] { readyChanged_.wait_for(lock, kMergeWait); });
                mergeWaits_ = false;
                lock.unlock();
                if (stopNow()) {
                    std::lock_guard run(mutex_);
                    stop_ = true;
                    changed_.notify_all();
                    return false;
                }
                lock.lock();
            }
        }
        std::swap(out, taken_.front().piece);
        lastKeys_ = std::move(taken_.front().keys);
        spent_.push_back(std::move(taken_.front().piece));
        taken_.pop_front();
        return true;
    }

    std::unique_ptr<Invariant> borrow(const std::string& key, int sign, std::uint64_t& hash) override {
        std::lock_guard lock(mutex_);
        // Taken, not copied: the form is decided by the borrower before the later colouring is
        // merged, and that one is then counted from the cache.
        auto lend = [&](auto& c) {
            std::unique_ptr<Invariant> result = std::move(c.result);
            takeSign(*result, c.sign, sign);
            hash = c.prepared ? c.hash : invariantHash(*result);
            c.prepared = false;
            c.record.clear();
            ++gFigures.borrowedExpansions;
            return result;
        };
        const auto it = heldExpansions_.find(std::string_view(key));
        if (it != heldExpansions_.end()) {
            WalkedColouring& c = *it->second;
            heldExpansions_.erase(it);
            heldBytes_ -= std::min(heldBytes_, c.record.size() + invariantBodyBytes(*c.result));
            ++gFigures.expansions;  // it came expanded; its piece no longer holds it
            return lend(c);
        }
        // Its piece may have been taken for the merge already (counted then).
        auto lendTaken = [&](std::deque<Ready>& pieces) -> std::unique_ptr<Invariant> {
            for (Ready& r : pieces)
                for (generation::detail::Entry& c : r.piece.admissible)
                    if (c.keyed && c.result && c.key == key) {
                        ++gFigures.borrowedTaken;
                        return lend(c);
                    }
            return nullptr;
        };
        if (std::unique_ptr<Invariant> result = lendTaken(taken_)) return result;
        std::lock_guard ready(readyMutex_);
        return lendTaken(ready_);
    }

    void stop() override {
        {
            std::lock_guard lock(mutex_);
            if (joined_) return;
            joined_ = true;
            stop_ = true;
            changed_.notify_all();
        }
        {
            std::lock_guard lock(readyMutex_);
            readyStop_ = true;
        }
        readyChanged_.notify_all();
        taker_.join();
        for (std::thread& t : local_) t.join();
        comm_.join();
        {
            std::lock_guard lock(rawMutex_);
            rawEnd_ = true;
        }
        rawChanged_.notify_all();
        for (std::thread& t : decoders_) t.join();
        gFigures.runSeconds += seconds(Clock::now() - started_);
        if (mergeCpuFrom_ >= 0) gFigures.mergeSeconds += threadCpuSeconds() - mergeCpuFrom_;
    }

  private:
    // The taker's thread: the pieces in enumeration order into the merge's queue, and the forms of
    // the pieces merged since into the decided ones (sent to the other processes with their chunks).
    void takePieces() {
        std::vector<generation::detail::Piece> spares;  // merged pieces, to be filled again
        WalkedPiece walked;
        for (;;) {
            Ready r;
            if (!spares.empty()) {
                r.piece = std::move(spares.back());
                spares.pop_back();
            }
            bool got = false;
            try {
                got = take(walked, r.keys);
                if (got && failTake_) throw std::bad_alloc();
                if (got) takeWalkedPiece(std::move(walked), r.piece);
            } catch (const std::bad_alloc&) {
                // Shown in the chunk's place, as a walker's memory failure is.
                r.keys.clear();
                r.piece = generation::detail::Piece();
                takeWalkedPiece(outOfMemory(merging()), r.piece);
                got = true;
            }
            std::unique_lock lock(readyMutex_);
            if (got) {
                while (ready_.size() >= kReadyPieces && !readyStop_) {
                    takerWaits_ = true;
                    if (mergeWaits_) readyChanged_.notify_all();
                    readyChanged_.wait(lock);
                    takerWaits_ = false;
                }
                if (readyStop_) break;
            }
            bool last = !got || r.piece.endState < 0;
            try {
                if (got) ready_.push_back(std::move(r));
            } catch (const std::bad_alloc&) {
                readyFailed_ = last = true;
            }
            if (last) readyEnd_ = true;
            // The merge naps while the queue fills: half of it wakes the merge, or the end.
            if (mergeWaits_ && (last || ready_.size() >= kReadyPieces / 2)) readyChanged_.notify_all();
            // A few merged pieces are kept to be filled again; the others go.
            while (!readySpent_.empty() && spares.size() < kReadyPieces) {
                spares.push_back(std::move(readySpent_.back()));
                readySpent_.pop_back();
            }
            std::vector<generation::detail::Piece> extra;
            extra.swap(readySpent_);
            lock.unlock();
            decideMerged();
            if (last) break;
        }
    }

    std::uint64_t merging() {
        std::lock_guard lock(mutex_);
        return merging_;
    }

    // The forms of the pieces merged since the last call are decided: zeros or invariants. Without
    // memory for them, the other processes are simply not told (they expand those forms again).
    void decideMerged() {
        std::vector<std::vector<std::string>> merged;
        {
            std::lock_guard ready(readyMutex_);
            merged.swap(toDecide_);
        }
        if (merged.empty()) return;
        std::lock_guard lock(mutex_);
        try {
            for (std::vector<std::string>& keys : merged)
                for (std::string& key : keys) {
                    std::int32_t value = 0;
                    if (cache_.find(key, value))
                        decided_.emplace_back(std::move(key), value == kCachedZero ? 1 : 0);
                }
        } catch (const std::bad_alloc&) {
        }
    }

    // The next piece in enumeration order (waiting for it), with the forms it brings that are not
    // decided yet in `keys`; false at the end of the run or at a stop.
    bool take(WalkedPiece& out, std::vector<std::string>& keys) {
        if (takeCpuFrom_ < 0) takeCpuFrom_ = threadCpuSeconds();
        std::unique_lock lock(mutex_);
        for (;;) {
            if (!failure_.empty()) {
                out = WalkedPiece();
                out.endState = -1;
                out.fault = failure_;
                return true;
            }
            if (stop_ || (orderDone_ && merging_ >= chunkCount_)) return false;
            const auto it = slots_.find(merging_);
            if (it != slots_.end() && !it->second.empty()) {
                releaseExpansions(it->second.front());
                out = std::move(it->second.front());
                it->second.pop_front();
                heldBytes_ -= std::min(heldBytes_, pieceBytes(out));
                ++gFigures.mergedPieces;
                gFigures.mergedEntries += out.admissible.size();
                if (out.endState != 1) {
                    slots_.erase(it);
                    const std::uint64_t ended = std::max<std::uint64_t>(1, out.chunksEnded);
                    merging_ += ended;
                    gFigures.chunks += ended;
                }
                gFigures.colourings += out.colourings;
                gFigures.admissible += out.admissible.size() + out.knownZeros + out.knownIdentical;
                // The forms that this piece decides are decided for every later chunk.
                for (const WalkedColouring& c : out.admissible) {
                    if (!c.result) {
                        // A colouring that borrows its form's expansion decides the form too.
                        if (c.borrows && c.keyed && workers_ > 0) keys.push_back(c.key);
                        continue;
                    }
                    ++gFigures.expansions;
                    std::int32_t value = 0;
                    if (c.keyed && cache_.find(c.key, value))
                        ++gFigures.repeatedExpansions;
                    else if (c.keyed && workers_ > 0)
                        keys.push_back(c.key);
                }
                // A local walker may wait for the room this piece leaves (the window, its slot).
                if (localWaiting_ > 0) changed_.notify_all();
                return true;
            }
            takerNaps_ = true;
            ++gFigures.takeNaps;
            countedWait(measuring() ? &gFigures.takeWaitSeconds : nullptr,
                        [&] { changed_.wait_for(lock, generation::detail::kMergeNap); });
            takerNaps_ = false;
            if (stop_) return false;
            // The forms of the pieces merged meanwhile go to the other processes sooner.
            lock.unlock();
            decideMerged();
            lock.lock();
        }
    }

    // Chunks that may be out beyond the one being merged (the lock is held). Rank 0's own threads
    // may get as far ahead again as the other processes have out, so that they go on while the
    // merge waits for a chunk of another process.
    std::size_t window() const { return window_ + 8 * remoteAhead_; }

    // The next chunk within the window (the lock is held): false when there is none now.
    bool takeChunk(ChunkTask& task) {
        if (orderDone_ || stop_ || nextChunk_ >= merging_ + window()) return false;
        if (nextChunk_ > merging_ && heldBytes_ > kHeldPieceBytes) return false;
        if (!order_.next(task)) {
            orderDone_ = true;
            chunkCount_ = nextChunk_;
            changed_.notify_all();
            return false;
        }
        ++nextChunk_;
        return true;
    }

    void walkLocal() {
        BlockPace pace;
        for (;;) {
            std::vector<ChunkTask> tasks(1);
            {
                std::unique_lock lock(mutex_);
                const Clock::time_point waited = Clock::now();
                while (!takeChunk(tasks.front())) {
                    if (stop_ || orderDone_) return;
                    ++localWaiting_;
                    changed_.wait(lock);
                    --localWaiting_;
                }
                ChunkTask task;
                while (tasks.size() < pace.block() && takeChunk(task)) tasks.push_back(std::move(task));
                gFigures.localWaitSeconds += seconds(Clock::now() - waited);
                gFigures.localChunks += tasks.size();
            }
            auto keep = [this](WalkedPiece&& piece) {
                lookAtList(piece);
                std::unique_lock lock(mutex_);
                while (!stop_ && piece.chunk != merging_ && slots_[piece.chunk].size() >= kQueuedPieces) {
                    ++localWaiting_;
                    changed_.wait(lock);
                    --localWaiting_;
                }
                if (stop_) return false;
                heldBytes_ += pieceBytes(piece);
                noteExpanded(piece, 0);
                std::deque<WalkedPiece>& slot = slots_[piece.chunk];
                slot.push_back(std::move(piece));
                holdExpansions(slot.back());
                wakeMergeIfHeldBack(slot);
                return true;
            };
            const WalkRules* rules = skipping_ ? &rules_ : nullptr;
            const Clock::time_point started = Clock::now();
            bool goOn = false;
            try {
                goOn =
                    walkchunks(p_, bounds_, tasks, cache_, useCache_, rules, keep, outOfMemory, pieceLimits_);
            } catch (const std::bad_alloc&) {
                goOn = keep(outOfMemory(tasks.front().index));
            }
            if (!goOn) return;
            pace.walked(tasks.size(), Clock::now() - started);
        }
    }

    // All MPI calls of rank 0 during a run: the run's parameters to every process, chunks out,
    // pieces in; at the end of the run every process is told to drop what it still has.
    void communicate() {
        if (workers_ == 0) return;  // one process: nothing to send or receive
        Sends sends;
        IdleSleep idle(measuring() ? &gFigures.messageIdleSeconds : nullptr);
        {
            wire::Writer w;
            w.put(runId_);
            wire::putParameters(w, p_);
            w.put<std::int32_t>(threads_);
            w.put<std::int8_t>(useCache_ ? 1 : 0);
            w.put<std::int8_t>(skipping_ ? 1 : 0);
            w.putVector(bounds_);
            for (int to = 1; to <= workers_; ++to) sends.start(w.bytes(), to, kTagRun);
        }
        Received bytes;
        for (;;) {
            bool busy = sends.progress();
            MPI_Status status;
            while (receive(MPI_ANY_SOURCE, kTagPiece, bytes, status)) {
                busy = true;
                handOn(bytes, status.MPI_SOURCE);
            }
            std::unique_lock lock(mutex_);
            if (stop_) break;
            for (int w = 0; w < workers_; ++w) {
                // A process gets its chunks in runs of consecutive ones, half of what it may have out
                // at a time (rank 0's own threads take the chunks between two runs): its walkers join
                // consecutive chunks into one piece, so that fewer and larger messages come back.
                const bool refill = outstanding_[w] * 2 <= ahead_[w];
                std::vector<ChunkTask> run;
                while (refill && outstanding_[w] < ahead_[w]) {
                    ChunkTask task;
                    if (!takeChunk(task)) break;
                    ++outstanding_[w];
                    ++gFigures.remoteChunks;
                    run.push_back(std::move(task));
                }
                if (!run.empty()) {
                    // The run of chunks goes in one message, with the forms decided since the last one.
                    wire::Writer msg;
                    msg.put(runId_);
                    msg.put<std::uint64_t>(run.size());
                    for (const ChunkTask& task : run) wire::putTask(msg, task);
                    const std::size_t from = keysSent_[w];
                    msg.put<std::uint64_t>(decided_.size() - from);
                    for (std::size_t k = from; k < decided_.size(); ++k) {
                        msg.putString(decided_[k].first);
                        msg.put<std::int8_t>(decided_[k].second);
                        gFigures.keyBytesSent += decided_[k].first.size() + 1;
                    }
                    gFigures.keysSent += decided_.size() - from;
                    keysSent_[w] = decided_.size();
                    sends.start(std::move(msg.bytes()), w + 1, kTagTask);
                    busy = true;
                }
                if (expandedSent_[w] < expanded_.size()) {
                    wire::Writer msg;
                    msg.put(runId_);
                    std::uint64_t count = 0;
                    for (std::size_t k = expandedSent_[w]; k < expanded_.size(); ++k)
                        count += expanded_[k].from != static_cast<std::size_t>(w) + 1 ? 1 : 0;
                    msg.put<std::uint64_t>(count);
                    for (std::size_t k = expandedSent_[w]; k < expanded_.size(); ++k) {
                        if (expanded_[k].from == static_cast<std::size_t>(w) + 1) continue;
                        msg.putString(expanded_[k].key);
                        msg.put<std::uint64_t>(expanded_[k].chunk);
                        msg.put<std::uint64_t>(expanded_[k].hash);
                        gFigures.keyBytesSent += expanded_[k].key.size() + 16;
                    }
                    expandedSent_[w] = expanded_.size();
                    if (count > 0) {
                        gFigures.keysSent += count;
                        sends.start(std::move(msg.bytes()), w + 1, kTagExpanded);
                        busy = true;
                    }
                }
            }
            lock.unlock();
            idle.after(busy);
        }
        wire::Writer end;
        end.put(runId_);
        for (int to = 1; to <= workers_; ++to) sends.start(end.bytes(), to, kTagEnd);
        // The other processes receive all the time, so these sends end (unless one died).
        const auto giveUp = Clock::now() + kGoodbyeWait;
        while (!sends.empty() && Clock::now() < giveUp) {
            sends.progress();
            std::this_thread::sleep_for(kIdleSleep);
        }
    }

    // The forms that a piece of process `from` (0: this one) brings expanded are marked in the run's
    // cache for the piece's chunk, and passed on to the other processes: a walker that meets one
    // of them in a later chunk leaves its expansion (the earlier chunk is merged first and decides
    // the form), so that the processes repeat fewer expansions of forms that are new but already
    // under way elsewhere. The lock is held.
    void noteExpanded(const WalkedPiece& piece, int from) {
        if (!useCache_ || workers_ == 0) return;
        for (const WalkedColouring& c : piece.admissible) {
            if (!c.keyed || !c.result) continue;
            if (from != 0) cache_.claimExpandedElsewhere(c.key, chunkMark(c.chunk));
            expanded_.push_back({c.key, c.chunk, static_cast<std::size_t>(from), c.prepared ? c.hash : 0});
            // The records of its repeats are not needed from this process's walkers either.
            if (from != 0 && c.prepared && !c.record.empty()) cache_.noteRecorded(c.hash, c.chunk);
        }
    }

    // The messages of pieces are read on a thread of their own (decodePieces), so that the thread
    // of the messages only receives and sends: `bytes` goes to it (and gets a spare buffer back).
    // Beyond kRawBytes of messages not read yet, this waits for the reader.
    void handOn(Received& bytes, int from) {
        std::unique_lock lock(rawMutex_);
        rawChanged_.wait(lock, [&] { return rawBytes_ < kRawBytes || rawEnd_; });
        rawBytes_ += bytes.size();
        raw_.push_back({std::move(bytes), from, received_++});
        if (spare_.empty()) {
            bytes = Received();
        } else {
            bytes = std::move(spare_.back());
            spare_.pop_back();
        }
        rawChanged_.notify_all();
    }

    // Each reader takes the next message, reads it and looks at the run's list for its invariants;
    // the pieces are placed for the merge in the order their messages came (a chunk's pieces stay
    // in order).
    void decodePieces() {
        double* const idle = measuring() ? &gFigures.decodeWaitSeconds : nullptr;
        double waited = 0;
        std::unique_lock lock(rawMutex_);
        for (;;) {
            countedWait(idle ? &waited : nullptr,
                        [&] { rawChanged_.wait(lock, [&] { return rawEnd_ || !raw_.empty(); }); });
            if (raw_.empty()) break;
            Raw raw = std::move(raw_.front());
            raw_.pop_front();
            lock.unlock();
            Decoded decoded;
            try {
                decoded = decode(raw.bytes);
            } catch (const std::bad_alloc&) {
                // Shown in the chunk's place, as the other processes show theirs.
                decoded = Decoded();
                decoded.ours = decoded.outOfMemory = true;
            }
            lock.lock();
            countedWait(idle ? &waited : nullptr,
                        [&] { rawChanged_.wait(lock, [&] { return placed_ == raw.number; }); });
            lock.unlock();
            place(decoded, raw.bytes.size(), raw.from);
            lock.lock();
            ++placed_;
            rawBytes_ -= raw.bytes.size();
            if (spare_.size() < kSpareBuffers) spare_.push_back(std::move(raw.bytes));
            rawChanged_.notify_all();
        }
        if (idle) *idle += waited;  // the lock is held
    }

    // The expansions of the pieces held for the merge, by form (the lock is held): a colouring of
    // an earlier chunk whose walker knew of one left its form unexpanded, and the merge takes it
    // from here (borrow). A piece's elements stay where they are until the merge takes the piece.
    void holdExpansions(WalkedPiece& piece) {
        for (WalkedColouring& c : piece.admissible)
            if (c.keyed && c.result) heldExpansions_.try_emplace(std::string_view(c.key), &c);
    }
    void releaseExpansions(const WalkedPiece& piece) {
        for (const WalkedColouring& c : piece.admissible) {
            if (!c.keyed || !c.result) continue;
            const auto it = heldExpansions_.find(std::string_view(c.key));
            if (it != heldExpansions_.end() && it->second == &c) heldExpansions_.erase(it);
        }
    }

    // The memory a piece holds while it waits for the merge (roughly: its variable parts).
    static std::size_t pieceBytes(const WalkedPiece& piece) {
        std::size_t bytes = sizeof piece + piece.lastNodes.size() * sizeof(std::int16_t);
        for (const WalkedColouring& c : piece.admissible) {
            bytes += sizeof c + c.key.size() + c.record.size() +
                     (c.edges.size() + c.colours.size()) * sizeof(std::int32_t);
            if (c.result) bytes += invariantBodyBytes(*c.result);
        }
        return bytes;
    }

    // A chunk of process w+1 came back (the lock is held): its pace (the time between two chunks
    // that came back, per thread, averaged over the last few) sets how many chunks it gets ahead.
    void chunkReturned(std::size_t w, std::size_t chunks) {
        const Clock::time_point now = Clock::now();
        const double interval = seconds(now - lastDone_[w]) * threads_ / static_cast<double>(chunks);
        lastDone_[w] = now;
        pace_[w].add(interval);
        const std::size_t least = static_cast<std::size_t>(threads_) + 1;
        const std::size_t most = kMostAheadPerThread * static_cast<std::size_t>(threads_);
        const double wanted =
            static_cast<double>(threads_) * kAheadSeconds / std::max(pace_[w].seconds, 1e-6);
        const std::size_t ahead = std::clamp(
            least + static_cast<std::size_t>(std::min(wanted, static_cast<double>(most))), least, most);
        remoteAhead_ = remoteAhead_ - (ahead_[w] - least) + (ahead - least);
        ahead_[w] = ahead;
    }

    // A message of a piece, read.
    struct Decoded {
        bool ours = false;     // of this run
        bool damaged = false;  // of this run, and not whole
        bool outOfMemory = false;
        WalkedPiece piece;
    };
    Decoded decode(const Received& bytes) const {
        Decoded d;
        wire::Reader r(bytes.data(), bytes.size());
        std::uint64_t run = 0;
        if (!r.get(run) || run != runId_) return d;  // a piece of an earlier run
        d.ours = true;
        if (failRead_) throw std::bad_alloc();
        d.damaged = !wire::getPiece(r, d.piece);
        if (!d.damaged) lookAtList(d.piece);
        return d;
    }

    // The run's list is looked at for the expanded invariants of a piece (on the thread that walked
    // or read it): the merge then compares each only with the invariants listed after the look.
    void lookAtList(WalkedPiece& piece) const {
        if (!list_) return;
        for (WalkedColouring& c : piece.admissible)
            if (c.prepared && c.result) c.checked = list_->findListed(*c.result, c.hash);
    }

    // Places a piece of process `from` for the merge.
    void place(Decoded& d, std::size_t bytes, int from) {
        if (!d.ours) return;
        std::lock_guard lock(mutex_);
        ++gFigures.pieces;
        gFigures.pieceBytes += bytes;
        if (d.outOfMemory) {
            failure_ = outOfMemory(0).fault;
            changed_.notify_all();
            return;
        }
        if (d.damaged) {
            failure_.caption = "Error in generation of invariants";
            failure_.text = "Process " + std::to_string(from) + " sent a damaged message.";
            changed_.notify_all();
            return;
        }
        WalkedPiece& piece = d.piece;
        const std::size_t w = static_cast<std::size_t>(from - 1);
        if (piece.endState != 1) {
            const std::size_t ended = std::max<std::size_t>(1, piece.chunksEnded);
            outstanding_[w] -= std::min(outstanding_[w], ended);
            chunkReturned(w, ended);
        }
        heldBytes_ += pieceBytes(piece);
        noteExpanded(piece, from);
        gFigures.remoteColourings += piece.colourings;
        gFigures.remoteAdmissible += piece.admissible.size() + piece.knownZeros + piece.knownIdentical;
        gFigures.remoteEntries += piece.admissible.size();
        for (const WalkedColouring& c : piece.admissible) {
            gFigures.recordBytes += c.record.size();
            if (c.result) gFigures.bodyBytes += invariantBodyBytes(*c.result);
        }
        std::deque<WalkedPiece>& slot = slots_[piece.chunk];
        slot.push_back(std::move(piece));
        holdExpansions(slot.back());
        wakeMergeIfHeldBack(slot);
    }

    // The merge naps while it waits for pieces; a piece wakes it early only when the walk could
    // soon be held back: half the window ahead of it, a slot half full, half the memory held. The
    // lock is held.
    void wakeMergeIfHeldBack(const std::deque<WalkedPiece>& slot) {
        if (!takerNaps_) return;
        if (nextChunk_ >= merging_ + window() / 2 || slot.size() >= kQueuedPieces / 2 ||
            heldBytes_ > kHeldPieceBytes / 2)
            changed_.notify_all();
    }

    const GenerationParameters p_;
    const std::vector<std::int32_t> bounds_;
    const int threads_;
    const bool useCache_;
    const bool skipping_;
    const WalkRules rules_;
    IsomorphismCache& cache_;
    const InvariantList* list_;
    // Test seams: reading a piece of another process, or taking a piece for the merge, runs out of
    // memory.
    const bool failRead_;
    const bool failTake_;
    ChunkOrder order_;
    // The size of this process's own pieces. With other processes, as large as theirs: the merge
    // pays for each piece it takes (the lock, the slot, the hand-over), and with many processes it
    // is the merge's time that bounds the run.
    const generation::detail::PieceLimits pieceLimits_;
    const int workers_;
    const std::size_t window_;
    const std::uint64_t runId_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::uint64_t, std::deque<WalkedPiece>> slots_;  // pieces not merged yet, by chunk
    std::uint64_t nextChunk_ = 0, merging_ = 0, chunkCount_ = 0;
    bool orderDone_ = false, stop_ = false, joined_ = false;
    bool takerNaps_ = false;  // the taker waits for a piece
    Fault failure_;
    std::vector<std::size_t> outstanding_;  // chunks of each other process not finished
    // How many chunks each other process may have out, its pace (seconds per chunk and thread) and
    // when its last chunk came back; the window grows by what they may have out beyond the least.
    std::vector<std::size_t> ahead_;
    std::vector<Pace> pace_;
    std::vector<Clock::time_point> lastDone_;
    std::size_t remoteAhead_ = 0;
    std::size_t heldBytes_ = 0;  // of the pieces waiting for the merge
    // Forms decided in this run (and whether they are zeros), in the order of their pieces.
    std::vector<std::pair<std::string, std::int8_t>> decided_;
    std::vector<std::size_t> keysSent_;  // how many of them each process has
    // Forms that came expanded in a piece (not merged yet, perhaps), with the piece's chunk and the
    // process that sent it (0: this one); how many of them each other process has been sent.
    struct Expanded {
        std::string key;
        std::uint64_t chunk;
        std::size_t from;
        std::uint64_t hash;  // of its invariant when it has one (0: a zero)
    };
    std::vector<Expanded> expanded_;
    std::vector<std::size_t> expandedSent_;

    std::thread comm_;
    std::vector<std::thread> local_;
    Clock::time_point started_;
    double mergeCpuFrom_ = -1;  // the CPU time of the merge's thread at its first piece
    double takeCpuFrom_ = -1;   // and of the taker's
    // The pieces taken for the merge, in order, with the forms each brought undecided (decided once
    // it is merged); the merge's wait for them, and the taker's for room.
    struct Ready {
        generation::detail::Piece piece;
        std::vector<std::string> keys;
    };
    // The merge is woken when half of them are ready (or at the end, or when the taker waits for
    // room), and otherwise looks again after kMergeWait, when it also polls for a stop: it takes the
    // pieces in batches, with a wait (two system calls for the figures) per batch, not per piece.
    static constexpr std::size_t kReadyPieces = 16;
    static constexpr auto kMergeWait = std::chrono::milliseconds(20);
    std::mutex readyMutex_;  // taken after mutex_ when both are held
    std::condition_variable readyChanged_;
    std::deque<Ready> ready_;
    // The merge's own: the pieces it took from the queue, the forms of the piece it has, and of
    // the pieces it merged since it last took.
    std::deque<Ready> taken_;
    std::vector<std::string> lastKeys_;
    std::vector<std::vector<std::string>> mergedKeys_;
    std::vector<generation::detail::Piece> spent_;  // merged, for the taker
    std::vector<generation::detail::Piece> readySpent_;
    std::vector<std::vector<std::string>> toDecide_;  // of the pieces merged since
    bool readyEnd_ = false, readyStop_ = false;
    bool readyFailed_ = false;  // a piece could not be queued (no memory): the run ends
    bool mergeWaits_ = false, takerWaits_ = false;
    std::thread taker_;
    // Keys viewed in the held pieces themselves (no copy), released before a piece is taken.
    std::unordered_map<std::string_view, WalkedColouring*> heldExpansions_;
    // Messages of pieces received and not read yet, with the buffers to receive the next ones in.
    static constexpr std::size_t kRawBytes = std::size_t{64} << 20;
    static constexpr std::size_t kSpareBuffers = 16;
    std::mutex rawMutex_;
    std::condition_variable rawChanged_;
    struct Raw {
        Received bytes;
        int from;
        std::uint64_t number;  // in the order received
    };
    std::deque<Raw> raw_;
    std::vector<Received> spare_;
    std::size_t rawBytes_ = 0;
    bool rawEnd_ = false;
    std::uint64_t received_ = 0, placed_ = 0;  // messages handed on, and placed (in that order)
    static constexpr int kMostReaders = 4;
    std::vector<std::thread> decoders_;
    int localWaiting_ = 0;  // this process's walkers waiting for a chunk or for room
};

// A run as a serving process sees it.
struct WorkerRun {
    std::uint64_t id = 0;
    GenerationParameters p;
    std::vector<std::int32_t> bounds;
    bool useCache = true;
    std::optional<WalkRules> rules;  // when the run passes over subtrees
    IsomorphismCache cache;          // the forms decided by rank 0, and the marks of this process's walks
};

}  // namespace

void usedistributedruns() {
    setPieceSource([](const PieceSourceSetup& s) { return std::make_unique<MpiSource>(s); });
}

bool endworkers() {
    const int workers = worldSize() - 1;
    const auto giveUp = Clock::now() + kGoodbyeWait;
    Sends sends;
    for (int to = 1; to <= workers; ++to) sends.start({}, to, kTagShutdown);
    // Pieces still under way are received and dropped until every process has said goodbye.
    int left = workers;
    Received bytes;
    while (left > 0 || !sends.empty()) {
        if (Clock::now() > giveUp) return false;
        bool busy = sends.progress();
        MPI_Status status;
        while (receive(MPI_ANY_SOURCE, MPI_ANY_TAG, bytes, status)) {
            busy = true;
            if (status.MPI_TAG == kTagBye) --left;
        }
        if (!busy) std::this_thread::sleep_for(kIdleSleep);
    }
    return true;
}

void serveworker() {
    // Test seam: "name" or "name:skip" makes the allocation of that name fail on this process as
    // scratch::injectFailure does ("piece": the memory for a piece of a chunk).
    if (const char* seam = std::getenv("KALVIRA_MPI_FAIL_ALLOCATION")) {
        const std::string text = seam;
        const std::size_t colon = text.find(':');
        static std::string name;
        name = text.substr(0, colon);
        scratch::injectFailure(name.c_str(),
                               colon == std::string::npos ? 0 : std::atoi(text.c_str() + colon + 1));
    }
    struct sigaction sa {};
    sa.sa_handler = workerSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    std::mutex mutex;
    std::condition_variable changed;
    std::shared_ptr<WorkerRun> current;
    std::deque<std::pair<std::shared_ptr<WorkerRun>, ChunkTask>> tasks;
    std::deque<std::vector<char>> outbox;
    bool leaving = false;
    std::vector<std::thread> walkers;

    auto walk = [&] {
        BlockPace pace;
        for (;;) {
            std::shared_ptr<WorkerRun> run;
            std::vector<ChunkTask> block;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return leaving || !tasks.empty(); });
                if (leaving) return;
                run = std::move(tasks.front().first);
                // The chunks that follow this one in the queue go with it, as many as the pace allows.
                do {
                    block.push_back(std::move(tasks.front().second));
                    tasks.pop_front();
                } while (block.size() < pace.block() && !tasks.empty() && tasks.front().first == run &&
                         tasks.front().second.index == block.back().index + 1);
            }
            auto send = [&](const WalkedPiece& piece) {
                wire::Writer w;
                w.put(run->id);
                wire::putPiece(w, piece);
                std::lock_guard lock(mutex);
                if (leaving || current != run) return false;
                outbox.push_back(std::move(w.bytes()));
                return true;
            };
            const WalkRules* rules = run->rules ? &*run->rules : nullptr;
            const Clock::time_point started = Clock::now();
            // Rank 0 shows a failed allocation in the chunk's place, and the run ends as after any.
            try {
                walkchunks(
                    run->p, run->bounds, block, run->cache, run->useCache, rules,
                    [&](WalkedPiece&& piece) {
                        if (scratch::injectedFailure("piece")) throw std::bad_alloc();
                        return send(piece);
                    },
                    outOfMemory, generation::detail::kMessagePieceLimits);
            } catch (const std::bad_alloc&) {
                send(outOfMemory(block.front().index));
            }
            pace.walked(block.size(), Clock::now() - started);
        }
    };

    Sends sends;
    Received bytes;
    bool signalled = false;
    IdleSleep idle;
    for (;;) {
        // A stop signal (srun and scancel pass it to every process, mpirun sends SIGTERM when it
        // stops the job) is left to rank 0, which ends the run and then the program; the end of
        // this process is bounded all the same, and it ends with the code of a stop.
        if (gWorkerSignal.load() && !signalled) {
            signalled = true;
            endprocessafter(kSignalledGrace, 130);
        }
        bool busy = sends.progress();
        MPI_Status status;
        if (receive(0, MPI_ANY_TAG, bytes, status)) {
            busy = true;
            wire::Reader r(bytes.data(), bytes.size());
            if (status.MPI_TAG == kTagShutdown) break;
            std::uint64_t id = 0;
            r.get(id);
            std::lock_guard lock(mutex);
            if (status.MPI_TAG == kTagRun) {
                auto run = std::make_shared<WorkerRun>();
                run->id = id;
                std::int32_t threads = 1;
                std::int8_t useCache = 1, skipping = 0;
                if (wire::getParameters(r, run->p) && r.get(threads) && r.get(useCache) && r.get(skipping) &&
                    r.getVector(run->bounds)) {
                    run->useCache = useCache != 0;
                    if (skipping != 0) run->rules.emplace(run->p);
                    current = run;
                    tasks.clear();
                    outbox.clear();
                    while (walkers.size() < static_cast<std::size_t>(std::max(1, threads)))
                        walkers.emplace_back(walk);
                }
            } else if (status.MPI_TAG == kTagTask && current && current->id == id) {
                // A run of consecutive chunks, and the forms decided before them.
                std::uint64_t count = 0, keys = 0;
                std::vector<ChunkTask> run;
                bool whole = r.get(count);
                for (std::uint64_t k = 0; whole && k < count; ++k)
                    whole = wire::getTask(r, run.emplace_back());
                if (whole && r.get(keys)) {
                    std::string key;
                    std::int8_t zero = 0;
                    for (std::uint64_t k = 0; k < keys && r.getString(key) && r.get(zero); ++k)
                        current->cache.insert(key, zero != 0 ? kCachedZero : 0);
                    for (ChunkTask& task : run) tasks.emplace_back(current, std::move(task));
                    changed.notify_all();
                }
            } else if (status.MPI_TAG == kTagExpanded && current && current->id == id) {
                // Forms expanded elsewhere in the chunk given: not expanded again in a later chunk.
                // The hash of its invariant (0: a zero): its repeats in that chunk or later need no record.
                std::uint64_t count = 0, chunk = 0, hash = 0;
                std::string key;
                std::int32_t value = 0;
                r.get(count);
                for (std::uint64_t k = 0; k < count && r.getString(key) && r.get(chunk) && r.get(hash); ++k) {
                    if (!current->cache.find(key, value))
                        current->cache.claimExpandedElsewhere(key, chunkMark(chunk));
                    if (hash != 0) current->cache.noteRecorded(hash, chunk);
                }
            } else if (status.MPI_TAG == kTagEnd && current && current->id == id) {
                current.reset();
                tasks.clear();
                outbox.clear();
            }
        }
        {
            std::lock_guard lock(mutex);
            while (!outbox.empty()) {
                sends.start(std::move(outbox.front()), 0, kTagPiece);
                outbox.pop_front();
                busy = true;
            }
        }
        idle.after(busy);
    }
    {
        std::lock_guard lock(mutex);
        leaving = true;
        current.reset();
        tasks.clear();
        changed.notify_all();
    }
    // Rank 0 receives until every process has said goodbye, so the pieces under way arrive.
    const auto giveUp = Clock::now() + kGoodbyeWait;
    while (!sends.empty() && Clock::now() < giveUp) {
        sends.progress();
        std::this_thread::sleep_for(kIdleSleep);
    }
    MPI_Send(nullptr, 0, MPI_CHAR, 0, kTagBye, MPI_COMM_WORLD);
    MPI_Finalize();
    // A walker may still be inside a long expansion of a dropped chunk: the process ends without
    // waiting for it.
    std::fflush(nullptr);
    std::_Exit(gWorkerSignal.load() ? 130 : 0);
}

void endprocessafter(double seconds, int code) {
    static std::atomic<bool> armed{false};
    if (armed.exchange(true)) return;
    std::thread([seconds, code] {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        std::fflush(nullptr);
        std::_Exit(code);
    }).detach();
}

const DistributedFigures& distributedfigures() { return gFigures; }

void writedistributedfigures() {
    if (!figuresPath()) return;
    std::FILE* f = std::fopen(figuresPath(), "w");
    if (!f) return;
    const DistributedFigures& g = gFigures;
    std::fprintf(
        f,
        "processes %d\nchunks %llu\nremote_chunks %llu\npieces %llu\npiece_bytes %llu\ncolourings "
        "%llu\nexpansions %llu\nrepeated_expansions %llu\nkeys_sent %llu\nkey_bytes_sent "
        "%llu\nmerge_seconds %.3f\nmerge_wait_seconds %.3f\nmessage_seconds %.3f\nmessage_idle_seconds "
        "%.3f\ndecode_seconds %.3f\ndecode_wait_seconds %.3f\nrecord_seconds %.3f\nspill_seconds "
        "%.3f\nrun_seconds "
        "%.3f\nlocal_chunks "
        "%llu\nlocal_wait_seconds %.3f\nremote_colourings %llu\nremote_admissible %llu\nadmissible %llu\n"
        "remote_entries %llu\nrecord_bytes %llu\nbody_bytes %llu\nborrowed_expansions %llu\ndecode_threads "
        "%d\nmerged_pieces %llu\nmerged_entries %llu\ntake_naps %llu\ntake_seconds %.3f\ntake_wait_seconds "
        "%.3f\nborrowed_taken %llu\n",
        worldSize(), static_cast<unsigned long long>(g.chunks),
        static_cast<unsigned long long>(g.remoteChunks), static_cast<unsigned long long>(g.pieces),
        static_cast<unsigned long long>(g.pieceBytes), static_cast<unsigned long long>(g.colourings),
        static_cast<unsigned long long>(g.expansions), static_cast<unsigned long long>(g.repeatedExpansions),
        static_cast<unsigned long long>(g.keysSent), static_cast<unsigned long long>(g.keyBytesSent),
        g.mergeSeconds, g.mergeWaitSeconds, g.messageSeconds, g.messageIdleSeconds, g.decodeSeconds,
        g.decodeWaitSeconds, helperCpuSeconds(HelperThread::Records), helperCpuSeconds(HelperThread::Spill),
        g.runSeconds, static_cast<unsigned long long>(g.localChunks), g.localWaitSeconds,
        static_cast<unsigned long long>(g.remoteColourings),
        static_cast<unsigned long long>(g.remoteAdmissible), static_cast<unsigned long long>(g.admissible),
        static_cast<unsigned long long>(g.remoteEntries), static_cast<unsigned long long>(g.recordBytes),
        static_cast<unsigned long long>(g.bodyBytes), static_cast<unsigned long long>(g.borrowedExpansions),
        g.decodeThreads, static_cast<unsigned long long>(g.mergedPieces),
        static_cast<unsigned long long>(g.mergedEntries), static_cast<unsigned long long>(g.takeNaps),
        g.takeSeconds, g.takeWaitSeconds, static_cast<unsigned long long>(g.borrowedTaken));
    std::fclose(f);
}

}  // namespace kalvira
