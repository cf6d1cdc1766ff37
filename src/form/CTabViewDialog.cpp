#include "form/CTabViewDialog.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QFontInfo>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionFocusRect>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>

#include "catalogue/FieldCatalogue.h"
#include "catalogue/Messages.h"
#include "form/FormLayout.h"
#include "form/IPTCSelectCountryCodeDialog.h"
#include "form/InputRules.h"
#include "form/MultiLineEdit.h"
#include "widgets/ControlLookup.h"
#include "widgets/DialogUnits.h"
#include "widgets/MessageBox.h"

namespace {

// Adds `delta` to each channel of `colour`, kept within 0..255.
QColor Shifted(const QColor& colour, int delta) {
    return QColor(qBound(0, colour.red() + delta, 255), qBound(0, colour.green() + delta, 255),
                  qBound(0, colour.blue() + delta, 255));
}

QColor ButtonFace(const QWidget* widget) {
    return widget->palette().color(QPalette::Button);
}

// The tab control: the tab row above a framed display area that holds the pages.
class TabControl : public QWidget {
public:
    TabControl(QWidget* parent, QTabBar* tabs) : QWidget(parent), tabs_(tabs) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionTabWidgetFrame frame;
        frame.initFrom(this);
        frame.rect = QRect(0, tabs_->height() - 1, width(), height() - tabs_->height() + 1);
        frame.shape = QTabBar::RoundedNorth;
        frame.tabBarSize = tabs_->size();
        painter.drawPrimitive(QStyle::PE_FrameTabWidget, frame);
    }

private:
    QTabBar* tabs_;
};

bool IsEnterKey(const QKeyEvent* key) {
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

}  // namespace

// ---- Page ------------------------------------------------------------------------------------------

CPropertySetDialog::CPropertySetDialog(int kindId, const QRect& area, double sx, double sy, QWidget* parent)
    : QWidget(parent), kindId_(kindId) {
    setGeometry(area);
    layout_ = new FormLayout(this, sx, sy, FormLayout::PageLook());
    layout_->Build(area.width(), &Catalogue::StructureKind(kindId), 1);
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
        // Enter presses a focused button through the filter below; no button becomes the default.
        if (auto* button = qobject_cast<QPushButton*>(control)) button->setAutoDefault(false);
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
    if (event->type() != QEvent::KeyPress || !IsEnterKey(static_cast<QKeyEvent*>(event))) return false;
    // Enter presses a focused button and is text in a multi-line field; anywhere else it is
    // swallowed, so that it never closes the page or the editor. (An open drop-down list takes its
    // keys in its own window and never comes here.)
    if (auto* button = qobject_cast<QPushButton*>(watched)) {
        button->click();
        return true;
    }
    if (qobject_cast<MultiLineEdit*>(watched)) return false;
    if (watched != nullptr && qobject_cast<MultiLineEdit*>(watched->parent())) return false;
    return true;
}

// ---- Tab row ---------------------------------------------------------------------------------------

EntryTabBar::EntryTabBar(QWidget* parent) : QTabBar(parent) {
    setDrawBase(false);
    setExpanding(false);
    setUsesScrollButtons(true);
    setFocusPolicy(Qt::StrongFocus);
}

QColor EntryTabBar::SelectedColour() const {
    return ButtonFace(this);
}

QColor EntryTabBar::OtherColour() const {
    return Shifted(ButtonFace(this), -0x10);
}

QSize EntryTabBar::tabSizeHint(int) const {
    // One width for every tab, wide enough for two digits.
    const QFontMetrics metrics = fontMetrics();
    return QSize(metrics.horizontalAdvance(QStringLiteral("00")) + 2 * metrics.height(), metrics.height() + 8);
}

QSize EntryTabBar::minimumTabSizeHint(int index) const {
    return tabSizeHint(index);
}

void EntryTabBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFontMetrics metrics = fontMetrics();
    for (int i = 0; i < count(); ++i) {
        const QRect rect = tabRect(i);
        if (!rect.isValid()) continue;
        const bool selected = i == currentIndex();
        const QColor fill = selected ? SelectedColour() : OtherColour();
        painter.fillRect(rect, fill);
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(rect.adjusted(0, 0, -1, selected ? 0 : -1));
        // The title is centred on its own extent, as measured.
        const QString title = tabText(i).left(100);
        const int textWidth = metrics.horizontalAdvance(title);
        const int textHeight = metrics.height();
        const QPoint topLeft(rect.left() + rect.width() / 2 - textWidth / 2,
                             rect.top() + rect.height() / 2 - textHeight / 2);
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(QRect(topLeft, QSize(textWidth, textHeight)), Qt::AlignLeft | Qt::AlignTop, title);
        if (selected && hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = rect.adjusted(3, 3, -3, -3);
            focus.backgroundColor = fill;
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
        }
    }
}

// ---- Editor ----------------------------------------------------------------------------------------

CTabViewDialog::CTabViewDialog(QWidget* parent, int kindId, EntryList& entries, int maxTabs)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      kindId_(kindId),
      entries_(entries),
      maxTabs_(maxTabs) {
    setWindowTitle(Messages::kCaption);
    const QPointF scale = FormLayout::ScaleFactors();
    sx_ = scale.x();
    sy_ = scale.y();

    QPalette colours = palette();
    colours.setColor(QPalette::Window, Shifted(ButtonFace(this), 0x08));
    setPalette(colours);
    setAutoFillBackground(true);

    // The editor covers the main window exactly.
    const DialogUnits units;
    QWidget* mainWindow = parent ? parent->window() : nullptr;
    const QSize client = mainWindow ? mainWindow->size() : units.Size(545, 351);
    if (mainWindow)
        setGeometry(mainWindow->geometry());
    else
        resize(client);

    const QSize button = units.Size(50, 14);
    const int top = height() - button.height() - 25;
    const auto makeButton = [&](const QString& text, int id, int left) {
        auto* push = new QPushButton(text, this);
        push->setGeometry(QRect(QPoint(left, top), button));
        push->setAutoDefault(false);
        SetControlId(push, id);
        return push;
    };
    okButton_ = makeButton(QStringLiteral("OK"), 1, width() - button.width() - 4);
    cancelButton_ = makeButton(QStringLiteral("Cancel"), 2, width() - 2 * button.width() - 24);
    addButton_ = makeButton(QStringLiteral("Add"), kAddId, 4);
    removeButton_ = makeButton(QStringLiteral("Remove"), kRemoveId, button.width() + 24);
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    connect(addButton_, &QPushButton::clicked, this, &CTabViewDialog::AddTab);
    connect(removeButton_, &QPushButton::clicked, this, &CTabViewDialog::RemoveTab);

    tabs_ = new EntryTabBar(nullptr);
    tabControl_ = new TabControl(this, tabs_);
    tabs_->setParent(tabControl_);
    tabControl_->setGeometry(2, 40, client.width() - 6, client.height() - 120);
    SetControlId(tabControl_, kTabControlId);
    tabs_->setAccessibleName(Catalogue::StructureKind(kindId).caption);
    const int barHeight = tabs_->tabSizeHint(0).height();
    tabs_->setGeometry(0, 0, tabControl_->width(), barHeight);
    // The display area inside the frame below the tab row.
    displayArea_ = QRect(2, barHeight + 1, tabControl_->width() - 4, tabControl_->height() - barHeight - 3);
    connect(tabs_, &QTabBar::currentChanged, this, &CTabViewDialog::ShowPage);

    for (int n = 0; n < entries_.size(); ++n) {
        CPropertySetDialog* page = NewPage();
        page->SetLoaded(true);
        page->Fill(entries_.at(n));
        page->ResetEditCount();
        pages_.append(page);
        tabs_->addTab(QString::number(n + 1));
    }
    if (entries_.isEmpty()) {
        AddTab();
    } else {
        tabs_->setCurrentIndex(0);
        ShowPage(0);
    }
    UpdateAddButton();
}

CTabViewDialog::~CTabViewDialog() = default;

CPropertySetDialog* CTabViewDialog::NewPage() {
    auto* page = new CPropertySetDialog(kindId_, displayArea_, sx_, sy_, tabControl_);
    page->hide();
    return page;
}

CPropertySetDialog* CTabViewDialog::CurrentPage() const {
    return pages_.value(tabs_->currentIndex());
}

void CTabViewDialog::ShowPage(int index) {
    for (int i = 0; i < pages_.size(); ++i) {
        if (i != index) pages_[i]->hide();
    }
    CPropertySetDialog* page = pages_.value(index);
    if (!page) return;
    page->show();
    if (QWidget* first = page->FirstField()) first->setFocus(Qt::OtherFocusReason);
}

void CTabViewDialog::UpdateAddButton() {
    addButton_->setEnabled(TabCount() < maxTabs_);
}

void CTabViewDialog::AddTab() {
    if (TabCount() >= maxTabs_) return;
    pages_.append(NewPage());
    tabs_->addTab(QString::number(TabCount()));
    tabs_->setCurrentIndex(TabCount() - 1);
    ShowPage(TabCount() - 1);
    UpdateAddButton();
}

void CTabViewDialog::RemoveTab() {
    const int index = tabs_->currentIndex();
    if (index < 0 || index >= TabCount()) return;
    CPropertySetDialog* page = pages_.at(index);
    if (page->IsLoaded() || page->EditCount() != 0) {
        if (MessageBox::Show(this, Messages::kRemoveTabConfirm, MessageBox::Icon::Warning,
                             MessageBox::Buttons::OkCancel) != MessageBox::Answer::Ok)
            return;
        modified_ = true;
    }
    pages_.removeAt(index);
    page->hide();
    delete page;
    tabs_->removeTab(index);
    if (pages_.isEmpty()) {
        AddTab();
        return;
    }
    for (int i = 0; i < tabs_->count(); ++i) tabs_->setTabText(i, QString::number(i + 1));
    tabs_->setCurrentIndex(0);
    ShowPage(0);
    UpdateAddButton();
}

void CTabViewDialog::StepTab(int step) {
    const int count = tabs_->count();
    if (count < 2) return;
    tabs_->setCurrentIndex(((tabs_->currentIndex() + step) % count + count) % count);
}

int CTabViewDialog::Collect() {
    entries_.clear();
    int edited = 0;
    for (const CPropertySetDialog* page : pages_) {
        if (page->EditCount() != 0) ++edited;
        StructuredEntry entry = page->Collect();
        if (!entry.empty()) entries_.append(std::move(entry));
    }
    return edited;
}

void CTabViewDialog::accept() {
    if (Collect() != 0) modified_ = true;
    QDialog::accept();
}

void CTabViewDialog::reject() {
    if (Collect() != 0) modified_ = true;
    if (modified_ && MessageBox::Show(this, Messages::kDiscardEditConfirm, MessageBox::Icon::Warning,
                                      MessageBox::Buttons::OkCancel) != MessageBox::Answer::Ok)
        return;
    QDialog::reject();
}

void CTabViewDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The selected page's first field has the focus, not the dialog's first button.
    if (CPropertySetDialog* page = CurrentPage()) {
        if (QWidget* first = page->FirstField()) first->setFocus(Qt::OtherFocusReason);
    }
}

void CTabViewDialog::keyPressEvent(QKeyEvent* event) {
    const bool control = event->modifiers() & Qt::ControlModifier;
    if (control && (event->key() == Qt::Key_Tab || event->key() == Qt::Key_PageDown)) {
        StepTab(1);
        return;
    }
    if (control && (event->key() == Qt::Key_Backtab || event->key() == Qt::Key_PageUp)) {
        StepTab(-1);
        return;
    }
    if (IsEnterKey(event)) {
        // No button is the default: Enter presses the focused button and nothing else.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) button->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool CTabViewDialog::focusNextPrevChild(bool next) {
    // The tab row, the shown page's controls, then the buttons from left to right; around again.
    QVector<QWidget*> order{tabs_};
    if (CPropertySetDialog* page = CurrentPage()) order += page->FocusOrder();
    order += {addButton_, removeButton_, cancelButton_, okButton_};
    QWidget* target = NextInKeyboardOrder(order, focusWidget(), next, this, OrderEnd::Wrap);
    if (!target) return false;
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}
