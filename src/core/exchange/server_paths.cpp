/*
 * Builds addresses as text and sends nothing itself. The constructor strips the base URL once, and
 * path() then puts it in front of every server page. Two facts choose between variants: whether
 * the proxy id differs from the main shop's, fixed for the object's life, and the subCard flag,
 * which callers pass on each call because it is not stored here. detailPage and memberCardPage
 * pass on to the other page methods; topUpPage alone can return an address outside the base URL.
 */
#include "core/exchange/server_paths.h"

#include "core/common/text_rules.h"

#include <QUrl>

namespace corvala {

namespace {

// Applied to text values before they enter a query. Numbers skip it, as their decimal form needs
// no encoding.
QString enc(const QString &value)
{
    return percentEncode(value);
}

} // namespace

ServerPaths::ServerPaths(QString baseUrl, int proxyId, int mainShopId)
    : m_baseUrl(std::move(baseUrl)), m_proxyId(proxyId), m_mainShopId(mainShopId)
{
    // The base URL carries no trailing slash; every path adds its own.
    while (m_baseUrl.endsWith(u'/'))
        m_baseUrl.chop(1);
}

QString ServerPaths::proxyIdText() const
{
    return QString::number(m_proxyId);
}

// page must begin with "/", since no separator is added here. With an empty base URL the result is
// a bare path such as "/tool/get_id.htm"; contactPage and qrCodePage test for that case before
// they call this.
QString ServerPaths::path(QStringView page) const
{
    return m_baseUrl + page.toString();
}

// The start-up probe spells out this same page path itself, so a change here has to be made there
// too.
QString ServerPaths::startPage() const
{
    return path(u"/tool/get_id.htm");
}

QString ServerPaths::versionList() const
{
    return path(u"/tool/hdfilmver.txt");
}

QString ServerPaths::filterList() const
{
    return path(u"/tool/hdfilter.txt");
}

QString ServerPaths::catalogueRequestPage() const
{
    return path(u"/tool/get_ypxx.htm");
}

QString ServerPaths::starRequestPage() const
{
    return path(u"/tool/get_star.htm");
}

QString ServerPaths::shopDetailsPage() const
{
    return path(QStringLiteral("/tool/get_base.php?id=%1").arg(m_proxyId));
}

QString ServerPaths::memberInfo(const QString &card, const QString &digest, bool subCard) const
{
    // All values go into one arg() call, which fills the markers in a single pass. With chained
    // calls, an encoded value holding "%2C" would be taken for marker %2 and damaged. That call
    // accepts only text, hence proxyIdText().
    if (usesSubCardPages(subCard))
        return path(QStringLiteral("/tool2/get_member_info.php?vip=%1&pwd=%2&proxy_id=%3")
                        .arg(enc(card), enc(digest), proxyIdText()));
    return path(QStringLiteral("/tool/get_member_info.php?vip=%1&pwd=%2").arg(enc(card), enc(digest)));
}

QString ServerPaths::orderPage(bool subCard) const
{
    return path(usesSubCardPages(subCard) ? u"/tool2/addtoolcard.htm" : u"/tool/addtoolcard.htm");
}

// The joined numbers travel as one encoded value, and neither the build nor a card changes the
// address.
QString ServerPaths::orderStates(const QString &orderIds) const
{
    return path(QStringLiteral("/tool/get_order_state.php?order_id=%1").arg(enc(orderIds)));
}

QString ServerPaths::orderDetails(const QString &orderId, bool subCard) const
{
    const QString folder = usesSubCardPages(subCard) ? QStringLiteral("/tool2") : QStringLiteral("/tool");
    // arg() binds to the literal before the join, so only the query part is searched for markers.
    return path(folder + QStringLiteral("/get_order_info.php?order_id=%1").arg(enc(orderId)));
}

QString ServerPaths::payOrder(const QString &card, const QString &digest, const QString &orderId, bool subCard,
                              int rand) const
{
    // The extra proxy_id moves rand from marker %4 to %5, so the markers and the argument order
    // must be changed together in each form.
    if (usesSubCardPages(subCard))
        return path(QStringLiteral("/tool2/pay_order.php?vip=%1&pwd=%2&order=%3&proxy_id=%4&rand=%5")
                        .arg(enc(card), enc(digest), enc(orderId), proxyIdText(), QString::number(rand)));
    return path(QStringLiteral("/tool/pay_order.php?vip=%1&pwd=%2&order=%3&rand=%4")
                    .arg(enc(card), enc(digest), enc(orderId), QString::number(rand)));
}

QString ServerPaths::changePassword(const QString &card, const QString &digest, const QString &newDigest,
                                    bool subCard) const
{
    if (usesSubCardPages(subCard))
        return path(QStringLiteral("/tool2/change_member_pwd.php?vip=%1&pwd=%2&pwd_new=%3&proxy_id=%4")
                        .arg(enc(card), enc(digest), enc(newDigest), proxyIdText()));
    return path(QStringLiteral("/tool/change_member_pwd.php?vip=%1&pwd=%2&pwd_new=%3")
                    .arg(enc(card), enc(digest), enc(newDigest)));
}

QString ServerPaths::useToolPage() const
{
    return path(u"/tool/use_tool.htm");
}

QString ServerPaths::contactPage() const
{
    if (m_baseUrl.isEmpty())
        return QStringLiteral("about:blank");
    if (isAgentBuild())
        return path(QStringLiteral("/tool/lxr.php?pid=%1").arg(m_proxyId));
    return path(u"/tool/lxr.htm");
}

QString ServerPaths::qrCodePage() const
{
    if (m_baseUrl.isEmpty())
        return QStringLiteral("about:blank");
    if (isAgentBuild())
        return path(QStringLiteral("/tool/weixing.php?id=%1").arg(m_proxyId));
    return path(u"/tool/weixing.htm");
}

QString ServerPaths::helpPage() const
{
    return path(isAgentBuild() ? u"/qubraproxy.htm" : u"/qubrahelp.htm");
}

QString ServerPaths::memberPrivilegePage() const
{
    return path(u"/viphelp.htm");
}

QString ServerPaths::memberCardPage(const QString &card, const QString &digest, bool subCard,
                                    const QString &shopName) const
{
    // The build is tested before subCard, so the main shop gets its own card page whatever the
    // flag says.
    if (!isAgentBuild())
        return path(QStringLiteral("/tool/viewmemcard.php?vip=%1&pwd=%2").arg(enc(card), enc(digest)));
    if (subCard)
        return path(QStringLiteral("/tool2/viewmemcard.php?vip=%1&pwd=%2&proxy_id=%3&proxy_name=%4")
                        .arg(enc(card), enc(digest), proxyIdText(), enc(shopName)));
    // An agent without sub-cards has no member cards: the code is an
    // ordinary film page.
    return filmPage(kMemberCardCode);
}

QString ServerPaths::filmPage(int filmId) const
{
    if (isAgentBuild())
        return path(QStringLiteral("/viewmovie.php?tid=%1").arg(filmId));
    return path(QStringLiteral("/movie/M%1.htm").arg(filmId));
}

// The two special codes are tested before film ids. Code 668 can still end as a film page: for an
// agent without sub-cards memberCardPage calls filmPage directly, giving "/viewmovie.php?tid=668".
// Calling detailPage there instead would recurse without end.
QString ServerPaths::detailPage(int code, const QString &card, const QString &digest, bool subCard,
                                const QString &shopName) const
{
    if (code == kHelpCode)
        return helpPage();
    if (code == kMemberCardCode)
        return memberCardPage(card, digest, subCard, shopName);
    return filmPage(code);
}

QString ServerPaths::topUpPage(bool subCard, const QString &shopUrl) const
{
    if (!usesSubCardPages(subCard))
        return path(u"/vipcharge.htm");
    const QUrl url(shopUrl.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return QString();
    return shopUrl.trimmed();
}

} // namespace corvala
