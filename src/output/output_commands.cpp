/*
 * Provides three output commands. createlatex and drawgraphs run through runcommand with a setup
 * that first applies sequencesetup's refusals and then checks latexSource. Each builds its job
 * from the SequenceFiles paths for that source, and the number of each invariant comes from the
 * same invariants file. compiledocument checks the source itself and then runs compilepdf on the
 * document that createlatex writes.
 */
#include "output/output_commands.h"

#include "core/command_skeleton.h"
#include "core/file_names.h"
#include "core/text_format.h"
#include "formats/statistics.h"
#include "output/graph_files.h"
#include "output/latex.h"
#include "output/pdf.h"

namespace kalvira {

using formats::InvariantNumbers;
using formats::invariantnumbers;
using formats::labelledsetname;
using formats::recordfamily;

namespace {

// Sources 0, 1 and 2 stand for all, irreducible and independent invariants, as kSourceText tells
// the user.
bool validSource(LatexSource latexSource) { return toInt(latexSource) >= 0 && toInt(latexSource) <= 2; }

constexpr const char* kSourceText =
    "The source of the invariants must be 0 (all), 1 (irreducible) or 2 (independent).";

// The values every command of this family refuses before it builds a name.
CommandSetup outputSetup(const char* caption) {
    // The lambda copies named and the caption pointer, since it runs after outputSetup returns.
    // Returning true refuses the command after a single message: either sequencesetup's own
    // message or the source message.
    const CommandSetup named = sequencesetup(caption);
    return {caption, CommandNaming::Sequence, false,
            [caption, named](const GenerationParameters& p, ProgressReporter& r) {
                if (named.refuse(p, r)) return true;
                if (validSource(p.latexSource)) return false;
                showError(r, caption, kSourceText);
                return true;
            }};
}

// The name numbers of the records of a set; a labels file that cannot be used is said once.
InvariantNumbers setnumbers(const std::string& invariantFile, const GenerationParameters& p,
                            ProgressReporter& reporter, const char* caption) {
    // The numbers are returned even when there is a warning, so the command goes on with whatever
    // invariantnumbers produced.
    InvariantNumbers numbers = invariantnumbers(invariantFile, recordfamily(p));
    if (!numbers.warning.empty()) reporter.showMessage(caption, numbers.warning, MessageIcon::Warning);
    return numbers;
}

}  // namespace

CommandStatus createlatex(GenerationParameters& p, std::string& lastSequenceName, const AdditionalOptions& o,
                          ProgressReporter& reporter) {
    return runcommand(outputSetup("Error in writing to Latex"), p, lastSequenceName, reporter,
                      [&](const CommandNames& names) {
                          // All three paths depend on latexSource, so the document, its invariants
                          // and its graphs always belong to the same set.
                          const SequenceFiles files(names.current.nameTemplate);
                          LatexJob job;
                          job.invariantFile = files.invariants(p.latexSource);
                          job.graphFile = files.graphs(p.latexSource);
                          job.documentFile = files.document(p.latexSource);
                          // The pictures live in the folder named like the template's last part, next
                          // to the document.
                          job.graphicsFolder = files.graphicsFolder();
                          job.pictureSuffix = SequenceFiles::pictureSuffix(p.latexSource);
                          job.transformation = p.transformation;
                          job.dimensionality = p.dimensionality;
                          job.inputContravariantRank = p.inputContravariantRank;
                          job.inputCovariantRank = p.inputCovariantRank;
                          job.resultContravariantRank = p.resultContravariantRank;
                          job.resultCovariantRank = p.resultCovariantRank;
                          job.charactersInLine = o.charactersInLine;
                          job.linesInPage = o.linesInPage;
                          // The numbers must be set before the numbering paragraph, which uses
                          // them and the labelled set named in the statistics file.
                          job.numbers =
                              setnumbers(job.invariantFile, p, reporter, "Warning in writing to Latex");
                          job.numbering = latexnumbering(job.invariantFile, job.numbers,
                                                         labelledsetname(files.statistics()),
                                                         files.nameTemplate(), job.pictureSuffix);
                          return writelatex(reporter, job);
                      });
}

CommandStatus drawgraphs(GenerationParameters& p, std::string& lastSequenceName, const AdditionalOptions& o,
                         ProgressReporter& reporter) {
    return runcommand(
        outputSetup("Error in writegraphs"), p, lastSequenceName, reporter, [&](const CommandNames& names) {
            const SequenceFiles files(names.current.nameTemplate);
            DrawJob job;
            job.graphFile = files.graphs(p.latexSource);
            job.folder = files.picturesFolder();
            job.suffix = SequenceFiles::pictureSuffix(p.latexSource);
            job.transformation = p.transformation;
            job.dimensionality = p.dimensionality;
            job.options = drawingOptions(o);
            // The numbers come from the invariants file of the same source, so drawgraphs uses the
            // same numbering as createlatex.
            job.numbers = setnumbers(files.invariants(p.latexSource), p, reporter, "Warning in writegraphs");
            return writegraphs(reporter, job);
        });
}

CommandStatus compiledocument(const GenerationParameters& p, ProgressReporter& reporter) {
    // This command does not go through runcommand, so it repeats the source check and builds the
    // paths directly from p.nameTemplate.
    if (!validSource(p.latexSource)) {
        showError(reporter, "Error in writing to Latex", kSourceText);
        return CommandStatus::Refused;
    }
    const SequenceFiles files(p.nameTemplate);
    PdfJob job;
    job.documentFile = files.document(p.latexSource);
    job.graphicsFolder = files.graphicsFolder();
    PdfResult result;
    const int status = compilepdf(reporter, job, &result);
    // A negative status is reported as Cancelled only when the reporter was cancelled, and
    // otherwise as Failed.
    if (status < 0) return reporter.cancelled() ? CommandStatus::Cancelled : CommandStatus::Failed;
    if (status == 0) {
        reporter.setProgress("Done");
        // For example, one page gives "PDF written: x.pdf (1 page)". Any other non-negative status
        // still returns Done, but sets no statistics.
        reporter.setStatistics(formatText("PDF written: %s (%d page%s)", result.pdfFile.c_str(), result.pages,
                                          result.pages == 1 ? "" : "s"));
    }
    return CommandStatus::Done;
}

}  // namespace kalvira
