#pragma once

#include "shopd/answer_row_cache.h"
#include "shopd/charset_codec.h"
#include "shopd/fault_plan.h"
#include "shopd/request_log.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace corvala::shopd {

class ShopDatabase;
class HtmlPage;

struct ServerOptions {
    PageCharset charset = PageCharset::Gb18030;
    bool control = false;       // the /_control/ endpoints for tests
    std::string programFile;    // served as the program download, if set
    std::string programsFolder; // builds and signatures under their download paths, if set
    int mainShopId = 800001;
    std::string defaultPassword = "580927";
    std::string tlsCertificate; // PEM files: serve HTTPS instead of HTTP
    std::string tlsPrivateKey;
};

// What a route handler sees of a request: the values already decoded to
// UTF-8.
struct Incoming {
    const httplib::Request *request = nullptr;
    std::string method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> query;
    std::vector<std::pair<std::string, std::string>> form;
    std::vector<std::string> matches; // regex groups of the route
    std::string body;                 // the raw request body

    std::string queryValue(const std::string &name) const;
    bool hasQuery(const std::string &name) const;
    std::string formValue(const std::string &name) const;
};

struct Reply {
    int status = 200;
    std::string contentType = "text/html";
    std::string body; // UTF-8 for HTML (converted on the way out), raw bytes otherwise
    bool html = true;
    bool encoded = false; // an HTML body already in the page charset
    std::vector<std::pair<std::string, std::string>> headers;
};

class ShopServer {
public:
    ShopServer(ShopDatabase &db, FaultPlan &faults, ServerOptions options);
    ~ShopServer();

    // False when the TLS certificate or key could not be used.
    bool isValid() const;
    bool isTls() const { return !options_.tlsCertificate.empty(); }
    // Binds to host:port (0 = any free port). Returns the port, or -1.
    int bind(const std::string &host, int port);
    // Serves until stop(). Returns false if the server could not run.
    bool listen();
    void stop();

private:
    using Handler = std::function<Reply(const Incoming &)>;
    void route(const char *method, const std::string &pattern, Handler handler);
    struct FormPart {
        std::string name;
        std::string content;
    };
    void serve(const httplib::Request &req, httplib::Response &res, const Handler &handler, bool logged,
               std::string body, const std::vector<FormPart> &parts);
    void installRoutes();
    void installControl();
    void installMemberRoutes();
    bool sleepUnlessStopped(int milliseconds);

    Reply page(const HtmlPage &page, int status = 200) const;
    Reply errorPage(int status, const std::string &text) const;
    std::string charsetLabelText() const { return charsetLabel(options_.charset); }

    // Catalogue side.
    Reply getId(const Incoming &in);
    Reply getBase(const Incoming &in);
    Reply versionList(const Incoming &in);
    Reply filterList(const Incoming &in);
    Reply requestPage(const Incoming &in, const std::string &title, const std::string &marker,
                      const std::string &formName, const std::string &action);
    Reply catalogueAnswer(const Incoming &in);
    Reply starAnswer(const Incoming &in);
    Reply programDownload(const Incoming &in);
    Reply programsFolderFile(const Incoming &in);
    Reply contactPage(int proxyId);
    Reply qrCodePage(int proxyId);
    Reply filmPage(int filmId);
    Reply homePage();
    Reply searchPage(const Incoming &in);

    // Member side (member_pages.cpp).
    int agentOf(const Incoming &in, bool agentPath, std::string *problem) const;
    Reply memberInfo(const Incoming &in, bool agentPath);
    Reply orderPage(const Incoming &in, bool agentPath);
    Reply orderSubmit(const Incoming &in, bool agentPath);
    Reply orderState(const Incoming &in);
    Reply orderInfo(const Incoming &in);
    Reply payOrder(const Incoming &in, bool agentPath);
    Reply changePassword(const Incoming &in, bool agentPath);
    Reply memberCard(const Incoming &in, bool agentPath);
    std::string newOrderNumber();

    ShopDatabase &db_;
    FaultPlan &faults_;
    ServerOptions options_;
    RequestLog log_;
    std::unique_ptr<httplib::Server> http_;
    AnswerRowCache filmRows_;

    std::mutex stopMutex_;
    std::condition_variable stopSignal_;
    bool stopping_ = false;

    struct Override {
        std::string contentType;
        std::string body;
        int status = 200;
        std::string location; // for a redirect
    };
    std::mutex overrideMutex_;
    std::map<std::string, Override> overrides_;
};

} // namespace corvala::shopd
