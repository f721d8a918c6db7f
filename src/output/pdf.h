#pragma once
// The PDF of a written LaTeX document: latex -> dvips -> ps2pdf in a temporary folder (the EPS
// pictures go through dvips as they are), and only the PDF is put beside the document. External
// programs are started with argument vectors, never through a shell, and only ever see the fixed
// names of the temporary folder.
#include <string>
#include <vector>

#include "core/progress_reporter.h"

namespace kalvira {

struct PdfJob {
    std::string documentFile;  // the .tex file
    std::string
        graphicsFolder;  // as in its \graphicspath ("rot4/"), relative to the document's folder; may be empty
};

struct PdfResult {
    std::string pdfFile;  // the document's name with ".pdf" instead of ".tex"
    int pages = 0;        // pages LaTeX wrote
};

// Why LaTeX cannot find pictures in the folder `graphicsFolder` (as the document's \graphicspath
// names it): the characters that TeX reads as commands or comments (% # \ { } ~ ^ $ &), line ends
// and other control characters, or a leading or trailing space, which TeX drops. Empty when it can.
std::string texfoldernameproblem(const std::string& graphicsFolder);

// Compiles the document. A pictures folder whose name TeX cannot read (texfoldernameproblem) is
// refused before anything runs. Returns 0 when the PDF was written, 1 when latex, dvips or ps2pdf is missing
// (a warning says what to install; nothing is written), -1 after a failure (message shown) or a stop
// (reporter.cancelled()). The temporary folder is removed on every way out.
int compilepdf(ProgressReporter& reporter, const PdfJob& job, PdfResult* result = nullptr);

// The full path of a program found on PATH, or an empty text.
std::string findprogram(const std::string& name);

// Runs a program (looked up on PATH) with the arguments argv[1..] in the folder `folder`, standard
// input from /dev/null and standard output and error into the file `outputFile`. Polls the reporter
// while it runs; a stop ends the program (SIGTERM) and returns -2. Returns the exit status, 127 when
// it could not be started, or 128 + the signal that ended it.
int runprogram(ProgressReporter& reporter, const std::vector<std::string>& argv, const std::string& folder,
               const std::string& outputFile);

}  // namespace kalvira
