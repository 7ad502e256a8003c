#pragma once
// Traditional Chinese text read as simplified, so that a film list written in
// traditional characters ("盜夢空間") finds the shop's simplified titles
// ("盗梦空间"). The conversion is OpenCC's standard one (its "t2s" set of
// phrase and character dictionaries), not a table of our own.

#include <QString>
#include <QStringView>

#include <memory>
#include <vector>

namespace opencc {
class SimpleConverter;
}

namespace corvala {

class ChineseVariants {
public:
    // The data file of the conversion: OpenCC's "t2s.json" in the folder the
    // build names (Debian: /usr/share/opencc, package libopencc-data; the
    // dictionaries it refers to come with libopencc1.1).
    static QString defaultConfigPath();

    // Loads the conversion from an OpenCC configuration file (an absolute
    // path, so that a file of the same name in the working folder is never
    // picked up instead). When the file or its dictionaries are missing or
    // broken the object is still usable: it converts nothing and says why in
    // errorText().
    explicit ChineseVariants(const QString &configPath = defaultConfigPath());
    ~ChineseVariants();
    ChineseVariants(const ChineseVariants &) = delete;
    ChineseVariants &operator=(const ChineseVariants &) = delete;

    // The one instance of the process, loaded on first use (some 25 ms of
    // CPU: the dictionaries and the set of characters the conversion changes).
    //
    // Threads: loading the shared instance is safe from any thread, and once
    // loaded nothing in it changes; OpenCC converts through const
    // dictionaries, so an import on a worker thread may convert while the
    // interface thread converts too.
    static const ChineseVariants &shared();

    bool isAvailable() const { return m_converter != nullptr; }
    // Why the conversion is off, for the customer; empty when it works.
    QString errorText() const { return m_error; }

    // Whether the text holds a character the conversion may change. Most
    // titles hold none, and for them toSimplified() never calls OpenCC.
    bool mayChange(QStringView text) const;

    // The text with traditional characters and phrases made simplified;
    // unchanged when nothing in it is traditional or the conversion is off.
    QString toSimplified(QStringView text) const;

private:
    bool mayChange(char32_t c) const;
    void collectChangingCharacters();

    std::unique_ptr<opencc::SimpleConverter> m_converter;
    QString m_error;
    // One bit per code point of the common Han blocks (U+3400..U+FAFF): set
    // when the conversion changes that character on its own.
    std::vector<quint64> m_changing;
};

} // namespace corvala
