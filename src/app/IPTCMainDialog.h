#pragma once

#include <QDialog>
#include <QIcon>
#include <QList>
#include <QPair>
#include <QString>

#include "base/Outcome.h"
#include "widgets/MessageBox.h"

class DriveQueries;
class IPTCEditViewDialog;
class QAction;
class QMenu;
class QPushButton;
class QScrollBar;

// The main window: the scrolling form, its scroll bar and the strip of command buttons. It owns the
// editing state of the preset and keeps the buttons in step with it. It runs modally for the whole
// life of the application.
class IPTCMainDialog : public QDialog {
    Q_OBJECT

public:
    // Control ids of the window layout.
    enum ControlId : int {
        kSaveCartId = 1008,
        kUpdatesId = 1009,
        kExportId = 1010,
        kClearId = 1011,
        kOpenId = 1012,
        kCartId = 1013,
        kScrollBarId = 1018,
    };

    // Window-menu command ids; compared after masking off the low four bits.
    enum MenuCommand : int {
        kMenuAbout = 16,
        kMenuLicensingInfo = 32,
        kMenuHelp = 48,
        kMenuLicenseAgreement = 64,
        kMenuApplyToPhotos = 80,
    };

    // Vertical-scroll request codes.
    enum ScrollCode : int {
        kLineUp = 0,
        kLineDown = 1,
        kPageUp = 2,
        kPageDown = 3,
        kThumbTrack = 5,
        kRelativeMove = 9,
    };

    static constexpr int kScrollPage = 50;
    static constexpr int kTitleNameLimit = 100;

    // Sets the window up completely: builds the form, fits the window to a screen whose full-screen
    // client height is `fullScreenClientHeight` (-1: the primary screen's) and, when the command line
    // names an ".xmp" file, loads it before the window is first shown. The load's confirmation comes
    // then; what the load reports after it (the file cannot be read, is too large, has a name too
    // long for the cart) waits until the window is on the screen. Export offers the drives that
    // `driveQueries` reports (nullptr: the system's own); they must outlive the window.
    explicit IPTCMainDialog(const QString& commandLinePath, int fullScreenClientHeight = -1, QWidget* parent = nullptr,
                            const DriveQueries* driveQueries = nullptr);
    ~IPTCMainDialog() override;

    // The client height of a maximised window on the primary screen: the work area less a title bar.
    static int PrimaryFullScreenClientHeight();

    // The title for a preset path: its file name (cut to 97 characters and "..." beyond 100), " - ",
    // "Captoria".
    static QString TitleFor(const QString& path);

    // Commands of the button strip.
    void OnOpen();
    void OnSaveCart();
    void OnClear();
    void OnCart();
    void OnExport();
    void OnUpdates();
    // The window menu's Apply to Photos: the preset as the form shows it, saved or not, passes the
    // checks of Save, then goes into the photos the user chooses, as Replace or Fill says.
    void OnApplyToPhotos();

    // Loads a preset into the form after the user confirms. True when the file was loaded.
    bool LoadPresetFile(const QString& path);
    void UpdateTitle(const QString& path);

    // The scroll model: applies a vertical-scroll request with `code` and signed `value`. The window
    // scrolls the form itself rather than through QScrollArea: its bar is the window's own control
    // beside the form, a line step is a page of 50, a wheel notch a page and only a whole notch, and
    // the form asks for a focused control to come in view by the control's rectangle. QScrollArea
    // keeps its bar inside itself, resets the page step to the view's height on every resize, scrolls
    // lines and partial notches on the wheel, and brings a line edit's cursor into view instead.
    void OnVScroll(int code, int value);
    // The wheel rule for the pointer at `globalPos`; true when the window consumed the wheel turn.
    bool HandleWheel(const QPoint& globalPos, int delta);

    // The window menu's commands (the id's low four bits are ignored).
    void OnSysCommand(int id);

    // The update check found a newer version: show the Updates button until the application ends.
    void ShowUpdatesButton();

    // An edit in the form or the structured-entry editor: the preset has unsaved changes, the cart
    // window's Copy to Cart is disabled and Save/Cart enabled. Connected to the form's Modified signal.
    void MarkModified();

    IPTCEditViewDialog* Form() const { return form_; }
    QScrollBar* ScrollBar() const { return scrollBar_; }
    QMenu* WindowMenu() const { return windowMenu_; }

    const QString& CurrentPresetPath() const { return currentPresetPath_; }
    const QString& CurrentProbePath() const { return currentProbePath_; }
    const QString& DefaultFolder() const { return defaultFolder_; }
    const QString& PhotoFolder() const { return photoFolder_; }
    const QString& CommandLinePath() const { return commandLinePath_; }
    bool UnsavedChanges() const { return unsavedChanges_; }
    int LastCartRow() const { return lastCartRow_; }
    bool ExportMode() const { return exportMode_; }
    int ScrollRange() const { return scrollRange_; }
    void SetUpdateUrl(const QString& url) { updateUrl_ = url; }

signals:
    // The update check that the window started is over; `announced` when it showed Updates.
    void UpdateCheckFinished(bool announced);
    // The window is going: a check still under way drops its request.
    void StopUpdateCheck();

public slots:
    // Asks the close question when there are unsaved changes; No keeps the window open.
    void reject() override;

public:
    // Saves the window's place and size for the next start, then closes as QDialog does.
    void done(int result) override;

    // Where the window's place and size are kept between runs: ~/.config/Quvo Corporation/Captoria.conf.
    static constexpr const char* kSettingsOrganization = "Quvo Corporation";
    static constexpr const char* kSettingsApplication = "Captoria";
    static constexpr const char* kGeometryKey = "MainWindow/geometry";
    static constexpr const char* kMaximizedKey = "MainWindow/maximized";
    // The folder of the last preset opened or saved, where the next Open or Save starts.
    static constexpr const char* kLastFolderKey = "MainWindow/lastFolder";
    // The folder of the last photos a preset was applied to; photos seldom live beside presets.
    static constexpr const char* kLastPhotoFolderKey = "MainWindow/lastPhotoFolder";

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void CreateWindowMenu();
    // The update check starts once the window is ready to use: after its first paint when it is on
    // the screen by the time the event loop runs, at once when it is not (a window that is never
    // shown still checks).
    void StartUpdateCheckWhenReady();
    void StartUpdateCheck();
    void FitToScreen(int fullScreenClientHeight);
    // Takes the place and size of the last run when they still fit a screen of this client height.
    void RestoreGeometry(int fullScreenClientHeight);
    // Lays out the form, the scroll bar and the button strip for the window's current size and
    // keeps the scroll model in step with the form's height.
    void ArrangeForSize();
    // Whether the form shows a saved preset that the cart can take; Save/Cart is enabled while not.
    // Cart itself is always enabled.
    void SetCartState(bool presetInCartReach);
    // The folder of a preset just opened or saved: the next dialog starts there, in this run and the next.
    void RememberFolder(const QString& folder);
    // Opens a page in the browser; without one, says so and shows the address to copy.
    void OpenPage(const QString& address);
    // Asks the question of a save's plan, No being the default; true for Yes.
    bool Confirm(const Outcome& question);
    // A message of the load: shown at once, or kept for the window's first showing while
    // `holdLoadMessages_` is set.
    void LoadMessage(MessageBox::Icon icon, const QString& text);
    void ShowHeldMessages();
    int ScrollTop() const;
    int NewScrollPosition(int code, int value) const;
    void MoveContentTo(int position);

    const DriveQueries* driveQueries_ = nullptr;

    // Editing state.
    QString currentPresetPath_;
    int lastCartRow_ = 0;
    bool exportMode_ = false;
    bool unsavedChanges_ = false;
    bool presetInCartReach_ = false;
    QIcon appIcon_;
    QString updateUrl_;
    QString defaultFolder_;
    QString photoFolder_;
    QString commandLinePath_;
    QString currentProbePath_;

    // Filling or emptying the form raises edit reports; the command that does it sets the final state.
    bool ignoreEdits_ = false;
    // The messages of the load of the command-line path, kept until the window shows.
    bool holdLoadMessages_ = false;
    QList<QPair<MessageBox::Icon, QString>> heldMessages_;
    // The scroll bar's maximum in the layout's terms: the last position plus one page.
    int scrollRange_ = 0;
    // The layout's own client size, and the band below the form that holds the button strip.
    QSize designSize_;
    int stripBand_ = 0;
    bool shownOnce_ = false;
    bool updateCheckAfterPaint_ = false;

    IPTCEditViewDialog* form_ = nullptr;
    QScrollBar* scrollBar_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QPushButton* openButton_ = nullptr;
    QPushButton* cartButton_ = nullptr;
    QPushButton* updatesButton_ = nullptr;
    QPushButton* saveCartButton_ = nullptr;
    QPushButton* exportButton_ = nullptr;
    QMenu* windowMenu_ = nullptr;
};
