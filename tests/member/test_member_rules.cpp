// The member code's rules that need no server: the sealed automatic-login
// digest, the password dialog, the submission spacing, file names built from
// outside input, the agent's payment number and the card gauge.

#include "core/catalogue/film_record.h"
#include "core/common/password_digest.h"
#include "core/mainwindow/card_gauge.h"
#include "core/member/digest_protection.h"
#include "core/member/local_order_file.h"
#include "core/member/password_rules.h"
#include "core/shell/ini_file.h"
#include "core/workflows/member_payment.h"
#include "core/workflows/member_session.h"
#include "core/workflows/order_submission.h"
#include "support/test_runner.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace corvala;

// Lets QVariant carry the enum, which the data-driven password test needs for its verdict column.
// The macro specialises a Qt template, so it must stand at global scope, outside the anonymous
// namespace, with the fully qualified name.
Q_DECLARE_METATYPE(corvala::PasswordVerdict)

namespace {

// Gives only the permission bits of a file, or -1 when it cannot be examined. No real mode equals
// -1, so a missing file makes the caller's comparison with 0600 fail instead of passing by chance.
int fileMode(const QString &path)
{
    // The word struct is needed because a function named stat hides the type of the same name.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // The mask drops the file type bits: a regular file's st_mode of 0100600 becomes 0600, which
    // can be compared directly.
    return int(st.st_mode & 0777);
}

} // namespace

// Each rule is called directly on plain values or temporary folders, without a controller or
// server. A slot whose name ends in _data fills the table for the slot of the same name without
// that ending, and Qt Test runs the latter once per row, so the column names and types in the pair
// must agree.
class TestMemberRules : public QObject {
    Q_OBJECT

private slots:
    void sealedDigestOpensOnlyWithItsKey();
    void keyFileIsPrivate();
    void storedValues_data();
    void storedValues();
    void passwordDialog_data();
    void passwordDialog();
    void submissionSpacing_data();
    void submissionSpacing();
    void leadingInteger64_data();
    void leadingInteger64();
    void fileNamesStayInTheDocumentsFolder_data();
    void fileNamesStayInTheDocumentsFolder();
    void localOrderFile();
    void agentPayNumber_data();
    void agentPayNumber();
    void cardGauge_data();
    void cardGauge();
};

// Seals a digest, opens it again, then tries the same text with a different key and with no key.
// Failure to open is reported as an empty string, not as an error, so callers have to treat empty
// as "no stored password".
void TestMemberRules::sealedDigestOpensOnlyWithItsKey()
{
    QTemporaryDir home, other;
    const QString digest = passwordDigest(QStringLiteral("123456"));
    // The data subfolder does not exist yet, so protect() also has to create the folder before it
    // can write its key there.
    const DigestProtector protector(home.filePath(QStringLiteral("data")));
    const QString sealed = protector.protect(digest);
    QVERIFY(sealed.startsWith(QLatin1String("sb1:")));
    QVERIFY(!sealed.contains(digest, Qt::CaseInsensitive));
    QVERIFY(!DigestProtector::isPlainDigest(sealed));
    QCOMPARE(protector.unprotect(sealed), digest);
    // A fresh nonce each time: the same digest never gives the same text.
    QVERIFY(protector.protect(digest) != sealed);

    // Another user's (or computer's) key cannot open it, nor can a lost key.
    const DigestProtector stranger(other.path());
    // Sealing something first gives the stranger a key of its own. The empty result on the next
    // line therefore comes from a wrong key and not from an absent one.
    QVERIFY(!stranger.protect(digest).isEmpty());
    QCOMPARE(stranger.unprotect(sealed), QString());
    // The protector object is still alive when its key file goes, so the empty result also shows
    // that it does not keep using a key held in memory from the earlier calls.
    QVERIFY(QFile::remove(protector.keyFilePath()));
    QCOMPARE(protector.unprotect(sealed), QString());
}

// Checks the key file's mode and length after the first sealing, then loosens the mode by hand and
// checks that merely reading a value restores it.
void TestMemberRules::keyFileIsPrivate()
{
    QTemporaryDir home;
    const DigestProtector protector(home.path());
    const QString sealed = protector.protect(passwordDigest(QStringLiteral("abc123")));
    QVERIFY(!sealed.isEmpty());
    QCOMPARE(fileMode(protector.keyFilePath()), 0600);
    // A shorter or longer file would not be the 32-byte key that the sealing works with.
    QCOMPARE(QFileInfo(protector.keyFilePath()).size(), qint64(32));

    // A key file someone made readable to others is tightened on next use.
    QVERIFY(::chmod(QFile::encodeName(protector.keyFilePath()).constData(), 0644) == 0);
    QCOMPARE(protector.unprotect(sealed), passwordDigest(QStringLiteral("abc123")));
    QCOMPARE(fileMode(protector.keyFilePath()), 0600);
}

// Rows pair a stored text with the digest it must yield, where an empty digest means rejected. A
// plain digest is exactly 32 hex digits after trimming and lowering of capitals; 31 or 33 digits
// are refused rather than padded or cut.
void TestMemberRules::storedValues_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("digest");
    const QString d = passwordDigest(QStringLiteral("123456"));
    QTest::newRow("plain digest of an older version") << d << d;
    QTest::newRow("plain digest in capitals") << d.toUpper() << d;
    QTest::newRow("plain digest with blanks") << QStringLiteral("  %1 ").arg(d) << d;
    QTest::newRow("31 digits") << d.left(31) << QString();
    QTest::newRow("33 digits") << d + QLatin1Char('0') << QString();
    QTest::newRow("32 characters, not hex") << QString(32, QLatin1Char('g')) << QString();
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("sealed prefix, bad base64") << QStringLiteral("sb1:!!!") << QString();
    // Four base64 characters decode to just three bytes. This row gets past the prefix and the
    // decoding and so reaches the length check, which the row above it does not.
    QTest::newRow("sealed prefix, too short") << QStringLiteral("sb1:AAAA") << QString();
    QTest::newRow("other platform's blob") << QStringLiteral("01000000d08c9ddf0115d1118c7a00c04fc297eb") << QString();
}

// Sends every row through both entry points, the protector itself and the callable from
// storedDigestReader() on the same folder, which must agree because the start of the program uses
// the latter.
void TestMemberRules::storedValues()
{
    QFETCH(QString, stored);
    QFETCH(QString, digest);
    QTemporaryDir home;
    const DigestProtector protector(home.path());
    // Make a key exist so that a failure is the value's, not a missing key's.
    QVERIFY(!protector.protect(passwordDigest(QStringLiteral("x"))).isEmpty());
    QCOMPARE(protector.unprotect(stored), digest);
    QCOMPARE(storedDigestReader(home.path())(stored), digest);
}

// Columns are the dialog's inputs, then the verdict, its message and which fields are emptied. The
// old password is judged first, as the row with three bad inputs shows: it reports the wrong old
// password although "a" and "b" also differ and are too short.
void TestMemberRules::passwordDialog_data()
{
    QTest::addColumn<bool>("askOld");
    QTest::addColumn<QString>("oldText");
    QTest::addColumn<QString>("newText");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<PasswordVerdict>("verdict");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("oldCleared");
    QTest::addColumn<bool>("newCleared");

    const QString wrongOld = QStringLiteral("原密码不符!");
    const QString mismatch = QStringLiteral("新密码两次输入不符!");
    const QString tooShort = QStringLiteral("新密码太简单了，清输入6-12位数的密码!");
    const QString isDefault = QStringLiteral("新密码不能等于缺省密码，请重新输入!");
    // Current password "123456", card "80001001", default "580927".
    QTest::newRow("accepted") << true << "123456"
                              << "abcdef"
                              << "abcdef" << PasswordVerdict::Accept << QString() << false << false;
    QTest::newRow("wrong old password") << true << "654321"
                                        << "abcdef"
                                        << "abcdef" << PasswordVerdict::WrongOldPassword << wrongOld << true << false;
    QTest::newRow("old checked before the rest")
        << true << "x"
        << "a"
        << "b" << PasswordVerdict::WrongOldPassword << wrongOld << true << false;
    // The old text here is wrong, yet the verdict is Accept, because askOld is false and the
    // dialog then has no such field to judge.
    QTest::newRow("without the old field it is not checked")
        << false << "anything"
        << "abcdef"
        << "abcdef" << PasswordVerdict::Accept << QString() << false << false;
    QTest::newRow("confirmation differs") << true << "123456"
                                          << "abcdef"
                                          << "abcdeg" << PasswordVerdict::Mismatch << mismatch << false << true;
    QTest::newRow("five characters") << true << "123456"
                                     << "abcde"
                                     << "abcde" << PasswordVerdict::TooShort << tooShort << false << true;
    QTest::newRow("six characters") << true << "123456"
                                    << "abcdeF"
                                    << "abcdeF" << PasswordVerdict::Accept << QString() << false << false;
    QTest::newRow("thirteen characters") << true << "123456"
                                         << "abcdefghijklm"
                                         << "abcdefghijklm" << PasswordVerdict::Accept << QString() << false << false;
    QTest::newRow("the default password") << true << "123456"
                                          << "580927"
                                          << "580927" << PasswordVerdict::DefaultPassword << isDefault << false << true;
    // The member's own card number counts as a default password just like the fixed one. At eight
    // characters it is long enough, so it is refused for what it is and not for its length.
    QTest::newRow("the card number") << true << "123456"
                                     << "80001001"
                                     << "80001001" << PasswordVerdict::DefaultPassword << isDefault << false << true;
}

// checkPasswordDialog() changes the texts it is given, so they are compared again after the call.
// A wrong old password empties only the old field; the other refusals empty the new password and
// its confirmation together and leave the old one standing.
void TestMemberRules::passwordDialog()
{
    QFETCH(bool, askOld);
    QFETCH(QString, oldText);
    QFETCH(QString, newText);
    QFETCH(QString, confirm);
    QFETCH(PasswordVerdict, verdict);
    QFETCH(QString, message);
    QFETCH(bool, oldCleared);
    QFETCH(bool, newCleared);
    PasswordDialogTexts texts{oldText, newText, confirm};
    const PasswordCheck check = checkPasswordDialog(askOld, texts, passwordDigest(QStringLiteral("123456")),
                                                    QStringLiteral("580927"), QStringLiteral("80001001"));
    QCOMPARE(check.verdict, verdict);
    QCOMPARE(check.message, message);
    QCOMPARE(texts.oldPassword, oldCleared ? QString() : oldText);
    QCOMPARE(texts.newPassword, newCleared ? QString() : newText);
    QCOMPARE(texts.confirmation, newCleared ? QString() : confirm);
}

// The rule is that more than 300 seconds must have passed: a difference of 300 is refused and 301
// allowed. A stored time in the future gives a negative difference and is refused until the clock
// has passed it by the same margin.
void TestMemberRules::submissionSpacing_data()
{
    QTest::addColumn<qint64>("last");
    QTest::addColumn<qint64>("now");
    QTest::addColumn<bool>("allowed");
    const qint64 t = 1765000000;
    QTest::newRow("never submitted") << kNoSubmissionYet << t << true;
    QTest::newRow("exactly five minutes later") << t << t + 300 << false;
    QTest::newRow("five minutes and a second") << t << t + 301 << true;
    QTest::newRow("a minute later") << t << t + 60 << false;
    QTest::newRow("stored time in the future") << t + 3600 << t << false;
    QTest::newRow("future time, five minutes after it") << t + 3600 << t + 3900 << false;
    QTest::newRow("future time, then a second more") << t + 3600 << t + 3901 << true;
    // The two extreme rows guard the arithmetic. Adding 300 to the largest value overflows, and so
    // does subtracting the most negative value from t, so the rule has to reach its answer without
    // either signed overflow.
    QTest::newRow("largest stored value") << std::numeric_limits<qint64>::max() << t << false;
    QTest::newRow("most negative stored value") << -std::numeric_limits<qint64>::max() << t << true;
}

void TestMemberRules::submissionSpacing()
{
    QFETCH(qint64, last);
    QFETCH(qint64, now);
    QFETCH(bool, allowed);
    QCOMPARE(submissionSpacingAllows(last, now), allowed);
}

// Expected parsing: leading blanks are skipped, a sign is taken, digits are read until the first
// other character, and text without digits gives 0. The second row exceeds 4294967295, so an
// intermediate 32-bit value would be noticed.
void TestMemberRules::leadingInteger64_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("value");
    QTest::newRow("default") << "946656000" << qint64(946656000);
    QTest::newRow("beyond 32 bits") << "4102444800" << qint64(4102444800);
    QTest::newRow("blanks and trailing text") << "  1765000000xyz" << qint64(1765000000);
    QTest::newRow("sign") << "-12" << qint64(-12);
    QTest::newRow("no digits") << "abc" << qint64(0);
    QTest::newRow("overflow saturates") << "99999999999999999999999" << std::numeric_limits<qint64>::max();
}

void TestMemberRules::leadingInteger64()
{
    QFETCH(QString, text);
    QFETCH(qint64, value);
    // The namespace must be written out, since the test slot of the same name hides the function
    // inside this class.
    QCOMPARE(corvala::leadingInteger64(text), value);
}

// Reserved characters and line breaks are replaced one for one by underscores, so CR LF gives two.
// Dots survive in the climbing number because without slashes they lead nowhere, but a part made
// only of dots is replaced altogether: ".." becomes "__".
void TestMemberRules::fileNamesStayInTheDocumentsFolder_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("plain") << "1215123456"
                           << "张伟"
                           << "1215123456(张伟).txt";
    QTest::newRow("backslash in the name") << "1215123456"
                                           << "a\\b"
                                           << "1215123456(a_b).txt";
    QTest::newRow("climbing order number") << "../../etc/x"
                                           << "n"
                                           << ".._.._etc_x(n).txt";
    QTest::newRow("only dots") << ".."
                               << "."
                               << "__(_).txt";
    QTest::newRow("reserved characters") << "1:2*3?"
                                         << "<\"|>"
                                         << "1_2_3_(____).txt";
    QTest::newRow("line break") << "12"
                                << "a\r\nb"
                                << "12(a__b).txt";
}

// The name alone is not enough: the parent folder is compared as well, since a surviving separator
// would move the file elsewhere even if its last component looked right.
void TestMemberRules::fileNamesStayInTheDocumentsFolder()
{
    QFETCH(QString, number);
    QFETCH(QString, name);
    QFETCH(QString, fileName);
    QTemporaryDir docs;
    const QString path = localOrderFilePath(docs.path(), number, name);
    QCOMPARE(QFileInfo(path).fileName(), fileName);
    QCOMPARE(QFileInfo(path).absolutePath(), QDir(docs.path()).absolutePath());
}

// Writes one order and compares the whole file, so the order of sections and keys, the CR LF
// endings and the encoding are all part of the rule.
void TestMemberRules::localOrderFile()
{
    QTemporaryDir docs;
    FilmCatalogue catalogue;
    FilmRecord a;
    a.id = 40;
    a.setChineseName(QStringLiteral("乙片"));
    a.setSizeGb(QStringLiteral("12.50"));
    FilmRecord b;
    b.id = 3;
    b.setChineseName(QStringLiteral("甲片"));
    b.setSizeGb(QStringLiteral("08.00"));
    // Film 40 goes into the catalogue and the selection before film 3, yet 3 is expected first in
    // the file. The output is thus by ascending id and not by insertion.
    catalogue.insert(a);
    catalogue.insert(b);
    LocalOrder order;
    order.proxyId = 800001;
    order.buyerName = QStringLiteral("张伟");
    order.buyerTel = QStringLiteral("13800138001");
    order.buyerAddress = QStringLiteral("上海");
    order.hdBuy = QStringLiteral("1");
    order.hdCount = QStringLiteral("2");
    order.hdType = QStringLiteral("3");
    order.selectRl = QStringLiteral("20.50");
    order.remark = QStringLiteral("周末");
    order.selected = {40, 3};
    const QString path = localOrderFilePath(docs.path(), QStringLiteral("1215000001"), order.buyerName);
    QVERIFY(writeLocalOrderFile(path, order, catalogue));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("\xFF\xFE"));
    // Skips the two bytes of the UTF-16 mark and halves the rest, because fromUtf16 counts 16-bit
    // units and not bytes. Reading the bytes in place relies on a little-endian host.
    const QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    // No card number was set on the order, and its key is still written with an empty value.
    // Fields are not left out when empty.
    const QString expected = QStringLiteral(
        "[YP_LIST]\r\nCOUNT=2\r\nYP_0001=3|甲片|08.00\r\nYP_0002=40|乙片|12.50\r\n"
        "[ORDER_INFO]\r\nproxy_id=800001\r\nmembercard=\r\nname=张伟\r\ntel=13800138001\r\naddre=上海\r\n"
        "hd_buy=1\r\nhd_count=2\r\nhd_type=3\r\nselect_rl=20.50\r\nbz=周末\r\nselect_yp=3,40\r\n");
    QCOMPARE(text, expected);
}

void TestMemberRules::agentPayNumber_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<int>("number");
    // The C library's first rand() after srand(1) is 41, after srand(0) 38.
    QTest::newRow("seed 0") << qint64(0) << 38;
    QTest::newRow("seed 1") << qint64(1) << 41;
    // srand(1765000000): (1765000000 * 214013 + 2531011) mod 2^32 >> 16 & 0x7FFF.
    const quint32 next = quint32(1765000000u) * 214013u + 2531011u;
    // Traced: next wraps to 3458749699, shifting by 16 gives 52776, the mask leaves 20008, and the
    // remainder by 431 is 182. The arithmetic must be unsigned 32-bit for the wrap to be defined.
    QTest::newRow("a real time") << qint64(1765000000) << int((next >> 16) & 0x7FFF) % 431;
}

void TestMemberRules::agentPayNumber()
{
    QFETCH(qint64, seconds);
    QFETCH(int, number);
    QCOMPARE(corvala::agentPayNumber(seconds), number);
    // A remainder by 431 lies in 0 to 430; this holds the table itself to that range.
    QVERIFY(number >= 0 && number <= 430);
}

void TestMemberRules::cardGauge_data()
{
    QTest::addColumn<bool>("green");
    QTest::addColumn<double>("balance");
    QTest::addColumn<double>("largest");
    QTest::addColumn<double>("remainder");
    QTest::newRow("a quarter") << true << 500.0 << 2000.0 << 0.75;
    QTest::newRow("above the largest disk") << true << 2500.0 << 2000.0 << 0.02;
    QTest::newRow("exactly the largest") << true << 2000.0 << 2000.0 << 0.0;
    // Between 99 % and 100 % of the largest disk the fill is the plain
    // fraction: the card gauge has no 0.99 limit.
    QTest::newRow("99.5 % of the largest") << true << 1990.0 << 2000.0 << 0.005;
    QTest::newRow("99 % of the largest") << true << 1980.0 << 2000.0 << 0.01;
    QTest::newRow("just above the largest") << true << 2000.5 << 2000.0 << 0.02;
    QTest::newRow("a tenth of the largest") << false << 200.0 << 2000.0 << 0.9;
    QTest::newRow("just below a tenth") << false << 199.9 << 2000.0 << 0.8;
    QTest::newRow("tiny balance") << false << 0.5 << 2000.0 << 0.8;
    QTest::newRow("nothing left") << false << 0.0 << 2000.0 << 0.8;
}

// The colours follow the green flag alone and the caption is passed through as given. The text
// colour comes from the base state, which is why that is filled with an otherwise unused colour.
void TestMemberRules::cardGauge()
{
    QFETCH(bool, green);
    QFETCH(double, balance);
    QFETCH(double, largest);
    QFETCH(double, remainder);
    GaugeState base;
    base.text = Rgb{1, 2, 3};
    const GaugeState g = cardGaugeState(base, green, balance, largest, QStringLiteral("7.00G"));
    QCOMPARE(g.start, green ? (Rgb{0, 100, 0}) : (Rgb{250, 115, 70}));
    QCOMPARE(g.end, green ? (Rgb{0, 180, 0}) : (Rgb{250, 60, 0}));
    // A tolerance is needed because values such as 1 - 0.995 have no exact binary form.
    QVERIFY(qAbs(g.remainder - remainder) < 1e-9);
    QCOMPARE(g.caption, QStringLiteral("7.00G"));
    QCOMPARE(g.text, (Rgb{1, 2, 3}));
}

// The Q_OBJECT class is defined in a .cpp, so the moc output has to be included below, after the
// class; without it the meta-object would be undefined at link time.
CORVALA_TEST_CLASS(TestMemberRules)
CORVALA_TEST_GUILESS_MAIN(TestMemberRules)
#include "test_member_rules.moc"
