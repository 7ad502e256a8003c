/*
 * Describes the main window as fixed tables and answers lookups on them, creating no widgets
 * itself. One table gives each control's id, kind, caption, rectangle in dialog units and layout
 * flags; a second says where a control without its own caption gets its spoken name, and a third
 * gives the focus order. The tables are tied together only by control ids, so an id that changes
 * in one has to change in the others. Callers either walk a whole table through a span or ask for
 * a single id, and spokenName joins the second table to the first through find.
 */
#include "gui/mainwindow/main_template.h"

#include "core/mainwindow/control_ids.h"

#include <array>

namespace corvala::main_template {

namespace {

using K = ControlKind;
// Short aliases that keep each table row on one line. They are flags joined with |, so MX | MY
// sets both for one control, while 0 sets none of the three.
constexpr unsigned SX = kStretchX, MX = kMoveX, MY = kMoveY;

// Combos give their dropped height; the window sizes their closed part from
// the edit height. The Tab order is kTabOrder below, not this table's.
const std::array kControls{
    ControlSpec{kFilterLabel, K::Label, u"过滤条件:", {8, 5, 41, 8}, 0},
    ControlSpec{ctl::FilterCombo, K::Combo, u"", {48, 3, 73, 322}, 0},
    ControlSpec{ctl::ShowWatched, K::Check, u"显示已看过影片", {124, 5, 72, 10}, 0},
    ControlSpec{ctl::ShowRelated, K::Check, u"相关电影推荐", {197, 5, 64, 10}, 0},
    ControlSpec{ctl::ShowPlot, K::Check, u"显示剧情", {264, 5, 48, 10}, 0},
    ControlSpec{kKeywordLabel, K::Label, u"关键词:", {316, 6, 30, 8}, 0},
    ControlSpec{ctl::KeywordEdit, K::Edit, u"", {349, 3, 33, 12}, SX},
    ControlSpec{ctl::SearchButton, K::Button, u"搜索", {386, 2, 50, 14}, MX},
    ControlSpec{ctl::OptionsButton, K::Button, u"选项", {440, 2, 25, 14}, MX},
    ControlSpec{ctl::HelpButton, K::Button, u"查看帮助", {471, 2, 50, 14}, MX},
    ControlSpec{ctl::FilmList, K::List, u"", {7, 19, 513, 120}, SX},
    ControlSpec{ctl::RelatedBand, K::Gauge, u"您可能还会喜欢下列影片", {10, 143, 451, 11}, SX, true},
    ControlSpec{ctl::QrCodeFrame, K::Group, u"", {491, 142, 8, 9}, MX | MY},
    ControlSpec{ctl::DetailBrowser, K::Browser, u"", {504, 144, 6, 6}, 0},
    ControlSpec{ctl::QrCodeBrowser, K::Browser, u"", {513, 144, 6, 6}, MX | MY},
    ControlSpec{ctl::RelatedList, K::List, u"", {7, 157, 513, 31}, SX, true},
    ControlSpec{ctl::SeparatorRow, K::Group, u"", {7, 186, 513, 22}, SX},
    ControlSpec{ctl::CollapseButton, K::Button, u"↓折叠面板", {13, 192, 50, 14}, 0},
    ControlSpec{ctl::CheckButton, K::Button, u"√全选中", {69, 192, 50, 14}, 0},
    ControlSpec{ctl::FillButton, K::Button, u"智能填满", {125, 192, 50, 14}, 0},
    ControlSpec{ctl::ListButton, K::Button, u"片单", {181, 192, 50, 14}, 0, false, true},
    ControlSpec{ctl::RowCapacityLabel, K::Label, u"已选容量:", {237, 195, 39, 8}, 0},
    ControlSpec{ctl::CardGaugeLabel, K::Label, u"卡内容量:", {244, 195, 39, 8}, 0},
    ControlSpec{ctl::CardGauge, K::Gauge, u"", {289, 195, 45, 8}, SX},
    ControlSpec{ctl::PayButton, K::Button, u"会员支付", {352, 192, 50, 14}, MX},
    ControlSpec{ctl::WatchedButton, K::Button, u"★已看过", {406, 192, 50, 14}, MX},
    ControlSpec{ctl::PasswordButton, K::Button, u"修改密码", {462, 192, 50, 14}, MX},
    ControlSpec{ctl::DiskGroup, K::Group, u"硬盘信息", {7, 211, 101, 86}, MY, false, true},
    ControlSpec{ctl::BuyDisks, K::Radio, u"购买硬盘", {13, 227, 42, 10}, MY},
    ControlSpec{ctl::OwnDisks, K::Radio, u"自备硬盘", {59, 227, 42, 10}, MY},
    ControlSpec{ctl::DiskCountCombo, K::Combo, u"", {14, 243, 28, 239}, MY},
    ControlSpec{ctl::DiskCountUnit, K::Label, u"个", {44, 245, 9, 8}, MY},
    ControlSpec{ctl::DiskSizeCombo, K::Combo, u"", {55, 243, 37, 103}, MY},
    ControlSpec{ctl::DiskSizeUnit, K::Label, u"G", {96, 245, 8, 8}, MY},
    ControlSpec{ctl::CapacityBandLabel, K::Label, u"实际容量:", {14, 262, 38, 8}, MY},
    ControlSpec{ctl::CapacityBand, K::Gauge, u"", {60, 262, 42, 8}, MY},
    ControlSpec{ctl::CapacityGaugeLabel, K::Label, u"已选容量:", {14, 279, 39, 8}, MY},
    ControlSpec{ctl::CapacityGauge, K::Gauge, u"", {60, 279, 42, 8}, 0},
    ControlSpec{ctl::BuyerGroup, K::Group, u"买家信息", {114, 211, 125, 86}, MY},
    ControlSpec{ctl::BuyerNameLabel, K::Label, u"姓名:", {121, 228, 20, 8}, MY},
    ControlSpec{ctl::BuyerName, K::Edit, u"", {145, 226, 32, 12}, MY},
    ControlSpec{ctl::SubmitButton, K::Button, u"提交订单", {183, 225, 50, 14}, MY},
    ControlSpec{ctl::BuyerTelLabel, K::Label, u"电话:", {121, 245, 20, 8}, MY},
    ControlSpec{ctl::BuyerTel, K::Edit, u"", {145, 243, 88, 12}, MY},
    ControlSpec{ctl::BuyerAddressLabel, K::Label, u"地址:", {121, 262, 20, 8}, MY},
    ControlSpec{ctl::BuyerAddress, K::Edit, u"", {145, 260, 88, 12}, MY},
    ControlSpec{ctl::RemarkLabel, K::Label, u"备注:", {121, 279, 20, 8}, MY},
    ControlSpec{ctl::Remark, K::Edit, u"", {145, 277, 88, 12}, MY},
    ControlSpec{ctl::HistoryList, K::List, u"", {245, 214, 72, 83}, SX | MY},
    ControlSpec{ctl::ShopGroup, K::Group, u"商家信息", {323, 211, 103, 86}, MX | MY},
    ControlSpec{ctl::ContactBrowser, K::Browser, u"", {324, 220, 100, 75}, MX | MY},
    ControlSpec{ctl::MemberGroup, K::Group, u"会员专区", {432, 211, 88, 86}, MX | MY},
    ControlSpec{ctl::CardNumberLabel, K::Label, u"卡号:", {439, 228, 20, 8}, MX | MY},
    ControlSpec{ctl::CardNumber, K::Edit, u"", {462, 226, 50, 12}, MX | MY},
    ControlSpec{ctl::PasswordLabel, K::Label, u"密码:", {439, 245, 20, 8}, MX | MY},
    ControlSpec{ctl::Password, K::Password, u"", {462, 243, 50, 12}, MX | MY},
    ControlSpec{ctl::LoginButton, K::Button, u"会员登录", {462, 259, 50, 14}, MX | MY},
    ControlSpec{ctl::MemberLink, K::Hyperlink, u"会员特权", {439, 267, 20, 19}, MX | MY},
    ControlSpec{ctl::AutoLogin, K::Check, u"自动登录", {463, 279, 48, 10}, MX | MY},
};

// A control added to the window gets one entry here when it has no caption
// of its own, and one in kTabOrder when it takes the focus.
const std::array kSpokenNames{
    SpokenName{ctl::FilterCombo, kFilterLabel, nullptr},
    SpokenName{ctl::KeywordEdit, kKeywordLabel, nullptr},
    SpokenName{ctl::FilmList, 0, u"影片列表"},
    SpokenName{ctl::RelatedList, 0, u"您可能还会喜欢下列影片"},
    SpokenName{ctl::HistoryList, 0, u"历史定单"},
    SpokenName{ctl::CapacityGauge, ctl::CapacityGaugeLabel, nullptr},
    SpokenName{ctl::CardGauge, ctl::CardGaugeLabel, nullptr},
    SpokenName{ctl::CapacityBand, ctl::CapacityBandLabel, nullptr},
    SpokenName{ctl::DiskCountCombo, 0, u"硬盘个数"},
    SpokenName{ctl::DiskSizeCombo, 0, u"硬盘容量"},
    SpokenName{ctl::BuyerName, ctl::BuyerNameLabel, nullptr},
    SpokenName{ctl::BuyerTel, ctl::BuyerTelLabel, nullptr},
    SpokenName{ctl::BuyerAddress, ctl::BuyerAddressLabel, nullptr},
    SpokenName{ctl::Remark, ctl::RemarkLabel, nullptr},
    SpokenName{ctl::CardNumber, ctl::CardNumberLabel, nullptr},
    SpokenName{ctl::Password, ctl::PasswordLabel, nullptr},
};

// Reading order: the search row left to right, the lists top to bottom, the
// separator row's buttons, then the bottom panel group by group, left to
// right; inside a group the fields come before the button that sends them.
const std::array kTabOrder{
    ctl::FilterCombo,    ctl::ShowWatched,    ctl::ShowRelated,    ctl::ShowPlot,    ctl::KeywordEdit,
    ctl::SearchButton,   ctl::OptionsButton,  ctl::HelpButton,     ctl::FilmList,    ctl::DetailBrowser,
    ctl::RelatedList,    ctl::CollapseButton, ctl::CheckButton,    ctl::FillButton,  ctl::ListButton,
    ctl::PayButton,      ctl::WatchedButton,  ctl::PasswordButton, ctl::BuyDisks,    ctl::OwnDisks,
    ctl::DiskCountCombo, ctl::DiskSizeCombo,  ctl::CapacityGauge,  ctl::BuyerName,   ctl::BuyerTel,
    ctl::BuyerAddress,   ctl::Remark,         ctl::SubmitButton,   ctl::HistoryList, ctl::CardNumber,
    ctl::Password,       ctl::LoginButton,    ctl::MemberLink,     ctl::AutoLogin,
};

} // namespace

// The span views the constant table without copying it, so it stays valid for the whole run. An
// entry carries either its own text or the id of a label to borrow from; code that walks the span
// has to handle both forms, as spokenName does.
std::span<const SpokenName> spokenNames()
{
    return kSpokenNames;
}

// Resolves a spoken name in two steps: the entry's own text if it has one, otherwise the caption
// of the label it points to. FilmList gives 影片列表 directly, while CapacityGauge goes through
// CapacityGaugeLabel, whose caption 已选容量: becomes 已选容量.
QString spokenName(int id)
{
    for (const SpokenName &n : kSpokenNames) {
        if (n.id != id)
            continue;
        // Entries with their own text carry label id 0, so this test has to come before the label
        // lookup.
        if (n.name)
            return QString::fromUtf16(n.name);
        // Borrowing the caption keeps the spoken name in step with the visible label: rewording
        // the label in kControls changes both.
        const ControlSpec *label = find(n.labelId);
        // A label id that is not in kControls leaves the caption empty instead of dereferencing a
        // null pointer.
        QString caption = label ? QString::fromUtf16(label->caption) : QString();
        // The colon is punctuation for the screen and does not belong in a name. Both the ASCII
        // and the full-width form are removed, and the loop takes off several in a row. It stops
        // on an empty string, because endsWith is then false.
        while (caption.endsWith(u':') || caption.endsWith(u'：'))
            caption.chop(1);
        return caption;
    }
    // Reached for controls without an entry, such as SearchButton, which has a caption of its own.
    // The null string means that there is no separate name here, not that the id is unknown.
    return {};
}

// The sequence differs from the control table: SubmitButton stands before BuyerTel there but after
// Remark here. Ids must be plain int constants, since the array deduces one element type and the
// span expects const int.
std::span<const int> tabOrder()
{
    return kTabOrder;
}

// Rows come in table order, with each group frame ahead of the controls inside its rectangle, such
// as DiskGroup before BuyDisks. Keep that when adding rows: Qt stacks later siblings above earlier
// ones, so widgets created in this order leave the frames behind their contents.
std::span<const ControlSpec> controls()
{
    return kControls;
}

// Scans the table from the top and returns the first match, so a second row with the same id would
// never be found. The pointer refers to the constant table itself; callers must not delete it and
// may keep it.
const ControlSpec *find(int id)
{
    for (const ControlSpec &c : kControls)
        if (c.id == id)
            return &c;
    // An unknown id is an ordinary result, so callers have to test the pointer before using it.
    return nullptr;
}

} // namespace corvala::main_template
