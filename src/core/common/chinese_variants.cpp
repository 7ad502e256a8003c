#include "core/common/chinese_variants.h"

#include <QDir>
#include <QFileInfo>

#include <opencc/opencc.h>

#include <exception>
#include <string>

#ifndef CORVALA_OPENCC_DATA_DIR
#define CORVALA_OPENCC_DATA_DIR "/usr/share/opencc"
#endif

namespace corvala {

namespace {

// The blocks whose characters are looked at one by one when loading: CJK
// Extension A, the unified ideographs and the compatibility ideographs.
constexpr char32_t kFirst = 0x3400;
constexpr char32_t kEnd = 0xFB00;

bool isHan(char32_t c)
{
    return (c >= 0x3400 && c < 0x4DC0) || (c >= 0x4E00 && c < 0xA000) || (c >= 0xF900 && c < 0xFB00);
}

void appendUtf8(std::string &out, char32_t c)
{
    // Only BMP code points above U+07FF are written here.
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
}

} // namespace

QString ChineseVariants::defaultConfigPath()
{
    return QDir(QStringLiteral(CORVALA_OPENCC_DATA_DIR)).filePath(QStringLiteral("t2s.json"));
}

ChineseVariants::ChineseVariants(const QString &configPath)
{
    // OpenCC reports a missing configuration or dictionary by throwing; say
    // it in the customer's words and carry on without the conversion.
    const QString unavailable = QStringLiteral("繁体字转换不可用（%1），繁体片名将按原字匹配。");
    if (!QFileInfo(configPath).isFile()) {
        m_error = unavailable.arg(QStringLiteral("找不到转换数据 %1，请安装 libopencc-data").arg(configPath));
        return;
    }
    try {
        m_converter = std::make_unique<opencc::SimpleConverter>(QFile::encodeName(configPath).toStdString());
    } catch (const std::exception &e) {
        m_error = unavailable.arg(QString::fromUtf8(e.what()));
        m_converter.reset();
        return;
    } catch (...) {
        m_error = unavailable.arg(QStringLiteral("转换数据无法读取"));
        m_converter.reset();
        return;
    }
    collectChangingCharacters();
}

ChineseVariants::~ChineseVariants() = default;

const ChineseVariants &ChineseVariants::shared()
{
    static const ChineseVariants instance;
    return instance;
}

// Converting a title costs OpenCC some 15 microseconds, a whole catalogue
// far more than an import may take. So the characters the conversion changes
// are found once, by converting every Han character of the common blocks in
// one call (one character a line); a text none of whose characters is among
// them is left alone. A phrase can change only where one of its characters
// changes on its own ("乾" alone becomes "干", and so "乾杯" is looked at);
// a phrase rule for characters that never change alone would be missed,
// which is the price of looking at every title.
void ChineseVariants::collectChangingCharacters()
{
    const std::size_t count = kEnd - kFirst;
    m_changing.assign((count + 63) / 64, 0);
    std::string all;
    all.reserve(count * 4);
    std::vector<char32_t> asked;
    asked.reserve(count);
    for (char32_t c = kFirst; c < kEnd; ++c) {
        if (!isHan(c))
            continue;
        appendUtf8(all, c);
        all += '\n';
        asked.push_back(c);
    }
    std::string converted;
    try {
        converted = m_converter->Convert(all);
    } catch (...) {
        converted.clear();
    }
    std::size_t a = 0;
    std::size_t b = 0;
    std::size_t line = 0;
    for (; line < asked.size() && b <= converted.size(); ++line) {
        const std::size_t endA = all.find('\n', a);
        const std::size_t endB = converted.find('\n', b);
        if (endB == std::string::npos)
            break;
        if (all.compare(a, endA - a, converted, b, endB - b) != 0) {
            const std::size_t bit = asked[line] - kFirst;
            m_changing[bit / 64] |= quint64(1) << (bit % 64);
        }
        a = endA + 1;
        b = endB + 1;
    }
    if (line != asked.size()) {
        // The answer did not come back line for line: treat every Han
        // character as one that may change, which converts more than needed
        // but never too little.
        for (char32_t c : asked) {
            const std::size_t bit = c - kFirst;
            m_changing[bit / 64] |= quint64(1) << (bit % 64);
        }
    }
}

bool ChineseVariants::mayChange(char32_t c) const
{
    if (c < kFirst)
        return false;
    if (c >= 0x10000)
        return isAvailable(); // the rarer extensions were not looked at: ask OpenCC
    if (c >= kEnd)
        return false;
    const std::size_t bit = c - kFirst;
    return (m_changing[bit / 64] >> (bit % 64)) & 1;
}

bool ChineseVariants::mayChange(QStringView text) const
{
    if (!isAvailable())
        return false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (u < kFirst)
            continue;
        if (QChar::isHighSurrogate(u) && i + 1 < n && text[i + 1].isLowSurrogate())
            return true;
        if (mayChange(char32_t(u)))
            return true;
    }
    return false;
}

QString ChineseVariants::toSimplified(QStringView text) const
{
    if (!mayChange(text))
        return text.toString();
    const QByteArray utf8 = text.toUtf8();
    try {
        const std::string converted = m_converter->Convert(utf8.constData(), std::size_t(utf8.size()));
        return QString::fromUtf8(converted.data(), qsizetype(converted.size()));
    } catch (...) {
        return text.toString();
    }
}

} // namespace corvala
