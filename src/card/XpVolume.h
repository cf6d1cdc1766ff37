#pragma once

#include <QString>
#include <functional>

#include "card/DriveQueries.h"

// A drive as the user sees it in the drive window.
class XpVolume {
public:
    // Pauses between attempts at the display name; tests pass one that only records.
    using Wait = std::function<void(int milliseconds)>;

    static constexpr int kNameAttempts = 10;
    static constexpr int kNameRetryMilliseconds = 100;

    XpVolume(const DriveQueries& queries, QString root, Wait wait = {});

    const QString& Root() const { return root_; }

    // The name the desktop shows for the drive. A drive that has only just been mounted may not
    // have its name yet, so while the answer is the bare root text it asks again, 100 ms apart, up
    // to 10 times; after that the root text is the name.
    QString GetDisplayName() const;

private:
    const DriveQueries& queries_;
    QString root_;
    Wait wait_;
};
