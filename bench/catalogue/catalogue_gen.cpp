/*
 * Builds repeatable film data from seeded random draws, either as a catalogue in memory or as the
 * bytes of the cache files. forEachFilm works out the ids first, then fills one record after
 * another from a single random stream and hands each to a callback that stores or formats it. The
 * film file and the star file come from separate passes over the same stream, so they describe the
 * same films only while both passes get the same options. Adding, removing or reordering a draw
 * changes everything drawn after it.
 */
#include "catalogue_gen.h"

#include "core/catalogue/film_line.h"
#include "core/catalogue/star_cache.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace corvala::bench {

namespace {

// splitmix64: tiny, fast and identical everywhere.
class Rng {
public:
    explicit Rng(quint64 seed) : m_state(seed) {}
    quint64 next()
    {
        // The state only steps by a constant, wrapping at 64 bits; the mixing works on a copy and
        // never feeds back into it.
        quint64 z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n-1
    int below(int n) { return int(next() % quint64(n)); }
    // lo .. hi inclusive
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
    // below(100) gives 0 to 99, so chance(8) holds for 0 to 7, chance(0) never holds and
    // chance(100) always does. One number is drawn whatever the outcome.
    bool chance(int percent) { return below(100) < percent; }
    template <typename T, std::size_t N>
    const T &pick(const T (&items)[N])
    {
        return items[below(int(N))];
    }

private:
    quint64 m_state;
};

const char16_t *const kCategories[] = {u"动作",   u"喜剧", u"爱情", u"科幻", u"恐怖", u"剧情", u"战争", u"动画",
                                       u"纪录片", u"犯罪", u"悬疑", u"冒险", u"奇幻", u"传记", u"音乐", u"电视剧"};
const char *const kEnglishWords[] = {"The",    "Last",   "Night",  "City",   "Dark",   "Return", "Of",      "King",
                                     "Love",   "War",    "Star",   "Dream",  "Lost",   "River",  "Fire",    "Shadow",
                                     "Island", "Secret", "Storm",  "Heart",  "Road",   "Ghost",  "Blue",    "Iron",
                                     "Legend", "Silent", "Hunter", "Empire", "Winter", "Escape", "Mission", "Time"};
// Each character is one UTF-16 unit, so a random index cannot split one. The array also holds a
// terminating null, which callers leave out by passing its size less one.
const char16_t kTitleChars[] = u"大小天地人心风云花月夜城王者归来最后的战争爱情秘密黑暗英雄传说无间道少年时光"
                               u"海上钢琴师教父星际穿越盗梦空间霸王别姬活着阿甘正传泰坦尼克号指环肖申克救赎";
const char16_t kSurnames[] = u"王李张刘陈杨黄赵周吴徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾";
const char16_t kGivenChars[] = u"伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂华德福龙飞";
const char16_t *const kWesternNames[] = {u"汤姆·汉克斯",     u"莱昂纳多·迪卡普里奥", u"摩根·弗里曼", u"梅丽尔·斯特里普",
                                         u"克里斯托弗·诺兰", u"娜塔莉·波特曼",       u"布拉德·皮特", u"凯特·布兰切特",
                                         u"马特·达蒙",       u"安妮·海瑟薇"};
const char16_t *const kCountries[] = {u"美国", u"中国大陆", u"香港", u"台湾",   u"日本", u"韩国",
                                      u"英国", u"法国",     u"德国", u"意大利", u"印度", u"西班牙"};
const char16_t *const kLanguages[] = {u"英语", u"国语", u"粤语", u"日语", u"韩语", u"法语", u"德语"};
// pick weighs entries equally, so listing 1080P twice gives it two draws in five.
const char *const kResolutions[] = {"720P", "1080P", "1080P", "2160P 4K", "1080P 3D"};
const char *const kContainers[] = {"MKV", "MP4", "ISO", "M2TS", "BDMV"};
const char *const kAudio[] = {"DTS-HDMA", "TrueHD", "AC3", "DTS", "LPCM", "Atmos", "DTS-X", "AAC"};
const char16_t *const kSubtitles[] = {u"中英", u"简繁", u"中字", u"简英双字", u"无字幕", u"繁英/简英"};

// Characters are drawn with replacement and may repeat. poolSize must be at least 1, since it
// becomes a divisor in below; a length of 0 gives an empty string and draws nothing.
QString chineseRun(Rng &rng, const char16_t *pool, int poolSize, int length)
{
    QString s;
    for (int i = 0; i < length; ++i)
        s += QChar(pool[rng.below(poolSize)]);
    return s;
}

QString chineseTitle(Rng &rng)
{
    QString s = chineseRun(rng, kTitleChars, int(std::size(kTitleChars)) - 1, rng.between(2, 8));
    if (rng.chance(8))
        s += QString::number(rng.between(2, 4));
    if (rng.chance(3))
        s = QStringLiteral("【推荐】") + s;
    return s;
}

QString englishTitle(Rng &rng)
{
    if (rng.chance(2))
        return QString(); // held as " " after parsing
    QStringList words;
    const int n = rng.between(1, 5);
    for (int i = 0; i < n; ++i)
        words << QString::fromLatin1(rng.pick(kEnglishWords));
    if (rng.chance(10))
        words << QStringLiteral("Part %1").arg(rng.between(2, 3));
    return words.join(u' ');
}

QString releaseDate(Rng &rng)
{
    // Days stop at 28 so that every month, February included, gets a valid date.
    const int y = rng.between(1950, 2024), m = rng.between(1, 12), d = rng.between(1, 28);
    // Values 2 and 3 both reach the default, so about half the dates are zero-padded. For 6 July
    // 2010 the forms are 2010/7/6, 2010年7月6日 and 2010-07-06.
    switch (rng.below(4)) {
    case 0:
        return QStringLiteral("%1/%2/%3").arg(y).arg(m).arg(d);
    case 1:
        return QStringLiteral("%1年%2月%3日").arg(y).arg(m).arg(d);
    default:
        return QString::asprintf("%04d-%02d-%02d", y, m, d);
    }
}

QString formatText(Rng &rng)
{
    QString s = QString::fromLatin1(rng.pick(kResolutions)) + u' ' + QString::fromLatin1(rng.pick(kContainers));
    const int audio = rng.between(1, 3);
    for (int i = 0; i < audio; ++i)
        s += u' ' + QString::fromLatin1(rng.pick(kAudio));
    const int langs = rng.between(1, 3);
    for (int i = 0; i < langs; ++i)
        s += u' ' + QString::fromUtf16(rng.pick(kLanguages));
    return s;
}

QString starText(Rng &rng)
{
    QStringList parts;
    const int cast = rng.between(2, 8);
    for (int i = 0; i < cast; ++i) {
        if (rng.chance(40)) {
            parts << QString::fromUtf16(rng.pick(kWesternNames));
        } else {
            // One surname and one or two given characters make a name of two or three characters.
            parts << QString(QChar(kSurnames[rng.below(int(std::size(kSurnames)) - 1)])) +
                         chineseRun(rng, kGivenChars, int(std::size(kGivenChars)) - 1, rng.between(1, 2));
        }
    }
    parts << QString::fromUtf16(rng.pick(kCountries)) << QString::fromUtf16(rng.pick(kLanguages));
    if (rng.chance(30))
        parts << chineseTitle(rng);
    return cleanStarText(parts.join(u' '));
}

// Films are generated one after the other from one stream, so a film's
// fields depend on the seed and its position only.
template <typename OnFilm>
void forEachFilm(const CatalogueGenOptions &options, OnFilm &&onFilm)
{
    // The whole id list must exist before the first film, because related ids may point at films
    // further on.
    const std::vector<int> ids = generatedIds(options);
    // Changing the seed separates this stream from the one generatedIds starts with the plain
    // seed; otherwise the fields would reuse the very numbers that set the id gaps.
    Rng rng(options.seed ^ 0x5EEDF11ull);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        FilmRecord f;
        f.id = ids[i];
        f.version = rng.between(1, 5);
        QString category = QString::fromUtf16(rng.pick(kCategories));
        if (rng.chance(20))
            category += u'/' + QString::fromUtf16(rng.pick(kCategories));
        f.setCategory(category);
        const QString english = englishTitle(rng);
        f.setEnglishName(english.isEmpty() ? QStringLiteral(" ") : english);
        f.setChineseName(chineseTitle(rng));
        // Whole tenths are drawn and then divided: 78 becomes "7.8", within 3.0 to 9.5.
        f.setImdbScore(QString::number(rng.between(30, 95) / 10.0, 'f', 1));
        f.setPopularity(QString::number(rng.between(0, 99)));
        f.setReleaseDate(releaseDate(rng));
        // The width of 5 counts the decimal point, so 100 gives "01.00" and 1250 gives "12.50".
        f.setSizeGb(QString::asprintf("%05.2f", rng.between(100, 8000) / 100.0));
        f.setFormat(formatText(rng));
        f.setSubtitles(QString::fromUtf16(rng.pick(kSubtitles)));
        f.setUpdateDate(
            QString::asprintf("%04d-%02d-%02d", rng.between(2015, 2024), rng.between(1, 12), rng.between(1, 28)));
        if (rng.chance(5))
            f.setReservedText(QStringLiteral("备注%1").arg(rng.between(1, 999)));
        const int related = rng.between(0, 6);
        // The draw covers the full list, so it can hit a later film, this film itself or an id
        // already drawn, and its result depends on how many films were requested.
        for (int r = 0; r < related; ++r)
            f.relatedIds.insert(ids[rng.below(int(ids.size()))]);
        f.nameCellFlag = rng.chance(10) ? 1 : 0;
        f.star.starVersion = rng.between(1, 5);
        f.star.starText = starText(rng);
        onFilm(std::move(f));
    }
}

// Succeeds only if the file opens and write accepts every byte. Empty input still creates or
// truncates the file, which is how the empty hdfilm.dat comes about.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray crlf(const QString &line)
{
    // The cut is unconditional and made on the UTF-8 bytes: a line without a final "\n" would lose
    // the last byte of its text.
    QByteArray bytes = line.toUtf8();
    bytes.chop(1); // the "\n" both formatters end with
    bytes += "\r\n";
    return bytes;
}

} // namespace

std::vector<int> generatedIds(const CatalogueGenOptions &options)
{
    std::vector<int> ids;
    // A negative film count is clamped before the cast, which would otherwise turn it into a huge
    // unsigned size; the loop then adds nothing and the list stays empty.
    ids.reserve(std::size_t(std::max(0, options.films)));
    Rng rng(options.seed);
    int id = options.firstId;
    for (int i = 0; i < options.films; ++i) {
        ids.push_back(id);
        // The step is at least 1 even when maxIdGap is zero or negative, which keeps ids unique
        // and ascending. From 1000, steps of 3 and 7 give 1000, 1003, 1010.
        id += rng.between(1, std::max(1, options.maxIdGap));
    }
    return ids;
}

FilmCatalogue generateCatalogue(const CatalogueGenOptions &options)
{
    FilmCatalogue catalogue;
    forEachFilm(options, [&](FilmRecord &&f) { catalogue.insert(std::move(f)); });
    return catalogue;
}

QByteArray generateFilmFile(const CatalogueGenOptions &options)
{
    QByteArray out("\xEF\xBB\xBF");
    // 220 bytes per film is only an estimate to limit reallocation, about 4.4 MB for 20000 films;
    // longer output still grows as needed.
    out.reserve(qsizetype(options.films) * 220);
    forEachFilm(options, [&](FilmRecord &&f) { out += crlf(formatFilmLine(f)); });
    return out;
}

QByteArray generateStarFile(const CatalogueGenOptions &options)
{
    QByteArray out("\xEF\xBB\xBF");
    out.reserve(qsizetype(options.films) * 120);
    // Every field of each film is drawn again although only the id and star part are written,
    // because skipping draws would put the star texts out of step with the film file.
    forEachFilm(options, [&](FilmRecord &&f) { out += crlf(formatStarLine(f.id, f.star)); });
    return out;
}

bool writeCatalogueFiles(const QString &folder, const CatalogueGenOptions &options)
{
    const QDir dir(folder);
    // The chain stops at the first failure: later files are neither generated nor written, while
    // those already written stay in the folder.
    return writeFile(dir.filePath(QStringLiteral("hdfilm.dat")), QByteArray()) &&
           writeFile(dir.filePath(QStringLiteral("hdfilmnew.dat")), generateFilmFile(options)) &&
           writeFile(dir.filePath(QStringLiteral("hdstar.dat")), generateStarFile(options));
}

} // namespace corvala::bench
