/*
 * Provides the reporter's shared, non-virtual services: a millisecond clock counted from the
 * moment this file's statics are initialised, the elapsed-time text, the sentence form of the
 * generation's progress line, and the file-open error boxes. A platform errno goes through
 * errnoToTableCode to the table's numbering, and fileOpenReason turns that number into a reason
 * text. Both showFileOpenError and showOpenFailure build a message from that reason and show it
 * through the front end's showMessage. Texts are cut to fixed sizes: by bytes in appendPiece, and
 * by code points through cutUtf8Chars.
 */
#include "core/progress_reporter.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "core/text_cut.h"

namespace kalvira {

namespace {
// Milliseconds of a monotonic clock. The coarse clock (a few milliseconds of resolution) is read
// from memory without a clock-source access: the generation polls once per colouring, hundreds of
// millions of times, and on virtual machines the precise clock costs more than the poll itself.
std::int64_t monotonicMilliseconds() {
#if defined(CLOCK_MONOTONIC_COARSE)
    timespec now{};
    if (clock_gettime(CLOCK_MONOTONIC_COARSE, &now) == 0)
        return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
#endif
    // Reached when CLOCK_MONOTONIC_COARSE is not defined at compile time, or when clock_gettime
    // fails at run time.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Read once during static initialisation, so elapsed times count from then rather than from main;
// every later reading subtracts it.
const std::int64_t kProgramStart = monotonicMilliseconds();

// Appends one formatted piece to the elapsed-time text, cut to what is left of its 256-byte buffer.
template <typename... Args>
void appendPiece(std::string& text, const char* format, Args... args) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, args...);
    text += buffer;
    // snprintf already cuts each piece to 255 bytes plus its terminator; the whole text is then
    // held to the same 255 bytes.
    if (text.size() > 255) text.resize(255);
}
}  // namespace

std::int32_t ProgressReporter::elapsedMilliseconds() {
    // Narrowed to 32 bits: 2^31 milliseconds is about 24.8 days, and a larger difference no longer
    // fits.
    return static_cast<std::int32_t>(monotonicMilliseconds() - kProgramStart);
}

std::string ProgressReporter::formatElapsedTime(double seconds) {
    // Elapsed times are never negative; a negative, NaN or absurdly large value (a wrapped clock
    // difference) is clamped so that the conversion to an integer stays defined.
    if (!(seconds >= 0.0)) seconds = 0.0;
    // 1e15 seconds is far below the roughly 9.2e18 limit of long long, so the floor below always
    // converts.
    if (seconds > 1e15) seconds = 1e15;

    // s holds the whole seconds and f the fraction, which is added back only to the seconds
    // figure: 61.5 gives s = 61 and f = 0.5, hence sec 1, min 1, hours 0 and d 0.
    const long long s = static_cast<long long>(std::floor(seconds));
    const double f = seconds - static_cast<double>(s);
    const long long sec = s % 60;
    const long long min = (s / 60) % 60;
    const long long hours = (s / 3600) % 24;
    const long long d = (s / 3600) / 24;
    // Whole days are split into weeks and the days that remain: 10 days gives weeks 1 and days 3.
    const long long weeks = d / 7;
    const long long days = d % 7;

    std::string text;
    if (weeks == 1) appendPiece(text, "%lld week, ", weeks);
    if (weeks > 1) appendPiece(text, "%lld weeks, ", weeks);
    if (days == 1) appendPiece(text, "%lld day, ", days);
    if (days > 1) appendPiece(text, "%lld days, ", days);
    // Zero hours are written only when days is nonzero, and zero minutes only when days or hours
    // is: 86400 gives "1 day, 0 hours, 0 minutes, 0 seconds", while 61.5 gives "1 minute, 1.5
    // seconds".
    if (hours == 1)
        appendPiece(text, "%lld hour, ", hours);
    else if (days > 0 || hours > 1)
        appendPiece(text, "%lld hours, ", hours);
    if (min == 1)
        appendPiece(text, "%lld minute, ", min);
    else if (days > 0 || hours > 0 || min > 1)
        appendPiece(text, "%lld minutes, ", min);
    // %g keeps six significant digits, so 59.9999999 prints as "60 seconds"; only a value of
    // exactly 1.0 takes the singular.
    const double x = static_cast<double>(sec) + f;
    appendPiece(text, x == 1.0 ? "%g second" : "%g seconds", x);
    return text;
}

std::string readableprogress(const std::string& text) {
    // The text qualifies only when it holds nothing but digits and spaces, with at least one
    // digit: "1 2 " is rewritten, while "", "   " or "1a" come back unchanged.
    bool digits = false;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            digits = true;
        else if (c != ' ')
            return text;
    }
    if (!digits) return text;
    std::string nodes = text;
    while (!nodes.empty() && nodes.back() == ' ') nodes.pop_back();
    return "Generating: graph " + nodes + " (first node of each edge)";
}

const char* fileOpenReason(int tableCode) {
    switch (tableCode) {
        case 0:
            return "Operation was successful.";
        case 1:
            return "Operation not permitted.";
        case 2:
            return "No such file or directory.";
        case 3:
            return "No such process.";
        case 4:
            return "Interrupted function.";
        case 5:
            return "I/O error.";
        case 6:
            return "No such device or address.";
        case 7:
            return "Argument list too long.";
        case 8:
            return "Exec format error.";
        case 9:
            return "Bad file number.";
        case 10:
            return "No spawned processes.";
        case 11:
            return "No more processes or not enough memory or maximum nesting level reached.";
        case 12:
            return "Not enough memory.";
        case 13:
            return "Permission denied.";
        case 14:
            return "Bad address.";
        case 16:
            return "Device or resource busy.";
        case 17:
            return "File exists.";
        case 18:
            return "Cross - device link.";
        case 19:
            return "No such device.";
        case 20:
            return "Not a directory.";
        case 21:
            return "Is a directory.";
        case 22:
            return "Invalid argument.";
        case 23:
            return "Too many files open in system.";
        case 24:
            return "Too many open files.";
        case 25:
            return "Inappropriate I/O control operation.";
        case 27:
            return "File too large.";
        case 28:
            return "No space left on device.";
        case 29:
            return "Invalid seek.";
        case 30:
            return "Read - only file system.";
        case 31:
            return "Too many links.";
        case 32:
            return "Broken pipe.";
        case 33:
            return "Math argument.";
        case 34:
            return "Result too large.";
        case 35:
            return "Resource deadlock would occur.";
        case 36:
            return "Resource deadlock would occur. Older Microsoft C version of the message.";
        case 38:
            return "Filename too long.";
        case 39:
            return "No locks available.";
        case 40:
            return "Function not supported.";
        case 41:
            return "Directory not empty.";
        case 42:
            return "Illegal byte sequence.";
        case 80:
            return "String was truncated.";
        default:
            return "Unknown file open error.";
    }
}

int errnoToTableCode(int platformErrno) {
    // The reason table is numbered like the Windows runtime library; this platform's values are
    // matched by their symbols.
    struct Entry {
        int platform, table;
    };
    // Searched front to back, so the first entry with a matching platform value decides; an errno
    // of 0 maps to table code 0, the success text.
    static const Entry kEntries[] = {
        {0, 0},       {EPERM, 1},      {ENOENT, 2},  {ESRCH, 3},    {EINTR, 4},         {EIO, 5},
        {ENXIO, 6},   {E2BIG, 7},      {ENOEXEC, 8}, {EBADF, 9},    {ECHILD, 10},       {EAGAIN, 11},
        {ENOMEM, 12}, {EACCES, 13},    {EFAULT, 14}, {EBUSY, 16},   {EEXIST, 17},       {EXDEV, 18},
        {ENODEV, 19}, {ENOTDIR, 20},   {EISDIR, 21}, {EINVAL, 22},  {ENFILE, 23},       {EMFILE, 24},
        {ENOTTY, 25}, {EFBIG, 27},     {ENOSPC, 28}, {ESPIPE, 29},  {EROFS, 30},        {EMLINK, 31},
        {EPIPE, 32},  {EDOM, 33},      {ERANGE, 34}, {EDEADLK, 36}, {ENAMETOOLONG, 38}, {ENOLCK, 39},
        {ENOSYS, 40}, {ENOTEMPTY, 41}, {EILSEQ, 42},
    };
    for (const Entry& e : kEntries)
        if (e.platform == platformErrno) return e.table;
    // -1 has no case in fileOpenReason, which answers it with its default text.
    return -1;
}

MessageAnswer ProgressReporter::showFileOpenError(const std::string& fileName, int errorCode) {
    // The reason and the message are cut like the 260- and 520-character buffers they were
    // formatted into.
    const std::string reason = cutUtf8Chars(fileOpenReason(errnoToTableCode(errorCode)), 259);
    // The reason is cut first and the whole message after it, so a long file name can push the end
    // of the reason out of the 519 code points.
    const std::string text = cutUtf8Chars("File'" + fileName + "' cannot be open: " + reason, 519);
    return showMessage("Open file error", text, MessageIcon::Error, MessageButtons::Ok);
}

void ProgressReporter::showOpenFailure(const std::string& caption, const std::string& text, int errorCode,
                                       MessageIcon icon) {
    std::string shown = text;
    // The text changes only for front ends that set explainOpenFailures_, and an errorCode of 0
    // leaves it as given: "The file 'X' cannot be open." with ENOENT becomes "The file 'X' cannot
    // be open: No such file or directory."
    if (explainOpenFailures_ && errorCode != 0) {
        if (!shown.empty() && shown.back() == '.') shown.pop_back();
        shown += ": " + std::string(fileOpenReason(errnoToTableCode(errorCode)));
    }
    // Unlike showFileOpenError, the text is not cut and the answer is dropped.
    showMessage(caption, shown, icon, MessageButtons::Ok);
}

}  // namespace kalvira
