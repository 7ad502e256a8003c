#include "gui/mainwindow/shown_page.h"

#include <QWebEngineNewWindowRequest>
#include <QWebEngineSettings>

namespace corvala {

ShownPage::ShownPage(QObject *parent) : QWebEnginePage(parent)
{
    // A page that cannot be loaded shows the engine's own explanation
    // instead of an empty pane.
    settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, true);
    // Pages may not open windows on their own; a window the user asks for
    // (a link with a target) still arrives as a new-window request below.
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    connect(this, &QWebEnginePage::newWindowRequested, this, &ShownPage::onNewWindowRequested);
}

bool ShownPage::opensInBrowser(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

bool ShownPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (type != NavigationTypeLinkClicked)
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    // A jump within the page shown (an anchor) stays here.
    if (isMainFrame && url.adjusted(QUrl::RemoveFragment) == this->url().adjusted(QUrl::RemoveFragment) &&
        url.hasFragment())
        return true;
    if (opensInBrowser(url))
        emit externalLinkRequested(url);
    return false;
}

void ShownPage::onNewWindowRequested(QWebEngineNewWindowRequest &request)
{
    // Not opened in the program: no openIn(), so the engine drops the window.
    if (request.isUserInitiated() && opensInBrowser(request.requestedUrl()))
        emit externalLinkRequested(request.requestedUrl());
}

} // namespace corvala
