#pragma once

// A view that shows one of the shop's pages: the detail pane (film pages,
// help, the member card), the contact page and the QR-code page. It only
// shows; the program's requests to the server go elsewhere. A page that
// cannot be loaded shows the engine's error page. Links the user follows
// leave for the user's own browser (http and https only) through
// openInBrowserRequested().

#include <QWebEngineView>

namespace corvala {

class ShownPage;

class CPageView : public QWebEngineView {
    Q_OBJECT

public:
    explicit CPageView(QWidget *parent = nullptr);

    // Tells a window that will hold page views, before it first shows, how
    // they draw, so that the first view to show does not make the window
    // start over (see page_view.cpp). Everything the window knows of the page
    // engine goes through this class.
    static void prepareHostWindow(QWidget *window);

    // Loads url; "about:blank" (or an empty text) empties the view.
    void showPage(const QString &url);
    // The address last asked for by showPage, also while it still loads.
    QString requestedUrl() const { return m_requested; }

    ShownPage *shownPage() const { return m_page; }

    // Keeps the view hidden until releaseHeld(): meanwhile showing or hiding
    // it only records what it should be once released. A page view that
    // shows starts the engine's work for its page on the interface thread;
    // the window holds its views back until it has painted its first frame.
    void holdHidden();
    void releaseHeld();
    bool isHeld() const { return m_held; }

    void setVisible(bool visible) override;

    // Whether Tab stops at the view (it always takes the focus from a click).
    // The engine makes the child that draws the page, and takes the focus for
    // it, only once a page shows; that child follows the setting too.
    void setInTabChain(bool inChain);

protected:
    void childEvent(QChildEvent *event) override;

signals:
    void openInBrowserRequested(const QString &url);

private:
    ShownPage *m_page;
    QString m_requested;
    bool m_held = false;
    bool m_visibleOnRelease = false;
};

} // namespace corvala
