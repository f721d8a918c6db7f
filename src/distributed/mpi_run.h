#pragma once
// The generation on several processes (MPI). The first process (rank 0) runs the command as the
// plain program does: it owns the files, the identity test and the order. Its runs take their
// chunks from a source that hands chunks to every process (itself included) and merges the pieces
// that come back in enumeration order; the other processes serve chunks until rank 0 says that
// the program ends.
#include <cstdint>
#include <string>

namespace kalvira {

// Figures of the distributed runs of this process, for the benchmark (rank 0).
struct DistributedFigures {
    std::uint64_t chunks = 0, remoteChunks = 0;
    std::uint64_t pieces = 0, pieceBytes = 0;  // received from other processes
    std::uint64_t colourings = 0;              // examined in all chunks
    std::uint64_t admissible = 0;              // of those, the admissible ones
    std::uint64_t expansions = 0;              // colourings that came expanded
    // Of those, forms decided before their piece was merged (work done twice; an expansion lent to
    // an earlier colouring, borrowedExpansions, is not one of them).
    std::uint64_t repeatedExpansions = 0;
    std::uint64_t keysSent = 0, keyBytesSent = 0;
    // CPU time (which does not grow when the machine is shared) of rank 0's serial threads: the
    // ordered merge with the identity test (from its first piece to the end of its runs), and the
    // thread of the messages. The record files and the spilled bodies have threads of their own
    // (helperCpuSeconds).
    double mergeSeconds = 0, messageSeconds = 0;
    // Of those, the CPU time of their waits while there was nothing to do (the merge waiting for
    // pieces, the messages' idle sleeps): a cost of idleness, which a busier rank 0 does not pay.
    double mergeWaitSeconds = 0, messageIdleSeconds = 0;
    // The taker's thread, which takes the pieces in order for the merge (a stage of the same
    // pipeline), and its waits for them.
    double takeSeconds = 0, takeWaitSeconds = 0;
    // Pieces the merge took (this process's and the others') with their colourings listed, and the
    // taker's naps while it waited.
    std::uint64_t mergedPieces = 0, mergedEntries = 0, takeNaps = 0;
    // The threads that read the messages of pieces into pieces and look at the run's list for their
    // invariants (the sum of their CPU times), their waits for a message or for their turn to place
    // a piece, and how many there are.
    double decodeSeconds = 0, decodeWaitSeconds = 0;
    int decodeThreads = 0;
    double runSeconds = 0;
    // Chunks walked by rank 0's own threads, and the time they waited for one (the window full).
    std::uint64_t localChunks = 0;
    double localWaitSeconds = 0;
    // The work of the other processes: colourings examined, and of those the admissible ones.
    std::uint64_t remoteColourings = 0, remoteAdmissible = 0;
    // Of the pieces they sent: the colourings listed (not counted as known), and the bytes of the
    // records and of the bodies of the expansions they carried.
    std::uint64_t remoteEntries = 0, recordBytes = 0, bodyBytes = 0;
    // Colourings left unexpanded because a later chunk had expanded their form, whose expansion the
    // merge took from that chunk's piece.
    std::uint64_t borrowedExpansions = 0;
    // Of those, the ones whose piece the taker had already taken for the merge.
    std::uint64_t borrowedTaken = 0;
};

// Rank 0: makes every later generation run of this process use the processes of MPI_COMM_WORLD.
void usedistributedruns();
// Rank 0, at the end: tells the other processes to leave. False when some did not answer within
// a few seconds (the job is then ended with MPI_Abort rather than waited for).
bool endworkers();
// The other ranks: serves chunks until rank 0 says the program ends, then finalizes MPI and ends
// the process (with exit code 0).
[[noreturn]] void serveworker();

// After a stop by a signal: the process ends with `code` in `seconds` whatever it is doing then.
// mpirun, when it is the one signalled, stops the job itself: it sends SIGTERM a second later and
// SIGKILL a second after that, and the end of MPI (MPI_Finalize) waits for it in vain meanwhile.
// Each process therefore ends on its own shortly after its files are in order.
void endprocessafter(double seconds, int code);

const DistributedFigures& distributedfigures();
// Writes the figures as "name value" lines to the file that KALVIRA_MPI_FIGURES names, when it is
// set (the benchmark reads them).
void writedistributedfigures();

}  // namespace kalvira
