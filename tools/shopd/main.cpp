// corvala-shopd: the reference shop server. See --help.
#include "shopd/demo_data.h"
#include "shopd/fault_plan.h"
#include "shopd/shop_database.h"
#include "shopd/shop_server.h"

#include <sodium.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <thread>

using namespace corvala::shopd;

namespace {

// A raw string, printed as it stands. A closing parenthesis directly followed by a double quote
// would end it early, so that pair must not appear in the text. The defaults named here are set
// separately in main and in the option structs, so a changed default has to be changed in both
// places.
const char kHelp[] = R"(Usage: corvala-shopd [options]

The reference shop server of Corvala: serves the shop's plain files, the pages
with their marker tables and forms, members, orders and payments from a SQLite
database, for the main shop ("/tool/") and its agents ("/tool2/").

Options:
  --listen HOST:PORT     address to listen on (default 127.0.0.1:8080);
                         port 0 picks a free port. Prints exactly one line
                         "listening on http://HOST:PORT" once connections are
                         accepted.
  --db FILE              the database (default corvala-shop.db); created with
                         the demo shop when missing.
  --catalogue N          films in a newly created database (default 3200;
                         at least 3000 keep the client's cache thresholds met).
  --charset gb18030|utf-8
                         charset of the HTML pages (default gb18030). The
                         version and filter lists are always UTF-8.
  --program FILE         serve FILE as the program download
                         (/tool/Corvala.exe, /proxy/ID/Corvalis.exe) and
                         FILE.sig, if present, as its signature (.sig URLs).
  --programs DIR         serve the builds for this platform from DIR, laid
                         out like their download paths: DIR/tool/Corvala
                         (main shop) and DIR/proxy/ID/Corvalis (agent ID),
                         each with its signature NAME.sig beside it
                         (corvala-sign sign).
  --default-password PW  password of the demo member left on the default
                         password (default 580927).
  --main-shop-id N       proxy id of the main shop (default 800001).
  --tls-cert FILE --tls-key FILE
                         serve HTTPS with this PEM certificate and key
                         instead of HTTP; the line printed then reads
                         "listening on https://HOST:PORT".
  --fault PATH=KIND[:VALUE][xCOUNT]
                         inject a fault on requests to PATH (exact, or a
                         prefix ending in *), for COUNT requests or for all.
                         KIND: delay (VALUE ms, then the normal answer),
                         noanswer (hold the request VALUE ms, default 10 min,
                         then close), drop (close without a byte), truncate
                         (announce the whole body, send half, close), http
                         (status VALUE, default 500, with an error page),
                         nomarker (the normal page without its marker tables),
                         slow (announce the length, send the body in 16
                         pieces VALUE ms apart, default 250), nolength (send
                         the body chunked, without a length), charset (an
                         HTML page in the other of gb18030 and utf-8, the
                         Content-Type naming it, the page's meta not),
                         oversize (the body padded with spaces to VALUE
                         bytes, default 65 MiB).
                         Repeatable; e.g. --fault /tool/get_id.htm=delay:2000
                         --fault '/tool/*=http:503x2'.
  --control              enable the control endpoints for tests (loopback
                         clients only):
                           GET  /_control/requests[?path=P]  requests received,
                                as JSON [{seq,method,path,query,form,contentType}]
                                with query/form as [name,value] pairs (UTF-8)
                           POST /_control/requests/clear
                           POST /_control/fault?path=P&kind=K[&value=V][&count=N]
                           POST /_control/fault/clear, GET /_control/faults
                           POST /_control/override?path=P[&type=T]  body = the
                                bytes to serve for P from now on
                           POST /_control/override/clear
                           POST /_control/meta?key=PROG_ID|BASE_ID|YPXX_ID|STAR_ID|LAST_UP&value=V
                           POST /_control/shop?proxy_id=N&field=F&value=V
                           POST /_control/film/bump?ids=1,2   (raises versions,
                                YPXX_ID and STAR_ID)
                           POST /_control/film/add?count=N    (answers the new ids)
                           POST /_control/film/remove?ids=1,2
                           POST /_control/order/state?order=NUMBER&state=S
  --help                 show this text.

Demo members (card / telephone / password): 80001001 / 13800138001 / 123456;
80001002 / 13900139002 / the default password; 80001003 / 13700137003 /
80001003 (the card number); agent 800002's sub-card A2001 / 13600136004 /
654321. Shops: 800001 main shop, 800002 agent with sub-cards, 800003 agent
without sub-cards.

Stops cleanly on SIGTERM or SIGINT.
)";

// Splits at the last colon, so an IPv6 host keeps its own colons: [::1]:8080 gives host ::1 and
// port 8080. Text without a colon, or with nothing on either side of it, is refused. The host may
// already be written when a bad port makes the call fail, so the outputs count only on success.
bool parseHostPort(const std::string &text, std::string *host, int *port)
{
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size())
        return false;
    *host = text.substr(0, colon);
    // The brackets only separate an IPv6 address from the port; main puts them back when it prints
    // the URL.
    if (host->size() > 2 && host->front() == '[' && host->back() == ']')
        *host = host->substr(1, host->size() - 2);
    std::string p = text.substr(colon + 1);
    for (char c : p)
        if (c < '0' || c > '9')
            return false;
    // Five digits at most keep atoi within int range; values from 65536 to 99999 then fail the
    // last test. Port 0 passes.
    if (p.size() > 5)
        return false;
    *port = std::atoi(p.c_str());
    return *port <= 65535;
}

// Returns the exit status so that main can report and leave in one statement. Status 2 means a
// wrong command line, while failures at start-up or while running give 1.
int usageError(const std::string &message)
{
    std::fprintf(stderr, "corvala-shopd: %s\nTry 'corvala-shopd --help'.\n", message.c_str());
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    std::string listen = "127.0.0.1:8080";
    std::string dbPath = "corvala-shop.db";
    DemoOptions demo;
    bool catalogueGiven = false;
    ServerOptions options;
    FaultPlan faults;

    // Options are handled from left to right. A repeated option overwrites its earlier value,
    // except --fault, which adds a further rule each time. --help ends the program at once, so
    // anything after it is not checked.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // read it as an option. The argument is taken even when it starts with dashes; false means
        // the command line ended.
        auto value = [&](std::string *out) {
            if (i + 1 >= argc)
                return false;
            *out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (arg == "--listen") {
            if (!value(&listen))
                return usageError("--listen needs HOST:PORT");
        } else if (arg == "--db") {
            if (!value(&dbPath))
                return usageError("--db needs a file");
        } else if (arg == "--catalogue") {
            // Seven digits at most, so atoi stays in range. The digit test also refuses a sign,
            // which rules out negative counts.
            if (!value(&v) || v.empty() || v.find_first_not_of("0123456789") != std::string::npos || v.size() > 7)
                return usageError("--catalogue needs a number of films");
            demo.filmCount = std::atoi(v.c_str());
            catalogueGiven = true;
        } else if (arg == "--charset") {
            if (!value(&v))
                return usageError("--charset needs gb18030 or utf-8");
            if (v == "gb18030" || v == "GB18030")
                options.charset = PageCharset::Gb18030;
            else if (v == "utf-8" || v == "UTF-8" || v == "utf8")
                options.charset = PageCharset::Utf8;
            else
                return usageError("--charset must be gb18030 or utf-8");
        } else if (arg == "--program") {
            if (!value(&options.programFile))
                return usageError("--program needs a file");
        } else if (arg == "--programs") {
            if (!value(&options.programsFolder) || options.programsFolder.empty())
                return usageError("--programs needs a folder");
            // Trailing slashes go, so /srv/builds// becomes /srv/builds, but the root folder /
            // keeps its only one.
            while (options.programsFolder.size() > 1 && options.programsFolder.back() == '/')
                options.programsFolder.pop_back();
        } else if (arg == "--default-password") {
            if (!value(&demo.defaultPassword))
                return usageError("--default-password needs a password");
            // The password is needed twice: demo is used to fill a new database, options goes to
            // the server. Both must hold the same text.
            options.defaultPassword = demo.defaultPassword;
        } else if (arg == "--main-shop-id") {
            if (!value(&v) || v.empty() || v.find_first_not_of("0123456789") != std::string::npos || v.size() > 9)
                return usageError("--main-shop-id needs a number");
            options.mainShopId = std::atoi(v.c_str());
        } else if (arg == "--fault") {
            if (!value(&v))
                return usageError("--fault needs PATH=KIND[:VALUE][xCOUNT]");
            std::string error;
            auto rule = parseFaultSpec(v, &error);
            if (!rule)
                return usageError(error);
            faults.add(*rule);
        } else if (arg == "--tls-cert") {
            if (!value(&options.tlsCertificate))
                return usageError("--tls-cert needs a file");
        } else if (arg == "--tls-key") {
            if (!value(&options.tlsPrivateKey))
                return usageError("--tls-key needs a file");
        } else if (arg == "--control") {
            options.control = true;
        } else {
            return usageError("unknown option " + arg);
        }
    }

    // True when exactly one of the two is given. Neither means HTTP, both mean HTTPS. It is tested
    // after the loop because the options may come in either order.
    if (options.tlsCertificate.empty() != options.tlsPrivateKey.empty())
        return usageError("--tls-cert and --tls-key go together");
    std::string host;
    int port = 0;
    // Checked once after the loop, so the built-in default takes the same route as a given
    // address, and a bad one ends the program before the database is touched.
    if (!parseHostPort(listen, &host, &port))
        return usageError("--listen must be HOST:PORT");

    // libsodium must be initialised before its other functions are used. It returns 1 when that
    // was already done, so only a negative result is a failure.
    if (sodium_init() < 0) {
        std::fprintf(stderr, "corvala-shopd: libsodium cannot start\n");
        return 1;
    }

    // Signals are taken by one thread with sigwait; every other thread,
    // including the server's pool, starts with them blocked.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // SIGUSR1 is not a stop request from outside; main sends it at the end to release the waiting
    // thread.
    sigaddset(&stopSignals, SIGUSR1);
    // A new thread inherits the mask of the one that creates it, so this must come before the
    // server and the signal thread are made. A thread with these signals unblocked could receive
    // one and end the process by the default action.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the client has closed then gives an error to the writer instead of
    // killing the process.
    std::signal(SIGPIPE, SIG_IGN);

    struct stat st {};
    // Asked before open, because opening may create the file and the answer would then be yes
    // every time.
    const bool existed = ::stat(dbPath.c_str(), &st) == 0;
    ShopDatabase db;
    std::string error;
    if (!db.open(dbPath, &error)) {
        std::fprintf(stderr, "corvala-shopd: cannot open %s: %s\n", dbPath.c_str(), error.c_str());
        return 1;
    }
    try {
        // A file that exists but holds no data is filled like a new one. Otherwise the stored data
        // is kept, and a given --catalogue only leads to a message while start-up goes on.
        if (!existed || db.isEmpty())
            fillDemoData(db, demo);
        else if (catalogueGiven)
            std::fprintf(stderr, "corvala-shopd: %s already exists; --catalogue applies to new databases only\n",
                         dbPath.c_str());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "corvala-shopd: cannot fill %s: %s\n", dbPath.c_str(), e.what());
        return 1;
    }

    // Declared after db, faults and options, so it is destroyed before them on every way out of
    // main.
    ShopServer server(db, faults, options);
    if (!server.isValid()) {
        std::fprintf(stderr, "corvala-shopd: cannot use the TLS certificate %s or key %s\n",
                     options.tlsCertificate.c_str(), options.tlsPrivateKey.c_str());
        return 1;
    }
    // The result is the port really bound, which differs from the wanted one when port is 0. It is
    // the number printed below.
    const int bound = server.bind(host, port);
    if (bound < 0) {
        std::fprintf(stderr, "corvala-shopd: cannot listen on %s\n", listen.c_str());
        return 1;
    }

    // Started only after the last early return: destroying a std::thread that was not joined ends
    // the program through std::terminate.
    std::thread signalThread([&] {
        int signal = 0;
        // Which signal arrived does not matter, as each leads to the same stop call.
        sigwait(&stopSignals, &signal);
        server.stop();
    });

    const bool ipv6 = host.find(':') != std::string::npos;
    std::printf("listening on %s://%s%s%s:%d\n", server.isTls() ? "https" : "http", ipv6 ? "[" : "", host.c_str(),
                ipv6 ? "]" : "", bound);
    // Output to a pipe or file is buffered in blocks, so without the flush a program waiting for
    // this line might not see it while the server runs.
    std::fflush(stdout);

    // Blocks main while the server runs. The result is kept because the signal thread must be
    // ended before main can return it.
    const bool ok = server.listen();
    // Wake the signal thread if the server stopped on its own.
    pthread_kill(signalThread.native_handle(), SIGUSR1);
    // The join has to follow pthread_kill, since the thread's handle is valid only until then. If
    // SIGTERM or SIGINT had already woken the thread, the extra signal changes nothing.
    signalThread.join();
    return ok ? 0 : 1;
}
