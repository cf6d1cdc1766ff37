#include "app/ApplyPhotosRun.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QProgressDialog>
#include <memory>

#include "base/PathText.h"
#include "catalogue/Messages.h"
#include "preset/PhotoApply.h"

ApplyPhotosRun::ApplyPhotosRun(PhotoApply& applier, const QStringList& photos, QWidget* owner)
    : applier_(applier), photos_(photos), owner_(owner) {}

ApplyPhotosRun::~ApplyPhotosRun() = default;

QProgressDialog* ApplyPhotosRun::Progress() const {
    return progress_.data();
}

ApplyPhotosRun::Result ApplyPhotosRun::Run() {
    Result result;
    result.chosen = static_cast<int>(photos_.size());

    const QString label = Messages::ApplyProgress(result.chosen);
    const auto progress =
        std::make_unique<QProgressDialog>(label, Messages::kApplyCancel, 0, result.chosen, owner_.data());
    progress->setWindowTitle(Messages::kApplyTitle);
    progress->setAccessibleName(Messages::kApplyTitle);
    progress->setAccessibleDescription(label);
    // The dialog's own bar has no name, and a screen reader announces it as a bare percentage.
    auto* bar = new QProgressBar(progress.get());
    bar->setAccessibleName(label);
    progress->setBar(bar);
    progress->setRange(0, result.chosen);
    // The window must not be used while its preset goes out: the progress window is modal to it.
    progress->setWindowModality(Qt::WindowModal);
    // A busy cursor alone gives no Cancel: the window comes at once, even for one photo.
    progress->setMinimumDuration(0);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setValue(0);
    progress_ = progress.get();

    for (int i = 0; i < result.chosen; ++i) {
        // Cancel is seen between photos only: the photo under way is finished, never cut short.
        QCoreApplication::processEvents();
        if (progress->wasCanceled()) {
            result.cancelled = true;
            break;
        }
        const QString& photo = photos_.at(i);
        Outcome outcome = applier_.Apply(photo);
        if (outcome) {
            ++result.applied;
            if (PhotoApply::TargetFor(photo) != photo) ++result.sidecars;
        } else {
            if (outcome.file.isEmpty()) outcome.file = photo;
            result.failures.append(outcome);
        }
        emit PhotoFinished(i, outcome);
        progress->setValue(i + 1);
    }
    progress_ = nullptr;
    progress->close();
    return result;
}

namespace {

// A line per photo left as it was: its file name and why. The window shows the applier's message as
// it stands, as it does every other Outcome's; one that names the photo itself is the whole line.
QStringList FailureLines(const ApplyPhotosRun::Result& result) {
    QStringList lines;
    for (const Outcome& failure : result.failures) {
        const QString name = PathText::FileName(failure.file);
        QString reason = failure.message;
        if (!name.isEmpty() && reason.contains(name)) {
            lines << reason;
            continue;
        }
        if (reason.isEmpty()) reason = failure.Cause();
        if (reason.isEmpty()) reason = Messages::kApplyNoReason;
        lines << Messages::ApplyFailedPhoto(name, reason);
    }
    return lines;
}

}  // namespace

QString ApplyPhotosRun::SummaryText(const Result& result) {
    QStringList parts;
    if (result.applied == result.chosen)
        parts << Messages::ApplyDone(result.applied);
    else
        parts << Messages::ApplyDoneSome(result.applied, result.chosen);
    if (result.cancelled) parts << Messages::ApplyCancelled(result.chosen - result.Reached(), result.chosen);
    if (result.sidecars > 0) parts << Messages::ApplySidecars(result.sidecars);

    QString text = parts.join(QLatin1Char('\n'));
    if (!result.failures.isEmpty()) {
        QStringList lines = FailureLines(result);
        if (lines.size() > kFailuresInText) {
            const int more = static_cast<int>(lines.size()) - kFailuresInText;
            lines = lines.mid(0, kFailuresInText);
            lines << Messages::ApplyFailedMore(more);
        }
        text += QStringLiteral("\n\n") + Messages::kApplyFailedList + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
    }
    return text;
}

QString ApplyPhotosRun::SummaryDetails(const Result& result) {
    if (result.failures.size() <= kFailuresInText) return QString();
    return Messages::kApplyFailedList + QLatin1Char('\n') + FailureLines(result).join(QLatin1Char('\n'));
}

MessageBox::Icon ApplyPhotosRun::SummaryIcon(const Result& result) {
    return result.failures.isEmpty() ? MessageBox::Icon::Information : MessageBox::Icon::Warning;
}
