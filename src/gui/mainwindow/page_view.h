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

    // Loads url; "about:blank" (or an empty text) empties the view.
    void showPage(const QString &url);
    // The address last asked for by showPage, also while it still loads.
    QString requestedUrl() const { return m_requested; }

    ShownPage *shownPage() const { return m_page; }

signals:
    void openInBrowserRequested(const QString &url);

private:
    ShownPage *m_page;
    QString m_requested;
};

} // namespace corvala
