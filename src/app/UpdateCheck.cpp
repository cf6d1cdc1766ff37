#include "app/UpdateCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QMutex>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <optional>

#include "BuildSettings.h"
#include "app/ProfileFile.h"
#include "app/UpdateProbe.h"
#include "widgets/Shell.h"

namespace {

const QString kSettingsFileName = QStringLiteral("Url.ini");
const QString kSection = QStringLiteral("NewVersion");
const QString kKey = QStringLiteral("url");

std::optional<UpdateCheck::Settings>& WindowOverride() {
    static std::optional<UpdateCheck::Settings> settings;
    return settings;
}

// The update module, loaded by the first check that needs it and kept for the rest of the process
// (Qt Network does not survive being unloaded). Checks run on worker threads, so it is locked.
QMutex gModuleMutex;
QString gModuleForTesting;
bool gModuleLooked = false;
CreateUpdateProbeFunction gCreateProbe = nullptr;

CreateUpdateProbeFunction ModuleFunction() {
    const QMutexLocker lock(&gModuleMutex);
    if (gModuleLooked) return gCreateProbe;
    gModuleLooked = true;
    const QStringList candidates =
        gModuleForTesting.isEmpty() ? UpdateCheck::ModuleCandidates() : QStringList{gModuleForTesting};
    for (const QString& path : candidates) {
        if (!QFileInfo::exists(path)) continue;
        // Never unloaded: the library object may go, the module stays.
        QLibrary module(path);
        gCreateProbe = reinterpret_cast<CreateUpdateProbeFunction>(module.resolve(kCreateUpdateProbeSymbol));
        if (gCreateProbe) break;
    }
    return gCreateProbe;
}

// The workers' threads, owned here: each is deleted once it has finished, at the next start or
// when the application object goes. Used on the main thread only.
QList<QThread*>& Workers() {
    static QList<QThread*> threads;
    return threads;
}
bool joinAtExit = false;

void DeleteFinishedWorkers() {
    QList<QThread*>& threads = Workers();
    for (auto it = threads.begin(); it != threads.end();) {
        if ((*it)->isFinished()) {
            delete *it;
            it = threads.erase(it);
        } else {
            ++it;
        }
    }
}

// A worker still unwinding (told to stop, its request being dropped) ends within moments; a thread
// must not outlive the application object.
void JoinWorkers() {
    for (QThread* thread : std::as_const(Workers())) {
        thread->quit();
        thread->wait();
        delete thread;
    }
    Workers().clear();
    joinAtExit = false;
}

}  // namespace

void UpdateCheck::RunOnWorker(UpdateCheck* check) {
    DeleteFinishedWorkers();
    if (!joinAtExit) {
        qAddPostRoutine(JoinWorkers);
        joinAtExit = true;
    }
    auto* thread = new QThread;
    thread->setObjectName(QStringLiteral("update check"));
    Workers().append(thread);
    check->moveToThread(thread);
    connect(thread, &QThread::started, check, &UpdateCheck::Start);
    // Direct: the worker ends even when no event loop runs on the thread that started it.
    connect(check, &UpdateCheck::Finished, thread, &QThread::quit, Qt::DirectConnection);
    connect(thread, &QThread::finished, check, &QObject::deleteLater, Qt::DirectConnection);
    thread->start(QThread::LowPriority);
}

UpdateCheck::Settings UpdateCheck::ProgramSettings() {
    Settings settings;
    settings.settingsFiles << QDir(QCoreApplication::applicationDirPath()).filePath(kSettingsFileName);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (!config.isEmpty()) settings.settingsFiles << config + QStringLiteral("/Captoria/") + kSettingsFileName;
    settings.defaultAddress = QString::fromUtf8(BuildSettings::kUpdateUrl);
    return settings;
}

QStringList UpdateCheck::ModuleCandidates() {
    const QDir programFolder(QCoreApplication::applicationDirPath());
    const QString installed = QString::fromUtf8(BuildSettings::kUpdateModule);
    return {programFolder.filePath(QFileInfo(installed).fileName()),
            QDir::cleanPath(programFolder.filePath(installed))};
}

void UpdateCheck::SetModulePathForTesting(const QString& path) {
    const QMutexLocker lock(&gModuleMutex);
    // A module already loaded stays; the next check looks it up again.
    gModuleForTesting = path;
    gModuleLooked = false;
    gCreateProbe = nullptr;
}

UpdateCheck::Settings UpdateCheck::WindowSettings() {
    return WindowOverride() ? *WindowOverride() : ProgramSettings();
}

void UpdateCheck::SetWindowSettings(const Settings& settings) {
    WindowOverride() = settings;
}

void UpdateCheck::ResetWindowSettings() {
    WindowOverride().reset();
}

QString UpdateCheck::ReadAddress(const QStringList& settingsFiles, const QString& defaultAddress) {
    for (const QString& path : settingsFiles) {
        const QString value = ProfileFile::ReadString(path, kSection, kKey).left(kAddressLimit);
        if (!value.isEmpty()) return value;
    }
    return defaultAddress;
}

UpdateCheck::UpdateCheck(Settings settings, QObject* parent) : QObject(parent), settings_(std::move(settings)) {
    // A child, so that it moves with the check to the thread that runs it.
    timeLimit_ = new QTimer(this);
    timeLimit_->setSingleShot(true);
    connect(timeLimit_, &QTimer::timeout, this, &UpdateCheck::OnTimeLimit);
}

// Closing never waits for the network: the probe drops a request still under way as it goes.
UpdateCheck::~UpdateCheck() = default;

void UpdateCheck::Start() {
    if (running_) return;
    address_ = ReadAddress(settings_.settingsFiles, settings_.defaultAddress);
    running_ = true;
    if (!Shell::IsWebAddress(address_)) {
        Finish(false);
        return;
    }

    if (!probe_) {
        if (const CreateUpdateProbeFunction create = ModuleFunction()) probe_.reset(create());
        // Without the module there is nothing to ask; the check finds nothing, as offline.
        if (!probe_) {
            Finish(false);
            return;
        }
    }
    timeLimit_->start(settings_.timeLimitMs);
    probe_->Send(QUrl(address_.trimmed(), QUrl::StrictMode), [this](int status) {
        // Any status but 404 ("not found") announces; no status is no answer.
        Finish(status != 0 && status != 404);
    });
}

void UpdateCheck::Stop() {
    Finish(false);
}

void UpdateCheck::OnTimeLimit() {
    Finish(false);
}

void UpdateCheck::Finish(bool announced) {
    if (!running_) return;
    running_ = false;
    timeLimit_->stop();
    if (probe_) probe_->Drop();
    if (announced) emit Announced(address_);
    emit Finished(announced);
}
