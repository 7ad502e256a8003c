/*
 * Maps typed settings and section/key pairs onto the INI engine. Each call resolves its file
 * through target, which takes the file argument or, when that is empty, the object's current path.
 * The overloads for settings unpack section, key and default, and deletions go through writeText
 * by leaving out the text or the key. Values are not kept here, so each read goes back to the
 * file.
 */
#include "core/shell/settings_file.h"

#include "core/shell/ini_file.h"

namespace corvala {

namespace settings {

QString hdTypeKey(int number)
{
    // Pads to at least two digits: 3 gives "HD_03", 12 gives "HD_12" and 100 gives "HD_100".
    return QStringLiteral("HD_%1").arg(number, 2, 10, QLatin1Char('0'));
}

QString filterKey(int number)
{
    return QStringLiteral("FILTER_%1").arg(number, 2, 10, QLatin1Char('0'));
}

} // namespace settings

int SettingsFile::readInt(QStringView section, QStringView key, int defaultValue, const QString &file) const
{
    return IniFile::readInt(target(file), section.toString(), key.toString(), defaultValue);
}

QString SettingsFile::readText(QStringView section, QStringView key, QStringView defaultValue,
                               const QString &file) const
{
    return IniFile::readString(target(file), section.toString(), key.toString(), defaultValue.toString(),
                               IniFile::kShortBuffer);
}

QString SettingsFile::readLongText(QStringView section, QStringView key, QStringView defaultValue,
                                   const QString &file) const
{
    return IniFile::readString(target(file), section.toString(), key.toString(), defaultValue.toString(),
                               IniFile::kLongBuffer);
}

bool SettingsFile::writeInt(QStringView section, QStringView key, int value, const QString &file) const
{
    return IniFile::writeString(target(file), section.toString(), key.toString(), QString::number(value));
}

bool SettingsFile::writeText(QStringView section, std::optional<QStringView> key, std::optional<QStringView> text,
                             const QString &file) const
{
    // Absent and empty must stay distinct here: an absent text deletes the key, while an empty one
    // stores "KEY=". An absent key deletes the whole section.
    std::optional<QString> keyText;
    std::optional<QString> valueText;
    if (key)
        keyText = key->toString();
    if (text)
        valueText = text->toString();
    return IniFile::writeString(target(file), section.toString(), keyText, valueText);
}

bool SettingsFile::removeKey(QStringView section, QStringView key, const QString &file) const
{
    return writeText(section, key, std::nullopt, file);
}

bool SettingsFile::removeSection(QStringView section, const QString &file) const
{
    // The missing key is what selects the section; the missing text has no effect then.
    return writeText(section, std::nullopt, std::nullopt, file);
}

int SettingsFile::read(const IntSetting &setting, const QString &file) const
{
    return readInt(setting.section, setting.key, setting.defaultValue, file);
}

QString SettingsFile::read(const TextSetting &setting, const QString &file) const
{
    // Calls the engine directly because the setting brings its own buffer size, whereas readText
    // and readLongText each fix one.
    return IniFile::readString(target(file), setting.section.toString(), setting.key.toString(),
                               setting.defaultValue.toString(), setting.bufferChars);
}

bool SettingsFile::write(const IntSetting &setting, int value, const QString &file) const
{
    return writeInt(setting.section, setting.key, value, file);
}

bool SettingsFile::write(const TextSetting &setting, QStringView text, const QString &file) const
{
    return writeText(setting.section, setting.key, text, file);
}

} // namespace corvala
