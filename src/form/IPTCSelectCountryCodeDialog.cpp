#include "form/IPTCSelectCountryCodeDialog.h"

#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "catalogue/Messages.h"
#include "catalogue/Vocabularies.h"
#include "widgets/DialogUnits.h"

IPTCSelectCountryCodeDialog::IPTCSelectCountryCodeDialog(QWidget* owner, const QString& initialCode)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      currentCode_(initialCode) {
    setWindowTitle(Messages::kCaption);
    const DialogUnits units;
    setFixedSize(units.Size(309, 177));

    auto* title = new QLabel(QStringLiteral("Select Country/Region"), this);
    QFont titleFont = font();
    titleFont.setPixelSize(qMax(1, QFontInfo(font()).pixelSize() * 2));
    title->setFont(titleFont);
    title->setTextFormat(Qt::PlainText);
    units.Place(title, -1, 7, 4, 167, 20);

    codeDisplay_ = new QLabel(this);
    codeDisplay_->setTextFormat(Qt::PlainText);
    codeDisplay_->setFrameStyle(QFrame::Box | QFrame::Plain);
    codeDisplay_->setAccessibleName(QStringLiteral("Country code"));
    units.Place(codeDisplay_, kCodeDisplayId, 7, 28, 53, 12);

    list_ = new QListWidget(this);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setAccessibleName(title->text());
    title->setBuddy(list_);
    units.Place(list_, kListId, 75, 28, 227, 108);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    units.Place(ok, 1, 198, 156, 50, 14);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    units.Place(cancel, 2, 252, 156, 50, 14);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The table's order, unsorted; the entry position is the table position.
    const QStringList& names = Catalogue::CountryNames();
    list_->addItems(names);

    codeDisplay_->setText(currentCode_);
    // The last entry whose code is the initial code, compared exactly.
    int match = -1;
    for (int i = 0; i < names.size(); ++i) {
        if (Catalogue::CountryCodeOf(names.at(i)) == currentCode_) match = i;
    }
    // A code that is not in the table (two letters, lower case, unknown) starts at "(none)".
    if (match < 0 || currentCode_.isEmpty()) {
        currentCode_.clear();
        match = 0;
    }
    list_->setCurrentRow(match);
    list_->scrollToItem(list_->item(match), QAbstractItemView::PositionAtCenter);
    codeDisplay_->setText(currentCode_);
    // Connected after the start position is set, so opening is not a selection change. A double
    // click selects only; the window closes through OK or Cancel.
    connect(list_, &QListWidget::currentRowChanged, this, &IPTCSelectCountryCodeDialog::OnSelectionChanged);
    list_->setFocus();
}

void IPTCSelectCountryCodeDialog::OnSelectionChanged(int row) {
    const QListWidgetItem* item = list_->item(row);
    currentCode_ = item ? Catalogue::CountryCodeOf(item->text()) : QString();
    codeDisplay_->setText(currentCode_);
}

bool IPTCSelectCountryCodeDialog::Pick(QLineEdit* field, QWidget* owner) {
    if (!field) return false;
    IPTCSelectCountryCodeDialog picker(owner ? owner->window() : nullptr, field->text());
    if (picker.exec() != QDialog::Accepted) return false;
    field->setText(picker.CurrentCode());
    return true;
}
