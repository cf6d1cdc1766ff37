#include "export/IPTCExportFileCartDialog.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>

#include "base/PathText.h"
#include "card/CardExport.h"
#include "cart/CartChanges.h"
#include "cart/CartListing.h"
#include "cart/CartStore.h"
#include "catalogue/Messages.h"
#include "preset/PresetRules.h"
#include "widgets/ControlLookup.h"
#include "widgets/DialogUnits.h"
#include "widgets/MessageBox.h"

using namespace CartStore;

namespace {

// Column widths that the layout gives in pixels of its 8-point dialog font, whose average
// character is 6 pixels wide; they grow with the font like everything else in the window.
constexpr int kLayoutFontCharWidth = 6;
constexpr int kMarkColumnWidth = 25;
constexpr int kTimeColumnWidth = 100;

const QString kNoteText = QStringLiteral("For single preset models, copy the preset file to \" No. [01:] \".");
const QString kStagedMark = QStringLiteral("*");

// Staging in a row. A row that shows nothing cannot be staged for removal.
void StageCopy(IPTCExportFileCartDialog::CartRow& row, const QString& presetTime, const QString& presetName) {
    row.staged = true;
    row.timeText = presetTime;
    row.fileName = presetName;
}

void StageRemove(IPTCExportFileCartDialog::CartRow& row) {
    if (row.fileName.isEmpty()) return;
    row.staged = true;
    row.timeText.clear();
    row.fileName.clear();
}

}  // namespace

QString IPTCExportFileCartDialog::TimeText(const QDateTime& time) {
    return Messages::SlotTime(time);
}

IPTCExportFileCartDialog::IPTCExportFileCartDialog(const QString& presetPath, bool exportMode, int initialRow,
                                                   QWidget* parent)
    : QDialog(parent),
      presetPath_(presetPath),
      exportMode_(exportMode),
      selectedRow_(qBound(0, initialRow, kSlotCount - 1)) {
    BuildLayout();
    FillList();

    if (exportMode_) {
        ok_->setText(QStringLiteral("Export"));
    } else {
        presetTimeText_ = presetPath_.isEmpty() ? QString() : TimeText(QFileInfo(presetPath_).lastModified());
        presetFileName_ = PathText::FileName(presetPath_);
        presetName_->setText(presetFileName_);
        // The window also opens before anything was saved, to look at the cart and empty slots.
        if (presetPath_.isEmpty()) copyToCart_->setToolTip(Messages::kCopyNeedsSave);
    }

    list_->scrollTo(list_->model()->index(selectedRow_, 0));
    SetButtonsEnabled(!exportMode_);
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &IPTCExportFileCartDialog::OnItemChanged);
}

void IPTCExportFileCartDialog::BuildLayout() {
    setWindowTitle(Messages::kCaption);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    const DialogUnits units(font());
    setFixedSize(units.Size(484, 187));

    titleFont_ = font();
    if (titleFont_.pointSizeF() > 0) {
        titleFont_.setPointSizeF(titleFont_.pointSizeF() * 2.0);
    } else {
        titleFont_.setPixelSize(titleFont_.pixelSize() * 2);
    }

    // Created in the order of the layout, which is also the Tab order.
    title_ = new QLabel(QStringLiteral("Export-File Cart"), this);
    title_->setFont(titleFont_);
    title_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    units.Place(title_, -1, 11, 9, 167, 20);

    auto* fileNameLabel = new QLabel(QStringLiteral("File Name"), this);
    fileNameLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    units.Place(fileNameLabel, kIdFileNameLabel, 25, 65, 130, 10);

    presetName_ = new QLabel(this);
    presetName_->setFrameStyle(QFrame::Box | QFrame::Plain);
    presetName_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    presetName_->setTextFormat(Qt::PlainText);
    units.Place(presetName_, kIdPresetName, 25, 76, 167, 12);

    copyToCart_ = new QPushButton(QStringLiteral("Copy to Cart"), this);
    units.Place(copyToCart_, kIdCopyToCart, 199, 75, 50, 14);
    remove_ = new QPushButton(QStringLiteral("Remove"), this);
    units.Place(remove_, kIdRemove, 199, 98, 50, 14);

    list_ = new QTableWidget(kSlotCount, 4, this);
    units.Place(list_, kIdList, 258, 26, 212, 110);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setShowGrid(true);
    list_->setSortingEnabled(false);
    list_->setWordWrap(false);
    list_->setTextElideMode(Qt::ElideNone);
    list_->setCornerButtonEnabled(false);
    // Tab leaves the list for the buttons; the arrow keys move between its rows.
    list_->setTabKeyNavigation(false);
    // The title above is the list's visible name; a screen reader names the list by it.
    list_->setAccessibleName(title_->text());
    list_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->verticalHeader()->hide();
    list_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list_->verticalHeader()->setMinimumSectionSize(1);
    list_->verticalHeader()->setDefaultSectionSize(list_->fontMetrics().height() + 4);
    QHeaderView* header = list_->horizontalHeader();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    list_->setHorizontalHeaderLabels(
        {QStringLiteral(" "), QStringLiteral("No."), QStringLiteral("Time"), QStringLiteral("FileName")});

    note_ = new QLabel(kNoteText, this);
    note_->setWordWrap(true);
    note_->setTextFormat(Qt::PlainText);
    note_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    units.Place(note_, kIdNote, 258, 142, 216, 20);

    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    units.Place(cancel_, kIdCancel, 196, 163, 51, 14);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    units.Place(ok_, kIdOk, 420, 163, 50, 14);
    ok_->setDefault(true);

    connect(copyToCart_, &QPushButton::clicked, this, &IPTCExportFileCartDialog::OnCopyToCart);
    connect(remove_, &QPushButton::clicked, this, &IPTCExportFileCartDialog::OnRemove);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok_, &QPushButton::clicked, this, &IPTCExportFileCartDialog::OnOK);
}

void IPTCExportFileCartDialog::FillList() {
    const SlotListing listing = ListSlots();
    rows_.clear();
    for (const SlotEntry& entry : listing.entries) rows_.append({false, TimeText(entry.modified), entry.fileName});
    int widestFileName = 0;
    for (int row = 0; row < kSlotCount; ++row) {
        for (int column = 0; column < 4; ++column) list_->setItem(row, column, new QTableWidgetItem);
        list_->item(row, kColumnNumber)->setText(SlotLabel(row + 1));
        ShowRow(row);
        widestFileName = qMax(widestFileName, CellWidth(rows_.at(row).fileName));
    }

    const QModelIndex initial = list_->model()->index(selectedRow_, 0);
    list_->selectionModel()->setCurrentIndex(initial, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

    SizeColumns(listing.anyEntry, widestFileName);

    // The mark column centres its "*" once the list is filled.
    list_->horizontalHeaderItem(kColumnMark)->setTextAlignment(Qt::AlignCenter);
    for (int row = 0; row < kSlotCount; ++row) list_->item(row, kColumnMark)->setTextAlignment(Qt::AlignCenter);
    // Columns can be neither clicked nor resized.
    list_->horizontalHeader()->setSectionsClickable(false);
    list_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
}

void IPTCExportFileCartDialog::SizeColumns(bool anyEntry, int widestFileName) {
    const DialogUnits units(font());
    const auto scaled = [&units](int pixels) { return pixels * units.AverageCharWidth() / kLayoutFontCharWidth; };
    list_->setColumnWidth(kColumnMark, scaled(kMarkColumnWidth));
    list_->setColumnWidth(kColumnTime, scaled(kTimeColumnWidth));
    list_->resizeColumnToContents(kColumnNumber);
    if (anyEntry) list_->resizeColumnToContents(kColumnTime);

    // The last column takes the rest of the list's width, unless a name needs more.
    int used = 0;
    for (int column = 0; column < kColumnFileName; ++column) used += list_->columnWidth(column);
    fileNameColumnWidth_ = qMax(ListClientWidth() - used, list_->horizontalHeader()->sectionSizeHint(kColumnFileName));
    list_->setColumnWidth(kColumnFileName, fileNameColumnWidth_);
    if (widestFileName > fileNameColumnWidth_) list_->resizeColumnToContents(kColumnFileName);
}

int IPTCExportFileCartDialog::ListClientWidth() const {
    list_->ensurePolished();
    const int frame = list_->frameWidth();
    int width = list_->width() - 2 * frame;
    const int rowsHeight = list_->verticalHeader()->length();
    const int viewHeight = list_->height() - 2 * frame - list_->horizontalHeader()->sizeHint().height();
    if (rowsHeight > viewHeight) {
        width -= list_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list_->verticalScrollBar());
    }
    return width;
}

int IPTCExportFileCartDialog::CellWidth(const QString& text) const {
    if (text.isEmpty()) return 0;
    // A cell needs the text and the item view's margins on both sides to show it uncut.
    const int margin = list_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list_) + 1;
    return list_->fontMetrics().horizontalAdvance(text) + 2 * margin + 1;
}

void IPTCExportFileCartDialog::ShowRow(int row) {
    const CartRow& values = rows_.at(row);
    list_->item(row, kColumnMark)->setText(values.staged ? kStagedMark : QString());
    list_->item(row, kColumnTime)->setText(values.timeText);
    list_->item(row, kColumnFileName)->setText(values.fileName);
}

int IPTCExportFileCartDialog::CurrentSelection() const {
    const QModelIndexList rows = list_->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

int IPTCExportFileCartDialog::RowForPreset(const QString& presetFileName) {
    const SlotListing listing = ListSlots();
    int firstEmpty = -1;
    for (int row = 0; row < listing.entries.size(); ++row) {
        const QString& held = listing.entries.at(row).fileName;
        if (!presetFileName.isEmpty() && held == presetFileName) return row;
        if (held.isEmpty() && firstEmpty < 0) firstEmpty = row;
    }
    return firstEmpty >= 0 ? firstEmpty : 0;
}

void IPTCExportFileCartDialog::SetButtonsEnabled(bool enabled) {
    copyToCart_->setEnabled(enabled && !presetPath_.isEmpty());
    remove_->setEnabled(enabled);
}

void IPTCExportFileCartDialog::OnItemChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    // A row losing its selection disables the buttons; a row gaining it enables them again.
    if (!deselected.isEmpty()) SetButtonsEnabled(false);
    for (const QModelIndex& index : selected.indexes()) {
        if (index.row() < 0 || index.row() >= kSlotCount) continue;
        selectedRow_ = index.row();
        SetButtonsEnabled(!exportMode_);
    }
}

void IPTCExportFileCartDialog::OnCopyToCart() {
    const int row = CurrentSelection();
    if (row < 0 || presetPath_.isEmpty() || presetFileName_.isEmpty()) return;
    // A preset that another program edited may hold what no save from here would write.
    // One that cannot be read any more is reported by OK, which copies it.
    for (const Outcome& problem : PresetRules::CheckForCart(presetPath_)) {
        if (problem.Is(Outcome::Problem::Unreadable)) break;
        MessageBox::Error(this, problem.message);
        return;
    }
    StageCopy(rows_[row], presetTimeText_, presetFileName_);
    ShowRow(row);
    list_->resizeColumnToContents(kColumnMark);
    list_->resizeColumnToContents(kColumnTime);
    if (CellWidth(presetFileName_) >= fileNameColumnWidth_) list_->resizeColumnToContents(kColumnFileName);
}

void IPTCExportFileCartDialog::OnRemove() {
    const int row = CurrentSelection();
    if (row < 0) return;
    if (rows_.at(row).fileName.isEmpty()) return;
    StageRemove(rows_[row]);
    ShowRow(row);
    list_->resizeColumnToContents(kColumnMark);
}

void IPTCExportFileCartDialog::OnOK() {
    // The window ends with OK whatever the outcome; a failure leaves the cart partly written and
    // says so while the window is still there to own the message.
    // The copies are checked as the export checks them, so the export need not read them again.
    CartChanges changes;
    for (int row = 0; row < rows_.size(); ++row) {
        if (rows_.at(row).staged) {
            changes.insert(row + 1, rows_.at(row).fileName.isEmpty() ? SlotChange::Remove : SlotChange::Copy);
        }
    }
    const Outcome outcome = ApplyCartChanges(changes, presetPath_, presetFileName_, CardExport::CartEntryCheck());
    if (!outcome.ok()) MessageBox::Error(this, outcome.message);
    accept();
}
