// Runs one command as a process and prints "WALL_US CPU_US STATUS": the wall time from the fork to
// its end, the processor time it used (user and system, all of its threads) in microseconds, and
// its exit status. The command's standard output goes to /dev/null, its standard error to the
// file named by TIME_PROCESS_STDERR (default /dev/null). bench/run_peers.sh times each run with it:
// on a machine shared with other work the wall clock mostly measures the others, the processor
// time does not.
//
//   time_process COMMAND [ARGUMENTS...]

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

long long Microseconds(const timeval& t) {
    return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_usec;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: time_process COMMAND [ARGUMENTS...]\n");
        return 2;
    }
    const char* errorFile = std::getenv("TIME_PROCESS_STDERR");
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("time_process: fork");
        return 1;
    }
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        const int err = errorFile ? open(errorFile, O_WRONLY | O_CREAT | O_TRUNC, 0600) : null;
        if (null < 0 || err < 0) _exit(126);
        dup2(null, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("time_process: wait4");
            return 1;
        }
    }
    const auto wall = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    const long long cpu = Microseconds(usage.ru_utime) + Microseconds(usage.ru_stime);
    std::printf("%lld %lld %d\n", static_cast<long long>(wall.count()), cpu,
                WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return 0;
}
