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

} // namespace corvala
