/*
 * Builds the command-line program as a table of commands: each CommandDef names a subcommand, adds
 * its own options and supplies the function that runs it. runCommandLine turns the table into
 * CLI11 subcommands that all write into one Session, parses the arguments, finishes the text
 * options and sets the global settings. It then runs the one parsed subcommand with a
 * ConsoleReporter. Sequence commands pass the session's generation values to their drivers, while
 * evaluate and export read an invariant file whose family comes from the options or the file's
 * name. The exit code is the command's status value, 2 for parse or option errors, or an override
 * that evaluate sets.
 */
#include "cli/commands.h"

#ifndef KALVIRA_VERSION
// Version printed by --version when the build defines no KALVIRA_VERSION.
#define KALVIRA_VERSION "0.1"
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "cli/console_reporter.h"
#include "cli/options.h"
#include "cli/show.h"
#include "core/command_skeleton.h"
#include "core/file_names.h"
#include "core/output_file.h"
#include "core/parallel.h"
#include "dependence/dependence_driver.h"
#include "evaluation/evaluate_files.h"
#include "evaluation/export.h"
#include "generation/canonical_form.h"
#include "generation/checkpoint.h"
#include "generation/generation_driver.h"
#include "generation/graph_walk.h"
#include "output/output_commands.h"
#include "pipeline/pipeline.h"
#include "reducibility/reducibility_driver.h"
#include "verify/verify.h"

namespace kalvira {

namespace {

// Values of one program run, shared by the commands like the window's fields.
struct Session {
    GenerationParameters p;
    AdditionalOptions o;
    // Passed by reference to every sequence driver, pipeline and verify, so whatever one of them
    // stores here is what the next call in the same run sees.
    std::string lastSequenceName;
    bool quiet = false;
    VerifyOptions verify;
    bool noIsomorphismCache = false;
    double checkpointInterval = 300;  // seconds between checkpoints of a generation run (0: none)
    bool resume = false;              // add-edge: go on from the checkpoint
    bool noSkipping = false;
    bool pdf = false;  // latex, pipeline: compile the document to PDF
    ShowOptions show;
    EvaluateOptions evaluate;               // evaluate and export
    // Filled by addEvaluationOptions; familyFor asks these apps which family options the user
    // actually typed.
    std::vector<CLI::App*> evaluationApps;  // the evaluate and export commands
    std::string exportFormat = "python";
    // -1 means no override; runEvaluate sets kExitSkipped, and runCommandLine then returns it in
    // place of the status code.
    int exitOverride = -1;  // an exit code that CommandStatus has no name for
    // Filled while CLI11 parses; finishOptions and applyColors turn it into real settings only
    // after parsing succeeds.
    OptionScratch text;     // option values parsed after the command line
};

// Exit code of `evaluate` when some data files were skipped and the others evaluated.
constexpr int kExitSkipped = 3;

// The invariant file's field (dimensionality and ranks) comes from the options the user gave, or
// else from the parameter name in the file's name, or else the defaults.
GenerationParameters familyFor(const Session& s) {
    // Starts from the session's values, i.e. the user's options over the defaults.
    GenerationParameters p = s.p;
    const char* const given[] = {"--transformation",
                                 "--dimensionality",
                                 "--contravariant-rank",
                                 "--covariant-rank",
                                 "--result-contravariant-rank",
                                 "--result-covariant-rank"};
    // The six options are checked as a group: if the user typed even one of them (say only
    // --dimensionality), the file name is not read and the other five keep their defaults.
    bool any = false;
    // Only a parsed app counts, so the option values of the command that did not run cannot switch
    // off reading the name.
    for (const CLI::App* app : s.evaluationApps)
        for (const char* name : given) any = any || (app->parsed() && app->count(name) > 0);
    // With none of them given, familyfromname derives the family from the invariant file's name
    // and writes it into p.
    if (!any) familyfromname(s.evaluate.invariants, p);
    return p;
}

// Runs evaluate and maps its result onto the shared command statuses.
CommandStatus runEvaluate(Session& s, ConsoleReporter& r) {
    EvaluateStatus st = evaluatefiles(s.evaluate, familyFor(s), r);
    switch (st) {
        case EvaluateStatus::Done:
            return CommandStatus::Done;
        case EvaluateStatus::Skipped:
            // Skipped files still count as Failed, but the override makes the process exit with 3,
            // so callers can tell a partial run from a full failure.
            s.exitOverride = kExitSkipped;
            return CommandStatus::Failed;
        case EvaluateStatus::Cancelled:
            return CommandStatus::Cancelled;
        // Every other evaluation status ends as Failed.
        default:
            return CommandStatus::Failed;
    }
}

// The words of --format (core's table).
std::vector<std::string> exportFormatWords() {
    std::vector<std::string> words;
    // Taken from the ExportFormat choice table, so the --format check and choiceFromWord in
    // runExport accept the same words.
    for (const OptionName& n : choiceNames<ExportFormat>().names) words.emplace_back(n.word);
    return words;
}

// Steps in order: check the format, refuse an output that names an input, read the set, warn,
// handle the central-zero option, render the text, then write it to standard output or to the
// file, plus a header for C.
CommandStatus runExport(Session& s, ConsoleReporter& r) {
    InvariantSet set;
    std::string error, text;
    ExportFormat format = ExportFormat::Python;
    // choiceFromWord turns the word into the enum; an unknown word refuses the command before any
    // file is read.
    if (!choiceFromWord(s.exportFormat, format)) {
        showError(r, "Error in export",
                  "The format '" + s.exportFormat + "' is not " + choiceWordList<ExportFormat>() + ".");
        return CommandStatus::Refused;
    }
    // outputisinput returns the input path the output would overwrite, or an empty string when
    // there is no clash; it runs before anything is read or written.
    const std::string clash = outputisinput(s.evaluate.output, {s.evaluate.invariants, s.evaluate.labels});
    if (!clash.empty()) {
        showError(r, "Error in export",
                  "The output file '" + s.evaluate.output + "' is the input file '" + clash +
                      "'; the code would overwrite it. Name another output file.");
        return CommandStatus::Refused;
    }
    // familyFor gives the reader the same family that evaluate would use for this file.
    if (readinvariantset(s.evaluate.invariants, familyFor(s), set, error, s.evaluate.labels) != 0) {
        showError(r, "Error in export", error);
        return CommandStatus::Failed;
    }
    if (!set.warning.empty())
        r.showMessage("Warning in export", set.warning, MessageIcon::Warning, MessageButtons::Ok);
    // A non-zero result stops the export before any text is produced.
    if (handlecentralzero(set, s.evaluate, r, "Warning in export") != 0) return CommandStatus::Failed;
    if (exportinvariants(set, format, text, error) != 0) {
        showError(r, "Error in export", error);
        return CommandStatus::Failed;
    }
    // An empty --output means standard output, and no C header is written in that case.
    if (s.evaluate.output.empty()) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return CommandStatus::Done;
    }
    if (writewholefile(s.evaluate.output, text, r, "Error in export") != 0) return CommandStatus::Failed;
    // A C file "X.c" gets its header "X.h" beside it.
    const std::string& out = s.evaluate.output;
    // Only the C format with a name ending in ".c" gets a header, e.g. "inv.c" gives "inv.h". The
    // size check needs more than two characters, so a bare ".c" gets none.
    if (format == ExportFormat::C && out.size() > 2 && out.compare(out.size() - 2, 2, ".c") == 0) {
        const std::string headerFile = out.substr(0, out.size() - 2) + ".h";
        std::string headerText;
        if (exportinvariants(set, ExportFormat::CHeader, headerText, error) != 0) {
            showError(r, "Error in export", error);
            return CommandStatus::Failed;
        }
        // The header goes through ReplacingFile's open, write and commit steps. It is written
        // after the .c file, so a failure here leaves the .c file already in place.
        ReplacingFile header(headerFile);
        if (!header.open() || !header.write(headerText) || !header.commit()) {
            showError(r, "Error in export", writeFailureText(headerFile, header.error()));
            return CommandStatus::Failed;
        }
    }
    return CommandStatus::Done;
}

// Adds the options that evaluate and export share, then the ones of one command; evaluate selects
// which.
void addEvaluationOptions(CLI::App* c, Session& s, bool evaluate) {
    // Registered so that familyFor can find out which family options were typed for this command.
    s.evaluationApps.push_back(c);
    c->add_option("--invariants", s.evaluate.invariants,
                  "Invariant file (as written by generate, reduce or independent)")
        ->required();
    c->add_option("--labels", s.evaluate.labels, "Labels file (default: the one beside an indep file)");
    c->add_option("--output", s.evaluate.output, "Output file (default: standard output)");
    c->add_flag("--omit-central-zero", s.evaluate.omitCentralZero,
                "Leave out the invariants that hold a first-order moment in every term (from --min-order 1): "
                "they are zero on central moments");
    // export gets the export formats and none of the data options below, then returns.
    if (!evaluate) {
        c->add_option("--format", s.exportFormat,
                      "Format: python, c (with --output X.c also X.h), c-header, json or latex-table")
            ->check(CLI::IsMember(exportFormatWords()))
            ->capture_default_str();
        return;
    }
    // evaluate's --format is a different field (csv or json) from export's, which goes to
    // exportFormat.
    c->add_option("--format", s.evaluate.format, "Format: csv or json")
        ->check(CLI::IsMember({"csv", "json"}))
        ->capture_default_str();
    c->add_flag("--normalize", s.evaluate.normalize,
                "Divide every value by the power of the mass that makes it independent of scale");
    c->add_flag("--degree-root", s.evaluate.degreeRoot,
                "Magnitude normalisation for features: sign(I)*|I|^(1/degree) of every value");
    c->add_option("--channel", s.evaluate.channel, "Use one channel (0-based) of colour or vector data")
        ->check(CLI::Range(0, 4095));
    c->add_flag("--grey", s.evaluate.grey, "Convert colour data to grey (0.2125 R + 0.7154 G + 0.0721 B)");
    c->add_flag("--alpha", s.evaluate.alpha, "Keep the alpha channel of an image as one more value");
    c->add_option("--threads", s.evaluate.threads, "Threads (default: all cores)")
        ->check(CLI::Range(1, 1024));
    c->add_option("data", s.evaluate.data,
                  "Images (.png .jpg .bmp .pgm .ppm .tif), volumes (.nii .nii.gz, "
                  "multi-page .tif) or point sets (.csv)")
        ->required();
}

// The numeric value of a CommandStatus is used directly as the process exit code.
int exitCode(CommandStatus s) { return static_cast<int>(s); }

// A command of the table that is a sequence command: its driver on the session's values.
std::function<CommandStatus(Session&, ConsoleReporter&)> drive(CommandDriverSignature* driver) {
    // The driver pointer is captured by value; the session and reporter are only bound when the
    // command runs.
    return [driver](Session& s, ConsoleReporter& r) { return driver(s.p, s.lastSequenceName, s.o, r); };
}

// One row of the command table: options is called once while the parser is built, run once after a
// successful parse if this command was chosen.
struct CommandDef {
    const char* name;
    const char* help;
    const char* example;  // one typical call, shown at the end of the command's help
    std::function<void(CLI::App*, Session&)> options;
    std::function<CommandStatus(Session&, ConsoleReporter&)> run;
};

// The whole chain in one command: generate with one edge, add edges up to --edges, eliminate
// reducible and dependent invariants, write the LaTeX document and draw the graphs.
CommandStatus pipeline(Session& s, ConsoleReporter& r) {
    PipelineSteps steps;
    steps.pdf = s.pdf;
    // All stages are built before any runs, and they share the session's values and the reporter.
    const std::vector<PipelineStage> stages = pipelinestages(s.p, s.lastSequenceName, s.o, r, steps);
    for (std::size_t i = 0; i < stages.size(); ++i) {
        // Ends any open progress line of the reporter so the stage header starts on its own line.
        r.finishLine();
        if (!s.quiet) std::fprintf(stderr, "[%zu/%zu] %s\n", i + 1, stages.size(), stages[i].title.c_str());
        CommandStatus status = stages[i].run();
        r.finishLine();
        // The first stage that does not finish stops the chain, and its status becomes the
        // pipeline's result.
        if (status != CommandStatus::Done) {
            std::fprintf(stderr, "kalvira pipeline: stage \"%s\" did not finish.\n", stages[i].title.c_str());
            return status;
        }
    }
    const SequenceFiles files(s.p.nameTemplate);
    // latexSource is clamped to 0..2 so a document name can always be chosen, e.g. a value of 5
    // selects the names for 2.
    const int source = std::clamp(toInt(s.p.latexSource), 0, 2);
    if (!s.quiet) {
        std::fprintf(stderr, "Document: %s\nPictures: %s\n", files.document(source).c_str(),
                     files.picturesFolder().c_str());
        // The PDF line is printed only when --pdf was given and the file is really on disk.
        if (s.pdf && std::filesystem::exists(files.pdf(source)))
            std::fprintf(stderr, "PDF:      %s\n", files.pdf(source).c_str());
    }
    return CommandStatus::Done;
}

// The order of this table is the order of the subcommands; runCommandLine keeps its subs vector at
// the same indexes.
std::vector<CommandDef> commandTable() {
    std::vector<CommandDef> t;
    // generate and add-edge add no options of their own; runCommandLine adds the shared
    // generation, thread, checkpoint and skipping options.
    t.push_back({"generate", "Start new sequence: generate the invariants with --edges edges",
                 "kalvira generate --transformation affine --min-order 1 --edges 4",
                 [](CLI::App*, Session&) {}, drive(startnewsequence)});
    t.push_back({"add-edge", "Add edge: extend the sequence of --edges edges by one edge",
                 "kalvira add-edge --transformation affine --min-order 1 --edges 4",
                 [](CLI::App*, Session&) {}, drive(addedge)});
    t.push_back({"reduce", "Eliminate reducible: remove the invariants that are products of others",
                 "kalvira reduce --transformation affine --min-order 1 --edges 5",
                 [](CLI::App* c, Session& s) { addRankTestOption(c, s.o); }, drive(eliminatereducible)});
    t.push_back({"independent", "Eliminate dependent: keep the polynomially independent invariants",
                 "kalvira independent --transformation affine --min-order 1 --edges 5 --tests 5",
                 [](CLI::App* c, Session& s) { addDependenceOptions(c, s.p, s.o); },
                 drive(eliminatedependent)});
    t.push_back({"latex",
                 "Create Latex: transcribe the invariants chosen by --latex-source into a LaTeX document",
                 "kalvira latex --transformation affine --min-order 1 --edges 5 --latex-source independent",
                 [](CLI::App* c, Session& s) {
                     addLatexOptions(c, s.p, s.o);
                     addPdfOption(c, s.pdf);
                 },
                 [](Session& s, ConsoleReporter& r) {
                     CommandStatus status = createlatex(s.p, s.lastSequenceName, s.o, r);
                     // Compiles only when --pdf was given and the document was written; a compile
                     // failure becomes the command's status.
                     if (status == CommandStatus::Done && s.pdf) {
                         r.finishLine();
                         status = compiledocument(s.p, r);
                     }
                     return status;
                 }});
    t.push_back({"draw", "Draw graphs: one EPS picture per graph of the file chosen by --latex-source",
                 "kalvira draw --transformation affine --min-order 1 --edges 5 --describe-nodes",
                 [](CLI::App* c, Session& s) { addDrawingOptions(c, s.p, s.o, s.text); }, drive(drawgraphs)});
    t.push_back(
        {"pipeline",
         "Generate up to --edges edges, eliminate reducible and dependent invariants, write the LaTeX "
         "document and draw the graphs",
         "kalvira pipeline --transformation affine --min-order 1 --edges 4",
         [](CLI::App* c, Session& s) {
             addDependenceOptions(c, s.p, s.o);
             addLatexOptions(c, s.p, s.o);
             addDrawingOptions(c, s.p, s.o, s.text);
             addPdfOption(c, s.pdf);
         },
         pipeline});
    t.push_back(
        {"verify",
         "Check exactly that every invariant of the file chosen by --latex-source (or --file) is invariant",
         "kalvira verify --transformation affine --min-order 1 --edges 4 --latex-source all",
         [](CLI::App* c, Session& s) {
             c->add_option("--file", s.verify.file, "Invariant file to check (its graph file beside it)");
             c->add_option("--trials", s.verify.trials, "Independent transformations per invariant")
                 ->check(CLI::Range(1, 100))
                 ->capture_default_str();
             c->add_option("--seed", s.verify.seed, "Seed of the random samples")->capture_default_str();
         },
         [](Session& s, ConsoleReporter& r) {
             // verify checks the file picked by the same --latex-source as latex and show.
             s.verify.source = s.p.latexSource;
             // Each report line first closes the reporter's progress line, then goes to standard
             // output. r is captured by reference, which is valid because it outlives this call.
             s.verify.report = [&r](const std::string& line) {
                 r.finishLine();
                 std::fprintf(stdout, "%s\n", line.c_str());
             };
             return verifyinvariants(s.p, s.lastSequenceName, s.verify, r);
         }});
    t.push_back({"show",
                 "Print the invariants of the file chosen by --latex-source as formulas (Unicode sub- and "
                 "superscripts, or --plain)",
                 "kalvira show --transformation affine --min-order 1 --edges 4 --latex-source independent",
                 [](CLI::App* c, Session& s) { addShowOptions(c, s.show); },
                 [](Session& s, ConsoleReporter& r) {
                     r.finishLine();
                     // Formulas are laid out to the width of the terminal on standard output.
                     s.show.width = terminalColumns(stdout);
                     // Show writes nothing: the template and the last name of the session stay.
                     GenerationParameters values = s.p;
                     std::string last = s.lastSequenceName;
                     // The callback's 0 or -1 tells runcommand whether showing the invariants
                     // worked.
                     return runcommand({"Error in show", CommandNaming::Sequence, false, nullptr}, values,
                                       last, r, [&](const CommandNames&) {
                                           return showinvariants(values, s.show, stdout, stderr) ==
                                                          CommandStatus::Done
                                                      ? 0
                                                      : -1;
                                       });
                 }});
    t.push_back({"evaluate",
                 "Evaluate the invariants of --invariants on images, volumes or point sets: one row per file",
                 "kalvira evaluate --invariants afinvo/afinvo6indep.txt --normalize image.png",
                 [](CLI::App* c, Session& s) { addEvaluationOptions(c, s, true); }, runEvaluate});
    t.push_back({"export", "Write the invariants of --invariants as Python, C, JSON or a LaTeX table",
                 "kalvira export --invariants afinvo/afinvo6indep.txt --format python --output invariants.py",
                 [](CLI::App* c, Session& s) { addEvaluationOptions(c, s, false); }, runExport});
    return t;
}

}  // namespace

int runCommandLine(int argc, char** argv) {
    CLI::App app{"Kalvira: invariants of tensor fields generated by graphs"};
    // Exactly one command must be given; CLI11 rejects none or two as a parse error.
    app.require_subcommand(1, 1);
    app.set_version_flag("--version", "kalvira " KALVIRA_VERSION);
    app.footer("Run 'kalvira COMMAND --help' for the options of a command.");
    Session session;
    // The same flag is also added to each subcommand, all bound to one bool, so -q works before or
    // after the command name.
    app.add_flag("-q,--quiet", session.quiet, "No progress lines");

    std::vector<CommandDef> table = commandTable();
    std::vector<CLI::App*> subs;
    for (CommandDef& def : table) {
        CLI::App* sub = app.add_subcommand(def.name, def.help);
        sub->footer(std::string("Example:\n  ") + def.example);
        // evaluate and export only need the family of the invariant file, while the other commands
        // get the full generation options and their text scratch.
        const bool evaluation = std::string(def.name) == "evaluate" || std::string(def.name) == "export";
        if (evaluation)
            addFamilyOptions(sub, session.p);
        else
            addGenerationOptions(sub, session.p, session.text);
        def.options(sub, session);
        sub->add_flag("-q,--quiet", session.quiet, "No progress lines");
        const std::string name = def.name;
        // These options are added only to the commands that generate graphs (independent gets
        // threads as well).
        const bool generating = name == "generate" || name == "add-edge" || name == "pipeline";
        if (generating || name == "independent") addThreadsOption(sub, session.o);
        if (generating) addCheckpointOption(sub, session.checkpointInterval);
        if (name == "add-edge")
            sub->add_flag("--resume", session.resume,
                          "Go on from the checkpoint of a stopped run (the same options as that run)");
        if (generating) {
            addIsomorphismCacheOption(sub, session.noIsomorphismCache);
            addSkippingOption(sub, session.noSkipping);
        }
        subs.push_back(sub);
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // app.exit prints help, version or the error. A zero code (help or version) ends
        // successfully, and any other code becomes 2.
        int code = app.exit(e);
        return code == 0 ? 0 : 2;
    }

    // Text options can only be checked once the whole command line is known; a non-empty message
    // stops with 2 before any command runs.
    std::string problem = finishOptions(session.p, session.text);
    if (!problem.empty()) {
        std::fprintf(stderr, "kalvira: %s\n", problem.c_str());
        return 2;
    }
    // The global settings must be in place before the command runs, since its drivers read them.
    applyColors(session.o, session.text);
    setThreadCount(session.o.threads);
    setIsomorphismCache(!session.noIsomorphismCache);
    setCheckpointInterval(session.checkpointInterval);
    setResumeRun(session.resume);
    setSubtreeSkipping(!session.noSkipping);

    // Finds the one parsed subcommand through the parallel table and subs indexes.
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (!subs[i]->parsed()) continue;
        // The interrupt handler and reporter are set up only for a command that will really run.
        ConsoleReporter::installInterruptHandler();
        ConsoleReporter reporter(stdout, stderr, session.quiet);
        reporter.setNumberOfTests(session.o.numberOfTests);
        CommandStatus status = table[i].run(session, reporter);
        reporter.finishLine();
        return session.exitOverride >= 0 ? session.exitOverride : exitCode(status);
    }
    // Reached only when no subcommand was parsed.
    return 2;
}

}  // namespace kalvira
