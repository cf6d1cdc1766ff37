// The update check's network part, built as the module captoria-update.so: the only code of the
// window program that uses Qt Network.
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <memory>
#include <utility>

#include "app/UpdateProbe.h"

namespace {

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

class NetworkProbe final : public UpdateProbe {
public:
    NetworkProbe() = default;
    NetworkProbe(const NetworkProbe&) = delete;
    NetworkProbe& operator=(const NetworkProbe&) = delete;

    ~NetworkProbe() override {
        // Going never waits for the network: a request still under way is dropped at once.
        if (reply_) {
            Disconnect();
            delete reply_;
        }
    }

    void Send(const QUrl& address, std::function<void(int status)> answered) override {
        Drop();
        QNetworkRequest request(address);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        if (!manager_) {
            manager_ = std::make_unique<QNetworkAccessManager>();
            manager_->setProxyFactory(new SystemProxyFactory);
        }
        answered_ = std::move(answered);
        reply_ = manager_->get(request);
        QNetworkReply* reply = reply_;
        metaData_ = QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this] { OnMetaData(); });
        finished_ = QObject::connect(reply, &QNetworkReply::finished, reply, [this] { OnFinished(); });
    }

    void Drop() override {
        answered_ = nullptr;
        if (!reply_) return;
        QNetworkReply* reply = reply_;
        reply_ = nullptr;
        Disconnect();
        // Deleting a reply drops its request and connection without a word; abort() would report a
        // second error for a reply whose status already is one. Later, since this may run inside
        // one of the reply's own signals.
        reply->deleteLater();
    }

private:
    void OnMetaData() {
        if (!reply_) return;
        const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid() || IsFollowedRedirect(*reply_, status.toInt())) return;
        // The status is all the check needs.
        Answer(status.toInt());
    }

    void OnFinished() {
        if (!reply_) return;
        const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // No status means no answer. A redirect that ends here was not followed (too many, to a less
        // safe scheme): nothing answered either.
        if (!status.isValid() || IsFollowedRedirect(*reply_, status.toInt())) {
            Answer(0);
            return;
        }
        Answer(status.toInt());
    }

    void Answer(int status) {
        std::function<void(int)> answered = std::move(answered_);
        Drop();
        if (answered) answered(status);
    }

    void Disconnect() {
        QObject::disconnect(metaData_);
        QObject::disconnect(finished_);
    }

    std::unique_ptr<QNetworkAccessManager> manager_;
    QPointer<QNetworkReply> reply_;
    QMetaObject::Connection metaData_;
    QMetaObject::Connection finished_;
    std::function<void(int)> answered_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) UpdateProbe* CaptoriaCreateUpdateProbe() {
    return new NetworkProbe;
}

// The program calls it through this type.
[[maybe_unused]] static constexpr CreateUpdateProbeFunction kCheckedSignature = &CaptoriaCreateUpdateProbe;
