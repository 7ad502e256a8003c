#pragma once
// A small HTTP server on 127.0.0.1 for the transport tests: handlers are set
// per test on server(), every request is logged (method, path, query,
// headers) before it is answered. The body is not read yet at that point:
// handlers that need it keep it themselves.
#include <httplib.h>

#include <QString>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvala::testing {

struct LoggedRequest {
    std::string method;
    std::string path;
    std::string target; // path and query as sent
    httplib::Headers headers;

    std::string header(const char *name) const
    {
        const auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

class LocalServer {
public:
    explicit LocalServer(std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>())
        : m_server(std::move(server))
    {
        m_server->set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &) {
            std::lock_guard lock(m_mutex);
            m_log.push_back({req.method, req.path, req.target, req.headers});
            return httplib::Server::HandlerResponse::Unhandled;
        });
    }

    ~LocalServer() { stop(); }

    httplib::Server &server() { return *m_server; }

    // Binds to a free loopback port and serves on a thread of its own.
    bool start()
    {
        m_port = m_server->bind_to_any_port("127.0.0.1");
        if (m_port <= 0)
            return false;
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
        // stop() is a no-op until the accept loop runs, so wait for it;
        // otherwise a test that never sends a request could not stop it.
        for (int i = 0; i < 10000 && !m_server->is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return m_server->is_running();
    }

    void stop()
    {
        if (m_thread.joinable()) {
            m_server->stop();
            m_thread.join();
        }
    }

    int port() const { return m_port; }
    QString url(const char *path = "", const char *scheme = "http") const
    {
        return QStringLiteral("%1://127.0.0.1:%2%3").arg(QLatin1String(scheme)).arg(m_port).arg(QLatin1String(path));
    }

    std::vector<LoggedRequest> requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_log;
    }

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::vector<LoggedRequest> m_log;
};

} // namespace corvala::testing
