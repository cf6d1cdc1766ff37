#include "app/AppResources.h"

#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QSize>
#include <QString>
#include <QVector>
#include <QtGlobal>
#include <utility>

// Q_INIT_RESOURCE must be used outside of any namespace.
static void RegisterCaptoriaResources() {
    Q_INIT_RESOURCE(captoria);
}

void AppResources::Init() {
    static const bool registered = (RegisterCaptoriaResources(), true);
    Q_UNUSED(registered);
}

namespace {

struct IconFile {
    QString path;
    QSize size;
};

// An icon made of image files that are read only when the icon is first drawn or asked for a
// pixmap. Adding a file to a plain QIcon reads the file's header at once, and finding its format
// loads every image format plugin there is, at start-up, for an icon that may never be drawn.
class DeferredIconEngine : public QIconEngine {
public:
    explicit DeferredIconEngine(QVector<IconFile> files) : files_(std::move(files)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        return Icon().pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return Icon().availableSizes(mode, state);
    }
    bool isNull() override { return files_.isEmpty(); }
    QString key() const override { return QStringLiteral("captoria-deferred"); }
    QIconEngine* clone() const override { return new DeferredIconEngine(*this); }

private:
    const QIcon& Icon() {
        if (!loaded_) {
            loaded_ = true;
            AppResources::Init();
            for (const IconFile& file : std::as_const(files_)) icon_.addFile(file.path, file.size);
        }
        return icon_;
    }

    QVector<IconFile> files_;
    QIcon icon_;
    bool loaded_ = false;
};

}  // namespace

QIcon AppResources::ApplicationIcon() {
    return QIcon(new DeferredIconEngine({{QStringLiteral(":/icons/captoria-48.png"), QSize(48, 48)},
                                         {QStringLiteral(":/icons/captoria-256.png"), QSize(256, 256)}}));
}
