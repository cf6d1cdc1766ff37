#pragma once

#include <QObject>
#include <QString>

class QFileSystemWatcher;
class QSocketNotifier;

// Reports changes of a mount table without polling. The kernel's tables under /proc announce a
// mount or an unmount as an exceptional condition on an open descriptor; any other file (a test's
// table) is watched for changes of its content.
class MountWatcher : public QObject {
    Q_OBJECT

public:
    // Watches `mountTable`; an empty path watches nothing.
    explicit MountWatcher(const QString& mountTable, QObject* parent = nullptr);
    ~MountWatcher() override;

    // Whether changes can be reported (the table could be opened or watched).
    bool IsWatching() const { return notifier_ != nullptr || fileWatcher_ != nullptr; }

signals:
    // Something was mounted or unmounted.
    void Changed();

private:
    QString path_;
    int descriptor_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QFileSystemWatcher* fileWatcher_ = nullptr;
};
