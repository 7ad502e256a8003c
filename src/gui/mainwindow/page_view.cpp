#include "gui/mainwindow/page_view.h"

#include "gui/mainwindow/shown_page.h"

namespace corvala {

CPageView::CPageView(QWidget *parent) : QWebEngineView(parent), m_page(new ShownPage(this))
{
    setPage(m_page);
    connect(m_page, &ShownPage::externalLinkRequested, this,
            [this](const QUrl &url) { emit openInBrowserRequested(url.toString(QUrl::FullyEncoded)); });
}

void CPageView::showPage(const QString &url)
{
    m_requested = url.isEmpty() ? QStringLiteral("about:blank") : url;
    load(QUrl(m_requested));
}

void CPageView::holdHidden()
{
    if (m_held)
        return;
    // A child that was never hidden shows with its window.
    m_visibleOnRelease = !isHidden();
    QWebEngineView::setVisible(false);
    m_held = true;
}

void CPageView::releaseHeld()
{
    if (!m_held)
        return;
    m_held = false;
    if (m_visibleOnRelease)
        QWebEngineView::setVisible(true);
}

void CPageView::setVisible(bool visible)
{
    if (m_held) {
        m_visibleOnRelease = visible;
        return;
    }
    QWebEngineView::setVisible(visible);
}

} // namespace corvala
