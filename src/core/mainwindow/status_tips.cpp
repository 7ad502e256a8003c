/*
 * Keeps the texts of a six-part status bar and rotates usage tips through its last part. The
 * constructor fills one tip table per mode, keyed by filter name or by a fixed key. Setting a mode
 * rewrites the whole bar, so the filter text and a tip have to be written after it. The current
 * mode and tip key select the list that the next tip comes from, and a running index selects the
 * entry. Each change of the parts ends in the changed signal, through which a view can follow
 * them.
 */
#include "core/mainwindow/status_tips.h"

namespace corvala {

namespace {

// The general tips of the "全部影片" list; entries 4 to 10 (1-based) talk about
// member cards and are left out of agent builds without them.
QStringList allFilmsTips(bool agentBuild)
{
    // The order is part of the contract: the agent filter below and the constructor both pick
    // entries by position, so a tip inserted in the middle shifts what they pick.
    const QStringList all = {
        QStringLiteral("Corvala里的电影列表，是实时自动更新的"),
        QStringLiteral("Corvala，能自动过滤您已看过的电影（也就是您已定购的电影）"),
        QStringLiteral(
            "您已看过的电影，缺省以红色显示在电影列表里，如果您想将其从列表中隐藏掉，请去掉\"显示已看过影片\"的勾选"),
        QStringLiteral("您的已看过电影清单，记录在您的会员卡账号里"),
        QStringLiteral("如果您已经取得会员卡，建议您登录后，再进行选片，以使用这种已看过影片的自动过滤功能"),
        QStringLiteral("您提交的订单中的影片，系统会自动设为已看过（不需要您手工再设置）"),
        QStringLiteral("即使某部电影您从未定购过，但您确实已看过的话，可以通过按钮\"★已看过\"按钮，将其设为已看状态，从"
                       "而让系统自动帮您过滤掉"),
        QStringLiteral("会员登录后，可以点击\"修改密码\"按钮，修改自己的会员登录密码"),
        QStringLiteral("会员登录后，可以勾选\"自动登录\"勾选框，下次使用Corvala时，就不需再输入卡号和密码了"),
        QStringLiteral("\"自动登录\"的密码，使用DSA和MD5双重加密，确保您的账户安全"),
        QStringLiteral("如果您不希望系统显示，相关影片的推荐列表，请去掉\"相关电影推荐\"的勾选"),
        QStringLiteral(
            "点击\"↓折叠面板\"按钮，可以暂时隐藏控制面板，以取得更大浏览界面，再次击点\"↑展开面板\"，即可恢复"),
        QStringLiteral("点击任何一列的列头，可以对该列进行排序"),
        QStringLiteral("点击任何一部电影的\"详情\"，可以查看该电影的详细介绍"),
        QStringLiteral("通过对\"上映日期\"列排序，可以让您快速查看最新上映的高清电影"),
        QStringLiteral("\"人气\"列的进度条越长，代表客户定购该影片的次数越多"),
        QStringLiteral("\"IMDB\"列分数越高，代表网友对该电影的评价越高"),
        QStringLiteral("在过滤条件中，选择\"所选电影\"，可以列出您当前所选的所有电影"),
        QStringLiteral("在过滤条件中，选择\"已看过电影\"，可以列出您以前所定购的所有电影"),
        QStringLiteral(
            "在过滤条件中，选择\"关键词查找\"，然后在关键词输入框里，输入您感兴趣的电影名，可以快速定位到您想看的电影"),
        QStringLiteral("选择其它的过滤条件，可以方便的查看您所感兴趣的某一类别的电影"),
        QStringLiteral("已选电影的容量，是实时自动计算，您的所选电影总容量，不能超过您的硬盘实际容量"),
        QStringLiteral("双击历史定单列表中的任何一行，工具自动切换到历史定单查看状态"),
        QStringLiteral("在某一行上单击，然后按住鼠标左键不放，拖动鼠标光标到另一行，再点击\"√全选中\"按钮,"
                       "可以选中您鼠标框选的所有影片"),
        QStringLiteral("在某一行上单击，然后按住键盘“Shift”键不放，再到另外一行上单击，再点击\"√全选中\"按钮,"
                       "可以选中这两行之间的所有影片"),
        QStringLiteral("按键盘\"PageUp\"或\"PageDown\"键，可以一页页的查看电影列表"),
    };
    if (!agentBuild)
        return all;
    QStringList out;
    for (int i = 0; i < all.size(); ++i) {
        // Zero-based 3 to 9 are the seven card tips, so an agent build keeps 19 of the 26.
        if (i >= 3 && i <= 9)
            continue;
        out << all.at(i);
    }
    return out;
}

} // namespace

// The parts start as six empty texts, so writing part 3 or 5 by index is valid even before the
// first setStatusMode.
StatusTips::StatusTips(bool agentBuild, QObject *parent) : QObject(parent), m_parts(kStatusParts)
{
    // This key must stay equal to the one setStatusMode sets for mode 0, or the lookup finds no
    // tips. The same holds for the mode 2 key below.
    m_tables[0].insert(QStringLiteral("系统初始化"), {QStringLiteral("初始化完成")});

    QStringList browse = {
        QStringLiteral("双击历史定单列表中的任何一行，工具自动切换到查看该定单的状态"),
        QStringLiteral("在关键词输入框里，显示当前浏览的定单号，可供您拷贝粘贴"),
        QStringLiteral("要想结束浏览定单状态，重新开始选片，请点击\"开始选片\"按钮"),
    };
    if (!agentBuild)
        browse << QStringLiteral("会员登录后，可以直接点击\"会员支付\"按钮，为该定单付款");
    m_tables[2].insert(QStringLiteral("浏览定单"), browse);

    // The full list is taken even in an agent build, because the positions used at the end count
    // in it. In the shortened list of 19, positions 23 and 24 would be out of range.
    const QStringList general = allFilmsTips(false);
    m_tables[1].insert(QStringLiteral("全部影片"), allFilmsTips(agentBuild));
    // Mode 1 keys are compared with the text given to setFilterText, so they must match the filter
    // names character for character.
    m_tables[1].insert(
        QStringLiteral("已选电影"),
        {QStringLiteral(
            "在电影列表上任何一行单击，然后按键盘\"CTRL+A\"组合键，再点击\"Ⅹ不选中\"按钮,可以一次性清空所有已选影片")});
    m_tables[1].insert(QStringLiteral("已看过电影"),
                       {QStringLiteral("在电影列表上任何一行单击，然后按键盘\"CTRL+A\"组合键，再点击\"☆没看过\"按钮,"
                                       "可以将所有已看过影片设为未看状态")});
    m_tables[1].insert(
        QStringLiteral("关键词查找"),
        {
            QStringLiteral("|类别|中文名|中文名首字母|英文名|分辨率|格式|国家|导演名|演员名|，都可以做为搜索的关键词 "
                           "(关键词支持模糊匹配)"),
            QStringLiteral("【重点推荐】: 中文名首字母查找，想查找中文名为‘盗梦空间’的电影，输入'dmkj'即可！"),
            QStringLiteral("想查找类别为'动画'的所有电影，输入关键词'动画',直接回车或点'搜索'按钮"),
            QStringLiteral("想查找英文名为'Silence of the Lambs'的电影，输入'silence'即可"),
            QStringLiteral("想查找中文名为‘阿甘正传’的电影，输入'阿甘'即可"),
            QStringLiteral("想查找文件格式为'mkv'的电影，输入'mkv',想查找分辨率为'1080P'的，输入'1080p'即可"),
            QStringLiteral("想查找音频格式为'DTS-HDMA'的电影，输入'dts-hdma',想查找有国语发音的电影，输入'国语'即可"),
            QStringLiteral("想查找‘莫里斯·达文’主演的所有影片，输入'莫里斯·达文'或'Dawen'都可以"),
            QStringLiteral(
                "【重点推荐】: 输入导演、演员的中文名或英文名查找，可以把该演员所主演(导演所执导)的所有影片找到！"),
        });
    // Each category filter: its own select-all tip, then the general tips about
    // sorting and selecting ranges (13, 24 and 25 of the general list).
    const QList<QPair<QString, QString>> categories = {
        {QStringLiteral("奥斯卡最佳影片"),
         QStringLiteral("在电影列表上任何一行单击，然后按键盘\"CTRL+A\"组合键，再点击\"√全选中\"按钮,"
                        "可以一次性选中所有\"奥斯卡最佳影片\"")},
        {QStringLiteral("IMDB排名前250名"),
         QStringLiteral("在电影列表上任何一行单击，然后按键盘\"CTRL+A\"组合键，再点击\"√全选中\"按钮,"
                        "可以一次性选中所有\"IMDB排名前250名\"")},
        {QStringLiteral("全球票房前350名"),
         QStringLiteral("在电影列表上任何一行单击，然后按键盘\"CTRL+A\"组合键，再点击\"√全选中\"按钮,"
                        "可以一次性选中所有\"全球票房前350名\"")},
        {QStringLiteral("有继集的电影"),
         QStringLiteral("在电影列表上任何一行单击，然后按键盘\"CTRL+A\"组合键，再点击\"√全选中\"按钮,"
                        "可以一次性选中所有\"有继集的电影\"")},
        {QStringLiteral("电视连续剧"),
         QStringLiteral("在电影列表上任何一行单击，然后按键盘\"CTRL+A\"组合键，再点击\"√全选中\"按钮,"
                        "可以一次性选中所有\"电视连续剧\"")},
        {QStringLiteral("本站推荐影片"),
         QStringLiteral("在电影列表上任何一行单击，然后按键盘\"CTRL+A\"组合键，再点击\"√全选中\"按钮,"
                        "可以一次性选中所有\"本站推荐影片\"")},
        {QStringLiteral("国产影片"), QStringLiteral("在电影列表上任何一行单击，然后按键盘\"CTRL+"
                                                    "A\"组合键，再点击\"√全选中\"按钮,可以一次性选中所有\"国产影片\"")},
        {QStringLiteral("3D影片"), QStringLiteral("在电影列表上任何一行单击，然后按键盘\"CTRL+"
                                                  "A\"组合键，再点击\"√全选中\"按钮,可以一次性选中所有\"3D影片\"")},
    };
    m_tables[1].insert(
        QStringLiteral("◆导入的片单"),
        {QStringLiteral("列表中是您导入的片单里找到的影片，已勾选的是确定找到的；选择其它过滤条件即可回到全部影片"),
         QStringLiteral("在电影列表上任何一行单击，然后按键盘\"CTRL+A\"组合键，再点击\"√全选中\"按钮,"
                        "可以一次性选中片单里的所有影片")});
    // Zero-based 12, 23 and 24 are the tips on sorting by a column head, selecting by dragging and
    // selecting with Shift.
    for (const auto &[key, own] : categories)
        m_tables[1].insert(key, {own, general.at(12), general.at(23), general.at(24)});
}
// Each known format splits into exactly six fields, counting the empty ones. The two adjacent bars
// leave part 3 empty in modes 1 and 2, and the closing bar leaves part 5 empty for the tip.
QString StatusTips::statusFormat(int mode)
{
    switch (mode) {
    case 0:
        return QStringLiteral("当前状态:|系统初始化|约需6~45秒|获取影片列表...||");
    case 1:
        return QStringLiteral("当前状态:|客户选片|过滤条件:||技巧提示:|");
    case 2:
        return QStringLiteral("当前状态:|浏览定单|定单号:||技巧提示:|");
    default:
        return {};
    }
}

QStringList StatusTips::tips(int mode, const QString &key) const
{
    // The mode indexes an array of three tables, so it is checked before the access. An unknown
    // key yields an empty list and adds no entry.
    if (mode < 0 || mode > 2)
        return {};
    return m_tables[mode].value(key);
}

void StatusTips::setStatusMode(int mode)
{
    if (mode < 0 || mode > 2)
        return;
    m_mode = mode;
    // Mode 1 has no branch because its key is the filter name, which setFilterText or setTipKey
    // supplies.
    if (mode == 0)
        m_tipKey = QStringLiteral("系统初始化");
    else if (mode == 2)
        m_tipKey = QStringLiteral("浏览定单");
    // The split keeps empty fields, and the fixed part numbers depend on that. Padding and cutting
    // hold the count at six should a format change.
    QStringList parts = statusFormat(mode).split(QLatin1Char('|'));
    while (parts.size() < kStatusParts)
        parts << QString();
    m_parts = parts.mid(0, kStatusParts);
    emit changed();
}

void StatusTips::setFilterText(const QString &text)
{
    // Part 3 is written in every mode, but only mode 1 takes the text as tip key. An order number
    // in mode 2 therefore leaves the browsing tips selected.
    m_parts[kFilterPart] = text;
    if (m_mode == 1) {
        m_tipKey = text;
        m_tipIndex = 0;
    }
    emit changed();
}

void StatusTips::setTipKey(const QString &key)
{
    // Nothing on screen changes yet, so no signal is sent. The index is kept, and the new key
    // counts from the next showNextTip.
    m_tipKey = key;
}

void StatusTips::showNextTip()
{
    const QStringList list = tips(m_mode, m_tipKey);
    // This return also protects the modulo below from dividing by zero.
    if (list.isEmpty())
        return;
    // The index may come from a longer list, so it is wrapped here. With index 5 and a list of 4
    // tips, entry 1 is shown and the index becomes 2; after entry 3 it is 4, which wraps to 0.
    const int index = m_tipIndex % list.size();
    m_parts[kTipPart] = list.at(index);
    m_tipIndex = index + 1;
    emit changed();
}

void StatusTips::showTipText(const QString &text)
{
    // Showing the same text again sends no signal. The tip index is not touched here, so the
    // rotation later goes on with the tip that was due.
    if (m_parts.value(kTipPart) == text)
        return;
    while (m_parts.size() < kStatusParts)
        m_parts << QString();
    m_parts[kTipPart] = text;
    emit changed();
}

} // namespace corvala
