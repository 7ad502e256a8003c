#pragma once

namespace corvala {

// Control ids of the program's windows: the one table that maps their names
// to the numbers the dialog templates gave them. Everything else refers to a
// control by its name.
namespace ctl {

// --- main window -------------------------------------------------------------
inline constexpr int Ok = 1;
inline constexpr int Cancel = 2;
inline constexpr int FilmList = 1000;
inline constexpr int RelatedList = 1001;
inline constexpr int HelpButton = 1005;
inline constexpr int FilterCombo = 1006;
inline constexpr int ShowWatched = 1007;
inline constexpr int CapacityGauge = 1008;
inline constexpr int CapacityBand = 1009;
inline constexpr int KeywordEdit = 1010;
inline constexpr int DiskSizeCombo = 1011;
inline constexpr int DiskCountCombo = 1012;
inline constexpr int CheckButton = 1013;
inline constexpr int ShowRelated = 1014;
inline constexpr int WatchedButton = 1015;
inline constexpr int ShowPlot = 1016;
inline constexpr int SearchButton = 1017;
inline constexpr int CollapseButton = 1018;
inline constexpr int LoginButton = 1019;
inline constexpr int SubmitButton = 1020;
inline constexpr int OptionsButton = 1021;
inline constexpr int CardGauge = 1022;
inline constexpr int BuyerName = 1023;
inline constexpr int BuyerTel = 1024;
inline constexpr int BuyerAddress = 1025;
inline constexpr int BuyerGroup = 1028;
inline constexpr int Remark = 1030;
inline constexpr int CardNumber = 1031;
inline constexpr int Password = 1032;
inline constexpr int HistoryList = 1033;
inline constexpr int PayButton = 1034;
inline constexpr int DetailBrowser = 1036;
inline constexpr int ContactBrowser = 1037;
inline constexpr int QrCodeBrowser = 1038;
inline constexpr int BuyDisks = 1040;
inline constexpr int OwnDisks = 1041;
inline constexpr int MemberLink = 1042;
inline constexpr int CardGaugeLabel = 1043;
inline constexpr int MemberGroup = 1044;
inline constexpr int CardNumberLabel = 1045;
inline constexpr int PasswordLabel = 1046;
inline constexpr int CapacityBandLabel = 1047;
inline constexpr int CapacityGaugeLabel = 1048;
inline constexpr int BuyerNameLabel = 1049;
inline constexpr int BuyerTelLabel = 1050;
inline constexpr int BuyerAddressLabel = 1051;
inline constexpr int RemarkLabel = 1052;
inline constexpr int DiskGroup = 1053;
inline constexpr int ShopGroup = 1054;
inline constexpr int DiskCountUnit = 1059;
inline constexpr int DiskSizeUnit = 1060;
inline constexpr int SeparatorRow = 1061;
inline constexpr int RowCapacityLabel = 1062;
inline constexpr int QrCodeFrame = 1063;
inline constexpr int PasswordButton = 1064;
inline constexpr int AutoLogin = 1065;
inline constexpr int RelatedBand = 1070;
// The one-click disk fill ("智能填满" / "撤销填满") in the separator row.
inline constexpr int FillButton = 1130;
// The list button in the band under the film list, and the two commands of
// its menu (they have no widget of their own; their enabled state is kept
// under these ids).
inline constexpr int ListButton = 1120;
inline constexpr int ImportListCommand = 1121;
inline constexpr int ExportListCommand = 1122;

// --- password dialog -----------------------------------------------------------
inline constexpr int NewPassword = 1066;
inline constexpr int ConfirmPassword = 1067;
inline constexpr int OldPassword = 1068;

// --- search options dialog -------------------------------------------------------
// The boxes of a group have consecutive ids from the group's first one.
inline constexpr int FirstFormatBox = 1075;
inline constexpr int FirstGenreBox = 1081;
inline constexpr int UsaBox = 1098;
inline constexpr int ChinaBox = 1099;
inline constexpr int HongKongBox = 1100;
inline constexpr int TaiwanBox = 1101;
inline constexpr int KoreaBox = 1102;
inline constexpr int JapanBox = 1103;
inline constexpr int FranceBox = 1104;
inline constexpr int RegionGroupButton = 1110;
inline constexpr int GenreGroupButton = 1111;
inline constexpr int FormatGroupButton = 1112;

} // namespace ctl

} // namespace corvala
