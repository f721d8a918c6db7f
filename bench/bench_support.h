#pragma once
// Shared pieces of the benchmarks: a reporter without progress or stop (messages go to standard
// error so that a benchmark that fails says why), and the generation of a sequence of edge counts.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "core/progress_reporter.h"
#include "generation/generation_driver.h"

namespace kalvira::bench {

class SilentReporter : public ProgressReporter {
  public:
    void setProgress(const std::string&) override {}
    void setStatistics(const std::string&) override {}
    MessageAnswer showMessage(const std::string& caption, const std::string& text, MessageIcon,
                              MessageButtons) override {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        return MessageAnswer::Ok;
    }

  protected:
    bool askCancel(const std::string&) override { return false; }
};

// Generates the sequence of 1 up to maxEdges edges ("Start new sequence" with one edge, then "Add
// edge") inside `folder` and returns the template of every edge count. An edge count that yields
// no invariant writes no file; it gets empty files so that it reads as an empty sequence.
inline std::map<int, std::string> generateSequence(GenerationParameters p, const std::string& folder,
                                                   int maxEdges) {
    std::map<int, std::string> templates;
    p.edgeCount = 1;
    p.nameTemplate = folder + "/";
    std::string last;
    SilentReporter r;
    auto keep = [&](int e) {
        for (const char* suffix : {".txt", "g.txt"})
            if (!std::filesystem::exists(p.nameTemplate + suffix))
                std::fclose(std::fopen((p.nameTemplate + suffix).c_str(), "w"));
        templates[e] = p.nameTemplate;
    };
    if (startnewsequence(p, last, AdditionalOptions(), r) != CommandStatus::Done) std::abort();
    keep(1);
    for (int e = 2; e <= maxEdges; ++e) {
        if (addedge(p, last, AdditionalOptions(), r) != CommandStatus::Done) std::abort();
        keep(e);
    }
    return templates;
}

}  // namespace kalvira::bench
