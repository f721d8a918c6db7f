/*
 * Turns a written LaTeX document into a PDF by running latex, dvips and ps2pdf one after another
 * in a private temporary folder. That folder holds a copy named document.tex and, when the
 * graphics folder is one plain name, a symbolic link to the document's pictures folder.
 * findprogram resolves each tool on PATH. runprogram spawns it with its output sent to a file and
 * polls the reporter, so that a stop ends the tool's whole process group. compilepdf checks the
 * folder name and the tools before any of this runs, reads latex's log for the page count and the
 * first error, and copies only the finished PDF back beside the document; the TempFolder
 * destructor removes the folder on every return.
 */
#include "output/pdf.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

#include "core/text_format.h"

// Passed to posix_spawn so that each tool gets this process's environment, including PATH.
extern char** environ;

namespace kalvira {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCaption = "Error in writing to Latex";
constexpr const char* kWarning = "Warning in writing to Latex";
// Asked through pollCancel while a tool runs.
constexpr const char* kStopQuestion = "Stop operation ?";

// A temporary folder that removes itself with everything in it (symbolic links are removed, not
// followed).
class TempFolder {
  public:
    // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is a writable
    // string. The system temporary path falls back to /tmp when it cannot be found. On false,
    // path_ stays empty and the destructor does nothing.
    bool create() {
        std::error_code ec;
        fs::path base = fs::temp_directory_path(ec);
        if (ec) base = "/tmp";
        std::string pattern = (base / "kalvira-pdf-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return false;
        path_ = pattern;
        return true;
    }
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    ~TempFolder() {
        if (path_.empty()) return;
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

  private:
    // Empty until create succeeds.
    fs::path path_;
};

// A file that cannot be opened gives empty text, which the callers treat as "nothing to report".
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The first error of a LaTeX log: the line starting with "!" and the line that says where.
std::string firstLatexError(const std::string& log) {
    std::istringstream in(log);
    std::string line, out;
    bool found = false;
    while (std::getline(in, line)) {
        if (!found && !line.empty() && line[0] == '!') {
            out = line;
            found = true;
            continue;
        }
        if (found) {
            if (line.rfind("l.", 0) == 0) out += " (" + line + ")";
            if (line.rfind("l.", 0) == 0 || out.size() > 300) break;
        }
    }
    if (out.size() > 400) out.resize(400);
    return out;
}

// 32 is the length of the searched phrase, so atoi starts at the number: "Output written on
// document.dvi (3 pages" gives 3. When no DVI was written, the result is 0.
int pagesOfLog(const std::string& log) {
    const std::size_t at = log.find("Output written on document.dvi (");
    if (at == std::string::npos) return 0;
    return std::atoi(log.c_str() + at + 32);
}

}  // namespace

// Splits PATH on ':' and returns the first entry holding a regular, executable file of that name.
// An empty entry (a leading, doubled or trailing ':') means the current folder; the bound start <=
// size lets a trailing ':' yield that last empty entry. When PATH is unset, a fixed list is
// searched.
std::string findprogram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (dir.empty()) dir = ".";
        const std::string candidate = dir + "/" + name;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

int runprogram(ProgressReporter& reporter, const std::vector<std::string>& argv, const std::string& folder,
               const std::string& outputFile) {
    if (argv.empty()) return 127;
    // A name holding a slash is used as given; a bare name is searched on PATH.
    const std::string program = argv[0].find('/') == std::string::npos ? findprogram(argv[0]) : argv[0];
    if (program.empty()) return 127;
    std::vector<char*> args;
    // posix_spawn wants char* pointers; they stay valid because argv outlives the call.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // Its own process group: Ctrl-C on the terminal reaches this program's confirmed stop, not the
    // tool, and a stop ends the tool with everything it started.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child's own pid its group id, so kill(-pid) later reaches the tool and
    // everything it started.
    posix_spawnattr_setpgroup(&attributes, 0);
    // The file actions run in the child in this order: standard output goes to the file
    // (truncated, owner-only), standard error is duplicated from it, standard input comes from
    // /dev/null, and the child then changes folder.
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // 127 is also the status used when the program is not found, so callers need not tell the two
    // apart.
    if (spawned != 0) return 127;

    // WNOHANG with a 20 ms sleep, instead of a blocking wait, lets the reporter be asked about a
    // stop between checks.
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            // Example: a tool ended by SIGTERM (15) gives 143.
            if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
            return 127;
        }
        // An interrupted waitpid is simply retried on the next turn.
        if (done < 0 && errno != EINTR) return 127;
        if (reporter.pollCancel(kStopQuestion)) {
            ::kill(-pid, SIGTERM);
            // Reaps the child after signalling its group, so no zombie is left; -2 cannot be
            // confused with an exit status, which lies in 0..255.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return -2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Trailing slashes are dropped first, so "rot4/" is checked as "rot4". The first offending
// character is reported, and control characters are checked before the TeX specials. An empty name
// has no problem.
std::string texfoldernameproblem(const std::string& graphicsFolder) {
    std::string name = graphicsFolder;
    while (!name.empty() && name.back() == '/') name.pop_back();
    for (char ch : name) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f) return "it holds a line end or another control character";
        if (std::string("%#\\{}~^$&").find(ch) != std::string::npos)
            return formatText("it holds '%c', which TeX reads as a command, not as a letter", ch);
    }
    if (!name.empty() && (name.front() == ' ' || name.back() == ' '))
        return "it starts or ends with a space, which TeX drops";
    return {};
}

// result gets the PDF name before any check, so callers know the name even after a failure; pages
// is set only after all three steps succeed.
int compilepdf(ProgressReporter& reporter, const PdfJob& job, PdfResult* result) {
    std::error_code ec;
    // An absolute path makes parent_path usable for the link target and for the PDF's place. If it
    // cannot be made, the name is used as given.
    fs::path document = fs::absolute(fs::path(job.documentFile), ec);
    if (ec) document = job.documentFile;
    fs::path pdf = document;
    pdf.replace_extension(".pdf");
    if (result) *result = PdfResult{pdf.string(), 0};

    // This check runs before any temporary folder exists or any tool is started.
    const std::string problem = texfoldernameproblem(job.graphicsFolder);
    if (!problem.empty()) {
        // Control characters are shown as '?'.
        auto shown = [](std::string text) {
            for (char& ch : text)
                if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) ch = '?';
            return text;
        };
        showError(
            reporter, kCaption,
            formatText("The PDF of '%s' is not made: LaTeX cannot find the pictures in the folder '%s': "
                       "%s. Choose a prefix, suffix or name without %% # \\ { } ~ ^ $ & or line ends, "
                       "and without a leading or trailing space.",
                       shown(document.string()).c_str(), shown(job.graphicsFolder).c_str(), problem.c_str()));
        return -1;
    }

    std::string missing;
    // All three tools are looked up before anything runs, so the warning lists every missing one
    // (for example "dvips, ps2pdf") and no step is left half done. This case returns 1 and shows a
    // warning, not an error.
    for (const char* tool : {"latex", "dvips", "ps2pdf"})
        if (findprogram(tool).empty()) missing += std::string(missing.empty() ? "" : ", ") + tool;
    if (!missing.empty()) {
        reporter.showMessage(
            kWarning,
            formatText("The PDF of '%s' is not made: %s not found. Install TeX and Ghostscript (on Debian: "
                       "apt-get install texlive-latex-base ghostscript); the LaTeX document is written.",
                       document.string().c_str(), missing.c_str()),
            MessageIcon::Warning);
        return 1;
    }

    // From here, every return goes through the TempFolder destructor, including a stop.
    TempFolder temp;
    if (!temp.create()) {
        showError(reporter, kCaption, "A temporary folder for the PDF cannot be created.");
        return -1;
    }
    const fs::path& t = temp.path();
    // The tools only ever see the fixed name document.tex, whatever the document is called.
    fs::copy_file(document, t / "document.tex", ec);
    if (ec) {
        showError(reporter, kCaption, formatText("The file '%s' cannot be open.", document.string().c_str()));
        return -1;
    }
    // The pictures are found through the document's graphics path, which is relative to the
    // document's folder: the same name in the temporary folder points there.
    std::string folder = job.graphicsFolder;
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    // Only a single plain folder name is linked: for "rot4/", the link temp/rot4 points at the
    // document's folder / rot4. Nested paths, ".", ".." and an empty folder get no link.
    if (!folder.empty() && folder.find('/') == std::string::npos && folder != "." && folder != "..") {
        fs::create_directory_symlink(document.parent_path() / folder, t / folder, ec);
        if (ec) {
            showError(reporter, kCaption,
                      formatText("The pictures folder '%s' cannot be reached from a temporary folder.",
                                 (document.parent_path() / folder).string().c_str()));
            return -1;
        }
    }

    struct Step {
        const char* title;
        std::vector<std::string> argv;
    };
    // Batch mode with -halt-on-error keeps latex from waiting for input on /dev/null.
    // -no-shell-escape keeps the document from running commands.
    const Step steps[] = {
        {"latex", {"latex", "-interaction=batchmode", "-halt-on-error", "-no-shell-escape", "document.tex"}},
        {"dvips", {"dvips", "-q", "-R", "-o", "document.ps", "document.dvi"}},
        {"ps2pdf", {"ps2pdf", "document.ps", "document.pdf"}},
    };
    // One output file serves every step; each run truncates it.
    const std::string output = (t / "output.txt").string();
    int pages = 0;
    for (const Step& step : steps) {
        reporter.setProgress(formatText("Compiling the document to PDF (%s).", step.title));
        const int status = runprogram(reporter, step.argv, t.string(), output);
        // A stop returns -1 without a message, because the reporter already knows.
        if (status == -2) return -1;
        std::string detail;
        // The log is read even after a successful latex, to get the page count; on a failure, its
        // first error is preferred over the console output.
        if (std::string(step.title) == "latex") {
            const std::string log = readText(t / "document.log");
            pages = pagesOfLog(log);
            detail = firstLatexError(log);
        }
        if (status != 0) {
            // Fallback detail: the first 400 bytes of the tool's output, with trailing line ends
            // removed.
            if (detail.empty()) {
                detail = readText(output);
                if (detail.size() > 400) detail.resize(400);
                while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.pop_back();
            }
            showError(reporter, kCaption,
                      formatText("The PDF of '%s' is not made: %s ended with status %d%s%s",
                                 document.string().c_str(), step.title, status, detail.empty() ? "." : ": ",
                                 detail.c_str()));
            return -1;
        }
    }
    if (result) result->pages = pages;

    // Copied beside the document under a temporary name, then renamed, so that a PDF is never
    // seen half-written.
    const fs::path part = pdf.string() + ".part";
    // overwrite_existing replaces a stale .part left from an earlier run; the rename then replaces
    // an older PDF in the same folder in one step.
    fs::copy_file(t / "document.pdf", part, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(part, pdf, ec);
    if (ec) {
        // Removes the partial copy; the removal's own result overwrites ec and is not checked.
        fs::remove(part, ec);
        showError(reporter, kCaption, formatText("The file '%s' cannot be written.", pdf.string().c_str()));
        return -1;
    }
    return 0;
}

}  // namespace kalvira
