// Integration tests of corvala-shopd: the server is started as the client
// meets it, on a loopback port with a database of its own, and checked
// through HTTP only.
#include "support/shopd_runner.h"
#include "support/test_runner.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <algorithm>
#include <optional>

using corvala::testing::ShopdReply;
using corvala::testing::ShopdRequest;
using corvala::testing::ShopdRunner;

namespace {

using Rows = QList<QStringList>;

// The form in which the server's pages take a password: MD5 over the Latin-1 bytes, as 32
// lower-case hex digits. Characters outside Latin-1 would be lost in toLatin1, so the passwords in
// these tests are plain ASCII.
QString digest(const QString &password)
{
    return QString::fromLatin1(QCryptographicHash::hash(password.toLatin1(), QCryptographicHash::Md5).toHex());
}

// The ampersand entity must be replaced last. Done first, it would turn an escaped ampersand
// followed by "lt;" into a new entity, and the next replacement would make a bracket of text that
// was never one.
QString unescape(QString text)
{
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

// The charset the HTTP header names; the page must be decodable with it.
QString decodePage(const ShopdReply &r)
{
    const QString type = QString::fromLatin1(r.contentType);
    const int at = type.indexOf(QLatin1String("charset="), 0, Qt::CaseInsensitive);
    // A header without a charset is read as UTF-8. The 8 is the length of "charset=", and the rest
    // of the header is taken as the name, so the charset has to be its last parameter.
    const QString charset = at < 0 ? QStringLiteral("UTF-8") : type.mid(at + 8).trimmed();
    QStringDecoder decoder(charset.toLatin1().constData(), QStringDecoder::Flag::Stateless);
    // An unknown charset and bytes that do not fit the charset both give empty text. Callers need
    // no check of their own: markerTable finds nothing in it and their test fails there.
    if (!decoder.isValid())
        return QString();
    // The type is spelled out because decode() returns a proxy that does its work when converted
    // to a QString. With auto, hasError() below would be asked before anything was decoded.
    QString text = decoder.decode(r.body);
    if (decoder.hasError())
        return QString();
    return text;
}

// Rows and cell texts of the first table whose id is the marker (the shop's
// own markup only: one table per marker, cells without nested tables).
std::optional<Rows> markerTable(const QString &html, const QString &id)
{
    // The id must be the first attribute of the table element. The match runs to the nearest
    // closing tag, across line ends, which is why nested tables would cut it short. The id goes
    // into the pattern unescaped, so it must not contain characters special to regular
    // expressions.
    const QRegularExpression table(QStringLiteral("<table id=\"%1\"[^>]*>(.*?)</table>").arg(id),
                                   QRegularExpression::DotMatchesEverythingOption |
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = table.match(html);
    // No table and a table without rows are different answers: nothing here, an empty list below.
    // orderRefusals relies on telling them apart.
    if (!m.hasMatch())
        return std::nullopt;
    static const QRegularExpression row(QStringLiteral("<tr[^>]*>(.*?)</tr>"),
                                        QRegularExpression::DotMatchesEverythingOption);
    // Header cells count like data cells, so a header row appears among the rows. Callers that
    // want films only recognise it by its number of fields.
    static const QRegularExpression cell(QStringLiteral("<t[dh][^>]*>(.*?)</t[dh]>"),
                                         QRegularExpression::DotMatchesEverythingOption);
    Rows rows;
    auto it = row.globalMatch(m.captured(1));
    while (it.hasNext()) {
        QStringList cells;
        auto c = cell.globalMatch(it.next().captured(1));
        // Entities become characters again but tags inside a cell are left in place, so a cell
        // text can contain markup, as the star texts do.
        while (c.hasNext())
            cells << unescape(c.next().captured(1));
        rows << cells;
    }
    return rows;
}

// Turns two-column rows into a map. The first row wins when a key is repeated, rows with a single
// cell are passed over, and further cells are ignored. A missing key and an empty value both read
// as empty text through value(), so tests that care about the difference ask contains().
QMap<QString, QString> keyValue(const Rows &rows)
{
    QMap<QString, QString> map;
    for (const QStringList &r : rows)
        if (r.size() >= 2 && !map.contains(r.at(0)))
            map.insert(r.at(0), r.at(1));
    return map;
}

// What a client needs from a form: the address and method exactly as the page writes them, hence a
// relative action stays relative, and the names of the input elements in page order.
struct FormInfo {
    QString action;
    QString method;
    QStringList inputs;
};

std::optional<FormInfo> findForm(const QString &html, const QString &name)
{
    // The pattern expects the attributes in the order name, action, method, with name first. A
    // page that writes them in another order counts as not having the form.
    const QRegularExpression form(
        QStringLiteral("<form name=\"%1\"[^>]*action=\"([^\"]*)\"[^>]*method=\"([^\"]*)\"[^>]*>(.*?)</form>").arg(name),
        QRegularExpression::DotMatchesEverythingOption);
    const auto m = form.match(html);
    if (!m.hasMatch())
        return std::nullopt;
    FormInfo info{m.captured(1), m.captured(2), {}};
    static const QRegularExpression input(QStringLiteral("<input [^>]*name=\"([^\"]*)\""));
    auto it = input.globalMatch(m.captured(3));
    while (it.hasNext())
        info.inputs << it.next().captured(1);
    return info;
}

// Builds a form body in the given charset: each text is first turned into bytes of that charset
// and then percent-encoded. 张 becomes %D5%C5 in GB18030 but %E5%BC%A0 in UTF-8. Spaces and plus
// signs are encoded too, as %20 and %2B, so they cannot be confused. The order of the fields and
// repeated names are kept.
QByteArray encodeForm(const QList<QPair<QString, QString>> &fields, const char *charset)
{
    QStringEncoder encoder(charset);
    QByteArray out;
    for (const auto &[name, value] : fields) {
        if (!out.isEmpty())
            out += '&';
        out += QByteArray(encoder.encode(name)).toPercentEncoding() + '=' +
               QByteArray(encoder.encode(value)).toPercentEncoding();
    }
    return out;
}

// Ids joined by commas, the form of the post_ypid field; an empty list gives empty text.
QString idText(const QList<int> &ids)
{
    QStringList parts;
    for (int id : ids)
        parts << QString::number(id);
    return parts.join(QLatin1Char(','));
}

// The film ids of the version list, in file order.
QList<int> versionListIds(const ShopdRunner &shop)
{
    QList<int> ids;
    const ShopdReply r = shop.get(QStringLiteral("/tool/hdfilmver.txt"));
    for (const QByteArray &line : r.body.split('\n')) {
        const QByteArray t = line.trimmed();
        // Trimming takes the CR off, and the empty piece behind the last line end is skipped. From
        // a line "1001|3" the part before the bar gives 1001. If the download fails the result is
        // an empty list, so tests that depend on its contents check the size or compare it.
        if (!t.isEmpty())
            ids << t.split('|').at(0).toInt();
    }
    return ids;
}

} // namespace

// Most tests share one server, started in initTestCase and stopped in cleanupTestCase; init takes
// back the faults, overrides and recorded requests between them. Tests that place valid orders,
// pay, change a password or change films start a server of their own, because the database of the
// shared one is not reset. A new test that writes data should do the same.
class TestShopd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void commandLine_data();
    void commandLine();
    void stopsCleanlyOnSigterm();
    void servesHttpsWithCertificate();

    void versionList();
    void filterList();
    void pagesInBothCharsets_data();
    void pagesInBothCharsets();
    void shopDetails_data();
    void shopDetails();
    void catalogueExchange();
    void catalogueSubsets_data();
    void catalogueSubsets();
    void starExchange();
    void pagesSentAsTheyAre_data();
    void pagesSentAsTheyAre();
    void filmPageAndCover_data();
    void filmPageAndCover();
    void catalogueAnswerFollowsChanges();
    void generatedCatalogueIsDeterministic();

    void faults_data();
    void faults();
    void faultCountAndPrefix();
    void faultFromCommandLine();
    void noAnswerDoesNotBlockShutdown();
    void requestLogDecodesQueryAndForm();
    void formEncodings_data();
    void formEncodings();
    void overrideServesExactBytes();
    void sessionCookieAndAgentRecorded();
    void redirectOverride();
    void siteSearch_data();
    void siteSearch();
    void programDownload();
    void programsFolder();

    void login_data();
    void login();
    void agentLogin();
    void orderLifecycle();
    void orderStatesAndDetailsOfDemoMember();
    void payment_data();
    void payment();
    void passwordChange();
    void memberCardPage_data();
    void memberCardPage();
    void orderRefusals_data();
    void orderRefusals();
    void dataSurvivesRestart();

private:
    // Started with default options. Its database lasts for the whole run, so whatever a test
    // stores in it is seen by the tests after it.
    ShopdRunner m_shop;
};

void TestShopd::initTestCase()
{
    QString error;
    QVERIFY2(m_shop.start(&error), qPrintable(error));
    // GB18030 is not among the charsets each Qt build can convert. Checked here, its absence gives
    // one clear failure; otherwise decodePage would return empty text and the page tests would
    // fail without saying why.
    QVERIFY(QStringDecoder("GB18030").isValid());
}

void TestShopd::cleanupTestCase()
{
    // The exit code is a check too: the server has answered the whole run by now, including its
    // faults, and must still end with 0.
    QCOMPARE(m_shop.stop(), 0);
}

// Qt Test calls this before each row, not only before each function. Tests compare exact numbers
// of recorded requests, and a fault without a count stays until it is cleared, so anything left
// over from the row before would spoil the next one.
void TestShopd::init()
{
    QVERIFY(m_shop.clearFaults());
    QVERIFY(m_shop.clearRequests());
    QVERIFY(m_shop.clearOverrides());
}

// Wrong usage ends with code 2 and a message that names the mistake. It differs from the code 1
// that servesHttpsWithCertificate expects when the options are right but a file is missing.
void TestShopd::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("outputPart");
    QTest::newRow("help") << QStringList{"--help"} << 0 << "--listen HOST:PORT";
    QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << "unknown option";
    QTest::newRow("bad charset") << QStringList{"--charset", "latin1"} << 2 << "gb18030 or utf-8";
    QTest::newRow("bad listen") << QStringList{"--listen", "nowhere"} << 2 << "HOST:PORT";
    QTest::newRow("bad fault kind") << QStringList{"--fault", "/tool/get_id.htm=explode"} << 2 << "unknown kind";
    QTest::newRow("fault without path") << QStringList{"--fault", "drop"} << 2 << "PATH=KIND";
    // Refused from the options alone: cert.pem need not exist for this row.
    QTest::newRow("certificate without key") << QStringList{"--tls-cert", "cert.pem"} << 2 << "go together";
}

void TestShopd::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, outputPart);
    QProcess p;
    p.start(ShopdRunner::programPath(), args);
    // The program has to end by itself. If it accepted the arguments and began to serve, this wait
    // would run out and fail.
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), exitCode);
    // Both streams are joined because the rows do not say which of them carries the text.
    const QString all = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    QVERIFY2(all.contains(outputPart), qPrintable(all));
}

void TestShopd::stopsCleanlyOnSigterm()
{
    ShopdRunner shop;
    QString error;
    QVERIFY2(shop.start(&error), qPrintable(error));
    // A kept-alive connection must not hold the shutdown up.
    QVERIFY(shop.get(QStringLiteral("/tool/get_id.htm")).ok);
    // stop() hands back the exit code of the server, so this checks a regular end and not just the
    // disappearance of the process.
    QCOMPARE(shop.stop(), 0);
    QVERIFY(!shop.isRunning());
}

void TestShopd::servesHttpsWithCertificate()
{
    QTemporaryDir dir;
    const QString cert = dir.filePath(QStringLiteral("cert.pem"));
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    // A self-signed certificate for two days. The address has to stand in subjectAltName because
    // clients compare the host they connect to with it, and -nodes leaves the key without a
    // passphrase, which the server is not given.
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                   key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                   "subjectAltName=IP:127.0.0.1"});
    // A missing openssl program and one that fails, for instance on an option it does not know,
    // both skip the test.
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        QSKIP("no openssl program to make a test certificate");

    ShopdRunner::Options options;
    options.catalogue = 30;
    options.tlsCertificate = cert;
    options.tlsPrivateKey = key;
    ShopdRunner shop(options);
    QString error;
    QVERIFY2(shop.start(&error), qPrintable(error));
    QVERIFY(shop.baseUrl().startsWith(QLatin1String("https://127.0.0.1:")));
    // This request succeeds with a certificate no authority has signed, whereas the same address
    // is refused further down through the static httpGet, which gets nothing but the URL. Here the
    // trust comes from the runner that was given the certificate.
    const ShopdReply r = shop.get(QStringLiteral("/tool/get_id.htm"));
    QVERIFY2(r.ok, qPrintable(r.error));
    QVERIFY(markerTable(decodePage(r), QStringLiteral("get_id")));
    // Without trusting the certificate the connection is refused, and plain
    // HTTP gets no page from the TLS port.
    QVERIFY(!ShopdRunner::httpGet(shop.baseUrl() + QStringLiteral("/tool/get_id.htm")).ok);
    const ShopdReply plain =
        ShopdRunner::httpGet(QStringLiteral("http://127.0.0.1:%1/tool/get_id.htm").arg(shop.port()), 5000);
    // How the TLS port turns plain HTTP away is left open: a closed connection and an error status
    // both pass, only a page does not.
    QVERIFY(!plain.ok || plain.status != 200);
    QCOMPARE(shop.stop(), 0);

    // A key that does not exist stops the server at once.
    QProcess bad;
    // Port 0 lets the system choose a free port, so the expected failure can only come from the
    // missing key and not from a port in use.
    bad.start(ShopdRunner::programPath(), {"--listen", "127.0.0.1:0", "--db", dir.filePath("x.db"), "--tls-cert", cert,
                                           "--tls-key", dir.filePath("missing.pem")});
    QVERIFY(bad.waitForFinished(30000));
    QCOMPARE(bad.exitCode(), 1);
}

void TestShopd::versionList()
{
    const ShopdReply r = m_shop.get(QStringLiteral("/tool/hdfilmver.txt"));
    QVERIFY(r.ok);
    QCOMPARE(r.status, 200);
    // A byte-order mark would stand in front of the first id and keep it from being read as a
    // number.
    QVERIFY(!r.body.startsWith("\xEF\xBB\xBF"));
    const QList<QByteArray> lines = r.body.split('\n');
    QCOMPARE(lines.last(), QByteArray()); // every line ends, also the last
    // Each line is an id, a bar, a version and CR; the LF is gone through the split. The bar and
    // CR are required, spaces are not allowed.
    static const QRegularExpression shape(QStringLiteral("^(\\d+)\\|(\\d+)\\r$"));
    int previous = 0;
    int count = 0;
    // The bound leaves out the last piece, which is the empty text behind the final line end
    // checked above.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const auto m = shape.match(QString::fromLatin1(lines.at(i)));
        QVERIFY2(m.hasMatch(), lines.at(i).constData());
        const int id = m.captured(1).toInt();
        // Strictly ascending, so the list contains no id twice either.
        QVERIFY(id > previous);
        QVERIFY(id != 668 && id != 888); // the client's detail codes
        QVERIFY(m.captured(2).toInt() >= 1);
        previous = id;
        ++count;
    }
    QVERIFY(count >= 3000);
}

void TestShopd::filterList()
{
    const ShopdReply r = m_shop.get(QStringLiteral("/tool/hdfilter.txt"));
    QVERIFY(r.ok);
    QVERIFY(r.body.size() > 6144); // a smaller file would be ignored by the client
    // Filter lists may name only films that the version list also has; a client could not show the
    // others.
    const QList<int> known = versionListIds(m_shop);
    const QStringList expected{
        "奥斯卡最佳影片", "IMDB排名前250名", "奥斯卡最佳影片提名", "全球票房前350名", "有继集的电影",
        "电视连续剧",     "本站推荐影片",    "国产影片",           "3D影片",          "APE无损CD音乐",
        "4K电影",         "漫威电影合集",    "香港邵氏电影合集"};
    QStringList names;
    for (const QByteArray &raw : r.body.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype bar = line.indexOf(QLatin1Char('|'));
        // Refuses a line without a bar, where the index is -1, and one with an empty name, where
        // it is 0.
        QVERIFY(bar > 0);
        names << line.left(bar);
        const QStringList ids = line.mid(bar + 1).split(QLatin1Char(','));
        // Splitting empty text gives one empty piece and not an empty list, so the first piece has
        // to be looked at as well.
        QVERIFY2(!ids.isEmpty() && !ids.first().isEmpty(), qPrintable(line.left(bar)));
        for (const QString &id : ids)
            QVERIFY2(known.contains(id.toInt()), qPrintable(line.left(bar) + QLatin1Char(' ') + id));
        // The name of this list promises 250 films, so its length is fixed; of the other lists
        // only the ids are checked.
        if (names.last() == QLatin1String("IMDB排名前250名"))
            QCOMPARE(ids.size(), 250);
    }
    // Compares the names together with their order in the file.
    QCOMPARE(names, expected);
}

// The option is given in lower case, while the header and the page carry the name in upper case;
// label is that second form.
void TestShopd::pagesInBothCharsets_data()
{
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QByteArray>("label");
    QTest::newRow("gb18030") << "gb18030" << QByteArray("GB18030");
    QTest::newRow("utf-8") << "utf-8" << QByteArray("UTF-8");
}

void TestShopd::pagesInBothCharsets()
{
    QFETCH(QString, charset);
    QFETCH(QByteArray, label);
    ShopdRunner::Options options;
    options.charset = charset;
    options.catalogue = 40;
    // The charset is chosen at the start of the server, so the shared one cannot be used for this.
    ShopdRunner shop(options);
    QString error;
    QVERIFY2(shop.start(&error), qPrintable(error));
    const ShopdReply r = shop.get(QStringLiteral("/tool/get_id.htm"));
    QVERIFY(r.ok);
    QCOMPARE(r.contentType, "text/html; charset=" + label);
    // The meta element names the same charset as the header.
    QVERIFY(r.body.contains("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + label + "\">"));
    const QString html = decodePage(r);
    QVERIFY(html.contains(QStringLiteral("Corvala选片客户端")));
    // The Chinese text really is in that charset: GB18030 bytes are not UTF-8.
    QCOMPARE(r.body.contains(QStringLiteral("版本").toUtf8()), label == "UTF-8");
    const auto rows = markerTable(html, QStringLiteral("get_id"));
    QVERIFY(rows);
    // These values are those of a new database. dataSurvivesRestart changes YPXX_ID and relies on
    // its being something other than 1 after the restart.
    const auto kv = keyValue(*rows);
    QCOMPARE(kv.value(QStringLiteral("PROG_ID")), QStringLiteral("1108"));
    QCOMPARE(kv.value(QStringLiteral("YPXX_ID")), QStringLiteral("1"));
    QCOMPARE(kv.value(QStringLiteral("STAR_ID")), QStringLiteral("1"));
    QCOMPARE(kv.value(QStringLiteral("LAST_UP")), QStringLiteral("2026-12-14"));
    // The marker table is not the page's only table.
    QVERIFY(html.count(QStringLiteral("<table")) >= 3);

    // A form value in the page's charset arrives as the same text.
    const QByteArray body = encodeForm({{"post_ypid", "1001"}, {"client", "张三"}}, label.constData());
    QVERIFY(shop.post(QStringLiteral("/tool/ypxx_query.php"), body).ok);
    const auto logged = shop.requests(QStringLiteral("/tool/ypxx_query.php"));
    QCOMPARE(logged.size(), 1);
    QCOMPARE(logged.first().formValue(QStringLiteral("client")), QStringLiteral("张三"));
}

// One shop of each kind: the main shop, an agent with sub-cards and one without. The disk lists
// differ in all three, so an answer for the wrong id cannot pass.
void TestShopd::shopDetails_data()
{
    QTest::addColumn<int>("proxyId");
    QTest::addColumn<QString>("subCard");
    QTest::addColumn<QString>("showShop");
    QTest::addColumn<QString>("lxrInfo");
    QTest::addColumn<QStringList>("disks");
    QTest::newRow("main shop") << 800001 << "0"
                               << "1"
                               << "1" << QStringList{"500G", "1000G", "2000G", "3000G", "4000G"};
    QTest::newRow("agent with sub-cards") << 800002 << "1"
                                          << "1"
                                          << "1" << QStringList{"1000G", "2000G", "4000G"};
    QTest::newRow("agent without sub-cards") << 800003 << "0"
                                             << "0"
                                             << "0" << QStringList{"500G", "1000G"};
}

void TestShopd::shopDetails()
{
    QFETCH(int, proxyId);
    QFETCH(QString, subCard);
    QFETCH(QString, showShop);
    QFETCH(QString, lxrInfo);
    QFETCH(QStringList, disks);
    const ShopdReply r = m_shop.get(QStringLiteral("/tool/get_base.php?id=%1").arg(proxyId));
    QVERIFY(r.ok);
    const QString html = decodePage(r);
    const auto info = markerTable(html, QStringLiteral("get_shop_info"));
    QVERIFY(info);
    const auto kv = keyValue(*info);
    // Each key must be present even if its value is empty. value() would hide a missing key behind
    // empty text.
    for (const char *key : {"NAME", "TEL", "WEB_NAME", "WEB_URL", "SHOP_NAME", "SHOP_URL", "SHOW_SHOP", "SHOW_YPXX",
                            "LXR_INFO", "LOCAL_ORDER", "SUB_CARD"})
        QVERIFY2(kv.contains(QLatin1String(key)), key);
    QCOMPARE(kv.value(QStringLiteral("SUB_CARD")), subCard);
    QCOMPARE(kv.value(QStringLiteral("SHOW_SHOP")), showShop);
    QCOMPARE(kv.value(QStringLiteral("LXR_INFO")), lxrInfo);
    // Looked at after the entities were replaced, so an ampersand that the page writes as an
    // entity counts as well.
    QVERIFY(!kv.value(QStringLiteral("SHOP_URL")).contains(QLatin1Char('&')));
    // Every row of the disk table is a disk type, the label in its second cell.
    const auto hd = markerTable(html, QStringLiteral("get_hd_type"));
    QVERIFY(hd);
    QStringList labels;
    for (const QStringList &row : *hd) {
        // There is no header row here, so each row must have exactly two cells, the second of them
        // the label.
        QCOMPARE(row.size(), 2);
        labels << row.at(1);
    }
    QCOMPARE(labels, disks);
}

// Walks the way a client takes: load the page, recognise it by its marker, find the form by name,
// post the ids to the form's action and read the table that comes back.
void TestShopd::catalogueExchange()
{
    const ShopdReply pageResult = m_shop.get(QStringLiteral("/tool/get_ypxx.htm"));
    const QString html = decodePage(pageResult);
    QVERIFY(markerTable(html, QStringLiteral("get_ypxx")));
    const auto form = findForm(html, QStringLiteral("get_ypxx_form"));
    QVERIFY(form);
    QVERIFY(form->inputs.contains(QStringLiteral("post_ypid")));
    QCOMPARE(form->method.toLower(), QStringLiteral("post"));
    QVERIFY(form->action != QStringLiteral("get_ypxx.htm")); // answered by another URL than the page
    // Another form comes first in the page, so a client must choose by name.
    QVERIFY(html.indexOf(QStringLiteral("<form name=\"site_search\"")) < html.indexOf(QStringLiteral("get_ypxx_form")));

    // Request every film, plus ids the shop does not have.
    const QList<int> ids = versionListIds(m_shop);
    QList<int> asked = ids;
    asked << 999999 << 5;
    // Putting the folder in front is enough because the action is a bare file name; an absolute
    // one would need real resolving.
    const QString action = QStringLiteral("/tool/") + form->action; // relative to the page
    const ShopdReply answer = m_shop.post(action, "post_ypid=" + idText(asked).toLatin1());
    QVERIFY(answer.ok);
    QCOMPARE(answer.status, 200);
    const auto rows = markerTable(decodePage(answer), QStringLiteral("return_ypxx"));
    QVERIFY(rows);
    QList<int> returned;
    // Adds up how large the returned rows would be as a UTF-8 file with CR LF line ends. A
    // catalogue that is too small would fail the last check although each row is right.
    qint64 cacheBytes = 3; // the byte-order mark of the client's cache file
    for (const QStringList &row : *rows) {
        QCOMPARE(row.size(), 1);
        const QStringList fields = row.first().split(QLatin1Char('|'));
        // Only rows with 15 fields count as films. A film row with a missing or extra bar would be
        // passed over here too, but then the comparison of returned with ids fails.
        if (fields.size() != 15)
            continue; // the header row
        returned << fields.at(0).toInt();
        QVERIFY(!fields.at(3).trimmed().isEmpty());    // Chinese title
        QVERIFY(fields.at(7).toDouble() > 0);          // size in GB
        QVERIFY(fields.at(14).toInt() >= 1);           // version
        cacheBytes += row.first().toUtf8().size() + 2; // CR LF
    }
    // Equal as lists: all films of the shop, in the order of the version list, and neither 999999
    // nor 5.
    QCOMPARE(returned, ids);
    QVERIFY2(cacheBytes > 307200, qPrintable(QString::number(cacheBytes)));
}

// Any list of ids, short or long, with gaps, unknown ids, ids below and
// beyond the catalogue: the answer holds exactly the known ones, in id order.
void TestShopd::catalogueSubsets_data()
{
    QTest::addColumn<QList<int>>("asked");
    // The rows are built from the films the shared server really has. That works because Qt Test
    // runs initTestCase before any data function.
    const QList<int> all = versionListIds(m_shop);
    // The mixed row takes every second film from the start, 200 of them, so it reaches position
    // 398 and needs 399 films to be complete.
    QVERIFY(all.size() > 400);
    const int first = all.first(), last = all.last();
    // Takes count films starting at position from, step places apart, and stops early at the end
    // of the list. every(3, 10, 300) gives the positions 10, 13 and so on up to 907.
    auto every = [&](int step, int from, int count) {
        QList<int> out;
        for (int i = 0; i < count && from + i * step < all.size(); ++i)
            out << all.at(from + i * step);
        return out;
    };
    QTest::newRow("one film") << QList<int>{all.at(7)};
    QTest::newRow("a few, unknown among them") << QList<int>{all.at(3), 5, all.at(1), 999999, all.at(2)};
    QTest::newRow("many with gaps") << every(3, 10, 300);
    QList<int> mixed = every(2, 0, 200);
    // Unknown ids on both sides: one just below the first film, one far below, two above the last,
    // and 2000000000, which is large but still fits into a 32-bit int.
    mixed << first - 1 << 1 << last + 1 << last + 500 << 2000000000;
    QTest::newRow("many with unknown at both ends") << mixed;
    QList<int> unknown;
    // Ids from last + 2 to last + 300, all beyond the catalogue; the answer must be a table
    // without films and not an error.
    for (int i = 1; i <= 150; ++i)
        unknown << last + i * 2;
    QTest::newRow("many, none known") << unknown;
    // Asked in descending order, yet the answer must be ascending.
    QTest::newRow("first and last only") << QList<int>{last, first};
}

void TestShopd::catalogueSubsets()
{
    QFETCH(QList<int>, asked);
    const QList<int> known = versionListIds(m_shop);
    // The expected answer is worked out from the request: known ids, each once, then sorted. The
    // server must therefore neither repeat the order of the request nor name the ids it could not
    // find.
    QList<int> expected;
    for (int id : asked)
        if (known.contains(id) && !expected.contains(id))
            expected << id;
    std::sort(expected.begin(), expected.end());

    const ShopdReply answer =
        m_shop.post(QStringLiteral("/tool/ypxx_query.php"), "post_ypid=" + idText(asked).toLatin1());
    QCOMPARE(answer.status, 200);
    const auto rows = markerTable(decodePage(answer), QStringLiteral("return_ypxx"));
    QVERIFY(rows);
    QList<int> returned;
    for (const QStringList &row : *rows) {
        const QStringList fields = row.first().split(QLatin1Char('|'));
        if (fields.size() == 15)
            returned << fields.at(0).toInt();
    }
    QCOMPARE(returned, expected);

    // The star list takes the same field and must choose and order its films by the same rule.
    const ShopdReply stars =
        m_shop.post(QStringLiteral("/tool/star_query.php"), "post_ypid=" + idText(asked).toLatin1());
    const auto starRows = markerTable(decodePage(stars), QStringLiteral("return_star"));
    QVERIFY(starRows);
    QList<int> starIds;
    for (const QStringList &row : *starRows) {
        const QStringList fields = row.first().split(QLatin1Char('|'));
        if (fields.size() >= 3)
            starIds << fields.at(0).toInt();
    }
    QCOMPARE(starIds, expected);
}

// Whatever the client accepts, pages go out as built, with their length:
// compressing a catalogue answer on the fly cost the server many times its
// transfer time.
void TestShopd::pagesSentAsTheyAre_data()
{
    QTest::addColumn<QByteArray>("acceptEncoding");
    QTest::newRow("brotli") << QByteArray("Accept-Encoding: br");
    QTest::newRow("gzip") << QByteArray("Accept-Encoding: gzip");
    QTest::newRow("what curl offers") << QByteArray("Accept-Encoding: deflate, gzip, br, zstd");
    QTest::newRow("nothing") << QByteArray();
}

void TestShopd::pagesSentAsTheyAre()
{
    QFETCH(QByteArray, acceptEncoding);
    QList<QByteArray> headers;
    // The row "nothing" sends no Accept-Encoding header at all, which is not the same as sending
    // an empty one.
    if (!acceptEncoding.isEmpty())
        headers << acceptEncoding;
    for (const QString &path : {QStringLiteral("/tool/get_id.htm"), QStringLiteral("/tool/get_base.php?id=800001"),
                                QStringLiteral("/tool/hdfilmver.txt"), QStringLiteral("/movie/M1006.htm")}) {
        const ShopdReply r = m_shop.getWithHeaders(path, headers);
        QVERIFY2(r.ok && r.status == 200, qPrintable(path));
        QVERIFY2(r.header("Content-Encoding").isEmpty(), qPrintable(path + " " + r.header("Content-Encoding")));
        // The length must be stated and match the bytes received. A missing header reads as 0 and
        // fails as well, since none of these bodies is empty.
        QCOMPARE(r.header("Content-Length").toLongLong(), r.body.size());
    }
    const ShopdReply page = m_shop.getWithHeaders(QStringLiteral("/tool/get_id.htm"), headers);
    // Searched in the raw bytes without decoding: a compressed body would not contain the text,
    // and the marker is ASCII, which looks the same in both charsets.
    QVERIFY(page.body.contains("<table id=\"get_id\""));
}

// A film page shows the film's cover, and the cover is a well-formed SVG
// picture naming the film, for any title the catalogue holds.
void TestShopd::filmPageAndCover_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("title");
    QTest::newRow("first film") << 1001 << QStringLiteral("肖申克的救赎");
    QTest::newRow("apostrophe in the English title") << 1004 << QStringLiteral("辛德勒的名单");
    QTest::newRow("long title with a colon") << 1010 << QStringLiteral("复仇者联盟4：终局之战");
}

void TestShopd::filmPageAndCover()
{
    QFETCH(int, id);
    QFETCH(QString, title);
    const QString cover = QStringLiteral("/pic/poster/M%1.svg").arg(id);
    const QString page = decodePage(m_shop.get(QStringLiteral("/movie/M%1.htm").arg(id)));
    QVERIFY(page.contains(title));
    QVERIFY2(page.contains(QStringLiteral("src=\"") + cover + QStringLiteral("\"")), qPrintable(page.left(400)));

    const ShopdReply svg = m_shop.get(cover);
    QCOMPARE(svg.status, 200);
    QVERIFY(svg.contentType.startsWith("image/svg+xml"));
    // The reader gets the raw bytes, so the encoding the picture declares has to be the one it is
    // written in, and the apostrophe or colon of a title must not break the markup.
    QXmlStreamReader xml(svg.body);
    QString texts;
    bool sawSvg = false;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("svg"))
            sawSvg = true;
        // The text of all elements is collected in one string, so it does not matter which element
        // holds the title.
        if (xml.isCharacters())
            texts += xml.text();
    }
    // The loop also ends at the first error, because atEnd() is true then too. Only this check
    // tells a complete picture from a broken one.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QVERIFY(sawSvg);
    // The first five characters are enough, so a cover that breaks or shortens a long title after
    // them still passes.
    QVERIFY2(texts.contains(title.left(5)), qPrintable(texts));

    QCOMPARE(m_shop.get(QStringLiteral("/pic/poster/M999999.svg")).status, 404);
}

// Answers are served from rows made ready once; a film bumped, added or
// removed afterwards shows in the very next answer.
void TestShopd::catalogueAnswerFollowsChanges()
{
    ShopdRunner::Options options;
    options.catalogue = 120;
    ShopdRunner shop(options);
    QString error;
    QVERIFY2(shop.start(&error), qPrintable(error));
    // Asks for the given films and returns their fields by id. An answer without the table gives
    // an empty map, which the size checks notice.
    auto answer = [&shop](const QList<int> &ids) {
        QMap<int, QStringList> films;
        const auto rows = markerTable(
            decodePage(shop.post(QStringLiteral("/tool/ypxx_query.php"), "post_ypid=" + idText(ids).toLatin1())),
            QStringLiteral("return_ypxx"));
        if (rows)
            for (const QStringList &row : *rows) {
                const QStringList fields = row.first().split(QLatin1Char('|'));
                if (fields.size() == 15)
                    films.insert(fields.at(0).toInt(), fields);
            }
        return films;
    };
    const QList<int> ids = versionListIds(shop);
    // This first answer must come before the changes. It makes the server prepare its rows, so
    // that the later answer shows whether they are renewed.
    const auto before = answer(ids);
    QCOMPARE(before.size(), ids.size());

    QVERIFY(shop.bumpFilms({ids.at(3)}));
    const std::set<int> added = shop.addFilms(2);
    QCOMPARE(int(added.size()), 2);
    QVERIFY(shop.removeFilms({ids.at(5)}));

    // The removed film stays in the request, so its absence from the answer is the server's doing.
    QList<int> asked = ids;
    for (int id : added)
        asked << id;
    const auto after = answer(asked);
    // Field 14 is the version. Bumping a film must raise it by exactly one, measured against the
    // answer from before.
    QCOMPARE(after.value(ids.at(3)).value(14).toInt(), before.value(ids.at(3)).value(14).toInt() + 1);
    QVERIFY(!after.contains(ids.at(5)));
    for (int id : added)
        QVERIFY2(after.value(id).value(3).startsWith(QStringLiteral("新片")), qPrintable(QString::number(id)));
    // One film fewer and two more than at the start: 120 - 1 + 2 = 121.
    QCOMPARE(after.size(), ids.size() - 1 + 2);
    QCOMPARE(shop.stop(), 0);
}

// The same steps as in catalogueExchange, for the star texts. All films are asked for and each
// must come back with an id, a version of at least 1 and a text.
void TestShopd::starExchange()
{
    const QString html = decodePage(m_shop.get(QStringLiteral("/tool/get_star.htm")));
    QVERIFY(markerTable(html, QStringLiteral("get_star")));
    const auto form = findForm(html, QStringLiteral("get_star_form"));
    QVERIFY(form);
    QVERIFY(form->inputs.contains(QStringLiteral("post_ypid")));
    const QList<int> ids = versionListIds(m_shop);
    const ShopdReply answer =
        m_shop.post(QStringLiteral("/tool/") + form->action, "post_ypid=" + idText(ids).toLatin1());
    const auto rows = markerTable(decodePage(answer), QStringLiteral("return_star"));
    QVERIFY(rows);
    qint64 bytes = 0;
    int withBreak = 0;
    int count = 0;
    for (const QStringList &row : *rows) {
        const QStringList fields = row.first().split(QLatin1Char('|'));
        // Passes over the header row. A film row with another number of fields would be missing
        // from count, and the comparison with the number of ids would fail.
        if (fields.size() != 3)
            continue;
        ++count;
        QVERIFY(ids.contains(fields.at(0).toInt()));
        QVERIFY(fields.at(1).toInt() >= 1);
        withBreak += fields.at(2).contains(QLatin1String("<BR>")) ? 1 : 0;
        bytes += row.first().toUtf8().size() + 2;
    }
    QCOMPARE(count, ids.size());
    QVERIFY(withBreak > 0); // the texts carry the markup the client cleans away
    QVERIFY(bytes > 102400);
}

void TestShopd::generatedCatalogueIsDeterministic()
{
    ShopdRunner::Options options;
    options.catalogue = 120;
    // Two servers with the same options and a database each. Whatever differs between them comes
    // from the generation of the films, which must depend on nothing but the options.
    ShopdRunner a(options), b(options);
    QString error;
    QVERIFY2(a.start(&error), qPrintable(error));
    QVERIFY2(b.start(&error), qPrintable(error));
    const QList<int> ids = versionListIds(a);
    QCOMPARE(ids.size(), 120);
    QCOMPARE(versionListIds(b), ids);
    const QByteArray body = "post_ypid=" + idText(ids).toLatin1();
    const auto rowsA =
        markerTable(decodePage(a.post(QStringLiteral("/tool/ypxx_query.php"), body)), QStringLiteral("return_ypxx"));
    const auto rowsB =
        markerTable(decodePage(b.post(QStringLiteral("/tool/ypxx_query.php"), body)), QStringLiteral("return_ypxx"));
    QVERIFY(rowsA && rowsB);
    // 120 films and the header row.
    QCOMPARE(rowsA->size(), 121);
    // Compares whole rows and not just ids, so titles, sizes and versions must be the same too.
    QCOMPARE(*rowsA, *rowsB);
    QCOMPARE(a.get(QStringLiteral("/tool/hdfilter.txt")).body, b.get(QStringLiteral("/tool/hdfilter.txt")).body);
}

// The meaning of value depends on the kind. For http it is the status, and 0 gives 500; for
// oversize it is the full length of the body, here 1048576 bytes. Note that a truncated answer
// still has status 200: the header arrived, only complete is false. After a dropped connection
// there is no status, which reads as 0.
void TestShopd::faults_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("complete"); // a complete HTTP answer arrives
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("marker"); // the page still holds "get_id"
    QTest::newRow("delay") << "delay" << 200 << true << 200 << true;
    QTest::newRow("http error default") << "http" << 0 << true << 500 << false;
    QTest::newRow("http 503") << "http" << 503 << true << 503 << false;
    QTest::newRow("missing marker") << "nomarker" << 0 << true << 200 << false;
    QTest::newRow("truncated body") << "truncate" << 0 << false << 200 << false;
    QTest::newRow("dropped connection") << "drop" << 0 << false << 0 << false;
    QTest::newRow("no answer, then closed") << "noanswer" << 300 << false << 0 << false;
    QTest::newRow("slow, in pieces") << "slow" << 20 << true << 200 << true;
    QTest::newRow("without a length") << "nolength" << 0 << true << 200 << true;
    QTest::newRow("the other charset") << "charset" << 0 << true << 200 << true;
    QTest::newRow("oversized") << "oversize" << (1 << 20) << true << 200 << true;
}

void TestShopd::faults()
{
    QFETCH(QString, kind);
    QFETCH(int, value);
    QFETCH(bool, complete);
    QFETCH(int, status);
    QFETCH(bool, marker);
    // Set without a count, so the fault applies to each request for this path until it is cleared.
    QVERIFY(m_shop.setFault(QStringLiteral("/tool/get_id.htm"), kind, value));
    const ShopdReply r = m_shop.get(QStringLiteral("/tool/get_id.htm"), 20000);
    QCOMPARE(r.ok, complete);
    QCOMPARE(r.status, status);
    // A truncated body may end inside a two-byte character, and decodePage then returns empty
    // text. This does no harm here, since that row expects no marker anyway.
    QString html = decodePage(r);
    if (!complete && !r.body.isEmpty()) {
        // Whatever arrived of a truncated page is no more than half of it.
        const ShopdReply whole = [&] {
            // The fault has to go before the page is fetched again for comparison, or the second
            // copy would be cut as well.
            m_shop.clearFaults();
            return m_shop.get(QStringLiteral("/tool/get_id.htm"));
        }();
        // Exactly the first half of the page, rounded down: of 1001 bytes, 500 would arrive.
        QCOMPARE(r.body, whole.body.left(whole.body.size() / 2));
    }
    QCOMPARE(markerTable(html, QStringLiteral("get_id")).has_value(), marker);
    if (kind == QLatin1String("nomarker"))
        QVERIFY(html.contains(QLatin1String("PROG_ID"))); // the rest of the page is intact
    if (kind == QLatin1String("nolength"))
        QVERIFY(r.header("Content-Length").isEmpty());
    // Sending in pieces does not change the header: the full length is still announced and the
    // body must reach it.
    if (kind == QLatin1String("slow"))
        QCOMPARE(r.header("Content-Length").toLongLong(), r.body.size());
    if (kind == QLatin1String("oversize"))
        QCOMPARE(r.body.size(), qsizetype(value));
    if (kind == QLatin1String("charset")) {
        // The page's own meta still names the shop's charset; only the header
        // tells, and the body really is in the charset it names.
        QVERIFY2(r.contentType.toLower().contains("utf-8"), r.contentType.constData());
        QVERIFY(html.contains(QStringLiteral("gb18030"), Qt::CaseInsensitive));
        QCOMPARE(QString::fromUtf8(r.body), html);
    }
    // Other paths are unaffected, and the faulty request was still recorded.
    QVERIFY(markerTable(decodePage(m_shop.get(QStringLiteral("/tool/get_base.php?id=800001"))),
                        QStringLiteral("get_shop_info")));
    // At least one and not exactly one, because the truncated row fetches the page a second time.
    QCOMPARE(m_shop.requests(QStringLiteral("/tool/get_id.htm")).size() >= 1, true);
}

void TestShopd::faultCountAndPrefix()
{
    // The star at the end makes the path a prefix, and the last argument limits the fault to two
    // requests. They are counted over all matching paths together: one for get_id and one for
    // get_base use it up.
    QVERIFY(m_shop.setFault(QStringLiteral("/tool/get_*"), QStringLiteral("http"), 502, 2));
    QCOMPARE(m_shop.get(QStringLiteral("/tool/get_id.htm")).status, 502);
    QCOMPARE(m_shop.get(QStringLiteral("/tool/get_base.php?id=800001")).status, 502);
    // The count is used up: the third request is answered normally.
    QCOMPARE(m_shop.get(QStringLiteral("/tool/get_id.htm")).status, 200);
    // A prefix does not reach other folders.
    QVERIFY(m_shop.setFault(QStringLiteral("/tool/get_*"), QStringLiteral("http"), 502));
    QCOMPARE(m_shop.get(QStringLiteral("/viphelp.htm")).status, 200);
    QCOMPARE(m_shop.get(QStringLiteral("/tool/hdfilter.txt")).status, 200);
}

void TestShopd::faultFromCommandLine()
{
    ShopdRunner::Options options;
    options.catalogue = 30;
    // The same kind of fault as through setFault, written as path, kind, value and count: http
    // with status 404 for one request.
    options.extraArguments = {QStringLiteral("--fault"), QStringLiteral("/tool/hdfilmver.txt=http:404x1")};
    ShopdRunner shop(options);
    QString error;
    QVERIFY2(shop.start(&error), qPrintable(error));
    // The first request uses up the count and the second is answered normally, so no other request
    // for this list may come in between.
    QCOMPARE(shop.get(QStringLiteral("/tool/hdfilmver.txt")).status, 404);
    QCOMPARE(shop.get(QStringLiteral("/tool/hdfilmver.txt")).status, 200);
}

void TestShopd::noAnswerDoesNotBlockShutdown()
{
    ShopdRunner::Options options;
    options.catalogue = 30;
    ShopdRunner shop(options);
    QString error;
    QVERIFY2(shop.start(&error), qPrintable(error));
    // Without a value the request is held open. In faults_data the same kind is given 300 and the
    // server closes the connection by itself.
    QVERIFY(shop.setFault(QStringLiteral("/tool/get_id.htm"), QStringLiteral("noanswer")));
    // The client gives up; the server still holds the request.
    const ShopdReply r = shop.get(QStringLiteral("/tool/get_id.htm"), 500);
    QVERIFY(!r.ok);
    // The request is recorded when it arrives, even though it gets no answer.
    QCOMPARE(shop.requests(QStringLiteral("/tool/get_id.htm")).size(), 1);
    QCOMPARE(shop.stop(), 0); // and lets go of it when asked to stop
}

void TestShopd::requestLogDecodesQueryAndForm()
{
    // The space and the ampersand would end or split the parameter if they were not encoded. The
    // query is sent as UTF-8, which is what QUrl::toPercentEncoding produces, while the form below
    // is GB18030, so both ways of decoding are tested.
    const QString card = QStringLiteral("张伟 1&2");
    QVERIFY(m_shop
                .get(QStringLiteral("/tool/get_member_info.php?vip=%1&pwd=abc")
                         .arg(QString::fromLatin1(QUrl::toPercentEncoding(card))))
                .ok);
    // The name field comes twice: formValue must give the first one, and the list must still
    // contain both. The plus and equals signs in the remark must come back as characters and not
    // as a space or a separator.
    const QByteArray form = encodeForm({{"name", "李娜"}, {"bz", "a+b=c"}, {"name", "second"}}, "GB18030");
    QVERIFY(m_shop.post(QStringLiteral("/tool/order_submit.php"), form).ok);
    m_shop.get(QStringLiteral("/_control/faults")); // control requests are not recorded

    const QList<ShopdRequest> all = m_shop.requests();
    // The order without films is recorded like any other request; the record shows what was sent
    // and not whether it was accepted.
    QCOMPARE(all.size(), 2);
    QCOMPARE(all.at(0).method, QStringLiteral("GET"));
    QCOMPARE(all.at(0).path, QStringLiteral("/tool/get_member_info.php"));
    QCOMPARE(all.at(0).queryValue(QStringLiteral("vip")), card);
    QCOMPARE(all.at(0).queryValue(QStringLiteral("pwd")), QStringLiteral("abc"));
    QCOMPARE(all.at(1).method, QStringLiteral("POST"));
    QCOMPARE(all.at(1).contentType, QStringLiteral("application/x-www-form-urlencoded"));
    QCOMPARE(all.at(1).form.size(), 3); // order and repeats kept
    QCOMPARE(all.at(1).formValue(QStringLiteral("name")), QStringLiteral("李娜"));
    QCOMPARE(all.at(1).formValue(QStringLiteral("bz")), QStringLiteral("a+b=c"));
    QCOMPARE(all.at(1).form.at(2).second, QStringLiteral("second"));
    QVERIFY(all.at(0).sequence < all.at(1).sequence);
    QCOMPARE(m_shop.requests(QStringLiteral("/tool/order_submit.php")).size(), 1);
}

void TestShopd::sessionCookieAndAgentRecorded()
{
    // A browser without a session is given one on every page ...
    const ShopdReply first = m_shop.get(QStringLiteral("/tool/get_id.htm"));
    const QByteArray cookie = first.header("Set-Cookie");
    QVERIFY2(cookie.startsWith("PHPSESSID="), cookie.constData());
    // "PHPSESSID=" alone has ten characters, so the session id itself must have more than ten.
    QVERIFY(cookie.split(';').first().size() > 20);
    // A second request without a cookie must get another session, not the same one again.
    QVERIFY(m_shop.get(QStringLiteral("/tool/get_star.htm")).header("Set-Cookie") != cookie);
    // ... and keeps it once it sends one back; plain files open none.
    const ShopdReply again = m_shop.getWithHeaders(QStringLiteral("/tool/get_ypxx.htm"),
                                                   {"Cookie: PHPSESSID=abc123", "User-Agent: Corvala/1108"});
    QVERIFY(again.ok);
    QVERIFY(again.header("Set-Cookie").isEmpty());
    QVERIFY(m_shop.get(QStringLiteral("/tool/hdfilmver.txt")).header("Set-Cookie").isEmpty());
    const auto logged = m_shop.requests(QStringLiteral("/tool/get_ypxx.htm"));
    QCOMPARE(logged.size(), 1);
    QCOMPARE(logged.first().cookie, QStringLiteral("PHPSESSID=abc123"));
    QCOMPARE(logged.first().userAgent, QStringLiteral("Corvala/1108"));
}

void TestShopd::redirectOverride()
{
    QVERIFY(m_shop.redirectPath(QStringLiteral("/tool/get_id.htm"),
                                m_shop.baseUrl() + QStringLiteral("/tool/moved.htm"), 301));
    // The runner's get does not follow redirects but returns the 301 itself, so the target need
    // not exist and its address can be compared.
    const ShopdReply r = m_shop.get(QStringLiteral("/tool/get_id.htm"));
    QCOMPARE(r.status, 301);
    QCOMPARE(r.header("Location"), (m_shop.baseUrl() + QStringLiteral("/tool/moved.htm")).toUtf8());
}

// The keyword must be matched as plain text. A percent sign would find each film if it were passed
// on as a wildcard, and a quotation mark must neither end the text nor change the query: it finds
// the title that contains one and otherwise nothing. The row with an English title expects the
// Chinese title of the same film on the page.
void TestShopd::siteSearch_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("expected"); // a title that must be listed; empty: nothing found
    QTest::newRow("chinese title") << "肖申克"
                                   << "肖申克的救赎";
    QTest::newRow("english title") << "Godfather"
                                   << "教父";
    QTest::newRow("like wildcard matches itself") << "%"
                                                  << "";
    QTest::newRow("quote is text") << "Schindler's"
                                   << "辛德勒的名单";
    QTest::newRow("quote and more") << "x' OR '1'='1"
                                    << "";
}

void TestShopd::siteSearch()
{
    QFETCH(QString, keyword);
    QFETCH(QString, expected);
    const ShopdReply r =
        m_shop.get(QStringLiteral("/search.php?keyword=") + QString::fromLatin1(QUrl::toPercentEncoding(keyword)));
    QCOMPARE(r.status, 200);
    const QString html = decodePage(r);
    // The page for an empty result states the number 0. Looking for that sentence is stricter than
    // looking for missing titles.
    if (expected.isEmpty())
        QVERIFY(html.contains(QStringLiteral("共找到0部影片")));
    else
        QVERIFY(html.contains(expected));
}

// Four ways to send the same two fields, which must all be read alike. A charset named in the
// content type takes precedence; without one, or with an unknown one, the charset of the shop's
// pages applies. The multipart body carries the GB18030 bytes as they are, with no
// percent-encoding.
void TestShopd::formEncodings_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    const QByteArray gbName = QStringEncoder("GB18030").encode(QStringLiteral("张三"));
    const QByteArray utfName = QStringLiteral("张三").toUtf8();
    QTest::newRow("url-encoded in the page charset") << QByteArray("application/x-www-form-urlencoded")
                                                     << "post_ypid=1001%2C1003&client=" + gbName.toPercentEncoding();
    QTest::newRow("url-encoded naming UTF-8") << QByteArray("application/x-www-form-urlencoded; charset=UTF-8")
                                              << "post_ypid=1001%2C1003&client=" + utfName.toPercentEncoding();
    QTest::newRow("url-encoded naming an unknown charset")
        << QByteArray("application/x-www-form-urlencoded; charset=x-nothing")
        << "post_ypid=1001%2C1003&client=" + gbName.toPercentEncoding();
    QTest::newRow("multipart") << QByteArray("multipart/form-data; boundary=XyZ")
                               << "--XyZ\r\nContent-Disposition: form-data; name=\"post_ypid\"\r\n\r\n1001,1003\r\n"
                                  "--XyZ\r\nContent-Disposition: form-data; name=\"client\"\r\n\r\n" +
                                      gbName + "\r\n--XyZ--\r\n";
}

void TestShopd::formEncodings()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    const ShopdReply r = m_shop.post(QStringLiteral("/tool/ypxx_query.php"), body, contentType);
    QCOMPARE(r.status, 200);
    const auto rows = markerTable(decodePage(r), QStringLiteral("return_ypxx"));
    QVERIFY(rows);
    // Getting both films shows that the encoded comma, %2C, was decoded before the list was split.
    QCOMPARE(rows->size(), 3); // the header row and the two films
    QVERIFY(rows->at(1).first().startsWith(QLatin1String("1001|")));
    QVERIFY(rows->at(2).first().startsWith(QLatin1String("1003|")));
    const auto logged = m_shop.requests(QStringLiteral("/tool/ypxx_query.php"));
    QCOMPARE(logged.size(), 1);
    QCOMPARE(logged.first().formValue(QStringLiteral("client")), QStringLiteral("张三"));
}

void TestShopd::overrideServesExactBytes()
{
    // 6144 bytes is the limit named in filterList, which the real list has to exceed. The body
    // must arrive without a byte added, and the content type without a charset appended.
    const QByteArray body(6144, 'x');
    QVERIFY(m_shop.overridePath(QStringLiteral("/tool/hdfilter.txt"), body, "text/plain"));
    const ShopdReply r = m_shop.get(QStringLiteral("/tool/hdfilter.txt"));
    QCOMPARE(r.body, body);
    QCOMPARE(r.contentType, QByteArray("text/plain"));
    // After the override is cleared the path must serve the real list again, which is recognisable
    // by its size.
    QVERIFY(m_shop.clearOverrides());
    QVERIFY(m_shop.get(QStringLiteral("/tool/hdfilter.txt")).body.size() > 6144);
}

void TestShopd::programDownload()
{
    // Without a program file there is nothing to download.
    QCOMPARE(m_shop.get(QStringLiteral("/tool/Corvala.exe")).status, 404);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Corvala.exe"));
    // The pattern runs through all values from 0 to 250 and repeats after 251 bytes. It includes
    // zero bytes and line ends, which a transfer as text would damage. A lost block of 4096 bytes
    // would shift it by 80 places, so the comparison would fail.
    QByteArray program(101377, '\0');
    for (qsizetype i = 0; i < program.size(); ++i)
        program[i] = static_cast<char>(i * 31 % 251);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(program);
    file.close();
    // The signature lies beside the program under the same name with .sig added, and it is served
    // in the same way.
    QFile sig(path + QStringLiteral(".sig"));
    QVERIFY(sig.open(QIODevice::WriteOnly));
    sig.write("signature");
    sig.close();

    ShopdRunner::Options options;
    options.catalogue = 30;
    options.programFile = path;
    ShopdRunner shop(options);
    QString error;
    QVERIFY2(shop.start(&error), qPrintable(error));
    const ShopdReply main = shop.get(QStringLiteral("/tool/Corvala.exe"));
    QCOMPARE(main.status, 200);
    QCOMPARE(main.body, program);
    // An agent's download path has another file name but must deliver the same program file.
    QCOMPARE(shop.get(QStringLiteral("/proxy/800002/Corvalis.exe")).body, program);
    QCOMPARE(shop.get(QStringLiteral("/tool/Corvala.exe.sig")).body, QByteArray("signature"));
}

void TestShopd::programsFolder()
{
    // Builds for this platform, laid out like their download paths.
    QTemporaryDir dir;
    // Creates the folders in between, which opening a file does not do, and reports success only
    // if all bytes were taken. The file is closed when f goes out of scope at the return, so the
    // server finds it complete.
    auto put = [&](const QString &rel, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(dir.filePath(rel)).absolutePath());
        QFile f(dir.filePath(rel));
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    QVERIFY(put(QStringLiteral("tool/Corvala"), QByteArray(200000, 'm')));
    QVERIFY(put(QStringLiteral("tool/Corvala.sig"), QByteArray(64, 's')));
    QVERIFY(put(QStringLiteral("proxy/800002/Corvalis"), QByteArray(150000, 'a')));
    // Lies in the root of the folder, beside tool and proxy, and must not be reachable by any of
    // the paths tried below.
    QVERIFY(put(QStringLiteral("secret.key"), QByteArray("not to be served")));

    ShopdRunner::Options options;
    options.catalogue = 30;
    // The folder is passed with a slash at its end, which must make no difference.
    options.extraArguments = {QStringLiteral("--programs"), dir.path() + QLatin1Char('/')};
    ShopdRunner shop(options);
    QString error;
    QVERIFY2(shop.start(&error), qPrintable(error));
    QCOMPARE(shop.get(QStringLiteral("/tool/Corvala")).body, QByteArray(200000, 'm'));
    QCOMPARE(shop.get(QStringLiteral("/tool/Corvala.sig")).body, QByteArray(64, 's'));
    QCOMPARE(shop.get(QStringLiteral("/proxy/800002/Corvalis")).body, QByteArray(150000, 'a'));
    // A build without a signature file gives 404 for the signature, and an agent without a build
    // gives 404 too and does not get another agent's program.
    QCOMPARE(shop.get(QStringLiteral("/proxy/800002/Corvalis.sig")).status, 404);
    QCOMPARE(shop.get(QStringLiteral("/proxy/800003/Corvalis")).status, 404);
    QCOMPARE(shop.get(QStringLiteral("/tool/secret.key")).status, 404);
    // The encoded slash would lead to the folder above once it is decoded, and there the file does
    // exist; the answer must be 404 all the same.
    QCOMPARE(shop.get(QStringLiteral("/tool/..%2Fsecret.key")).status, 404);
    // Without the option nothing is served under those paths.
    QCOMPARE(m_shop.get(QStringLiteral("/tool/Corvala")).status, 404);
}

// A card can be named by its number or by the member's telephone, and cardId is the number the
// answer must give in both cases. The sub-card in the last row is valid, as agentLogin shows, but
// only on the agents' page with the right agent id.
void TestShopd::login_data()
{
    QTest::addColumn<QString>("vip");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("cardId");
    QTest::newRow("card number") << "80001001"
                                 << "123456" << true << "80001001";
    QTest::newRow("telephone") << "13800138001"
                               << "123456" << true << "80001001";
    QTest::newRow("default password") << "80001002"
                                      << "580927" << true << "80001002";
    QTest::newRow("wrong password") << "80001001"
                                    << "123457" << false << "";
    QTest::newRow("unknown card") << "99999999"
                                  << "123456" << false << "";
    QTest::newRow("quote in card") << "' OR '1'='1"
                                   << "123456" << false << "";
    QTest::newRow("sub-card on main shop") << "A2001"
                                           << "654321" << false << "";
}

void TestShopd::login()
{
    QFETCH(QString, vip);
    QFETCH(QString, password);
    QFETCH(bool, success);
    QFETCH(QString, cardId);
    // arg() with two texts fills both places in one pass, so the percent signs in the encoded card
    // cannot be taken for place markers.
    const ShopdReply r = m_shop.get(QStringLiteral("/tool/get_member_info.php?vip=%1&pwd=%2")
                                        .arg(QString::fromLatin1(QUrl::toPercentEncoding(vip)), digest(password)));
    const QString html = decodePage(r);
    const auto info = markerTable(html, QStringLiteral("return_mem_info"));
    QVERIFY(info);
    const auto kv = keyValue(*info);
    QCOMPARE(kv.contains(QStringLiteral("login_success")), success);
    if (!success) {
        // The same text for an unknown card and a wrong password.
        QCOMPARE(kv.value(QStringLiteral("login_fail")), QStringLiteral("会员卡号或密码错误，请重新输入！"));
        QVERIFY(!markerTable(html, QStringLiteral("return_mem_order")));
        // A refused login has no further tables, so the checks below would have nothing to look
        // at.
        return;
    }
    QCOMPARE(kv.value(QStringLiteral("card_id")), cardId);
    QVERIFY(!kv.value(QStringLiteral("mem_name")).isEmpty());
    QVERIFY(kv.value(QStringLiteral("card_rl")).toDouble() > 0);
    // The balance of an agent's card is given under proxy_rl; on the main shop that key must be
    // missing.
    QVERIFY(!kv.contains(QStringLiteral("proxy_rl")));
    const auto orders = markerTable(html, QStringLiteral("return_mem_order"));
    QVERIFY(orders);
    // A member without any order passes this loop too; the rows themselves are tested in
    // orderStatesAndDetailsOfDemoMember.
    for (const QStringList &row : *orders)
        QCOMPARE(row.size(), 5); // no header row: every row is an order
    const auto watched = markerTable(html, QStringLiteral("return_already_set"));
    QVERIFY(watched);
    QCOMPARE(watched->size(), 1);
}

void TestShopd::agentLogin()
{
    const QString query = QStringLiteral("vip=A2001&pwd=%1").arg(digest(QStringLiteral("654321")));
    // Card and password stay the same in each call and only the agent id varies, so a refusal
    // cannot come from a wrong password. Without the table the result is an empty map.
    auto answer = [&](const QString &extra) {
        const auto rows =
            markerTable(decodePage(m_shop.get(QStringLiteral("/tool2/get_member_info.php?") + query + extra)),
                        QStringLiteral("return_mem_info"));
        return rows ? keyValue(*rows) : QMap<QString, QString>();
    };
    const auto ok = answer(QStringLiteral("&proxy_id=800002"));
    QVERIFY(ok.contains(QStringLiteral("login_success")));
    QCOMPARE(ok.value(QStringLiteral("card_id")), QStringLiteral("A2001"));
    QVERIFY(ok.value(QStringLiteral("proxy_rl")).toDouble() > 0);
    // Another agent's id, an agent without sub-cards, or none at all: refused.
    for (const QString &extra : {QStringLiteral("&proxy_id=800003"), QStringLiteral("&proxy_id=800001"), QString()}) {
        const auto refused = answer(extra);
        QVERIFY2(!refused.contains(QStringLiteral("login_success")), qPrintable(extra));
        // Required in addition to the missing success, since an empty map from a page without the
        // table would pass the check above.
        QVERIFY(refused.contains(QStringLiteral("login_fail")));
    }
}

// Follows one order through the pages: form, submission, state, details and the member's own
// lists. It runs on a server of its own because the order changes the demo member's data.
void TestShopd::orderLifecycle()
{
    ShopdRunner::Options options;
    options.catalogue = 200;
    ShopdRunner shop(options);
    QString error;
    QVERIFY2(shop.start(&error), qPrintable(error));

    const QString page = decodePage(shop.get(QStringLiteral("/tool/addtoolcard.htm")));
    QVERIFY(markerTable(page, QStringLiteral("submit_order")));
    const auto form = findForm(page, QStringLiteral("tool_submit_form"));
    QVERIFY(form);
    for (const char *name : {"member_card", "name", "tel", "addre", "select_yp", "hd_buy", "hd_count", "hd_type",
                             "select_rl", "bz", "submit_tool_id"})
        QVERIFY2(form->inputs.contains(QLatin1String(name)), name);
    QVERIFY(!form->inputs.contains(QStringLiteral("proxy_id"))); // only on the agents' page

    // The films are given out of order and with an id the shop does not have. The order must be
    // accepted all the same, and the details below show the list sorted and without 999999.
    const QByteArray body = encodeForm({{"member_card", "80001001"},
                                        {"name", "张伟"},
                                        {"tel", "13800138001"},
                                        {"addre", "上海市徐汇区"},
                                        {"select_yp", "1040,1003,1012,999999"},
                                        {"hd_buy", "1"},
                                        {"hd_count", "2"},
                                        {"hd_type", "3"},
                                        {"select_rl", "30.50"},
                                        {"bz", "请尽快发货"},
                                        {"submit_tool_id", "800001"}},
                                       "GB18030");
    const QString answer = decodePage(shop.post(QStringLiteral("/tool/") + form->action, body));
    const auto number = markerTable(answer, QStringLiteral("return_order_num"));
    QVERIFY(number);
    QCOMPARE(number->size(), 1);
    const QString order = number->first().first();
    // An order number begins with month and day of the day it was placed, followed by at least
    // three more characters.
    QVERIFY(order.startsWith(QDate::currentDate().toString(QStringLiteral("MMdd"))));
    QVERIFY(order.size() > 6);

    // Three numbers in one request: the new order, one from the demo data and a text that is no
    // number. The answer must keep the order of the request.
    const auto state = markerTable(decodePage(shop.get(QStringLiteral("/tool/get_order_state.php?order_id=") + order +
                                                       QStringLiteral(",0312100001,nonsense"))),
                                   QStringLiteral("return_order_state"));
    QVERIFY(state);
    QCOMPARE(state->size(), 2); // unknown numbers are left out
    // The second cell is the state, and a new order has 0. Name and telephone come back as they
    // were typed into the form.
    QCOMPARE(state->at(0), (QStringList{order, "0", "张伟", "13800138001", "3"}));
    QCOMPARE(state->at(1).at(0), QStringLiteral("0312100001"));

    const auto details = markerTable(decodePage(shop.get(QStringLiteral("/tool/get_order_info.php?order_id=") + order)),
                                     QStringLiteral("get_order_info"));
    QVERIFY(details);
    const auto kv = keyValue(*details);
    QCOMPARE(kv.value(QStringLiteral("yp_set")), QStringLiteral("1003,1012,1040"));
    QCOMPARE(kv.value(QStringLiteral("name")), QStringLiteral("张伟"));
    QCOMPARE(kv.value(QStringLiteral("addre")), QStringLiteral("上海市徐汇区"));
    QCOMPARE(kv.value(QStringLiteral("bz")), QStringLiteral("请尽快发货"));
    // The size is the one sent as select_rl, with its two decimals kept.
    QCOMPARE(kv.value(QStringLiteral("zrl")), QStringLiteral("30.50"));
    QCOMPARE(kv.value(QStringLiteral("hd_count")), QStringLiteral("2"));
    QCOMPARE(kv.value(QStringLiteral("hd_type")), QStringLiteral("3"));

    // The order now belongs to the card: it is in the member's lists.
    const QString login = decodePage(
        shop.get(QStringLiteral("/tool/get_member_info.php?vip=80001001&pwd=") + digest(QStringLiteral("123456"))));
    const auto orders = markerTable(login, QStringLiteral("return_mem_order"));
    QVERIFY(orders);
    bool listed = false;
    for (const QStringList &row : *orders)
        listed = listed || row.first() == order;
    QVERIFY(listed);
    const auto watched = markerTable(login, QStringLiteral("return_already_set"));
    QVERIFY(watched);
    // The films of the new order must be in the member's list of films already had; one of them is
    // checked.
    const QStringList ids = watched->first().first().split(QLatin1Char(','));
    QVERIFY(ids.contains(QStringLiteral("1040")));

    // A second order gets another number.
    const QString again = decodePage(shop.post(QStringLiteral("/tool/order_submit.php"), body));
    const auto second = markerTable(again, QStringLiteral("return_order_num"));
    QVERIFY(second && second->size() == 1);
    QVERIFY(second->first().first() != order);
}

// Checks the demo data itself. Each state from 0 to 3 must occur in the member's orders, so that a
// client tried against this shop meets them all.
void TestShopd::orderStatesAndDetailsOfDemoMember()
{
    const QString html = decodePage(
        m_shop.get(QStringLiteral("/tool/get_member_info.php?vip=80001001&pwd=") + digest(QStringLiteral("123456"))));
    const auto orders = markerTable(html, QStringLiteral("return_mem_order"));
    QVERIFY(orders);
    QStringList states;
    for (const QStringList &row : *orders) {
        states << row.at(1);
        // The first four characters are the month and day.
        const QDate date = QDate::fromString(QStringLiteral("2026") + row.at(0).left(4), QStringLiteral("yyyyMMdd"));
        QVERIFY2(date.isValid(), qPrintable(row.at(0)));
    }
    for (const char *code : {"0", "1", "2", "3"})
        QVERIFY2(states.contains(QLatin1String(code)), code);
    // And one with a code the client does not know.
    bool unknown = false;
    // Text that is no number gives 0 here and does not count as an unknown state; a real number
    // above 3 is needed.
    for (const QString &s : states)
        unknown = unknown || s.toInt() > 3;
    QVERIFY(unknown);
}

// Each refused row is meant to fail for one reason. The last one uses the order that the first row
// pays successfully, so nothing but the password can stop it.
void TestShopd::payment_data()
{
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("order");
    QTest::addColumn<QString>("failure"); // empty: the payment succeeds
    QTest::newRow("unpaid order, enough balance") << "80001001"
                                                  << "123456"
                                                  << "0312100001"
                                                  << "";
    QTest::newRow("already paid") << "80001001"
                                  << "123456"
                                  << "0801100003"
                                  << "该定单已付款，无需重复支付！";
    QTest::newRow("another member's order") << "80001001"
                                            << "123456"
                                            << "1120100006"
                                            << "该定单不属于此会员卡！";
    QTest::newRow("balance too small") << "80001003"
                                       << "80001003"
                                       << "1210100008"
                                       << "会员卡余额不足，请先充值！";
    QTest::newRow("unknown order") << "80001001"
                                   << "123456"
                                   << "0101999999"
                                   << "定单不存在！";
    QTest::newRow("wrong password") << "80001001"
                                    << "000000"
                                    << "0312100001"
                                    << "会员卡号或密码错误，请重新输入！";
}

void TestShopd::payment()
{
    QFETCH(QString, card);
    QFETCH(QString, password);
    QFETCH(QString, order);
    QFETCH(QString, failure);
    // A new server for each row. A payment changes the balance and the state of the order, and the
    // first and last rows both need the same order to be unpaid.
    ShopdRunner::Options options;
    options.catalogue = 200;
    ShopdRunner shop(options);
    QString error;
    QVERIFY2(shop.start(&error), qPrintable(error));
    // Reads the balance by logging in again. With the wrong password there is no login and thus no
    // balance, so in that row the text is empty both before and after.
    auto balance = [&] {
        const auto rows = markerTable(
            decodePage(shop.get(QStringLiteral("/tool/get_member_info.php?vip=%1&pwd=%2").arg(card, digest(password)))),
            QStringLiteral("return_mem_info"));
        return rows ? keyValue(*rows).value(QStringLiteral("card_rl")) : QString();
    };
    const QString before = balance();
    const auto rows = markerTable(
        decodePage(shop.get(
            QStringLiteral("/tool/pay_order.php?vip=%1&pwd=%2&order=%3&rand=0").arg(card, digest(password), order))),
        QStringLiteral("return_pay_state"));
    QVERIFY(rows);
    const auto kv = keyValue(*rows);
    if (!failure.isEmpty()) {
        QVERIFY(!kv.contains(QStringLiteral("pay_success")));
        QCOMPARE(kv.value(QStringLiteral("pay_fail")), failure);
        // A refused payment must not take anything off the card.
        QCOMPARE(balance(), before);
        return;
    }
    QVERIFY(kv.contains(QStringLiteral("pay_success")));
    const auto state = markerTable(decodePage(shop.get(QStringLiteral("/tool/get_order_state.php?order_id=") + order)),
                                   QStringLiteral("return_order_state"));
    QVERIFY(state);
    // A paid order goes to state 2.
    QCOMPARE(state->first().at(1), QStringLiteral("2"));
    const auto details = markerTable(decodePage(shop.get(QStringLiteral("/tool/get_order_info.php?order_id=") + order)),
                                     QStringLiteral("get_order_info"));
    const double size = keyValue(*details).value(QStringLiteral("zrl")).toDouble();
    QVERIFY(size > 0);
    // The card must lose exactly the size of the order. Both sides are compared as whole
    // hundredths, so that 30.50 becomes 3050 and the rounding of floating-point numbers plays no
    // part.
    QCOMPARE(qRound((before.toDouble() - balance().toDouble()) * 100), qRound(size * 100));
}

void TestShopd::passwordChange()
{
    ShopdRunner::Options options;
    options.catalogue = 30;
    ShopdRunner shop(options);
    QString error;
    QVERIFY2(shop.start(&error), qPrintable(error));
    // The old password is turned into a digest here, but the new one is sent as given, so that a
    // test can also send one that is no digest.
    auto change = [&](const QString &oldPassword, const QString &fresh) {
        const auto rows =
            markerTable(decodePage(shop.get(QStringLiteral("/tool/change_member_pwd.php?vip=80001002&pwd=%1&pwd_new=%2")
                                                .arg(digest(oldPassword), fresh))),
                        QStringLiteral("return_change_pwd"));
        return rows ? keyValue(*rows) : QMap<QString, QString>();
    };
    // False both for a refused login and for a page without the table.
    auto loginWorks = [&](const QString &password) {
        const auto rows = markerTable(
            decodePage(shop.get(QStringLiteral("/tool/get_member_info.php?vip=80001002&pwd=") + digest(password))),
            QStringLiteral("return_mem_info"));
        return rows && keyValue(*rows).contains(QStringLiteral("login_success"));
    };
    QVERIFY(
        change(QStringLiteral("wrong"), digest(QStringLiteral("newpass1"))).contains(QStringLiteral("change_fail")));
    // Only a digest is accepted as the new password.
    QVERIFY(change(QStringLiteral("580927"), QStringLiteral("plaintext")).contains(QStringLiteral("change_fail")));
    // Both refused attempts must have left the old password in force. This has to be checked
    // before the real change.
    QVERIFY(loginWorks(QStringLiteral("580927")));
    const auto ok = change(QStringLiteral("580927"), digest(QStringLiteral("newpass1")));
    QVERIFY(!ok.value(QStringLiteral("change_success")).isEmpty());
    // The old password must stop working as well; a change that only added the new one would pass
    // the line after this.
    QVERIFY(!loginWorks(QStringLiteral("580927")));
    QVERIFY(loginWorks(QStringLiteral("newpass1")));
}

// The warning is expected for a password that is still the default one and for one equal to the
// card number. The sub-card row looks for the text given in proxy_name, and the row with a wrong
// password expects the refusal as an ordinary page.
void TestShopd::memberCardPage_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("shows");
    QTest::addColumn<bool>("warns");
    QTest::newRow("member") << QStringLiteral("/tool/viewmemcard.php?vip=80001001&pwd=") + digest("123456") << "张伟"
                            << false;
    QTest::newRow("default password") << QStringLiteral("/tool/viewmemcard.php?vip=80001002&pwd=") + digest("580927")
                                      << "李娜" << true;
    QTest::newRow("card number as password")
        << QStringLiteral("/tool/viewmemcard.php?vip=80001003&pwd=") + digest("80001003") << "王芳" << true;
    QTest::newRow("agent sub-card") << QStringLiteral("/tool2/viewmemcard.php?vip=A2001&pwd=") + digest("654321") +
                                           QStringLiteral("&proxy_id=800002&proxy_name=%E6%98%9F%E6%B2%B3")
                                    << "星河" << false;
    QTest::newRow("wrong password") << QStringLiteral("/tool/viewmemcard.php?vip=80001001&pwd=") + digest("x")
                                    << "会员卡号或密码错误" << false;
}

void TestShopd::memberCardPage()
{
    QFETCH(QString, query);
    QFETCH(QString, shows);
    QFETCH(bool, warns);
    const ShopdReply r = m_shop.get(query);
    QCOMPARE(r.status, 200);
    const QString html = decodePage(r);
    QVERIFY2(html.contains(shows), qPrintable(html));
    // Checked in each row, so a page that always shows the warning fails as well as one that never
    // does.
    QCOMPARE(html.contains(QStringLiteral("缺省密码")), warns);
}

// Each row spoils one thing in an order that is otherwise acceptable. The two rows on the agents'
// page differ in their agent id: one sends none, the other an agent who has no sub-cards.
void TestShopd::orderRefusals_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("films");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("proxy");
    QTest::newRow("no films") << "/tool/order_submit.php"
                              << ""
                              << "张伟"
                              << "";
    QTest::newRow("only unknown films") << "/tool/order_submit.php"
                                        << "5,999999"
                                        << "张伟"
                                        << "";
    QTest::newRow("no buyer name") << "/tool/order_submit.php"
                                   << "1001"
                                   << ""
                                   << "";
    QTest::newRow("agent page without agent") << "/tool2/order_submit.php"
                                              << "1001"
                                              << "张伟"
                                              << "";
    QTest::newRow("agent without sub-cards") << "/tool2/order_submit.php"
                                             << "1001"
                                             << "张伟"
                                             << "800003";
}

void TestShopd::orderRefusals()
{
    QFETCH(QString, path);
    QFETCH(QString, films);
    QFETCH(QString, name);
    QFETCH(QString, proxy);
    QList<QPair<QString, QString>> fields{{"name", name}, {"select_yp", films}, {"member_card", "80001001"}};
    // An empty proxy leaves the field out altogether, which is the case of a request that names no
    // agent.
    if (!proxy.isEmpty())
        fields.append({"proxy_id", proxy});
    const auto rows =
        markerTable(decodePage(m_shop.post(path, encodeForm(fields, "GB18030"))), QStringLiteral("return_order_num"));
    // The answer is there at once, and empty.
    QVERIFY(rows);
    // A refused order gives the table without a row. markerTable returns nothing if the table is
    // missing, so the line before makes sure that this 0 means refused.
    QCOMPARE(rows->size(), 0);
}

void TestShopd::dataSurvivesRestart()
{
    QTemporaryDir dir;
    ShopdRunner::Options options;
    options.catalogue = 60;
    // A fixed path, so that the second server opens the file the first one has written. The
    // temporary folder is declared before both servers and is therefore removed after them.
    options.databasePath = dir.filePath(QStringLiteral("kept.db"));
    QString error;
    QString order;
    {
        // The first server lives in a block of its own: it must have stopped and let go of the
        // file before the second one opens it.
        ShopdRunner shop(options);
        QVERIFY2(shop.start(&error), qPrintable(error));
        const auto rows =
            markerTable(decodePage(shop.post(QStringLiteral("/tool/order_submit.php"),
                                             encodeForm({{"name", "王芳"}, {"select_yp", "1001"}}, "GB18030"))),
                        QStringLiteral("return_order_num"));
        QVERIFY(rows && rows->size() == 1);
        order = rows->first().first();
        // A value other than the 1 of a new database, so that a database generated anew would be
        // noticed.
        QVERIFY(shop.setMeta(QStringLiteral("YPXX_ID"), QStringLiteral("7")));
        QCOMPARE(shop.stop(), 0);
    }
    // Started again on the same file with another size: the data is kept,
    // not generated anew.
    options.catalogue = 90;
    ShopdRunner shop(options);
    QVERIFY2(shop.start(&error), qPrintable(error));
    // 60 films as in the first run; the 90 in the options applies only when a database is created.
    QCOMPARE(versionListIds(shop).size(), 60);
    const auto kv =
        keyValue(*markerTable(decodePage(shop.get(QStringLiteral("/tool/get_id.htm"))), QStringLiteral("get_id")));
    QCOMPARE(kv.value(QStringLiteral("YPXX_ID")), QStringLiteral("7"));
    const auto state = markerTable(decodePage(shop.get(QStringLiteral("/tool/get_order_state.php?order_id=") + order)),
                                   QStringLiteral("return_order_state"));
    QVERIFY(state);
    QCOMPARE(state->size(), 1);
    // The third cell is the buyer's name, which must have come through the restart unchanged along
    // with the number.
    QCOMPARE(state->first().at(2), QStringLiteral("王芳"));
}

CORVALA_TEST_CLASS(TestShopd)
CORVALA_TEST_GUILESS_MAIN(TestShopd)
#include "test_shopd.moc"
