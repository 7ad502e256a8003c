#pragma once

// The web page behind a page view. It decides where a navigation goes: the
// program's own loads stay in the view, while links the user follows and
// windows a page asks for leave for the user's browser, and only when they
// are ordinary web addresses.

#include <QWebEnginePage>

namespace corvala {

class ShownPage : public QWebEnginePage {
    Q_OBJECT

public:
    explicit ShownPage(QObject *parent = nullptr);

    // True for http and https addresses with a host: the only pages handed
    // to the user's browser. Other schemes (file, javascript, mailto, data,
    // custom handlers) could start programs or read local files.
    static bool opensInBrowser(const QUrl &url);

signals:
    // A link the user followed, or a new window a page asked for, that should
    // open in the user's own browser.
    void externalLinkRequested(const QUrl &url);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

private:
    void onNewWindowRequested(QWebEngineNewWindowRequest &request);
};

} // namespace corvala
