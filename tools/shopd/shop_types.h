#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace corvala::shopd {

// One film as the catalogue answer carries it (the "|"-separated film line).
struct ShopFilm {
    int id = 0;
    int version = 1;
    std::string category;
    std::string englishName;
    std::string chineseName;
    std::string imdbScore;
    std::string popularity;
    std::string releaseDate;
    std::string sizeGb;
    std::string format;
    std::string subtitles;
    std::string updateDate;
    std::string reservedText;
    std::set<int> relatedIds;
    int nameCellFlag = 0;
    std::string plot; // shown on the film page only
};

struct StarLine {
    int filmId = 0;
    int version = 0;
    std::string text;
};

struct FilterList {
    int position = 0;
    std::string name;
    std::set<int> ids;
};

// A shop: the main shop (proxy id 800001) or one of its agents.
struct ShopRecord {
    int proxyId = 0;
    std::string name;
    std::string tel;
    std::string webName;
    std::string webUrl;
    std::string shopName;
    std::string shopUrl;
    int showShop = 1;
    int showYpxx = 1;
    int lxrInfo = 1;
    int localOrder = 0;
    int subCard = 0;
    std::string wechat;
    std::string address;
    long long capacityCentiGb = 0; // an agent's remaining capacity
    std::vector<std::string> diskTypes;
};

struct MemberRecord {
    int id = 0;
    std::string cardNumber;
    std::string telephone;
    std::string name;
    long long balanceCentiGb = 0; // remaining capacity on the card
    int proxyId = 0;              // 0: a card of the main shop
};

struct OrderRecord {
    std::string number;
    int memberId = 0; // 0: no member card
    int proxyId = 0;
    std::string memberCard;
    std::string name;
    std::string tel;
    std::string address;
    std::string remark;
    int hdBuy = 1;
    int hdCount = 1;
    int hdType = 1;
    std::string selectRl;
    int state = 0;
    std::string submittedAt;
    int filmCount = 0;
};

std::string formatIdList(const std::set<int> &ids);
std::set<int> parseIdList(std::string_view text);
// Leading-integer rule: white space, optional sign, digits; 0 without digits.
long long leadingInteger(std::string_view text);
std::string centiGbText(long long centi);

} // namespace corvala::shopd
