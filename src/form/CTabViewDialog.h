#pragma once

#include <QDialog>

#include "xmp/EntryList.h"

class CPropertySetDialog;
class EntryTabBar;
class EntryTabWidget;
class QPushButton;

// The structured-entry editor: one numbered tab per entry of one structure kind, "Add" and
// "Remove" for tabs, OK and Cancel. It edits a working copy of the kind's list, which the caller
// takes back only after OK with the modified flag set.
class CTabViewDialog : public QDialog {
    Q_OBJECT

public:
    // Control ids of the window.
    enum : int { kAddId = 1024, kRemoveId = 1025, kTabControlId = 1027 };
    static constexpr int kMaxTabs = 10;

    // `parent`: the form; the editor covers its window. `entries`: the working copy, rebuilt from
    // the pages by OK and Cancel.
    CTabViewDialog(QWidget* parent, int kindId, EntryList& entries, int maxTabs = kMaxTabs);
    ~CTabViewDialog() override;

    // Set by a confirmed Remove and by OK or Cancel when a page was edited.
    bool IsModified() const { return modified_; }

    // Rebuilds the working copy from the pages (entries without a value are left out) and returns
    // the number of edited pages.
    int Collect();

    // The "Add" and "Remove" buttons' commands.
    void AddTab();
    void RemoveTab();

    int TabCount() const;
    EntryTabBar* Tabs() const { return tabs_; }
    CPropertySetDialog* Page(int index) const;
    CPropertySetDialog* CurrentPage() const;

    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void FocusFirstField();
    void StepTab(int step);
    void UpdateAddButton();
    CPropertySetDialog* NewPage();

    int kindId_;
    EntryList& entries_;
    int maxTabs_;
    bool modified_ = false;
    double sx_ = 1.0;
    double sy_ = 1.0;
    EntryTabWidget* tabControl_ = nullptr;
    EntryTabBar* tabs_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QPushButton* removeButton_ = nullptr;
};
