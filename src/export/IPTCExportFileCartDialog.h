#pragma once

#include <QDateTime>
#include <QDialog>
#include <QFont>
#include <QString>
#include <QVector>

class QItemSelection;
class QLabel;
class QPushButton;
class QTableWidget;

// The cart window: the 20 slots as they are on disk, where the current preset is copied into slots
// and slots are emptied. Changes are staged in the window's rows, which the list shows, and written
// only by OK. In export mode the same list is shown for confirmation only, and OK reads "Export".
class IPTCExportFileCartDialog : public QDialog {
    Q_OBJECT

public:
    // Control ids of the window's layout.
    static constexpr int kIdOk = 1;
    static constexpr int kIdCancel = 2;
    static constexpr int kIdList = 1020;
    static constexpr int kIdPresetName = 1021;
    static constexpr int kIdFileNameLabel = 1022;
    static constexpr int kIdNote = 1023;
    static constexpr int kIdCopyToCart = 1075;
    static constexpr int kIdRemove = 1076;

    // List columns.
    static constexpr int kColumnMark = 0;
    static constexpr int kColumnNumber = 1;
    static constexpr int kColumnTime = 2;
    static constexpr int kColumnFileName = 3;

    // One row of the list, row i for slot i + 1.
    struct CartRow {
        bool staged = false;  // a change waiting for OK; the list marks the row with "*"
        QString timeText;     // TimeText of the slot's entry, or empty
        QString fileName;     // empty for an empty slot
    };
    using CartRows = QVector<CartRow>;

    // A file's last-write time in local time as the list shows it, "yyyy/MM/dd HH:mm"; empty for
    // an invalid time.
    static QString TimeText(const QDateTime& time);

    // The row to select for copying the preset named `presetFileName`: the slot that already holds a
    // file of that name, else the first empty slot, else slot 1.
    static int RowForPreset(const QString& presetFileName);

    // `presetPath` is the saved preset that Copy to Cart copies; empty when the form holds none, and
    // then Copy to Cart stays disabled and its tooltip says why. `initialRow` (0 to 19) is the
    // row selected when the window opens, normally the one selected the last time.
    IPTCExportFileCartDialog(const QString& presetPath, bool exportMode, int initialRow, QWidget* parent = nullptr);

    // The row selected last, for the next opening; valid after the window has closed.
    int SelectedRow() const { return selectedRow_; }

    // The 20 rows as the list shows them, staged changes included.
    const CartRows& Rows() const { return rows_; }

    bool IsExportMode() const { return exportMode_; }

private:
    void BuildLayout();
    void FillList();
    void SizeColumns(bool anyEntry, int widestFileName);
    void OnItemChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void OnCopyToCart();
    void OnRemove();
    void OnOK();
    void SetButtonsEnabled(bool enabled);
    int CurrentSelection() const;
    int ListClientWidth() const;
    int CellWidth(const QString& text) const;
    void ShowRow(int row);

    CartRows rows_;
    QString presetPath_;
    QString presetFileName_;
    QString presetTimeText_;
    bool exportMode_ = false;
    int selectedRow_ = 0;
    int fileNameColumnWidth_ = 0;
    QFont titleFont_;

    QLabel* title_ = nullptr;
    QLabel* presetName_ = nullptr;
    QPushButton* copyToCart_ = nullptr;
    QPushButton* remove_ = nullptr;
    QTableWidget* list_ = nullptr;
    QLabel* note_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* ok_ = nullptr;
};
