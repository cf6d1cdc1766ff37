/*
 * Installs a factory that gives each FormLayout, and each combo box placed directly on one, its
 * own accessible interface. A layout's children put one heading per section in front of that
 * section's controls, mapped through SectionStarts, which holds the index in FocusOrder of each
 * section's first control. Headings are painted, so they are HeadingItem objects without a
 * QObject. Each is made and registered on first request, cached by id per section and deleted with
 * the layout's interface. Combo boxes report their accessible name and current text, and expose
 * their popup view as their one child.
 */
#include "form/FormAccessibility.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QPointer>
#include <QVector>
#include <QWindow>

#include "form/FormLayout.h"

namespace {

// One painted section header.
class HeadingItem : public QAccessibleInterface {
public:
    // Holds the layout through a QPointer and checks its index against the current Headers on
    // every call, so a stale heading reports itself invalid instead of reading the layout.
    // object() is null, which is how indexOfChild tells a heading apart.
    HeadingItem(FormLayout* layout, int index) : layout_(layout), index_(index) {}

    bool isValid() const override { return layout_ && index_ < layout_->Headers().size(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return layout_ ? layout_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(layout_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name && isValid() ? layout_->Headers().at(index_).text : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return QRect();
        const QRect local = layout_->Headers().at(index_).rect;
        // Accessibility rectangles are in screen coordinates, so the layout-local rectangle is
        // mapped.
        return QRect(layout_->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::Heading; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.readOnly = true;
        if (!isValid() || !layout_->isVisible()) state.invisible = true;
        return state;
    }

    int index() const { return index_; }

private:
    QPointer<FormLayout> layout_;
    int index_;
};

// The form's content: per section its heading, then the section's controls in keyboard order.
class LayoutAccessible : public QAccessibleWidget {
public:
    explicit LayoutAccessible(FormLayout* layout) : QAccessibleWidget(layout, QAccessible::Form) {}
    ~LayoutAccessible() override {
        // An id of 0 marks a section whose heading was never asked for.
        for (QAccessible::Id id : headings_)
            if (id != 0) QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override {
        return static_cast<int>(Layout()->Headers().size() + Layout()->FocusOrder().size());
    }

    QAccessibleInterface* child(int index) const override {
        const Slot slot = SlotAt(index);
        if (slot.heading >= 0) return Heading(slot.heading);
        return slot.control ? QAccessible::queryAccessibleInterface(slot.control) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child) return -1;
        if (child->role() == QAccessible::Heading && !child->object()) {
            for (int i = 0; i < headings_.size(); ++i)
                if (headings_[i] != 0 && QAccessible::accessibleInterface(headings_[i]) == child)
                    return IndexOfHeading(i);
            return -1;
        }
        const int control = static_cast<int>(Layout()->FocusOrder().indexOf(qobject_cast<QWidget*>(child->object())));
        if (control < 0) return -1;
        // Every section before the control's, its own included, adds one heading in front of it.
        const QVector<int>& starts = Layout()->SectionStarts();
        int headingsBefore = 0;
        while (headingsBefore < starts.size() && starts[headingsBefore] <= control) ++headingsBefore;
        return control + headingsBefore;
    }

private:
    struct Slot {
        int heading = -1;
        QWidget* control = nullptr;
    };

    FormLayout* Layout() const { return static_cast<FormLayout*>(widget()); }

    // Heading 1 of SectionStarts {0, 3} is child 3 + 1 = 4.
    int IndexOfHeading(int heading) const { return Layout()->SectionStarts().value(heading) + heading; }

    // With SectionStarts {0, 3} and five controls, the children run heading 0, controls 0–2,
    // heading 1, controls 3–4. Sections are tried from the last. Index 5 is past heading 1 at 3 +
    // 1 = 4, giving control 5 − 1 − 1 = 3; index 2 is past heading 0 at 0, giving control 1. With
    // no sections the index is a control index, and an index out of range gives no control.
    Slot SlotAt(int index) const {
        const QVector<int>& starts = Layout()->SectionStarts();
        const QVector<QWidget*>& controls = Layout()->FocusOrder();
        for (int section = static_cast<int>(starts.size()) - 1; section >= 0; --section) {
            const int headingIndex = starts[section] + section;
            if (index == headingIndex) return {section, nullptr};
            if (index > headingIndex) return {-1, controls.value(index - section - 1)};
        }
        return {-1, controls.value(index)};
    }

    QAccessibleInterface* Heading(int section) const {
        // New slots are filled with 0, so only headings that were requested get an interface.
        if (headings_.size() <= section) headings_.resize(section + 1, 0);
        if (headings_[section] == 0) {
            auto* item = new HeadingItem(Layout(), section);
            headings_[section] = QAccessible::registerAccessibleInterface(item);
        }
        return QAccessible::accessibleInterface(headings_[section]);
    }

    // This is mutable because headings are created from the const child().
    mutable QVector<QAccessible::Id> headings_;
};

// A catalogue choice list: named after its row, its current item as the value.
class ChoiceAccessible : public QAccessibleWidget {
public:
    explicit ChoiceAccessible(QComboBox* choice) : QAccessibleWidget(choice, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return Choice()->currentText();
        if (t == QAccessible::Name && !Choice()->accessibleName().isEmpty()) return Choice()->accessibleName();
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(Choice()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && child->object() == Choice()->view() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    // Both actions toggle the popup: a shown popup hides, a hidden one opens.
    void doAction(const QString& action) override {
        if (action != showMenuAction() && action != pressAction()) return;
        if (Choice()->view()->isVisible())
            Choice()->hidePopup();
        else
            Choice()->showPopup();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QComboBox* Choice() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
    // Only FormLayout itself and combo boxes whose parent is a FormLayout get these interfaces;
    // every other object falls back to Qt's own.
    if (className == QLatin1String("FormLayout")) {
        if (auto* layout = qobject_cast<FormLayout*>(object)) return new LayoutAccessible(layout);
    } else if (className == QLatin1String("QComboBox")) {
        auto* choice = qobject_cast<QComboBox*>(object);
        // Asked for as soon as the list is made, before it carries its control id.
        if (choice && qobject_cast<FormLayout*>(choice->parentWidget())) return new ChoiceAccessible(choice);
    }
    return nullptr;
}

}  // namespace

namespace FormAccessibility {

void Install() {
    // The static local runs its initializer once, so however many layouts call Install, the
    // factory is registered a single time.
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    Q_UNUSED(installed);
}

}  // namespace FormAccessibility
