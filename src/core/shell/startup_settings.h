#pragma once
// What the main window reads from the settings file and the personal record
// when it starts: local data versions, the personal record's path, the window
// switches and the stored automatic-login data.
#include <QDateTime>
#include <QString>
#include <functional>

namespace corvala {

class SettingsFile;

struct StartupOptions {
    // The user's documents folder; the data files live there.
    QString documentsFolder;
    // True when the build's proxy id is not the main shop's.
    bool agentBuild = false;
    // Writes the personal record's note (TIPS/README) to the given file. Run
    // right after the personal record's path is known and before anything
    // else touches that file, so that a new file gets the full note.
    std::function<void(const QString &personalPath)> writeNote;
    // Turns the stored VIP_PWD back into the password digest. When unset, a
    // value of exactly 32 hexadecimal digits is taken as the digest and any
    // other value gives no digest.
    std::function<QString(const QString &stored)> unprotectDigest;
    // When the program started; temporary files a crashed run left in the
    // documents folder before it are removed. Unset: the time of the read.
    QDateTime startedAt;
};

struct StartupSettings {
    QString settingsPath;     // documents folder + "hdconfig.ini"
    int localBaseId = 0;      // BASE_CFG/BASE_ID
    int localYpxxId = 0;      // BASE_CFG/YPXX_ID
    int localStarId = 0;      // BASE_CFG/STAR_ID
    QString lastUpdate;       // BASE_CFG/LAST_UP
    QString personalFileName; // BASE_CFG/CFG_FILE, a plain file name
    QString personalPath;     // documents folder + personalFileName

    int showPane = 1;     // TEMP_ORDER/SHOW_PANE
    int showAlready = 1;  // TEMP_ORDER/SHOW_ALREADY (the show-watched box)
    int showRelative = 1; // TEMP_ORDER/SHOW_RELATIVE (the show-related box)
    int showDetail = 1;   // TEMP_ORDER/SHOW_DETAIL (the show-plot box)

    int subCard = 0; // SHOP_INFO/SUB_CARD

    // Member data, kept only by the main shop's build and by agents with
    // sub-cards (memberDataKept); otherwise the stored keys were deleted.
    bool memberDataKept = false;
    int autoLogin = 0;      // TEMP_ORDER/VIP_LOGIN (the automatic-login box)
    QString cardNumber;     // TEMP_ORDER/VIP_CARD, default "会员卡或手机号"
    QString passwordDigest; // TEMP_ORDER/VIP_PWD, unprotected
    QString passwordText;   // first six characters of the digest (placeholder)

    // Both stay disabled after the start-up read: the login button until the
    // first filter has been applied, the submit button until the selection
    // mode enables it.
    bool loginButtonEnabled = false;
    bool submitButtonEnabled = false;
};

// The start-up read: stale temporary files removed (stale_temp_files.h),
// settings path, local versions and last-update text,
// personal record path (CFG_FILE; a value that is not a plain file name
// falls back to the default so the record always stays in the documents
// folder), the note, the window switches, SUB_CARD and the automatic-login
// data, which an agent build without sub-cards deletes instead. `settings`
// gets the settings path as its current path.
StartupSettings loadStartupSettings(SettingsFile &settings, const StartupOptions &options);

// True when the text is a plain file name that stays inside its folder: not
// empty, not "." or "..", without "/" or "\\" and without NUL.
bool isPlainFileName(const QString &name);

} // namespace corvala
