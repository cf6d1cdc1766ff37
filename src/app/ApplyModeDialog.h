#pragma once

#include <QDialog>
#include <optional>

#include "xmp/PresetRecord.h"

class QRadioButton;

// The question of how a preset's values go into photos that have values of their own: Replace (the
// default, so that Enter keeps it) or Fill. OK takes the choice; Cancel and Escape leave every photo
// as it is.
class ApplyModeDialog : public QDialog {
    Q_OBJECT

public:
    // Control ids, for the keyboard rules and the tests.
    enum ControlId : int {
        kReplaceId = 2101,
        kFillId = 2102,
        kExplanationId = 2103,
        kOkId = 2104,
        kCancelId = 2105,
    };

    explicit ApplyModeDialog(QWidget* parent = nullptr);

    // The mode the radio buttons show.
    ApplyMode Mode() const;

    // Runs the question modally over `owner`; the mode chosen, or none when cancelled.
    static std::optional<ApplyMode> Ask(QWidget* owner);

private:
    QRadioButton* replace_ = nullptr;
    QRadioButton* fill_ = nullptr;
};
