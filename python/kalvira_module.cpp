// The `kalvira` Python module: invariant files, moments of NumPy arrays, invariant values, and the
// generating and eliminating commands with the same drivers as the command line.
#include <fcntl.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

#include "core/additional_options.h"
#include "core/field_ranges.h"
#include "core/file_names.h"
#include "core/generation_parameters.h"
#include "core/parallel.h"
#include "core/progress_reporter.h"
#include "dependence/dependence_driver.h"
#include "evaluation/evaluate_files.h"
#include "evaluation/export.h"
#include "evaluation/field.h"
#include "evaluation/invariant_values.h"
#include "evaluation/moments.h"
#include "generation/generation_driver.h"
#include "pipeline/pipeline.h"
#include "reducibility/reducibility_driver.h"

#ifndef KALVIRA_VERSION
// The version string used when the build defines none; the module exports it as __version__.
#define KALVIRA_VERSION "0.1"
#endif

namespace py = pybind11;
using namespace kalvira;

namespace {

// Progress lines go to the callback (on the calling thread only); a callback that returns True asks
// the command to stop. Messages are kept; errors become the exception's text.
class CallbackReporter : public ProgressReporter {
  public:
    // The thread that builds the reporter becomes its owner. Progress lines and signal checks
    // coming from any other thread are ignored, so Python is only called from the owner thread.
    explicit CallbackReporter(py::object callback)
        : callback_(std::move(callback)), owner_(std::this_thread::get_id()) {}

    void setProgress(const std::string& text) override { call(text); }
    // An empty text leaves the last non-empty statistics in place.
    void setStatistics(const std::string& text) override {
        if (!text.empty()) statistics = text;
    }
    MessageAnswer showMessage(const std::string& caption, const std::string& text, MessageIcon icon,
                              MessageButtons buttons) override {
        // The message alone: the caption names a routine of the program, which means nothing here.
        (void)caption;
        // Messages that are neither errors nor warnings are dropped.
        if (icon == MessageIcon::Error)
            errors.push_back(text);
        else if (icon == MessageIcon::Warning)
            warnings.push_back(text);
        // A yes/no question is answered Yes without asking, so a command never waits for input.
        if (buttons == MessageButtons::YesNo) return MessageAnswer::Yes;
        return buttons == MessageButtons::OkCancel ? MessageAnswer::Ok : MessageAnswer::Ok;
    }
    // Raises, at most once, the Python exception stored while the command ran: one the callback
    // raised, or one a signal handler raised, such as KeyboardInterrupt. Callers run this right
    // after the driver returns and before they look at its status, so the Python error takes the
    // place of a generic failure.
    void rethrow() {
        if (pending_) {
            py::error_already_set e = std::move(*pending_);
            pending_.reset();
            throw e;
        }
    }

    // The first entry of `errors` becomes the text of the exception that runCommand and runStages
    // raise; `warnings` and `statistics` are returned to Python.
    std::vector<std::string> errors, warnings;
    std::string statistics;

  protected:
    // On the owner thread, PyErr_CheckSignals runs Python's signal handlers. If one raises, the
    // default constructor of error_already_set takes that current Python error and keeps it. Once
    // stop_ is set it stays set, so every later question is answered with a stop.
    bool askCancel(const std::string&) override {
        if (std::this_thread::get_id() == owner_ && PyErr_CheckSignals() != 0) {
            pending_ = std::make_unique<py::error_already_set>();
            stop_ = true;
        }
        return stop_;
    }

  private:
    // Nothing is called when there is no callback, when the caller is not the owner thread, or
    // once an exception is stored, so a callback that has raised is not called again.
    void call(const std::string& text) {
        if (callback_.is_none() || std::this_thread::get_id() != owner_ || pending_) return;
        try {
            py::object answer = callback_(readableprogress(text));
            if (!answer.is_none() && answer.cast<bool>()) stop_ = true;
        } catch (py::error_already_set& e) {
            // The exception is stored rather than thrown through the C++ driver; rethrow raises it
            // after the driver returns.
            pending_ = std::make_unique<py::error_already_set>(std::move(e));
            stop_ = true;
        }
    }

    py::object callback_;
    std::thread::id owner_;
    bool stop_ = false;
    std::unique_ptr<py::error_already_set> pending_;
};

// Every command of the module in this process shares this one name. The drivers take it by
// reference, so a value one command leaves behind is what the next command sees.
std::string lastSequenceName;  // kept between commands, like the window's

// A keyword argument as T: a value of the wrong type raises TypeError naming the argument (pybind11
// itself would raise RuntimeError "Unable to cast").
template <typename T>
T argument(const py::handle& v, const char* name, const char* expected) {
    // Turns pybind11's cast_error into a TypeError that names the argument. For example,
    // template=5 raises "template: expected a text, not int".
    try {
        return v.cast<T>();
    } catch (const py::cast_error&) {
        throw py::type_error(std::string(name) + ": expected " + expected + ", not " +
                             py::str(py::type::handle_of(v).attr("__name__")).cast<std::string>());
    }
}

// A tolerance: a finite number of 0 or more, as the command line takes it.
double tolerance(const py::handle& v, const char* name) {
    // NaN and infinities fail isfinite, and negative values fail the second test. For example,
    // tolerance_svd=-1e-9 raises "tolerance_svd: -1e-09 is not a finite number of 0 or more". A
    // value that is not a number raises TypeError inside argument.
    const double x = argument<double>(v, name, "a number");
    if (!std::isfinite(x) || x < 0.0)
        throw py::value_error(std::string(name) + ": " + py::str(v).cast<std::string>() +
                              " is not a finite number of 0 or more");
    return x;
}

// The value's str() is compared with each key ignoring case, so any Python value is accepted and
// compared by its text. The error lists the allowed words in the map's sorted order.
int choice(const py::handle& v, const char* name, const std::map<std::string, int>& values) {
    std::string s = py::str(v);
    for (const auto& [key, value] : values)
        if (strcasecmp(key.c_str(), s.c_str()) == 0) return value;
    std::string allowed;
    for (const auto& kv : values) allowed += (allowed.empty() ? "" : ", ") + kv.first;
    throw py::value_error(std::string(name) + ": '" + s + "' is not one of " + allowed);
}

// A choice among the named values of E, by their command-line words.
template <typename E>
E choice(const py::handle& v, const char* name) {
    // emplace keeps the first value given for a word, so a word listed twice maps to its first
    // entry.
    std::map<std::string, int> values;
    for (const OptionName& n : choiceNames<E>().names) values.emplace(n.word, n.value);
    return static_cast<E>(choice(v, name, values));
}

// A whole number within the range of the command-line option of the same name (core's table).
int integer(const py::handle& v, const char* name) {
    // The bounds come from the command-line option with the same name, passed here with
    // underscores.
    const IntegerRange range = core::numberRange(name);
    const int lo = range.low, hi = range.high;
    // Whole numbers only (True and 2.0 are not taken for 1 and 2).
    if (py::isinstance<py::bool_>(v) || !py::isinstance<py::int_>(v))
        throw py::type_error(std::string(name) + ": expected a whole number, not " +
                             py::str(py::type::handle_of(v).attr("__name__")).cast<std::string>());
    // An int too large for long long, such as 2**70, fails the cast and is reported as out of
    // range rather than as a type error.
    long long wide = 0;
    try {
        wide = v.cast<long long>();
    } catch (const py::cast_error&) {
        throw py::value_error(std::string(name) + ": " + py::str(v).cast<std::string>() + " is outside " +
                              std::to_string(lo) + " to " + std::to_string(hi));
    }
    // The range is checked on the wide value before narrowing, so a value like 2**32 + 1 cannot
    // wrap into range.
    if (wide < lo || wide > hi)
        throw py::value_error(std::string(name) + ": " + std::to_string(wide) + " is outside " +
                              std::to_string(lo) + " to " + std::to_string(hi));
    const int x = static_cast<int>(wide);
    if (x < lo || x > hi)
        throw py::value_error(std::string(name) + ": " + std::to_string(x) + " is outside " +
                              std::to_string(lo) + " to " + std::to_string(hi));
    return x;
}

// Keyword arguments named like the command line's long options (with _ for -).
void applyOptions(const py::kwargs& kw, GenerationParameters& p, AdditionalOptions& o, py::object& progress,
                  bool dependenceOptions) {
    // The default template is the current folder with a trailing '/'; if that folder cannot be
    // found, "./" is used.
    std::error_code ec;
    p.nameTemplate = std::filesystem::current_path(ec).string();
    if (ec || p.nameTemplate.empty()) p.nameTemplate = ".";
    if (p.nameTemplate.back() != '/') p.nameTemplate += '/';
    // Keys are applied in the order given, and each replaces the default. The four dependence keys
    // are recognised only when dependenceOptions is true; otherwise they fall through to the
    // TypeError for an unexpected keyword, like every unknown key. `progress` is only handed back
    // to the caller.
    for (const auto& item : kw) {
        const std::string key = py::str(item.first);
        const py::handle v = item.second;
        if (key == "progress")
            progress = py::reinterpret_borrow<py::object>(v);
        else if (key == "transformation")
            p.transformation = choice<Transformation>(v, "transformation");
        else if (key == "dimensionality")
            p.dimensionality = choice<Dimensionality>(v, "dimensionality");
        else if (key == "transformations")
            p.independentTransformations = choice<Transformations>(v, "transformations");
        else if (key == "lower_ranks")
            p.lowerRanksIncluded = included(choice<LowerRanks>(v, "lower_ranks"));
        else if (key == "contravariant_rank")
            p.inputContravariantRank = integer(v, "contravariant_rank");
        else if (key == "covariant_rank")
            p.inputCovariantRank = integer(v, "covariant_rank");
        else if (key == "result_contravariant_rank")
            p.resultContravariantRank = integer(v, "result_contravariant_rank");
        else if (key == "result_covariant_rank")
            p.resultCovariantRank = integer(v, "result_covariant_rank");
        else if (key == "edges")
            p.edgeCount = integer(v, "edges");
        else if (key == "min_order")
            p.minimumMomentOrder = integer(v, "min_order");
        else if (key == "homogeneity")
            p.homogeneity = choice<Homogeneity>(v, "homogeneity");
        else if (key == "non_complete")
            p.eliminateNonComplete = choice<NonCompleteSets>(v, "non_complete");
        else if (key == "moment_values")
            p.makeMomentValues = argument<bool>(v, "moment_values", "True or False");
        else if (key == "symmetric") {
            // A pair turns the symmetric field on and sets both indices; the indices are not
            // range-checked here.
            auto pair = argument<std::pair<int, int>>(v, "symmetric", "a pair of whole numbers");
            p.symmetricField = true, p.symmetricIndex1 = pair.first, p.symmetricIndex2 = pair.second;
        } else if (key == "dependent_source")
            p.dependentSource = choice<DependentSource>(v, "dependent_source");
        else if (key == "latex_source")
            p.latexSource = choice<LatexSource>(v, "latex_source");
        else if (key == "template")
            p.nameTemplate = argument<std::string>(v, "template", "a text");
        else if (key == "prefix")
            p.fileNamePrefix = argument<std::string>(v, "prefix", "a text");
        else if (key == "suffix")
            p.fileNameSuffix = argument<std::string>(v, "suffix", "a text");
        else if (key == "threads")
            o.threads = integer(v, "threads");
        else if (key == "rank_test")
            o.rankTest = choice<RankTest>(v, "rank_test");
        else if (dependenceOptions && key == "tests")
            o.numberOfTests = integer(v, "tests");
        else if (dependenceOptions && key == "derivatives")
            o.derivativesOnDisk = choice<DerivativesMode>(v, "derivatives");
        else if (dependenceOptions && key == "tolerance_svd")
            o.toleranceSvd = tolerance(v, "tolerance_svd");
        else if (dependenceOptions && key == "tolerance_rref")
            o.toleranceRref = tolerance(v, "tolerance_rref");
        else
            throw py::type_error("unexpected keyword argument '" + key + "'");
    }
    // Checked after the loop, because `template` may come anywhere among the keywords.
    if (p.nameTemplate.size() > 259)
        throw py::value_error("template: the path is longer than 259 characters");
    // Runs after every option is applied, so it sees the final parameters whatever the keyword
    // order.
    forceIndependentForMixed(p);
}

// Runs one driver and returns {"status", "template", "invariants" (the file of writtenSource: 0 all,
// 1 irreducible, 2 independent), "messages"}; a failure raises.
template <typename Run>
py::dict runCommand(const py::kwargs& kw, bool dependenceOptions, int writtenSource, Run run) {
    // Parameters start fresh on every call. Apart from lastSequenceName, no option carries over
    // from one command to the next.
    GenerationParameters p;
    AdditionalOptions o;
    py::object progress = py::none();
    applyOptions(kw, p, o, progress, dependenceOptions);
    // The thread count is process-wide and stays set after the command returns.
    setThreadCount(o.threads);
    CallbackReporter r(progress);
    CommandStatus st = run(p, o, r);
    r.rethrow();
    // Failed and Refused raise RuntimeError with the first error message. Cancelled, for example
    // after a callback returned True, is not an error.
    if (st == CommandStatus::Failed || st == CommandStatus::Refused) {
        std::string text = r.errors.empty() ? std::string("the command failed") : r.errors.front();
        throw std::runtime_error(text);
    }
    // The result holds status "done" or "stopped", the template, the path of the invariant file
    // for writtenSource under the template as the driver left it, the last statistics and the
    // warnings.
    py::dict d;
    d["status"] = st == CommandStatus::Cancelled ? "stopped" : "done";
    d["template"] = p.nameTemplate;
    d["invariants"] = SequenceFiles(p.nameTemplate).invariants(writtenSource);
    d["statistics"] = r.statistics;
    d["warnings"] = r.warnings;
    return d;
}

// A read invariant file with its compiled form.
struct PyInvariants {
    // `compiled` is built for the set's own maximum order; evaluating moment tables of another
    // order compiles again.
    InvariantSet set;
    CompiledInvariants compiled;
};

// labels and omit_central_zero are taken out here. Any other keyword means the field is given
// explicitly and goes through applyOptions, which rejects unknown keys. With no other keywords,
// the field is taken from the file name.
PyInvariants readInvariants(const std::string& path, const py::kwargs& kw) {
    GenerationParameters p;
    AdditionalOptions o;
    py::object progress = py::none();
    std::string labels;
    bool omitZero = false;
    py::kwargs rest;
    for (const auto& item : kw) {
        const std::string key = py::str(item.first);
        if (key == "labels")
            labels = argument<std::string>(item.second, "labels", "a text");
        else if (key == "omit_central_zero")
            omitZero = argument<bool>(item.second, "omit_central_zero", "True or False");
        else
            rest[item.first] = item.second;
    }
    if (rest.empty())
        familyfromname(path, p);
    else
        applyOptions(rest, p, o, progress, false);
    PyInvariants out;
    std::string error;
    // The order is fixed: read, then optionally drop the central-zero invariants, then compile the
    // set that remains.
    if (readinvariantset(path, p, out.set, error, labels) != 0) throw std::runtime_error(error);
    if (omitZero && omitcentralzero(out.set, error) != 0) throw std::runtime_error(error);
    if (compileinvariants(out.set, out.set.maxOrder, out.compiled, error) != 0)
        throw std::runtime_error(error);
    const std::string zero = centralzerowarning(out.set);
    // PyErr_WarnEx returns nonzero when warnings are turned into errors (for example, python -W
    // error); the exception it set is then raised.
    if (!zero.empty() && PyErr_WarnEx(PyExc_UserWarning, zero.c_str(), 1) != 0) throw py::error_already_set();
    return out;
}

// The folder of the sets that invariant_set generates: $XDG_CACHE_HOME/kalvira, or ~/.cache/kalvira.
std::string cacheFolder() {
    // XDG_CACHE_HOME counts only when it is an absolute path. An empty or relative value falls
    // back to HOME/.cache, and if HOME is empty or unset as well, the call raises. For example,
    // XDG_CACHE_HOME=/tmp/c gives /tmp/c/kalvira.
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    std::string base;
    if (xdg && *xdg == '/')
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.cache";
    else
        throw std::runtime_error(
            "invariant_set: neither XDG_CACHE_HOME nor HOME names a folder for the cache");
    return base + "/kalvira";
}

// An exclusive lock on a file, held while the object lives (flock: released by the system when the
// process ends, also after a crash).
class FileLock {
  public:
    // The lock file is created if it is missing and is never removed. flock blocks until every
    // other holder lets go. Holders include other processes and other threads of this process with
    // their own FileLock, because each open makes a separate lock.
    explicit FileLock(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0)
            throw std::runtime_error("invariant_set: the lock file '" + path +
                                     "' cannot be opened: " + std::strerror(errno));
        int rc;
        {
            py::gil_scoped_release release;  // another thread of this process may hold it
            // A signal that interrupts the wait (EINTR) starts the wait again instead of failing.
            do rc = ::flock(fd_, LOCK_EX);
            while (rc != 0 && errno == EINTR);
        }
        // The descriptor is closed here because the destructor does not run when a constructor
        // throws.
        if (rc != 0) {
            ::close(fd_);
            throw std::runtime_error("invariant_set: the lock file '" + path + "' cannot be locked");
        }
    }
    ~FileLock() {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
    // Copying is disabled so that one descriptor is never unlocked and closed twice.
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

  private:
    int fd_ = -1;
};

// Runs stages, reporting "[i/n] title" before each; a stage that does not finish raises (or returns
// false after a stop).
bool runStages(const std::vector<PipelineStage>& stages, CallbackReporter& r, const py::object& progress) {
    // Stages run in order, and each is announced with "[i/n] title"; three stages give "[1/3]
    // ...", "[2/3] ...", "[3/3] ...". A callback that returns True at an announcement stops before
    // that stage runs. Files written by earlier stages stay.
    for (std::size_t i = 0; i < stages.size(); ++i) {
        if (!progress.is_none()) {
            py::object answer = progress("[" + std::to_string(i + 1) + "/" + std::to_string(stages.size()) +
                                         "] " + stages[i].title);
            if (!answer.is_none() && answer.cast<bool>()) return false;
        }
        // rethrow comes before the status checks, so a Python exception raised during the stage
        // wins over Cancelled or a failure.
        const CommandStatus st = stages[i].run();
        r.rethrow();
        if (st == CommandStatus::Cancelled) return false;
        if (st != CommandStatus::Done) {
            std::string text = r.errors.empty() ? std::string("the command failed") : r.errors.front();
            throw std::runtime_error("stage \"" + stages[i].title + "\": " + text);
        }
    }
    return true;
}

// A field over an array's data (no copy): `dims` coordinate axes, then optionally one axis of values.
// The array (converted to C-ordered doubles when needed) is kept with it.
struct ArrayField {
    // forcecast converts any dtype to double, and c_style makes the data contiguous in row order.
    // field.view points into this array's buffer, so the ArrayField must outlive every use of
    // `field`.
    py::array_t<double, py::array::c_style | py::array::forcecast> array;
    Field field;
};

// With dims 0, a 4-axis array is taken as 3D with a last axis of values, and any other array as
// having only coordinate axes. So a (64, 64, 3) array becomes 3D with one value per sample unless
// dims=2 is given, which makes it 2D with three values. `components` 0 accepts any number of
// values per sample.
ArrayField fieldFromArray(const py::array& input, int dims, int components) {
    ArrayField out{py::array_t<double, py::array::c_style | py::array::forcecast>(input), Field()};
    const auto& a = out.array;
    const int nd = static_cast<int>(a.ndim());
    if (dims == 0) dims = nd == 4 ? 3 : nd;
    if (dims != 2 && dims != 3)
        throw py::value_error("expected a 2D or 3D array (optionally with a last axis of values)");
    if (nd != dims && nd != dims + 1)
        throw py::value_error("the array has " + std::to_string(nd) + " axes; " + std::to_string(dims) +
                              " coordinate axes and at most one axis of values were expected");
    Field& f = out.field;
    f.dims = dims;
    f.shape = {a.shape(0), a.shape(1), dims == 3 ? a.shape(2) : 1};
    f.components = nd == dims + 1 ? static_cast<int>(a.shape(nd - 1)) : 1;
    if (components > 0 && f.components != components)
        throw py::value_error("the array has " + std::to_string(f.components) +
                              " value(s) per sample; the invariants need " + std::to_string(components));
    // This also rejects a last axis of values that has length 0.
    if (f.samples() == 0 || f.components == 0) throw py::value_error("the array is empty");
    // Every value is checked for NaN and infinity before any moment is computed.
    f.view = a.data();
    for (py::ssize_t i = 0; i < a.size(); ++i)
        if (!std::isfinite(f.view[i]))
            throw py::value_error("the array holds values that are not finite (NaN or infinite)");
    return out;
}

// The GIL is released during the computation, so other Python threads can run; only C++ data is
// touched here.
MomentTable momentsOf(const Field& f, int order, bool central, int threads) {
    MomentTable t;
    std::string error;
    int rc;
    {
        py::gil_scoped_release release;
        rc = computemoments(f, order, central, threads, t, error);
    }
    if (rc != 0) throw py::value_error(error);
    return t;
}

// The shape is (components,) when asked for, then order + 1 along each axis. For example, a 2D
// scalar table of order 3 is (4, 4), which is 16 doubles copied from t.m in its layout.
py::array tableToArray(const MomentTable& t, bool withComponents) {
    std::vector<py::ssize_t> shape;
    if (withComponents) shape.push_back(t.components);
    for (int i = 0; i < t.dims; ++i) shape.push_back(t.order + 1);
    py::array_t<double> out(shape);
    std::memcpy(out.mutable_data(), t.m.data(), t.m.size() * sizeof(double));
    return out;
}

// Without moments=True, each array's central moments are computed up to the compiled order and
// evaluated with that table's mass. A single NumPy array gives one row of length `outputs`; any
// other object is iterated, and each of its items gives one row.
py::array evaluateInvariants(const PyInvariants& inv, const py::object& data, bool normalize, bool moments,
                             py::object mass, int threads, bool degreeRoot) {
    const CompiledInvariants& c = inv.compiled;
    const std::size_t outputs = c.degree.size();
    std::string error;
    if (!moments) {
        // One array, or a list of arrays: one row per array.
        std::vector<py::array> arrays;
        // Only a NumPy array counts as a single input; a nested Python list is iterated item by
        // item.
        bool single = py::isinstance<py::array>(data);
        if (single)
            arrays.push_back(data.cast<py::array>());
        else
            for (const py::handle& h : data) arrays.push_back(py::array::ensure(h));
        py::array_t<double> out(single ? std::vector<py::ssize_t>{static_cast<py::ssize_t>(outputs)}
                                       : std::vector<py::ssize_t>{static_cast<py::ssize_t>(arrays.size()),
                                                                  static_cast<py::ssize_t>(outputs)});
        for (std::size_t i = 0; i < arrays.size(); ++i) {
            // The messages of a list name the array.
            const std::string which = single ? std::string() : "array n. " + std::to_string(i + 1) + ": ";
            // array::ensure returns an empty handle for an item it cannot convert, which is caught
            // here.
            if (!arrays[i]) throw py::value_error(which + "every item must be an array");
            try {
                ArrayField f = fieldFromArray(arrays[i], inv.set.innerDim, inv.set.fieldComponents());
                MomentTable t = momentsOf(f.field, c.order, true, threads);
                if (evaluateinvariants(c, t.precise.data(), t.mass, normalize,
                                       out.mutable_data() + i * outputs, error) != 0)
                    throw py::value_error(error);
            } catch (const py::value_error& e) {
                throw py::value_error(which + e.what());
            }
            if (degreeRoot) degreeroot(c, out.mutable_data() + i * outputs);
        }
        return out;
    }
    // Moment tables: [..., components, L, L(, L)] (components may be left out for a scalar field).
    py::array_t<double, py::array::c_style | py::array::forcecast> a(data);
    // The last d axes are the moment axes, each of length L = order + 1. For example, 100 scalar
    // 2D tables of order 6 have shape (100, 7, 7): L is 7, lead is 1, and a.shape(0) = 100 is not
    // K = 1, so there is no components axis and batch is 100.
    const int d = inv.set.innerDim, K = inv.set.fieldComponents();
    int nd = static_cast<int>(a.ndim());
    if (nd < d) throw py::value_error("a moment table needs at least " + std::to_string(d) + " axes");
    const py::ssize_t L = a.shape(nd - 1);
    for (int i = 0; i < d; ++i)
        if (a.shape(nd - 1 - i) != L)
            throw py::value_error("the moment axes must have equal lengths (order + 1)");
    // Tables of a higher order than the invariants need are accepted; tables of a lower order are
    // rejected.
    if (L - 1 < inv.set.maxOrder)
        throw py::value_error("the moment tables have order " + std::to_string(L - 1) +
                              "; the invariants need " + std::to_string(inv.set.maxOrder));
    int lead = nd - d;  // batch axes (+ the components axis)
    // The axis just before the moment axes is taken as the components axis when its length equals
    // K. With K = 1, (100, 1, 7, 7) has lead 2, axis 1 is the components axis, and batch is 100. A
    // single (1, 7, 7) table likewise gives no batch axes and a result of shape (outputs,).
    bool hasComponents = lead > 0 && a.shape(lead - 1) == K && (K > 1 || lead > 0);
    if (K > 1 && !hasComponents)
        throw py::value_error("the invariants need moment tables of " + std::to_string(K) + " components");
    if (K == 1 && lead > 0 && a.shape(lead - 1) == 1) hasComponents = true;
    if (hasComponents) --lead;
    std::vector<py::ssize_t> outShape;
    std::size_t batch = 1;
    // The result keeps the batch axes and replaces the rest with one axis of `outputs` values;
    // batch is the product of the batch axes.
    for (int i = 0; i < lead; ++i)
        outShape.push_back(a.shape(i)), batch *= static_cast<std::size_t>(a.shape(i));
    outShape.push_back(static_cast<py::ssize_t>(outputs));
    // No tables (a batch axis of length 0): no rows.
    if (batch == 0) return py::array_t<double>(outShape);
    // Masses are used only when normalize is set. A given `mass` is either one value for every
    // table or one value per table in batch order. A scalar field without `mass` uses the first
    // element of each table, m[0, 0(, 0)], found at offset i * per. A field with several
    // components has no such default.
    std::vector<double> masses(batch, 1.0);
    if (normalize) {
        if (!mass.is_none()) {
            py::array_t<double, py::array::c_style | py::array::forcecast> m(mass);
            if (static_cast<std::size_t>(m.size()) != batch && m.size() != 1)
                throw py::value_error("mass: one value per moment table is needed");
            for (std::size_t i = 0; i < batch; ++i) masses[i] = m.data()[m.size() == 1 ? 0 : i];
        } else if (K == 1) {
            const std::size_t per = static_cast<std::size_t>(a.size()) / batch;
            for (std::size_t i = 0; i < batch; ++i) masses[i] = a.data()[i * per];  // m_{0..0}
        } else {
            throw py::value_error(
                "normalize with moment tables of a field needs mass= (see moments(..., return_mass=True))");
        }
    }
    // The compiled positions refer to tables of the set's order; re-compile for this order.
    CompiledInvariants cc;
    if (compileinvariants(inv.set, static_cast<int>(L - 1), cc, error) != 0) throw py::value_error(error);
    py::array_t<double> out(outShape);
    // `per` counts the doubles of one table, including its components axis.
    const std::size_t per = static_cast<std::size_t>(a.size()) / batch;
    const double* src = a.data();
    double* dst = out.mutable_data();
    // Each table writes its error to its own string, so the workers share no string. After the
    // parallel run, the failing table with the lowest index raises, numbered from 1.
    std::vector<std::string> errors(batch);
    {
        py::gil_scoped_release release;
        // The GIL is released because the workers touch only raw pointers and `cc`, no Python
        // object. threads 0 means the process-wide thread count.
        core::parallelItems(
            batch,
            [&](std::size_t i) {
                evaluateinvariants(cc, src + i * per, masses[i], normalize, dst + i * outputs, errors[i]);
                if (degreeRoot) degreeroot(cc, dst + i * outputs);
            },
            threads > 0 ? threads : threadCount());
    }
    for (std::size_t i = 0; i < batch; ++i)
        if (!errors[i].empty())
            throw py::value_error("moment table n. " + std::to_string(i + 1) + ": " + errors[i]);
    return out;
}

}  // namespace

PYBIND11_MODULE(kalvira, m) {
    m.doc() = "Kalvira: invariants of tensor fields generated by graphs, and their values on data.";
    m.attr("__version__") = KALVIRA_VERSION;

    // No constructor is bound, so Invariants objects come only from read_invariants and
    // invariant_set.
    py::class_<PyInvariants>(m, "Invariants", "Invariants read from a file (see read_invariants).")
        .def_property_readonly("file", [](const PyInvariants& s) { return s.set.file; })
        .def_property_readonly(
            "names", [](const PyInvariants& s) { return s.set.names; },
            "One name per value: I<label> or I<label>_<component>.")
        .def_property_readonly("labels", [](const PyInvariants& s) { return s.set.labels; })
        .def_property_readonly(
            "order", [](const PyInvariants& s) { return s.set.maxOrder; },
            "The largest moment order the invariants use.")
        .def_property_readonly("dims", [](const PyInvariants& s) { return s.set.innerDim; })
        .def_property_readonly(
            "components", [](const PyInvariants& s) { return s.set.fieldComponents(); },
            "Values per sample of the field.")
        .def_property_readonly("degrees", [](const PyInvariants& s) { return s.compiled.degree; })
        .def_property_readonly("weights", [](const PyInvariants& s) { return s.compiled.weight; })
        .def_property_readonly(
            "central_zero", [](const PyInvariants& s) { return centralzeronames(s.set); },
            "Names of the invariants that hold a first-order moment in every term: zero on central moments.")
        .def("__len__", [](const PyInvariants& s) { return s.set.names.size(); })
        .def(
            "evaluate",
            [](const PyInvariants& s, const py::object& data, bool normalize, bool moments, py::object mass,
               int threads, bool degreeRoot) {
                // The method forwards to the same function as the module-level evaluate, so
                // s.evaluate(x) gives the same result as kalvira.evaluate(s, x).
                return evaluateInvariants(s, data, normalize, moments, std::move(mass), threads, degreeRoot);
            },
            py::arg("array_or_moments"), py::arg("normalize") = false, py::kw_only(),
            py::arg("moments") = false, py::arg("mass") = py::none(), py::arg("threads") = 0,
            py::arg("degree_root") = false,
            "kalvira.evaluate(self, ...): the values on an array, a list of arrays or moment tables.")
        .def(
            "export",
            [](const PyInvariants& s, const std::string& format) {
                // The format word must be one of the export words; the initial value of `f` only
                // fills the variable before parsing.
                ExportFormat f = ExportFormat::Python;
                if (!choiceFromWord(format, f))
                    throw py::value_error("format: " + choiceWordList<ExportFormat>());
                std::string text, error;
                if (exportinvariants(s.set, f, text, error) != 0) throw std::runtime_error(error);
                return text;
            },
            py::arg("format"), "The code of `kalvira export` as a string.");

    m.def(
        "read_invariants", &readInvariants, py::arg("path"),
        "Reads an invariant file. Keyword arguments: labels=PATH, and the field of a file with three-number\n"
        "headers (transformation, dimensionality, contravariant_rank, covariant_rank, "
        "result_contravariant_rank,\n"
        "result_covariant_rank); without them the field is taken from the parameter name in the file name.");

    // The table gets a leading components axis only when a sample holds more than one value.
    // return_mass=True returns (table, mass, centroid), with the centroid as a tuple of `dims`
    // numbers.
    m.def(
        "moments",
        [](const py::array& array, int order, bool central, int dims, bool return_mass,
           int threads) -> py::object {
            ArrayField f = fieldFromArray(array, dims, 0);
            MomentTable t = momentsOf(f.field, order, central, threads);
            py::array table = tableToArray(t, f.field.components > 1);
            if (!return_mass) return table;
            py::tuple centroid(t.dims);
            for (int i = 0; i < t.dims; ++i) centroid[i] = t.centroid[i];
            return py::make_tuple(table, t.mass, centroid);
        },
        py::arg("array"), py::arg("order"), py::arg("central") = true, py::arg("dims") = 0,
        py::arg("return_mass") = false, py::arg("threads") = 0,
        "Geometric moments up to `order` of a 2D or 3D array: m[e1, e2(, e3)], or m[k, e1, e2(, e3)] when a "
        "last\n"
        "axis holds several values per sample. dims: coordinate axes (default: all axes, 4 axes are 3D + "
        "values).\n"
        "Coordinates are the array indices; central moments are about the centroid. return_mass=True also\n"
        "returns the mass used by normalisation and the centroid.");

    // normalize can also be given by position; the arguments after kw_only must be passed by
    // keyword.
    m.def(
        "evaluate", &evaluateInvariants, py::arg("invariants"), py::arg("array_or_moments"),
        py::arg("normalize") = false, py::kw_only(), py::arg("moments") = false, py::arg("mass") = py::none(),
        py::arg("threads") = 0, py::arg("degree_root") = false,
        "Values of the invariants: on an array (or a list of arrays: one row each), or with moments=True on\n"
        "moment tables [..., components, L, L(, L)] (any number of leading batch axes). normalize divides\n"
        "by |mass|^(weight/dims + degree); for tables of a scalar field the mass is m[0, 0(, 0)].\n"
        "degree_root=True then takes sign(v)*|v|**(1/degree) of every value (features of one scale).");

    // The dependence options are accepted here too. Unlike runCommand, a stop returns status
    // "stopped" and a failing stage raises from runStages. The returned paths are built from the
    // final template: the independent invariant file, the document chosen by latex_source, and the
    // pictures folder.
    m.def(
        "pipeline",
        [](const py::kwargs& kw) {
            GenerationParameters p;
            AdditionalOptions o;
            py::object progress = py::none();
            applyOptions(kw, p, o, progress, true);
            setThreadCount(o.threads);
            CallbackReporter r(progress);
            const std::vector<PipelineStage> stages = pipelinestages(p, lastSequenceName, o, r);
            const bool finished = runStages(stages, r, progress);
            const SequenceFiles files(p.nameTemplate);
            py::dict d;
            d["status"] = finished ? "done" : "stopped";
            d["template"] = p.nameTemplate;
            d["invariants"] = files.invariants(2);
            d["document"] = files.document(p.latexSource);
            d["pictures"] = files.picturesFolder();
            d["warnings"] = r.warnings;
            return d;
        },
        "The whole chain (kalvira pipeline): generate with 1 edge, add edges up to edges=, eliminate\n"
        "reducible and dependent invariants, write the LaTeX document and draw the graphs. Keyword\n"
        "arguments as for generate and independent; progress=callable receives \"[i/n] stage\" and every\n"
        "progress line.");

    // The cache decides the template and both source choices, so passing any of them raises
    // TypeError. The dependence options are not accepted here and raise as unexpected keywords.
    m.def(
        "invariant_set",
        [](const std::string& source, const py::kwargs& kw) {
            LatexSource chosen = LatexSource::Independent;
            if (!choiceFromWord(source, chosen))
                throw py::value_error("source: 'all', 'irreducible' or 'independent'");
            const int sourceNumber = toInt(chosen);
            for (const auto& item : kw) {
                const std::string key = py::str(item.first);
                if (key == "template" || key == "dependent_source" || key == "latex_source")
                    throw py::type_error("invariant_set: '" + key + "' is chosen by the cache");
            }
            GenerationParameters p;
            AdditionalOptions o;
            py::object progress = py::none();
            applyOptions(kw, p, o, progress, false);
            const std::string folder = cacheFolder();
            std::error_code ec;
            std::filesystem::create_directories(folder, ec);
            if (ec)
                throw std::runtime_error("invariant_set: the cache folder '" + folder +
                                         "' cannot be made: " + ec.message());
            p.nameTemplate = folder + "/";
            // The template and the file of the set, as the commands build them.
            std::string last;
            FileNames names;
            // The file names are built for p.edgeCount exactly as the commands build them, so the
            // path matches the file a pipeline run writes.
            if (!makefilenames(p.nameTemplate, last, p, p.edgeCount, names))
                throw py::value_error("invariant_set: the cache path is longer than 259 characters");
            const std::string file = SequenceFiles(names.nameTemplate).invariants(sourceNumber);
            // One process generates a set at a time; the others wait and then read it.
            FileLock lock(folder + "/" + parameterName(p) + std::to_string(p.edgeCount) + ".lock");
            // The check comes after the lock is taken, so a process that waited finds the file the
            // lock holder wrote and does not generate it again. The lock is held until the set has
            // been read and the lambda returns.
            if (!std::filesystem::exists(file)) {
                setThreadCount(o.threads);
                CallbackReporter r(progress);
                PipelineSteps steps;
                // No LaTeX document is written. `sequence` is a local name, so cache runs never
                // change lastSequenceName.
                steps.lastSource = sourceNumber;
                steps.document = false;
                std::string sequence;
                const std::vector<PipelineStage> stages = pipelinestages(p, sequence, o, r, steps);
                if (!runStages(stages, r, progress)) throw std::runtime_error("invariant_set: stopped");
            }
            // Empty keywords make readInvariants take the field from the cached file's name.
            return readInvariants(file, py::kwargs());
        },
        py::arg("source") = "independent",
        "The invariants of a parameter set (keyword arguments as for generate: transformation,\n"
        "dimensionality, edges, min_order, ...) from the cache folder $XDG_CACHE_HOME/kalvira (or\n"
        "~/.cache/kalvira), generated there on first use: source 'all', 'irreducible' or 'independent'.\n"
        "A lock file keeps two processes from generating the same set at once.");

    m.def(
        "generate",
        [](const py::kwargs& kw) {
            // generate and add_edge hand their drivers default AdditionalOptions. Of the parsed
            // options, only the thread count, which runCommand sets process-wide, affects them.
            // Source 0 returns the file of all invariants.
            return runCommand(kw, false, 0,
                              [](GenerationParameters& p, AdditionalOptions&, ProgressReporter& r) {
                                  return startnewsequence(p, lastSequenceName, AdditionalOptions(), r);
                              });
        },
        "Start new sequence (kalvira generate); keyword arguments as the long options, progress=callable.");
    m.def(
        "add_edge",
        [](const py::kwargs& kw) {
            return runCommand(kw, false, 0,
                              [](GenerationParameters& p, AdditionalOptions&, ProgressReporter& r) {
                                  return addedge(p, lastSequenceName, AdditionalOptions(), r);
                              });
        },
        "Add edge (kalvira add-edge).");
    m.def(
        "reduce",
        [](const py::kwargs& kw) {
            // Source 1 returns the file of irreducible invariants; the parsed options go to the
            // driver.
            return runCommand(kw, false, 1,
                              [](GenerationParameters& p, AdditionalOptions& o, ProgressReporter& r) {
                                  return eliminatereducible(p, lastSequenceName, o, r);
                              });
        },
        "Eliminate reducible (kalvira reduce).");
    m.def(
        "independent",
        [](const py::kwargs& kw) {
            // The only command that accepts the dependence options; source 2 returns the file of
            // independent invariants.
            return runCommand(kw, true, 2,
                              [](GenerationParameters& p, AdditionalOptions& o, ProgressReporter& r) {
                                  return eliminatedependent(p, lastSequenceName, o, r);
                              });
        },
        "Eliminate dependent (kalvira independent); also tests, derivatives, tolerance_svd, tolerance_rref.");
}
