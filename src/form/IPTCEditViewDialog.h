#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

#include "xmp/EntryList.h"
#include "xmp/PresetRecord.h"
#include "xmp/XMPMetaFile.h"

class FormLayout;
class QMimeData;
namespace InputRules {
class InputFilter;
}

// The scrolling form in which one preset is edited. It builds every section, label and control from
// the field catalogue, holds the preset's values while they are edited (plain values in the
// controls, the six repeated structures in entry lists) and moves them to and from preset files
// through a PresetRecord and its own preset document.
class IPTCEditViewDialog : public QWidget {
    Q_OBJECT

public:
    explicit IPTCEditViewDialog(QWidget* parent = nullptr);
    ~IPTCEditViewDialog() override;

    // Builds the rows; records the content overflow. Called once by the main window.
    void SetUp();

    // Content height minus the form window's height, in pixels (0 until built).
    int ContentOverflow() const { return contentOverflow_; }

    // Moves the content, child controls included, up by `dy` pixels (down for a negative value).
    void ScrollContent(int dy);

    void ClearForm();
    // Reads a preset into the form with the record's loading rules. The main window opens files
    // through the opening rules instead, which also say what stands in the way.
    bool FillFromFile(const QString& path);
    // Writes the form's values as a preset: the record's outcome, whose message the window shows.
    Outcome WriteToFile(const QString& path);
    bool ValidateBeforeSave();

    qint64 DataSize() const { return dataSize_; }
    void SetDataSize(qint64 size) { dataSize_ = size; }

    // The values of the controls and entry lists as a record, and back. The record given keeps
    // the items of its loaded lists for the form's later records (ClearForm drops them), so that a
    // list whose text nobody changed is saved exactly as it was loaded.
    PresetRecord ToRecord() const;
    void FromRecord(const PresetRecord& record);

    EntryList& Entries(int kindId) { return entries_[kindId]; }

    // The "Edit" button of a structure kind: runs the structured-entry editor on a copy of the kind's
    // list and takes the copy back only when the editor ends with OK and a change. Returns whether
    // the list was replaced (which reports Modified).
    bool EditEntries(int kindId);

    // A "Select" button: runs the country picker for the code field beside it.
    bool PickCountryCode(int selectId);
    XMPMetaFile& Document();

    // The built content: headers, labels and every control by field id (nullptr before SetUp).
    FormLayout* Layout() const { return layout_; }

    // Whether a dropped file of this path is handed to the main window: what FileKinds::IsDroppable
    // takes (whatever Open takes, and a ".thm"), by extension in any letter case; never a folder,
    // never a path longer than 259 characters.
    static bool IsDroppable(const QString& path);

signals:
    // The user changed a value (typed, pasted, chose, or took back an editor's changes). Filling
    // and clearing the form raise it too; the main window decides what counts.
    void Modified();
    // A file was dropped on the form; handled synchronously by the main window.
    void OpenPresetRequest(const QString& path);
    // The focused control left the visible area: scroll by a signed pixel count (scroll code 9).
    void ScrollByRequest(int pixels);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void ConnectEditReports();
    void KeepFocusVisible();
    // Hands the first dropped file to the main window when it passes IsDroppable.
    void HandleDrop(const QMimeData* data);

    FormLayout* layout_ = nullptr;
    InputRules::InputFilter* inputFilter_ = nullptr;
    // Made on first use: starting the toolkit is work that no start-up needs.
    std::unique_ptr<XMPMetaFile> document_;
    QHash<int, EntryList> entries_;
    PresetRecord loaded_;  // the lists' items as loaded
    int contentOverflow_ = 0;
    qint64 dataSize_ = -1;
};
