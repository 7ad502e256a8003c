/*
 * Serves a film shop over HTTP, or HTTPS when a certificate is set: pages and tables for a
 * selection client, program downloads, and optional control endpoints that edit the data or plant
 * faults. Each request passes from route to serve, which decodes it, logs it, applies any fault or
 * override, runs the handler and encodes the Reply. Handlers run concurrently on pool threads and
 * share the database, the fault plan, the log and the overrides, the last guarded by
 * overrideMutex_. Callers bind first, then listen, which blocks until stop is called from another
 * thread.
 */
#include "shopd/shop_server.h"

#include "shopd/demo_pictures.h"
#include "shopd/html_page.h"
#include "shopd/shop_database.h"

#include <httplib.h>
#include <sodium.h>

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>

namespace corvala::shopd {

namespace {

// Returns the digit's value from 0 to 15, or -1 for a character that is not hexadecimal.
// percentDecode relies on the negative result to recognise a broken escape.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Undoes form encoding into raw bytes without judging their charset, which the callers settle
// afterwards. An incomplete or invalid escape is kept as it stands: "100%" and "%4" come out
// unchanged, while "%41" becomes "A".
std::string percentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            // The first digit is the high half of the byte: "%D6" gives 13 * 16 + 6 = 214. The
            // cast keeps that byte as it is, even when it is only part of a multi-byte character.
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// name=value&name=value, both sides percent-decoded to raw bytes.
std::vector<std::pair<std::string, std::string>> parsePairs(std::string_view text)
{
    std::vector<std::pair<std::string, std::string>> out;
    size_t start = 0;
    // Pairs are split before decoding, so an escaped "%26" or "%3D" inside a value cannot be taken
    // for a separator. Order and duplicates are kept, and empty parts vanish: "a=1&&b" gives a
    // with "1" and b with an empty value.
    while (start < text.size()) {
        size_t amp = text.find('&', start);
        std::string_view part =
            text.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
        if (!part.empty()) {
            // Only the first equals sign separates name from value, so "a=b=c" yields a with the
            // value "b=c".
            size_t eq = part.find('=');
            if (eq == std::string_view::npos)
                out.emplace_back(percentDecode(part), std::string());
            else
                out.emplace_back(percentDecode(part.substr(0, eq)), percentDecode(part.substr(eq + 1)));
        }
        if (amp == std::string_view::npos)
            break;
        start = amp + 1;
    }
    return out;
}

// Query values travel as UTF-8 (the client encodes them so); a value that
// is not valid UTF-8 came from an older browser in the shop's own charset.
std::string queryText(const std::string &bytes)
{
    // The bytes carry no charset of their own, so validity decides. Plain ASCII passes here
    // unchanged. The GB18030 bytes D6 D0 fail, because D0 cannot follow D6 in UTF-8, and are
    // converted below.
    if (isValidUtf8(bytes))
        return bytes;
    return convertCharset(bytes, "GB18030", "UTF-8");
}

// Picks the charset out of a Content-Type header in upper case, or returns an empty text when none
// is named. For example, a header ending in charset="gb2312"; gives GB2312.
std::string contentTypeCharset(const std::string &contentType)
{
    size_t pos = contentType.find("charset=");
    if (pos == std::string::npos)
        return {};
    std::string value = contentType.substr(pos + 8);
    size_t end = value.find_first_of("; ");
    if (end != std::string::npos)
        value = value.substr(0, end);
    // A quoted value loses its first and last character. This comes after the cut at the semicolon
    // or space, so the closing quote is the last character left.
    if (!value.empty() && value.front() == '"')
        value = value.substr(1, value.size() - 2);
    // Upper case lets serve compare the name with "UTF-8" directly, however the client spelled it.
    for (char &c : value)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return value;
}

bool isLoopback(const std::string &address)
{
    return address == "127.0.0.1" || address == "::1" || address.rfind("::ffff:127.", 0) == 0;
}

// Closes the connection a request came in on without answering it. The
// server library gives handlers no socket, so the socket is found by its two
// port numbers among the process's descriptors.
bool dropConnection(const httplib::Request &req)
{
    DIR *dir = opendir("/proc/self/fd");
    if (!dir)
        return false;
    bool dropped = false;
    while (dirent *entry = readdir(dir)) {
        int fd = std::atoi(entry->d_name);
        // Skips standard input, output and error. The entries "." and ".." are skipped too, since
        // atoi turns them into 0.
        if (fd <= 2)
            continue;
        sockaddr_storage peer{}, local{};
        socklen_t peerLen = sizeof peer, localLen = sizeof local;
        // Both calls fail for descriptors that are not connected sockets, such as files, the
        // listening socket and the directory being read here, so those fall out of the search.
        if (getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerLen) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr *>(&local), &localLen) != 0)
            continue;
        auto portOf = [](const sockaddr_storage &a) -> int {
            if (a.ss_family == AF_INET)
                return ntohs(reinterpret_cast<const sockaddr_in &>(a).sin_port);
            if (a.ss_family == AF_INET6)
                return ntohs(reinterpret_cast<const sockaddr_in6 &>(a).sin6_port);
            return -1;
        };
        if (portOf(peer) == req.remote_port && portOf(local) == req.local_port) {
            // A zero linger time makes the later close discard unsent data instead of waiting for
            // it. The descriptor is only shut down here, not closed: the library still owns it,
            // and closing it twice could hit a descriptor another thread has just been given.
            linger hard{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            ::shutdown(fd, SHUT_RDWR);
            dropped = true;
            break;
        }
    }
    closedir(dir);
    return dropped;
}

// One catalogue line, appended to line (cleared first): the answer builds
// twenty thousand of them into one reused buffer.
void writeFilmLine(std::string &line, const ShopFilm &f)
{
    // Clearing keeps the buffer's capacity, which is what makes the reuse pay off.
    line.clear();
    auto field = [&line](std::string_view text) {
        line += text;
        line += '|';
    };
    // The order of the fields is the line's format: readers can find a value only by its position.
    // Fourteen fields end with a bar and the version closes the line without one, so a line has
    // fifteen values.
    field(std::to_string(f.id));
    field(f.category);
    field(f.englishName);
    field(f.chineseName);
    field(f.imdbScore);
    field(f.popularity);
    field(f.releaseDate);
    field(f.sizeGb);
    field(f.format);
    field(f.subtitles);
    field(f.updateDate);
    field(f.reservedText);
    field(formatIdList(f.relatedIds));
    field(std::to_string(f.nameCellFlag));
    line += std::to_string(f.version);
}

// Hands the finished body to the library as it is, with its length. Given
// a plain body, the library would compress it whenever the client accepts
// it, at its strongest setting: a catalogue answer then took seconds of the
// server's time, many times what its transfer takes on the loopback or a
// shop's local network.
void sendWhole(httplib::Response &res, std::string body, const std::string &type)
{
    // An empty body has no bytes for a provider to hand over, so it takes the plain path, where
    // there is nothing to compress either.
    if (body.empty()) {
        res.set_content(body, type);
        return;
    }
    // The library calls the provider after the handler has returned, so the lambda shares
    // ownership of the text. A reference to the parameter would be dangling by then.
    auto shared = std::make_shared<std::string>(std::move(body));
    res.set_content_provider(shared->size(), type, [shared](size_t offset, size_t length, httplib::DataSink &sink) {
        // The library may ask for the body in several ranges, so the length is capped at what
        // remains after the offset.
        return sink.write(shared->data() + offset, std::min(length, shared->size() - offset));
    });
}

// Gives the server's local time, not UTC. localtime_r fills the caller's own struct, which matters
// because request threads may run this at the same moment. The text takes 19 characters plus the
// terminator, well within the buffer.
std::string nowText()
{
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// Turns 16 random bytes into 32 hexadecimal characters, high half first, so the byte 0xAB becomes
// "ab".
std::string newSessionId()
{
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

// Replaces from left to right in the copy it was given. The text in from must not be empty: an
// empty one is found at every position and the loop would never end.
std::string replaceAll(std::string text, const std::string &from, const std::string &to)
{
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // Moves past the inserted text, so a replacement that itself contains the searched text is
        // not replaced again.
        pos += to.size();
    }
    return text;
}

} // namespace

// The first pair with the name wins when it occurs more than once. A missing name and an empty
// value both give an empty text; hasQuery tells the two apart.
std::string Incoming::queryValue(const std::string &name) const
{
    for (const auto &[k, v] : query)
        if (k == name)
            return v;
    return {};
}

bool Incoming::hasQuery(const std::string &name) const
{
    for (const auto &kv : query)
        if (kv.first == name)
            return true;
    return false;
}

// Searches only the decoded POST form, with the same rule for duplicates and missing names as
// queryValue. The form stays empty for a GET request.
std::string Incoming::formValue(const std::string &name) const
{
    for (const auto &[k, v] : form)
        if (k == name)
            return v;
    return {};
}

namespace {
// The certificate path alone decides between plain HTTP and TLS; the key path is used only
// together with it. Callers work with the base class either way.
std::unique_ptr<httplib::Server> makeHttpServer(const ServerOptions &options)
{
    if (options.tlsCertificate.empty())
        return std::make_unique<httplib::Server>();
    return std::make_unique<httplib::SSLServer>(options.tlsCertificate.c_str(), options.tlsPrivateKey.c_str());
}
} // namespace

// Members are initialised in the order the class declares them, so options_ must come before http_
// and filmRows_, which both read it. They use the member because the parameter has been moved
// from. The callback given to filmRows_ fills a map from film id to finished catalogue line, and
// it keeps this, so the server must not move.
ShopServer::ShopServer(ShopDatabase &db, FaultPlan &faults, ServerOptions options)
    : db_(db), faults_(faults), options_(std::move(options)), http_(makeHttpServer(options_)),
      filmRows_(options_.charset, [this](std::map<int, std::string> &rows) {
          std::set<int> all;
          for (const auto &[id, version] : db_.filmVersions())
              all.insert(id);
          std::string line;
          for (const ShopFilm &f : db_.films(all)) {
              writeFilmLine(line, f);
              // The hint is right when films arrive in ascending id order and saves a search for
              // each row. In another order the map would still be correct, only slower to fill.
              rows.emplace_hint(rows.end(), f.id, line);
          }
      })
{
    // A connection holds one of these 16 threads while it is served, including while a fault makes
    // it sleep. The short keep-alive time below frees threads from idle clients.
    http_->new_task_queue = [] { return new httplib::ThreadPool(16); };
    http_->set_keep_alive_timeout(2);
    http_->set_read_timeout(10);
    http_->set_write_timeout(10);
    if (options_.control)
        installControl();
    // Registration order matters, because the library runs the first pattern that matches.
    // installRoutes ends with a pattern that matches everything, so it has to be called last.
    installMemberRoutes();
    installRoutes();
}

ShopServer::~ShopServer() = default;

// With TLS this turns false when the certificate or key could not be loaded, so it is worth asking
// before bind.
bool ShopServer::isValid() const
{
    return http_->is_valid();
}

// Returns the port in use, or -1 on failure. Port 0 lets the system choose a free one, and the
// return value is then the only way the caller learns it from here.
int ShopServer::bind(const std::string &host, int port)
{
    if (port == 0)
        return http_->bind_to_any_port(host);
    return http_->bind_to_port(host, port) ? port : -1;
}

bool ShopServer::listen()
{
    return http_->listen_after_bind();
}

void ShopServer::stop()
{
    {
        // The flag changes under the mutex, so a sleeper cannot check it, miss the change and then
        // begin its wait after the notification.
        std::lock_guard lock(stopMutex_);
        stopping_ = true;
    }
    // Sleeping faults are woken as well as the listener being stopped. Otherwise a worker held by
    // a NoAnswer fault could keep listen from returning for up to ten minutes.
    stopSignal_.notify_all();
    http_->stop();
}

// Returns true when the full time has passed and false when the server is stopping. wait_for gives
// the predicate's value, hence the negation. Once stopping_ is set, every later call returns false
// without waiting.
bool ShopServer::sleepUnlessStopped(int milliseconds)
{
    std::unique_lock lock(stopMutex_);
    return !stopSignal_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return stopping_; });
}

// Registers a handler behind serve. Any method other than "GET" is registered as POST. The handler
// is captured by value, since it must outlive this call.
void ShopServer::route(const char *method, const std::string &pattern, Handler handler)
{
    // Control routes stay out of the log and are exempt from faults and overrides. The pattern
    // decides, not the path asked for, so a /_control/ path that falls through to the catch-all is
    // treated like any shop page.
    const bool logged = pattern.rfind("/_control/", 0) != 0;
    if (std::string(method) == "GET") {
        http_->Get(pattern, [this, handler, logged](const httplib::Request &req, httplib::Response &res) {
            serve(req, res, handler, logged, {}, {});
        });
        return;
    }
    // Bodies are read here rather than by the library, whose own reading
    // refuses url-encoded forms over 8 KiB; a catalogue request for every
    // film is several times that.
    http_->Post(pattern, [this, handler, logged](const httplib::Request &req, httplib::Response &res,
                                                 const httplib::ContentReader &reader) {
        std::string body;
        std::vector<FormPart> parts;
        // The limit of 16 MiB is inclusive, and for multipart forms it counts the content of all
        // parts together.
        constexpr size_t kMaxBody = 16 * 1024 * 1024;
        bool ok;
        if (req.is_multipart_form_data()) {
            size_t total = 0;
            ok = reader(
                [&](const httplib::MultipartFormData &header) {
                    parts.push_back({header.name, {}});
                    return true;
                },
                [&](const char *data, size_t length) {
                    // A part's content may arrive in several calls, so it is appended to the part
                    // whose header came last. Content before any header is refused, as there is no
                    // part to hold it.
                    total += length;
                    if (parts.empty() || total > kMaxBody)
                        return false;
                    parts.back().content.append(data, length);
                    return true;
                });
        } else {
            ok = reader([&](const char *data, size_t length) {
                if (body.size() + length > kMaxBody)
                    return false;
                body.append(data, length);
                return true;
            });
        }
        // Every failed read ends here, not only an oversized body. serve is not reached, so such a
        // request is neither logged nor matched with a fault.
        if (!ok) {
            res.status = 413;
            return;
        }
        serve(req, res, handler, logged, std::move(body), parts);
    });
}

// Takes a request through fixed stages: decode, log, fault, override or handler, charset, then
// delivery. Faults act at two points: Delay, NoAnswer, Drop and HttpError before the handler, the
// others on the finished reply.
void ShopServer::serve(const httplib::Request &req, httplib::Response &res, const Handler &handler, bool logged,
                       std::string body, const std::vector<FormPart> &parts)
{
    Incoming in;
    // A borrowed pointer, valid only during this call. A handler must not keep it or the Incoming
    // beyond its return.
    in.request = &req;
    in.method = req.method;
    in.path = req.path;
    // Reads the raw target instead of the library's decoded parameters, because queryText needs
    // the original bytes to detect the charset.
    size_t q = req.target.find('?');
    if (q != std::string::npos) {
        for (auto &[k, v] : parsePairs(std::string_view(req.target).substr(q + 1)))
            in.query.emplace_back(queryText(k), queryText(v));
    }
    const std::string contentType = req.get_header_value("Content-Type");
    if (req.method == "POST") {
        // Forms are sent in the page's charset unless the request names one
        // (a name iconv does not know counts as none).
        std::string from = contentTypeCharset(contentType);
        if (from.empty() || !isKnownCharset(from))
            from = charsetLabel(options_.charset);
        auto decode = [&](const std::string &bytes) {
            // Valid UTF-8 is returned untouched, which spares the usual case a conversion. Text
            // that claims to be UTF-8 but is not still goes through the converter.
            if (from == "UTF-8" && isValidUtf8(bytes))
                return bytes;
            return convertCharset(bytes, from.c_str(), "UTF-8");
        };
        if (contentType.rfind("application/x-www-form-urlencoded", 0) == 0) {
            for (auto &[k, v] : parsePairs(body))
                in.form.emplace_back(decode(k), decode(v));
        } else {
            // Multipart fields end up in the same form list as url-encoded ones. For any other
            // content type parts is empty, so the form is too, and the handler finds the data in
            // the raw body.
            for (const FormPart &part : parts)
                in.form.emplace_back(decode(part.name), decode(part.content));
        }
    }
    in.body = std::move(body);
    // Match 0 is the whole path and is left out, so matches.at(0) in a handler is the first group.
    // An optional group that did not take part becomes an empty text: "/proxy/12/Corvalis.exe"
    // gives "12" and "".
    for (size_t i = 1; i < req.matches.size(); ++i)
        in.matches.push_back(req.matches[i].str());

    // Logging comes before the faults, so a request that is dropped or left unanswered still
    // appears in the log.
    if (logged) {
        LoggedRequest entry;
        entry.method = in.method;
        entry.path = in.path;
        entry.query = in.query;
        entry.form = in.form;
        entry.contentType = contentType;
        entry.cookie = req.get_header_value("Cookie");
        entry.userAgent = req.get_header_value("User-Agent");
        log_.add(std::move(entry));
    }

    std::optional<FaultRule> fault;
    // Because control routes take no fault, a rule can never block the request that would clear
    // it.
    if (logged)
        fault = faults_.take(in.path);
    if (fault) {
        switch (fault->kind) {
        case FaultKind::Delay:
            // The delay defaults to one second. If the server stops meanwhile, the connection is
            // cut instead of starting work on an answer.
            if (!sleepUnlessStopped(fault->value > 0 ? fault->value : 1000)) {
                dropConnection(req);
                return;
            }
            break;
        case FaultKind::NoAnswer:
            // Without a value the client is kept waiting ten minutes. The connection is cut in
            // either case, whether the time ran out or the server is stopping.
            sleepUnlessStopped(fault->value > 0 ? fault->value : 600000);
            dropConnection(req);
            return;
        case FaultKind::Drop:
            dropConnection(req);
            return;
        case FaultKind::HttpError: {
            // Only error statuses are accepted: 503 is sent as 503, while 200 or a missing value
            // becomes 500. This branch answers by itself, so it converts the page to the shop's
            // charset here and opens no session.
            Reply r = errorPage(fault->value >= 400 && fault->value < 600 ? fault->value : 500,
                                "服务器内部错误，请稍后再试。");
            res.status = r.status;
            sendWhole(res, toPageCharset(r.body, options_.charset), "text/html; charset=" + charsetLabelText());
            return;
        }
        case FaultKind::Truncate:
        case FaultKind::NoMarker:
        case FaultKind::Slow:
        case FaultKind::NoLength:
        case FaultKind::Charset:
        case FaultKind::Oversize:
            break;
        }
    }

    Reply reply;
    bool overridden = false;
    {
        // The lock covers only the lookup and the copy. The entry may be cleared by another thread
        // once it is released, and the handler must run outside it, because the override control
        // handlers lock the same mutex.
        std::lock_guard lock(overrideMutex_);
        auto it = overrides_.find(in.path);
        if (logged && it != overrides_.end()) {
            // Marking the reply as not HTML sends the stored bytes untouched: no charset
            // conversion, no NoMarker or Charset fault and no session cookie. Faults on delivery,
            // such as Truncate or Slow, still apply.
            reply.html = false;
            reply.status = it->second.status;
            reply.contentType = it->second.contentType;
            reply.body = it->second.body;
            if (!it->second.location.empty())
                reply.headers.emplace_back("Location", it->second.location);
            overridden = true;
        }
    }
    if (!overridden) {
        try {
            reply = handler(in);
        } catch (const std::exception &e) {
            // A handler's exception ends in the log and a plain 500 page; the details are not
            // shown to the client. The page then passes through the same stages as any reply.
            std::fprintf(stderr, "corvala-shopd: %s %s failed: %s\n", in.method.c_str(), in.path.c_str(), e.what());
            reply = errorPage(500, "服务器内部错误，请稍后再试。");
        }
    }

    std::string out = std::move(reply.body);
    std::string type = reply.contentType;
    if (reply.html) {
        // Renaming the attribute leaves the page looking the same while a reader that searches for
        // the table by id finds nothing. The pattern is plain ASCII, so it also matches in a reply
        // that is already encoded.
        if (fault && fault->kind == FaultKind::NoMarker)
            out = replaceAll(out, "<table id=\"", "<table data-id=\"");
        // A mis-set server: the page in the shop's other charset, only the
        // header saying so (the page's own meta still names the usual one).
        const PageCharset sent =
            fault && fault->kind == FaultKind::Charset
                ? (options_.charset == PageCharset::Utf8 ? PageCharset::Gb18030 : PageCharset::Utf8)
                : options_.charset;
        // Answers built from the ready rows are already in the shop's charset.
        if (reply.encoded && sent != options_.charset)
            out = fromPageCharset(out, options_.charset);
        if (!reply.encoded || sent != options_.charset)
            out = toPageCharset(out, sent);
        // For pages the header is built from the charset really sent, and the reply's own
        // contentType is ignored.
        type = std::string("text/html; charset=") + charsetLabel(sent);
    }
    if (fault && fault->kind == FaultKind::Oversize) {
        // The value is a total size in bytes, 65 MiB by default. Shorter bodies are padded with
        // spaces at the end, after the charset conversion so that the size is exact; longer ones
        // are left alone.
        const size_t size = fault->value > 0 ? size_t(fault->value) : size_t(65) << 20;
        if (out.size() < size)
            out.append(size - out.size(), ' ');
    }
    res.status = reply.status;
    for (const auto &[k, v] : reply.headers)
        res.set_header(k, v);
    res.set_header("Cache-Control", "no-cache");
    // Like the shop's real pages, every page opens a session when the
    // browser brings none, so that clients can be seen keeping cookies.
    if (reply.html && req.get_header_value("Cookie").find("PHPSESSID=") == std::string::npos)
        res.set_header("Set-Cookie", "PHPSESSID=" + newSessionId() + "; path=/; HttpOnly");
    if (fault && fault->kind == FaultKind::Truncate) {
        auto shared = std::make_shared<std::string>(std::move(out));
        const size_t full = shared->size();
        res.set_content_provider(full, type, [shared](size_t offset, size_t, httplib::DataSink &sink) {
            // The announced length is the full size. With 1001 bytes, half is 500, so the client
            // receives 500 bytes and then loses the connection.
            size_t half = shared->size() / 2;
            if (offset < half)
                sink.write(shared->data() + offset, half - offset);
            return false; // abort: the client gets half of what was announced
        });
        return;
    }
    if (fault && fault->kind == FaultKind::Slow) {
        // A server on a slow line: data keeps arriving, the whole file late.
        auto shared = std::make_shared<std::string>(std::move(out));
        // Rounds up so that at most 16 pieces are sent. A body of 1000 bytes gives pieces of 63:
        // fifteen full ones and a last one of 55. The minimum of 1 keeps very short bodies moving.
        const size_t piece = std::max<size_t>(1, (shared->size() + 15) / 16);
        const int pause = fault->value > 0 ? fault->value : 250;
        res.set_content_provider(shared->size(), type,
                                 [this, shared, piece, pause](size_t offset, size_t, httplib::DataSink &sink) {
                                     // The first piece leaves at once and the pause comes before
                                     // each later one, so 16 pieces at 250 ms take about 3.75
                                     // seconds. A stopping server ends the transfer early.
                                     if (offset > 0 && !sleepUnlessStopped(pause))
                                         return false;
                                     const size_t n = std::min(piece, shared->size() - offset);
                                     return sink.write(shared->data() + offset, n);
                                 });
        return;
    }
    if (fault && fault->kind == FaultKind::NoLength) {
        auto shared = std::make_shared<std::string>(std::move(out));
        // Chunked transfer announces no length, so the client learns the end only from done(). It
        // is called with the last piece of up to 64 KiB, or at once for an empty body.
        res.set_chunked_content_provider(type, [shared](size_t offset, httplib::DataSink &sink) {
            const size_t n = std::min<size_t>(65536, shared->size() - offset);
            if (n > 0 && !sink.write(shared->data() + offset, n))
                return false;
            if (offset + n >= shared->size())
                sink.done();
            return true;
        });
        return;
    }
    sendWhole(res, std::move(out), type);
}

// Leaves the text in UTF-8 and the reply marked as HTML by default, so that serve does the
// conversion to the shop's charset. Converting here as well would encode the page twice.
Reply ShopServer::page(const HtmlPage &p, int status) const
{
    Reply r;
    r.status = status;
    r.body = p.html();
    return r;
}

Reply ShopServer::errorPage(int status, const std::string &text) const
{
    HtmlPage p("出错了", charsetLabelText());
    p.heading("出错了（" + std::to_string(status) + "）").paragraph(text);
    return page(p, status);
}

// Patterns are regular expressions matched against the whole path, which is why dots are escaped.
// Ids in paths are limited to nine digits, so the largest, 999999999, still fits in an int.
void ShopServer::installRoutes()
{
    route("GET", "/", [this](const Incoming &) { return homePage(); });
    route("GET", R"(/pic/poster/M(\d{1,9})\.svg)", [this](const Incoming &in) {
        auto film = db_.film(static_cast<int>(leadingInteger(in.matches.at(0))));
        if (!film)
            return errorPage(404, "您访问的页面不存在。");
        Reply r;
        // Keeps serve from converting the SVG to the page charset or replacing its content type.
        r.html = false;
        r.contentType = "image/svg+xml";
        r.body = filmPosterSvg(*film);
        return r;
    });
    route("GET", R"(/tool/get_id\.htm)", [this](const Incoming &in) { return getId(in); });
    route("GET", R"(/tool/get_base\.php)", [this](const Incoming &in) { return getBase(in); });
    route("GET", R"(/tool/hdfilmver\.txt)", [this](const Incoming &in) { return versionList(in); });
    route("GET", R"(/tool/hdfilter\.txt)", [this](const Incoming &in) { return filterList(in); });
    route("GET", R"(/tool/get_ypxx\.htm)", [this](const Incoming &in) {
        return requestPage(in, "影片信息查询", "get_ypxx", "get_ypxx_form", "ypxx_query.php");
    });
    route("POST", R"(/tool/ypxx_query\.php)", [this](const Incoming &in) { return catalogueAnswer(in); });
    route("GET", R"(/tool/get_star\.htm)", [this](const Incoming &in) {
        return requestPage(in, "演员信息查询", "get_star", "get_star_form", "star_query.php");
    });
    route("POST", R"(/tool/star_query\.php)", [this](const Incoming &in) { return starAnswer(in); });
    route("GET", R"(/tool/Corvala\.exe(\.sig)?)", [this](const Incoming &in) { return programDownload(in); });
    // The agent's id is part of the path only: programDownload sends the same file for every
    // agent. The routes without ".exe" go to programsFolderFile, which does tell them apart.
    route("GET", R"(/proxy/(\d{1,9})/Corvalis\.exe(\.sig)?)",
          [this](const Incoming &in) { return programDownload(in); });
    route("GET", R"(/tool/Corvala(\.sig)?)", [this](const Incoming &in) { return programsFolderFile(in); });
    route("GET", R"(/proxy/(\d{1,9})/Corvalis(\.sig)?)", [this](const Incoming &in) { return programsFolderFile(in); });
    route("GET", R"(/tool/lxr\.htm)", [this](const Incoming &) { return contactPage(options_.mainShopId); });
    route("GET", R"(/tool/lxr\.php)",
          [this](const Incoming &in) { return contactPage(static_cast<int>(leadingInteger(in.queryValue("pid")))); });
    route("GET", R"(/tool/weixing\.htm)", [this](const Incoming &) { return qrCodePage(options_.mainShopId); });
    route("GET", R"(/tool/weixing\.php)",
          [this](const Incoming &in) { return qrCodePage(static_cast<int>(leadingInteger(in.queryValue("id")))); });
    route("GET", R"(/movie/M(\d{1,9})\.htm)",
          [this](const Incoming &in) { return filmPage(static_cast<int>(leadingInteger(in.matches.at(0)))); });
    route("GET", R"(/viewmovie\.php)",
          [this](const Incoming &in) { return filmPage(static_cast<int>(leadingInteger(in.queryValue("tid")))); });
    route("GET", R"(/qubrahelp\.htm)", [this](const Incoming &) {
        HtmlPage p("选片帮助", charsetLabelText());
        p.heading("Corvala选片客户端帮助");
        p.paragraph("四步选好一整块硬盘的电影：");
        const char *const steps[][2] = {
            {"勾选影片", "在影片列表中勾选想要的影片，下方的容量条随时显示硬盘还剩多少空间，装满时会提醒您。"},
            {"筛选与搜索",
             "用“影片过滤”选择奥斯卡最佳影片、IMDB前250名、4K电影等片单；在关键词框输入片名、演员、导演或国家，"
             "中文片名也可以输拼音首字母。"},
            {"提交订单",
             "选好硬盘的来源、数量和容量，填写收货人姓名、电话和地址，点“提交订单”。订单号的前四位是下单的月和日。"},
            {"会员服务", "会员登录后可看到已看过的影片、订单状态，并可用会员卡余额一键支付。"}};
        std::string html = "<table class=\"steps\" width=\"100%\" cellspacing=\"0\" cellpadding=\"6\">\n";
        // The count must match the rows of steps above, since the array's size is not used here.
        for (int i = 0; i < 4; ++i)
            html += "<tr><td width=\"72\" valign=\"top\">" + helpStepSvg(i + 1) + "</td><td valign=\"top\"><b>" +
                    std::to_string(i + 1) + ". " + escapeHtml(steps[i][0]) + "</b><br>" + escapeHtml(steps[i][1]) +
                    "</td></tr>\n";
        html += "</table>\n";
        p.raw(html);
        p.paragraph("小提示：点击影片可在右侧查看影片详情和海报；点“相关影片”可找到同系列的续集。");
        return page(p);
    });
    route("GET", R"(/qubraproxy\.htm)", [this](const Incoming &) {
        HtmlPage p("代理商选片帮助", charsetLabelText());
        p.heading("代理商版选片客户端帮助");
        p.paragraph("本客户端由Corvala授权代理商提供。选片、下单方法与总店相同，订单由您的代理商负责发货和售后。");
        return page(p);
    });
    route("GET", R"(/viphelp\.htm)", [this](const Incoming &) {
        HtmlPage p("会员特权", charsetLabelText());
        p.heading("会员特权");
        p.infoTable({{"已看影片", "系统自动记住您订过的影片，选片时不再重复。"},
                     {"余额支付", "会员卡预存容量，下单后一键支付。"},
                     {"订单查询", "随时查看订单的付款和发货状态。"}});
        return page(p);
    });
    route("GET", R"(/vipcharge\.htm)", [this](const Incoming &) {
        HtmlPage p("会员充值", charsetLabelText());
        p.heading("会员卡充值");
        p.paragraph("请通过网店购买充值卡，或联系客服转账充值，充值后容量即时到账。客服电话：400-820-1108。");
        return page(p);
    });
    route("GET", R"(/tool/use_tool\.htm)", [this](const Incoming &) {
        HtmlPage p("选片工具使用说明", charsetLabelText());
        p.heading("选片工具使用说明");
        p.paragraph("双击订单可查看订单中的影片；点“开始选片”返回选片。订单状态：未付款、已付款、已发货。");
        return page(p);
    });
    route("GET", R"(/search\.php)", [this](const Incoming &in) { return searchPage(in); });
    // Everything else: the shop's own not-found page.
    auto notFound = [this](const Incoming &) { return errorPage(404, "您访问的页面不存在。"); };
    // Must stay the last registrations, as they would hide any route added after them. They also
    // let an override or a fault answer for a path that has no page of its own.
    route("GET", ".*", notFound);
    route("POST", ".*", notFound);
}

// The client's version check: the marker table holds the stored version values as name and value
// rows. A number never set reads as "0", while LAST_UP is empty until it is set.
Reply ShopServer::getId(const Incoming &)
{
    HtmlPage p("版本信息", charsetLabelText());
    p.heading("Corvala选片客户端");
    p.infoTable({{"服务器时间", nowText()}, {"影片总数", std::to_string(db_.filmVersions().size())}});
    p.markerTable("get_id", {"项目", "版本"},
                  {{"PROG_ID", db_.meta("PROG_ID", "0")},
                   {"BASE_ID", db_.meta("BASE_ID", "0")},
                   {"YPXX_ID", db_.meta("YPXX_ID", "0")},
                   {"STAR_ID", db_.meta("STAR_ID", "0")},
                   {"LAST_UP", db_.meta("LAST_UP")}});
    p.paragraph("本页面供选片客户端读取，请勿修改。");
    return page(p);
}

// Describes one shop in two marker tables, its settings and its disk types. For an unknown id the
// page keeps status 200 but has neither table, so their absence is the sign of failure.
Reply ShopServer::getBase(const Incoming &in)
{
    const int id = static_cast<int>(leadingInteger(in.queryValue("id")));
    HtmlPage p("商家信息", charsetLabelText());
    auto shop = db_.shop(id);
    if (!shop) {
        p.heading("商家信息").paragraph("没有编号为" + std::to_string(id) + "的商家。");
        return page(p);
    }
    p.heading(shop->name);
    p.markerTable("get_shop_info", {"项目", "内容"},
                  {{"NAME", shop->name},
                   {"TEL", shop->tel},
                   {"WEB_NAME", shop->webName},
                   {"WEB_URL", shop->webUrl},
                   {"SHOP_NAME", shop->shopName},
                   {"SHOP_URL", shop->shopUrl},
                   {"SHOW_SHOP", std::to_string(shop->showShop)},
                   {"SHOW_YPXX", std::to_string(shop->showYpxx)},
                   {"LXR_INFO", std::to_string(shop->lxrInfo)},
                   {"LOCAL_ORDER", std::to_string(shop->localOrder)},
                   {"SUB_CARD", std::to_string(shop->subCard)}});
    p.paragraph("可选硬盘：");
    std::vector<std::vector<std::string>> disks;
    int n = 1;
    // Disk types are numbered from 1 in stored order, so a number is only meaningful against the
    // current list: inserting a type shifts those after it.
    for (const std::string &label : shop->diskTypes)
        disks.push_back({std::to_string(n++), label});
    // One row per disk type and nothing else: every row is read as a type.
    p.markerTable("get_hd_type", {}, disks);
    return page(p);
}

// Gives one line for each film, such as "12|3" for film 12 at version 3, ended by CR and LF. It is
// not marked as HTML, so it goes out without conversion.
Reply ShopServer::versionList(const Incoming &)
{
    Reply r;
    r.html = false;
    r.contentType = "text/plain; charset=utf-8";
    std::string body;
    for (const auto &[id, version] : db_.filmVersions())
        body += std::to_string(id) + "|" + std::to_string(version) + "\r\n";
    r.body = std::move(body);
    return r;
}

// The names stay in UTF-8 even when the shop's pages use GB18030, because only HTML replies are
// converted. The header states this charset for the client.
Reply ShopServer::filterList(const Incoming &)
{
    Reply r;
    r.html = false;
    r.contentType = "text/plain; charset=utf-8";
    std::string body;
    for (const FilterList &f : db_.filters())
        body += f.name + "|" + formatIdList(f.ids) + "\r\n";
    r.body = std::move(body);
    return r;
}

// Shared by the two request pages, which differ only in names. The form name and action are put
// into the markup unescaped, so callers should pass constants, as installRoutes does.
Reply ShopServer::requestPage(const Incoming &, const std::string &title, const std::string &marker,
                              const std::string &formName, const std::string &action)
{
    HtmlPage p(title, charsetLabelText());
    // The shop's site search sits above the request form, as on every page
    // of the shop; a client must pick its form by name.
    p.raw("<form name=\"site_search\" action=\"/search.php\" method=\"get\">站内搜索：<input type=\"text\" "
          "name=\"keyword\" value=\"\"> <input type=\"submit\" value=\"搜索\"></form>\n");
    p.heading(title);
    p.markerTable(marker, {"项目", "内容"},
                  {{"STATE", "READY"}, {"FILM_COUNT", std::to_string(db_.filmVersions().size())}});
    // The action is relative: from /tool/get_ypxx.htm, "ypxx_query.php" leads to
    // /tool/ypxx_query.php, the route that answers it. The field name post_ypid must match what
    // catalogueAnswer and starAnswer read.
    p.raw("<form name=\"" + formName + "\" id=\"" + formName + "\" action=\"" + action +
          "\" method=\"post\">\n<table class=\"form\"><tr><td>影片编号：</td><td>"
          "<input type=\"text\" name=\"post_ypid\" value=\"\" size=\"60\"></td></tr>\n"
          "<tr><td></td><td><input type=\"hidden\" name=\"client\" value=\"corvala\">"
          "<input type=\"submit\" name=\"query\" value=\"查询\"></td></tr></table>\n</form>\n");
    return page(p);
}

Reply ShopServer::catalogueAnswer(const Incoming &in)
{
    // The page around the rows is small: build it as any page, with a mark
    // where the ready rows go.
    static const std::string mark = "<!--rows-->";
    auto frame = [this](size_t count) {
        HtmlPage p("影片信息", charsetLabelText());
        p.heading("影片信息");
        p.infoTable({{"共找到" + std::to_string(count) + "部影片"}});
        p.openMarkerTable("return_ypxx", {"影片信息"});
        p.raw(mark);
        p.closeTable();
        // The frame is converted here because the ready rows are already in the shop's charset,
        // and both must agree. The mark is ASCII, so it can still be found after the conversion.
        return toPageCharset(p.html(), options_.charset);
    };
    Reply r;
    // Tells serve that the body is already in the shop's charset; without it the text would be
    // converted a second time.
    r.encoded = true;
    // Passing the generation lets the stored rows be recognised as out of date after a film or
    // star has changed.
    r.body = filmRows_.answer(parseIdList(in.formValue("post_ypid")), db_.catalogueGeneration(), frame, mark);
    return r;
}

// Answers with one row for each star line found, such as "12|3|text" for film 12 at version 3.
// Unlike the catalogue answer, the page is built anew from the database for each request.
Reply ShopServer::starAnswer(const Incoming &in)
{
    const std::vector<StarLine> stars = db_.stars(parseIdList(in.formValue("post_ypid")));
    HtmlPage p("演员信息", charsetLabelText());
    // An estimate of 160 bytes a row to avoid repeated growth of a long page. It is no limit:
    // longer rows still fit.
    p.reserve(stars.size() * 160 + 1024);
    p.heading("演员信息");
    p.infoTable({{"共找到" + std::to_string(stars.size()) + "条演员信息"}});
    p.openMarkerTable("return_star", {"演员信息"});
    std::string line;
    for (const StarLine &s : stars) {
        line = std::to_string(s.filmId);
        line += '|';
        line += std::to_string(s.version);
        line += '|';
        line += s.text;
        p.oneCellRow(line);
    }
    p.closeTable();
    return page(p);
}

Reply ShopServer::programDownload(const Incoming &in)
{
    if (options_.programFile.empty())
        return errorPage(404, "暂无可下载的程序。");
    // The signature group is the last one in both routes, so back() works with or without an agent
    // id before it. It is empty when the path does not end in ".sig".
    const bool signature = !in.matches.empty() && !in.matches.back().empty();
    // The file is opened afresh for each request, so a replaced program is served without a
    // restart.
    std::ifstream file(options_.programFile + (signature ? ".sig" : ""), std::ios::binary);
    if (!file)
        return errorPage(404, "暂无可下载的程序。");
    Reply r;
    r.html = false;
    r.contentType = "application/octet-stream";
    r.body.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return r;
}

Reply ShopServer::programsFolderFile(const Incoming &in)
{
    // The folder mirrors the download paths: DIR/tool/Corvala for the main
    // shop's build, DIR/proxy/<id>/Corvalis for an agent's, each with its
    // ".sig" beside it. The routes admit only those names and digits, so a
    // request never reaches outside the folder.
    if (options_.programsFolder.empty())
        return errorPage(404, "暂无可下载的程序。");
    // Opening at the end lets tellg report the size. The path begins with a slash, so it can be
    // joined directly to the folder name.
    std::ifstream file(options_.programsFolder + in.path, std::ios::binary | std::ios::ate);
    const std::streamoff size = file ? std::streamoff(file.tellg()) : -1;
    if (size < 0)
        return errorPage(404, "暂无可下载的程序。");
    Reply r;
    r.html = false;
    r.contentType = "application/octet-stream";
    r.body.resize(size_t(size));
    file.seekg(0);
    // An empty file skips the read and gives an empty body. A short read is answered with an
    // error, since the body was sized beforehand and its rest would be zero bytes.
    if (size > 0 && !file.read(r.body.data(), size))
        return errorPage(500, "服务器内部错误，请稍后再试。");
    return r;
}

Reply ShopServer::contactPage(int proxyId)
{
    // Shown in the program's small contact box beside the order history.
    auto shop = db_.shop(proxyId);
    HtmlPage p("联系我们", charsetLabelText());
    p.compact();
    if (!shop) {
        p.heading("联系我们").paragraph("没有编号为" + std::to_string(proxyId) + "的商家。");
        return page(p, 404);
    }
    p.heading(shop->name);
    // raw takes finished markup, so each stored value is escaped by hand before it is joined in.
    p.raw("<p>☎ " + escapeHtml(shop->tel) + "</p><p>微信：" + escapeHtml(shop->wechat) + "</p><p>" +
          escapeHtml(shop->address) + "</p><p class=\"hint\">每天 9:00-21:00 营业</p>\n");
    return page(p);
}

Reply ShopServer::qrCodePage(int proxyId)
{
    auto shop = db_.shop(proxyId);
    HtmlPage p("微信扫码", charsetLabelText());
    p.compact();
    if (!shop) {
        p.heading("微信扫码").paragraph("没有编号为" + std::to_string(proxyId) + "的商家。");
        return page(p, 404);
    }
    // Shown in the program's small box beside the contact box: the code
    // fills it, the account name beneath.
    p.raw("<div class=\"qr\" align=\"center\" title=\"扫一扫，添加" + escapeHtml(shop->name) + "客服微信\">" +
          accountCodeSvg(shop->wechat, 92) + "<div class=\"hint\">微信号：" + escapeHtml(shop->wechat) +
          "</div></div>\n");
    return page(p);
}

// An unknown film gets a page with status 404. For a known one the facts are listed first, then
// the plot, then links to related films.
Reply ShopServer::filmPage(int filmId)
{
    auto film = db_.film(filmId);
    HtmlPage p(film ? film->chineseName : "影片不存在", charsetLabelText());
    if (!film) {
        p.heading("影片不存在").paragraph("没有编号为" + std::to_string(filmId) + "的影片。");
        return page(p, 404);
    }
    const std::string id = std::to_string(film->id);
    std::string html = "<table class=\"film\" width=\"100%\" cellspacing=\"0\"><tr><td class=\"poster\" "
                       "valign=\"top\"><img src=\"/pic/poster/M" +
                       id + ".svg\" width=\"180\" height=\"252\" alt=\"" + escapeHtml(film->chineseName) +
                       "\"></td><td valign=\"top\">";
    html += "<h2 class=\"title\">" + escapeHtml(film->chineseName) + "</h2>";
    if (!film->englishName.empty())
        html += "<div class=\"en\">" + escapeHtml(film->englishName) + "</div>";
    html += "<table class=\"facts\" cellspacing=\"0\" cellpadding=\"3\">";
    // Leaves out a row whose value is empty, so incomplete records show no blank lines. A score of
    // "0" is treated as missing and skipped separately below.
    auto fact = [&html](const char *label, const std::string &value) {
        if (!value.empty())
            html += "<tr><th>" + std::string(label) + "</th><td>" + escapeHtml(value) + "</td></tr>";
    };
    fact("类别", film->category);
    if (film->imdbScore != "0")
        fact("IMDB评分", film->imdbScore);
    fact("上映日期", film->releaseDate);
    fact("容量", film->sizeGb + "G");
    fact("格式", film->format);
    fact("字幕", film->subtitles);
    fact("更新日期", film->updateDate);
    fact("影片编号", id);
    html += "</table></td></tr></table>\n";
    p.raw(html);
    p.raw("<h3>内容简介</h3>\n");
    p.paragraph(film->plot);
    if (!film->relatedIds.empty()) {
        std::string links = "<h3>相关影片</h3>\n<p>";
        // Looks the related ids up in the catalogue, both for their titles and so that an id
        // without a film gives no dead link.
        for (const ShopFilm &other : db_.films(film->relatedIds))
            links +=
                "<a href=\"/movie/M" + std::to_string(other.id) + ".htm\">" + escapeHtml(other.chineseName) + "</a> ";
        p.raw(links + "</p>\n");
    }
    p.raw("<p class=\"hint\">在选片客户端的影片列表中勾选本片，即可加入您的硬盘订单。</p>\n");
    return page(p);
}

Reply ShopServer::homePage()
{
    HtmlPage p("首页", charsetLabelText());
    p.heading("欢迎光临Corvala高清影视");
    p.paragraph("海量高清电影、电视剧、无损音乐，装满硬盘送货上门。下载Corvala选片客户端，勾选影片即可下单。");
    p.raw("<h3>本周推荐</h3>\n");
    std::set<int> featured;
    for (const auto &[filmId, version] : db_.filmVersions()) {
        // Takes the first eight films that filmVersions returns; a smaller catalogue simply shows
        // fewer.
        if (featured.size() >= 8)
            break;
        featured.insert(filmId);
    }
    std::string html = "<div class=\"shelf\">";
    for (const ShopFilm &f : db_.films(featured)) {
        const std::string id = std::to_string(f.id);
        html += "<a class=\"cover\" href=\"/movie/M" + id + ".htm\"><img src=\"/pic/poster/M" + id +
                ".svg\" width=\"120\" height=\"168\" alt=\"\"><br>" + escapeHtml(f.chineseName) + "</a>";
    }
    html += "</div>\n<p><a href=\"/tool/use_tool.htm\">选片工具使用说明</a> | <a "
            "href=\"/qubrahelp.htm\">选片帮助</a></p>\n";
    p.raw(html);
    return page(p);
}

Reply ShopServer::searchPage(const Incoming &in)
{
    const std::string keyword = in.queryValue("keyword");
    HtmlPage p("站内搜索", charsetLabelText());
    p.heading("搜索：" + keyword);
    // Every title contains the empty text, so without this check an empty search would list the
    // first 50 films as results.
    if (keyword.empty()) {
        p.paragraph("请输入片名。");
        return page(p);
    }
    std::vector<std::vector<std::string>> rows = {{"编号", "片名", "英文名", "容量"}};
    std::string links;
    for (const ShopFilm &f : db_.searchFilms(keyword, 50)) {
        rows.push_back({std::to_string(f.id), f.chineseName, f.englishName, f.sizeGb + "G"});
        links += "<a href=\"/movie/M" + std::to_string(f.id) + ".htm\">" + escapeHtml(f.chineseName) + "</a><br>\n";
    }
    // The first row holds the column titles, hence the subtraction. The search stops at 50 films,
    // so the number shown can never be higher.
    p.paragraph("共找到" + std::to_string(rows.size() - 1) + "部影片");
    p.infoTable(rows);
    p.raw(links);
    return page(p);
}

// Registers the endpoints that steer the server while it runs. Each handler first checks that the
// caller is on this machine and otherwise answers 403. The small helper lambdas are captured by
// copy, because they are locals that are gone once this method returns.
void ShopServer::installControl()
{
    auto guard = [](const Incoming &in) { return isLoopback(in.request->remote_addr); };
    auto text = [](int status, const std::string &body) {
        Reply r;
        r.status = status;
        r.html = false;
        r.contentType = "text/plain; charset=utf-8";
        r.body = body;
        return r;
    };
    auto json = [](const std::string &body) {
        Reply r;
        r.html = false;
        r.contentType = "application/json; charset=utf-8";
        r.body = body;
        return r;
    };
    route("GET", "/_control/requests", [=, this](const Incoming &in) {
        if (!guard(in))
            return text(403, "forbidden\n");
        return json(log_.toJson(in.queryValue("path")));
    });
    route("POST", "/_control/requests/clear", [=, this](const Incoming &in) {
        if (!guard(in))
            return text(403, "forbidden\n");
        log_.clear();
        return text(200, "ok\n");
    });
    route("POST", "/_control/fault", [=, this](const Incoming &in) {
        if (!guard(in))
            return text(403, "forbidden\n");
        FaultRule rule;
        // Parameters come from the query although the request is a POST, as in the other control
        // handlers, which leaves the body free.
        rule.path = in.queryValue("path");
        auto kind = parseFaultKind(in.queryValue("kind"));
        if (rule.path.empty() || rule.path[0] != '/' || !kind)
            return text(400, "need path=/... and kind=delay|noanswer|drop|truncate|http|nomarker|slow|nolength\n");
        rule.kind = *kind;
        rule.value = static_cast<int>(leadingInteger(in.queryValue("value")));
        rule.remaining = in.hasQuery("count") ? static_cast<int>(leadingInteger(in.queryValue("count"))) : -1;
        // A count of 0 is stored like a missing count, as -1.
        if (rule.remaining == 0)
            rule.remaining = -1;
        faults_.add(rule);
        return text(200, "ok\n");
    });
    route("POST", "/_control/fault/clear", [=, this](const Incoming &in) {
        if (!guard(in))
            return text(403, "forbidden\n");
        faults_.clear();
        return text(200, "ok\n");
    });
    route("GET", "/_control/faults", [=, this](const Incoming &in) {
        if (!guard(in))
            return text(403, "forbidden\n");
        std::string out = "[";
        for (const FaultRule &r : faults_.rules()) {
            if (out.size() > 1)
                out += ",";
            out += "{\"path\":" + jsonString(r.path) + ",\"kind\":" + jsonString(faultKindName(r.kind)) +
                   ",\"value\":" + std::to_string(r.value) + ",\"remaining\":" + std::to_string(r.remaining) + "}";
        }
        return json(out + "]\n");
    });
    // Stores the request body as the fixed answer for a path, replacing an earlier one. Later
    // requests match on the path alone, whatever their query or method. The body must not be sent
    // as multipart, since route puts such content into parts and leaves the raw body empty.
    route("POST", "/_control/override", [=, this](const Incoming &in) {
        if (!guard(in))
            return text(403, "forbidden\n");
        std::string path = in.queryValue("path");
        if (path.empty() || path[0] != '/')
            return text(400, "need path=/...\n");
        std::string type = in.queryValue("type");
        int status = in.hasQuery("status") ? static_cast<int>(leadingInteger(in.queryValue("status"))) : 200;
        if (status < 100 || status > 599)
            return text(400, "status must be 100..599\n");
        std::lock_guard lock(overrideMutex_);
        overrides_[path] =
            Override{type.empty() ? "application/octet-stream" : type, in.body, status, in.queryValue("location")};
        return text(200, "ok\n");
    });
    route("POST", "/_control/override/clear", [=, this](const Incoming &in) {
        if (!guard(in))
            return text(403, "forbidden\n");
        std::lock_guard lock(overrideMutex_);
        overrides_.clear();
        return text(200, "ok\n");
    });
    route("POST", "/_control/meta", [=, this](const Incoming &in) {
        if (!guard(in))
            return text(403, "forbidden\n");
        // Only the listed names may be written, so a mistyped key is reported instead of creating
        // a value nobody reads.
        static const char *const keys[] = {"PROG_ID", "BASE_ID", "YPXX_ID", "STAR_ID", "LAST_UP"};
        std::string key = in.queryValue("key");
        for (const char *k : keys) {
            if (key == k) {
                db_.setMeta(key, in.queryValue("value"));
                return text(200, "ok\n");
            }
        }
        return text(400, "key must be PROG_ID, BASE_ID, YPXX_ID, STAR_ID or LAST_UP\n");
    });
    route("POST", "/_control/shop", [=, this](const Incoming &in) {
        if (!guard(in))
            return text(403, "forbidden\n");
        int id = static_cast<int>(leadingInteger(in.queryValue("proxy_id")));
        if (!db_.shop(id))
            return text(404, "no such shop\n");
        try {
            db_.setShopField(id, in.queryValue("field"), in.queryValue("value"));
        } catch (const std::invalid_argument &e) {
            // A rejected field or value is the caller's mistake and gets a 400 with the reason.
            // Other exceptions go on to serve, which answers 500.
            return text(400, std::string(e.what()) + "\n");
        }
        return text(200, "ok\n");
    });
    route("POST", "/_control/film/bump", [=, this](const Incoming &in) {
        if (!guard(in))
            return text(403, "forbidden\n");
        int changed = 0;
        // The answer is the number of films really changed; ids for which bumpFilm returns false
        // are not counted.
        for (int id : parseIdList(in.queryValue("ids")))
            changed += db_.bumpFilm(id) ? 1 : 0;
        // Each counter rises once for the whole request, not once for each film: with YPXX_ID at
        // "41", bumping ten films makes it "42".
        db_.setMeta("YPXX_ID", std::to_string(leadingInteger(db_.meta("YPXX_ID", "0")) + 1));
        db_.setMeta("STAR_ID", std::to_string(leadingInteger(db_.meta("STAR_ID", "0")) + 1));
        return text(200, std::to_string(changed) + "\n");
    });
    route("POST", "/_control/film/add", [=, this](const Incoming &in) {
        if (!guard(in))
            return text(403, "forbidden\n");
        // New films are copies of the first films under fresh ids, so they
        // look like the rest of the catalogue.
        int count = static_cast<int>(leadingInteger(in.queryValue("count")));
        if (count < 1 || count > 100000)
            return text(400, "count must be 1..100000\n");
        int next = db_.maxFilmId() + 1;
        std::set<int> sources;
        std::vector<std::pair<int, int>> versions = db_.filmVersions();
        // Collects no more source films than are needed, or all of them when the catalogue is
        // smaller than the count.
        for (size_t i = 0; i < versions.size() && static_cast<int>(sources.size()) < count; ++i)
            sources.insert(versions[i].first);
        std::string ids;
        std::vector<ShopFilm> films = db_.films(sources);
        // The sources are reused in turn. With three films, the highest id 30 and a count of 5,
        // ids 31 to 35 copy films 1, 2, 3, 1 and 2. The check for an empty list also prevents a
        // division by zero in the remainder.
        for (int k = 0; k < count && !films.empty(); ++k) {
            ShopFilm f = films[static_cast<size_t>(k) % films.size()];
            f.id = next++;
            f.version = 1;
            f.chineseName = "新片" + f.chineseName;
            // A copy does not inherit its source's links to related films.
            f.relatedIds.clear();
            db_.saveFilm(f);
            db_.saveStar(f.id, 1, "新片 " + f.chineseName);
            ids += (ids.empty() ? "" : ",") + std::to_string(f.id);
        }
        db_.setMeta("YPXX_ID", std::to_string(leadingInteger(db_.meta("YPXX_ID", "0")) + 1));
        db_.setMeta("STAR_ID", std::to_string(leadingInteger(db_.meta("STAR_ID", "0")) + 1));
        return text(200, ids + "\n");
    });
    route("POST", "/_control/film/remove", [=, this](const Incoming &in) {
        if (!guard(in))
            return text(403, "forbidden\n");
        for (int id : parseIdList(in.queryValue("ids")))
            db_.removeFilm(id);
        db_.setMeta("YPXX_ID", std::to_string(leadingInteger(db_.meta("YPXX_ID", "0")) + 1));
        return text(200, "ok\n");
    });
    route("POST", "/_control/order/state", [=, this](const Incoming &in) {
        if (!guard(in))
            return text(403, "forbidden\n");
        std::string number = in.queryValue("order");
        // setOrderState returns nothing, so without this check an unknown order number would be
        // answered with "ok".
        if (!db_.orderExists(number))
            return text(404, "no such order\n");
        db_.setOrderState(number, static_cast<int>(leadingInteger(in.queryValue("state"))));
        return text(200, "ok\n");
    });
}

} // namespace corvala::shopd
