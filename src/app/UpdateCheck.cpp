#include "app/UpdateCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <optional>

#include "BuildSettings.h"
#include "app/ProfileFile.h"
#include "widgets/Shell.h"

namespace {

const QString kSettingsFileName = QStringLiteral("Url.ini");
const QString kSection = QStringLiteral("NewVersion");
const QString kKey = QStringLiteral("url");

std::optional<UpdateCheck::Settings>& WindowOverride() {
    static std::optional<UpdateCheck::Settings> settings;
    return settings;
}

// The proxy the system is set up with (on Linux the *_proxy variables, or what libproxy finds),
// asked for every request; only this manager uses it, the application's own default stays as it is.
class SystemProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override { return systemProxyForQuery(query); }
};

// The answers of a redirect that the manager follows; the page it leads to gives the status.
bool IsFollowedRedirect(const QNetworkReply& reply, int status) {
    switch (status) {
        case 301:
        case 302:
        case 303:
        case 305:
        case 307:
        case 308:
            return reply.hasRawHeader("Location");
        default:
            return false;
    }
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

UpdateCheck::~UpdateCheck() {
    // Closing never waits for the network: a request still under way is dropped.
    if (reply_) {
        reply_->disconnect(this);
        delete reply_;
    }
}

void UpdateCheck::Start() {
    if (running_) return;
    address_ = ReadAddress(settings_.settingsFiles, settings_.defaultAddress);
    running_ = true;
    if (!Shell::IsWebAddress(address_)) {
        Finish(false);
        return;
    }

    QNetworkRequest request(QUrl(address_.trimmed(), QUrl::StrictMode));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);

    if (!manager_) {
        manager_ = new QNetworkAccessManager(this);
        manager_->setProxyFactory(new SystemProxyFactory);
    }
    timeLimit_->start(settings_.timeLimitMs);
    reply_ = manager_->get(request);
    connect(reply_, &QNetworkReply::metaDataChanged, this, &UpdateCheck::OnMetaData);
    connect(reply_, &QNetworkReply::finished, this, &UpdateCheck::OnReplyFinished);
}

void UpdateCheck::OnMetaData() {
    if (!reply_) return;
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || IsFollowedRedirect(*reply_, status.toInt())) return;
    // The status is all the check needs; the page itself is never downloaded.
    Finish(status.toInt() != 404);
}

void UpdateCheck::OnReplyFinished() {
    if (!reply_) return;
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means no answer: no network, a refused connection, a failed handshake. A redirect
    // that ends here was not followed (too many, to a less safe scheme): nothing answered either.
    if (!status.isValid() || IsFollowedRedirect(*reply_, status.toInt())) {
        Finish(false);
        return;
    }
    Finish(status.toInt() != 404);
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
    if (reply_) {
        QNetworkReply* reply = reply_;
        reply_ = nullptr;
        // Deleting a reply drops its request and connection without a word; abort() would report
        // a second error for a reply whose status already is one.
        reply->disconnect(this);
        reply->deleteLater();
    }
    if (announced) emit Announced(address_);
    emit Finished(announced);
}
