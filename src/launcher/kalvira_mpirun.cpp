// kalvira-mpirun: runs mpirun with the arguments it is given and ends with the code of a stopped run
// (130) when it was stopped by SIGINT or SIGTERM. Open MPI's mpirun, when it gets such a signal
// itself, ends the job (the processes of kalvira-mpi get SIGTERM and end as stopped runs, with their
// previous files as they were) but returns 1, whatever the processes return; scripts that tell a
// stop from a failure by the exit code, as they do with kalvira, get 130 from this front instead.
// Everything else (the arguments, the exit code of a run that was not stopped) is mpirun's own.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

volatile sig_atomic_t gStopped = 0;
pid_t gMpirun = 0;

// A stop sent to this process alone (kill, a batch system) is passed on to mpirun; Ctrl-C on the
// terminal reaches mpirun by itself (it runs in this process group).
extern "C" void onStop(int signal, siginfo_t* info, void*) {
    gStopped = 1;
    if (info != nullptr && info->si_code == SI_USER && gMpirun > 0) ::kill(gMpirun, signal);
}

}  // namespace

int main(int argc, char** argv) {
    (void)argc;
    sigset_t stops, before;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    // A stop that comes before the handlers are set waits for them.
    sigprocmask(SIG_BLOCK, &stops, &before);
    const pid_t child = ::fork();
    if (child < 0) {
        std::fprintf(stderr, "kalvira-mpirun: mpirun cannot be started: %s\n", std::strerror(errno));
        return 1;
    }
    if (child == 0) {
        sigprocmask(SIG_SETMASK, &before, nullptr);
        char mpirun[] = "mpirun";
        argv[0] = mpirun;
        ::execvp(mpirun, argv);
        std::fprintf(stderr, "kalvira-mpirun: mpirun cannot be started: %s\n", std::strerror(errno));
        ::_exit(127);
    }
    gMpirun = child;
    struct sigaction action {};
    action.sa_sigaction = onStop;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return 1;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return gStopped != 0 && code != 0 ? 130 : code;
}
