#include "form/CPropertySetDialog.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPushButton>

#include "catalogue/FieldCatalogue.h"
#include "form/FormLayout.h"
#include "form/IPTCSelectCountryCodeDialog.h"
#include "form/InputRules.h"
#include "form/MultiLineEdit.h"
#include "widgets/ControlLookup.h"

CPropertySetDialog::CPropertySetDialog(int kindId, const QSize& size, double sx, double sy, QWidget* parent)
    : QWidget(parent), kindId_(kindId) {
    resize(size);
    layout_ = new FormLayout(this, sx, sy, FormLayout::PageLook());
    layout_->Build(size.width(), &Catalogue::StructureKind(kindId), 1);
    layout_->move(0, 0);

    inputFilter_ = new InputRules::InputFilter(this);
    for (QWidget* control : layout_->FocusOrder()) {
        if (auto* line = qobject_cast<QLineEdit*>(control)) {
            inputFilter_->Attach(line, ControlId(line));
            connect(line, &QLineEdit::textChanged, this, [this] { ++edits_; });
        } else if (auto* multi = qobject_cast<MultiLineEdit*>(control)) {
            connect(multi, &QPlainTextEdit::textChanged, this, [this] { ++edits_; });
        } else if (auto* choice = qobject_cast<QComboBox*>(control)) {
            connect(choice, &QComboBox::currentIndexChanged, this, [this] { ++edits_; });
        }
        control->installEventFilter(this);
        if (auto* area = qobject_cast<QAbstractScrollArea*>(control)) area->viewport()->installEventFilter(this);
    }
    if (auto* select = qobject_cast<QPushButton*>(layout_->Control(FieldId::kSelectLocationCode))) {
        connect(select, &QPushButton::clicked, this, [this] {
            IPTCSelectCountryCodeDialog::Pick(qobject_cast<QLineEdit*>(layout_->Control(FieldId::kShownCountryCode)),
                                              this);
        });
    }
}

void CPropertySetDialog::Fill(const StructuredEntry& entry) {
    for (const auto& [index, text] : entry) {
        const int fieldId = Catalogue::FieldIdOf(index);
        if (fieldId < 0) continue;
        if (IsChoiceId(fieldId))
            layout_->SetChoiceValueOf(fieldId, text);
        else
            layout_->SetTextOf(fieldId, text);
    }
}

StructuredEntry CPropertySetDialog::Collect() const {
    StructuredEntry entry;
    const CatalogueSection& kind = Catalogue::StructureKind(kindId_);
    for (const QVector<FieldRow>* column : {&kind.left, &kind.right}) {
        for (const FieldRow& row : *column) {
            if (row.controlKind == kControlEditButton) continue;
            const QString value =
                row.controlKind == kControlChoice ? layout_->ChoiceValueOf(row.fieldId) : layout_->TextOf(row.fieldId);
            const int index = Catalogue::PropertyIndexOf(row.fieldId);
            if (!value.isEmpty() && index >= 0) entry[index] = value;
        }
    }
    return entry;
}

QWidget* CPropertySetDialog::FirstField() const {
    for (QWidget* control : layout_->FocusOrder()) {
        if (qobject_cast<QLineEdit*>(control) || qobject_cast<MultiLineEdit*>(control)) return control;
    }
    return layout_->FocusOrder().value(0);
}

const QVector<QWidget*>& CPropertySetDialog::FocusOrder() const {
    return layout_->FocusOrder();
}

bool CPropertySetDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTip) return layout_->ShowToolTip(watched, static_cast<QHelpEvent*>(event));
    return false;
}
