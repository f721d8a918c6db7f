#include "output/output_commands.h"

#include "core/file_names.h"
#include "core/text_format.h"
#include "output/graph_files.h"
#include "output/latex.h"
#include "output/pdf.h"

namespace kalvira {

namespace {

// The three file endings of a latexSource value: invariants, graphs, document.
struct SourceFiles {
    const char *invariants, *graphs, *document;
};

bool sourceFiles(LatexSource latexSource, SourceFiles& out) {
    static const SourceFiles kFiles[] = {{".txt", "g.txt", ".tex"},
                                         {"irred.txt", "girred.txt", "irred.tex"},
                                         {"indep.txt", "gindep.txt", "indep.tex"}};
    const int i = toInt(latexSource);
    if (i < 0 || i > 2) return false;
    out = kFiles[i];
    return true;
}

// makefilenames and the checks every command of this family starts with; false after a message.
bool prepare(GenerationParameters& p, std::string& lastSequenceName, ProgressReporter& reporter,
             const char* caption, SourceFiles& files) {
    FileNames names;
    if (!makefilenames(p.nameTemplate, lastSequenceName, p, p.edgeCount, names)) {
        showError(reporter, caption, "The path of the output files is longer than 259 characters.");
        return false;
    }
    p.nameTemplate = names.nameTemplate;
    if (!sourceFiles(p.latexSource, files)) {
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
    SourceFiles files{};
    if (refusenameparameters(p, reporter, "Error in writing to Latex")) return CommandStatus::Refused;
    if (!prepare(p, lastSequenceName, reporter, "Error in writing to Latex", files))
        return CommandStatus::Failed;
    const std::string& t = p.nameTemplate;
    LatexJob job;
    job.invariantFile = t + files.invariants;
    job.graphFile = t + files.graphs;
    job.documentFile = t + files.document;
    // The pictures live in the folder named like the template's last part, next to the document.
    job.graphicsFolder = t.substr(t.rfind('/') + 1) + "/";
    job.pictureSuffix = pictureSuffix(p.latexSource);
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
    SourceFiles files{};
    if (refusenameparameters(p, reporter, "Error in writegraphs")) return CommandStatus::Refused;
    if (!prepare(p, lastSequenceName, reporter, "Error in writegraphs", files)) return CommandStatus::Failed;
    DrawJob job;
    job.graphFile = p.nameTemplate + files.graphs;
    job.folder = p.nameTemplate + "/";
    job.suffix = pictureSuffix(p.latexSource);
    job.transformation = p.transformation;
    job.dimensionality = p.dimensionality;
    job.options = drawingOptions(o);
    return status(writegraphs(reporter, job), reporter);
}

CommandStatus compiledocument(const GenerationParameters& p, ProgressReporter& reporter) {
    SourceFiles files{};
    if (!sourceFiles(p.latexSource, files)) {
        showError(reporter, "Error in writing to Latex",
                  "The source of the invariants must be 0 (all), 1 (irreducible) or 2 (independent).");
        return CommandStatus::Failed;
    }
    const std::string& t = p.nameTemplate;
    PdfJob job;
    job.documentFile = t + files.document;
    job.graphicsFolder = t.substr(t.rfind('/') + 1) + "/";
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
