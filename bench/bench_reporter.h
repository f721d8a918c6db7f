#pragma once
// The reporter of the benchmarks: no progress, no stop; messages go to standard error so that a
// benchmark that fails says why.
#include <cstdio>
#include <string>

#include "core/progress_reporter.h"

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

}  // namespace kalvira::bench
