#include "app/ApplyModeDialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "catalogue/Messages.h"
#include "widgets/ControlLookup.h"
#include "widgets/DialogUnits.h"

ApplyModeDialog::ApplyModeDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(Messages::kApplyTitle);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);

    auto* question = new QLabel(Messages::kApplyModeQuestion, this);
    question->setTextFormat(Qt::PlainText);

    replace_ = new QRadioButton(Messages::kApplyModeReplace, this);
    fill_ = new QRadioButton(Messages::kApplyModeFill, this);
    SetControlId(replace_, kReplaceId);
    SetControlId(fill_, kFillId);
    // A screen reader announces the choice without the mnemonic's ampersand, and with what it does.
    replace_->setAccessibleName(QString(Messages::kApplyModeReplace).remove(QLatin1Char('&')));
    fill_->setAccessibleName(QString(Messages::kApplyModeFill).remove(QLatin1Char('&')));
    auto* group = new QButtonGroup(this);
    group->addButton(replace_);
    group->addButton(fill_);
    replace_->setChecked(true);

    auto* explanation = new QLabel(Messages::kApplyModeExplanation, this);
    explanation->setTextFormat(Qt::PlainText);
    explanation->setWordWrap(true);
    SetControlId(explanation, kExplanationId);
    const QString described = explanation->text();
    replace_->setAccessibleDescription(described);
    fill_->setAccessibleDescription(described);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
    // Mnemonics of their own: the platform's standard texts carry none on every desktop.
    ok->setText(Messages::kApplyOk);
    cancel->setText(Messages::kApplyCancel);
    SetControlId(ok, kOkId);
    SetControlId(cancel, kCancelId);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    const DialogUnits units;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(units.X(7), units.Y(7), units.X(7), units.Y(7));
    layout->addWidget(question);
    layout->addSpacing(units.Y(3));
    layout->addWidget(replace_);
    layout->addWidget(fill_);
    layout->addSpacing(units.Y(4));
    layout->addWidget(explanation);
    layout->addSpacing(units.Y(4));
    layout->addWidget(buttons);
    // Wide enough that the explanation wraps into a few readable lines rather than a narrow column.
    explanation->setMinimumWidth(units.X(250));
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The keyboard starts on the choice: the arrows change it, Tab reaches OK and Cancel.
    replace_->setFocus();
}

ApplyMode ApplyModeDialog::Mode() const {
    return fill_->isChecked() ? ApplyMode::Fill : ApplyMode::Replace;
}

std::optional<ApplyMode> ApplyModeDialog::Ask(QWidget* owner) {
    ApplyModeDialog dialog(owner);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Mode();
}
