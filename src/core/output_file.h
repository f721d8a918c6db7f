#pragma once
// Checked output: every write, flush and close is tested, and a failure gives the file name and the
// reason. Whole-file outputs are written to a temporary file beside the final one and renamed over
// it only when the command ends normally, so that a stop or a failure leaves the previous file as
// it was; appended blocks are cut back to the old length when they cannot be written whole.
#include <cstdio>
#include <initializer_list>
#include <string>

namespace kalvira {

// The reason text of an error number ("No space left on device."), from the file-open reason
// table, or the system's text for numbers the table does not know.
std::string failureReason(int errorCode);
// "The file 'NAME' cannot be written: REASON"
std::string writeFailureText(const std::string& fileName, int errorCode);
// "The file 'NAME' cannot be open: REASON"
std::string openFailureText(const std::string& fileName, int errorCode);

// An output that replaces NAME only at commit(). open() creates NAME.tmp<pid>.<n> in the same
// folder; the destructor removes the temporary file when commit() was not reached.
//   ReplacingFile out(name);
//   if (!out.open()) ...;   out.write(text);   if (!out.commit()) ... writeFailureText(name, out.error())
class ReplacingFile {
  public:
    explicit ReplacingFile(std::string name);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Creates the temporary file; false with error() set.
    bool open();
    bool isOpen() const { return file_ != nullptr; }
    // The temporary file, for printf-style writers; their errors are caught by commit().
    std::FILE* get() const { return file_; }
    // Writes all bytes; false (and error() set) when they could not be written.
    bool write(const std::string& text);
    // Flushes and closes the temporary file and renames it over NAME. False with error() set; the
    // temporary file is then removed and NAME is untouched.
    bool commit();
    // Removes the temporary file now (a stop or a failure elsewhere).
    void discard();
    // Like commit(), but renames the temporary file to `other`, so that NAME stays as it was: what a
    // stopped run wrote is kept under a name of its own.
    bool keepAs(const std::string& other);
    // Flushes the temporary file: false (and error() set) when what was written is not all on disk.
    bool flush();

    const std::string& name() const { return name_; }
    const std::string& temporaryName() const { return temporary_; }
    // The error number of the first failure (EIO when the library gave none).
    int error() const { return error_; }

  private:
    void fail(int error);
    bool closeAndRename(const std::string& target);

    std::string name_, temporary_;
    std::FILE* file_ = nullptr;
    int error_ = 0;
};

// Removes the temporary files of NAME (NAME.tmp<pid>.<n>, regular files only) that a process
// which no longer runs left behind, killed before it could remove them. open() does it first.
// everyOwner: also those of processes that still exist (for a caller that holds the file's sequence
// locked for writing, so that no other process can be writing them).
void removeStaleTemporaries(const std::string& fileName, bool everyOwner = false);

// Commits the open files in order; at the first failure the rest are discarded. Returns the file
// that failed, or nullptr.
ReplacingFile* commitAll(std::initializer_list<ReplacingFile*> files);

// Appends text to NAME (created when missing) as one block: written, flushed and closed with every
// step checked. When a step fails the file is cut back to its old length. Returns 0 or the error
// number; openFailed (when given) tells whether the file could not be opened at all.
int appendBlock(const std::string& fileName, const std::string& text, bool* openFailed = nullptr);

// Opens `out` and copies the bytes of source into it (not committed yet). Returns 0 or the error
// number; *sourceFailed tells whether the source was the file that failed.
int copyInto(ReplacingFile& out, const std::string& source, bool* sourceFailed);

}  // namespace kalvira
