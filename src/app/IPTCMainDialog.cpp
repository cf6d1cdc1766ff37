#include "app/IPTCMainDialog.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QStyle>
#include <QWheelEvent>
#include <climits>
#include <optional>
#include <utility>

#include "BuildSettings.h"
#include "app/ApplyModeDialog.h"
#include "app/ApplyPhotosRun.h"
#include "app/CAboutDlg.h"
#include "app/IPTCLicenseDialog.h"
#include "app/SaveSuggestion.h"
#include "app/UpdateCheck.h"
#include "base/FileKinds.h"
#include "base/PathText.h"
#include "cart/CartStore.h"
#include "catalogue/FieldIds.h"
#include "catalogue/Messages.h"
#include "export/ExportCommand.h"
#include "export/IPTCExportFileCartDialog.h"
#include "form/FormLayout.h"
#include "form/IPTCEditViewDialog.h"
#include "preset/PhotoApply.h"
#include "preset/PresetRules.h"
#include "widgets/ControlLookup.h"
#include "widgets/DialogUnits.h"
#include "widgets/EnterKey.h"
#include "widgets/FileDialog.h"
#include "widgets/MessageBox.h"
#include "widgets/Shell.h"

namespace {

constexpr int kWheelNotch = 120;

const QString kPresetFilter = QStringLiteral("XMP file(*.xmp)");
// Photos: the Open dialog's second filter, whose metadata makes a new preset; and what Apply to
// Photos offers, every common raw kind too (their values go into a sidecar).
const QString kPhotoFilter = QStringLiteral("Photo(") + FileKinds::PhotoPatterns() + QLatin1Char(')');
const QString kApplyFilter = QStringLiteral("Photo(") + FileKinds::ValuePatterns() + QLatin1Char(')');
const QString kOpenFilter = kPresetFilter + QStringLiteral(";;") + kPhotoFilter;
const QString kPresetSuffix = QStringLiteral("xmp");

}  // namespace

IPTCMainDialog::IPTCMainDialog(const QString& commandLinePath, int fullScreenClientHeight, QWidget* parent,
                               const DriveQueries* driveQueries)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      driveQueries_(driveQueries),
      commandLinePath_(commandLinePath) {
    {
        const QSettings settings{QString::fromLatin1(kSettingsOrganization), QString::fromLatin1(kSettingsApplication)};
        defaultFolder_ = SaveSuggestion::StartFolder(settings.value(QLatin1String(kLastFolderKey)).toString());
        photoFolder_ = settings.value(QLatin1String(kLastPhotoFolderKey)).toString();
    }

    setWindowTitle(Messages::kCaption);
    CreateControls();

    CreateWindowMenu();

    appIcon_ = QApplication::windowIcon();
    setWindowIcon(appIcon_);

    clearButton_->setToolTip(QStringLiteral("Clear all fields"));
    openButton_->setToolTip(QStringLiteral("Load IPTC metadata from an XMP file"));
    cartButton_->setToolTip(QStringLiteral("Copy multiple preset files to the Cart before exporting."));
    updatesButton_->setToolTip(QStringLiteral("A newer version of this application is available"));
    saveCartButton_->setToolTip(QStringLiteral("Save IPTC metadata to an XMP file"));
    exportButton_->setToolTip(QStringLiteral("Export the IPTC metadata to a memory card for transfer to camera"));

    form_->SetUp();
    form_->show();
    scrollRange_ = form_->ContentOverflow() + kScrollPage;
    // Building the form is not an edit; only what happens from here on reports to this window.
    connect(form_, &IPTCEditViewDialog::Modified, this, &IPTCMainDialog::MarkModified);

    const int clientHeight = fullScreenClientHeight > 0 ? fullScreenClientHeight : PrimaryFullScreenClientHeight();
    FitToScreen(clientHeight);
    RestoreGeometry(clientHeight);

    scrollBar_->setMinimum(0);
    scrollBar_->setMaximum(qMax(0, ScrollTop()));
    scrollBar_->setPageStep(kScrollPage);
    scrollBar_->setSingleStep(kScrollPage);
    scrollBar_->setValue(0);

    // Setting up the network and its TLS library is no part of opening the window.
    QMetaObject::invokeMethod(this, &IPTCMainDialog::StartUpdateCheckWhenReady, Qt::QueuedConnection);

    SetCartState(false);

    if (FileKinds::IsPreset(commandLinePath_)) {
        // A path typed in a terminal is relative to where it was typed; the cart copies it later.
        const QString path = QDir::isRelativePath(commandLinePath_) ? QDir::current().absoluteFilePath(commandLinePath_)
                                                                    : commandLinePath_;
        // A box about a file the user has not seen a window for yet would stand alone on the
        // screen; the confirmation asks before the window shows, the rest waits for it.
        const QScopedValueRollback<bool> hold(holdLoadMessages_, true);
        LoadPresetFile(path);
    }
}

IPTCMainDialog::~IPTCMainDialog() {
    qApp->removeEventFilter(this);
    delete form_;
    form_ = nullptr;
    // A probe still under way is dropped, not waited for: the worker ends on its own.
    emit StopUpdateCheck();
}

void IPTCMainDialog::CreateControls() {
    const DialogUnits units;
    designSize_ = units.Size(545, 351);
    stripBand_ = designSize_.height() - units.Y(313);
    // The layout's width is the least the form needs; taller and wider are the user's choice.
    setMinimumSize(designSize_.width(), qMin(designSize_.height(), stripBand_ + units.Y(60)));
    resize(designSize_);
    if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().topLeft());

    // Creation order is the keyboard order of the layout.
    const auto makeButton = [&](const QString& text, int id, int x) {
        auto* button = new QPushButton(text, this);
        units.Place(button, id, x, 324, 59, 17);
        // Enter presses the focused button only (see EnterKey).
        button->setAutoDefault(false);
        return button;
    };
    clearButton_ = makeButton(QStringLiteral("Clear"), kClearId, 4);
    openButton_ = makeButton(QStringLiteral("Open"), kOpenId, 111);
    cartButton_ = makeButton(QStringLiteral("Cart"), kCartId, 179);
    updatesButton_ = makeButton(QStringLiteral("Updates"), kUpdatesId, 248);
    saveCartButton_ = makeButton(QStringLiteral("Save/Cart"), kSaveCartId, 402);
    exportButton_ = makeButton(QStringLiteral("Export"), kExportId, 482);
    updatesButton_->hide();

    scrollBar_ = new QScrollBar(Qt::Vertical, this);
    units.Place(scrollBar_, kScrollBarId, 535, 0, 10, 313);

    form_ = new IPTCEditViewDialog(this);
    units.Place(form_, -1, 0, 0, 535, 313);

    connect(clearButton_, &QPushButton::clicked, this, &IPTCMainDialog::OnClear);
    connect(openButton_, &QPushButton::clicked, this, &IPTCMainDialog::OnOpen);
    connect(cartButton_, &QPushButton::clicked, this, &IPTCMainDialog::OnCart);
    connect(updatesButton_, &QPushButton::clicked, this, &IPTCMainDialog::OnUpdates);
    connect(saveCartButton_, &QPushButton::clicked, this, &IPTCMainDialog::OnSaveCart);
    connect(exportButton_, &QPushButton::clicked, this, &IPTCMainDialog::OnExport);

    connect(scrollBar_, &QAbstractSlider::actionTriggered, this, [this](int action) {
        int code = -1;
        switch (action) {
            case QAbstractSlider::SliderSingleStepSub:
                code = kLineUp;
                break;
            case QAbstractSlider::SliderSingleStepAdd:
                code = kLineDown;
                break;
            case QAbstractSlider::SliderPageStepSub:
                code = kPageUp;
                break;
            case QAbstractSlider::SliderPageStepAdd:
                code = kPageDown;
                break;
            case QAbstractSlider::SliderMove:
                code = kThumbTrack;
                break;
            default:
                break;
        }
        // The bar has already moved its slider by its own rule; ours replaces it before it applies.
        const int position = NewScrollPosition(code, scrollBar_->sliderPosition());
        MoveContentTo(position);
        scrollBar_->setSliderPosition(position);
    });

    // The form's requests are handled before it goes on, as a window message sent to us would be.
    connect(
        form_, &IPTCEditViewDialog::OpenPresetRequest, this, [this](const QString& path) { LoadPresetFile(path); },
        Qt::DirectConnection);
    connect(
        form_, &IPTCEditViewDialog::ScrollByRequest, this, [this](int pixels) { OnVScroll(kRelativeMove, pixels); },
        Qt::DirectConnection);

    // The wheel rule sees every turn over the form, before the control under the pointer does.
    qApp->installEventFilter(this);
}

void IPTCMainDialog::CreateWindowMenu() {
    windowMenu_ = new QMenu(this);
    QAction* close = windowMenu_->addAction(QStringLiteral("&Close"));
    connect(close, &QAction::triggered, this, &QWidget::close);
    const auto addEntry = [this](const QString& text, int id, bool separator) {
        if (separator) windowMenu_->addSeparator();
        QAction* action = windowMenu_->addAction(text);
        action->setData(id);
        connect(action, &QAction::triggered, this, [this, id] { OnSysCommand(id); });
    };
    addEntry(Messages::kApplyMenuEntry, kMenuApplyToPhotos, true);
    addEntry(QStringLiteral("&Help"), kMenuHelp, true);
    addEntry(QStringLiteral("&Software License Agreement"), kMenuLicenseAgreement, true);
    addEntry(QStringLiteral("&Licensing Info"), kMenuLicensingInfo, false);
    addEntry(QStringLiteral("&About Captoria..."), kMenuAbout, true);

    // The window manager owns the real system menu; Alt+Space opens ours instead.
    auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
    connect(shortcut, &QShortcut::activated, this, [this] { windowMenu_->popup(mapToGlobal(QPoint(0, 0))); });
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, [this] { OnSysCommand(kMenuHelp); });

    // The usual keys of a document window. Each acts as its button does, and only while it is enabled.
    const auto pressOnKey = [this](const QKeySequence& keys, QPushButton* button) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, button, [button] {
            if (button->isEnabled() && button->isVisible()) button->click();
        });
    };
    pressOnKey(QKeySequence(Qt::CTRL | Qt::Key_O), openButton_);
    pressOnKey(QKeySequence(Qt::CTRL | Qt::Key_S), saveCartButton_);
    auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    connect(quit, &QShortcut::activated, this, &QWidget::close);
}

void IPTCMainDialog::StartUpdateCheckWhenReady() {
    if (isVisible()) {
        updateCheckAfterPaint_ = true;
        update();
        return;
    }
    StartUpdateCheck();
}

bool IPTCMainDialog::event(QEvent* event) {
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::Paint && updateCheckAfterPaint_) {
        updateCheckAfterPaint_ = false;
        // Queued behind what the paint left to do.
        QMetaObject::invokeMethod(this, &IPTCMainDialog::StartUpdateCheck, Qt::QueuedConnection);
    }
    return handled;
}

void IPTCMainDialog::StartUpdateCheck() {
    auto* check = new UpdateCheck(UpdateCheck::WindowSettings());
    // Made while the check still lives here; once it runs on its worker they are queued both ways:
    // the announcement reaches the window on the window's thread, the window's end the check on its own.
    connect(check, &UpdateCheck::Announced, this, [this](const QString& address) {
        SetUpdateUrl(address);
        ShowUpdatesButton();
    });
    connect(check, &UpdateCheck::Finished, this, &IPTCMainDialog::UpdateCheckFinished);
    connect(this, &IPTCMainDialog::StopUpdateCheck, check, &UpdateCheck::Stop);
    UpdateCheck::RunOnWorker(check);
}

int IPTCMainDialog::PrimaryFullScreenClientHeight() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return INT_MAX;
    // The window manager adds a title bar above the client area; it must fit in the work area too.
    return screen->availableGeometry().height() - QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
}

void IPTCMainDialog::FitToScreen(int fullScreenClientHeight) {
    // The window stands at the top of the work area, so its bottom edge is its height.
    if (height() <= fullScreenClientHeight) return;
    resize(width(), qMax(minimumHeight(), fullScreenClientHeight));
    ArrangeForSize();
}

void IPTCMainDialog::RestoreGeometry(int fullScreenClientHeight) {
    const QSettings settings{QString::fromLatin1(kSettingsOrganization), QString::fromLatin1(kSettingsApplication)};
    const QRect saved = settings.value(QLatin1String(kGeometryKey)).toRect();
    if (!saved.isValid() || saved.width() < minimumWidth() || saved.height() < minimumHeight()) return;
    const QScreen* screen = QGuiApplication::screenAt(saved.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    // A size that no longer fits (a smaller screen, a lower resolution) is fitted as at first start.
    if (saved.height() > fullScreenClientHeight ||
        (area.isValid() && saved.width() > qMax(area.width(), designSize_.width())))
        return;
    resize(saved.size());
    if (!area.isValid() || area.contains(saved.topLeft())) move(saved.topLeft());
    if (settings.value(QLatin1String(kMaximizedKey)).toBool()) setWindowState(windowState() | Qt::WindowMaximized);
    ArrangeForSize();
}

void IPTCMainDialog::ArrangeForSize() {
    if (!form_ || !scrollBar_ || !clearButton_) return;
    const int formHeight = qMax(1, height() - stripBand_);
    const int barWidth = scrollBar_->width();
    form_->setGeometry(0, 0, width() - barWidth, formHeight);
    scrollBar_->setGeometry(width() - barWidth, 0, barWidth, formHeight);

    // The strip sits centred in the band below the form; the right-hand buttons keep to the right edge.
    const int y = (height() - formHeight) / 2 - clearButton_->height() / 2 + formHeight;
    const int shift = width() - designSize_.width();
    const DialogUnits units;
    for (QPushButton* button : {clearButton_, openButton_, cartButton_, updatesButton_}) button->move(button->x(), y);
    saveCartButton_->move(units.X(402) + shift, y);
    exportButton_->move(units.X(482) + shift, y);

    FormLayout* content = form_->Layout();
    if (!content) return;
    // The content keeps the layout's width, centred in a wider window.
    const int left = qMax(0, (form_->width() - content->width()) / 2);
    content->move(left, content->y());
    scrollRange_ = content->height() - formHeight + kScrollPage;
    scrollBar_->setMaximum(qMax(0, ScrollTop()));
    scrollBar_->setPageStep(kScrollPage);
    // A taller window may show the end of the content: keep the scroll position within the new range.
    const int position = qBound(0, scrollBar_->value(), qMax(0, ScrollTop()));
    content->move(left, -position);
    scrollBar_->setValue(position);
}

QString IPTCMainDialog::TitleFor(const QString& path) {
    QString name = PathText::FileName(PathText::WithoutTrailingSlash(path));
    if (name.size() > kTitleNameLimit)
        name = PresetRecord::CutToLength(name, kTitleNameLimit - 3) + QStringLiteral("...");
    return name + QStringLiteral(" - ") + Messages::kCaption;
}

void IPTCMainDialog::UpdateTitle(const QString& path) {
    setWindowTitle(TitleFor(path));
}

void IPTCMainDialog::SetCartState(bool presetInCartReach) {
    presetInCartReach_ = presetInCartReach;
    saveCartButton_->setEnabled(!presetInCartReach);
}

void IPTCMainDialog::RememberFolder(const QString& folder) {
    defaultFolder_ = folder;
    QSettings settings{QString::fromLatin1(kSettingsOrganization), QString::fromLatin1(kSettingsApplication)};
    settings.setValue(QLatin1String(kLastFolderKey), folder);
}

void IPTCMainDialog::MarkModified() {
    if (ignoreEdits_) return;
    unsavedChanges_ = true;
    SetCartState(false);
}

// ---- Open, Save/Cart, Clear ----

void IPTCMainDialog::OnOpen() {
    const QString path = FileDialog::GetOpenFileName(this, defaultFolder_, kOpenFilter);
    if (path.isEmpty()) return;
    LoadPresetFile(path);
}

bool IPTCMainDialog::LoadPresetFile(const QString& path) {
    if (MessageBox::Show(this, Messages::kLoadConfirm, MessageBox::Icon::Information, MessageBox::Buttons::OkCancel) !=
        MessageBox::Answer::Ok)
        return false;

    currentProbePath_ = CartStore::CartProbePath(PathText::FileName(path));
    {
        const QScopedValueRollback<bool> quiet(ignoreEdits_, true);
        form_->ClearForm();
    }
    PresetRecord record;
    const PresetRules::Opened opened = PresetRules::Open(form_->Document(), record, path);
    if (opened.read) {
        const QScopedValueRollback<bool> quiet(ignoreEdits_, true);
        form_->FromRecord(record);
    }
    if (opened.read)
        RememberFolder(PathText::Folder(path));
    else
        defaultFolder_.clear();
    for (const Outcome& note : opened.notes) {
        LoadMessage(note.Is(Outcome::Problem::Unreadable) ? MessageBox::Icon::Error : MessageBox::Icon::Warning,
                    note.message);
    }
    if (!opened.read) return false;

    if (opened.photo) {
        // A photo's metadata becomes a new preset that is not saved yet: Save asks for a name,
        // and nothing is ever written into the photo.
        form_->SetDataSize(-1);
        setWindowTitle(Messages::kCaption);
        currentPresetPath_.clear();
        unsavedChanges_ = true;
        SetCartState(false);
        return true;
    }
    form_->SetDataSize(opened.size);
    UpdateTitle(path);
    currentPresetPath_ = path;
    unsavedChanges_ = false;
    SetCartState(opened.Exportable());
    return true;
}

void IPTCMainDialog::LoadMessage(MessageBox::Icon icon, const QString& text) {
    if (holdLoadMessages_)
        heldMessages_.append({icon, text});
    else
        MessageBox::Show(this, text, icon, MessageBox::Buttons::Ok);
}

void IPTCMainDialog::ShowHeldMessages() {
    const QList<QPair<MessageBox::Icon, QString>> messages = std::exchange(heldMessages_, {});
    for (const auto& [icon, text] : messages) MessageBox::Show(this, text, icon, MessageBox::Buttons::Ok);
}

bool IPTCMainDialog::Confirm(const Outcome& question) {
    return MessageBox::Show(this, question.message, MessageBox::Icon::Warning, MessageBox::Buttons::YesNo,
                            MessageBox::Answer::No) == MessageBox::Answer::Yes;
}

void IPTCMainDialog::OnSaveCart() {
    if (!form_->ValidateBeforeSave()) return;
    const QString chosen =
        FileDialog::GetSaveFileName(this, defaultFolder_, kPresetFilter, kPresetSuffix,
                                    SaveSuggestion::FileNameFor(form_->ToRecord().Text(FieldId::kPresetName)));
    if (chosen.isEmpty()) return;

    // The preset is always written with the ".xmp" extension; everything below, and the cart
    // later, works on the file that is actually written.
    const PresetRules::SavePlan plan = PresetRules::PlanSave(form_->ToRecord(), chosen);
    if (plan.Refused()) {
        MessageBox::Error(this, plan.refusals.first().message);
        return;
    }
    if (plan.Has(Outcome::Problem::NameTooLong)) {
        MessageBox::Error(this, plan.Find(Outcome::Problem::NameTooLong).message);
        return;
    }
    // The save dialog asked about replacing the name typed, not the one written.
    if (plan.Has(Outcome::Problem::OtherExtension) && plan.Has(Outcome::Problem::FileExists) &&
        !Confirm(plan.Find(Outcome::Problem::FileExists)))
        return;
    if (plan.Has(Outcome::Problem::LosesProperties) && !Confirm(plan.Find(Outcome::Problem::LosesProperties))) return;

    const Outcome saved = form_->WriteToFile(plan.target);
    if (!saved) {
        MessageBox::Error(this, saved.message);
        return;
    }

    // The next save starts where this one succeeded, never in a folder that was refused.
    RememberFolder(PathText::Folder(plan.target));
    currentProbePath_ = CartStore::CartProbePath(PathText::FileName(plan.target));
    currentPresetPath_ = plan.target;
    UpdateTitle(plan.target);
    unsavedChanges_ = false;
    SetCartState(true);
    OnCart();
}

void IPTCMainDialog::OnClear() {
    if (MessageBox::Show(this, Messages::kClearConfirm, MessageBox::Icon::Information, MessageBox::Buttons::OkCancel,
                         MessageBox::Answer::Cancel) != MessageBox::Answer::Ok)
        return;
    {
        const QScopedValueRollback<bool> quiet(ignoreEdits_, true);
        form_->ClearForm();
    }
    unsavedChanges_ = true;
    SetCartState(false);
    setWindowTitle(Messages::kCaption);
}

void IPTCMainDialog::OnCart() {
    // The cart copies the file on disk, so only a preset saved as the form shows it can be copied;
    // without one the window still shows the slots and empties them.
    const QString preset = presetInCartReach_ && !unsavedChanges_ ? currentPresetPath_ : QString();
    const int row =
        preset.isEmpty() ? lastCartRow_ : IPTCExportFileCartDialog::RowForPreset(PathText::FileName(preset));
    IPTCExportFileCartDialog cart(preset, false, row, this);
    cart.exec();
    lastCartRow_ = cart.SelectedRow();
}

void IPTCMainDialog::OnExport() {
    ExportCommand::OnExport(this, ExportCommand::State{unsavedChanges_, currentPresetPath_, lastCartRow_, exportMode_},
                            driveQueries_);
}

void IPTCMainDialog::OnApplyToPhotos() {
    // Save's own check and message: a preset that Save refuses goes into no photo either.
    if (!form_->ValidateBeforeSave()) return;
    const PresetRecord record = form_->ToRecord();
    if (record.IsEmpty()) {
        MessageBox::Information(this, Messages::kApplyNothing);
        return;
    }

    // A folder that is gone since the last run starts where the presets do.
    const QString folder = !photoFolder_.isEmpty() && QFileInfo(photoFolder_).isDir() ? photoFolder_ : defaultFolder_;
    const QStringList photos = FileDialog::GetOpenFileNames(this, folder, kApplyFilter, Messages::kApplyTitle);
    if (photos.isEmpty()) return;
    const std::optional<ApplyMode> mode = ApplyModeDialog::Ask(this);
    if (!mode) return;

    PhotoApply applier;
    const Outcome prepared = applier.Prepare(record, *mode);
    if (!prepared) {
        MessageBox::Error(this, prepared.message.isEmpty() ? Messages::kUnableToSave : prepared.message);
        return;
    }
    photoFolder_ = PathText::Folder(photos.first());
    QSettings settings{QString::fromLatin1(kSettingsOrganization), QString::fromLatin1(kSettingsApplication)};
    settings.setValue(QLatin1String(kLastPhotoFolderKey), photoFolder_);

    ApplyPhotosRun run(applier, photos, this);
    const ApplyPhotosRun::Result result = run.Run();
    MessageBox::Show(this, ApplyPhotosRun::SummaryText(result), ApplyPhotosRun::SummaryIcon(result),
                     MessageBox::Buttons::Ok, MessageBox::Answer::Ok, ApplyPhotosRun::SummaryDetails(result));
}

void IPTCMainDialog::OnUpdates() {
    OpenPage(updateUrl_);
}

void IPTCMainDialog::OpenPage(const QString& address) {
    // An address that Shell refuses is no page to send the user to, by hand or otherwise.
    if (Shell::OpenUrl(address) || !Shell::IsWebAddress(address)) return;
    MessageBox::Show(this, Messages::PageNotOpened(address), MessageBox::Icon::Information, MessageBox::Buttons::Ok);
}

void IPTCMainDialog::ShowUpdatesButton() {
    updatesButton_->show();
}

void IPTCMainDialog::OnSysCommand(int id) {
    switch (id & 0xFFF0) {
        case kMenuAbout: {
            CAboutDlg about(this);
            about.exec();
            break;
        }
        case kMenuLicensingInfo: {
            IPTCLicenseDialog notices(this);
            notices.exec();
            break;
        }
        case kMenuHelp:
            OpenPage(QString::fromUtf8(BuildSettings::kHelpUrl));
            break;
        case kMenuLicenseAgreement:
            OpenPage(QString::fromUtf8(BuildSettings::kLicenseUrl));
            break;
        case kMenuApplyToPhotos:
            OnApplyToPhotos();
            break;
        default:
            break;
    }
}

// ---- Scrolling ----

int IPTCMainDialog::ScrollTop() const {
    return scrollRange_ - kScrollPage;
}

int IPTCMainDialog::NewScrollPosition(int code, int value) const {
    const int pos = scrollBar_->value();
    // A form shorter than its window has nothing to scroll, whichever way it is asked.
    const int top = qMax(0, ScrollTop());
    int n = pos;
    switch (code) {
        case kLineUp:
            n = pos - kScrollPage;
            break;
        case kLineDown:
            n = qMin(top, pos + kScrollPage);
            break;
        case kPageUp:
            n = pos - scrollBar_->pageStep();
            break;
        case kPageDown:
            n = qMin(top, pos + scrollBar_->pageStep());
            break;
        case kThumbTrack:
            n = value;
            break;
        case kRelativeMove:
            n = qMin(top, pos + value);
            break;
        default:
            break;
    }
    return qBound(0, n, top);
}

void IPTCMainDialog::MoveContentTo(int position) {
    const int pos = scrollBar_->value();
    if (pos != position) form_->ScrollContent(position - pos);
}

void IPTCMainDialog::OnVScroll(int code, int value) {
    const int position = NewScrollPosition(code, value);
    MoveContentTo(position);
    scrollBar_->setValue(position);
}

bool IPTCMainDialog::HandleWheel(const QPoint& globalPos, int delta) {
    const QRect formRect(form_->mapToGlobal(QPoint(0, 0)), form_->size());
    const QRect barRect(scrollBar_->mapToGlobal(QPoint(0, 0)), scrollBar_->size());
    if (!formRect.contains(globalPos) && !barRect.contains(globalPos)) return false;
    if (delta == -kWheelNotch)
        OnVScroll(kPageDown, 0);
    else if (delta == kWheelNotch)
        OnVScroll(kPageUp, 0);
    return true;
}

bool IPTCMainDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel && watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->angleDelta().y() != 0)
            return HandleWheel(wheel->globalPosition().toPoint(), wheel->angleDelta().y());
    }
    return QDialog::eventFilter(watched, event);
}

// ---- Closing and keys ----

void IPTCMainDialog::reject() {
    // Enter must not throw the edits away: No is the default.
    if (unsavedChanges_ &&
        MessageBox::Show(this, Messages::kExitConfirm, MessageBox::Icon::Warning, MessageBox::Buttons::YesNo,
                         MessageBox::Answer::No) != MessageBox::Answer::Yes)
        return;
    QDialog::reject();
}

void IPTCMainDialog::done(int result) {
    QSettings settings{QString::fromLatin1(kSettingsOrganization), QString::fromLatin1(kSettingsApplication)};
    settings.setValue(QLatin1String(kGeometryKey), QRect(normalGeometry().topLeft(), normalGeometry().size()));
    settings.setValue(QLatin1String(kMaximizedKey), isMaximized());
    QDialog::done(result);
}

void IPTCMainDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    ArrangeForSize();
}

void IPTCMainDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        // Typing starts in the first field, not on a button.
        if (QWidget* name = form_->Layout() ? form_->Layout()->Control(FieldId::kPresetName) : nullptr)
            name->setFocus(Qt::ActiveWindowFocusReason);
    }
    // Queued, so that the boxes come once the window is on the screen.
    if (!heldMessages_.isEmpty())
        QMetaObject::invokeMethod(this, &IPTCMainDialog::ShowHeldMessages, Qt::QueuedConnection);
}

void IPTCMainDialog::keyPressEvent(QKeyEvent* event) {
    // Escape must not end the application; only the close command does, after its question.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    if (EnterKey::PressFocusedButton(event, this)) return;
    QDialog::keyPressEvent(event);
}

void IPTCMainDialog::contextMenuEvent(QContextMenuEvent* event) {
    // Buttons take no context menu of their own; the window menu belongs to the free area only.
    if (qobject_cast<QAbstractButton*>(childAt(event->pos()))) return;
    windowMenu_->popup(event->globalPos());
}
