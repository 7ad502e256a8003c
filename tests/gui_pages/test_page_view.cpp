// Page views: what they show for good, empty and failing addresses, and where
// a link the user follows goes.
#include "core/common/charset.h"
#include "gui/mainwindow/page_view.h"
#include "gui/mainwindow/shown_page.h"
#include "support/screenshots.h"
#include "support/test_runner.h"

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>

using namespace corvala;

namespace {

// Only a load that never reports an end uses this up; loadAndWait returns as soon as loadFinished
// arrives.
constexpr int kLoadTimeoutMs = 30000;

// The return value says whether loadFinished came in time, not whether the page loaded; the
// engine's own verdict goes to ok. A refused connection therefore gives true with ok set to false,
// and after a timeout ok keeps the caller's value.
bool loadAndWait(CPageView &view, const QString &url, bool *ok = nullptr)
{
    // The spy has to be connected before the load starts, so that the emission it hands out
    // belongs to this load.
    QSignalSpy spy(&view, &QWebEngineView::loadFinished);
    view.showPage(url);
    if (!spy.wait(kLoadTimeoutMs))
        return false;
    if (ok)
        *ok = spy.takeFirst().at(0).toBool();
    return true;
}

// toPlainText answers through a callback, so this turns it into a plain call: qWait keeps the
// event loop running, without which the callback could not arrive, for up to 1000 rounds of 10 ms,
// about ten seconds.
QString plainText(QWebEnginePage *page)
{
    QString text;
    bool done = false;
    page->toPlainText([&](const QString &t) {
        text = t;
        done = true;
    });
    for (int i = 0; i < 1000 && !done; ++i)
        QTest::qWait(10);
    return text;
}

// Waits the same way as plainText. A JavaScript array comes back as a QVariantList, which
// clickElement relies on for its pair of coordinates.
QVariant runScript(QWebEnginePage *page, const QString &script)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant &v) {
        result = v;
        done = true;
    });
    for (int i = 0; i < 1000 && !done; ++i)
        QTest::qWait(10);
    return result;
}

// A port on loopback on which nothing listens: loading from it fails at once.
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    // Port 0 let the system pick a free port, and its number must be read before close(), because
    // a server that is not listening reports 0.
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// Stores the page as UTF-8 and returns its file: address, ready for loadAndWait. Opening for
// writing empties an older file of that name, so table rows that run the same test again simply
// replace their page.
QString writePage(const QTemporaryDir &dir, const QString &name, const QString &html)
{
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(html.toUtf8());
    return QUrl::fromLocalFile(f.fileName()).toString();
}

// A one-page web server on loopback that answers every request with the
// same page, in the shop's charset, the way the shop serves its pages.
class LoopbackPage : public QObject {
public:
    LoopbackPage(QByteArray contentType, QByteArray body) : m_type(std::move(contentType)), m_body(std::move(body))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // Several connections may be waiting when the signal arrives, so the queue is drained
            // instead of taking just one.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // The blank line ends the request's headers. Method and path are not looked
                    // at, so any address on this port gets the same page.
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    ++requests;
                    // Content-Length counts the bytes of the encoded body, not its characters: a
                    // Chinese character in GB18030 takes two bytes or more, and too small a number
                    // would cut the page short.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + m_type +
                                  "\r\nConnection: close\r\nContent-Length: " + QByteArray::number(m_body.size()) +
                                  "\r\n\r\n" + m_body);
                    // disconnectFromHost sends what is still in the write buffer before it closes;
                    // the disconnected signal then lets the socket delete itself.
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    // The path follows the port directly, so it must begin with a slash.
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    // May exceed the number of loads, since an engine can also ask for things such as a site icon;
    // the test therefore checks for at least one.
    int requests = 0;

private:
    QTcpServer m_server;
    QByteArray m_type;
    QByteArray m_body;
};

} // namespace

// Each test that needs a view builds a fresh one, so no history or held state carries over between
// rows. Only m_dir is shared: initTestCase checks it before the first test, and the local pages
// are written into it. Tests with a matching _data slot run once per table row.
class TestPageView : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Clicks the element with the given id the way a user does: a real mouse
    // press and release at its centre.
    bool clickElement(CPageView &view, const QString &id)
    {
        // The rectangle is relative to the visible part of the page, so its centre can serve as a
        // widget position as long as the page is neither zoomed nor shown in a scaled way.
        const QVariantList box =
            runScript(view.page(), QStringLiteral("(function(){var r=document.getElementById('%1')"
                                                  ".getBoundingClientRect();return [r.left+r.width/2,"
                                                  "r.top+r.height/2];})()")
                                       .arg(id))
                .toList();
        // An unknown id makes the script throw, so no pair comes back and the caller's check fails
        // instead of a click landing somewhere else.
        if (box.size() != 2)
            return false;
        const QPoint at(box.at(0).toInt(), box.at(1).toInt());
        // The web view takes its input through an inner widget, which it names as its focus proxy;
        // mouse events sent to the outer view would not reach the page.
        QWidget *target = view.focusProxy() ? view.focusProxy() : &view;
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
        return true;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void opensInBrowser_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("external");
        QTest::newRow("http") << QStringLiteral("http://shop.example/movie/M12.htm") << true;
        QTest::newRow("https") << QStringLiteral("https://shop.example/viphelp.htm") << true;
        // QUrl turns the scheme into lower case when it parses the address.
        QTest::newRow("upper case scheme") << QStringLiteral("HTTPS://shop.example/") << true;
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
        QTest::newRow("mailto") << QStringLiteral("mailto:shop@example.com") << false;
        QTest::newRow("custom handler") << QStringLiteral("ms-settings:display") << false;
        // The scheme fits but the host is empty, which shows that the scheme alone does not
        // decide.
        QTest::newRow("http without host") << QStringLiteral("http:///x") << false;
    }

    void opensInBrowser()
    {
        QFETCH(QString, url);
        QFETCH(bool, external);
        QCOMPARE(ShownPage::opensInBrowser(QUrl(url)), external);
    }

    // A held view stays hidden whatever it is told, and once released is
    // what it was last told (or, never told, shows with its window).
    void heldViewShowsOnlyWhenReleased_data()
    {
        QTest::addColumn<QString>("whileHeld");
        QTest::addColumn<bool>("visibleAfter");
        QTest::newRow("never told: shows with its window") << "" << true;
        QTest::newRow("shown while held") << "show" << true;
        QTest::newRow("hidden while held") << "hide" << false;
        QTest::newRow("shown, then hidden") << "show,hide" << false;
        QTest::newRow("hidden, then shown") << "hide,show" << true;
    }

    void heldViewShowsOnlyWhenReleased()
    {
        QFETCH(QString, whileHeld);
        QFETCH(bool, visibleAfter);
        QWidget window;
        window.resize(300, 200);
        auto *view = new CPageView(&window);
        view->setGeometry(10, 10, 200, 150);
        // The hold must come before the window is shown, since a child widget otherwise becomes
        // visible together with its parent.
        view->holdHidden();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Skipping empty parts makes the empty row run no step at all, while "show,hide" calls
        // setVisible(true) and then setVisible(false).
        for (const QString &step : whileHeld.split(u',', Qt::SkipEmptyParts))
            view->setVisible(step == QLatin1String("show"));
        QVERIFY(view->isHeld());
        QVERIFY(!view->isVisible());
        view->releaseHeld();
        QVERIFY(!view->isHeld());
        QCOMPARE(view->isVisible(), visibleAfter);
        // Released once and for all: it follows show and hide again.
        view->setVisible(!visibleAfter);
        QCOMPARE(view->isVisible(), !visibleAfter);
    }

    void blankPage()
    {
        CPageView view;
        view.resize(200, 150);
        view.show();
        bool ok = false;
        QVERIFY(loadAndWait(view, QStringLiteral("about:blank"), &ok));
        QVERIFY(ok);
        QCOMPARE(view.url(), QUrl(QStringLiteral("about:blank")));
        QVERIFY(plainText(view.page()).trimmed().isEmpty());
        // An empty address means the same as about:blank.
        QVERIFY(loadAndWait(view, QString(), &ok));
        QVERIFY(ok);
        // The view reports the address it put in place of the empty one.
        QCOMPARE(view.requestedUrl(), QStringLiteral("about:blank"));
    }

    void localPageShowsChineseText()
    {
        const QString url =
            writePage(m_dir, QStringLiteral("contact.htm"),
                      QStringLiteral("<html><head><meta charset=\"utf-8\"></head>"
                                     "<body style=\"font-size:13px\"><h3>联系我们</h3>"
                                     "<p>客服电话：400-000-0000</p><p>营业时间 9:00-21:00</p></body></html>"));
        CPageView view;
        view.resize(320, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        bool ok = false;
        QVERIFY(loadAndWait(view, url, &ok));
        QVERIFY(ok);
        QVERIFY(plainText(view.page()).contains(QStringLiteral("客服电话")));
        QTest::qWait(300); // let the compositor hand over the first frame
        const QImage shot = view.grab().toImage();
        // The picture is there to be looked at; the test itself checks only that it could be
        // saved.
        QVERIFY(shot.save(testing::screenshotDir() + QStringLiteral("/page-view-contact.png")));
    }

    void shopPageInItsCharset_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("meta");
        QTest::newRow("charset in the header") << QByteArray("text/html; charset=GB18030") << QString();
        // Web engines read the label gb2312 as a wider Chinese charset, so the GB18030 bytes of
        // this text still decode correctly.
        QTest::newRow("charset in the page") << QByteArray("text/html")
                                             << QStringLiteral("<meta http-equiv=\"Content-Type\" "
                                                               "content=\"text/html; charset=gb2312\">");
    }

    void shopPageInItsCharset()
    {
        // The shop serves GB18030 pages; the view must show them as Chinese.
        QFETCH(QByteArray, contentType);
        QFETCH(QString, meta);
        // The meta tag goes in front of the title, so the charset is declared before the first
        // Chinese character.
        const QString html = QStringLiteral("<html><head>%1<title>扫码加微信</title></head>"
                                            "<body><p>扫码加微信，获取最新片源</p></body></html>")
                                 .arg(meta);
        bool encoded = false;
        LoopbackPage server(contentType, encodeText(html, "GB18030", &encoded));
        QVERIFY(encoded);
        CPageView view;
        view.resize(240, 120);
        view.show();
        bool ok = false;
        QVERIFY(loadAndWait(view, server.url(QStringLiteral("/tool/weixing.htm")), &ok));
        QVERIFY(ok);
        QVERIFY(server.requests >= 1);
        QVERIFY(plainText(view.page()).contains(QStringLiteral("获取最新片源")));
        QCOMPARE(view.title(), QStringLiteral("扫码加微信"));
    }

    void failingPageShowsEngineError()
    {
        CPageView view;
        view.resize(480, 320);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Starts as true, so the later check passes only if the load really reported failure.
        bool ok = true;
        const QString url = QStringLiteral("http://127.0.0.1:%1/tool/lxr.htm").arg(closedPort());
        QVERIFY(loadAndWait(view, url, &ok));
        QVERIFY(!ok);
        // Not a blank pane: the engine explains what went wrong.
        QVERIFY(!plainText(view.page()).trimmed().isEmpty());
        QTest::qWait(300);
        QVERIFY(view.grab().toImage().save(testing::screenshotDir() + QStringLiteral("/page-view-error.png")));
        // The view stays usable afterwards.
        QVERIFY(loadAndWait(view, QStringLiteral("about:blank"), &ok));
        QVERIFY(ok);
    }

    void linksLeaveForTheBrowser_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("expected"); // empty: nothing opens
        QTest::newRow("http link") << QStringLiteral("http") << QStringLiteral("http://shop.example/movie/M12.htm");
        QTest::newRow("https link") << QStringLiteral("https") << QStringLiteral("https://shop.example/viphelp.htm");
        // A _blank target asks the engine for a new window instead of a navigation, yet must end
        // in the same signal.
        QTest::newRow("new window link") << QStringLiteral("blank") << QStringLiteral("http://shop.example/new.htm");
        QTest::newRow("file link") << QStringLiteral("file") << QString();
        QTest::newRow("mailto link") << QStringLiteral("mail") << QString();
    }

    void linksLeaveForTheBrowser()
    {
        QFETCH(QString, id);
        QFETCH(QString, expected);
        const QString url = writePage(
            m_dir, QStringLiteral("links.htm"),
            QStringLiteral("<html><body style=\"margin:0;font-size:16px\">"
                           "<p><a id=\"http\" href=\"http://shop.example/movie/M12.htm\">影片</a></p>"
                           "<p><a id=\"https\" href=\"https://shop.example/viphelp.htm\">会员</a></p>"
                           "<p><a id=\"blank\" target=\"_blank\" href=\"http://shop.example/new.htm\">新窗口</a></p>"
                           "<p><a id=\"file\" href=\"file:///etc/hostname\">文件</a></p>"
                           "<p><a id=\"mail\" href=\"mailto:shop@example.com\">邮件</a></p>"
                           "</body></html>"));
        CPageView view;
        view.resize(300, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(loadAndWait(view, url));
        // Created after the page has loaded, so only what the click causes is counted.
        QSignalSpy opened(&view, &CPageView::openInBrowserRequested);
        QVERIFY(clickElement(view, id));
        if (expected.isEmpty()) {
            // That nothing happens can only be shown by waiting: the signal gets 1.5 seconds to
            // appear. The other branch stops waiting as soon as the count is 1.
            QTest::qWait(1500);
            QCOMPARE(opened.count(), 0);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 1, 10000);
            QCOMPARE(opened.at(0).at(0).toString(), expected);
        }
        // Whatever was clicked, the view keeps showing its own page.
        QTest::qWait(200);
        QCOMPARE(view.url().toString(), url);
        // The text belongs to one of the page's own links, so the content is still there and not
        // just the address.
        QVERIFY(plainText(view.page()).contains(QStringLiteral("新窗口")));
    }
};

CORVALA_TEST_CLASS(TestPageView)

#include "test_page_view.moc"
