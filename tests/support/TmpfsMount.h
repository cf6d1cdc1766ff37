#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

// A small tmpfs mounted at a folder for one test, unmounted again however the test ends: a file
// system that fills up, or that goes away. Mounting needs root; Mount says whether it worked.
class TmpfsMount {
public:
    ~TmpfsMount() { Unmount(); }

    // `size` in mount's notation ("64k"). False where mounting is not permitted.
    bool Mount(const QString& folder, const QString& size) {
        if (::geteuid() != 0) return false;
        QProcess mount;
        mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                              QStringLiteral("size=") + size, QStringLiteral("tmpfs"), folder});
        mounted_ = mount.waitForFinished(30000) && mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0;
        if (mounted_) folder_ = folder;
        return mounted_;
    }

    // Mounts it again with `options` ("ro": a card whose write-protect switch is on).
    bool Remount(const QString& options) {
        if (!mounted_) return false;
        QProcess mount;
        mount.start(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,") + options, folder_});
        return mount.waitForFinished(30000) && mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0;
    }

    // Lazily, as a pulled card ends: whoever holds the file system open keeps it until they let go.
    void Unmount() {
        if (mounted_) ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
        mounted_ = false;
    }

private:
    QString folder_;
    bool mounted_ = false;
};
