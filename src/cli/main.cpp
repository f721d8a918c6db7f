/*
 * Hands the arguments to runCommandLine and returns its exit code.
 */
#include "cli/commands.h"

int main(int argc, char** argv) { return kalvira::runCommandLine(argc, argv); }
