#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <vector>

// A program run as a child process that a test stops, kills or lets go on at a named step: the
// program (tests/cli/cli_step_child, captoria-cli with a step hook) stops itself with SIGSTOP when
// it reaches the step it was given, and the test then decides. Its output goes nowhere.
class StepChild {
public:
    StepChild(const QString& program, const QStringList& args) {
        std::vector<QByteArray> storage{QFile::encodeName(program)};
        for (const QString& arg : args) storage.push_back(arg.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& arg : storage) argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only what is safe between fork and exec.
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            ::execv(argv.front(), argv.data());
            ::_exit(127);
        }
    }
    ~StepChild() {
        if (pid_ > 0 && !ended_) Kill();
    }
    StepChild(const StepChild&) = delete;
    StepChild& operator=(const StepChild&) = delete;

    bool started() const { return pid_ > 0; }

    // Waits until the child stops at its step (true), or ends without reaching it (false).
    bool WaitForStop() {
        int status = 0;
        if (::waitpid(pid_, &status, WUNTRACED) != pid_) return false;
        if (WIFSTOPPED(status)) return true;
        End(status);
        return false;
    }

    // SIGKILL, as a crash or a pulled plug would end it.
    void Kill() {
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) == pid_ && !WIFEXITED(status) && !WIFSIGNALED(status)) {
        }
        End(status);
    }

    void Continue() { ::kill(pid_, SIGCONT); }

    // Waits for the end; the exit status, or -1 when a signal ended it.
    int WaitForExit() {
        if (!ended_) {
            int status = 0;
            while (::waitpid(pid_, &status, 0) == pid_ && !WIFEXITED(status) && !WIFSIGNALED(status)) {
            }
            End(status);
        }
        return exitStatus_;
    }

private:
    void End(int status) {
        ended_ = true;
        exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    pid_t pid_ = -1;
    bool ended_ = false;
    int exitStatus_ = -1;
};
