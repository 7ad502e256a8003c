#include "gui/mainwindow/page_view.h"

#include "gui/mainwindow/shown_page.h"

#include <QQuickWidget>

namespace corvala {

CPageView::CPageView(QWidget *parent) : QWebEngineView(parent), m_page(new ShownPage(this))
{
    setPage(m_page);
    connect(m_page, &ShownPage::externalLinkRequested, this,
            [this](const QUrl &url) { emit openInBrowserRequested(url.toString(QUrl::FullyEncoded)); });
}

void CPageView::prepareHostWindow(QWidget *window)
{
    // A page view draws through a child that renders into a texture (a
    // QQuickWidget, made by the engine when the view first shows). A window
    // that gets its first such child while on screen switches to texture
    // composition by destroying its native window and making it anew: it
    // vanishes for a moment and comes back under another id. A child of the
    // same kind that never shows tells the window from the start. Where the
    // views draw without textures (no OpenGL), neither does this child, and
    // nothing changes.
    (new QQuickWidget(window))->hide();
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
