// The member side of the shop: login, orders, order states and details,
// payment, password change and the member-card page, for the main shop
// ("/tool/") and for agents with their own member cards ("/tool2/").
#include "shopd/demo_data.h"
#include "shopd/html_page.h"
#include "shopd/shop_database.h"
#include "shopd/shop_server.h"

#include <sodium.h>

#include <ctime>

namespace corvala::shopd {

namespace {

// authenticate gives the same empty result for an unknown card and for a wrong password, so one
// message has to cover both.
const char *const kWrongLogin = "会员卡号或密码错误，请重新输入！";

// Accepts exactly 32 lower-case hex digits, the text form of an MD5 digest. Upper case is refused
// because authenticate hashes the text as it arrives: the same digest in capitals would be a
// different credential.
bool isDigest(const std::string &text)
{
    if (text.size() != 32)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// Keeps a buyer's text to a sane length without splitting a UTF-8 sequence.
std::string capText(const std::string &text, size_t maxBytes = 200)
{
    if (text.size() <= maxBytes)
        return text;
    size_t cut = maxBytes;
    // A byte of the form 10xxxxxx continues a character, so the cut moves back to a byte that
    // starts one. If a three-byte character begins at byte 199 and maxBytes is 200, byte 200 is a
    // continuation, the cut steps to 199 and the whole character is dropped.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut);
}

// Compares in long long before narrowing, so a huge number from a form lands on hi instead of
// wrapping to an arbitrary int. With the range 1 to 99, 0 gives 1 and 250 gives 99.
int clampInt(long long value, int lo, int hi)
{
    return static_cast<int>(value < lo ? lo : (value > hi ? hi : value));
}

} // namespace

// Gives the shop id under which member cards are looked up: 0 for the main shop, the agent's id on
// the agent path, or -1 with the buyer's message in problem. Callers must test for a negative
// result before they pass the id to the database.
int ShopServer::agentOf(const Incoming &in, bool agentPath, std::string *problem) const
{
    if (!agentPath)
        return 0;
    std::string text = in.queryValue("proxy_id");
    if (text.empty())
        text = in.formValue("proxy_id");
    const int id = static_cast<int>(leadingInteger(text));
    auto shop = db_.shop(id);
    if (!shop || shop->subCard == 0) {
        if (problem)
            *problem = "代理商编号无效，请与您的代理商联系！";
        return -1;
    }
    return id;
}

void ShopServer::installMemberRoutes()
{
    for (const bool agent : {false, true}) {
        const std::string base = agent ? "/tool2/" : "/tool/";
        route("GET", base + R"(get_member_info\.php)",
              [this, agent](const Incoming &in) { return memberInfo(in, agent); });
        route("GET", base + R"(addtoolcard\.htm)", [this, agent](const Incoming &in) { return orderPage(in, agent); });
        route("POST", base + R"(order_submit\.php)",
              [this, agent](const Incoming &in) { return orderSubmit(in, agent); });
        route("GET", base + R"(get_order_state\.php)", [this](const Incoming &in) { return orderState(in); });
        route("GET", base + R"(get_order_info\.php)", [this](const Incoming &in) { return orderInfo(in); });
        route("GET", base + R"(pay_order\.php)", [this, agent](const Incoming &in) { return payOrder(in, agent); });
        route("GET", base + R"(change_member_pwd\.php)",
              [this, agent](const Incoming &in) { return changePassword(in, agent); });
        route("GET", base + R"(viewmemcard\.php)", [this, agent](const Incoming &in) { return memberCard(in, agent); });
    }
}

// Answers with three marker tables: the member's data, the orders and the films already ordered. A
// failed login yields the first table alone, with a login_fail row in place of login_success, so
// the client can read the outcome from the first key.
Reply ShopServer::memberInfo(const Incoming &in, bool agentPath)
{
    HtmlPage p("会员信息", charsetLabelText());
    p.heading("会员信息");
    std::string problem;
    const int agent = agentOf(in, agentPath, &problem);
    if (agent < 0) {
        p.markerTable("return_mem_info", {"项目", "内容"}, {{"login_fail", problem}});
        return page(p);
    }
    auto member = db_.authenticate(in.queryValue("vip"), in.queryValue("pwd"), agent);
    if (!member) {
        p.markerTable("return_mem_info", {"项目", "内容"}, {{"login_fail", kWrongLogin}});
        return page(p);
    }
    std::vector<std::vector<std::string>> info = {{"login_success", "1"},
                                                  {"card_id", member->cardNumber},
                                                  {"mem_name", member->name},
                                                  {"card_rl", centiGbText(member->balanceCentiGb)},
                                                  {"mem_tel", member->telephone}};
    if (agent > 0) {
        auto shop = db_.shop(agent);
        info.push_back({"proxy_rl", centiGbText(shop ? shop->capacityCentiGb : 0)});
    }
    p.markerTable("return_mem_info", {"项目", "内容"}, info);
    // Every row of the order list is an order: no header row.
    std::vector<std::vector<std::string>> orders;
    for (const OrderRecord &o : db_.ordersOfMember(member->id))
        orders.push_back({o.number, std::to_string(o.state), o.name, o.tel, std::to_string(o.filmCount)});
    p.paragraph("我的订单：");
    p.markerTable("return_mem_order", {}, orders);
    p.paragraph("已订影片：");
    // No row at all when the member has ordered nothing yet.
    const std::set<int> ordered = db_.filmsOrderedBy(member->id);
    std::vector<std::vector<std::string>> already;
    if (!ordered.empty())
        already.push_back({formatIdList(ordered)});
    p.markerTable("return_already_set", {}, already);
    return page(p);
}

// Serves an empty order form that the client fills in and posts to orderSubmit. The field names
// are the contract between the two: a renamed field would reach orderSubmit as a missing value.
Reply ShopServer::orderPage(const Incoming &in, bool agentPath)
{
    (void)in;
    HtmlPage p("提交订单", charsetLabelText());
    p.raw("<form name=\"site_search\" action=\"/search.php\" method=\"get\">站内搜索：<input type=\"text\" "
          "name=\"keyword\" value=\"\"> <input type=\"submit\" value=\"搜索\"></form>\n");
    p.heading("提交订单");
    p.markerTable("submit_order", {"项目", "内容"}, {{"STATE", "READY"}});
    // The action is relative, so a form served under /tool/ posts to /tool/ and one under /tool2/
    // posts to /tool2/, which keeps the agent flag the same for both requests.
    std::string form = "<form name=\"tool_submit_form\" id=\"tool_submit_form\" action=\"order_submit.php\" "
                       "method=\"post\">\n<table class=\"form\">\n";
    if (agentPath)
        form += "<tr><td colspan=\"2\"><input type=\"hidden\" name=\"proxy_id\" value=\"\"></td></tr>\n";
    auto field = [&](const char *label, const char *name, const char *type) {
        form += std::string("<tr><td>") + label + "</td><td><input type=\"" + type + "\" name=\"" + name +
                "\" value=\"\"></td></tr>\n";
    };
    field("会员卡号：", "member_card", "text");
    field("收货人：", "name", "text");
    field("电话：", "tel", "text");
    field("地址：", "addre", "text");
    field("影片：", "select_yp", "hidden");
    field("硬盘来源：", "hd_buy", "text");
    field("硬盘数量：", "hd_count", "text");
    field("硬盘类型：", "hd_type", "text");
    field("容量(G)：", "select_rl", "text");
    field("备注：", "bz", "text");
    form += "<tr><td></td><td><input type=\"hidden\" name=\"submit_tool_id\" value=\"\">"
            "<input type=\"submit\" name=\"ok\" value=\"提交订单\"></td></tr>\n</table>\n</form>\n";
    p.raw(form);
    return page(p);
}

std::string ShopServer::newOrderNumber()
{
    // Month and day of submission first (the client reads its date from
    // them), then random digits: orders are looked up by number alone, so
    // numbers must not be guessable from one another.
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char prefix[32];
    // 7 March gives "0307"; with the ten digits added below, a number has 14 characters.
    std::snprintf(prefix, sizeof prefix, "%02d%02d", tm.tm_mon + 1, tm.tm_mday);
    for (;;) {
        std::string number = prefix;
        for (int i = 0; i < 10; ++i)
            number += static_cast<char>('0' + randombytes_uniform(10));
        if (!db_.orderExists(number))
            return number;
    }
}

// Keeps two ids apart. proxy is the shop the order is booked under, cardShop the shop whose member
// cards are searched. On the agent path they are equal; on the main path proxy may be a shop named
// by submit_tool_id while cardShop stays 0.
Reply ShopServer::orderSubmit(const Incoming &in, bool agentPath)
{
    HtmlPage p("订单提交结果", charsetLabelText());
    p.heading("订单提交结果");
    auto refuse = [&](const std::string &why) {
        p.paragraph(why);
        // The answer table is there but empty: the client tells the failure
        // at once instead of waiting for a page that never comes.
        p.markerTable("return_order_num", {}, {});
        return page(p);
    };
    int proxy = options_.mainShopId;
    int cardShop = 0;
    if (agentPath) {
        std::string problem;
        cardShop = agentOf(in, true, &problem);
        if (cardShop < 0)
            return refuse(problem);
        proxy = cardShop;
    } else {
        const int tool = static_cast<int>(leadingInteger(in.formValue("submit_tool_id")));
        if (tool != 0 && db_.shop(tool))
            proxy = tool;
    }
    // Ids that aren't in the catalogue are dropped without a message. If 5 and 9 are asked for and
    // 9 doesn't exist, the order holds 5 alone; an order with no known film is refused.
    std::set<int> wanted = parseIdList(in.formValue("select_yp"));
    std::set<int> films;
    for (const ShopFilm &f : db_.films(wanted))
        films.insert(f.id);
    if (films.empty())
        return refuse("订单中没有影片，请先选片！");
    const std::string name = capText(in.formValue("name"));
    if (name.empty())
        return refuse("请填写收货人姓名！");
    // hd_type is a position in the shop's list, counted from 1, so the list's length is its upper
    // limit. A shop without a list still gets 1, or the range handed to clampInt would be 1 to 0.
    auto shop = db_.shop(proxy);
    const int diskTypes = shop && !shop->diskTypes.empty() ? static_cast<int>(shop->diskTypes.size()) : 1;

    OrderRecord o;
    o.number = newOrderNumber();
    o.proxyId = proxy;
    o.memberCard = capText(in.formValue("member_card"), 64);
    // An unknown card doesn't stop the order: it is saved without a member, and payOrder ties it
    // to the member who pays.
    if (auto member = db_.memberByCard(o.memberCard, cardShop))
        o.memberId = member->id;
    o.name = name;
    o.tel = capText(in.formValue("tel"), 64);
    o.address = capText(in.formValue("addre"));
    o.remark = capText(in.formValue("bz"), 1000);
    o.hdBuy = clampInt(leadingInteger(in.formValue("hd_buy")), 1, 2);
    o.hdCount = clampInt(leadingInteger(in.formValue("hd_count")), 1, 99);
    o.hdType = clampInt(leadingInteger(in.formValue("hd_type")), 1, diskTypes);
    o.selectRl = capText(in.formValue("select_rl"), 32);
    o.state = 0;
    char when[32];
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    // With the year first and fixed widths, text order equals time order, which ordersOfMember
    // relies on when it sorts by submitted_at.
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &tm);
    o.submittedAt = when;
    db_.saveOrder(o, films);

    p.paragraph("订单已提交，请牢记您的订单号。");
    p.markerTable("return_order_num", {}, {{o.number}});
    p.infoTable({{"影片数量", std::to_string(films.size()) + "部"}, {"容量", o.selectRl + "G"}});
    return page(p);
}

// Takes a comma-separated list of order numbers. Unknown numbers get no row, so the answer can be
// shorter than the list and rows have to be matched by number, not by position.
Reply ShopServer::orderState(const Incoming &in)
{
    HtmlPage p("订单状态", charsetLabelText());
    p.heading("订单状态");
    std::vector<std::vector<std::string>> rows;
    std::set<std::string> seen;
    const std::string list = in.queryValue("order_id");
    size_t start = 0;
    // start may equal the list's length, after a trailing comma or for an empty list; substr then
    // gives an empty string, which is skipped. The cap counts rows found, not numbers read.
    while (start <= list.size() && rows.size() < 1000) {
        size_t comma = list.find(',', start);
        std::string number = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // insert reports whether the number is new, so a repeated number costs no second lookup
        // and yields one row.
        if (!number.empty() && seen.insert(number).second) {
            if (auto o = db_.order(number))
                rows.push_back({o->number, std::to_string(o->state), o->name, o->tel, std::to_string(o->filmCount)});
        }
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    p.markerTable("return_order_state", {}, rows);
    return page(p);
}

Reply ShopServer::orderInfo(const Incoming &in)
{
    HtmlPage p("订单详情", charsetLabelText());
    auto o = db_.order(in.queryValue("order_id"));
    if (!o) {
        p.heading("订单详情").paragraph("没有这个订单。");
        return page(p);
    }
    p.heading("订单 " + o->number);
    p.markerTable("get_order_info", {"项目", "内容"},
                  {{"name", o->name},
                   {"tel", o->tel},
                   {"addre", o->address},
                   {"bz", o->remark},
                   {"zrl", o->selectRl},
                   {"hd_buy", std::to_string(o->hdBuy)},
                   {"hd_count", std::to_string(o->hdCount)},
                   {"hd_type", std::to_string(o->hdType)},
                   {"yp_set", formatIdList(db_.orderFilms(o->number))}});
    return page(p);
}

Reply ShopServer::payOrder(const Incoming &in, bool agentPath)
{
    HtmlPage p("会员支付", charsetLabelText());
    p.heading("会员支付");
    std::string problem;
    const int agent = agentOf(in, agentPath, &problem);
    if (agent < 0) {
        p.markerTable("return_pay_state", {"项目", "内容"}, {{"pay_fail", problem}});
        return page(p);
    }
    auto member = db_.authenticate(in.queryValue("vip"), in.queryValue("pwd"), agent);
    if (!member) {
        p.markerTable("return_pay_state", {"项目", "内容"}, {{"pay_fail", kWrongLogin}});
        return page(p);
    }
    // An empty string means paid; other text is the reason to show to the buyer.
    std::string failure = db_.payOrder(member->id, in.queryValue("order"));
    if (!failure.empty())
        p.markerTable("return_pay_state", {"项目", "内容"}, {{"pay_fail", failure}});
    else
        p.markerTable("return_pay_state", {"项目", "内容"}, {{"pay_success", "支付成功！"}});
    return page(p);
}

Reply ShopServer::changePassword(const Incoming &in, bool agentPath)
{
    HtmlPage p("修改密码", charsetLabelText());
    p.heading("修改会员密码");
    std::string problem;
    const int agent = agentOf(in, agentPath, &problem);
    auto answer = [&](const char *key, const std::string &text) {
        p.markerTable("return_change_pwd", {"项目", "内容"}, {{key, text}});
        return page(p);
    };
    if (agent < 0)
        return answer("change_fail", problem);
    auto member = db_.authenticate(in.queryValue("vip"), in.queryValue("pwd"), agent);
    if (!member)
        return answer("change_fail", "原密码错误，请重新输入！");
    const std::string fresh = in.queryValue("pwd_new");
    // The stored hash is built from the digest text, so a new password in another form would leave
    // the member with a credential that a later MD5 login can't match.
    if (!isDigest(fresh))
        return answer("change_fail", "新密码无效，请重新输入！");
    if (!db_.setPassword(member->id, fresh))
        return answer("change_fail", "密码修改失败，请稍后再试！");
    return answer("change_success", "密码修改成功，请牢记您的新密码！");
}

Reply ShopServer::memberCard(const Incoming &in, bool agentPath)
{
    HtmlPage p("我的会员卡", charsetLabelText());
    p.heading("我的会员卡");
    std::string problem;
    const int agent = agentOf(in, agentPath, &problem);
    if (agent < 0) {
        p.paragraph(problem);
        return page(p);
    }
    auto member = db_.authenticate(in.queryValue("vip"), in.queryValue("pwd"), agent);
    if (!member) {
        p.paragraph(kWrongLogin);
        return page(p);
    }
    std::vector<std::vector<std::string>> rows = {{"卡号", member->cardNumber},
                                                  {"姓名", member->name},
                                                  {"电话", member->telephone},
                                                  {"剩余容量", centiGbText(member->balanceCentiGb) + "G"}};
    if (agent > 0)
        rows.push_back({"所属代理", in.queryValue("proxy_name")});
    p.infoTable(rows);
    // The login has passed, so pwd is the digest of the current password. Comparing it with the
    // digests of the configured default and of the card number finds both default passwords
    // without storing a flag.
    if (in.queryValue("pwd") == md5Hex(options_.defaultPassword) || in.queryValue("pwd") == md5Hex(member->cardNumber))
        p.raw("<p style=\"color:#c00\">您的会员卡仍在使用缺省密码，为了账户安全，请尽快修改密码！</p>\n");
    // Indexed by the order state; 0 and 1 both read as unpaid, which agrees with payOrder taking a
    // state of 2 or more as paid.
    static const char *const states[] = {"未付款", "未付款", "已付款", "已发货"};
    std::vector<std::vector<std::string>> orders = {{"订单号", "状态", "收货人", "影片数"}};
    // The range test guards the array: state 3 reads as shipped, while 4 or -1 reads as cancelled
    // instead of reading outside it.
    for (const OrderRecord &o : db_.ordersOfMember(member->id))
        orders.push_back({o.number, o.state >= 0 && o.state <= 3 ? states[o.state] : "已取消", o.name,
                          std::to_string(o.filmCount) + "部"});
    p.infoTable(orders);
    return page(p);
}

} // namespace corvala::shopd
