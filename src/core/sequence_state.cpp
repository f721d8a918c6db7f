#include "core/sequence_state.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/file_names.h"
#include "core/generation_statistics.h"

namespace kalvira {

namespace {

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The largest edge count of the generation blocks of a statistics file (core/generation_statistics.h),
// or -1 when there is none; false when the file cannot be read. Only a regular file is read: a device or a
// pipe in its place (a link to /dev/full, say) would never end.
bool largestgenerationrecord(const std::string& statisticsFile, long& largest) {
    largest = -1;
    std::FILE* f = std::fopen(statisticsFile.c_str(), "rb");
    if (!f) return false;
    struct stat st {};
    if (::fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(f);
        return false;
    }
    std::string text;
    char block[0x4000];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0) text.append(block, n);
    const bool read = !std::ferror(f);
    std::fclose(f);
    if (!read) return false;
    largest = core::largestGenerationBlock(text);
    return true;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Whether fd is still the file at path (a last holder may have removed it meanwhile).
bool samefile(int fd, const std::string& path) {
    struct stat a {
    }, b{};
    return ::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// The process number a writer left in its lock file, or 0 when there is none or it no longer runs.
long writerof(int fd) {
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return 0;
    long pid = 0;
    for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9' && pid < 100000000L; ++i)
        pid = pid * 10 + (text[i] - '0');
    if (pid <= 0) return 0;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return 0;
    return pid;
}

}  // namespace

std::string incompletetext(const std::string& nameTemplate) {
    return "The sequence '" + nameTemplate +
           "' is incomplete: its generation did not finish. Run \"Start new sequence\" (generate) or "
           "\"Add edge\" (add-edge) again to complete it.";
}

std::string incompletesequencetext(const std::string& nameTemplate) {
    const SequenceFiles files(nameTemplate);
    if (!exists(files.invariants()) && exists(files.partialInvariants())) return incompletetext(nameTemplate);
    long largest = -1;
    if (!largestgenerationrecord(files.statistics(), largest) || largest < 0) return {};
    if (endsWith(nameTemplate, std::to_string(largest))) return {};
    return incompletetext(nameTemplate);
}

std::string incompletefiletext(const std::string& invariantFile) {
    static const std::string partialEnding = SequenceFiles::partialName(".txt");
    if (endsWith(invariantFile, partialEnding))
        return incompletetext(invariantFile.substr(0, invariantFile.size() - partialEnding.size()));
    std::string nameTemplate;
    int source = 0;
    if (!SequenceFiles::parseInvariantFile(invariantFile, nameTemplate, source)) return {};
    return incompletesequencetext(nameTemplate);
}

std::string SequenceLock::acquire(const std::string& nameTemplate, SequenceAccess access) {
    release();
    if (access == SequenceAccess::None) return {};
    const std::string path = SequenceFiles(nameTemplate).lockFile();
    const bool write = access == SequenceAccess::Write;
    // A few rounds: the file may be removed by its last holder between our open and our lock.
    for (int round = 0; round < 16; ++round) {
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0 && !write) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return {};
        if (::flock(fd, (write ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK) {
                ::close(fd);
                return {};
            }
            // Readers hold it when a shared lock is still possible; else a writer does.
            const bool writer = !write || ::flock(fd, LOCK_SH | LOCK_NB) != 0;
            const bool current = samefile(fd, path);
            const long pid = writer ? writerof(fd) : 0;
            ::close(fd);
            if (!current) continue;
            if (!writer)
                return "The sequence '" + nameTemplate +
                       "' is being read by another process; try again when it has ended.";
            return "The sequence '" + nameTemplate + "' is being written by " +
                   (pid > 0 ? "process " + std::to_string(pid) : std::string("another process")) +
                   "; try again when it has ended.";
        }
        if (!samefile(fd, path)) {
            ::close(fd);
            continue;
        }
        if (write) {
            const std::string pid = std::to_string(static_cast<long>(::getpid())) + "\n";
            if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) < 0) {
                // The number only serves the messages of others.
            }
        }
        fd_ = fd;
        path_ = path;
        return {};
    }
    return {};
}

void SequenceLock::release() {
    if (fd_ < 0) return;
    // The last holder removes the file; only one that holds it alone may (a writer always does).
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0 && samefile(fd_, path_)) ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
    path_.clear();
}

std::string guardinvariantfile(SequenceLock& lock, const std::string& invariantFile) {
    std::string text = incompletefiletext(invariantFile);
    if (!text.empty()) return text;
    std::string nameTemplate;
    int source = 0;
    if (!SequenceFiles::parseInvariantFile(invariantFile, nameTemplate, source)) return {};
    text = lock.acquire(nameTemplate, SequenceAccess::Read);
    if (!text.empty()) return text;
    // Judged again under the lock: a writer may have ended meanwhile.
    return incompletesequencetext(nameTemplate);
}

}  // namespace kalvira
