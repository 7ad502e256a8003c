// The upgrade window offscreen: its captions and bar while the build
// downloads, its closing message (owned by the window) and exit flag, and a
// screenshot of it in progress for people to look at.
#include "support/test_runner.h"
#include "upgrade_fixture.h"

#include "core/common/text_rules.h"
#include "gui/workflows/upgrade_window.h"

#include <QDir>
#include <QKeyEvent>
#include <QPainter>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>

using namespace corvala;
using namespace corvala::testing;

namespace {

// What the window showed, filled in by the lambdas that makeWindow attaches. They hold a reference
// to this object, so each test declares it before the window: locals are destroyed in reverse
// order, and the record then outlives whatever the window emits while it is being destroyed.
struct Recorded {
    QStringList titles;
    QList<int> barValues;
    QList<QWidget *> owners;
    QStringList captions;
    QStringList texts;
    // Copied while the message is being reported, so a caption set afterwards cannot disturb the
    // check. A second message would overwrite it.
    QString titleAtMessage;
};

} // namespace

// One shop process serves all the tests. Each test publishes the build it needs, replacing the
// previous one, and works on its own program folder, so the tests do not depend on their order.
class TestUpgradeWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void installedThenClosedWithMessage();
    void unknownLengthKeepsBarAtZero();
    void timeOutShownInCaption();
    void escapeDoesNotStopTheDownload();
    void closingMidDownloadLeavesNothing();
    void screenshotInProgress();

private:
    // A build-sized blob in place of the real build, where the result is
    // not run: less for the shop to send.
    void publishBlob() { QVERIFY(m_shop.publish(QStringLiteral("tool/Corvala"), m_blob, m_key.sign(m_blob))); }
    std::unique_ptr<UpgradeWindow> makeWindow(const ProgramFolder &program, Recorded &rec, int deadlineMs = 30000);

    UpgradeShop m_shop;
    DemoKey m_key;
    QByteArray m_oldBuild;
    QByteArray m_newBuild;
    // 2 MiB, 2097152 bytes, of a fixed pattern: the same on each run, so an installed file can be
    // compared with it byte for byte.
    QByteArray m_blob = blob(2 * 1024 * 1024);
};

void TestUpgradeWindow::initTestCase()
{
    m_key = demoKey(kDemoShopSeed);
    m_oldBuild = readBytes(QStringLiteral(CORVALA_OLD_BUILD));
    m_newBuild = readBytes(QStringLiteral(CORVALA_NEW_BUILD));
    QVERIFY(!m_newBuild.isEmpty());
    QString error;
    QVERIFY2(m_shop.start(&error), qPrintable(error));
}

// Qt Test calls this before each test. A fault stays set in the shop, so without this the "slow"
// of one test would also hold back the next.
void TestUpgradeWindow::init()
{
    QVERIFY(m_shop.runner->clearFaults());
}

// The caller owns the window. A short deadlineMs lets a test force the time-out; the default
// leaves room for slowed downloads.
std::unique_ptr<UpgradeWindow> TestUpgradeWindow::makeWindow(const ProgramFolder &program, Recorded &rec,
                                                             int deadlineMs)
{
    upgrade::UpgradeSettings s;
    s.baseUrl = m_shop.baseUrl();
    s.publicKeyHex = m_key.publicHex();
    s.deadlineMs = deadlineMs;
    auto window = std::make_unique<UpgradeWindow>(program.filePath(), s);
    UpgradeWindow *w = window.get();
    // The window is also the context object of both connections, so they end with it. The raw
    // pointer stays valid when the unique_ptr is returned, since only the pointer moves.
    connect(w, &QWidget::windowTitleChanged, w, [&rec](const QString &t) { rec.titles.append(t); });
    connect(w->progressBar(), &QProgressBar::valueChanged, w, [&rec](int v) { rec.barValues.append(v); });
    w->setMessageHook([&rec, w](QWidget *owner, const QString &caption, const QString &text) {
        rec.owners.append(owner);
        rec.captions.append(caption);
        rec.texts.append(text);
        rec.titleAtMessage = w->windowTitle();
    });
    return window;
}

void TestUpgradeWindow::installedThenClosedWithMessage()
{
    QVERIFY(m_shop.publish(QStringLiteral("tool/Corvala"), m_newBuild, m_key.sign(m_newBuild)));
    ProgramFolder program;
    QVERIFY(program.install(QStringLiteral("corvala"), m_oldBuild));
    Recorded rec;
    auto w = makeWindow(program, rec);
    // The spy is attached before show() so that no early end is missed. wait() also runs the event
    // loop, and it counts only signals that arrive while it waits.
    QSignalSpy ended(w.get(), &UpgradeWindow::upgradeEnded);
    w->show();
    QVERIFY(ended.wait(60000));

    QCOMPARE(ended.first().first().toBool(), true);
    // Comparing whole lists checks the number as well: a second message would fail here.
    QCOMPARE(rec.texts, QStringList{QStringLiteral("升级成功，请重启Corvala!")});
    QCOMPARE(rec.captions, QStringList{QString()});
    QCOMPARE(rec.owners, QList<QWidget *>{w.get()});
    QCOMPARE(rec.titleAtMessage, QStringLiteral("Corvala升级成功!"));
    QVERIFY(w->exitFlag());
    QVERIFY(!w->isVisible());
    QCOMPARE(w->result(), UpgradeWindow::kClosedResult);
    QCOMPARE(readBytes(program.filePath()), m_newBuild);
    // The name of the program is the only entry allowed, so a leftover "temp" from the download
    // fails the test.
    QCOMPARE(program.entries(), QStringList{QStringLiteral("corvala")});

    // The caption followed the download in the program's own words.
    QVERIFY(!rec.titles.isEmpty());
    const QString total = QStringLiteral("总需下载：%1，已下载").arg(byteSizeText(m_newBuild.size()));
    // One matching caption is enough, because the list also holds captions from outside the
    // download, such as the closing one.
    QVERIFY(std::any_of(rec.titles.begin(), rec.titles.end(), [&](const QString &t) {
        return t.startsWith(QStringLiteral("Corvala升级中...    （") + total) && t.endsWith(u'）');
    }));
    // The bar may stand still but not go back: 0, 20, 20, 100 passes, 20, 0 does not. An empty
    // list also counts as sorted, hence the next check.
    QVERIFY(std::is_sorted(rec.barValues.begin(), rec.barValues.end()));
    QVERIFY(!rec.barValues.isEmpty() && rec.barValues.last() <= 100);
}

void TestUpgradeWindow::unknownLengthKeepsBarAtZero()
{
    publishBlob();
    QVERIFY(m_shop.runner->setFault(QStringLiteral("/tool/Corvala"), QStringLiteral("nolength")));
    ProgramFolder program;
    QVERIFY(program.install(QStringLiteral("corvala"), m_oldBuild));
    Recorded rec;
    auto w = makeWindow(program, rec);
    QSignalSpy ended(w.get(), &UpgradeWindow::upgradeEnded);
    w->show();
    QVERIFY(ended.wait(60000));

    QCOMPARE(rec.texts, QStringList{QStringLiteral("升级成功，请重启Corvala!")});
    // Keeps just the download captions; the success caption lacks this text and would fail the
    // loop below.
    const QStringList progress = rec.titles.filter(QStringLiteral("Corvala升级中..."));
    QVERIFY(!progress.isEmpty());
    for (const QString &t : progress)
        QVERIFY2(t.startsWith(QStringLiteral("Corvala升级中...    （总需下载：未知，已下载")), qPrintable(t));
    // At least one caption must show a count other than zero: the received bytes are still
    // reported when the total is unknown.
    QVERIFY(std::any_of(progress.begin(), progress.end(),
                        [](const QString &t) { return !t.contains(QStringLiteral("已下载0 字节")); }));
    QCOMPARE(w->progressBar()->value(), 0);
    // This also holds for an empty list, so the bar's final value is checked separately above.
    QVERIFY(std::all_of(rec.barValues.begin(), rec.barValues.end(), [](int v) { return v == 0; }));
}

void TestUpgradeWindow::timeOutShownInCaption()
{
    publishBlob();
    QVERIFY(m_shop.runner->setFault(QStringLiteral("/tool/Corvala"), QStringLiteral("slow"), 400));
    ProgramFolder program;
    QVERIFY(program.install(QStringLiteral("corvala"), m_oldBuild));
    Recorded rec;
    // The slowed 2 MiB must take longer than these 1200 ms, otherwise the upgrade would succeed.
    auto w = makeWindow(program, rec, 1200);
    QSignalSpy ended(w.get(), &UpgradeWindow::upgradeEnded);
    w->show();
    QVERIFY(ended.wait(30000));

    QCOMPARE(ended.first().first().toBool(), false);
    QCOMPARE(rec.titleAtMessage, QStringLiteral("文件下载超时，Corvala升级失败！"));
    // Ends the test on an empty list, before first() is called on it.
    QCOMPARE(rec.texts.size(), 1);
    // Only the start is compared; the error number after 0x is left open.
    QVERIFY2(rec.texts.first().startsWith(QStringLiteral("升级失败，可能是网络原因，请稍后重试.  \nError = 0x")),
             qPrintable(rec.texts.first()));
    QVERIFY(w->exitFlag());
    QCOMPARE(w->result(), UpgradeWindow::kClosedResult);
    QCOMPARE(readBytes(program.filePath()), m_oldBuild);
    QCOMPARE(program.entries(), QStringList{QStringLiteral("corvala")});
}

void TestUpgradeWindow::escapeDoesNotStopTheDownload()
{
    publishBlob();
    // Keeps the download running while the key press and close() arrive.
    QVERIFY(m_shop.runner->setFault(QStringLiteral("/tool/Corvala"), QStringLiteral("slow"), 250));
    ProgramFolder program;
    QVERIFY(program.install(QStringLiteral("corvala"), m_oldBuild));
    Recorded rec;
    auto w = makeWindow(program, rec);
    QSignalSpy ended(w.get(), &UpgradeWindow::upgradeEnded);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QTest::keyClick(w.get(), Qt::Key_Escape);
    // close() returns false when the window refuses the close event.
    QVERIFY(!w->close());
    QVERIFY(w->isVisible());
    QVERIFY(ended.wait(60000));
    QCOMPARE(rec.texts, QStringList{QStringLiteral("升级成功，请重启Corvala!")});
    QCOMPARE(readBytes(program.filePath()), m_blob);
}

void TestUpgradeWindow::closingMidDownloadLeavesNothing()
{
    publishBlob();
    QVERIFY(m_shop.runner->setFault(QStringLiteral("/tool/Corvala"), QStringLiteral("slow"), 300));
    ProgramFolder program;
    QVERIFY(program.install(QStringLiteral("corvala"), m_oldBuild));
    Recorded rec;
    auto w = makeWindow(program, rec);
    w->show();
    QTRY_VERIFY_WITH_TIMEOUT(w->progressBar()->value() > 0, 30000);
    // The partial file must exist at this point, or the folder check below would prove nothing.
    QVERIFY(QFile::exists(program.filePath(QStringLiteral("temp"))));
    w.reset(); // the process going away: the worker is stopped and joined
    // Checked without waiting, so the destructor must have removed the partial file before it
    // returned.
    QCOMPARE(readBytes(program.filePath()), m_oldBuild);
    QCOMPARE(program.entries(), QStringList{QStringLiteral("corvala")});
    QVERIFY(rec.texts.isEmpty());
}

void TestUpgradeWindow::screenshotInProgress()
{
    QVERIFY(m_shop.publish(QStringLiteral("tool/Corvala"), m_newBuild, m_key.sign(m_newBuild)));
    QVERIFY(m_shop.runner->setFault(QStringLiteral("/tool/Corvala"), QStringLiteral("slow"), 300));
    ProgramFolder program;
    QVERIFY(program.install(QStringLiteral("corvala"), m_oldBuild));
    Recorded rec;
    auto w = makeWindow(program, rec);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // Waits until the picture shows a partly filled bar; the slowed shop keeps the window from
    // finishing first.
    QTRY_VERIFY_WITH_TIMEOUT(w->progressBar()->value() >= 20, 30000);

    // One bar filling a small, wide window.
    QCOMPARE(w->progressBar()->geometry(), w->rect());
    QCOMPARE(w->size(), w->templateSize());
    QVERIFY(w->width() > 8 * w->height());
    QVERIFY(!(w->windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY2(w->windowTitle().startsWith(QStringLiteral("Corvala升级中...    （总需下载：")),
             qPrintable(w->windowTitle()));

    const QString dir = QStringLiteral(CORVALA_BINARY_DIR) + QStringLiteral("/screenshots");
    QVERIFY(QDir().mkpath(dir));
    // The caption belongs to the window frame, which an offscreen grab does
    // not draw: the picture gets it written above the window's contents.
    const QImage contents = w->grab().toImage();
    // 24 extra rows on top hold the caption: contents 30 high give a picture 54 high.
    QImage shot(contents.width(), contents.height() + 24, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so the strip needs a fill before text is drawn on it.
    shot.fill(QColor(0xdd, 0xe4, 0xee));
    {
        // The inner block ends the painter before the image is saved.
        QPainter p(&shot);
        p.setFont(w->font());
        p.drawText(QRect(6, 0, shot.width() - 12, 24), Qt::AlignVCenter | Qt::AlignLeft, w->windowTitle());
        p.drawImage(0, 24, contents);
    }
    QVERIFY(shot.save(dir + QStringLiteral("/upgrade-window-progress.png")));
}

CORVALA_TEST_CLASS(TestUpgradeWindow)

#include "test_upgrade_window.moc"
