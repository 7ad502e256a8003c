#pragma once
// The program's settings file "hdconfig.ini" and the main window's switches in
// the personal record's TEMP_ORDER section: every section and key the program
// uses, with its type and default, and the read/write operations over the INI
// engine. All INI access of the program goes through this class, so the
// personal record and the local order file use it too, by passing their path
// as the optional file argument.
#include <QString>
#include <QStringView>
#include <optional>

namespace corvala {

// A key read as an integer, with the default a missing or non-numeric value
// gives.
struct IntSetting {
    QStringView section;
    QStringView key;
    int defaultValue;
};

// A key read as text into a buffer of bufferChars characters (so at most
// bufferChars - 1 characters come back).
struct TextSetting {
    QStringView section;
    QStringView key;
    QStringView defaultValue;
    int bufferChars;
};

namespace settings {

// File names in the documents folder.
inline constexpr QStringView kSettingsFileName = u"hdconfig.ini";
inline constexpr QStringView kDefaultPersonalFileName = u"rudavur(580927).txt";

// Sections of hdconfig.ini.
inline constexpr QStringView kBaseCfg = u"BASE_CFG";
inline constexpr QStringView kShopInfo = u"SHOP_INFO";
inline constexpr QStringView kHdTypeInfo = u"HD_TYPE_INFO";
inline constexpr QStringView kFilterSet = u"FILTER_SET";
// Section of the personal record holding the window switches.
inline constexpr QStringView kTempOrder = u"TEMP_ORDER";

// Key names (the same key name may live in several sections).
inline constexpr QStringView kKeyBaseId = u"BASE_ID";
inline constexpr QStringView kKeyYpxxId = u"YPXX_ID";
inline constexpr QStringView kKeyStarId = u"STAR_ID";
inline constexpr QStringView kKeyLastUp = u"LAST_UP";
inline constexpr QStringView kKeyCfgFile = u"CFG_FILE";
inline constexpr QStringView kKeyRandId = u"RAND_ID";
inline constexpr QStringView kKeyName = u"NAME";
inline constexpr QStringView kKeyTel = u"TEL";
inline constexpr QStringView kKeyWebName = u"WEB_NAME";
inline constexpr QStringView kKeyWebUrl = u"WEB_URL";
inline constexpr QStringView kKeyShopName = u"SHOP_NAME";
inline constexpr QStringView kKeyShopUrl = u"SHOP_URL";
inline constexpr QStringView kKeyLxrInfo = u"LXR_INFO";
inline constexpr QStringView kKeyLocalOrder = u"LOCAL_ORDER";
inline constexpr QStringView kKeySubCard = u"SUB_CARD";
inline constexpr QStringView kKeyCount = u"COUNT";
inline constexpr QStringView kKeyShowPane = u"SHOW_PANE";
inline constexpr QStringView kKeyShowAlready = u"SHOW_ALREADY";
inline constexpr QStringView kKeyShowRelative = u"SHOW_RELATIVE";
inline constexpr QStringView kKeyShowDetail = u"SHOW_DETAIL";
inline constexpr QStringView kKeyVipLogin = u"VIP_LOGIN";
inline constexpr QStringView kKeyVipCard = u"VIP_CARD";
inline constexpr QStringView kKeyVipPwd = u"VIP_PWD";

inline constexpr int kShort = 255;
inline constexpr int kLong = 40960;

// BASE_CFG
inline constexpr IntSetting kBaseId{kBaseCfg, kKeyBaseId, 0};
inline constexpr IntSetting kYpxxId{kBaseCfg, kKeyYpxxId, 0};
inline constexpr IntSetting kStarId{kBaseCfg, kKeyStarId, 0};
inline constexpr TextSetting kLastUp{kBaseCfg, kKeyLastUp, u"", kShort};
inline constexpr TextSetting kCfgFile{kBaseCfg, kKeyCfgFile, kDefaultPersonalFileName, kShort};
inline constexpr TextSetting kRandId{kBaseCfg, kKeyRandId, u"946656000", kShort};

// SHOP_INFO
inline constexpr TextSetting kShopName{kShopInfo, kKeyName, u"", kShort};
inline constexpr TextSetting kShopTel{kShopInfo, kKeyTel, u"", kShort};
inline constexpr TextSetting kShopWebName{kShopInfo, kKeyWebName, u"", kShort};
inline constexpr TextSetting kShopWebUrl{kShopInfo, kKeyWebUrl, u"", kShort};
inline constexpr TextSetting kShopShopName{kShopInfo, kKeyShopName, u"", kShort};
inline constexpr TextSetting kShopShopUrl{kShopInfo, kKeyShopUrl, u"", kShort};
inline constexpr IntSetting kShopLxrInfo{kShopInfo, kKeyLxrInfo, 1};
inline constexpr IntSetting kShopLocalOrder{kShopInfo, kKeyLocalOrder, 0};
inline constexpr IntSetting kShopSubCard{kShopInfo, kKeySubCard, 0};

// HD_TYPE_INFO: COUNT, then HD_01, HD_02, ... (see hdTypeKey)
inline constexpr IntSetting kHdTypeCount{kHdTypeInfo, kKeyCount, 0};
// FILTER_SET: COUNT, then FILTER_01, FILTER_02, ... (see filterKey)
inline constexpr IntSetting kFilterCount{kFilterSet, kKeyCount, 0};

// TEMP_ORDER of the personal record: the main window's switches.
inline constexpr IntSetting kShowPane{kTempOrder, kKeyShowPane, 1};
inline constexpr IntSetting kShowAlready{kTempOrder, kKeyShowAlready, 1};
inline constexpr IntSetting kShowRelative{kTempOrder, kKeyShowRelative, 1};
inline constexpr IntSetting kShowDetail{kTempOrder, kKeyShowDetail, 1};
inline constexpr IntSetting kVipLogin{kTempOrder, kKeyVipLogin, 0};
inline constexpr TextSetting kVipCard{kTempOrder, kKeyVipCard, u"会员卡或手机号", kShort};
inline constexpr TextSetting kVipPwd{kTempOrder, kKeyVipPwd, u"", kShort};

// "HD_%02d" and "FILTER_%02d", numbered from 1.
QString hdTypeKey(int number);
QString filterKey(int number);

} // namespace settings

class SettingsFile {
public:
    SettingsFile() = default;
    explicit SettingsFile(QString path) : m_path(std::move(path)) {}

    // The current settings path, used when no file argument is given. The
    // local order file is written by swapping it for a moment.
    const QString &path() const { return m_path; }
    void setPath(const QString &path) { m_path = path; }

    // GetPrivateProfileInt: missing file, section or key, or a value without
    // digits, gives the default.
    int readInt(QStringView section, QStringView key, int defaultValue, const QString &file = QString()) const;
    // The value cut to 254 characters.
    QString readText(QStringView section, QStringView key, QStringView defaultValue = QStringView(),
                     const QString &file = QString()) const;
    // The value cut to 40959 characters.
    QString readLongText(QStringView section, QStringView key, QStringView defaultValue = QStringView(),
                         const QString &file = QString()) const;

    // Writes the value as decimal text. Creates the file (UTF-16LE mark) when
    // it is missing. Returns whether the file was written.
    bool writeInt(QStringView section, QStringView key, int value, const QString &file = QString()) const;
    // Without a key the whole section is deleted; with a key and without text
    // the key is deleted. Creates the file when it is missing.
    bool writeText(QStringView section, std::optional<QStringView> key, std::optional<QStringView> text,
                   const QString &file = QString()) const;
    // Deletes a key / a section (writeText with no text / no key).
    bool removeKey(QStringView section, QStringView key, const QString &file = QString()) const;
    bool removeSection(QStringView section, const QString &file = QString()) const;

    // The same operations with a setting's own section, key, default and buffer.
    int read(const IntSetting &setting, const QString &file = QString()) const;
    QString read(const TextSetting &setting, const QString &file = QString()) const;
    bool write(const IntSetting &setting, int value, const QString &file = QString()) const;
    bool write(const TextSetting &setting, QStringView text, const QString &file = QString()) const;
    template <typename Setting>
    bool remove(const Setting &setting, const QString &file = QString()) const
    {
        return removeKey(setting.section, setting.key, file);
    }

private:
    const QString &target(const QString &file) const { return file.isEmpty() ? m_path : file; }

    QString m_path;
};

} // namespace corvala
