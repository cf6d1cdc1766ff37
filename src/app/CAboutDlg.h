#pragma once

#include <QDialog>
#include <QString>

// The About box: the application icon, the product name with its version, and the maker's
// copyright line. It has no behaviour of its own; OK or Escape closes it.
class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    enum ControlId : int {
        kOkId = 1,
    };

    static const QString kCopyright;

    // "Captoria Ver. " and the product version, major.minor.two-digit.five-digit.
    static QString VersionText();

    explicit CAboutDlg(QWidget* parent = nullptr);
};
