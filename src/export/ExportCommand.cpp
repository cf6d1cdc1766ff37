#include "export/ExportCommand.h"

#include <memory>

#include "card/CardExport.h"
#include "card/LinuxDriveQueries.h"
#include "cart/CartListing.h"
#include "catalogue/Messages.h"
#include "export/IPTCExportDialog.h"
#include "export/IPTCExportFileCartDialog.h"
#include "widgets/MessageBox.h"

namespace ExportCommand {

namespace {

// Where every path of the command after the question ends.
class EndOfExport {
public:
    EndOfExport(const State& state, const IPTCExportFileCartDialog& cart) : state_(state), cart_(cart) {}
    ~EndOfExport() {
        state_.lastCartRow = cart_.SelectedRow();
        state_.exportMode = false;
    }
    EndOfExport(const EndOfExport&) = delete;
    EndOfExport& operator=(const EndOfExport&) = delete;

private:
    const State& state_;
    const IPTCExportFileCartDialog& cart_;
};

}  // namespace

void OnExport(QWidget* owner, const State& state, const DriveQueries* queries) {
    // Going on writes the card without the edits shown: No is the default.
    if (state.unsavedChanges &&
        MessageBox::Show(owner, Messages::kExportUnsaved, MessageBox::Icon::Warning, MessageBox::Buttons::YesNo,
                         MessageBox::Answer::No) != MessageBox::Answer::Yes) {
        return;
    }

    state.exportMode = true;
    IPTCExportFileCartDialog cart(state.currentPresetPath, true, state.lastCartRow, owner);
    const EndOfExport end(state, cart);
    if (cart.exec() != QDialog::Accepted) return;

    // Choosing the drive makes the camera folder: a slot the card must not get is refused first.
    const Outcome checked = CardExport::CheckCartForCard();
    if (!checked) {
        MessageBox::Error(owner, checked.message);
        return;
    }

    // The drive window and the export ask the same queries whether the card is still there.
    std::unique_ptr<DriveQueries> systemDrives;
    if (!queries) {
        systemDrives = std::make_unique<LinuxDriveQueries>();
        queries = systemDrives.get();
    }
    QString root;
    {
        IPTCExportDialog drives(owner, queries);
        if (drives.exec() != QDialog::Accepted) return;
        root = drives.DriveRoot();
    }

    // An empty cart empties the card: the presets already there are named before they go, and
    // Cancel, the default, leaves the card as it is.
    if (!CartStore::ListSlots().anyEntry) {
        const int onCard = CardExport::PresetCountOnCard(root);
        if (onCard > 0 &&
            MessageBox::Show(owner, Messages::ExportEmptyCart(onCard), MessageBox::Icon::Warning,
                             MessageBox::Buttons::OkCancel, MessageBox::Answer::Cancel) != MessageBox::Answer::Ok) {
            return;
        }
    }

    // The same steps as captoria-cli export, so the window and the command line end alike.
    const Outcome outcome = CardExport::ExportCartToCard(root, CardExport::DriveStillMounted(*queries));
    if (!outcome) {
        MessageBox::Error(owner, outcome.message);
        return;
    }
    MessageBox::Information(owner, Messages::kExportCompleted);
}

}  // namespace ExportCommand
