/*
 * Runs the structured-entry editor: one page per entry of the caller's working list, numbered
 * tabs, Add and Remove limited by maxTabs_, and OK or Cancel, which both rebuild the list from the
 * pages through Collect. The modified_ flag gathers changes across calls: a confirmed Remove of a
 * loaded or edited page sets it, and so does closing while any page has a nonzero edit count.
 * Whenever the shown page changes or the dialog shows, that page's first text field takes the
 * focus. Key handling steps through the tabs from anywhere and keeps one focus cycle over the tab
 * row, the page and the buttons.
 */
#include "form/CTabViewDialog.h"

#include <QKeyEvent>
#include <QPushButton>

#include "catalogue/FieldCatalogue.h"
#include "catalogue/Messages.h"
#include "form/CPropertySetDialog.h"
#include "form/EntryTabBar.h"
#include "form/EntryTabWidget.h"
#include "form/FormLayout.h"
#include "widgets/ControlLookup.h"
#include "widgets/DialogUnits.h"
#include "widgets/EnterKey.h"
#include "widgets/MessageBox.h"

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
    // The background is the button face lightened by 8 per channel and clamped, so a channel of
    // 0xF0 becomes 0xF8 and one of 0xFC stops at 0xFF.
    colours.setColor(QPalette::Window, EntryTabBar::Shade(colours.color(QPalette::Button), 0x08));
    setPalette(colours);
    setAutoFillBackground(true);

    const DialogUnits units;
    const auto makeButton = [&](const QString& text, int id) {
        auto* push = new QPushButton(text, this);
        push->setAutoDefault(false);
        SetControlId(push, id);
        return push;
    };
    okButton_ = makeButton(QStringLiteral("OK"), 1);
    cancelButton_ = makeButton(QStringLiteral("Cancel"), 2);
    addButton_ = makeButton(QStringLiteral("Add"), kAddId);
    removeButton_ = makeButton(QStringLiteral("Remove"), kRemoveId);
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    connect(addButton_, &QPushButton::clicked, this, &CTabViewDialog::AddTab);
    connect(removeButton_, &QPushButton::clicked, this, &CTabViewDialog::RemoveTab);

    tabControl_ = new EntryTabWidget(this);
    tabs_ = tabControl_->Bar();
    SetControlId(tabControl_, kTabControlId);

    // The editor covers the main window exactly. Over a main window too short for a page to show
    // its tallest control whole, it keeps that much height and reaches below the window; the page
    // scrolls for the rest.
    QWidget* mainWindow = parent ? parent->window() : nullptr;
    QSize client = mainWindow ? mainWindow->size() : units.Size(545, 351);
    tabControl_->setGeometry(2, 40, client.width() - 6, client.height() - 120);
    // The tab control sits 40 pixels down, 6 pixels narrower and 120 pixels shorter than the
    // client. Suppose a page needs 300 pixels and PageSize gives 260: missing is 40, so the client
    // grows by 40 and the tab control is placed again with 40 more height.
    const int missing = CPropertySetDialog::MinimumHeight(kindId, sy_) - tabControl_->PageSize().height();
    if (missing > 0) {
        client.rheight() += missing;
        tabControl_->setGeometry(2, 40, client.width() - 6, client.height() - 120);
    }
    if (mainWindow)
        setGeometry(QRect(mainWindow->geometry().topLeft(), client));
    else
        resize(client);

    const QSize button = units.Size(50, 14);
    // The buttons share a row 25 pixels above the bottom edge. OK is at the right and Cancel 20
    // pixels to its left; Add is at the left and Remove 20 pixels to its right.
    const int top = client.height() - button.height() - 25;
    okButton_->setGeometry(QRect(QPoint(client.width() - button.width() - 4, top), button));
    cancelButton_->setGeometry(QRect(QPoint(client.width() - 2 * button.width() - 24, top), button));
    addButton_->setGeometry(QRect(QPoint(4, top), button));
    removeButton_->setGeometry(QRect(QPoint(button.width() + 24, top), button));
    tabs_->setAccessibleName(Catalogue::StructureKind(kindId).caption);

    for (const StructuredEntry& entry : entries_) {
        CPropertySetDialog* page = NewPage();
        // Each loaded page is marked so that Remove asks before dropping it. Its edit count is
        // reset after Fill so that filling the page is not taken for an edit. The title is
        // computed before addTab, so the first page is numbered 1.
        page->SetLoaded(true);
        page->Fill(entry);
        page->ResetEditCount();
        tabControl_->addTab(page, QString::number(TabCount() + 1));
    }
    // The first tab added is the one shown.
    if (entries_.isEmpty()) AddTab();
    FocusFirstField();
    // This is connected after the pages are added, so adding them does not run FocusFirstField
    // once per page; the call above covers the page shown first.
    connect(tabControl_, &QTabWidget::currentChanged, this, &CTabViewDialog::FocusFirstField);
    UpdateAddButton();
}

CTabViewDialog::~CTabViewDialog() = default;

CPropertySetDialog* CTabViewDialog::NewPage() {
    return new CPropertySetDialog(kindId_, tabControl_->PageSize(), sx_, sy_);
}

int CTabViewDialog::TabCount() const {
    return tabControl_->count();
}

CPropertySetDialog* CTabViewDialog::Page(int index) const {
    return qobject_cast<CPropertySetDialog*>(tabControl_->widget(index));
}

CPropertySetDialog* CTabViewDialog::CurrentPage() const {
    return qobject_cast<CPropertySetDialog*>(tabControl_->currentWidget());
}

void CTabViewDialog::FocusFirstField() {
    if (CPropertySetDialog* page = CurrentPage()) {
        if (QWidget* first = page->FirstField()) first->setFocus(Qt::OtherFocusReason);
    }
}

void CTabViewDialog::UpdateAddButton() {
    addButton_->setEnabled(TabCount() < maxTabs_);
}

void CTabViewDialog::AddTab() {
    if (TabCount() >= maxTabs_) return;
    // At the limit nothing is added, whatever state the Add button is in. The title is the count
    // before adding plus one: with three tabs the new one is 4, and it becomes the current tab.
    const int index = tabControl_->addTab(NewPage(), QString::number(TabCount() + 1));
    tabControl_->setCurrentIndex(index);
    FocusFirstField();
    UpdateAddButton();
}

void CTabViewDialog::RemoveTab() {
    const int index = tabControl_->currentIndex();
    CPropertySetDialog* page = Page(index);
    if (!page) return;
    // A fresh page nobody typed into goes without a question and leaves modified_ alone. Only a
    // confirmed removal of a loaded or edited page sets it.
    if (page->IsLoaded() || page->EditCount() != 0) {
        // Both questions of the editor lose an entry on OK, so Cancel is their default.
        if (MessageBox::Show(this, Messages::kRemoveTabConfirm, MessageBox::Icon::Warning,
                             MessageBox::Buttons::OkCancel, MessageBox::Answer::Cancel) != MessageBox::Answer::Ok)
            return;
        modified_ = true;
    }
    tabControl_->removeTab(index);
    // removeTab leaves the widget alive, so the page is deleted here.
    delete page;
    if (TabCount() == 0) {
        AddTab();
        return;
    }
    // Titles are renumbered so they stay consecutive: removing tab 2 of three turns the old 3 into
    // 2. The first tab is then shown.
    for (int i = 0; i < TabCount(); ++i) tabControl_->setTabText(i, QString::number(i + 1));
    tabControl_->setCurrentIndex(0);
    FocusFirstField();
    UpdateAddButton();
}

void CTabViewDialog::StepTab(int step) {
    const int count = TabCount();
    if (count < 2) return;
    // C++ % keeps the sign of its left operand, hence the added count. With three tabs, current 0
    // and step −1, (−1 % 3 + 3) % 3 is 2, the last tab.
    tabControl_->setCurrentIndex(((tabControl_->currentIndex() + step) % count + count) % count);
}

int CTabViewDialog::Collect() {
    // entries_ is cleared first so that it holds only what the pages now show, in tab order. A
    // page whose entry is empty adds nothing, but it still counts as edited if its edit count is
    // nonzero.
    entries_.clear();
    int edited = 0;
    for (int i = 0; i < TabCount(); ++i) {
        const CPropertySetDialog* page = Page(i);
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
    // Cancel, Escape and closing the window all come here, and each also rebuilds the working
    // copy. With no change the dialog closes at once. With a change the user must confirm the
    // discard; answering Cancel keeps the editor open with its pages as they were.
    if (Collect() != 0) modified_ = true;
    if (modified_ &&
        MessageBox::Show(this, Messages::kDiscardEditConfirm, MessageBox::Icon::Warning, MessageBox::Buttons::OkCancel,
                         MessageBox::Answer::Cancel) != MessageBox::Answer::Ok)
        return;
    QDialog::reject();
}

void CTabViewDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The selected page's first field has the focus, not the dialog's first button.
    FocusFirstField();
}

void CTabViewDialog::keyPressEvent(QKeyEvent* event) {
    // QTabWidget steps through the tabs on Ctrl+Tab only while the focus is on its own pages, and
    // has no Ctrl+PageDown/PageUp; the editor steps on all of them from anywhere, the buttons too.
    const bool control = event->modifiers() & Qt::ControlModifier;
    if (control && (event->key() == Qt::Key_Tab || event->key() == Qt::Key_PageDown)) {
        StepTab(1);
        return;
    }
    if (control && (event->key() == Qt::Key_Backtab || event->key() == Qt::Key_PageUp)) {
        StepTab(-1);
        return;
    }
    if (EnterKey::PressFocusedButton(event, this)) return;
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
