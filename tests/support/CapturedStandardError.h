#pragma once

#include <unistd.h>

#include <QByteArray>
#include <QTemporaryFile>
#include <cstdio>

// The process's standard error, sent to a temporary file while the object lives: for tests that
// check that nothing (or exactly one text) reaches the terminal.
class CapturedStandardError {
public:
    CapturedStandardError() {
        if (!file_.open()) return;
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        if (saved_ >= 0 && ::dup2(file_.handle(), STDERR_FILENO) < 0) {
            ::close(saved_);
            saved_ = -1;
        }
    }
    ~CapturedStandardError() { Restore(); }
    CapturedStandardError(const CapturedStandardError&) = delete;
    CapturedStandardError& operator=(const CapturedStandardError&) = delete;

    bool IsCapturing() const { return saved_ >= 0; }

    // Ends the capture and gives what was written meanwhile.
    QByteArray Take() {
        Restore();
        // The descriptor shared the file's offset.
        return file_.seek(0) ? file_.readAll() : QByteArray();
    }

private:
    void Restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }

    QTemporaryFile file_;
    int saved_ = -1;
};
