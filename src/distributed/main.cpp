// kalvira-mpi: the generating commands of kalvira (generate, add-edge, pipeline) with the same
// options, run on the processes of an MPI job. Rank 0 runs the command and writes every file and
// line; the other ranks walk the chunks it hands them.
#include <malloc.h>
#include <mpi.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/commands.h"
#include "cli/console_reporter.h"
#include "distributed/mpi_run.h"

namespace {

bool generatingCommand(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.empty() || arg[0] == '-') continue;
        return arg == "generate" || arg == "add-edge" || arg == "pipeline";
    }
    return true;  // no command: the parser says what is missing
}

extern "C" void stopRun(int) { kalvira::ConsoleReporter::requestStop(); }

}  // namespace

// In sanitizer builds: Open MPI's plug-ins keep memory until the process ends and are unloaded
// before the leak check, which then cannot tell their blocks from ours. The leak check of the
// shared code runs in the tests of kalvira; here it is off.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

int main(int argc, char** argv) {
    // The pieces of a run are made on one thread and freed on others, and the memory they take
    // rises and falls all the time: freed memory is kept for the next pieces rather than handed
    // back to the system and faulted in again.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_TOP_PAD, 64 << 20);
    int provided = 0;
    if (MPI_Init_thread(&argc, &argv, MPI_THREAD_SERIALIZED, &provided) != MPI_SUCCESS) {
        std::fprintf(stderr, "kalvira-mpi: MPI could not be started.\n");
        return 1;
    }
    int rank = 0;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    if (provided < MPI_THREAD_SERIALIZED) {
        if (rank == 0) std::fprintf(stderr, "kalvira-mpi: the MPI library does not allow threads.\n");
        MPI_Abort(MPI_COMM_WORLD, 1);
    }
    if (rank != 0) kalvira::serveworker();

    // SIGTERM (what mpirun sends when it stops the job) stops the run like Ctrl-C of kalvira;
    // the command line takes SIGINT itself.
    struct sigaction sa {};
    sa.sa_handler = stopRun;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);

    int code = 2;
    if (!generatingCommand(argc, argv))
        std::fprintf(stderr, "kalvira-mpi: the commands are generate, add-edge and pipeline.\n");
    else {
        kalvira::usedistributedruns();
        code = kalvira::runCommandLine(argc, argv);
    }
    // A stopped run has its files in order now; the end of the job is bounded (mpirun may be
    // stopping the job itself, and then MPI_Finalize does not return).
    if (code == 130) kalvira::endprocessafter(0.25, 130);
    if (!kalvira::endworkers()) {
        std::fprintf(stderr, "kalvira-mpi: a process did not answer at the end; the job is ended.\n");
        MPI_Abort(MPI_COMM_WORLD, code == 0 ? 1 : code);
    }
    kalvira::writedistributedfigures();
    MPI_Finalize();
    return code;
}
