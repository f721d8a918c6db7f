#pragma once
// A reporter that shows nothing and never stops: for routines run where no one watches (a check
// before a question, a picture drawn for a viewer, fuzzing). Derive from it to keep what matters.
#include <string>

#include "core/progress_reporter.h"

namespace kalvira {

class SilentReporter : public ProgressReporter {
  public:
    void setProgress(const std::string&) override {}
    void setStatistics(const std::string&) override {}
    MessageAnswer showMessage(const std::string&, const std::string&, MessageIcon, MessageButtons) override {
        return MessageAnswer::Ok;
    }

  protected:
    bool askCancel(const std::string&) override { return false; }
};

}  // namespace kalvira
