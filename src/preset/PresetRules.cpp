#include "preset/PresetRules.h"

#include <QFileInfo>

#include "base/FileKinds.h"
#include "base/FileWrite.h"
#include "base/PathText.h"
#include "cart/CartStore.h"
#include "catalogue/Messages.h"
#include "xmp/XMPMetaFile.h"

namespace PresetRules {

namespace {

Outcome Problem(Outcome::Problem problem, const QString& message, const QString& path) {
    return Outcome::Failure(problem, message).ForFile(path);
}

}  // namespace

Outcome CheckNameForCart(const QString& path) {
    if (CartStore::IsFitForCart(PathText::FileName(path))) return Outcome::Ok();
    return Problem(Outcome::Problem::NameTooLongForCart, Messages::kLoadNameTooLong, path);
}

Opened Open(XMPMetaFile& document, PresetRecord& record, const QString& path) {
    Opened opened;
    if (const Outcome name = CheckNameForCart(path); !name) opened.notes.append(name);

    const QFileInfo info(path);
    opened.size = info.isFile() ? info.size() : -1;
    opened.photo = !FileKinds::IsPreset(path) && FileKinds::IsPhoto(path);
    opened.read = FileKinds::IsReadable(path) && info.isFile() && record.FillFromFile(document, path);
    if (!opened.read) {
        opened.notes.append(Problem(Outcome::Problem::Unreadable, Messages::CannotRead(path), path));
        return opened;
    }
    if (document.LastLoadHeldNoMetadata()) {
        opened.notes.append(
            Problem(Outcome::Problem::NoMetadata, Messages::NoMetadata(PathText::FileName(path)), path));
    }
    // One note for every field that lost text, so that nobody saves a shortened list unaware.
    const QStringList shortened = record.ShortenedFields();
    if (!shortened.isEmpty()) {
        Outcome note = Problem(Outcome::Problem::FieldsShortened, Messages::ShortenedOnLoad(shortened), path);
        note.fields = shortened;
        opened.notes.append(note);
    }
    // Such items are saved as loaded until their field is changed; then the text is split at every
    // comma, which nobody should do unaware.
    const QStringList withCommas = record.FieldsWithCommaItems();
    if (!withCommas.isEmpty()) {
        Outcome note = Problem(Outcome::Problem::CommaInListItems, Messages::CommaItemsOnLoad(withCommas), path);
        note.fields = withCommas;
        opened.notes.append(note);
    }
    if (!opened.photo && opened.size > kPresetSizeLimit) {
        opened.notes.append(
            Problem(Outcome::Problem::TooLarge, Messages::LoadTooLarge(opened.size), path).WithSize(opened.size));
    }
    return opened;
}

namespace {

// The cart folder test on the path as it is written, its last part taken as a name.
bool IsInCartFolderAsNamed(const QString& path) {
    if (CartStore::IsInsideCart(path)) return true;
    // A link to the cart folder, or to a folder above it, must not let a preset land in a slot.
    const QString folder = QFileInfo(PathText::Folder(path)).canonicalFilePath();
    if (folder.isEmpty()) return false;
    const QString inFolder = PathText::WithTrailingSlash(folder);
    if (CartStore::IsInsideCart(inFolder)) return true;
    const QString cartRoot = QFileInfo(CartStore::CartRoot()).canonicalFilePath();
    return !cartRoot.isEmpty() && inFolder.startsWith(PathText::WithTrailingSlash(cartRoot));
}

}  // namespace

bool IsInCartFolder(const QString& path) {
    if (IsInCartFolderAsNamed(path)) return true;
    // A save writes through a link at the file the link ends at; a link out here to a slot's
    // preset must not let a save change the slot.
    const std::optional<QString> written = FileWrite::ResolvedTarget(path);
    return written && (*written != QFileInfo(path).absoluteFilePath() && IsInCartFolderAsNamed(*written));
}

Outcome SavePlan::Find(Outcome::Problem problem) const {
    for (const Outcome& obstacle : obstacles) {
        if (obstacle.problem == problem) return obstacle;
    }
    return Outcome::Ok();
}

SavePlan PlanSave(const PresetRecord& record, const QString& chosen) {
    SavePlan plan;
    plan.target = XMPMetaFile::TargetPathFor(chosen);
    if (IsInCartFolder(plan.target)) {
        plan.refusals.append(Problem(Outcome::Problem::InsideCart, Messages::kSaveInCart, plan.target));
        return plan;
    }
    if (!CartStore::IsFitForCart(PathText::FileName(plan.target))) {
        plan.obstacles.append(Problem(Outcome::Problem::NameTooLong, Messages::kSaveNameTooLong, plan.target));
    }
    const QString name = PathText::FileName(plan.target);
    if (plan.target != chosen) {
        // No text of its own: the window asks about the file written, captoria-cli says it its way.
        plan.obstacles.append(Problem(Outcome::Problem::OtherExtension, QString(), plan.target));
    }
    if (!QFileInfo::exists(plan.target)) return plan;
    plan.obstacles.append(Problem(Outcome::Problem::FileExists, Messages::ReplaceConfirm(name), plan.target));
    // Another program's file may hold properties that a preset has no field for.
    if (const int lost = record.PropertiesLostFrom(plan.target); lost > 0) {
        plan.obstacles.append(
            Problem(Outcome::Problem::LosesProperties, Messages::ReplaceLosesProperties(name, lost), plan.target)
                .WithCount(lost));
    }
    return plan;
}

Outcome Save(XMPMetaFile& document, const PresetRecord& record, const QString& path) {
    const Outcome checked = record.ValidateBeforeSave(document);
    if (!checked) return checked;
    return record.WriteToFile(document, path);
}

Outcomes CheckForCart(const QString& path) {
    Outcomes problems;
    if (const Outcome name = CheckNameForCart(path); !name) problems.append(name);
    // What another program wrote may not pass the checks that every save from here passes.
    const Outcome checked = PresetRecord::CheckPresetFile(path);
    if (!checked) problems.append(checked);
    return problems;
}

}  // namespace PresetRules
