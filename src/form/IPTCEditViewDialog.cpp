/*
 * A dark, fixed-size preset form that builds its controls from the catalogue once, in SetUp,
 * through a FormLayout child that it moves to scroll. Values pass between the controls and entry
 * lists and a PresetRecord through FromRecord and ToRecord. File reads and writes go through an
 * XMPMetaFile that Document creates on first use. The form watches every control so that Tab keeps
 * the focused control in view, long tooltips wrap, and a file dropped anywhere becomes an
 * OpenPresetRequest. Before SetUp, ToRecord carries only the entry lists and FromRecord fills only
 * them.
 */
#include "form/IPTCEditViewDialog.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

#include "base/FileKinds.h"
#include "catalogue/FieldCatalogue.h"
#include "form/CTabViewDialog.h"
#include "form/FormLayout.h"
#include "form/IPTCSelectCountryCodeDialog.h"
#include "form/InputRules.h"
#include "form/MultiLineEdit.h"
#include "widgets/ControlLookup.h"
#include "widgets/DialogUnits.h"
#include "widgets/EnterKey.h"
#include "widgets/MessageBox.h"

namespace {

const QColor kBackground(0x21, 0x21, 0x21);

// Size of the form in dialog units.
constexpr int kFormWidthDlu = 535;
constexpr int kFormHeightDlu = 313;

// How far inside the visible area a control comes to rest when Tab brings it into view.
constexpr int kFocusMargin = 20;

// Longest path a drop hands on; longer ones are ignored rather than opened cut short.
constexpr int kDropPathLimit = 259;

}  // namespace

IPTCEditViewDialog::IPTCEditViewDialog(QWidget* parent) : QWidget(parent) {
    setAcceptDrops(true);
    setFocusPolicy(Qt::NoFocus);
    // paintEvent covers every dirty rectangle with kBackground, so Qt need not clear the widget
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // SetUp builds the layout for width(), so this size must be set before SetUp runs.
    resize(DialogUnits().Size(kFormWidthDlu, kFormHeightDlu));
}

IPTCEditViewDialog::~IPTCEditViewDialog() = default;

XMPMetaFile& IPTCEditViewDialog::Document() {
    if (!document_) document_ = std::make_unique<XMPMetaFile>();
    return *document_;
}

void IPTCEditViewDialog::SetUp() {
    // A second call returns at once, so there is never a second layout and no duplicate filters or
    // connections.
    if (layout_) return;
    // One empty list for each kind, so that ToRecord, ClearForm and EditEntries find every kind
    // present.
    for (int kind = FieldId::kFirstKind; kind <= FieldId::kLastKind; ++kind) entries_.insert(kind, EntryList());

    const QPointF scale = FormLayout::ScaleFactors();
    layout_ = new FormLayout(this, scale.x(), scale.y());
    const int contentHeight = layout_->Build(width());
    layout_->move(0, 0);
    // Positive when the content is taller than the form: content 900 high in a form 600 high gives
    // 300 pixels to scroll. Negative when the content fits.
    contentOverflow_ = contentHeight - height();

    // Filters run last-installed first: the keyboard order and drop handling of the form come before
    // the input rules of the single fields.
    inputFilter_ = new InputRules::InputFilter(this);
    // Only single-line fields get input rules; multi-line fields and choice lists are not
    // attached.
    for (QWidget* control : layout_->FocusOrder()) {
        if (auto* line = qobject_cast<QLineEdit*>(control)) inputFilter_->Attach(line, ControlId(control));
    }
    for (QWidget* control : layout_->FocusOrder()) {
        control->installEventFilter(this);
        // Mouse, drag and tooltip events of a scrolling text field arrive at its viewport.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(control)) area->viewport()->installEventFilter(this);
    }
    ConnectEditReports();
    // Each kind id is also the id of its "Edit" button; the cast skips ids whose control is
    // missing or is not a button.
    for (int kind = FieldId::kFirstKind; kind <= FieldId::kLastKind; ++kind) {
        if (auto* edit = qobject_cast<QAbstractButton*>(layout_->Control(kind)))
            connect(edit, &QAbstractButton::clicked, this, [this, kind] { EditEntries(kind); });
    }
    for (int select : {FieldId::kSelectCountryCode, FieldId::kSelectLocationCode}) {
        if (auto* button = qobject_cast<QAbstractButton*>(layout_->Control(select)))
            connect(button, &QAbstractButton::clicked, this, [this, select] { PickCountryCode(select); });
    }
    layout_->show();
}

bool IPTCEditViewDialog::EditEntries(int kindId) {
    // Rejected before entries_ is touched, because the assignment below would otherwise add a list
    // for an unknown id.
    if (kindId < FieldId::kFirstKind || kindId > FieldId::kLastKind) return false;
    // The editor works on a copy, so Cancel leaves the stored list untouched.
    EntryList copy = entries_.value(kindId);
    CTabViewDialog editor(this, kindId, copy);
    // An OK with no change neither replaces the list nor reports Modified.
    if (editor.exec() != QDialog::Accepted || !editor.IsModified()) return false;
    entries_[kindId] = copy;
    emit Modified();
    return true;
}

bool IPTCEditViewDialog::PickCountryCode(int selectId) {
    if (!layout_) return false;
    // Every id other than kSelectCountryCode maps to the taken-country field.
    const int codeId = selectId == FieldId::kSelectCountryCode ? FieldId::kCountryCode : FieldId::kTakenCountryCode;
    return IPTCSelectCountryCodeDialog::Pick(qobject_cast<QLineEdit*>(layout_->Control(codeId)), this);
}

void IPTCEditViewDialog::ConnectEditReports() {
    // A single lambda serves every control; choice lists report only when the selected position
    // changes.
    const auto report = [this] { emit Modified(); };
    for (QWidget* control : layout_->FocusOrder()) {
        if (auto* line = qobject_cast<QLineEdit*>(control))
            connect(line, &QLineEdit::textChanged, this, report);
        else if (auto* multi = qobject_cast<MultiLineEdit*>(control))
            connect(multi, &QPlainTextEdit::textChanged, this, report);
        else if (auto* choice = qobject_cast<QComboBox*>(control))
            connect(choice, &QComboBox::currentIndexChanged, this, report);
    }
}

void IPTCEditViewDialog::ScrollContent(int dy) {
    // Does nothing before SetUp or for zero. With dy 40, the layout moves from y 0 to y -40, so
    // the content goes up.
    if (!layout_ || dy == 0) return;
    layout_->move(layout_->x(), layout_->y() - dy);
}

void IPTCEditViewDialog::ClearForm() {
    if (layout_) {
        // Rows that are neither text fields nor choice lists, such as buttons, keep their state;
        // their lists are cleared below.
        for (const FlatRow& row : Catalogue::FormRows()) {
            if (IsTextFieldId(row.fieldId))
                layout_->SetTextOf(row.fieldId, QString());
            else if (IsChoiceId(row.fieldId))
                layout_->SetChoiceOf(row.fieldId, -1);
        }
    }
    for (EntryList& list : entries_) list.clear();
    // Without the loaded items, the next ToRecord has nothing to keep, and every list is written
    // from its entries.
    loaded_ = PresetRecord();
    // A document that cannot start empty fails the next save, which reports it.
    Document().Reset();
}

bool IPTCEditViewDialog::FillFromFile(const QString& path) {
    PresetRecord record;
    // On failure the form keeps its values, because FromRecord runs only after a successful fill.
    if (!record.FillFromFile(Document(), path)) return false;
    FromRecord(record);
    return true;
}

Outcome IPTCEditViewDialog::WriteToFile(const QString& path) {
    XMPMetaFile& document = Document();
    const Outcome result = ToRecord().WriteToFile(document, path);
    // Taken after every write, whatever the outcome was.
    dataSize_ = document.LastWrittenSize();
    return result;
}

bool IPTCEditViewDialog::ValidateBeforeSave() {
    XMPMetaFile& document = Document();
    // Without the toolkit the write that follows fails and says that it could not save.
    if (!document.IsUsable()) return true;
    const Outcome check = ToRecord().ValidateBeforeSave(document);
    if (check.ok()) return true;
    MessageBox::Error(this, check.message);
    return false;
}

PresetRecord IPTCEditViewDialog::ToRecord() const {
    PresetRecord record;
    // The loaded items go in first, so that a list nobody changed is written exactly as it was
    // read.
    record.KeepLoadedItems(loaded_);
    for (const FlatRow& row : Catalogue::FormRows()) {
        // Entry lists are written even before SetUp; plain values and choices are written only
        // once the controls exist.
        switch (row.controlKind) {
            case kControlEditButton:
                record.SetEntries(row.fieldId, entries_.value(row.fieldId));
                break;
            case kControlChoice:
                if (layout_) record.SetChoicePosition(row.fieldId, layout_->ChoiceOf(row.fieldId));
                break;
            default:
                if (layout_) record.SetText(row.fieldId, layout_->TextOf(row.fieldId));
                break;
        }
    }
    return record;
}

void IPTCEditViewDialog::FromRecord(const PresetRecord& record) {
    // Replaces the kept items rather than merging them with the previous file's.
    loaded_ = PresetRecord();
    loaded_.KeepLoadedItems(record);
    for (const FlatRow& row : Catalogue::FormRows()) {
        switch (row.controlKind) {
            case kControlEditButton:
                entries_[row.fieldId] = record.Entries(row.fieldId);
                break;
            case kControlChoice:
                if (layout_) layout_->SetChoiceOf(row.fieldId, record.ChoicePosition(row.fieldId));
                break;
            default:
                if (layout_) layout_->SetTextOf(row.fieldId, record.Text(row.fieldId));
                break;
        }
    }
}

bool IPTCEditViewDialog::IsDroppable(const QString& path) {
    // Checked before QFileInfo, so an empty or overlong path never reaches the file system; a path
    // of 260 characters is refused.
    if (path.isEmpty() || path.size() > kDropPathLimit) return false;
    if (QFileInfo(path).isDir()) return false;
    return FileKinds::IsDroppable(path);
}

void IPTCEditViewDialog::HandleDrop(const QMimeData* data) {
    if (!data) return;
    const QList<QUrl> urls = data->urls();
    // Only the first URL counts: when it is not a local file, the whole drop is ignored even if
    // later URLs are local.
    if (urls.isEmpty() || !urls.first().isLocalFile()) return;
    const QString path = urls.first().toLocalFile();
    if (IsDroppable(path)) emit OpenPresetRequest(path);
}

void IPTCEditViewDialog::dragEnterEvent(QDragEnterEvent* event) {
    // Any drag that carries URLs is accepted here; the path is checked only on the drop, where a
    // refused file is dropped silently.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void IPTCEditViewDialog::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void IPTCEditViewDialog::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasUrls()) return;
    // Accepted before the check, so the drop counts as taken even when HandleDrop refuses the
    // path.
    event->acceptProposedAction();
    HandleDrop(event->mimeData());
}

void IPTCEditViewDialog::KeepFocusVisible() {
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !isAncestorOf(focus)) return;
    // In form coordinates: a control scrolled above the visible area has a negative y.
    const QRect rect(focus->mapTo(this, QPoint(0, 0)), focus->size());
    const int top = rect.y();
    const int bottom = rect.y() + rect.height();
    // A top of -30 asks for -50, scrolling up with the 20-pixel margin. A bottom of 620 in a form
    // 600 high asks for 40. The top is checked first.
    if (top < 0)
        emit ScrollByRequest(top - kFocusMargin);
    else if (bottom > height())
        emit ScrollByRequest(bottom - height() + kFocusMargin);
}

bool IPTCEditViewDialog::focusNextPrevChild(bool next) {
    if (!layout_) return QWidget::focusNextPrevChild(next);
    // The keyboard order is the creation order. Inside a window, Tab goes on past the last control
    // (Shift+Tab past the first) to the window's own buttons; a form standing alone wraps around.
    const OrderEnd end = parentWidget() ? OrderEnd::Leave : OrderEnd::Wrap;
    QWidget* target = NextInKeyboardOrder(layout_->FocusOrder(), QApplication::focusWidget(), next, this, end);
    // With no next control, Leave lets Qt move the focus on to the window's buttons, while Wrap
    // keeps the focus where it is.
    if (!target) return end == OrderEnd::Leave ? QWidget::focusNextPrevChild(next) : false;
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool IPTCEditViewDialog::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyRelease: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // On release, the press has already moved the focus. Returning false lets the key
            // continue to the control.
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab) KeepFocusVisible();
            return false;
        }
        case QEvent::ToolTip:
            // Long help texts wrap at the form's tooltip width.
            return layout_ && layout_->ShowToolTip(watched, static_cast<QHelpEvent*>(event));
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // A file dropped anywhere on the form opens, over a text field as well.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (!drag->mimeData()->hasUrls()) return false;
            // Returning true keeps a text field from taking the dropped URL as pasted text.
            drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (!drop->mimeData()->hasUrls()) return false;
            drop->acceptProposedAction();
            HandleDrop(drop->mimeData());
            return true;
        }
        default:
            return false;
    }
}

void IPTCEditViewDialog::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // Only the background is painted here; headers and labels belong to the layout child.
    painter.fillRect(event->rect(), kBackground);
}

void IPTCEditViewDialog::keyPressEvent(QKeyEvent* event) {
    // A focused "Edit" or "Select" button is pressed; nothing else happens on Enter.
    if (EnterKey::PressFocusedButton(event, this)) return;
    // The form has no accept or cancel action; the keys must not reach the main window's.
    if (event->key() == Qt::Key_Escape) {
        // Accepting it keeps Escape from propagating to the parent window.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
