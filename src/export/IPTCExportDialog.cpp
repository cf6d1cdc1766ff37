#include "export/IPTCExportDialog.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVariant>

#include "card/CardExport.h"
#include "card/DriveScanner.h"
#include "card/LinuxDriveQueries.h"
#include "card/MountWatcher.h"
#include "card/XpVolume.h"
#include "catalogue/Messages.h"
#include "widgets/DialogUnits.h"
#include "widgets/MessageBox.h"

const QString IPTCExportDialog::kPromptText = QStringLiteral("Select a drive to export to.");
const QString IPTCExportDialog::kNoCardText = QStringLiteral("No memory card found");
const QString IPTCExportDialog::kNoteText =
    QStringLiteral("Note:\r\nOnly memory cards formatted on the camera can be exported to.");

IPTCExportDialog::IPTCExportDialog(QWidget* parent, const DriveQueries* queries) : QDialog(parent) {
    if (!queries) {
        ownQueries_ = std::make_unique<LinuxDriveQueries>();
        queries = ownQueries_.get();
    }
    queries_ = queries;
    CreateControls();
    FillDriveList(*queries);
    ShowCardCount();
    note_->setText(MessageBox::DisplayText(kNoteText));
    // A card put in or taken out while the window is open shows at once.
    auto* watcher = new MountWatcher(queries->MountTablePath(), this);
    connect(watcher, &MountWatcher::Changed, this, &IPTCExportDialog::RefreshDriveList);
}

IPTCExportDialog::~IPTCExportDialog() = default;

void IPTCExportDialog::CreateControls() {
    setWindowTitle(Messages::kCaption);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);

    const DialogUnits units;
    setFixedSize(units.Size(181, 99));

    auto* prompt = new QLabel(kPromptText, this);
    units.Place(prompt, -1, 7, 7, 167, 8);

    note_ = new QLabel(this);
    note_->setWordWrap(true);
    note_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    units.Place(note_, kNoteId, 7, 20, 167, 24);

    // The layout's 30 units of height include the opened list; closed, the box keeps its own height.
    driveList_ = new QComboBox(this);
    driveList_->setEditable(false);
    driveList_->setPlaceholderText(kNoCardText);
    driveList_->setAccessibleName(kPromptText);
    driveList_->setInsertPolicy(QComboBox::InsertAtBottom);
    const QRect listRect = units.Rect(7, 51, 167, 30);
    units.Place(driveList_, kDriveListId, 7, 51, 167, 30);
    driveList_->setGeometry(listRect.x(), listRect.y(), listRect.width(),
                            qMin(listRect.height(), driveList_->sizeHint().height()));

    // Between the closed list and the buttons; it follows the chosen drive.
    cardCount_ = new QLabel(this);
    cardCount_->setTextFormat(Qt::PlainText);
    units.Place(cardCount_, kCardCountId, 7, 66, 167, 8);

    exportButton_ = new QPushButton(QStringLiteral("Export"), this);
    units.Place(exportButton_, kExportButtonId, 71, 78, 50, 14);
    exportButton_->setEnabled(false);

    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
    units.Place(cancelButton_, kCancelId, 125, 78, 50, 14);

    connect(exportButton_, &QPushButton::clicked, this, &IPTCExportDialog::OnExport);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    connect(driveList_, &QComboBox::currentIndexChanged, this, &IPTCExportDialog::ShowCardCount);
}

void IPTCExportDialog::FillDriveList(const DriveQueries& queries) {
    // Appended in the scan's order: the order of the drives, not of their labels. Each entry
    // carries its own root, since two cards may well show the same label.
    for (const QString& root : CardDriveScanner::ListCardDrives(queries)) {
        driveList_->addItem(XpVolume(queries, root).GetDisplayName(), root);
    }
    if (driveList_->count() > 0) {
        driveList_->setCurrentIndex(0);
        exportButton_->setEnabled(true);
    }
}

void IPTCExportDialog::RefreshDriveList() {
    const QVariant chosen = driveList_->currentData();
    driveList_->clear();
    exportButton_->setEnabled(false);
    FillDriveList(*queries_);
    const int again = chosen.isValid() ? driveList_->findData(chosen) : -1;
    if (again >= 0) driveList_->setCurrentIndex(again);
    // Also when the same drive stays chosen: the card in it may be another one now.
    ShowCardCount();
}

void IPTCExportDialog::ShowCardCount() {
    const QVariant root = driveList_->currentData();
    cardCount_->setText(root.isValid() ? Messages::CardHoldsPresets(CardExport::PresetCountOnCard(root.toString()))
                                       : QString());
}

void IPTCExportDialog::OnExport() {
    const QVariant root = driveList_->currentData();
    if (!root.isValid()) return;
    // Missing levels are made here, on the card only: a drive pulled while the window was open gets
    // nothing, and a level that cannot be made surfaces when the export prepares the camera folder.
    driveRoot_ = root.toString();
    destinationPath_ = CardExport::CreateCameraFolder(driveRoot_, CardExport::DriveStillMounted(*queries_));
    accept();
}
