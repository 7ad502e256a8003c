#pragma once
// Every address the program asks the shop server for or shows to the user.
// A path is the base URL (scheme and host, no trailing slash) followed by the
// page and its query; query values are percent-encoded. The main shop's build
// uses the pages under "/tool/"; an agent build whose shop has sub-cards uses
// the member pages under "/tool2/" and adds its proxy id. Shown pages differ
// by build as well (contact, QR code, help, film pages). The program's own
// download address is built with the upgrade files.
#include <QString>

namespace corvala {

class ServerPaths {
public:
    // The film page code that stands for the member-card page, and the one for
    // the help page, in the detail pane's links.
    static constexpr int kMemberCardCode = 668;
    static constexpr int kHelpCode = 888;

    ServerPaths(QString baseUrl, int proxyId, int mainShopId);

    const QString &baseUrl() const { return m_baseUrl; }
    int proxyId() const { return m_proxyId; }
    // The proxy id as decimal text, as it is sent in queries.
    QString proxyIdText() const;
    bool isAgentBuild() const { return m_proxyId != m_mainShopId; }
    // True when the member pages of an agent's sub-cards ("/tool2/") are used:
    // an agent build whose shop has sub-cards.
    bool usesSubCardPages(bool subCard) const { return isAgentBuild() && subCard; }

    // Plain files.
    QString startPage() const;   // "%s/tool/get_id.htm"
    QString versionList() const; // "%s/tool/hdfilmver.txt"
    QString filterList() const;  // "%s/tool/hdfilter.txt"

    // Pages read by the page exchange.
    QString catalogueRequestPage() const; // "%s/tool/get_ypxx.htm"
    QString starRequestPage() const;      // "%s/tool/get_star.htm"
    QString shopDetailsPage() const;      // "%s/tool/get_base.php?id=%d"
    QString memberInfo(const QString &card, const QString &digest, bool subCard) const;
    QString orderPage(bool subCard) const; // ".../addtoolcard.htm"
    // orderIds: the stored order numbers joined with ",".
    QString orderStates(const QString &orderIds) const;
    QString orderDetails(const QString &orderId, bool subCard) const;
    // rand: 0 for the main shop, a number from 0 to 430 for an agent's form.
    QString payOrder(const QString &card, const QString &digest, const QString &orderId, bool subCard, int rand) const;
    QString changePassword(const QString &card, const QString &digest, const QString &newDigest, bool subCard) const;

    // Pages only shown to the user.
    QString useToolPage() const; // "%s/tool/use_tool.htm"
    // "about:blank" when there is no base URL (offline).
    QString contactPage() const;
    QString qrCodePage() const;
    QString helpPage() const;            // qubrahelp / qubraproxy
    QString memberPrivilegePage() const; // "%s/viphelp.htm"
    QString memberCardPage(const QString &card, const QString &digest, bool subCard, const QString &shopName) const;
    QString filmPage(int filmId) const;
    // The detail pane's page for a link code: help (888), member card (668)
    // or a film's page.
    QString detailPage(int code, const QString &card, const QString &digest, bool subCard,
                       const QString &shopName) const;
    // Where the user tops up the card: the shop's own page for an agent with
    // sub-cards (the SHOP_URL the server sent), else "%s/vipcharge.htm". A
    // shop URL that is not an http or https address gives the empty text: it
    // is handed to the desktop to open and must never name a program or file.
    QString topUpPage(bool subCard, const QString &shopUrl) const;

private:
    QString path(QStringView page) const;

    QString m_baseUrl;
    int m_proxyId;
    int m_mainShopId;
};

} // namespace corvala
