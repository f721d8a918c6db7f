/*
 * Evaluates an invariant set on a list of data files and builds one table row per file.
 * evaluatefiles refuses an output path that names an input, then reads and compiles the set. It
 * hands each file index to a worker pool whose tasks call evaluatefile and store the result at
 * that index, so rows keep the input order without locking. evaluatefile turns every failure into
 * a row with ok false and a message. formatevaluation renders the rows as csv or json, and the
 * text goes to standard output or through writewholefile; meanwhile the calling thread reports
 * progress and polls for a stop between its own files.
 */
#include "evaluation/evaluate_files.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <thread>

#include "core/output_file.h"
#include "core/parallel.h"
#include "evaluation/export.h"

namespace kalvira {

namespace {

// Non-finite values print as "nan", which formatevaluation turns into json null; %.17g keeps
// enough digits to read the same double back, so 0.1 prints as 0.10000000000000001.
std::string number(double v) {
    if (!std::isfinite(v)) return "nan";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

std::string csvField(const std::string& s) {
    // Fields without a comma, quote or line break pass unchanged; others are wrapped in quotes
    // with inner quotes doubled, so a"b,c becomes "a""b,c".
    if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

}  // namespace

std::string outputisinput(const std::string& output, const std::vector<std::string>& inputs) {
    std::error_code ec;
    // The error_code overloads keep the filesystem calls from throwing; an output that does not
    // exist yet cannot be any input, so the function returns early.
    if (output.empty() || !std::filesystem::exists(output, ec)) return {};
    // Empty inputs, such as an unset labels path, are skipped, and a comparison that fails sets ec
    // and counts as no match.
    for (const std::string& input : inputs)
        if (!input.empty() && std::filesystem::equivalent(output, input, ec) && !ec) return input;
    return {};
}

int writewholefile(const std::string& output, const std::string& text, ProgressReporter& r,
                   const std::string& caption) {
    // An open failure gets its own message, while a failing write or commit is reported under the
    // caption; the || means commit is not tried once the write has failed.
    ReplacingFile out(output);
    if (!out.open()) {
        r.showFileOpenError(output, out.error());
        return -1;
    }
    if (!out.write(text) || !out.commit()) {
        showError(r, caption, writeFailureText(output, out.error()));
        return -1;
    }
    return 0;
}

EvaluatedFile evaluatefile(const std::string& path, const InvariantSet& set,
                           const CompiledInvariants& compiled, const EvaluateOptions& o, int threads,
                           SharedBudget* budget) {
    // row.ok stays false on every early return below, with row.error holding the reason; only the
    // last step of the try sets it.
    EvaluatedFile row;
    row.file = path;
    try {
        // The hold is handed to readfield and lives to the end of the try block, so the budget
        // covers the data through moment computation.
        BudgetHold hold(budget);
        Field f;
        ReadOptions ro;
        ro.hold = &hold;
        ro.keepAlpha = o.alpha;
        ro.pointDims = set.innerDim;
        // readfield, checkfamily and computemoments receive the path and their messages are kept
        // as given, while the messages of togrey, selectchannel and evaluateinvariants get the
        // path prefixed here.
        if (readfield(path, ro, f, row.error) != 0) return row;
        if (o.grey && togrey(f, row.error) != 0) {
            row.error = "'" + path + "': " + row.error;
            return row;
        }
        if (o.channel >= 0 && selectchannel(f, o.channel, row.error) != 0) {
            row.error = "'" + path + "': " + row.error;
            return row;
        }
        row.error = checkfamily(set, f.dims, f.components, path);
        if (!row.error.empty()) return row;
        MomentTable t;
        if (computemoments(f, compiled.order, true, threads, t, row.error, path) != 0) return row;
        // One zeroed slot per compiled output, which evaluateinvariants fills in place.
        row.values.assign(compiled.degree.size(), 0.0);
        if (evaluateinvariants(compiled, t.precise.data(), t.mass, o.normalize, row.values.data(),
                               row.error) != 0) {
            row.error = "'" + path + "': " + row.error;
            return row;
        }
        // The degree root is taken after normalisation, on the normalised values.
        if (o.degreeRoot) degreeroot(compiled, row.values.data());
        row.ok = true;
    } catch (const std::bad_alloc&) {
        row.error = "'" + path + "': not enough memory for its data.";
    } catch (const std::exception& e) {
        row.error = "'" + path + "': " + e.what();
    }
    return row;
}

std::string formatevaluation(const InvariantSet& set, const std::vector<EvaluatedFile>& rows,
                             const EvaluateOptions& o) {
    std::string s;
    // json lists ok rows under "rows" and failed ones with their reasons under "skipped"; csv
    // holds only the ok rows.
    if (o.format == "json") {
        s = "{\n  \"invariants\": " + jsonString(set.file) +
            ",\n  \"normalized\": " + (o.normalize ? "true" : "false") +
            (o.degreeRoot ? ",\n  \"degree_root\": true" : "") + ",\n  \"columns\": [";
        for (std::size_t i = 0; i < set.names.size(); ++i) s += (i ? ", " : "") + jsonString(set.names[i]);
        s += "],\n  \"rows\": [";
        // first decides whether a comma precedes each entry; it is reset for the skipped list.
        bool first = true;
        for (const EvaluatedFile& r : rows) {
            if (!r.ok) continue;
            s += std::string(first ? "" : ",") + "\n    {\"file\": " + jsonString(r.file) + ", \"values\": [";
            first = false;
            for (std::size_t i = 0; i < r.values.size(); ++i) {
                // json has no NaN or infinity, so any non-finite value, which number prints as
                // "nan", becomes null.
                const std::string v = number(r.values[i]);
                s += (i ? ", " : "") + (v == "nan" ? std::string("null") : v);
            }
            s += "]}";
        }
        s += "\n  ],\n  \"skipped\": [";
        first = true;
        for (const EvaluatedFile& r : rows) {
            if (r.ok) continue;
            s += std::string(first ? "" : ",") + "\n    {\"file\": " + jsonString(r.file) +
                 ", \"reason\": " + jsonString(r.error) + "}";
            first = false;
        }
        s += "\n  ]\n}\n";
        return s;
    }
    // A header of "file" and the set's names, then one line per ok row; non-finite values appear
    // as nan.
    s = "file";
    for (const std::string& n : set.names) s += "," + n;
    s += "\n";
    for (const EvaluatedFile& r : rows) {
        if (!r.ok) continue;
        s += csvField(r.file);
        for (double v : r.values) s += "," + number(v);
        s += "\n";
    }
    return s;
}

int handlecentralzero(InvariantSet& set, const EvaluateOptions& o, ProgressReporter& r, const char* caption) {
    // Without omitCentralZero the invariants stay and only a warning is shown, so the result is
    // still 0.
    const std::vector<std::string> zero = centralzeronames(set);
    if (zero.empty()) return 0;
    if (!o.omitCentralZero) {
        r.showMessage(caption, centralzerowarning(set), MessageIcon::Warning);
        return 0;
    }
    std::string error;
    if (omitcentralzero(set, error) != 0) {
        showError(r, caption, error);
        return -1;
    }
    return 0;
}

EvaluateStatus evaluatefiles(const EvaluateOptions& o, const GenerationParameters& p, ProgressReporter& r) {
    // The invariant and labels files join the data files in the clash check, so the table can
    // overwrite none of them.
    std::vector<std::string> inputs = o.data;
    inputs.push_back(o.invariants);
    inputs.push_back(o.labels);
    const std::string clash = outputisinput(o.output, inputs);
    if (!clash.empty()) {
        showError(r, "Error in evaluation",
                  "The output file '" + o.output + "' is the input file '" + clash +
                      "'; the table would overwrite it. Name another output file.");
        return EvaluateStatus::Failed;
    }
    InvariantSet set;
    std::string error;
    if (readinvariantset(o.invariants, p, set, error, o.labels) != 0) {
        showError(r, "Error in evaluation", error);
        return EvaluateStatus::Failed;
    }
    if (!set.warning.empty()) r.showMessage("Warning in evaluation", set.warning, MessageIcon::Warning);
    // Central-zero handling comes before compiling, so the compiled outputs match the set after
    // any omission.
    if (handlecentralzero(set, o, r, "Warning in evaluation") != 0) return EvaluateStatus::Failed;
    CompiledInvariants compiled;
    if (compileinvariants(set, set.maxOrder, compiled, error) != 0) {
        showError(r, "Error in evaluation", error);
        return EvaluateStatus::Failed;
    }
    // The format is checked before any data file is read.
    if (o.format != "csv" && o.format != "json") {
        showError(r, "Error in evaluation", "The format '" + o.format + "' is not csv or json.");
        return EvaluateStatus::Failed;
    }
    const std::size_t n = o.data.size();
    const int cores = o.threads > 0 ? o.threads : threadCount();
    // One file: all cores for its moments. Many files: one core each, files in parallel.
    const int perFile = n == 1 ? cores : 1;
    // workers is the smaller of file count and cores: 3 files on 8 cores start 3 workers, 20 files
    // start 8.
    const int workers = static_cast<int>(std::min<std::size_t>(n, static_cast<std::size_t>(cores)));
    // Each task writes only rows[i], so no lock is needed and the row order follows o.data.
    std::vector<EvaluatedFile> rows(n);
    std::atomic<std::size_t> done{0};
    std::atomic<bool> stop{false};
    // The files read at the same time share one memory budget.
    SharedBudget budget;
    // The calling thread takes files too; after each of its files it shows the progress and asks
    // whether to stop (a stop leaves the files not yet begun), and once more at the end.
    const std::thread::id caller = std::this_thread::get_id();
    // finished + 1 names the file now being reached, so after 2 of 5 it shows "Evaluating 3 of 5
    // files.".
    auto pollStop = [&](std::size_t finished) {
        r.setProgress("Evaluating " + std::to_string(finished + 1) + " of " + std::to_string(n) + " files.");
        if (r.pollCancel("Stop operation ?")) stop = true;
    };
    // Polled once before the pool starts, so a stop can come before any file begins.
    pollStop(0);
    WorkerPool pool(workers);
    pool.start(n, [&](std::size_t i) {
        // A stop only skips files not yet begun; files already running finish.
        if (stop) return;
        rows[i] = evaluatefile(o.data[i], set, compiled, o, perFile, &budget);
        const std::size_t finished = ++done;
        // Only the calling thread touches the reporter during the run; after the last file it does
        // not poll here, because the check after finish covers that.
        if (finished < n && std::this_thread::get_id() == caller) pollStop(finished);
    });
    pool.finish();
    // A stop already requested is not asked again, and a cancelled run returns before any skip
    // message or output is produced.
    if (!stop && r.pollCancel("Stop operation ?")) stop = true;
    if (stop) return EvaluateStatus::Cancelled;

    std::size_t skipped = 0;
    for (const EvaluatedFile& row : rows)
        if (!row.ok) {
            ++skipped;
            r.showMessage("Skipped", row.error, MessageIcon::Warning);
        }
    const std::string text = formatevaluation(set, rows, o);
    // An empty output path sends the table to standard output, flushed at once.
    if (o.output.empty()) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    } else {
        if (writewholefile(o.output, text, r, "Error in evaluation") != 0) return EvaluateStatus::Failed;
    }
    r.setProgress("Done: " + std::to_string(n - skipped) + " of " + std::to_string(n) + " files evaluated.");
    // The n > 0 test lets an empty file list end as Done with an empty table; when every file
    // failed, the table has already been written before this error.
    if (n > 0 && skipped == n) {
        // Nothing was evaluated: a failure, whatever the reasons of the single files.
        showError(r, "Error in evaluation",
                  "None of the " + std::to_string(n) + " files could be evaluated.");
        return EvaluateStatus::Failed;
    }
    if (skipped > 0) {
        r.showMessage("Warning in evaluation",
                      std::to_string(skipped) + " of " + std::to_string(n) +
                          " files were skipped; the table holds the others.",
                      MessageIcon::Warning);
        return EvaluateStatus::Skipped;
    }
    return EvaluateStatus::Done;
}

}  // namespace kalvira
