/*
 * Stores shops, films, filters, members and orders through one SQLite connection, which open has
 * to set up first, and hands them out as plain records. Access is guarded by mutex_; some calls
 * use one another or run between beginBulk and endBulk, so the same thread must be able to lock it
 * again. Statement wraps a prepared statement and turns SQLite errors into exceptions. Changes to
 * films raise catalogueGeneration_. Saving and paying an order run in savepoints, so their rows
 * are stored together or not at all.
 */
#include "shopd/shop_database.h"

#include <sodium.h>
#include <sqlite3.h>

#include <stdexcept>

namespace corvala::shopd {

namespace {

// Runs on each open and creates what is missing; a table that exists isn't altered, so a new
// column also needs an ALTER TABLE for older databases. Film ids in orders and filters have no
// foreign key: an order keeps its ids after a film is removed, and removeFilm has to clear the
// filters itself. Card numbers are unique within one proxy_id, not across shops.
const char *const kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS meta(
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS shops(
  proxy_id INTEGER PRIMARY KEY,
  name TEXT NOT NULL DEFAULT '', tel TEXT NOT NULL DEFAULT '',
  web_name TEXT NOT NULL DEFAULT '', web_url TEXT NOT NULL DEFAULT '',
  shop_name TEXT NOT NULL DEFAULT '', shop_url TEXT NOT NULL DEFAULT '',
  show_shop INTEGER NOT NULL DEFAULT 1, show_ypxx INTEGER NOT NULL DEFAULT 1,
  lxr_info INTEGER NOT NULL DEFAULT 1, local_order INTEGER NOT NULL DEFAULT 0,
  sub_card INTEGER NOT NULL DEFAULT 0,
  wechat TEXT NOT NULL DEFAULT '', address TEXT NOT NULL DEFAULT '',
  capacity_centi_gb INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS disk_types(
  proxy_id INTEGER NOT NULL REFERENCES shops(proxy_id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  label TEXT NOT NULL,
  PRIMARY KEY(proxy_id, position));
CREATE TABLE IF NOT EXISTS films(
  id INTEGER PRIMARY KEY,
  version INTEGER NOT NULL DEFAULT 1,
  category TEXT NOT NULL DEFAULT '', english_name TEXT NOT NULL DEFAULT '',
  chinese_name TEXT NOT NULL DEFAULT '', imdb_score TEXT NOT NULL DEFAULT '',
  popularity TEXT NOT NULL DEFAULT '', release_date TEXT NOT NULL DEFAULT '',
  size_gb TEXT NOT NULL DEFAULT '', format TEXT NOT NULL DEFAULT '',
  subtitles TEXT NOT NULL DEFAULT '', update_date TEXT NOT NULL DEFAULT '',
  reserved_text TEXT NOT NULL DEFAULT '', related_ids TEXT NOT NULL DEFAULT '',
  name_cell_flag INTEGER NOT NULL DEFAULT 0, plot TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS stars(
  film_id INTEGER PRIMARY KEY REFERENCES films(id) ON DELETE CASCADE,
  version INTEGER NOT NULL,
  star_text TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS filters(
  position INTEGER PRIMARY KEY,
  name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS filter_films(
  filter_position INTEGER NOT NULL REFERENCES filters(position) ON DELETE CASCADE,
  film_id INTEGER NOT NULL,
  PRIMARY KEY(filter_position, film_id));
CREATE TABLE IF NOT EXISTS members(
  id INTEGER PRIMARY KEY,
  card_number TEXT NOT NULL,
  telephone TEXT NOT NULL DEFAULT '',
  name TEXT NOT NULL DEFAULT '',
  password_salt BLOB NOT NULL,
  password_hash BLOB NOT NULL,
  balance_centi_gb INTEGER NOT NULL DEFAULT 0,
  proxy_id INTEGER NOT NULL DEFAULT 0,
  UNIQUE(card_number, proxy_id));
CREATE TABLE IF NOT EXISTS orders(
  order_number TEXT PRIMARY KEY,
  member_id INTEGER REFERENCES members(id),
  proxy_id INTEGER NOT NULL,
  member_card TEXT NOT NULL DEFAULT '',
  buyer_name TEXT NOT NULL DEFAULT '', buyer_tel TEXT NOT NULL DEFAULT '',
  buyer_address TEXT NOT NULL DEFAULT '', remark TEXT NOT NULL DEFAULT '',
  hd_buy INTEGER NOT NULL DEFAULT 1, hd_count INTEGER NOT NULL DEFAULT 1,
  hd_type INTEGER NOT NULL DEFAULT 1, select_rl TEXT NOT NULL DEFAULT '',
  state INTEGER NOT NULL DEFAULT 0,
  submitted_at TEXT NOT NULL,
  film_count INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS order_films(
  order_number TEXT NOT NULL REFERENCES orders(order_number) ON DELETE CASCADE,
  film_id INTEGER NOT NULL,
  PRIMARY KEY(order_number, film_id));
CREATE TABLE IF NOT EXISTS payments(
  id INTEGER PRIMARY KEY,
  order_number TEXT NOT NULL REFERENCES orders(order_number),
  member_id INTEGER NOT NULL REFERENCES members(id),
  amount_centi_gb INTEGER NOT NULL,
  paid_at TEXT NOT NULL DEFAULT (datetime('now')));
)SQL";

// Works in whole hundredths, which avoids floating-point rounding in balances. Text that doesn't
// start with a number gives 0, and reading stops at the first character that doesn't fit.
long long centiFromText(const std::string &text)
{
    // "12.5" -> 1250; digits after the second decimal are dropped.
    long long whole = 0, frac = 0;
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    while (i < text.size() && isdigit(static_cast<unsigned char>(text[i])))
        whole = whole * 10 + (text[i++] - '0');
    if (i < text.size() && text[i] == '.') {
        ++i;
        int digits = 0;
        while (i < text.size() && isdigit(static_cast<unsigned char>(text[i])) && digits < 2) {
            frac = frac * 10 + (text[i++] - '0');
            ++digits;
        }
        // A single digit stands for tenths: in "12.5" the 5 becomes 50.
        if (digits == 1)
            frac *= 10;
    }
    long long v = whole * 100 + frac;
    // The sign is applied to the total, since a whole part of 0 can't carry it: "-0.5" gives -50.
    return negative ? -v : v;
}

} // namespace

// Owns one prepared statement and finalizes it when it goes out of scope, also when an exception
// passes through. Parameters count from 1, columns from 0. The bind calls return the statement so
// that they can be chained.
struct ShopDatabase::Statement {
    Statement(sqlite3 *db, const char *sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("SQL prepare failed: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &bind(int index, const std::string &text)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes during the call. Temporaries such as the
        // result of formatIdList or passwordHash can be gone before step runs, so a plain pointer
        // would dangle.
        sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement &bind(int index, long long value)
    {
        sqlite3_bind_int64(stmt, index, value);
        return *this;
    }
    Statement &bind(int index, int value) { return bind(index, static_cast<long long>(value)); }
    Statement &bindBlob(int index, const std::string &bytes)
    {
        sqlite3_bind_blob(stmt, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // True means a row is ready to read, false that the statement has finished, which is the
    // normal result of an INSERT or UPDATE. Constraint violations and other errors throw.
    bool step()
    {
        int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        throw std::runtime_error(std::string("SQL step failed: ") + sqlite3_errmsg(sqlite3_db_handle(stmt)));
    }
    std::string text(int column)
    {
        const unsigned char *p = sqlite3_column_text(stmt, column);
        // The length is asked after the text, because sqlite3_column_text may convert the value
        // and change its byte count. A NULL column gives an empty string.
        int n = sqlite3_column_bytes(stmt, column);
        return p ? std::string(reinterpret_cast<const char *>(p), static_cast<size_t>(n)) : std::string();
    }
    std::string blob(int column)
    {
        const void *p = sqlite3_column_blob(stmt, column);
        // The length is explicit since salts and hashes may contain zero bytes. SQLite returns a
        // null pointer for an empty blob as well as for NULL; both give an empty string.
        int n = sqlite3_column_bytes(stmt, column);
        return p ? std::string(static_cast<const char *>(p), static_cast<size_t>(n)) : std::string();
    }
    long long integer(int column) { return sqlite3_column_int64(stmt, column); }
    int int32(int column) { return sqlite3_column_int(stmt, column); }

    sqlite3_stmt *stmt = nullptr;
};

ShopDatabase::~ShopDatabase()
{
    if (db_)
        sqlite3_close(db_);
}

bool ShopDatabase::open(const std::string &path, std::string *error)
{
    std::lock_guard lock(mutex_);
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails. It holds the message, so that
        // is copied first, and it still has to be closed.
        if (error)
            *error = db_ ? sqlite3_errmsg(db_) : "cannot open database";
        if (db_) {
            sqlite3_close(db_);
            db_ = nullptr;
        }
        return false;
    }
    try {
        // Foreign keys are normally off by default and the setting belongs to the connection, so
        // it is made on each open. Without it the ON DELETE CASCADE rules wouldn't run.
        exec("PRAGMA foreign_keys = ON");
        exec("PRAGMA journal_mode = WAL");
        exec(kSchema);
    } catch (const std::exception &e) {
        if (error)
            *error = e.what();
        return false;
    }
    return true;
}

// For statements without parameters or results. It takes no lock, so it has to be called with
// mutex_ held.
void ShopDatabase::exec(const char *sql)
{
    char *message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : "unknown error";
        sqlite3_free(message);
        throw std::runtime_error("SQL failed: " + text);
    }
}

bool ShopDatabase::isEmpty()
{
    std::lock_guard lock(mutex_);
    // Judged by meta alone: a database with films but no meta value still counts as empty.
    Statement s(db_, "SELECT COUNT(*) FROM meta");
    return !s.step() || s.integer(0) == 0;
}

std::string ShopDatabase::meta(const std::string &key, const std::string &defaultValue)
{
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT value FROM meta WHERE key = ?1");
    s.bind(1, key);
    return s.step() ? s.text(0) : defaultValue;
}

void ShopDatabase::setMeta(const std::string &key, const std::string &value)
{
    std::lock_guard lock(mutex_);
    Statement s(db_, "INSERT INTO meta(key, value) VALUES(?1, ?2) "
                     "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    s.bind(1, key).bind(2, value).step();
}

void ShopDatabase::saveShop(const ShopRecord &shop)
{
    std::lock_guard lock(mutex_);
    // REPLACE deletes an existing row before it inserts, and the cascade takes that shop's disk
    // types with it, so the list has to be written again below.
    Statement s(db_, "INSERT OR REPLACE INTO shops(proxy_id, name, tel, web_name, web_url, shop_name, shop_url,"
                     " show_shop, show_ypxx, lxr_info, local_order, sub_card, wechat, address, capacity_centi_gb)"
                     " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)");
    s.bind(1, shop.proxyId).bind(2, shop.name).bind(3, shop.tel).bind(4, shop.webName).bind(5, shop.webUrl);
    s.bind(6, shop.shopName).bind(7, shop.shopUrl).bind(8, shop.showShop).bind(9, shop.showYpxx);
    s.bind(10, shop.lxrInfo).bind(11, shop.localOrder).bind(12, shop.subCard).bind(13, shop.wechat);
    s.bind(14, shop.address).bind(15, shop.capacityCentiGb);
    s.step();
    Statement del(db_, "DELETE FROM disk_types WHERE proxy_id = ?1");
    del.bind(1, shop.proxyId).step();
    int position = 1;
    for (const std::string &label : shop.diskTypes) {
        Statement ins(db_, "INSERT INTO disk_types(proxy_id, position, label) VALUES(?1, ?2, ?3)");
        ins.bind(1, shop.proxyId).bind(2, position++).bind(3, label).step();
    }
}

std::optional<ShopRecord> ShopDatabase::shop(int proxyId)
{
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT proxy_id, name, tel, web_name, web_url, shop_name, shop_url, show_shop, show_ypxx,"
                     " lxr_info, local_order, sub_card, wechat, address, capacity_centi_gb"
                     " FROM shops WHERE proxy_id = ?1");
    s.bind(1, proxyId);
    if (!s.step())
        return std::nullopt;
    ShopRecord r;
    r.proxyId = s.int32(0);
    r.name = s.text(1);
    r.tel = s.text(2);
    r.webName = s.text(3);
    r.webUrl = s.text(4);
    r.shopName = s.text(5);
    r.shopUrl = s.text(6);
    r.showShop = s.int32(7);
    r.showYpxx = s.int32(8);
    r.lxrInfo = s.int32(9);
    r.localOrder = s.int32(10);
    r.subCard = s.int32(11);
    r.wechat = s.text(12);
    r.address = s.text(13);
    r.capacityCentiGb = s.integer(14);
    // Ordered by position, so the entry at index i is the type that an order calls i + 1.
    Statement d(db_, "SELECT label FROM disk_types WHERE proxy_id = ?1 ORDER BY position");
    d.bind(1, proxyId);
    while (d.step())
        r.diskTypes.push_back(d.text(0));
    return r;
}

void ShopDatabase::setShopField(int proxyId, const std::string &column, const std::string &value)
{
    // The column comes from a fixed list, never from the request itself.
    static const char *const columns[] = {"name",     "tel",       "web_name",  "web_url",          "shop_name",
                                          "shop_url", "show_shop", "show_ypxx", "lxr_info",         "local_order",
                                          "sub_card", "wechat",    "address",   "capacity_centi_gb"};
    // A column name can't be a bound parameter, so it is pasted from the literal in the list, not
    // from the argument. proxy_id isn't listed, so a shop can't be renumbered here. An id without
    // a row changes nothing and reports nothing.
    for (const char *c : columns) {
        if (column == c) {
            std::lock_guard lock(mutex_);
            std::string sql = std::string("UPDATE shops SET ") + c + " = ?1 WHERE proxy_id = ?2";
            Statement s(db_, sql.c_str());
            // The value is bound as text even for number columns; their INTEGER affinity makes
            // SQLite store "1" as the number 1.
            s.bind(1, value).bind(2, proxyId).step();
            return;
        }
    }
    throw std::invalid_argument("unknown shop field " + column);
}

// Starts one transaction for many saves and keeps mutex_ locked on return. The same thread has to
// call endBulk, and other threads wait until then. The saves in between lock the mutex again and
// join this transaction instead of committing one by one.
void ShopDatabase::beginBulk()
{
    mutex_.lock();
    exec("BEGIN");
}

void ShopDatabase::endBulk(bool commit)
{
    exec(commit ? "COMMIT" : "ROLLBACK");
    ++catalogueGeneration_;
    mutex_.unlock();
}

void ShopDatabase::saveFilm(const ShopFilm &f)
{
    std::lock_guard lock(mutex_);
    // REPLACE deletes the old film row first, and the cascade takes its stars row along. When both
    // are saved, saveStar must come after saveFilm.
    Statement s(db_, "INSERT OR REPLACE INTO films(id, version, category, english_name, chinese_name, imdb_score,"
                     " popularity, release_date, size_gb, format, subtitles, update_date, reserved_text,"
                     " related_ids, name_cell_flag, plot)"
                     " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)");
    s.bind(1, f.id).bind(2, f.version).bind(3, f.category).bind(4, f.englishName).bind(5, f.chineseName);
    s.bind(6, f.imdbScore).bind(7, f.popularity).bind(8, f.releaseDate).bind(9, f.sizeGb).bind(10, f.format);
    s.bind(11, f.subtitles).bind(12, f.updateDate).bind(13, f.reservedText).bind(14, formatIdList(f.relatedIds));
    s.bind(15, f.nameCellFlag).bind(16, f.plot);
    s.step();
    ++catalogueGeneration_;
}

void ShopDatabase::saveStar(int filmId, int version, const std::string &text)
{
    std::lock_guard lock(mutex_);
    Statement s(db_, "INSERT OR REPLACE INTO stars(film_id, version, star_text) VALUES(?1, ?2, ?3)");
    s.bind(1, filmId).bind(2, version).bind(3, text).step();
    ++catalogueGeneration_;
}

void ShopDatabase::removeFilm(int filmId)
{
    std::lock_guard lock(mutex_);
    Statement s(db_, "DELETE FROM films WHERE id = ?1");
    s.bind(1, filmId).step();
    // The stars row goes by cascade, but filter_films has no foreign key on film_id, so its rows
    // are removed by hand. Orders keep the id.
    Statement f(db_, "DELETE FROM filter_films WHERE film_id = ?1");
    f.bind(1, filmId).step();
    ++catalogueGeneration_;
}

namespace {
// films reads these by index, so a column added or moved here has to be changed there too.
const char *const kFilmColumns = "id, version, category, english_name, chinese_name, imdb_score, popularity,"
                                 " release_date, size_gb, format, subtitles, update_date, reserved_text,"
                                 " related_ids, name_cell_flag, plot";
} // namespace

namespace {
// Up to this many ids are looked up one by one; a longer list (a first start
// asks for the whole catalogue) is answered by one ordered walk over the id
// range, which costs one statement instead of one per film: each statement
// outside a transaction takes and drops the file's read lock again.
constexpr size_t kPointLookups = 64;
} // namespace

// Hands the rows for the given ids to row, in ascending id order on both ways through. The id
// column has to come first in columns, because the merge reads it at index 0. Ids without a row
// are left out, so a result can be shorter than the set. table and idColumn become part of the SQL
// and must be literals. The caller holds mutex_.
template <class Row>
void ShopDatabase::selectByIds(const std::string &columns, const char *table, const char *idColumn,
                               const std::set<int> &ids, Row &&row)
{
    if (ids.empty())
        return;
    const std::string head = "SELECT " + columns + " FROM " + table + " WHERE " + idColumn;
    if (ids.size() <= kPointLookups) {
        Statement s(db_, (head + " = ?1").c_str());
        for (int id : ids) {
            // A statement that has been stepped must be reset before it can be bound again; the
            // first reset does no harm.
            sqlite3_reset(s.stmt);
            s.bind(1, id);
            if (s.step())
                row(s);
        }
        return;
    }
    // Both the rows and the set run in ascending id order: a merge keeps
    // the rows asked for and skips the rest without a lookup per id.
    Statement s(db_, (head + " BETWEEN ?1 AND ?2 ORDER BY " + idColumn).c_str());
    s.bind(1, *ids.begin()).bind(2, *ids.rbegin());
    auto wanted = ids.begin();
    // Merging {3, 7, 9} with rows 3, 4 and 9: row 3 matches; row 4 moves the set on to 7 and is
    // skipped; row 9 moves it to 9 and matches.
    while (wanted != ids.end() && s.step()) {
        const int id = s.int32(0);
        while (wanted != ids.end() && *wanted < id)
            ++wanted;
        if (wanted != ids.end() && *wanted == id)
            row(s);
    }
}

std::vector<ShopFilm> ShopDatabase::films(const std::set<int> &ids)
{
    std::lock_guard lock(mutex_);
    std::vector<ShopFilm> out;
    out.reserve(ids.size());
    selectByIds(kFilmColumns, "films", "id", ids, [&out](Statement &s) {
        ShopFilm &f = out.emplace_back();
        f.id = s.int32(0);
        f.version = s.int32(1);
        f.category = s.text(2);
        f.englishName = s.text(3);
        f.chineseName = s.text(4);
        f.imdbScore = s.text(5);
        f.popularity = s.text(6);
        f.releaseDate = s.text(7);
        f.sizeGb = s.text(8);
        f.format = s.text(9);
        f.subtitles = s.text(10);
        f.updateDate = s.text(11);
        f.reservedText = s.text(12);
        f.relatedIds = parseIdList(s.text(13));
        f.nameCellFlag = s.int32(14);
        f.plot = s.text(15);
    });
    return out;
}

std::optional<ShopFilm> ShopDatabase::film(int id)
{
    auto list = films({id});
    if (list.empty())
        return std::nullopt;
    return list.front();
}

std::vector<std::pair<int, int>> ShopDatabase::filmVersions()
{
    std::lock_guard lock(mutex_);
    std::vector<std::pair<int, int>> out;
    Statement s(db_, "SELECT id, version FROM films ORDER BY id");
    while (s.step())
        out.emplace_back(s.int32(0), s.int32(1));
    return out;
}

std::vector<StarLine> ShopDatabase::stars(const std::set<int> &ids)
{
    std::lock_guard lock(mutex_);
    std::vector<StarLine> out;
    out.reserve(ids.size());
    selectByIds("film_id, version, star_text", "stars", "film_id", ids, [&out](Statement &s) {
        out.push_back({s.int32(0), s.int32(1), s.text(2)});
    });
    return out;
}

int ShopDatabase::maxFilmId()
{
    std::lock_guard lock(mutex_);
    // MAX over an empty table is NULL, which COALESCE turns into 0.
    Statement s(db_, "SELECT COALESCE(MAX(id), 0) FROM films");
    return s.step() ? s.int32(0) : 0;
}

// Finds the ids first and then loads the records through films. An empty text gives the pattern
// "%%", which matches films up to the limit; the limit keeps the lowest ids.
std::vector<ShopFilm> ShopDatabase::searchFilms(const std::string &text, int limit)
{
    std::set<int> ids;
    {
        std::lock_guard lock(mutex_);
        // The searched text is a bound value; its own % and _ are escaped so
        // that they match themselves.
        std::string pattern = "%";
        for (char c : text) {
            // "50%" becomes "%50\%%", where the middle percent sign is literal. The backslash is
            // escaped as well, since it is the escape character.
            if (c == '%' || c == '_' || c == '\\')
                pattern += '\\';
            pattern += c;
        }
        pattern += '%';
        Statement s(db_, "SELECT id FROM films WHERE chinese_name LIKE ?1 ESCAPE '\\' OR english_name LIKE ?1"
                         " ESCAPE '\\' ORDER BY id LIMIT ?2");
        s.bind(1, pattern).bind(2, limit);
        while (s.step())
            ids.insert(s.int32(0));
    }
    return films(ids);
}

bool ShopDatabase::bumpFilm(int filmId)
{
    std::lock_guard lock(mutex_);
    Statement s(db_, "UPDATE films SET version = version + 1 WHERE id = ?1");
    s.bind(1, filmId).step();
    // sqlite3_changes reports the latest statement, so it has to be read before the UPDATE of
    // stars; the result tells whether the film exists.
    bool changed = sqlite3_changes(db_) > 0;
    Statement t(db_, "UPDATE stars SET version = version + 1 WHERE film_id = ?1");
    t.bind(1, filmId).step();
    ++catalogueGeneration_;
    return changed;
}

void ShopDatabase::saveFilter(int position, const std::string &name, const std::set<int> &ids)
{
    std::lock_guard lock(mutex_);
    Statement s(db_, "INSERT OR REPLACE INTO filters(position, name) VALUES(?1, ?2)");
    s.bind(1, position).bind(2, name).step();
    Statement d(db_, "DELETE FROM filter_films WHERE filter_position = ?1");
    d.bind(1, position).step();
    Statement ins(db_, "INSERT OR IGNORE INTO filter_films(filter_position, film_id) VALUES(?1, ?2)");
    for (int id : ids) {
        sqlite3_reset(ins.stmt);
        ins.bind(1, position).bind(2, id).step();
    }
}

std::vector<FilterList> ShopDatabase::filters()
{
    std::lock_guard lock(mutex_);
    std::vector<FilterList> out;
    Statement s(db_, "SELECT position, name FROM filters ORDER BY position");
    while (s.step())
        out.push_back({s.int32(0), s.text(1), {}});
    Statement f(db_, "SELECT film_id FROM filter_films WHERE filter_position = ?1 ORDER BY film_id");
    for (FilterList &list : out) {
        sqlite3_reset(f.stmt);
        f.bind(1, list.position);
        while (f.step())
            list.ids.insert(f.int32(0));
    }
    return out;
}

std::string ShopDatabase::passwordHash(const std::string &salt, const std::string &digest) const
{
    // The client sends the MD5 digest of the password; that digest is the
    // member's credential, so it is kept only as a salted hash.
    unsigned char out[crypto_generichash_BYTES];
    crypto_generichash_state state;
    // No key is used; the salt goes in first, then the digest. Order and output size are part of
    // the stored data: a change to either would make existing passwords fail.
    crypto_generichash_init(&state, nullptr, 0, sizeof out);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char *>(salt.data()), salt.size());
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char *>(digest.data()), digest.size());
    crypto_generichash_final(&state, out, sizeof out);
    return std::string(reinterpret_cast<const char *>(out), sizeof out);
}

// The database assigns the id, and m.id isn't used. A card number already taken under the same
// proxy_id breaks the UNIQUE rule and makes step throw.
int ShopDatabase::saveMember(const MemberRecord &m, const std::string &passwordDigest)
{
    std::lock_guard lock(mutex_);
    std::string salt(16, '\0');
    randombytes_buf(salt.data(), salt.size());
    Statement s(db_, "INSERT INTO members(card_number, telephone, name, password_salt, password_hash,"
                     " balance_centi_gb, proxy_id) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    s.bind(1, m.cardNumber).bind(2, m.telephone).bind(3, m.name).bindBlob(4, salt);
    s.bindBlob(5, passwordHash(salt, passwordDigest)).bind(6, m.balanceCentiGb).bind(7, m.proxyId);
    s.step();
    return static_cast<int>(sqlite3_last_insert_rowid(db_));
}

std::optional<MemberRecord> ShopDatabase::memberByCard(const std::string &cardOrTel, int proxyId)
{
    std::lock_guard lock(mutex_);
    // telephone may be an empty string, so an empty search text would match a member without a
    // number.
    if (cardOrTel.empty())
        return std::nullopt;
    // A card match ranks before a telephone match: the comparison is 1 for the card, and DESC puts
    // it first. If one member's card number is another's telephone, the card holder is returned.
    Statement s(db_, "SELECT id, card_number, telephone, name, balance_centi_gb, proxy_id FROM members"
                     " WHERE proxy_id = ?2 AND (card_number = ?1 OR telephone = ?1) ORDER BY card_number = ?1 DESC"
                     " LIMIT 1");
    s.bind(1, cardOrTel).bind(2, proxyId);
    if (!s.step())
        return std::nullopt;
    MemberRecord m;
    m.id = s.int32(0);
    m.cardNumber = s.text(1);
    m.telephone = s.text(2);
    m.name = s.text(3);
    m.balanceCentiGb = s.integer(4);
    m.proxyId = s.int32(5);
    return m;
}

// Returns the member for a matching card or telephone and digest within one shop. An unknown
// member and a wrong digest give the same empty result. The lock is taken again in memberByCard.
std::optional<MemberRecord> ShopDatabase::authenticate(const std::string &cardOrTel, const std::string &digest,
                                                       int proxyId)
{
    std::lock_guard lock(mutex_);
    auto member = memberByCard(cardOrTel, proxyId);
    if (!member)
        return std::nullopt;
    Statement s(db_, "SELECT password_salt, password_hash FROM members WHERE id = ?1");
    s.bind(1, member->id);
    if (!s.step())
        return std::nullopt;
    std::string salt = s.blob(0);
    std::string stored = s.blob(1);
    std::string given = passwordHash(salt, digest);
    // sodium_memcmp takes the same time wherever the bytes differ, and it needs equal lengths, so
    // the sizes are compared first.
    if (stored.size() != given.size() || sodium_memcmp(stored.data(), given.data(), given.size()) != 0)
        return std::nullopt;
    return member;
}

// Takes a new salt with the new hash; the two have to change together. False means no member has
// that id. The caller must have checked the old password.
bool ShopDatabase::setPassword(int memberId, const std::string &newDigest)
{
    std::lock_guard lock(mutex_);
    std::string salt(16, '\0');
    randombytes_buf(salt.data(), salt.size());
    Statement s(db_, "UPDATE members SET password_salt = ?1, password_hash = ?2 WHERE id = ?3");
    s.bindBlob(1, salt).bindBlob(2, passwordHash(salt, newDigest)).bind(3, memberId).step();
    return sqlite3_changes(db_) > 0;
}

namespace {
// readOrder reads these by index. A NULL member_id comes out as 0, which stands for an order
// without a member.
const char *const kOrderColumns = "order_number, COALESCE(member_id, 0), proxy_id, member_card, buyer_name,"
                                  " buyer_tel, buyer_address, remark, hd_buy, hd_count, hd_type, select_rl,"
                                  " state, submitted_at, film_count";
} // namespace

static OrderRecord readOrder(sqlite3_stmt *stmt)
{
    auto text = [stmt](int c) {
        const unsigned char *p = sqlite3_column_text(stmt, c);
        return p ? std::string(reinterpret_cast<const char *>(p)) : std::string();
    };
    OrderRecord o;
    o.number = text(0);
    o.memberId = sqlite3_column_int(stmt, 1);
    o.proxyId = sqlite3_column_int(stmt, 2);
    o.memberCard = text(3);
    o.name = text(4);
    o.tel = text(5);
    o.address = text(6);
    o.remark = text(7);
    o.hdBuy = sqlite3_column_int(stmt, 8);
    o.hdCount = sqlite3_column_int(stmt, 9);
    o.hdType = sqlite3_column_int(stmt, 10);
    o.selectRl = text(11);
    o.state = sqlite3_column_int(stmt, 12);
    o.submittedAt = text(13);
    o.filmCount = sqlite3_column_int(stmt, 14);
    return o;
}

std::vector<OrderRecord> ShopDatabase::ordersOfMember(int memberId)
{
    std::lock_guard lock(mutex_);
    std::vector<OrderRecord> out;
    std::string sql = std::string("SELECT ") + kOrderColumns +
                      " FROM orders WHERE member_id = ?1 ORDER BY submitted_at, order_number";
    Statement s(db_, sql.c_str());
    s.bind(1, memberId);
    while (s.step())
        out.push_back(readOrder(s.stmt));
    return out;
}

std::set<int> ShopDatabase::filmsOrderedBy(int memberId)
{
    std::lock_guard lock(mutex_);
    std::set<int> out;
    Statement s(db_, "SELECT DISTINCT f.film_id FROM order_films f JOIN orders o ON o.order_number = f.order_number"
                     " WHERE o.member_id = ?1");
    s.bind(1, memberId);
    while (s.step())
        out.insert(s.int32(0));
    return out;
}

std::optional<OrderRecord> ShopDatabase::order(const std::string &number)
{
    std::lock_guard lock(mutex_);
    std::string sql = std::string("SELECT ") + kOrderColumns + " FROM orders WHERE order_number = ?1";
    Statement s(db_, sql.c_str());
    s.bind(1, number);
    if (!s.step())
        return std::nullopt;
    return readOrder(s.stmt);
}

std::set<int> ShopDatabase::orderFilms(const std::string &number)
{
    std::lock_guard lock(mutex_);
    std::set<int> out;
    Statement s(db_, "SELECT film_id FROM order_films WHERE order_number = ?1");
    s.bind(1, number);
    while (s.step())
        out.insert(s.int32(0));
    return out;
}

bool ShopDatabase::orderExists(const std::string &number)
{
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT 1 FROM orders WHERE order_number = ?1");
    s.bind(1, number);
    return s.step();
}

// Stores the order and its film rows together. o.filmCount is ignored: film_count comes from the
// set, so it agrees with the rows in order_films. An order number already in use makes the insert
// throw and leaves nothing behind.
void ShopDatabase::saveOrder(const OrderRecord &o, const std::set<int> &films)
{
    std::lock_guard lock(mutex_);
    // A savepoint works inside a beginBulk transaction, where BEGIN would fail; outside one it
    // acts as a transaction and RELEASE commits it.
    exec("SAVEPOINT save_order");
    try {
        // NULLIF stores a memberId of 0 as NULL, because a 0 would break the foreign key to
        // members.
        Statement s(db_, "INSERT INTO orders(order_number, member_id, proxy_id, member_card, buyer_name, buyer_tel,"
                         " buyer_address, remark, hd_buy, hd_count, hd_type, select_rl, state, submitted_at,"
                         " film_count) VALUES(?1, NULLIF(?2, 0), ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13,"
                         " ?14, ?15)");
        s.bind(1, o.number).bind(2, o.memberId).bind(3, o.proxyId).bind(4, o.memberCard).bind(5, o.name);
        s.bind(6, o.tel).bind(7, o.address).bind(8, o.remark).bind(9, o.hdBuy).bind(10, o.hdCount);
        s.bind(11, o.hdType).bind(12, o.selectRl).bind(13, o.state).bind(14, o.submittedAt);
        s.bind(15, static_cast<int>(films.size()));
        s.step();
        Statement f(db_, "INSERT INTO order_films(order_number, film_id) VALUES(?1, ?2)");
        for (int id : films) {
            sqlite3_reset(f.stmt);
            f.bind(1, o.number).bind(2, id).step();
        }
        exec("RELEASE save_order");
    } catch (...) {
        // ROLLBACK TO undoes the changes but leaves the savepoint open, so RELEASE has to follow.
        exec("ROLLBACK TO save_order");
        exec("RELEASE save_order");
        throw;
    }
}

// Pays an order from the member's capacity balance and returns an empty string, or a message for
// the buyer when the order can't be paid. The lock covers the checks and the updates, so two
// requests for one order can't both find it unpaid.
std::string ShopDatabase::payOrder(int memberId, const std::string &orderNumber)
{
    std::lock_guard lock(mutex_);
    auto o = order(orderNumber);
    if (!o)
        return "定单不存在！";
    // An order with memberId 0 has no owner yet; the paying member becomes its owner below.
    if (o->memberId != 0 && o->memberId != memberId)
        return "该定单不属于此会员卡！";
    if (o->state >= 2)
        return "该定单已付款，无需重复支付！";
    // The ordered capacity is the price: "12.5" costs 1250 hundredths of a GB.
    long long amount = centiFromText(o->selectRl);
    // A negative amount would raise the balance when it is subtracted, so it counts as 0.
    if (amount < 0)
        amount = 0;
    exec("SAVEPOINT pay_order");
    try {
        // The balance test is part of the UPDATE, so the balance can't drop below zero: with 1000
        // left and 1250 due, no row matches.
        Statement b(db_, "UPDATE members SET balance_centi_gb = balance_centi_gb - ?1"
                         " WHERE id = ?2 AND balance_centi_gb >= ?1");
        b.bind(1, amount).bind(2, memberId).step();
        // No changed row also covers a member id that doesn't exist. The open savepoint must be
        // closed before returning.
        if (sqlite3_changes(db_) == 0) {
            exec("ROLLBACK TO pay_order");
            exec("RELEASE pay_order");
            return "会员卡余额不足，请先充值！";
        }
        Statement u(db_, "UPDATE orders SET state = 2, member_id = ?2 WHERE order_number = ?1");
        u.bind(1, orderNumber).bind(2, memberId).step();
        Statement p(db_, "INSERT INTO payments(order_number, member_id, amount_centi_gb) VALUES(?1, ?2, ?3)");
        p.bind(1, orderNumber).bind(2, memberId).bind(3, amount).step();
        exec("RELEASE pay_order");
    } catch (...) {
        exec("ROLLBACK TO pay_order");
        exec("RELEASE pay_order");
        throw;
    }
    return {};
}

// Writes the state without a check and without touching balance or payments, so setting 2 here
// marks an order paid but charges nothing.
void ShopDatabase::setOrderState(const std::string &orderNumber, int state)
{
    std::lock_guard lock(mutex_);
    Statement s(db_, "UPDATE orders SET state = ?2 WHERE order_number = ?1");
    s.bind(1, orderNumber).bind(2, state).step();
}

} // namespace corvala::shopd
