// The pinyin table generated from the Unicode Han database, and the rule by
// which a keyword of Latin letters spells a run of a Chinese title.

#include "core/common/pinyin_keyword.h"
#include "core/common/pinyin_table.h"
#include "support/test_runner.h"

#include <QTest>

#include <set>
#include <string>

using namespace corvala;

namespace {

// Turns the reading ids of one character into text, so that the tests can ask for a syllable by
// name. The set makes the order of the readings irrelevant.
std::set<std::string> syllablesOf(char32_t codePoint)
{
    std::set<std::string> out;
    for (quint16 id : PinyinTable::readingsOf(codePoint))
        out.insert(std::string(PinyinTable::syllable(id)));
    return out;
}

// Goes through UCS-4 because a character above U+FFFF needs two UTF-16 units: 0x20000 becomes the
// pair D840 DC00, which a single QChar cannot hold.
QString fromUcs4(char32_t codePoint)
{
    return QString::fromUcs4(&codePoint, 1);
}

} // namespace

class TestPinyin : public QObject {
    Q_OBJECT

private slots:
    void readings_data();
    void readings();
    void coversUnifiedIdeographsAndExtensionA();
    void syllablesArePlainLetters();
    void spells_data();
    void spells();
};

void TestPinyin::readings_data()
{
    QTest::addColumn<uint>("codePoint");
    QTest::addColumn<QStringList>("present");
    // Syllables that must be missing; an empty list checks nothing, so extra readings of such a
    // character go unnoticed here.
    QTest::addColumn<QStringList>("absent");
    QTest::newRow("一") << uint(U'一') << QStringList{"yi"} << QStringList{};
    QTest::newRow("重 both readings, not the archaic one")
        << uint(U'重') << QStringList{"zhong", "chong"} << QStringList{"tong"};
    QTest::newRow("长") << uint(U'长') << QStringList{"chang", "zhang"} << QStringList{};
    QTest::newRow("行") << uint(U'行') << QStringList{"xing", "hang"} << QStringList{};
    QTest::newRow("传") << uint(U'传') << QStringList{"chuan", "zhuan"} << QStringList{};
    // The table stores one spelling only, with v for ü. That "nu" is absent here yet "nuwang"
    // spells 女王 in spells_data means PinyinKeyword accepts the u, not the table.
    QTest::newRow("女: ü written v") << uint(U'女') << QStringList{"nv"} << QStringList{"nü", "nu"};
    QTest::newRow("略: üe written ve") << uint(U'略') << QStringList{"lve"} << QStringList{};
    // The rows from here on probe the edges of the covered ranges. U+33FF, just before this one,
    // is checked to have no reading in coversUnifiedIdeographsAndExtensionA.
    QTest::newRow("first of Extension A") << uint(0x3400) << QStringList{"qiu"} << QStringList{};
    QTest::newRow("Extension A, 䶮") << uint(0x4DAE) << QStringList{"yan"} << QStringList{};
    QTest::newRow("last of the first unified set") << uint(0x9FA5) << QStringList{"yu"} << QStringList{};
    QTest::newRow("compatibility ideograph U+FA18") << uint(0xFA18) << QStringList{"li"} << QStringList{};
    QTest::newRow("Extension B, outside the basic plane") << uint(0x20000) << QStringList{"he"} << QStringList{};
}

void TestPinyin::readings()
{
    QFETCH(uint, codePoint);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    const std::set<std::string> found = syllablesOf(char32_t(codePoint));
    for (const QString &s : present)
        QVERIFY2(found.count(s.toStdString()), qPrintable(s));
    for (const QString &s : absent)
        QVERIFY2(!found.count(s.toStdString()), qPrintable(s));
}

void TestPinyin::coversUnifiedIdeographsAndExtensionA()
{
    // The database gives these few characters of the first unified set (most
    // of them Japanese units of measure) no Mandarin reading at all.
    const std::set<char32_t> withoutReading = {0x5159, 0x5161, 0x55E7, 0x685B, 0x70EA,
                                               0x74E7, 0x74F0, 0x74F1, 0x74FC, 0x7505};
    // The range holds 20902 characters, so 20892 of them must have a reading. The ten exceptions
    // are merely skipped: a table that did give them a reading would pass too.
    for (char32_t c = 0x4E00; c <= 0x9FA5; ++c) {
        if (!withoutReading.count(c) && PinyinTable::readingsOf(c).isEmpty())
            QFAIL(qPrintable(QStringLiteral("no reading for U+%1").arg(uint(c), 4, 16)));
    }
    // The block's later additions and Extension A hold many rare characters
    // that have no Mandarin reading in the database; the table must still
    // carry every one it does give (20901 and 5775 in the current database).
    int unified = 0;
    for (char32_t c = 0x4E00; c <= 0x9FFF; ++c)
        unified += PinyinTable::readingsOf(c).isEmpty() ? 0 : 1;
    // A lower bound, so a newer database with more readings still passes. The loop above secures
    // 20892, and the remaining eight must come from the exceptions or from U+9FA6 to U+9FFF.
    QVERIFY2(unified >= 20900, qPrintable(QString::number(unified)));
    int extensionA = 0;
    for (char32_t c = 0x3400; c <= 0x4DBF; ++c)
        extensionA += PinyinTable::readingsOf(c).isEmpty() ? 0 : 1;
    QVERIFY2(extensionA >= 5770, qPrintable(QString::number(extensionA)));

    // Nothing outside Han has a reading.
    for (char32_t c : {U'a', U'Z', U'0', U'【', U'・', U'と', U'〇', char32_t(0x33FF), char32_t(0xFFFF)})
        QVERIFY(PinyinTable::readingsOf(c).isEmpty());
}

void TestPinyin::syllablesArePlainLetters()
{
    // Ids run without gaps from 0 to syllableCount() - 1, which lets the loop below visit the
    // whole list.
    QVERIFY(PinyinTable::syllableCount() > 400);
    for (int id = 0; id < PinyinTable::syllableCount(); ++id) {
        // Six letters is the length of the longest syllables, such as "zhuang". The letter check
        // below also keeps out tone marks, digits and a literal ü.
        const std::string_view s = PinyinTable::syllable(quint16(id));
        QVERIFY(!s.empty() && s.size() <= 6);
        for (char ch : s)
            QVERIFY2(ch >= 'a' && ch <= 'z', std::string(s).c_str());
    }
    // The initials mask agrees with the syllables.
    const PinyinTable::Readings r = PinyinTable::readingsOf(U'重');
    // Bit n stands for the letter n places after a, so zhong sets bit 25 and chong bit 2.
    // Comparing the whole mask also proves that no other initial is present, such as bit 19 for
    // the archaic "tong".
    QCOMPARE(r.initials, (1u << ('z' - 'a')) | (1u << ('c' - 'a')));
}

void TestPinyin::spells_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("keyword");
    // In these rows start is true only where run is true as well, since the beginning of the text
    // is itself a run.
    QTest::addColumn<bool>("run");   // spells some run of the text
    QTest::addColumn<bool>("start"); // spells the text's beginning

    const QString inception = QStringLiteral("盗梦空间");
    QTest::newRow("initials") << inception << "dmkj" << true << true;
    QTest::newRow("syllable and initials") << inception << "daomkj" << true << true;
    QTest::newRow("full pinyin") << inception << "daomengkongjian" << true << true;
    QTest::newRow("upper case") << inception << "DMKJ" << true << true;
    // Each character may be spelled by its whole syllable or by any beginning of it: Dao, then Men
    // from meng, Ko from kong and J from jian.
    QTest::newRow("mixed case and prefixes") << inception << "DaoMenKoJ" << true << true;
    QTest::newRow("part of the title") << inception << "dmk" << true << true;
    QTest::newRow("run in the middle") << inception << "mkj" << true << false;
    QTest::newRow("syllables in the middle") << inception << "mengkong" << true << false;
    QTest::newRow("beyond the end") << inception << "dmkjx" << false << false;
    // A run has no holes: d fits 盗, but k would have to skip 梦.
    QTest::newRow("a character left out") << inception << "dkj" << false << false;
    QTest::newRow("wrong order") << inception << "kjdm" << false << false;
    QTest::newRow("wrong letter inside a syllable") << inception << "daxmkj" << false << false;
    // Spelling starts at the first letter of a syllable, so "ao" cannot stand for the tail of dao.
    QTest::newRow("inside a syllable") << inception << "aomeng" << false << false;
    QTest::newRow("space is not pinyin") << inception << "dm kj" << false << false;
    QTest::newRow("digit is not pinyin") << inception << "dmkj2" << false << false;
    // An empty keyword spells nothing, unlike containsNoCase, where an empty needle matches every
    // text.
    QTest::newRow("empty") << inception << "" << false << false;
    // The full-width m is refused in the keyword, although a full-width letter in the title is
    // accepted further down.
    QTest::newRow("non-ASCII letter is not pinyin") << inception << QStringLiteral("dｍkj") << false << false;

    const QString chungking = QStringLiteral("重庆森林");
    QTest::newRow("重 as chong") << chungking << "cqsl" << true << true;
    QTest::newRow("重 as zhong") << chungking << "zhongqing" << true << true;
    QTest::newRow("重 not by its archaic reading") << chungking << "tqsl" << false << false;
    QTest::newRow("长 as chang") << QStringLiteral("长江七号") << "changjqh" << true << true;
    QTest::newRow("长 as zhang") << QStringLiteral("长大成人") << "zhangdcr" << true << true;

    const QString recommended = QStringLiteral("【推荐】盗梦空间");
    QTest::newRow("after the bracketed prefix") << recommended << "dmkj" << true << false;
    // Brackets are passed over both at the front and in the middle: the match starts at 推, so it
    // still counts as the beginning of the text.
    QTest::newRow("across the brackets") << recommended << "tjdmkj" << true << true;
    QTest::newRow("prefix spelled out") << recommended << "tuijiandaomeng" << true << true;

    QTest::newRow("Latin letter in the title") << QStringLiteral("X战警：天启") << "xzjtq" << true << true;
    QTest::newRow("Latin letter, any case") << QStringLiteral("x战警") << "XZJ" << true << true;
    QTest::newRow("Latin letter must match") << QStringLiteral("X战警") << "yzj" << false << false;
    // Letters of the title differ from punctuation and digits: B has to be spelled, so "azj"
    // cannot jump from A to 战.
    QTest::newRow("Latin letters are not passed over") << QStringLiteral("AB战警") << "azj" << false << false;
    QTest::newRow("fullwidth Latin letter") << QStringLiteral("Ｘ战警") << "xzj" << true << true;
    // The é of the title is matched by a plain e. The run begins at 美, behind three other
    // characters, hence no match at the start.
    QTest::newRow("accented Latin letter") << QStringLiteral("天使爱美丽Amélie") << "mlamelie" << true << false;
    QTest::newRow("across punctuation") << QStringLiteral("X战警：天启") << "zjtq" << true << false;
    QTest::newRow("across a middle dot") << QStringLiteral("哈利·波特") << "hlbt" << true << true;
    QTest::newRow("leading digits passed over") << QStringLiteral("007：大破天幕杀机") << "dptmsj" << true << true;
    QTest::newRow("across digits") << QStringLiteral("黑客帝国3：矩阵革命") << "hkdgjzgm" << true << true;
    QTest::newRow("trailing digit") << QStringLiteral("星球大战2") << "xqdz" << true << true;

    QTest::newRow("ü typed as v") << QStringLiteral("女王") << "nvwang" << true << true;
    // The allowance works in one direction: u may be typed for ü, but v does not spell a plain u,
    // as the row for 路 shows.
    QTest::newRow("ü typed as u") << QStringLiteral("女王") << "nuwang" << true << true;
    QTest::newRow("ü by its initial") << QStringLiteral("女王") << "nw" << true << true;
    QTest::newRow("üe typed as ue") << QStringLiteral("战略") << "zhanlue" << true << true;
    QTest::newRow("üe typed as ve") << QStringLiteral("战略") << "zhanlve" << true << true;
    QTest::newRow("u is no ü where it is u") << QStringLiteral("路") << "lv" << false << false;

    // Kana has no reading and, unlike punctuation, is not passed over, so no run can join the
    // characters on its two sides.
    QTest::newRow("kana ends a run") << QStringLiteral("千と千尋") << "qqx" << false << false;
    QTest::newRow("run after kana") << QStringLiteral("千と千尋") << "qx" << true << false;
    // The middle character is U+5159, one of those exempted above. A Han character that cannot be
    // spelled blocks the run instead of being ignored.
    QTest::newRow("Han without reading ends a run") << QStringLiteral("盗兙梦") << "dm" << false << false;
    QTest::newRow("character outside the basic plane")
        << (fromUcs4(0x20000) + QStringLiteral("天")) << "het" << true << true;

    // Over 63 letters the positions no longer fit one machine word.
    const QString china = QStringLiteral("中华人民共和国");
    // One spelling has 23 letters, so three make 69 and exceed the 63 that fit a word together
    // with the start position.
    const QString threeTimes = china + china + china;
    const QString spelled = QStringLiteral("zhonghuarenmingongheguo");
    QTest::newRow("long keyword") << threeTimes << (spelled + spelled + spelled) << true << true;
    QTest::newRow("long keyword, last letter wrong")
        << threeTimes << (spelled + spelled + spelled.chopped(1) + "x") << false << false;
    // Dropping the first five letters makes the keyword begin at 华, so it cannot match at the
    // start. It has 18 + 23 + 23 + 2 = 66 letters and ends inside the syllable of the fourth 中.
    QTest::newRow("long keyword, in the middle") << (QStringLiteral("【】") + threeTimes + china)
                                                 << (spelled.mid(5) + spelled + spelled + "zh") << true << false;
}

void TestPinyin::spells()
{
    QFETCH(QString, text);
    QFETCH(QString, keyword);
    QFETCH(bool, run);
    QFETCH(bool, start);
    // The keyword is prepared once and then asked both questions, so neither answer may depend on
    // the other call.
    const PinyinKeyword pinyin(keyword);
    QCOMPARE(pinyin.spellsRunOf(text), run);
    QCOMPARE(pinyin.spellsStartOf(text), start);
}

CORVALA_TEST_CLASS(TestPinyin)
CORVALA_TEST_GUILESS_MAIN(TestPinyin)
#include "test_pinyin.moc"
