#pragma once

#include "core/mainwindow/list_import_state.h"
#include "core/mainwindow/window_parts.h"

#include <QString>

#include <set>

namespace corvala {

// Buttons of a message box. Every message of the program offers either a
// single OK button or a Yes/No pair.
enum class MessageButtons {
    Ok,
    YesNo
};

// What the user answered. An OK box always answers Ok.
enum class MessageAnswer {
    Ok,
    Yes,
    No
};

// The two small pages shown beside the order panel.
enum class SidePage {
    Contact,
    QrCode
};

// What the password dialog handed back when it closed.
struct PasswordDialogResult {
    bool accepted = false; // closed with OK
    QString oldPassword;   // empty when the dialog did not ask for it
    QString newPassword;
};

// What the list dialog handed back when it closed: its draft (also after
// Cancel), and on OK the films its rows name and the ones ticked.
struct ListImportOutcome {
    bool accepted = false;
    ListImportDraft draft;
    std::set<int> shownFilms;
    std::set<int> tickedFilms;
};

// Everything the core needs from the screen. The core decides; the port only
// shows and asks. The GUI implements it with real widgets, tests with the
// recording fake (tests/support/fake_ui_port.h). All calls come from the interface thread.
class UiPort {
public:
    virtual ~UiPort() = default;

    // A modal message box owned by the main window. Caption and text are shown
    // exactly as given (they often start and end with a line feed).
    virtual MessageAnswer messageBox(const QString &caption, const QString &text,
                                     MessageButtons buttons = MessageButtons::Ok) = 0;

    // Dialog data exchange of the main window: copy what the user typed and
    // chose in the controls into the dialog data (save), or show the dialog
    // data in the controls (load). MainState owns the data and calls these.
    virtual void saveDialogData(DialogData &data) = 0;
    virtual void loadDialogData(const DialogData &data) = 0;

    virtual void setWindowTitle(const QString &title) = 0;

    // Close the main window; the exit code is the command that closed it
    // (1 for OK, 2 for Cancel).
    virtual void closeWindow(int exitCode) = 0;

    // The modal password dialog. askOldPassword adds the old-password field.
    virtual PasswordDialogResult openPasswordDialog(bool askOldPassword) = 0;

    // The modeless search options dialog; it calls back into the core on OK.
    virtual void openSearchOptionsDialog() = 0;

    // The modal list dialog, opened with the draft the customer left last.
    virtual ListImportOutcome openListImportDialog(const ListImportDraft &draft) = 0;

    // The file chooser for saving the selection as a list, proposing that
    // path; the chosen path, or an empty text when the customer cancelled.
    virtual QString chooseListSaveFile(const QString &proposedPath) = 0;

    // Open a page in the user's own web browser (hyperlinks, top-up pages).
    virtual void openInBrowser(const QString &url) = 0;

    // Load a page into the detail pane (the embedded browser at the right of
    // the film list).
    virtual void navigateDetailPane(const QString &url) = 0;

    // Load a page into one of the side browsers ("about:blank" when offline).
    virtual void navigateSidePage(SidePage page, const QString &url) = 0;
};

} // namespace corvala
