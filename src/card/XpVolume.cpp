/*
 * Asks the shell for a drive's display name, retrying while the answer is only the root; without a
 * given wait, the pauses sleep the thread.
 */
#include "card/XpVolume.h"

#include <QThread>
#include <utility>

XpVolume::XpVolume(const DriveQueries& queries, QString root, Wait wait)
    : queries_(queries), root_(std::move(root)), wait_(std::move(wait)) {
    if (!wait_) wait_ = [](int milliseconds) { QThread::msleep(static_cast<unsigned long>(milliseconds)); };
}

QString XpVolume::GetDisplayName() const {
    QString name;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        name = queries_.ShellDisplayName(root_);
        // An empty answer counts as the root, so it is retried too.
        if (name.isEmpty()) name = root_;
        if (name != root_) return name;
        wait_(kNameRetryMilliseconds);
    }
    return name;
}
