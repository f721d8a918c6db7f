#pragma once
// The kalvira command line: one subcommand per button of the window.

namespace kalvira {

// Parses the arguments, runs one command and returns the exit code: 0 done, 1 failed, 2 bad usage
// or parameters refused, 130 stopped.
int runCommandLine(int argc, char** argv);

}  // namespace kalvira
