/*
 * Builds one scrolling page of form fields for a single structure kind from the catalogue. A
 * FormLayout places the controls inside a scroll area, and Fill and Collect move values between
 * the controls and a StructuredEntry keyed by property index. Any change to a line edit, a
 * multi-line edit or a combo box raises the edit count. An event filter on each control routes
 * tooltips to the layout and scrolls whichever control takes focus into view.
 */
#include "form/CPropertySetDialog.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>

#include "catalogue/FieldCatalogue.h"
#include "form/FormLayout.h"
#include "form/IPTCSelectCountryCodeDialog.h"
#include "form/InputRules.h"
#include "form/MultiLineEdit.h"
#include "widgets/ControlLookup.h"

namespace {

// Room kept above and below a control scrolled into view: a label above a control ends this far up.
constexpr int kVisibleMargin = 30;
// A page shows three rows of single-line fields at least, whatever its tallest control.
constexpr int kLeastPageHeight = 3 * (40 + 16);

}  // namespace

CPropertySetDialog::CPropertySetDialog(int kindId, const QSize& size, double sx, double sy, QWidget* parent)
    : QWidget(parent), kindId_(kindId), sy_(sy) {
    resize(size);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(false);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setGeometry(rect());

    const CatalogueSection* kind = &Catalogue::StructureKind(kindId);
    layout_ = new FormLayout(this, sx, sy, FormLayout::PageLook());
    // Build returns the laid-out height. Only when it exceeds the page is the layout rebuilt,
    // narrower by the scroll bar's width, so no field sits under the bar.
    if (layout_->Build(size.width(), kind, 1) > size.height()) {
        // Too tall for the page: laid out again beside the scroll bar it needs.
        delete layout_;
        layout_ = new FormLayout(this, sx, sy, FormLayout::PageLook());
        layout_->Build(size.width() - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll_), kind, 1);
    }
    // The scroll area is not widget-resizable, so the layout keeps the size Build gave it and the
    // area scrolls over it.
    scroll_->setWidget(layout_);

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
        // Mouse and help events over a scroll-area control arrive at its viewport, so the filter
        // watches that too.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(control)) area->viewport()->installEventFilter(this);
    }
    // Only kinds whose layout has this button get the picker, which writes into the shown country
    // code field.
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
        // Entry indexes with no field on the form are ignored.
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
            // Edit-button rows hold no value of their own.
            if (row.controlKind == kControlEditButton) continue;
            const QString value =
                row.controlKind == kControlChoice ? layout_->ChoiceValueOf(row.fieldId) : layout_->TextOf(row.fieldId);
            const int index = Catalogue::PropertyIndexOf(row.fieldId);
            // Empty values and fields without a property index are left out, so an untouched form
            // collects an empty entry.
            if (!value.isEmpty() && index >= 0) entry[index] = value;
        }
    }
    return entry;
}

QWidget* CPropertySetDialog::FirstField() const {
    for (QWidget* control : layout_->FocusOrder()) {
        if (qobject_cast<QLineEdit*>(control) || qobject_cast<MultiLineEdit*>(control)) return control;
    }
    // With no text field, the first control is used; an empty focus order gives nullptr.
    return layout_->FocusOrder().value(0);
}

const QVector<QWidget*>& CPropertySetDialog::FocusOrder() const {
    return layout_->FocusOrder();
}

// In layout units, a 120-high control needs 120 + 2 × 30 = 180, above the floor of 3 × 56 = 168;
// both are scaled by sy.
int CPropertySetDialog::MinimumHeight(int kindId, double sy) {
    const CatalogueSection& kind = Catalogue::StructureKind(kindId);
    int tallest = 0;
    for (const QVector<FieldRow>* column : {&kind.left, &kind.right}) {
        for (const FieldRow& row : *column)
            tallest = qMax(tallest, FormLayout::Scaled(Catalogue::RowTypeSizeOf(row.rowType).controlHeight, sy));
    }
    return qMax(tallest + 2 * FormLayout::Scaled(kVisibleMargin, sy), FormLayout::Scaled(kLeastPageHeight, sy));
}

bool CPropertySetDialog::eventFilter(QObject* watched, QEvent* event) {
    // The layout decides the tooltip text and whether the event is consumed.
    if (event->type() == QEvent::ToolTip) return layout_->ShowToolTip(watched, static_cast<QHelpEvent*>(event));
    // However the focus comes (Tab, Shift+Tab from the buttons, a click, a new tab), the control
    // that takes it is brought into view.
    if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
        auto* control = static_cast<QWidget*>(watched);
        // Only controls inside the layout are scrolled to, keeping the margin above and below and
        // none at the sides.
        if (layout_->isAncestorOf(control))
            scroll_->ensureWidgetVisible(control, 0, FormLayout::Scaled(kVisibleMargin, sy_));
    }
    // Returning false lets the control still receive its own focus event.
    return false;
}

void CPropertySetDialog::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only the scroll area follows the new size; the layout is not built again.
    scroll_->setGeometry(rect());
}
