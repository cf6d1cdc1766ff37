#include "app/CAboutDlg.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>

#include "BuildSettings.h"
#include "app/AppResources.h"
#include "catalogue/Messages.h"
#include "widgets/DialogUnits.h"

const QString CAboutDlg::kCopyright = QStringLiteral("Copyright (C) 2026 Quvo Corporation. All rights reserved.");

QString CAboutDlg::VersionText() {
    return QStringLiteral("Captoria Ver. ") + QString::fromUtf8(BuildSettings::kProductVersion);
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(Messages::kCaption);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);

    const DialogUnits units;

    auto* icon = new QLabel(this);
    units.Place(icon, -1, 14, 14, 20, 20);
    AppResources::Init();
    icon->setPixmap(QIcon(QStringLiteral(":/icons/captoria-48.png")).pixmap(icon->size()));

    // Plain text: an ampersand in the version shows as itself.
    auto* version = new QLabel(VersionText(), this);
    version->setTextFormat(Qt::PlainText);
    units.Place(version, -1, 42, 14, 146, 8);

    auto* copyright = new QLabel(kCopyright, this);
    copyright->setTextFormat(Qt::PlainText);
    units.Place(copyright, -1, 41, 26, 164, 8);

    // The layout's widths were made for another font. A line wider than its place widens the box, so
    // that it shows whole rather than cut, at every scale.
    int width = units.X(221);
    for (QLabel* line : {version, copyright}) {
        const int needed = line->fontMetrics().horizontalAdvance(line->text()) + 1;
        if (needed > line->width()) line->resize(needed, line->height());
        width = qMax(width, line->geometry().right() + 1 + units.X(16));
    }
    setFixedSize(width, units.Y(74));

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    units.Place(ok, kOkId, 86, 46, 50, 14);
    if (width != units.X(221)) ok->move((width - ok->width()) / 2, ok->y());
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}
