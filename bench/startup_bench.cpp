// Start-up of captoria against two references: a plain Qt form with the same rows built the usual
// way (QScrollArea + QFormLayout, the main reference) and an empty Qt dialog application. Each
// program is started as a process, under the offscreen platform, and timed until its window has
// been painted and its event loop has nothing left to do (QuitWhenIdle.h: the program then writes
// "idle" and ends). captoria is started as startup_captoria, the same start-up with that hook added.
// That moment, not the end of the process, is the start-up time: how a program tears itself down
// is no part of being ready to use. Runs go round the three programs, each round in another order,
// so that caches and machine load treat all alike. Prints the mean and median wall times to ready
// and to exit and the peak resident memory of each, and the ratios of the medians.
//
//   startup_bench [RUNS [PROGRAM]]   (default 30 runs of each, after one warm-up run of each;
//                                    PROGRAM, in place of the built startup_captoria, compares
//                                    another build's start-up with the same references)
//
// Budget: ready within 0.85 times the plain form, and no more peak memory than it.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

namespace {

constexpr double kBudget = 0.85;

struct Run {
    double seconds = 0;      // from the start of the process until it reported idle
    double exitSeconds = 0;  // until the process had ended
    long peakKb = 0;
};

struct Program {
    const char* name;
    std::string path;
    std::vector<Run> runs;
};

bool RunOnce(const Program& program, Run& run) {
    int ready[2];
    if (pipe(ready) != 0) return false;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // Standard output carries the "idle" report; anything else the program prints is read and
        // dropped by the parent.
        close(ready[0]);
        dup2(ready[1], STDOUT_FILENO);
        close(ready[1]);
        execl(program.path.c_str(), program.path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    std::string seen;
    char buffer[256];
    bool reported = false;
    for (;;) {
        const ssize_t got = read(ready[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        seen.append(buffer, static_cast<size_t>(got));
        if (!reported && seen.find("idle\n") != std::string::npos) {
            reported = true;
            run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
    }
    close(ready[0]);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) return false;
    }
    run.exitSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakKb = usage.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !reported) {
        std::fprintf(stderr, "%s ended with status %d%s\n", program.path.c_str(), status,
                     reported ? "" : " without reporting idle");
        return false;
    }
    return true;
}

double Mean(const std::vector<Run>& runs, double Run::*field = &Run::seconds) {
    double sum = 0;
    for (const Run& run : runs) sum += run.*field;
    return runs.empty() ? 0 : sum / runs.size();
}

double Median(std::vector<Run> runs) {
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
    return runs.empty() ? 0 : runs[runs.size() / 2].seconds;
}

long PeakKb(const std::vector<Run>& runs) {
    long peak = 0;
    for (const Run& run : runs) peak = std::max(peak, run.peakKb);
    return peak;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;

    // A home of its own: nothing of the user's is read or written, and every program sees the same.
    char home[] = "/tmp/captoria-startup-XXXXXX";
    if (!mkdtemp(home)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string homeDir = home;
    setenv("HOME", homeDir.c_str(), 1);
    setenv("XDG_DATA_HOME", (homeDir + "/.local/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (homeDir + "/.config").c_str(), 1);
    const std::string runtimeDir = homeDir + "/run";
    mkdir(runtimeDir.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);

    Program programs[] = {{"captoria", argc > 2 ? argv[2] : CAPTORIA_APP, {}},
                          {"plain Qt form", CAPTORIA_PLAIN_FORM, {}},
                          {"empty dialog", CAPTORIA_EMPTY_DIALOG, {}}};
    constexpr int kPrograms = static_cast<int>(sizeof programs / sizeof programs[0]);

    bool ok = true;
    for (Program& program : programs) {
        Run warmUp;
        ok = ok && RunOnce(program, warmUp);
    }
    for (int i = 0; ok && i < count; ++i) {
        // Each round starts with another program, so that none always inherits another's warm caches.
        for (int k = 0; ok && k < kPrograms; ++k) {
            Program& program = programs[(i + k) % kPrograms];
            Run run;
            ok = RunOnce(program, run);
            program.runs.push_back(run);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(homeDir, ignored);
    if (!ok) return 1;

    for (const Program& program : programs) {
        std::printf(
            "%-13s ready: mean %7.1f ms  median %7.1f ms   exit: mean %7.1f ms   peak RSS %6.1f MB  (%d runs)\n",
            program.name, Mean(program.runs) * 1000, Median(program.runs) * 1000,
            Mean(program.runs, &Run::exitSeconds) * 1000, PeakKb(program.runs) / 1024.0, count);
    }
    const Program& captoria = programs[0];
    for (int reference = 1; reference < kPrograms; ++reference) {
        const Program& other = programs[reference];
        std::printf("captoria / %s = %.2f, peak RSS %.1f MB / %.1f MB\n", other.name,
                    Median(captoria.runs) / Median(other.runs), PeakKb(captoria.runs) / 1024.0,
                    PeakKb(other.runs) / 1024.0);
    }
    const double ratio = Median(captoria.runs) / Median(programs[1].runs);
    const bool memoryWithin = PeakKb(captoria.runs) <= PeakKb(programs[1].runs);
    std::printf("budget %.2f of the plain Qt form, no more peak RSS: time %s, memory %s\n", kBudget,
                ratio <= kBudget ? "within" : "OVER", memoryWithin ? "within" : "OVER");
    return 0;
}
