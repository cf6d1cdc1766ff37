#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class QTimer;
class UpdateProbe;

// The check for a newer version, made once per start: an HTTP request to the update address whose
// answer is judged by its status alone. Any status but 404 ("not found") announces a newer version;
// no version numbers are compared. Everything here is silent: nothing is reported, logged or retried.
//
// The request runs asynchronously on the thread the check lives in (the main window gives it a
// worker thread of its own). Stop() or destroying the check drops a request still under way, so
// nothing ever waits for the network. The request itself is sent by the update module
// (UpdateProbe.h), loaded when the first check starts; without the module a check ends unannounced.
class UpdateCheck : public QObject {
    Q_OBJECT

public:
    static constexpr int kTimeLimitMs = 15000;
    // The value of "url" is cut to this many characters.
    static constexpr int kAddressLimit = 259;

    struct Settings {
        // "Url.ini" files, read in this order; the first that gives a non-empty "url" wins.
        QStringList settingsFiles;
        // Probed when no file gives an address.
        QString defaultAddress;
        // The whole probe, from the start to the status, ends after this long without an announcement.
        int timeLimitMs = kTimeLimitMs;
    };

    // The settings of the running program: "Url.ini" beside the executable, then "Captoria/Url.ini"
    // in the user's configuration folder (an installed program's own folder is not the user's to
    // write), and the download page of the build as the default.
    static Settings ProgramSettings();

    // What the main window starts with: ProgramSettings() unless a test or benchmark has set others.
    static Settings WindowSettings();
    static void SetWindowSettings(const Settings& settings);
    static void ResetWindowSettings();

    // Section "NewVersion", key "url" of the first file that gives a non-empty value, read as it is
    // written (ProfileFile: a ";" or a backslash is part of the address) and cut to kAddressLimit
    // characters. Falls back to `defaultAddress`.
    static QString ReadAddress(const QStringList& settingsFiles, const QString& defaultAddress);

    // Moves `check` (which must have no parent) to a thread of its own and starts it there. Setting
    // up the proxy query and the TLS library takes the better part of a start-up's time, and none
    // of it needs to hold up a window. The check and its thread end by themselves once the check is
    // over (Stop() ends it at once); nothing waits for them, except the application object's end,
    // which joins a worker still unwinding so that no thread outlives it.
    static void RunOnWorker(UpdateCheck* check);

    explicit UpdateCheck(Settings settings, QObject* parent = nullptr);
    ~UpdateCheck() override;

    // Reads the address and sends the request; returns at once. Only http and https addresses with
    // a host are probed: any other address (file:, smb:, a bare path) ends the check unannounced,
    // and the update module is not loaded for it.
    void Start();

    // Ends a check still under way, unannounced, dropping its request.
    void Stop();

    // The address read by Start(): the one to open when a newer version is announced.
    const QString& Address() const { return address_; }
    bool IsRunning() const { return running_; }

    // Where the update module is looked for: beside the program (the build tree), then where the
    // package installs it, relative to the program's folder.
    static QStringList ModuleCandidates();
    // Tests: the next check looks for the module at `path` alone (a missing file: no module at all);
    // an empty path restores the usual places. Checks under way keep the probe they have.
    static void SetModulePathForTesting(const QString& path);

signals:
    // A newer version is offered at `address`.
    void Announced(const QString& address);
    // The check is over, announced or not.
    void Finished(bool announced);

private:
    void OnTimeLimit();
    void Finish(bool announced);

    Settings settings_;
    QString address_;
    std::unique_ptr<UpdateProbe> probe_;
    QTimer* timeLimit_ = nullptr;
    bool running_ = false;
};
