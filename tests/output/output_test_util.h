#pragma once
// Helpers shared by the output tests.
#include <initializer_list>
#include <string>
#include <vector>

#include "generation/invariant.h"
#include "output/latex.h"
#include "support/invariant_builder.h"
#include "support/test_support.h"

namespace kalvira::test {

// The fixed start of every document; the graphics path only when a graph file was read.
inline std::string latexPreamble(const std::string& graphicsFolder) {
    std::string s =
        "\\documentclass[12pt]{article}\n"
        "\\usepackage{graphicx}   %including figures\n\n"
        "\\textwidth 180mm\n"
        "\\textheight 240mm\n"
        "\\oddsidemargin 0mm\n"
        "\\evensidemargin 0mm\n"
        "\\topmargin -20mm\n";
    if (!graphicsFolder.empty()) s += "\n\\graphicspath{ {" + graphicsFolder + "} }\n\n";
    return s + "\n\\begin{document}\n";
}

inline const char* kDocumentEnd = "\n\\end{document}\n";

// The graph section of a graph given as its file lines already joined into array rows.
inline std::string latexGraphSection(const std::string& columns, const std::string& rows,
                                     const std::string& picture) {
    return "Generating graph:\n\n$$\n\\begin{array}{" + columns + "}\n" + rows + "\\end{array}\n$$\n\n" +
           "\\begin{center}\n\\includegraphics[width=0.3\\textwidth]{" + picture + "}\n\\end{center}\n\n";
}

}  // namespace kalvira::test
