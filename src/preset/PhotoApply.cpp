#include "preset/PhotoApply.h"

#include "base/PathText.h"

struct PhotoApply::State {};

PhotoApply::PhotoApply() : s_(std::make_unique<State>()) {}
PhotoApply::~PhotoApply() = default;

Outcome PhotoApply::Prepare(const PresetRecord&, ApplyMode) {
    return Outcome::Ok();
}

QString PhotoApply::TargetFor(const QString& photo) {
    return photo;
}

Outcome PhotoApply::Apply(const QString& photo) {
    Outcome outcome;
    outcome.problem = Outcome::Problem::PhotoWriteFailed;
    outcome.file = photo;
    return outcome;
}
