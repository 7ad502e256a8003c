// The support log: the redaction of secret query values, the size limit and
// its rotation, concurrent writers, the XDG location, and a real login and
// message box ending up in the file without card number, password or digest.

#include "support/member_fixture.h"
#include "support/test_runner.h"

#include "core/common/password_digest.h"
#include "core/exchange/exchange_log.h"
#include "core/exchange/http_client.h"
#include "gui/common/message_box.h"

#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>
#include <vector>

using namespace corvala;
using namespace corvala::testing;

namespace {

QString readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Installs a log for one test and removes it again, so no other test (and no
// failure halfway) leaves the program-wide log pointing into a deleted folder.
struct GlobalLog {
    explicit GlobalLog(const QString &path, qint64 maxBytes = ExchangeLog::kDefaultMaxBytes)
        : log(std::make_shared<ExchangeLog>(path, maxBytes))
    {
        ExchangeLog::setGlobal(log);
    }
    ~GlobalLog() { ExchangeLog::setGlobal(nullptr); }
    std::shared_ptr<ExchangeLog> log;
};

} // namespace

class TestSupportLog : public QObject {
    Q_OBJECT

private slots:
    void redactUrl_data();
    void redactUrl();
    void defaultFilePath_data();
    void defaultFilePath();
    void exchangeLineAndMessage();
    void rotatesAtTheLimit();
    void concurrentWritersKeepWholeLines();
    void unwritableFolderIsHarmless();
    void loginIsLoggedWithoutSecrets();
    void failedExchangeIsLogged();
    void messageBoxTextIsLogged();
};

void TestSupportLog::redactUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");
    const QString base = QStringLiteral("http://127.0.0.1:8080");
    QTest::newRow("no query") << base + "/tool/get_base.php" << base + "/tool/get_base.php";
    QTest::newRow("harmless keys kept") << base + "/tool/get_base.php?id=800001"
                                        << base + "/tool/get_base.php?id=800001";
    QTest::newRow("member info") << base + "/tool/get_member_info.php?vip=80001001&pwd=e10adc3949ba59ab&proxy_id=800001"
                                 << base + "/tool/get_member_info.php?vip=***&pwd=***&proxy_id=800001";
    QTest::newRow("password change") << base + "/tool/change_member_pwd.php?vip=1&pwd=abc&pwd_new=def"
                                     << base + "/tool/change_member_pwd.php?vip=***&pwd=***&pwd_new=***";
    QTest::newRow("payment") << base + "/tool/pay_order.php?vip=1&pwd=2&order=A17&rand=99"
                             << base + "/tool/pay_order.php?vip=***&pwd=***&order=A17&rand=99";
    QTest::newRow("other secret names, any case")
        << base + "/x?Password=a&card_no=b&DIGEST=c&access_token=d&Passwd=e&q=keep"
        << base + "/x?Password=***&card_no=***&DIGEST=***&access_token=***&Passwd=***&q=keep";
    QTest::newRow("percent-encoded key") << base + "/x?%70wd=secret" << base + "/x?%70wd=***";
    QTest::newRow("empty secret value") << base + "/x?pwd=&id=3" << base + "/x?pwd=***&id=3";
    QTest::newRow("key without value kept") << base + "/x?flag&pwd=1" << base + "/x?flag&pwd=***";
    QTest::newRow("value with equals sign") << base + "/x?pwd=a=b" << base + "/x?pwd=***";
    QTest::newRow("fragment dropped") << base + "/x?id=1#pwd=secret" << base + "/x?id=1";
    QTest::newRow("user password masked") << "http://shop:hunter2@example.org/a?pwd=1"
                                          << "http://shop:***@example.org/a?pwd=***";
    QTest::newRow("user without password") << "http://shop@example.org/a"
                                           << "http://shop@example.org/a";
    QTest::newRow("at sign in path only") << "http://example.org/a@b:c"
                                          << "http://example.org/a@b:c";
}

void TestSupportLog::redactUrl()
{
    QFETCH(QString, url);
    QFETCH(QString, expected);
    QCOMPARE(ExchangeLog::redactUrl(url), expected);
}

void TestSupportLog::defaultFilePath_data()
{
    QTest::addColumn<QString>("stateHome");
    QTest::addColumn<QString>("expected");
    QTest::newRow("XDG_STATE_HOME") << "/srv/state"
                                    << "/srv/state/corvala/corvala.log";
    QTest::newRow("unset") << ""
                           << "/home/mei/.local/state/corvala/corvala.log";
    QTest::newRow("relative is ignored") << "state"
                                         << "/home/mei/.local/state/corvala/corvala.log";
}

void TestSupportLog::defaultFilePath()
{
    QFETCH(QString, stateHome);
    QFETCH(QString, expected);
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), QStringLiteral("/home/mei"));
    if (!stateHome.isEmpty())
        env.insert(QStringLiteral("XDG_STATE_HOME"), stateHome);
    QCOMPARE(ExchangeLog::defaultFilePath(env), expected);
}

void TestSupportLog::exchangeLineAndMessage()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("state/corvala/corvala.log"));
    ExchangeLog log(path);
    log.recordExchange("GET", QStringLiteral("http://h/tool/get_member_info.php?vip=80001001&pwd=deadbeef"), 200, 0,
                       1234, 56, QString());
    log.recordExchange("POST", QStringLiteral("http://h/tool/addtoolcard.htm"), 0, 77, 0, 15000,
                       QStringLiteral("timed out"));
    log.recordMessage(QStringLiteral("提示"), QStringLiteral("\n服务器忙\n请稍后再试"));

    const QStringList lines = readAll(path).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines[0].endsWith(QStringLiteral(" GET http://h/tool/get_member_info.php?vip=***&pwd=*** "
                                              "status=200 sent=0 received=1234 time=56ms")),
             qPrintable(lines[0]));
    QVERIFY2(lines[1].endsWith(QStringLiteral(" POST http://h/tool/addtoolcard.htm status=0 sent=77 received=0 "
                                              "time=15000ms error=\"timed out\"")),
             qPrintable(lines[1]));
    // A multi-line message stays one record.
    QVERIFY2(lines[2].endsWith(QStringLiteral(" MESSAGE \"提示\" \\n服务器忙\\n请稍后再试")), qPrintable(lines[2]));
    // Every record starts with its UTC time.
    QVERIFY(QDateTime::fromString(lines[0].section(QLatin1Char(' '), 0, 0), Qt::ISODateWithMs).isValid());
    // Only the user may read what the program noted about their session.
    QCOMPARE(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

void TestSupportLog::rotatesAtTheLimit()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("corvala.log"));
    const qint64 limit = 4096;
    ExchangeLog log(path, limit);
    for (int i = 0; i < 200; ++i)
        log.recordMessage(QStringLiteral("c"), QStringLiteral("message %1").arg(i, 4, 10, QLatin1Char('0')));

    const QString current = readAll(path);
    const QString old = readAll(path + QStringLiteral(".1"));
    QVERIFY(QFileInfo(path).size() <= limit);
    QVERIFY(QFileInfo(path + QStringLiteral(".1")).size() <= limit);
    QVERIFY(QFileInfo(path + QStringLiteral(".1")).size() > limit / 2);
    QVERIFY(!QFile::exists(path + QStringLiteral(".2")));
    // The newest record is in the current file, the one before the current
    // file's first record ends the old file: nothing in between was lost.
    QVERIFY(current.endsWith(QStringLiteral("message 0199\n")));
    const int firstCurrent = current.section(QLatin1Char('\n'), 0, 0).right(4).toInt();
    QVERIFY(old.endsWith(QStringLiteral("message %1\n").arg(firstCurrent - 1, 4, 10, QLatin1Char('0'))));
    // Records are never split across the two files.
    QVERIFY(old.section(QLatin1Char('\n'), 0, 0).contains(QStringLiteral(" MESSAGE \"c\" message ")));
}

void TestSupportLog::concurrentWritersKeepWholeLines()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("corvala.log"));
    ExchangeLog log(path, 64 * 1024);
    constexpr int kThreads = 4;
    constexpr int kLines = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&log, t] {
            for (int i = 0; i < kLines; ++i)
                log.recordExchange("GET", QStringLiteral("http://h/t%1/%2?pwd=x").arg(t).arg(i), 200, 0, i, 1,
                                   QString());
        });
    }
    for (auto &thread : threads)
        thread.join();

    const QString all = readAll(path + QStringLiteral(".1")) + readAll(path);
    const QStringList lines = all.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(!lines.isEmpty());
    static const QRegularExpression whole(
        QStringLiteral(R"(^\S+ GET http://h/t\d/(\d+)\?pwd=\*\*\* status=200 sent=0 received=(\d+) time=1ms$)"));
    for (const QString &line : lines) {
        const auto match = whole.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        QCOMPARE(match.captured(1), match.captured(2));
    }
    // The newest file plus the one before hold at least the last limit's worth.
    QVERIFY(all.toUtf8().size() >= 64 * 1024 - 200);
}

void TestSupportLog::unwritableFolderIsHarmless()
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("state")));
    QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    ExchangeLog log(dir.filePath(QStringLiteral("state/corvala/corvala.log")));
    log.recordMessage(QStringLiteral("c"), QStringLiteral("t"));
    QVERIFY(!QFile::exists(log.filePath()));
}

void TestSupportLog::loginIsLoggedWithoutSecrets()
{
    QTemporaryDir logDir;
    const QString path = logDir.filePath(QStringLiteral("corvala.log"));
    GlobalLog global(path);

    MemberFixture fx;
    QString error;
    QVERIFY2(fx.start(&error), qPrintable(error));
    fx.open();
    const QString card = QStringLiteral("80001001");
    const QString password = QStringLiteral("123456");
    fx.login(card, password);
    QVERIFY(fx.state->login().loggedIn);

    const QString text = readAll(path);
    QVERIFY2(
        text.contains(QStringLiteral(" GET %1/tool/get_member_info.php?vip=***&pwd=*** status=200 sent=0 received=")
                          .arg(fx.shop.baseUrl())),
        qPrintable(text));
    QVERIFY(!text.contains(card));
    QVERIFY(!text.contains(password));
    QVERIFY(!text.contains(passwordDigest(password)));
    QVERIFY(!text.contains(passwordDigest(password).toUpper()));
}

void TestSupportLog::failedExchangeIsLogged()
{
    QTemporaryDir logDir;
    const QString path = logDir.filePath(QStringLiteral("corvala.log"));
    GlobalLog global(path);
    corvala::testing::ShopdRunner shop;
    QString error;
    QVERIFY2(shop.start(&error), qPrintable(error));
    QVERIFY(shop.setFault(QStringLiteral("/tool/get_base.php"), QStringLiteral("http"), 503));

    HttpClient client;
    const HttpResult missing = client.get(shop.baseUrl() + QStringLiteral("/tool/get_base.php?id=800001"), 10000);
    QVERIFY(!missing.ok);
    const HttpResult posted = client.post(shop.baseUrl() + QStringLiteral("/no/such/page.php?token=abc"), "a=1&b=2",
                                          "application/x-www-form-urlencoded", 10000);
    QVERIFY(!posted.ok);

    const QString text = readAll(path);
    QVERIFY2(text.contains(QStringLiteral(" GET %1/tool/get_base.php?id=800001 status=503 ").arg(shop.baseUrl())),
             qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("error=\"HTTP status 503\"")));
    QVERIFY2(
        text.contains(QStringLiteral(" POST %1/no/such/page.php?token=*** status=404 sent=7 ").arg(shop.baseUrl())),
        qPrintable(text));
    // Bodies never go to the log.
    QVERIFY(!text.contains(QStringLiteral("a=1&b=2")));
}

void TestSupportLog::messageBoxTextIsLogged()
{
    QTemporaryDir logDir;
    const QString path = logDir.filePath(QStringLiteral("corvala.log"));
    GlobalLog global(path);
    QtMessageBox boxes;
    boxes.setAnswerHook([](QMessageBox &) { return MessageAnswer::Yes; });
    boxes.ask(QStringLiteral("【错误】"), QStringLiteral("\n无法连接服务器!\n"));
    QVERIFY2(readAll(path).contains(QStringLiteral(" MESSAGE \"【错误】\" \\n无法连接服务器!\\n\n")),
             qPrintable(readAll(path)));
}

CORVALA_TEST_CLASS(TestSupportLog)
CORVALA_TEST_MAIN(TestSupportLog)
#include "test_support_log.moc"
