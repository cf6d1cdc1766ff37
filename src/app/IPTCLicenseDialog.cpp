/*
 * Shows the licence notices compiled into the application in a fixed-size, read-only box.
 * NoticeText registers the resources, then reads the whole resource and decodes it as UTF-8. The
 * constructor places the heading, the text box and OK in dialog units, and fills the box only
 * after every control is in place.
 */
#include "app/IPTCLicenseDialog.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringDecoder>

#include "app/AppResources.h"
#include "catalogue/Messages.h"
#include "widgets/DialogUnits.h"

const QString IPTCLicenseDialog::kNoticeResource = QStringLiteral(":/notices/licensing-info.txt");

QString IPTCLicenseDialog::NoticeText(const QString& resource) {
    // The resources live in a static library, so they must be registered before a ":/" path will
    // open; Init does that only once, however often it is called.
    AppResources::Init();
    QFile file(resource);
    // A resource that will not open gives an empty text, and the box then stays empty.
    if (!file.open(QIODevice::ReadOnly)) return QString();
    const QByteArray bytes = file.readAll();
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decode(bytes);
}

IPTCLicenseDialog::IPTCLicenseDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(Messages::kCaption);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);

    const DialogUnits units;
    setFixedSize(units.Size(320, 180));

    auto* heading = new QLabel(QStringLiteral("Licensing Info"), this);
    units.Place(heading, -1, 7, 7, 45, 8);
    // The heading is wider than its layout box in some fonts; it may run on, not be cut.
    heading->resize(qMax(heading->width(), heading->sizeHint().width()), heading->height());

    // Long lines scroll sideways rather than wrap: the notices keep their own line breaks.
    text_ = new QPlainTextEdit(this);
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_->setFocusPolicy(Qt::StrongFocus);
    // Tab leaves the box for OK instead of being typed, so the dialog can be worked from the
    // keyboard alone.
    text_->setTabChangesFocus(true);
    // The notices can be selected and copied but never edited.
    text_->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    units.Place(text_, kTextId, 7, 25, 308, 130);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    units.Place(ok, kOkId, 135, 161, 50, 14);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    text_->setPlainText(NoticeText());
}
