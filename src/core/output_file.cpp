#include "core/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>

#include "core/progress_reporter.h"

namespace kalvira {

namespace {

// The buffer of a file being written: large writes cost the system fewer calls per byte.
constexpr std::size_t kWriteBuffer = std::size_t{1} << 20;
std::atomic<unsigned> gTemporaryCount{0};

int errorOr(int error) { return error != 0 ? error : EIO; }

// The process number of a temporary name FILE.tmp<pid>.<n> of `file`, or -1 when the name is not
// one of them.
long temporaryOwner(const std::string& name, const std::string& file) {
    const std::string prefix = file + ".tmp";
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return -1;
    long pid = 0;
    std::size_t i = prefix.size(), digits = 0;
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i, ++digits) {
        if (pid > 100000000L) return -1;
        pid = pid * 10 + (name[i] - '0');
    }
    if (digits == 0 || pid <= 0 || i >= name.size() || name[i] != '.') return -1;
    std::size_t count = 0;
    for (++i; i < name.size(); ++i, ++count)
        if (name[i] < '0' || name[i] > '9' || count >= 10) return -1;
    return count == 0 ? -1 : pid;
}

// Whether process `pid` still runs: it exists (or may not be signalled by us) and is not a zombie,
// a killed process that nobody has reaped yet (its files are no longer written).
bool processRuns(long pid) {
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f) return true;
    char line[512] = {};
    const std::size_t n = std::fread(line, 1, sizeof line - 1, f);
    std::fclose(f);
    // "pid (command) S ...": the state follows the last ')'.
    const char* close = std::strrchr(line, ')');
    return !(n > 0 && close && close[1] == ' ' && close[2] == 'Z');
}

}  // namespace

void removeStaleTemporaries(const std::string& fileName, bool everyOwner) {
    namespace fs = std::filesystem;
    const fs::path path(fileName);
    const std::string file = path.filename().string();
    if (file.empty()) return;
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const long pid = temporaryOwner(it->path().filename().string(), file);
        // Our own temporaries are in use; a process that still runs (or that we may not signal)
        // may be writing its own.
        if (pid < 0 || pid == static_cast<long>(::getpid())) continue;
        if (!everyOwner && processRuns(pid)) continue;
        struct stat st {};
        const std::string name = (folder / it->path().filename()).string();
        if (::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(name.c_str());
    }
}

std::string failureReason(int errorCode) {
    const int code = errnoToTableCode(errorCode);
    if (code >= 0) return fileOpenReason(code);
    std::string text = std::strerror(errorCode);
    return text + ".";
}

std::string writeFailureText(const std::string& fileName, int errorCode) {
    return "The file '" + fileName + "' cannot be written: " + failureReason(errorCode);
}

std::string openFailureText(const std::string& fileName, int errorCode) {
    return "The file '" + fileName + "' cannot be open: " + failureReason(errorCode);
}

ReplacingFile::ReplacingFile(std::string name) : name_(std::move(name)) {}

ReplacingFile::~ReplacingFile() { discard(); }

void ReplacingFile::fail(int error) {
    if (error_ == 0) error_ = errorOr(error);
}

bool ReplacingFile::open() {
    discard();
    error_ = 0;
    removeStaleTemporaries(name_);
    // A folder in the way would only be found at the rename; it is told at once.
    struct stat st {};
    if (::stat(name_.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        fail(EISDIR);
        return false;
    }
    // A name of its own per process and file, created exclusively beside the final file so that
    // the rename stays within one file system.
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary_ = name_ + ".tmp" + std::to_string(static_cast<long>(::getpid())) + "." +
                     std::to_string(gTemporaryCount.fetch_add(1));
        const int fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            fail(errno);
            temporary_.clear();
            return false;
        }
        file_ = ::fdopen(fd, "w");
        if (!file_) {
            fail(errno);
            ::close(fd);
            ::unlink(temporary_.c_str());
            temporary_.clear();
            return false;
        }
        // Records go to the file in large writes rather than one per block or record.
        std::setvbuf(file_, nullptr, _IOFBF, kWriteBuffer);
        return true;
    }
    fail(EEXIST);
    temporary_.clear();
    return false;
}

bool ReplacingFile::write(const std::string& text) {
    if (!file_) {
        fail(EBADF);
        return false;
    }
    if (text.empty()) return true;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
        fail(errno);
        return false;
    }
    return true;
}

bool ReplacingFile::commit() { return closeAndRename(name_); }

bool ReplacingFile::keepAs(const std::string& other) { return closeAndRename(other); }

bool ReplacingFile::flush() {
    if (!file_) {
        fail(EBADF);
        return false;
    }
    errno = 0;
    if (std::fflush(file_) != 0 || std::ferror(file_)) fail(errno);
    return error_ == 0;
}

bool ReplacingFile::closeAndRename(const std::string& target) {
    if (!file_) {
        fail(EBADF);
        discard();
        return false;
    }
    errno = 0;
    if (std::fflush(file_) != 0) fail(errno);
    if (std::ferror(file_)) fail(errno);
    errno = 0;
    if (std::fclose(file_) != 0) fail(errno);
    file_ = nullptr;
    if (error_ == 0 && std::rename(temporary_.c_str(), target.c_str()) != 0) fail(errno);
    if (error_ != 0) {
        discard();
        return false;
    }
    temporary_.clear();
    return true;
}

void ReplacingFile::discard() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

ReplacingFile* commitAll(std::initializer_list<ReplacingFile*> files) {
    ReplacingFile* failed = nullptr;
    for (ReplacingFile* f : files) {
        if (!f || (!f->isOpen() && f->temporaryName().empty())) continue;
        if (failed) {
            f->discard();
            continue;
        }
        if (!f->commit()) failed = f;
    }
    return failed;
}

int appendBlock(const std::string& fileName, const std::string& text, bool* openFailed) {
    if (openFailed) *openFailed = false;
    const int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (openFailed) *openFailed = true;
        return errorOr(errno);
    }
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const off_t before = regular ? st.st_size : 0;
    int error = 0;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errorOr(errno);
            break;
        }
        if (n == 0) {
            error = EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (error != 0 && regular && ::ftruncate(fd, before) != 0) {
        // The cut failed too; the error already reported says that the block is not whole.
    }
    if (::close(fd) != 0 && error == 0) error = errorOr(errno);
    return error;
}

int copyInto(ReplacingFile& out, const std::string& source, bool* sourceFailed) {
    *sourceFailed = false;
    errno = 0;
    std::FILE* in = std::fopen(source.c_str(), "rb");
    if (!in) {
        *sourceFailed = true;
        return errorOr(errno);
    }
    if (!out.open()) {
        std::fclose(in);
        return out.error();
    }
    char block[0x4000];
    std::size_t n;
    int error = 0;
    errno = 0;
    while ((n = std::fread(block, 1, sizeof block, in)) > 0)
        if (!out.write(std::string(block, n))) {
            error = out.error();
            break;
        }
    if (error == 0 && std::ferror(in)) {
        error = errorOr(errno);
        *sourceFailed = true;
    }
    std::fclose(in);
    if (error == 0 && std::fflush(out.get()) != 0) error = errorOr(errno);
    return error;
}

}  // namespace kalvira
