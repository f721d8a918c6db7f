#pragma once
// Whether a sequence may be used: its generation finished (incompletesequencetext decides it for
// every reader), and no other process writes it (SequenceLock, an advisory lock that every command
// takes on the sequences it reads or writes).
#include <string>

namespace kalvira {

// The message of every reader for a sequence whose generation did not finish.
std::string incompletetext(const std::string& nameTemplate);

// Empty when the sequence of template T is complete, else the message of incompletetext. A
// generation writes its files under temporary names and gives them their names only at its
// normal end, with the statistics file last; so a sequence is incomplete when
//   - only the partial files of a stopped generation are there (T.partial.txt, no T.txt), or
//   - its statistics file has generation records and the one with the most edges is not for the
//     edge count that ends T (a generation stopped by an earlier version of the program, which
//     wrote in place: "Add edge" copies the records of the edges before, the new one is missing).
// A sequence without a statistics file, or whose statistics file has no generation record, is one
// made by hand (or by another tool) and is taken as it is.
std::string incompletesequencetext(const std::string& nameTemplate);

// The same for an invariant file given by its name (evaluate, export, verify --file, Python): a
// partial file is incomplete; a file of a sequence (T.txt, Tirred.txt, Tindep.txt) is judged by its
// sequence; any other file is taken as it is.
std::string incompletefiletext(const std::string& invariantFile);

enum class SequenceAccess {
    None,
    Read,   // shared with other readers; refused while a writer runs
    Write,  // exclusive; refused while another writer or a reader runs
};

// An advisory lock (flock) on T.lock, held while the object lives or until release(). The kernel
// drops it when the process ends, so a killed command leaves no lock behind (at most the file,
// which the next command takes over). A writer writes its process number into the file, so that a
// refused command can name it. The file is removed by the last holder.
class SequenceLock {
  public:
    SequenceLock() = default;
    ~SequenceLock() { release(); }
    SequenceLock(const SequenceLock&) = delete;
    SequenceLock& operator=(const SequenceLock&) = delete;

    // Takes the lock of the sequence of template T. Returns "" or the message that refuses the
    // command: "The sequence 'T' is being written by process N; try again when it has ended." or
    // "The sequence 'T' is being read by another process; try again when it has ended.". A lock file
    // that cannot be made (a folder without write access) is no refusal: nobody can write there.
    std::string acquire(const std::string& nameTemplate, SequenceAccess access);
    void release();
    bool held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
    std::string path_;
};

// Takes a read lock on the sequence of an invariant file given by name and checks that it is
// complete: "" when it may be read, else the message.
std::string guardinvariantfile(SequenceLock& lock, const std::string& invariantFile);

}  // namespace kalvira
