#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "base/Outcome.h"
#include "widgets/MessageBox.h"

class PhotoApply;
class QProgressDialog;
class QWidget;

// Applies a prepared preset to the photos the user chose, one after another, under a progress
// window with Cancel, and says how it went. The window stays responsive between photos; Cancel stops
// before the next photo, so the photos done stay done and the rest are not touched.
class ApplyPhotosRun : public QObject {
    Q_OBJECT

public:
    // What a run did, in the order the photos were chosen.
    struct Result {
        int chosen = 0;     // photos asked for
        int applied = 0;    // photos (or their sidecars) written
        int sidecars = 0;   // of those, raw photos whose values went into a sidecar
        Outcomes failures;  // the photos left as they were, each with why
        bool cancelled = false;

        int Reached() const { return applied + static_cast<int>(failures.size()); }
    };

    // `applier` must have been prepared; it and `owner` outlive the run.
    ApplyPhotosRun(PhotoApply& applier, const QStringList& photos, QWidget* owner);
    ~ApplyPhotosRun() override;

    // Applies to every photo until the last or a Cancel. The progress window closes before it returns.
    Result Run();

    // The progress window while Run is under way; nullptr before and after.
    QProgressDialog* Progress() const;

    // How many photos left as they were the summary's own text names; a longer list goes whole
    // into its details, where it scrolls, so that the box still fits the screen.
    static constexpr int kFailuresInText = 12;

    // The closing summary of `result`: its text, its details (empty unless more than
    // kFailuresInText photos failed), and the icon that goes with it (Warning when a photo failed).
    static QString SummaryText(const Result& result);
    static QString SummaryDetails(const Result& result);
    static MessageBox::Icon SummaryIcon(const Result& result);

signals:
    // One photo is done with (applied or left as it was); `index` counts from 0.
    void PhotoFinished(int index, const Outcome& outcome);

private:
    PhotoApply& applier_;
    QStringList photos_;
    QPointer<QWidget> owner_;
    QPointer<QProgressDialog> progress_;
};
