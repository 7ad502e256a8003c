#pragma once

#include "shopd/shop_types.h"

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct sqlite3;

namespace corvala::shopd {

// The shop's data in one SQLite file. Every statement is prepared with bound
// parameters: nothing a client sends is ever spliced into SQL text. One
// connection serves all request threads, guarded by a mutex (the shop's
// traffic is a handful of clients).
class ShopDatabase {
public:
    ShopDatabase() = default;
    ~ShopDatabase();
    ShopDatabase(const ShopDatabase &) = delete;
    ShopDatabase &operator=(const ShopDatabase &) = delete;

    // Opens (creating when missing) the file and its schema. Returns false
    // with a message in *error when the file cannot be used.
    bool open(const std::string &path, std::string *error);
    bool isEmpty();

    // Versions and other single values ("PROG_ID", "BASE_ID", "YPXX_ID",
    // "STAR_ID", "LAST_UP").
    std::string meta(const std::string &key, const std::string &defaultValue = {});
    void setMeta(const std::string &key, const std::string &value);

    // Shops (the main shop and its agents), keyed by proxy id.
    void saveShop(const ShopRecord &shop);
    std::optional<ShopRecord> shop(int proxyId);
    void setShopField(int proxyId, const std::string &column, const std::string &value);

    // Catalogue.
    void beginBulk();
    void endBulk(bool commit = true);
    void saveFilm(const ShopFilm &film);
    void saveStar(int filmId, int version, const std::string &text);
    void removeFilm(int filmId);
    std::vector<ShopFilm> films(const std::set<int> &ids);
    std::optional<ShopFilm> film(int id);
    std::vector<std::pair<int, int>> filmVersions();
    std::vector<StarLine> stars(const std::set<int> &ids);
    int maxFilmId();
    // Films whose Chinese or English title contains the text, by id.
    std::vector<ShopFilm> searchFilms(const std::string &text, int limit);
    // Raises the film's version and its star version by one.
    bool bumpFilm(int filmId);
    // Moves on with every change of a film or star row, so that what was
    // built from the catalogue can tell it is out of date.
    long long catalogueGeneration() const { return catalogueGeneration_.load(); }

    void saveFilter(int position, const std::string &name, const std::set<int> &ids);
    std::vector<FilterList> filters();

    // Members, orders and payments.
    int saveMember(const MemberRecord &member, const std::string &passwordDigest);
    // Finds a member by card number or telephone for the given agent
    // (0 = the main shop) and checks the digest. Empty when unknown or wrong.
    std::optional<MemberRecord> authenticate(const std::string &cardOrTel, const std::string &passwordDigest,
                                             int proxyId);
    std::optional<MemberRecord> memberByCard(const std::string &cardOrTel, int proxyId);
    bool setPassword(int memberId, const std::string &newDigest);
    std::vector<OrderRecord> ordersOfMember(int memberId);
    std::set<int> filmsOrderedBy(int memberId);
    std::optional<OrderRecord> order(const std::string &orderNumber);
    std::set<int> orderFilms(const std::string &orderNumber);
    bool orderExists(const std::string &orderNumber);
    void saveOrder(const OrderRecord &order, const std::set<int> &films);
    // Pays the order from the member's balance in one transaction. Returns
    // an empty text on success, else the reason shown to the member.
    std::string payOrder(int memberId, const std::string &orderNumber);
    void setOrderState(const std::string &orderNumber, int state);

private:
    struct Statement;
    void exec(const char *sql);
    // Runs row(statement) for each row whose id column is in ids, in id order.
    template <class Row>
    void selectByIds(const std::string &columns, const char *table, const char *idColumn, const std::set<int> &ids,
                     Row &&row);
    std::string passwordHash(const std::string &salt, const std::string &digest) const;

    sqlite3 *db_ = nullptr;
    std::recursive_mutex mutex_;
    std::atomic<long long> catalogueGeneration_{0};
};

} // namespace corvala::shopd
