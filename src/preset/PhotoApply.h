#pragma once

#include <QString>
#include <memory>

#include "base/Outcome.h"
#include "xmp/PresetRecord.h"

class XMPMetaFile;

// Applying a preset's values to photos already taken. A JPEG, TIFF, PNG or DNG takes them into its
// own XMP packet (its IIM block, where it has one, kept in step); any other raw file is never
// written, and the values go into the sidecar "NAME.xmp" beside it, merged into what that holds.
// Each photo is written as a whole new file beside it, flushed and renamed over the original, so
// that a killed process, a full disk or a pulled card leaves it as it was or wholly updated.
class PhotoApply {
public:
    PhotoApply();
    ~PhotoApply();
    PhotoApply(const PhotoApply&) = delete;
    PhotoApply& operator=(const PhotoApply&) = delete;

    // Takes the values of `record` for every Apply that follows, after the checks of Save (the
    // first failure: NotUsAscii, NotADate, CutOff, SaveFailed); nothing can be applied until a
    // Prepare succeeded.
    Outcome Prepare(const PresetRecord& record, ApplyMode mode);

    // The file the values of `photo` go into: the photo itself, or the sidecar beside a raw file.
    static QString TargetFor(const QString& photo);

    // Applies the prepared values to one photo. Ok, or an outcome that names the photo (`file`)
    // and why it was left as it was (its `message`, with `error` where the system gave one).
    Outcome Apply(const QString& photo);

private:
    Outcome ApplyToSidecar(const QString& photo);
    Outcome ApplyToPhoto(const QString& photo);

    struct State;
    std::unique_ptr<State> s_;
};
