/*
 * Checks the reporter's text helpers and the message boxes a front end gets from it.
 * formatElapsedTime turns seconds into a text running from weeks down to seconds. errnoToTableCode
 * maps the platform's errno to a fixed code and fileOpenReason maps that code to a reason;
 * showFileOpenError chains both into one error box. Further tests read the reporter's clock and
 * check how showOpenFailure extends a failure text when explanations are switched on.
 */
#include "core/progress_reporter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <limits>

#include "support/test_support.h"

namespace kalvira {
namespace {

// Unit lengths in seconds, used to build the inputs below.
constexpr double kMinute = 60, kHour = 3600, kDay = 86400;

// Once a day, hour or minute appears, every smaller unit follows even at 0, and seconds always
// close the text. 59.9999999 stays below 60, so no minute is split off and only printing rounds it
// to "60 seconds".
TEST(FormatElapsedTime, Texts) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "0 seconds"},
        {1.0, "1 second"},
        {1.5, "1.5 seconds"},
        {0.25, "0.25 seconds"},
        {2, "2 seconds"},
        // "second" only for exactly 1.0, even where "%g" rounds the number to 1.
        {1.0000001, "1 seconds"},
        {59.9999999, "60 seconds"},
        {60, "1 minute, 0 seconds"},
        {61.5, "1 minute, 1.5 seconds"},
        {2 * kMinute + 1, "2 minutes, 1 second"},
        {kHour, "1 hour, 0 minutes, 0 seconds"},
        {kHour + kMinute, "1 hour, 1 minute, 0 seconds"},
        {2 * kHour, "2 hours, 0 minutes, 0 seconds"},
        {kDay, "1 day, 0 hours, 0 minutes, 0 seconds"},
        {kDay + kHour + kMinute + 1, "1 day, 1 hour, 1 minute, 1 second"},
        {3 * kDay + 2 * kMinute, "3 days, 0 hours, 2 minutes, 0 seconds"},
        {8 * kDay + 5, "1 week, 1 day, 0 hours, 0 minutes, 5 seconds"},
        // Whole weeks do not force the lower units.
        {7 * kDay + 5, "1 week, 5 seconds"},
        {7 * kDay + kHour, "1 week, 1 hour, 0 minutes, 0 seconds"},
        {14 * kDay, "2 weeks, 0 seconds"},
        {15 * kDay + 2 * kHour + 3 * kMinute + 4.125, "2 weeks, 1 day, 2 hours, 3 minutes, 4.125 seconds"},
        // A wrapped clock difference never gives a negative or undefined text.
        {-3.5, "0 seconds"},
        {std::numeric_limits<double>::quiet_NaN(), "0 seconds"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProgressReporter::formatElapsedTime(c.seconds), c.text) << "seconds " << c.seconds;
    }
}

// At 1e300 seconds the week count is vast, yet the text must stay within 255 characters and still
// name weeks and seconds.
TEST(FormatElapsedTime, HugeValuesStayShortAndDefined) {
    const std::string text = ProgressReporter::formatElapsedTime(1e300);
    EXPECT_LE(text.size(), 255u);
    EXPECT_NE(text.find("weeks, "), std::string::npos);
    EXPECT_NE(text.find("seconds"), std::string::npos);
}

// Each errno is named by symbol, so the expected table code holds whatever number the platform
// gives it; unlisted, negative and huge values all give -1.
TEST(FileOpenError, ErrnoTranslatedBySymbol) {
    const struct {
        const char* symbol;
        int platform, table;
    } cases[] = {
        {"success", 0, 0},      {"EPERM", EPERM, 1},        {"ENOENT", ENOENT, 2},
        {"EAGAIN", EAGAIN, 11}, {"EACCES", EACCES, 13},     {"EBUSY", EBUSY, 16},
        {"EISDIR", EISDIR, 21}, {"ENOTTY", ENOTTY, 25},     {"EFBIG", EFBIG, 27},
        {"ERANGE", ERANGE, 34}, {"EDEADLK", EDEADLK, 36},   {"ENAMETOOLONG", ENAMETOOLONG, 38},
        {"ENOLCK", ENOLCK, 39}, {"ENOSYS", ENOSYS, 40},     {"ENOTEMPTY", ENOTEMPTY, 41},
        {"EILSEQ", EILSEQ, 42}, {"ENOTSOCK", ENOTSOCK, -1}, {"ELOOP", ELOOP, -1},
        {"negative", -5, -1},   {"large", 100000, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(errnoToTableCode(c.platform), c.table) << c.symbol;
}

// The table has gaps: 15, 26, 37, 43 and -1 have no entry and give the unknown-error text, while
// 80, beyond the gap, has one.
TEST(FileOpenError, ReasonTable) {
    const struct {
        int code;
        const char* reason;
    } cases[] = {
        {0, "Operation was successful."},
        {2, "No such file or directory."},
        {11, "No more processes or not enough memory or maximum nesting level reached."},
        {18, "Cross - device link."},
        {30, "Read - only file system."},
        {35, "Resource deadlock would occur."},
        {36, "Resource deadlock would occur. Older Microsoft C version of the message."},
        {38, "Filename too long."},
        {42, "Illegal byte sequence."},
        {80, "String was truncated."},
        {15, "Unknown file open error."},
        {26, "Unknown file open error."},
        {37, "Unknown file open error."},
        {43, "Unknown file open error."},
        {-1, "Unknown file open error."},
    };
    for (const auto& c : cases) EXPECT_STREQ(fileOpenReason(c.code), c.reason) << "code " << c.code;
}

// The text is "File'", the name, "' cannot be open: " and the reason from errnoToTableCode then
// fileOpenReason; ENOTSOCK maps to -1 and so to the unknown text. The call returns the reporter's
// answer, Cancel included, though the box offers only Ok.
TEST(FileOpenError, MessageBox) {
    const struct {
        const char* name;
        std::string fileName;
        int platformErrno;
        MessageAnswer answer;
        std::string text;
    } cases[] = {
        {"missing file", "/data/rotvecttsinvhmgo/rotvecttsinvhmgo4.txt", ENOENT, MessageAnswer::Ok,
         "File'/data/rotvecttsinvhmgo/rotvecttsinvhmgo4.txt' cannot be open: No such file or directory."},
        {"name too long, numbered differently here", "x", ENAMETOOLONG, MessageAnswer::Ok,
         "File'x' cannot be open: Filename too long."},
        {"unknown code", "a b.txt", ENOTSOCK, MessageAnswer::Cancel,
         "File'a b.txt' cannot be open: Unknown file open error."},
        {"UTF-8 name", "/tmp/m\xC3\xA9ra.txt", EACCES, MessageAnswer::Ok,
         "File'/tmp/m\xC3\xA9ra.txt' cannot be open: Permission denied."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::RecordingReporter reporter;
        reporter.answer = c.answer;
        EXPECT_EQ(reporter.showFileOpenError(c.fileName, c.platformErrno), c.answer);
        ASSERT_EQ(reporter.messages.size(), 1u);
        EXPECT_EQ(reporter.messages[0].caption, "Open file error");
        EXPECT_EQ(reporter.messages[0].text, c.text);
        EXPECT_EQ(reporter.messages[0].icon, MessageIcon::Error);
        EXPECT_EQ(reporter.messages[0].buttons, MessageButtons::Ok);
    }
}

// The 600-character name is cut so the text is 519 characters, 5 of "File'" and 514 of the name,
// and the reason is dropped.
TEST(FileOpenError, MessageCutLikeItsBuffer) {
    test::RecordingReporter reporter;
    reporter.showFileOpenError(std::string(600, 'n'), ENOENT);
    ASSERT_EQ(reporter.messages.size(), 1u);
    EXPECT_EQ(reporter.messages[0].text, "File'" + std::string(514, 'n'));
}

// Plain stubs the four output methods so the base clock can be read alone: not negative at first,
// never smaller later.
TEST(ProgressReporter, ClockStartsAtProgramStartAndNeverRunsBack) {
    struct Plain : ProgressReporter {
        void setProgress(const std::string&) override {}
        void setStatistics(const std::string&) override {}
        MessageAnswer showMessage(const std::string&, const std::string&, MessageIcon,
                                  MessageButtons) override {
            return MessageAnswer::Ok;
        }
        bool askCancel(const std::string&) override { return false; }
    } reporter;
    const std::int32_t first = reporter.elapsedMilliseconds();
    EXPECT_GE(first, 0);
    EXPECT_GE(reporter.elapsedMilliseconds(), first);
}

// A front end that explains failed opens names the system's reason after the program's own text,
// and the folder that is missing when the path's folder does not exist (rather than only "No such
// file or directory", which would blame the file).
TEST(ShowOpenFailure, NamesTheReasonAndTheMissingFolder) {
    // Setting explainOpenFailures_ makes showOpenFailure extend its text; the last call shows a
    // reporter without it keeping the text as given.
    struct Explaining : test::RecordingReporter {
        Explaining() { explainOpenFailures_ = true; }
    };
    // Only the temporary folder exists; rotinv below it is never made, so the first path has two
    // missing folder levels.
    const test::TempDir dir;
    const std::string folder = dir.str() + "/rotinv";
    Explaining r;
    r.showOpenFailure("Error in allgraphs", "The file '" + folder + "/deeper/rotinv1.txt' cannot be open.",
                      ENOENT);
    r.showOpenFailure("Error in allgraphs", "The file '" + dir.str() + "/rotinv1.txt' cannot be open.",
                      ENOENT);
    r.showOpenFailure("Error in allgraphs", "The file '" + dir.str() + "/rotinv1.txt' cannot be open.",
                      EACCES);
    ASSERT_EQ(r.messages.size(), 3u);
    // The trailing period becomes a colon and the reason, and for ENOENT the note names rotinv,
    // the highest missing folder, not deeper.
    EXPECT_EQ(r.messages[0].text, "The file '" + folder +
                                      "/deeper/rotinv1.txt' cannot be open: No such file or "
                                      "directory (the folder '" +
                                      folder + "' does not exist).");
    // Here the file's folder exists, so ENOENT adds only the reason.
    EXPECT_EQ(r.messages[1].text,
              "The file '" + dir.str() + "/rotinv1.txt' cannot be open: No such file or directory.");
    EXPECT_EQ(r.messages[2].text,
              "The file '" + dir.str() + "/rotinv1.txt' cannot be open: Permission denied.");
    // A front end that does not explain shows the text as it is.
    test::RecordingReporter plain;
    plain.showOpenFailure("Error in allgraphs", "The file 'x' cannot be open.", ENOENT);
    EXPECT_EQ(plain.messages.at(0).text, "The file 'x' cannot be open.");
}

}  // namespace
}  // namespace kalvira
