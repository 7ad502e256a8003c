#include "core/shell/startup_settings.h"

#include "core/shell/stale_temp_files.h"

#include "core/shell/settings_file.h"

#include <QDir>

namespace corvala {

namespace {

QString joinFolder(const QString &folder, QStringView name)
{
    if (folder.isEmpty())
        return name.toString();
    QString path = QDir::cleanPath(folder);
    if (!path.endsWith(u'/'))
        path += u'/';
    return path + name.toString();
}

bool isHexDigest(const QString &text)
{
    if (text.size() != 32)
        return false;
    for (QChar c : text) {
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!hex)
            return false;
    }
    return true;
}

} // namespace

bool isPlainFileName(const QString &name)
{
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    for (QChar c : name) {
        if (c == u'/' || c == u'\\' || c == QChar(0))
            return false;
    }
    return true;
}

StartupSettings loadStartupSettings(SettingsFile &settings, const StartupOptions &options)
{
    StartupSettings s;

    // Before anything is read or written: a write this run makes leaves no
    // temporary file behind once it is done, so only a crashed run's remain.
    removeStaleTemporaryFiles(options.documentsFolder,
                              options.startedAt.isValid() ? options.startedAt : QDateTime::currentDateTime());

    s.settingsPath = joinFolder(options.documentsFolder, settings::kSettingsFileName);
    settings.setPath(s.settingsPath);

    s.localBaseId = settings.read(settings::kBaseId);
    s.localYpxxId = settings.read(settings::kYpxxId);
    s.localStarId = settings.read(settings::kStarId);
    s.lastUpdate = settings.read(settings::kLastUp);

    // CFG_FILE names a file in the documents folder. The name is built from a
    // card number the server sent, so a value that could point elsewhere is
    // not followed: the default record is used instead.
    s.personalFileName = settings.read(settings::kCfgFile);
    if (!isPlainFileName(s.personalFileName))
        s.personalFileName = settings::kDefaultPersonalFileName.toString();
    s.personalPath = joinFolder(options.documentsFolder, s.personalFileName);
    if (options.writeNote)
        options.writeNote(s.personalPath);

    s.showPane = settings.read(settings::kShowPane, s.personalPath);
    s.showAlready = settings.read(settings::kShowAlready, s.personalPath);
    s.showRelative = settings.read(settings::kShowRelative, s.personalPath);
    s.showDetail = settings.read(settings::kShowDetail, s.personalPath);

    s.subCard = settings.read(settings::kShopSubCard);

    if (!options.agentBuild || s.subCard != 0) {
        s.memberDataKept = true;
        s.autoLogin = settings.read(settings::kVipLogin, s.personalPath);
        s.cardNumber = settings.read(settings::kVipCard, s.personalPath);
        const QString stored = settings.read(settings::kVipPwd, s.personalPath);
        if (options.unprotectDigest)
            s.passwordDigest = stored.isEmpty() ? QString() : options.unprotectDigest(stored);
        else
            s.passwordDigest = isHexDigest(stored) ? stored : QString();
        s.passwordText = s.passwordDigest.left(6);
    } else {
        // An agent's build without sub-cards keeps no member data.
        settings.remove(settings::kVipLogin, s.personalPath);
        settings.remove(settings::kVipCard, s.personalPath);
        settings.remove(settings::kVipPwd, s.personalPath);
    }

    s.loginButtonEnabled = false;
    s.submitButtonEnabled = false;
    return s;
}

} // namespace corvala
