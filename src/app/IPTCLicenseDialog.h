#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;

// Licensing Info: the copyright and licence notices of the open-source libraries the programs use,
// read from the application's resources into a read-only text box.
class IPTCLicenseDialog : public QDialog {
    Q_OBJECT

public:
    enum ControlId : int {
        kOkId = 1,
        kTextId = 1016,
    };

    // The resource that holds the notices: UTF-8 with a byte-order mark and CR LF line ends.
    static const QString kNoticeResource;

    // The notices decoded from `resource`; the byte-order mark stays as an invisible U+FEFF at the
    // start. Empty when the resource is missing or empty.
    static QString NoticeText(const QString& resource = kNoticeResource);

    explicit IPTCLicenseDialog(QWidget* parent = nullptr);

    QPlainTextEdit* TextBox() const { return text_; }

private:
    QPlainTextEdit* text_ = nullptr;
};
