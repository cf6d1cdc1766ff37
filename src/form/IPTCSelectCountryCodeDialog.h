#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QListWidget;

// The country/region picker: a modal list of the country table that starts at the entry whose code
// the field already holds. OK hands back the chosen entry's code; "(none)" stands for no code.
class IPTCSelectCountryCodeDialog : public QDialog {
    Q_OBJECT

public:
    // Control ids of the window.
    enum : int { kCodeDisplayId = 1051, kListId = 1052 };

    IPTCSelectCountryCodeDialog(QWidget* owner, const QString& initialCode);

    // The code shown in the code display and returned on OK (empty for "(none)").
    QString CurrentCode() const { return currentCode_; }

    // Runs the picker over the text of `field`, owned by `owner`'s window, and on OK replaces the
    // field's text with the chosen code. The field's own change notification then reports the edit.
    // Returns whether the picker ended with OK.
    static bool Pick(QLineEdit* field, QWidget* owner);

private:
    void OnSelectionChanged(int row);

    QLabel* codeDisplay_ = nullptr;
    QListWidget* list_ = nullptr;
    QString currentCode_;
};
