#pragma once

#include <QDialog>
#include <QString>
#include <memory>

class DriveQueries;
class QComboBox;
class QLabel;
class QPushButton;

// The drive window of the export: lists the drives that can take presets, says how many presets the
// chosen one holds (an export replaces them all) and, on Export, makes
// sure the camera folder exists on the chosen one, as long as the drive is still mounted. It closes
// with Accepted only through Export.
class IPTCExportDialog : public QDialog {
    Q_OBJECT

public:
    // Control ids of the window layout.
    enum ControlId : int {
        kNoteId = 1015,
        kDriveListId = 1014,
        kExportButtonId = 1017,
        kCardCountId = 1016,
        kCancelId = 2,
    };

    static const QString kPromptText;
    static const QString kNoteText;
    // Shown in the drive list while no card can take presets.
    static const QString kNoCardText;

    // Scans the drives at once, with `queries` (nullptr: the system's own, from the mount table
    // and sysfs). The queries must outlive the window.
    explicit IPTCExportDialog(QWidget* parent = nullptr, const DriveQueries* queries = nullptr);
    ~IPTCExportDialog() override;

    // Empty until Export was pressed; then the camera folder of the chosen drive, ending with "/".
    const QString& DestinationPath() const { return destinationPath_; }
    // Empty until Export was pressed; then the chosen drive's root.
    const QString& DriveRoot() const { return driveRoot_; }

    void OnExport();

private:
    void CreateControls();
    void FillDriveList(const DriveQueries& queries);
    // Scans again after a mount or an unmount, keeping the chosen drive when it is still there.
    void RefreshDriveList();
    // Says how many presets the chosen card holds now; empty while no card is chosen.
    void ShowCardCount();

    std::unique_ptr<DriveQueries> ownQueries_;
    const DriveQueries* queries_ = nullptr;
    QString driveRoot_;
    QString destinationPath_;

    QLabel* note_ = nullptr;
    QLabel* cardCount_ = nullptr;
    QComboBox* driveList_ = nullptr;
    QPushButton* exportButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};
