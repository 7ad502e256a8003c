#include "gui/mainwindow/page_view.h"

#include "gui/mainwindow/shown_page.h"

#include <QChildEvent>
#include <QQuickWidget>

namespace corvala {

CPageView::CPageView(QWidget *parent) : QWebEngineView(parent), m_page(new ShownPage(this))
{
    setPage(m_page);
    // Assistive technology names the view by the page it shows.
    connect(this, &QWebEngineView::titleChanged, this, [this](const QString &title) { setAccessibleName(title); });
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

void CPageView::setInTabChain(bool inChain)
{
    const Qt::FocusPolicy policy = inChain ? Qt::StrongFocus : Qt::ClickFocus;
    setFocusPolicy(policy);
    for (QWidget *child : findChildren<QWidget *>())
        if (child->focusPolicy() != Qt::NoFocus)
            child->setFocusPolicy(policy);
}

void CPageView::childEvent(QChildEvent *event)
{
    QWebEngineView::childEvent(event);
    // The view's own policy says whether it is in the chain (no member: the
    // page is a child made before the members are).
    if (focusPolicy() == Qt::ClickFocus && event->polished())
        if (auto *child = qobject_cast<QWidget *>(event->child()); child && child->focusPolicy() != Qt::NoFocus)
            child->setFocusPolicy(Qt::ClickFocus);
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
