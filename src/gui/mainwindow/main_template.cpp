#include "gui/mainwindow/main_template.h"

#include <array>

namespace corvala::main_template {

namespace {

using K = ControlKind;
constexpr unsigned SX = kStretchX, MX = kMoveX, MY = kMoveY;

// Tab order follows the table. Combos give their dropped height; the window
// sizes their closed part from the edit height.
const std::array kControls{
    ControlSpec{kFilterLabel, K::Label, u"过滤条件:", {8, 5, 41, 8}, 0},
    ControlSpec{1006, K::Combo, u"", {48, 3, 73, 322}, 0},
    ControlSpec{1007, K::Check, u"显示已看过影片", {124, 5, 72, 10}, 0},
    ControlSpec{1014, K::Check, u"相关电影推荐", {197, 5, 64, 10}, 0},
    ControlSpec{1016, K::Check, u"显示剧情", {264, 5, 48, 10}, 0},
    ControlSpec{kKeywordLabel, K::Label, u"关键词:", {316, 6, 30, 8}, 0},
    ControlSpec{1010, K::Edit, u"", {349, 3, 33, 12}, SX},
    ControlSpec{1017, K::Button, u"搜索", {386, 2, 50, 14}, MX},
    ControlSpec{1021, K::Button, u"选项", {440, 2, 25, 14}, MX},
    ControlSpec{1005, K::Button, u"查看帮助", {471, 2, 50, 14}, MX},
    ControlSpec{1000, K::List, u"", {7, 19, 513, 120}, SX},
    ControlSpec{1070, K::Gauge, u"您可能还会喜欢下列影片", {10, 143, 451, 11}, SX, true},
    ControlSpec{1063, K::Group, u"", {491, 142, 8, 9}, MX | MY},
    ControlSpec{1036, K::Browser, u"", {504, 144, 6, 6}, 0},
    ControlSpec{1038, K::Browser, u"", {513, 144, 6, 6}, MX | MY},
    ControlSpec{1001, K::List, u"", {7, 157, 513, 31}, SX, true},
    ControlSpec{1061, K::Group, u"", {7, 186, 513, 22}, SX},
    ControlSpec{1018, K::Button, u"↓折叠面板", {13, 192, 50, 14}, 0},
    ControlSpec{1013, K::Button, u"√全选中", {69, 192, 50, 14}, 0},
    ControlSpec{1062, K::Label, u"已选容量:", {132, 195, 39, 8}, 0},
    ControlSpec{1043, K::Label, u"卡内容量:", {244, 195, 39, 8}, 0},
    ControlSpec{1022, K::Gauge, u"", {289, 195, 45, 8}, SX},
    ControlSpec{1034, K::Button, u"会员支付", {352, 192, 50, 14}, MX},
    ControlSpec{1015, K::Button, u"★已看过", {406, 192, 50, 14}, MX},
    ControlSpec{1064, K::Button, u"修改密码", {462, 192, 50, 14}, MX},
    ControlSpec{1053, K::Group, u"硬盘信息", {7, 211, 101, 86}, MY, false, true},
    ControlSpec{1040, K::Radio, u"购买硬盘", {13, 227, 42, 10}, MY},
    ControlSpec{1041, K::Radio, u"自备硬盘", {59, 227, 42, 10}, MY},
    ControlSpec{1012, K::Combo, u"", {14, 243, 28, 239}, MY},
    ControlSpec{1059, K::Label, u"个", {44, 245, 9, 8}, MY},
    ControlSpec{1011, K::Combo, u"", {55, 243, 37, 103}, MY},
    ControlSpec{1060, K::Label, u"G", {96, 245, 8, 8}, MY},
    ControlSpec{1047, K::Label, u"实际容量:", {14, 262, 38, 8}, MY},
    ControlSpec{1009, K::Gauge, u"", {60, 262, 42, 8}, MY},
    ControlSpec{1048, K::Label, u"已选容量:", {14, 279, 39, 8}, MY},
    ControlSpec{1008, K::Gauge, u"", {60, 279, 42, 8}, 0},
    ControlSpec{1028, K::Group, u"买家信息", {114, 211, 125, 86}, MY},
    ControlSpec{1049, K::Label, u"姓名:", {121, 228, 20, 8}, MY},
    ControlSpec{1023, K::Edit, u"", {145, 226, 32, 12}, MY},
    ControlSpec{1020, K::Button, u"提交订单", {183, 225, 50, 14}, MY},
    ControlSpec{1050, K::Label, u"电话:", {121, 245, 20, 8}, MY},
    ControlSpec{1024, K::Edit, u"", {145, 243, 88, 12}, MY},
    ControlSpec{1051, K::Label, u"地址:", {121, 262, 20, 8}, MY},
    ControlSpec{1025, K::Edit, u"", {145, 260, 88, 12}, MY},
    ControlSpec{1052, K::Label, u"备注:", {121, 279, 20, 8}, MY},
    ControlSpec{1030, K::Edit, u"", {145, 277, 88, 12}, MY},
    ControlSpec{1033, K::List, u"", {245, 214, 72, 83}, SX | MY},
    ControlSpec{1054, K::Group, u"商家信息", {323, 211, 103, 86}, MX | MY},
    ControlSpec{1037, K::Browser, u"", {324, 220, 100, 75}, MX | MY},
    ControlSpec{1044, K::Group, u"会员专区", {432, 211, 88, 86}, MX | MY},
    ControlSpec{1045, K::Label, u"卡号:", {439, 228, 20, 8}, MX | MY},
    ControlSpec{1031, K::Edit, u"", {462, 226, 50, 12}, MX | MY},
    ControlSpec{1046, K::Label, u"密码:", {439, 245, 20, 8}, MX | MY},
    ControlSpec{1032, K::Password, u"", {462, 243, 50, 12}, MX | MY},
    ControlSpec{1019, K::Button, u"会员登录", {462, 259, 50, 14}, MX | MY},
    ControlSpec{1042, K::Hyperlink, u"会员特权", {439, 267, 20, 19}, MX | MY},
    ControlSpec{1065, K::Check, u"自动登录", {463, 279, 48, 10}, MX | MY},
};

} // namespace

std::span<const ControlSpec> controls() {
  return kControls;
}

const ControlSpec *find(int id) {
  for (const ControlSpec &c : kControls)
    if (c.id == id)
      return &c;
  return nullptr;
}

} // namespace corvala::main_template
