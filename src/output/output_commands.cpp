#include "output/output_commands.h"

#include "core/file_names.h"
#include "core/text_format.h"
#include "output/graph_files.h"
#include "output/latex.h"
#include "output/pdf.h"

namespace kalvira {

namespace {

bool validSource(int latexSource) { return latexSource >= 0 && latexSource <= 2; }

// makefilenames and the checks every command of this family starts with; false after a message.
bool prepare(GenerationParameters& p, std::string& lastSequenceName, ProgressReporter& reporter,
             const char* caption) {
    FileNames names;
    if (!makefilenames(p.nameTemplate, lastSequenceName, p, p.edgeCount, names)) {
        showError(reporter, caption, "The path of the output files is longer than 259 characters.");
        return false;
    }
    p.nameTemplate = names.nameTemplate;
    if (!validSource(p.latexSource)) {
        showError(reporter, caption,
                  "The source of the invariants must be 0 (all), 1 (irreducible) or 2 (independent).");
        return false;
    }
    return true;
}

CommandStatus status(int result, const ProgressReporter& reporter) {
    if (result == 0) return CommandStatus::Done;
    return reporter.cancelled() ? CommandStatus::Cancelled : CommandStatus::Failed;
}

}  // namespace

CommandStatus createlatex(GenerationParameters& p, std::string& lastSequenceName, const AdditionalOptions& o,
                          ProgressReporter& reporter) {
    if (refusenameparameters(p, reporter, "Error in writing to Latex")) return CommandStatus::Refused;
    if (!prepare(p, lastSequenceName, reporter, "Error in writing to Latex")) return CommandStatus::Failed;
    const SequenceFiles files(p.nameTemplate);
    LatexJob job;
    job.invariantFile = files.invariants(p.latexSource);
    job.graphFile = files.graphs(p.latexSource);
    job.documentFile = files.document(p.latexSource);
    // The pictures live in the folder named like the template's last part, next to the document.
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
    return status(writelatex(reporter, job), reporter);
}

CommandStatus drawgraphs(GenerationParameters& p, std::string& lastSequenceName, const AdditionalOptions& o,
                         ProgressReporter& reporter) {
    if (refusenameparameters(p, reporter, "Error in writegraphs")) return CommandStatus::Refused;
    if (!prepare(p, lastSequenceName, reporter, "Error in writegraphs")) return CommandStatus::Failed;
    const SequenceFiles files(p.nameTemplate);
    DrawJob job;
    job.graphFile = files.graphs(p.latexSource);
    job.folder = files.picturesFolder();
    job.suffix = SequenceFiles::pictureSuffix(p.latexSource);
    job.transformation = p.transformation;
    job.dimensionality = p.dimensionality;
    job.options = drawingOptions(o);
    return status(writegraphs(reporter, job), reporter);
}

CommandStatus compiledocument(const GenerationParameters& p, ProgressReporter& reporter) {
    if (!validSource(p.latexSource)) {
        showError(reporter, "Error in writing to Latex",
                  "The source of the invariants must be 0 (all), 1 (irreducible) or 2 (independent).");
        return CommandStatus::Failed;
    }
    const SequenceFiles files(p.nameTemplate);
    PdfJob job;
    job.documentFile = files.document(p.latexSource);
    job.graphicsFolder = files.graphicsFolder();
    PdfResult result;
    const int status = compilepdf(reporter, job, &result);
    if (status < 0) return reporter.cancelled() ? CommandStatus::Cancelled : CommandStatus::Failed;
    if (status == 0) {
        reporter.setProgress("Done");
        reporter.setStatistics(formatText("PDF written: %s (%d page%s)", result.pdfFile.c_str(), result.pages,
                                          result.pages == 1 ? "" : "s"));
    }
    return CommandStatus::Done;
}

}  // namespace kalvira
