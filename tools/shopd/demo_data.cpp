/*
 * Builds a demo shop and writes it through the ShopDatabase it is given. generateCatalogue first
 * makes the films in memory, real ones from a table and then invented ones put together from word
 * lists by a fixed-seed DemoRandom. fillDemoData then opens a bulk write and saves shops, films
 * with their star lines, filter lists, members and orders in that order, because orders need the
 * member ids and read the film sizes back from the database. One generator serves the whole
 * catalogue, so an added or dropped draw changes the films after it.
 */
#include "shopd/demo_data.h"

#include "shopd/shop_database.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <vector>

namespace corvala::shopd {

// Writes the high half of each digest byte first, so 0x1f becomes "1f". An MD5 digest has 16
// bytes, which gives 32 lowercase characters. fillDemoData hands the result to saveMember in place
// of the plain password.
std::string md5Hex(const std::string &text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

namespace {

// A small fixed-seed generator of our own: the standard distributions differ
// between library versions, and the demo catalogue must not.
class DemoRandom {
public:
    // The seed must not be 0: shifting and xoring zero gives zero again, and next() would then
    // return 0 for good.
    explicit DemoRandom(unsigned long long seed) : state_(seed) {}
    unsigned long long next()
    {
        // One xorshift step on 64 bits. The three distances and their order decide the whole
        // sequence, so changing one of them gives a different demo catalogue from the same seed.
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    // Gives 0 to n - 1, and n must be above 0 because it is the divisor. The remainder is taken on
    // the unsigned value and narrowed afterwards, so the result cannot be negative.
    int below(int n) { return static_cast<int>(next() % static_cast<unsigned long long>(n)); }
    // Both ends are included: between(1, 12) is 1 + below(12), so 1 to 12.
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
    // below(100) gives 0 to 99, so chance(6) is true for the six values 0 to 5.
    bool chance(int percent) { return below(100) < percent; }
    template <class T, size_t N>
    const T &pick(const std::array<T, N> &list)
    {
        // N comes from the array type, so the index stays inside the list whatever its length; an
        // empty list would divide by zero.
        return list[below(N)];
    }

private:
    unsigned long long state_;
};

struct RealFilm {
    const char *english;
    const char *chinese;
    // Kept as text because it goes into the film record as it stands; generateCatalogue also
    // parses it for the score thresholds.
    const char *imdb;
    // Must start with a four-digit year, since the plot text takes the first four characters as
    // the year of release.
    const char *released;
    const char *category;
    const char *country; // region word found by the search options
    const char *language;
    // Spaces separate the people, so a name must not contain one itself; parts of a foreign name
    // are joined with a middle dot. Text up to the first space is taken as the director.
    const char *people; // director and cast
    int boxOfficeRank;  // 0: not among the top grossers
    bool bestPicture;
    bool marvel;
};

// Well-known films with their real facts, so that the demo reads like a shop.
const RealFilm kRealFilms[] = {
    {"The Shawshank Redemption", "肖申克的救赎", "9.3", "1994-09-23", "剧情/犯罪", "美国", "英语",
     "弗兰克·德拉邦特 蒂姆·罗宾斯 摩根·弗里曼", 0, false, false},
    {"The Godfather", "教父", "9.2", "1972-03-24", "剧情/犯罪", "美国", "英语",
     "弗朗西斯·福特·科波拉 马龙·白兰度 阿尔·帕西诺", 0, true, false},
    {"The Dark Knight", "蝙蝠侠：黑暗骑士", "9.0", "2008-07-18", "动作/犯罪", "美国", "英语",
     "克里斯托弗·诺兰 克里斯蒂安·贝尔 希斯·莱杰", 40, false, false},
    {"Schindler's List", "辛德勒的名单", "9.0", "1993-12-15", "剧情/历史", "美国", "英语",
     "史蒂文·斯皮尔伯格 连姆·尼森 本·金斯利", 0, true, false},
    {"Forrest Gump", "阿甘正传", "8.8", "1994-07-06", "剧情/爱情", "美国", "英语",
     "罗伯特·泽米吉斯 汤姆·汉克斯 罗宾·怀特", 90, true, false},
    {"Inception", "盗梦空间", "8.8", "2010-07-16", "科幻/悬疑", "美国", "英语",
     "克里斯托弗·诺兰 莱昂纳多·迪卡普里奥 约瑟夫·高登-莱维特", 60, false, false},
    {"Spirited Away", "千与千寻", "8.6", "2001-07-20", "动画/奇幻", "日本", "日语", "宫崎骏 柊瑠美 入野自由", 0, false,
     false},
    {"Titanic", "泰坦尼克号", "7.9", "1997-12-19", "剧情/爱情", "美国", "英语",
     "詹姆斯·卡梅隆 莱昂纳多·迪卡普里奥 凯特·温斯莱特", 4, true, false},
    {"Avatar", "阿凡达", "7.9", "2009-12-18", "科幻/冒险", "美国", "英语", "詹姆斯·卡梅隆 萨姆·沃辛顿 佐伊·索尔达娜", 1,
     false, false},
    {"Avengers: Endgame", "复仇者联盟4：终局之战", "8.4", "2019-04-26", "动作/科幻", "美国", "英语",
     "罗素兄弟 小罗伯特·唐尼 克里斯·埃文斯", 2, false, true},
    {"Iron Man", "钢铁侠", "7.9", "2008-05-02", "动作/科幻", "美国", "英语", "乔恩·费儒 小罗伯特·唐尼 格温妮斯·帕特洛",
     0, false, true},
    {"Black Panther", "黑豹", "7.3", "2018-02-16", "动作/科幻", "美国", "英语",
     "瑞恩·库格勒 查德维克·博斯曼 迈克尔·B·乔丹", 15, false, true},
    {"Farewell My Concubine", "霸王别姬", "8.1", "1993-01-01", "剧情/爱情", "中国", "国语", "陈凯歌 张国荣 张丰毅 巩俐",
     0, false, false},
    {"In the Mood for Love", "花样年华", "8.1", "2000-09-29", "剧情/爱情", "香港", "粤语", "王家卫 梁朝伟 张曼玉", 0,
     false, false},
    {"Infernal Affairs", "无间道", "8.0", "2002-12-12", "犯罪/悬疑", "香港", "粤语", "刘伟强 麦兆辉 刘德华 梁朝伟", 0,
     false, false},
    {"Crouching Tiger, Hidden Dragon", "卧虎藏龙", "7.9", "2000-07-07", "动作/武侠", "中国", "国语",
     "李安 周润发 杨紫琼 章子怡", 0, false, false},
    {"The Wandering Earth", "流浪地球", "5.9", "2019-02-05", "科幻/灾难", "中国", "国语", "郭帆 屈楚萧 吴京 李光洁", 0,
     false, false},
    {"Parasite", "寄生虫", "8.5", "2019-05-30", "剧情/喜剧", "韩国", "韩语", "奉俊昊 宋康昊 李善均 赵汝贞", 0, true,
     false},
    {"Amelie", "天使爱美丽", "8.3", "2001-04-25", "喜剧/爱情", "法国", "法语",
     "让-皮埃尔·热内 奥黛丽·塔图 马修·卡索维茨", 0, false, false},
    {"Life of Pi", "少年派的奇幻漂流", "7.9", "2012-11-21", "剧情/冒险", "美国", "英语", "李安 苏拉·沙玛 伊尔凡·可汗",
     0, false, false},
    {"The Lord of the Rings: The Return of the King", "指环王3：王者无敌", "9.0", "2003-12-17", "奇幻/冒险", "新西兰",
     "英语", "彼得·杰克逊 伊利亚·伍德 维果·莫腾森", 20, true, false},
    {"Gladiator", "角斗士", "8.5", "2000-05-05", "动作/历史", "美国", "英语", "雷德利·斯科特 罗素·克劳 杰昆·菲尼克斯",
     0, true, false},
    {"Interstellar", "星际穿越", "8.7", "2014-11-07", "科幻/冒险", "美国", "英语",
     "克里斯托弗·诺兰 马修·麦康纳 安妮·海瑟薇", 0, false, false},
    {"Let the Bullets Fly", "让子弹飞", "7.3", "2010-12-16", "喜剧/动作", "中国", "国语", "姜文 周润发 葛优", 0, false,
     false},
    {"The Grandmaster", "一代宗师", "7.3", "2013-01-08", "动作/传记", "香港", "国语", "王家卫 梁朝伟 章子怡", 0, false,
     false},
    {"Come Drink with Me", "大醉侠", "7.1", "1966-04-07", "动作/武侠", "香港", "国语", "胡金铨 郑佩佩 岳华", 0, false,
     false},
    {"The 36th Chamber of Shaolin", "少林三十六房", "7.7", "1978-02-02", "动作/武侠", "香港", "粤语",
     "刘家良 刘家辉 罗烈", 0, false, false},
    {"Five Deadly Venoms", "五毒", "7.2", "1978-08-12", "动作/武侠", "香港", "粤语", "张彻 郭追 鹿峰", 0, false, false},
    {"Oppenheimer", "奥本海默", "8.3", "2023-07-21", "剧情/传记", "美国", "英语",
     "克里斯托弗·诺兰 基里安·墨菲 艾米莉·布朗特", 30, true, false},
    {"Everything Everywhere All at Once", "瞬息全宇宙", "7.8", "2022-03-25", "喜剧/科幻", "美国", "英语",
     "关家永 杨紫琼 关继威", 0, true, false},
};

// The stated size must match the number of entries. A shorter list would leave null pointers at
// the end, and pick could hand one of them to std::string. The same holds for the word lists that
// follow. Head and tail give 24 * 20 = 480 titles, so a large catalogue repeats names and the id
// is what tells films apart.
const std::array<const char *, 24> kZhHead = {"暗夜", "星辰", "长河",   "孤岛", "风暴", "迷城", "烈火",   "无声",
                                              "归途", "边境", "最后的", "疾速", "天空", "深海", "午夜",   "黄金",
                                              "寂静", "破晓", "钢铁",   "红色", "雪国", "远山", "失落的", "秘密"};
const std::array<const char *, 20> kZhTail = {"之王", "追击", "密码", "传说",   "行动", "往事", "危机",
                                              "之心", "迷踪", "之旅", "守望者", "风云", "计划", "战记",
                                              "奇缘", "档案", "谜案", "年代",   "英雄", "花园"};
const std::array<const char *, 20> kEnHead = {
    "Dark", "Silent", "Iron",    "Golden", "Last",    "Midnight", "Crimson",  "Frozen", "Hidden", "Broken",
    "Wild", "Lost",   "Distant", "Secret", "Burning", "Hollow",   "Northern", "Quiet",  "Rising", "Paper"};
const std::array<const char *, 20> kEnTail = {
    "Harbor",  "Empire", "Protocol", "Horizon", "Frontier", "River",   "Signal", "Kingdom", "Storm",  "Garden",
    "Witness", "Legacy", "Mountain", "Island",  "Code",     "Journey", "Heart",  "City",    "Season", "Archive"};
// These words are also searched for in the category text: synopsis picks its story by them and the
// marvel flag looks for 动作. A renamed genre has to change there too. 剧情 is the one entry without a
// story branch of its own; a film with just that genre gets the closing text of synopsis.
const std::array<const char *, 16> kGenres = {"剧情", "动作",   "科幻", "喜剧", "爱情", "动画", "恐怖", "惊悚",
                                              "战争", "纪录片", "犯罪", "悬疑", "奇幻", "冒险", "家庭", "历史"};
const std::array<const char *, 24> kSurnames = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "周", "吴", "徐", "孙",
                                                "胡", "朱", "高", "林", "何", "郭", "马", "罗", "梁", "宋", "郑", "谢"};
const std::array<const char *, 24> kGiven = {"伟", "芳", "娜", "秀英", "敏",   "静",   "丽",   "强",
                                             "磊", "军", "洋", "勇",   "艳",   "杰",   "涛",   "明",
                                             "超", "霞", "平", "刚",   "晓东", "雨桐", "子轩", "欣怡"};
const std::array<const char *, 20> kWestFirst = {"约翰", "迈克尔", "艾玛",   "大卫", "莎拉",   "詹姆斯", "凯特",
                                                 "汤姆", "丽莎",   "罗伯特", "安娜", "克里斯", "劳拉",   "彼得",
                                                 "苏菲", "马克",   "艾米",   "保罗", "露西",   "乔治"};
const std::array<const char *, 20> kWestLast = {"史密斯", "约翰逊", "威廉姆斯", "布朗",   "琼斯",   "米勒",   "戴维斯",
                                                "威尔逊", "摩尔",   "泰勒",     "安德森", "托马斯", "杰克逊", "怀特",
                                                "哈里斯", "马丁",   "汤普森",   "加西亚", "克拉克", "刘易斯"};

struct Region {
    const char *country;
    const char *language;
    // Chooses the name lists in personName and also the wording of the subtitles. Regions with
    // false, Japan among them, take their names from the Western lists.
    bool chineseNames;
};
// A repeated row is a weight: pick treats the eight rows alike, so the United States and mainland
// China come up in 2 of 8 draws and the other regions in 1 of 8.
const std::array<Region, 8> kRegions = {{{"美国", "英语", false},
                                         {"美国", "英语", false},
                                         {"英国", "英语", false},
                                         {"中国", "国语", true},
                                         {"中国", "国语", true},
                                         {"香港", "粤语", true},
                                         {"日本", "日语", false},
                                         {"法国", "法语", false}}};

// Two decimals even for round values, so 30 / 100.0 becomes "0.30". The orders in fillDemoData
// parse this text back into hundredths.
std::string fmt2(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// Zero padding keeps the fields at a fixed width, so that dates in this form sort as text in
// calendar order.
std::string date(int year, int month, int day)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
    return buf;
}

std::string personName(DemoRandom &r, bool chinese)
{
    if (chinese)
        return std::string(r.pick(kSurnames)) + r.pick(kGiven);
    return std::string(r.pick(kWestFirst)) + "·" + r.pick(kWestLast);
}

// The kind of film decides its format line and its size.
enum class Kind {
    Film1080,
    Film4k,
    Film3d,
    Series,
    Music
};

// One film on its way from generateCatalogue to fillDemoData. The film member is saved as a record
// and star as its own line; the remaining fields exist to decide which filter lists the film
// joins.
struct Generated {
    ShopFilm film;
    std::string star;
    Kind kind = Kind::Film1080;
    std::string country;
    // The score as a number for comparing and sorting. An album keeps the drawn value here
    // although its imdbScore text is "0", so code that ranks by this field has to leave albums out
    // itself.
    double imdb = 0;
    bool bestPicture = false, nominee = false, marvel = false, shaw = false, sequel = false, recommended = false;
    // 0 means no rank yet. Real films may bring one from the table, at most 90, and the last pass
    // of generateCatalogue gives out 100 to 350.
    int boxOfficeRank = 0;
};

// Builds the format line from the kind, with the spoken language as part of it except for albums.
// The number of draws differs by kind, an album taking none, so changing a film's kind also shifts
// the random values of the films after it.
std::string formatText(Kind kind, const std::string &language, DemoRandom &r)
{
    static const std::array<const char *, 4> audio1080 = {"DTS-HD MA 5.1", "DTS 5.1", "AC3 5.1", "TrueHD 7.1"};
    switch (kind) {
    case Kind::Film4k:
        return "2160P 4K HDR REMUX " + std::string(r.chance(50) ? "TrueHD Atmos 7.1" : "DTS-HD MA 7.1") + " " +
               language;
    case Kind::Film3d:
        return "3D 1080P BluRay ISO " + std::string(r.pick(audio1080)) + " " + language;
    case Kind::Series:
        // Episode count, 10 to 60 with both ends included.
        return "1080P WEB-DL MKV AAC 2.0 " + language + " 全" + std::to_string(r.between(10, 60)) + "集";
    case Kind::Music:
        return "APE 无损 CUE 整轨";
    case Kind::Film1080:
        break;
    }
    // A film in another language has a 40 percent chance of a second Mandarin track. When the
    // language is already 国语 the test ends first, so the track is not named twice and no draw is
    // spent.
    return "1080P BluRay MKV " + std::string(r.pick(audio1080)) + " " + language +
           (language == "国语" ? "" : (r.chance(40) ? "/国语" : ""));
}

// Draws whole hundredths of a GB and divides, so the value fits the two decimals of fmt2: 4K gives
// 40.00 to 85.00, 3D 25.00 to 46.00, a series 30.00 to 120.00, an album 0.30 to 1.50 and a plain
// film 4.00 to 26.00.
double sizeFor(Kind kind, DemoRandom &r)
{
    switch (kind) {
    case Kind::Film4k:
        return r.between(4000, 8500) / 100.0;
    case Kind::Film3d:
        return r.between(2500, 4600) / 100.0;
    case Kind::Series:
        return r.between(3000, 12000) / 100.0;
    case Kind::Music:
        return r.between(30, 150) / 100.0;
    case Kind::Film1080:
        break;
    }
    return r.between(400, 2600) / 100.0;
}

// A short synopsis from the film's genre, written the way the shop's
// editors write them. plotRandom is the film's own generator, so that
// the catalogue's other fields stay as they were.
std::string synopsis(const std::string &category, const std::string &hero, int year, DemoRandom &plotRandom)
{
    static const std::array<const char *, 12> places = {"上海",         "香港",         "纽约",     "东京",
                                                        "伦敦",         "一座海边小镇", "北方边境", "深山里的古村",
                                                        "近未来的都市", "一艘远洋货轮", "西北戈壁", "江南水乡"};
    const std::string place = plotRandom.pick(places);
    // A search inside the text, not a comparison, because a category may join two genres with a
    // slash.
    auto has = [&category](const char *genre) { return category.find(genre) != std::string::npos; };
    // The order of these tests is the priority when a category fits several. 电视剧/恐怖 gets the
    // series story, not the horror one, and 喜剧/恐怖 gets the horror story although comedy is named
    // first.
    if (has("电视剧"))
        return "全剧讲述了" + hero + "和几位老同学在" + place +
               "打拼的故事。从白手起家到各奔前程，十年间的友情、爱情与事业，"
               "在时代的浪潮里被一一检验。";
    if (has("恐怖"))
        return hero + "一家搬进" + place +
               "的一栋老宅，每到午夜，空无一人的阁楼上总会传来脚步声。"
               "随着尘封的日记被打开，这座房子隐藏多年的秘密逐渐浮出水面。";
    if (has("科幻") || has("奇幻"))
        return "在" + place + "，工程师" + hero +
               "意外截获了一段来自深空的信号。为了解开信号背后的真相，"
               "他带领一支临时拼凑的小队踏上未知的旅程，而人类的命运也悬于一线。";
    // The story is set thirty years before the release, so a film of 1990 plays in 1960.
    if (has("战争") || has("历史"))
        return std::to_string(year < 1950 ? 1942 : year - 30) + "年，" + hero + "所在的小分队奉命坚守" + place +
               "的一座桥梁。弹药将尽、援军未至，每个人都要在生存与使命之间做出选择。";
    // Two stories share this branch, chosen by a second draw from plotRandom. That draw costs the
    // shared generator nothing, so crime films do not disturb the rest of the catalogue.
    if (has("动作") || has("犯罪") || has("惊悚") || has("悬疑"))
        return plotRandom.chance(50) ? "退役特工" + hero + "隐居" + place +
                                           "，一桩离奇的失踪案把他重新卷入旧日的恩怨。"
                                           "真相背后，是一张牵动各方势力的大网。"
                                     : place + "接连发生三起看似毫无关联的案件，刑警" + hero +
                                           "却在每个现场都发现了同一个记号。"
                                           "一场与时间赛跑的追查就此展开。";
    if (has("喜剧"))
        return "普通职员" + hero + "一觉醒来，发现自己成了" + place +
               "一家濒临倒闭的公司的老板。"
               "为了保住全体员工的饭碗，他想出了一个又一个让人哭笑不得的点子。";
    if (has("爱情"))
        return hero + "与一位陌生人在" + place +
               "的雨夜相遇，两人约定一年后在同一个地方再见。"
               "命运却一次次把他们推向不同的方向。";
    if (has("动画") || has("家庭"))
        return "住在" + place + "的" + hero +
               "和爷爷相依为命。一个夏天，一只会说话的小狐狸闯进了他们的生活，"
               "一段温暖又奇妙的冒险由此开始。";
    if (has("冒险") || has("灾难"))
        return "一场突如其来的风暴切断了" + place + "与外界的一切联系。" + hero +
               "带着一群素不相识的人，"
               "必须在七十二小时内找到离开的路。";
    if (has("纪录片"))
        return "摄制组用三年时间跟拍" + place + "的普通人，记录下他们在四季更替中的劳作、离别与重逢。";
    // Reached by categories that match none of the tests above, such as plain 剧情.
    return hero + "在" + place +
           "经营着一家小小的照相馆。一封迟到了二十年的来信，让他不得不重新面对当年的选择，"
           "也让一家人重新学会彼此理解。";
}

// Makes count films with consecutive ids. The table's real films come first, so a count below the
// table's length gives just the first of them. count sets where the loop ends and does not enter
// the draws, so a larger catalogue starts with the same drawn values; the box-office ranks alone
// depend on the full set.
std::vector<Generated> generateCatalogue(int count)
{
    DemoRandom r(0x5eedc0ffee1108ULL);
    std::vector<Generated> out;
    out.reserve(static_cast<size_t>(count));
    const int realCount = static_cast<int>(sizeof kRealFilms / sizeof kRealFilms[0]);
    int seriesLeft = 0;
    std::string seriesZh, seriesEn;
    int seriesNumber = 0;
    int previousId = 0;
    for (int i = 0; i < count; ++i) {
        Generated g;
        ShopFilm &f = g.film;
        // Ids follow the position in the vector without gaps, so the film at index 7 has the id
        // kFirstFilmId + 7.
        f.id = kFirstFilmId + i;
        f.version = 1;
        int updateYear = 2020 + r.below(7);
        // Days stop at 28 so that the date exists in every month, February included.
        f.updateDate = date(updateYear, r.between(1, 12), r.between(1, 28));
        f.popularity = std::to_string(r.below(101));
        f.nameCellFlag = r.chance(6) ? 1 : 0;
        std::vector<std::string> people;
        std::string castLine; // director and leads for the synopsis
        std::string hero;
        int releaseYear = 0;
        // Seeded from the id alone, so a film's synopsis does not depend on its neighbours. Adding
        // 17 keeps the seed from being 0 even for id 0, which the generator could not leave.
        DemoRandom plotRandom(0x9107ULL * static_cast<unsigned long long>(f.id) + 17);
        if (i < realCount) {
            const RealFilm &real = kRealFilms[i];
            f.englishName = real.english;
            f.chineseName = real.chinese;
            f.imdbScore = real.imdb;
            f.releaseDate = real.released;
            f.category = real.category;
            g.country = real.country;
            g.imdb = std::atof(real.imdb);
            g.bestPicture = real.bestPicture;
            g.nominee = real.bestPicture || g.imdb >= 8.0;
            g.marvel = real.marvel;
            g.boxOfficeRank = real.boxOfficeRank;
            // Marks the studio's films by director: one of the three names has to appear in the
            // people text.
            g.shaw = std::string(real.people).find("张彻") != std::string::npos ||
                     std::string(real.people).find("刘家良") != std::string::npos ||
                     std::string(real.people).find("胡金铨") != std::string::npos;
            g.kind = r.chance(25) ? Kind::Film4k : Kind::Film1080;
            g.recommended = g.imdb >= 8.5;
            // Replaces the 0 to 100 drawn above with 60 to 100, which puts the real films towards
            // the front of the popularity order. The earlier draw has still been spent.
            f.popularity = std::to_string(60 + r.below(41));
            f.format = formatText(g.kind, real.language, r);
            f.subtitles = std::string(real.language) == "国语" ? "中文/英文" : "简体中文/繁体中文/英文";
            g.star = std::string(real.people) + " " + real.country + " " + real.language + " 《" + real.chinese + "》";
            f.plot = std::string("《") + real.chinese + "》（" + real.english + "），" +
                     std::string(real.released).substr(0, 4) + "年上映，" + real.country + "出品，" + real.category +
                     "片。";
            // The people field reads "director lead lead ...".
            std::string names = real.people;
            const size_t space = names.find(' ');
            if (space != std::string::npos) {
                std::string leads = names.substr(space + 1);
                // Joins the leads with the Chinese list comma. The search goes on from the place
                // just replaced, which is fine because no byte of the comma in UTF-8 equals a
                // space.
                for (size_t at = leads.find(' '); at != std::string::npos; at = leads.find(' ', at))
                    leads.replace(at, 1, "、");
                f.plot += "导演：" + names.substr(0, space) + "。主演：" + leads + "。";
            }
            f.plot += std::string("本店提供") + (g.kind == Kind::Film4k ? "4K HDR原盘" : "1080P蓝光") + "版本，" +
                      f.subtitles + "字幕。";
        } else {
            const Region &region = r.pick(kRegions);
            g.country = region.country;
            // One draw split into bands: 0 to 5 is a series, 6 to 8 an album, 9 to 13 a 3D film,
            // 14 to 25 a 4K film and the remaining 74 values a plain film. The tests must stay in
            // rising order, as each relies on the lower bands being gone.
            int roll = r.below(100);
            if (roll < 6)
                g.kind = Kind::Series;
            else if (roll < 9)
                g.kind = Kind::Music;
            else if (roll < 14)
                g.kind = Kind::Film3d;
            else if (roll < 26)
                g.kind = Kind::Film4k;
            else
                g.kind = Kind::Film1080;
            int year = 1960 + r.below(66);
            f.releaseDate = date(year, r.between(1, 12), r.between(1, 28));
            // Drawn in tenths, 3.5 to 9.2, so the printed score and the number agree, and 72 /
            // 10.0 passes the test imdb >= 7.2 further down.
            double imdb = r.between(35, 92) / 10.0;
            g.imdb = imdb;
            char score[8];
            std::snprintf(score, sizeof score, "%.1f", imdb);
            f.imdbScore = score;
            if (g.kind == Kind::Music) {
                std::string singer = personName(r, true);
                f.category = "音乐CD";
                f.chineseName = singer + "《" + r.pick(kZhHead) + r.pick(kZhTail) + "》专辑";
                f.englishName = r.chance(50) ? "" : std::string(r.pick(kEnHead)) + " " + r.pick(kEnTail) + " (Album)";
                // Overwrites the score text set above, so an album shows no film rating.
                f.imdbScore = "0";
                f.subtitles = "无";
                g.star = singer + " " + region.country + " " + region.language;
            } else {
                std::string genre = r.pick(kGenres);
                std::string genre2 = r.pick(kGenres);
                // Two equal genres collapse into one, so 动作 drawn twice gives 动作 and not 动作/动作. A
                // series uses the first genre only, but the second has been drawn all the same.
                f.category =
                    g.kind == Kind::Series ? "电视剧/" + genre : (genre2 != genre ? genre + "/" + genre2 : genre);
                if (seriesLeft > 0 && g.kind != Kind::Series) {
                    ++seriesNumber;
                    --seriesLeft;
                    g.sequel = true;
                    f.chineseName = seriesZh + std::to_string(seriesNumber);
                    f.englishName = seriesEn + " " + std::to_string(seriesNumber);
                    f.relatedIds.insert(previousId);
                } else {
                    seriesZh = std::string(r.pick(kZhHead)) + r.pick(kZhTail);
                    seriesEn = std::string(r.pick(kEnHead)) + " " + r.pick(kEnTail);
                    f.chineseName = seriesZh;
                    f.englishName = r.chance(3) ? "" : seriesEn;
                    if (g.kind != Kind::Series && r.chance(8)) {
                        // Number of sequels still due. With 2 here, the next two entries that are
                        // neither album nor series get the numbers 2 and 3, since seriesNumber
                        // starts at 1 for the opening film.
                        seriesLeft = r.between(1, 3);
                        seriesNumber = 1;
                        g.sequel = true;
                    }
                }
                if (g.kind == Kind::Series)
                    f.chineseName += "第" + std::to_string(r.between(1, 5)) + "季";
                // Added to the film's own name and not to seriesZh, so the mark is not carried
                // into a sequel's title: 暗夜之王3D can be followed by 暗夜之王2.
                if (g.kind == Kind::Film3d)
                    f.chineseName += "3D";
                std::string director = personName(r, region.chineseNames);
                people.push_back(director);
                std::string actor1 = personName(r, region.chineseNames);
                std::string role1 = personName(r, region.chineseNames);
                std::string actor2 = personName(r, region.chineseNames);
                // The synopsis tells its story about the character, not the actor, so the role
                // name is kept for it.
                hero = role1;
                castLine = "导演：" + director + "。主演：" + actor1 + "、" + actor2 + "。";
                g.star = "导演 " + director + " " + actor1 + " 饰演 " + role1 + "<BR>" + actor2 + " " + region.country +
                         " " + region.language + " 《" + f.chineseName + "》";
                if (r.chance(10))
                    g.star += " (" + std::string(r.pick(kGenres)) + ")";
                f.subtitles = region.chineseNames ? (r.chance(50) ? "中文" : "中文/英文")
                                                  : (r.chance(30) ? "中英双语" : "简体中文/英文");
                // The draw comes last on purpose of cost: it is spent only when country and year
                // fit. Reordering such a condition changes how many values are used, and with it
                // the films that follow.
                g.shaw = std::string(region.country) == "香港" && year < 1986 && r.chance(60);
                g.bestPicture = !region.chineseNames && imdb >= 8.0 && r.chance(12);
                // A winner is a nominee as well, so the nominee list contains the winners' list.
                g.nominee = g.bestPicture || (imdb >= 7.2 && r.chance(30));
                g.marvel = !region.chineseNames && std::string(region.country) == "美国" &&
                           f.category.find("动作") != std::string::npos && r.chance(15);
                g.recommended = imdb >= 7.5 && r.chance(10);
            }
            f.format = formatText(g.kind, region.language, r);
            releaseYear = year;
            if (g.kind == Kind::Music)
                f.plot = f.chineseName + "，" + std::to_string(year) + "年" + region.country +
                         "发行。全新录音室作品，收录十二首歌曲，APE无损整轨，附CUE分轨文件，可直接刻录CD。";
            else
                f.plot = synopsis(f.category, hero.empty() ? std::string("主人公") : hero, releaseYear, plotRandom) +
                         castLine + std::to_string(year) + "年" + region.country + "出品。";
        }
        double size = sizeFor(g.kind, r);
        f.sizeGb = fmt2(size);
        previousId = f.id;
        out.push_back(std::move(g));
    }
    // Box-office rank for the rest: the most popular films.
    std::vector<size_t> byPopularity(out.size());
    for (size_t i = 0; i < out.size(); ++i)
        byPopularity[i] = i;
    // Popularity decides and the score breaks ties: 80 with a score of 8.5 gives 80 * 100 + 85 =
    // 8085. Scores stay below 10, so their part stays below 100 and cannot outweigh a point of
    // popularity. Films equal in both keep their catalogue order.
    std::stable_sort(byPopularity.begin(), byPopularity.end(), [&](size_t a, size_t b) {
        return leadingInteger(out[a].film.popularity) * 100 + static_cast<long long>(out[a].imdb * 10) >
               leadingInteger(out[b].film.popularity) * 100 + static_cast<long long>(out[b].imdb * 10);
    });
    // Starts above the ranks in the real-film table, which end at 90, so no rank is given twice.
    // Running to 350 leaves room for 251 films; the others stay at 0.
    int rank = 100;
    for (size_t index : byPopularity) {
        if (out[index].boxOfficeRank == 0 && out[index].film.category != "音乐CD" && rank <= 350)
            out[index].boxOfficeRank = rank++;
    }
    return out;
}

// Also the starting point for the two agent shops in fillDemoData, so a field added here turns up
// in them too unless they set their own value.
ShopRecord mainShop()
{
    ShopRecord s;
    s.proxyId = 800001;
    s.name = "Corvala高清影视";
    s.tel = "400-820-1108";
    s.webName = "Corvala影视网";
    s.webUrl = "Corvala高清影视▂硬盘电影专卖";
    s.shopName = "Corvala官方网店";
    s.shopUrl = "https://shop.corvala.example/";
    s.wechat = "corvala_hd";
    s.address = "上海市徐汇区漕溪北路88号";
    s.diskTypes = {"500G", "1000G", "2000G", "3000G", "4000G"};
    return s;
}

} // namespace

void fillDemoData(ShopDatabase &db, const DemoOptions &options)
{
    // A negative count becomes 0 and gives an empty catalogue; inside generateCatalogue it would
    // turn into a huge size for reserve. The films are made before beginBulk, so a failure here
    // leaves no bulk write open.
    std::vector<Generated> catalogue = generateCatalogue(std::max(0, options.filmCount));

    db.beginBulk();
    try {
        db.setMeta("PROG_ID", "1108");
        db.setMeta("BASE_ID", "1");
        db.setMeta("YPXX_ID", "1");
        db.setMeta("STAR_ID", "1");
        db.setMeta("LAST_UP", "2026-12-14");

        db.saveShop(mainShop());
        ShopRecord agent = mainShop();
        // The sub-card member and the last order below name this same number, so the three have to
        // change together.
        agent.proxyId = 800002;
        agent.name = "星河影音（代理）";
        agent.tel = "0571-8765-4321";
        agent.webName = "星河影音";
        agent.webUrl = "星河影音▂Corvala授权代理";
        agent.shopName = "星河影音网店";
        agent.shopUrl = "https://xinghe.corvala.example/charge.htm";
        agent.subCard = 1;
        agent.localOrder = 1;
        agent.wechat = "xinghe_av";
        agent.address = "杭州市西湖区文三路168号";
        agent.capacityCentiGb = 5000000;
        agent.diskTypes = {"1000G", "2000G", "4000G"};
        db.saveShop(agent);
        ShopRecord small = mainShop();
        small.proxyId = 800003;
        small.name = "南山数码";
        small.tel = "0755-2600-1234";
        small.webName = "南山数码";
        small.webUrl = "南山数码";
        small.shopName = "南山数码";
        small.shopUrl = "https://nanshan.corvala.example/";
        small.showShop = 0;
        small.lxrInfo = 0;
        small.wechat = "nanshan_digital";
        small.address = "深圳市南山区科技园";
        small.diskTypes = {"500G", "1000G"};
        db.saveShop(small);

        // Film ids by filter name. The names must match the order table below letter for letter: a
        // name missing from that table is not saved, and one found only there is saved as an empty
        // list.
        std::map<std::string, std::set<int>> lists;
        std::vector<std::pair<double, int>> byImdb;
        std::vector<std::pair<int, int>> byBoxOffice;
        for (const Generated &g : catalogue) {
            db.saveFilm(g.film);
            db.saveStar(g.film.id, 1, g.star);
            const int id = g.film.id;
            // Albums and series stay out of the score ranking. The negated score lets an ascending
            // sort put the best film first, with the lower id ahead on a tie.
            if (g.kind != Kind::Music && g.kind != Kind::Series)
                byImdb.emplace_back(-g.imdb, id);
            if (g.boxOfficeRank > 0)
                byBoxOffice.emplace_back(g.boxOfficeRank, id);
            if (g.bestPicture)
                lists["奥斯卡最佳影片"].insert(id);
            if (g.nominee)
                lists["奥斯卡最佳影片提名"].insert(id);
            if (g.sequel)
                lists["有继集的电影"].insert(id);
            if (g.kind == Kind::Series)
                lists["电视连续剧"].insert(id);
            if (g.recommended)
                lists["本站推荐影片"].insert(id);
            // Hong Kong counts as domestic here, and albums from both regions are included because
            // the kind is not tested.
            if (g.country == "中国" || g.country == "香港")
                lists["国产影片"].insert(id);
            if (g.kind == Kind::Film3d)
                lists["3D影片"].insert(id);
            if (g.kind == Kind::Music)
                lists["APE无损CD音乐"].insert(id);
            if (g.kind == Kind::Film4k)
                lists["4K电影"].insert(id);
            if (g.marvel)
                lists["漫威电影合集"].insert(id);
            if (g.shaw)
                lists["香港邵氏电影合集"].insert(id);
        }
        std::stable_sort(byImdb.begin(), byImdb.end());
        // The second condition caps the list at 250, the first covers a catalogue with fewer
        // ranked films.
        for (size_t i = 0; i < byImdb.size() && i < 250; ++i)
            lists["IMDB排名前250名"].insert(byImdb[i].second);
        std::stable_sort(byBoxOffice.begin(), byBoxOffice.end());
        for (size_t i = 0; i < byBoxOffice.size() && i < 350; ++i)
            lists["全球票房前350名"].insert(byBoxOffice[i].second);

        // Sets the positions, counted from 1, under which the filters are saved.
        static const char *const order[] = {
            "奥斯卡最佳影片", "IMDB排名前250名", "奥斯卡最佳影片提名", "全球票房前350名", "有继集的电影",
            "电视连续剧",     "本站推荐影片",    "国产影片",           "3D影片",          "APE无损CD音乐",
            "4K电影",         "漫威电影合集",    "香港邵氏电影合集"};
        int position = 1;
        for (const char *name : order)
            db.saveFilter(position++, name, lists[name]);

        // Members: one still on the default password, one whose password is
        // its card number, and an agent's sub-card.
        MemberRecord zhang{0, "80001001", "13800138001", "张伟", 50000, 0};
        MemberRecord li{0, "80001002", "13900139002", "李娜", 2000, 0};
        MemberRecord wang{0, "80001003", "13700137003", "王芳", 50, 0};
        MemberRecord zhao{0, "A2001", "13600136004", "赵磊", 20000, 800002};
        // The records go in with id 0; the returned ids are what the orders below use to name
        // their member.
        int zhangId = db.saveMember(zhang, md5Hex("123456"));
        int liId = db.saveMember(li, md5Hex(options.defaultPassword));
        int wangId = db.saveMember(wang, md5Hex("80001003"));
        int zhaoId = db.saveMember(zhao, md5Hex("654321"));

        // Takes every seventh film from first on: first 3 and count 8 give the indexes 3, 10 and
        // so on up to 52. Indexes past the end are dropped, so a small catalogue gives shorter
        // orders. The orders below reach index 142 at most, so 143 films fill them completely.
        auto pickFilms = [&](int first, int count) {
            std::set<int> ids;
            for (int k = 0; k < count; ++k) {
                size_t index = static_cast<size_t>(first + k * 7);
                if (index < catalogue.size())
                    ids.insert(catalogue[index].film.id);
            }
            return ids;
        };
        // Saves one order with its films. Contents, total size and time of submission follow from
        // the arguments; the address, remark and disk fields are the same for each demo order.
        auto addOrder = [&](const std::string &number, int memberId, int proxyId, const std::string &card,
                            const std::string &name, const std::string &tel, int state, int first, int count) {
            OrderRecord o;
            o.number = number;
            o.memberId = memberId;
            o.proxyId = proxyId;
            o.memberCard = card;
            o.name = name;
            o.tel = tel;
            o.address = "上海市徐汇区天钥桥路100号";
            o.remark = "周末送货";
            o.hdBuy = 1;
            o.hdCount = 1;
            o.hdType = 2;
            std::set<int> films = pickFilms(first, count);
            long long centi = 0;
            // Reads the films back from the database, so they must have been saved before the
            // first order. Adding 0.5 rounds to the nearest hundredth: "1.15" times 100 comes out
            // just under 115 as a double and would be cut to 114.
            for (const ShopFilm &f : db.films(films))
                centi += static_cast<long long>(std::atof(f.sizeGb.c_str()) * 100 + 0.5);
            o.selectRl = centiGbText(centi);
            o.state = state;
            // The order number has to begin with month and day, two digits each: 0312100001 gives
            // month 03 and day 12.
            o.submittedAt = "2026-" + number.substr(0, 2) + "-" + number.substr(2, 2) + " 10:00:00";
            db.saveOrder(o, films);
        };
        // One member gets five orders in the states 0, 1, 2, 3 and 7, so a single account shows
        // the different states side by side.
        addOrder("0312100001", zhangId, 800001, "80001001", "张伟", "13800138001", 0, 0, 12);
        addOrder("0520100002", zhangId, 800001, "80001001", "张伟", "13800138001", 1, 3, 8);
        addOrder("0801100003", zhangId, 800001, "80001001", "张伟", "13800138001", 2, 5, 15);
        addOrder("1002100004", zhangId, 800001, "80001001", "张伟", "13800138001", 3, 9, 20);
        addOrder("1105100005", zhangId, 800001, "80001001", "张伟", "13800138001", 7, 11, 4);
        addOrder("1120100006", liId, 800001, "80001002", "李娜", "13900139002", 0, 2, 6);
        addOrder("1210100008", wangId, 800001, "80001003", "王芳", "13700137003", 0, 6, 5);
        addOrder("1201100007", zhaoId, 800002, "A2001", "赵磊", "13600136004", 1, 4, 10);
        db.endBulk();
    } catch (...) {
        // Ends the bulk write on the failure path too, with false to tell it from the normal end,
        // and then passes the same exception on to the caller.
        db.endBulk(false);
        throw;
    }
}

} // namespace corvala::shopd
