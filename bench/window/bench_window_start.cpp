// From process start to the first filled film list, offline from the local
// caches, next to a floor: a bare window of the same toolkit with one page
// view shown. Also the catalogue load alone, a resize pass of a maximised
// window and the resident memory once the list is filled.
//
//   bench_window_start [--films 20000,100000] [--runs 5]
//
// The driver starts itself as a child for every measured start, so each
// start pays for loading the toolkit and the page engine as the program
// does; it times from spawning the child to the child's "ready" line. A
// window child builds the main window exactly as the program does for an
// offline start (the cache message is answered at once) and reports ready at
// the end of the first frame that painted the film list holding every film,
// with the start-up progress bar gone; the floor at the end of its first
// frame. Runs offscreen unless QT_QPA_PLATFORM says otherwise.
#include "catalogue_gen.h"

#include "core/exchange/worker_host.h"
#include "core/listviews/film_list_view.h"
#include "core/listviews/history_list_view.h"
#include "core/mainwindow/main_state.h"
#include "core/selection/film_filter.h"
#include "gui/common/app_icon.h"
#include "gui/common/message_box.h"
#include "gui/mainwindow/main_dlg.h"
#include "support/fake_ui_port.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineView>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>

#include <unistd.h>

using namespace corvala;

namespace {

long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// CPU time of the whole process so far (every thread: the page engine
// works on threads of its own), in milliseconds.
double processCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// CPU time of the calling thread, in milliseconds: the interface thread's
// own work, whatever else the machine is doing.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// --- children --------------------------------------------------------------

// Calls onPaint whenever the widget is painted, before it paints.
class PaintWatch : public QObject {
public:
    PaintWatch(QWidget &widget, std::function<void()> onPaint) : m_onPaint(std::move(onPaint))
    {
        widget.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            m_onPaint();
        return false;
    }

private:
    std::function<void()> m_onPaint;
};

// Calls onFrame at the end of every frame the window paints: the first one
// (the window is exposed) and every update after it. The frame has then been
// composed in full, so "ready" is the moment its pixels exist.
class FrameWatch : public QObject {
public:
    FrameWatch(QWidget &window, std::function<void()> onFrame) : m_onFrame(std::move(onFrame))
    {
        window.installEventFilter(this);
        if (QWindow *handle = window.windowHandle())
            handle->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_inside || (event->type() != QEvent::Expose && event->type() != QEvent::UpdateRequest))
            return false;
        // Let the frame happen, then look at what it showed.
        m_inside = true;
        watched->event(event);
        m_inside = false;
        m_onFrame();
        return true;
    }

private:
    std::function<void()> m_onFrame;
    bool m_inside = false;
};

// The floor: the toolkit, the page engine and one shown page view, ready at
// the end of its first frame.
int runFloorChild(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QWebEngineView view;
    view.resize(1280, 800);
    view.setUrl(QUrl(QStringLiteral("about:blank")));
    view.show();
    // The window is exposed, and so painted, from the event loop.
    bool reported = false;
    FrameWatch watch(view, [&] {
        if (reported)
            return;
        reported = true;
        std::printf("ready cpu=%.0f\n", processCpuMs());
        std::fflush(stdout);
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    });
    return QApplication::exec();
}

// The main window over the caches in docs, as an offline start shows it.
int runWindowChild(int argc, char **argv, const QString &docs, bool resizePass)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setWindowIcon(appIcon());
    QTemporaryDir data, program;
    MainConfig config;
    config.documentsFolder = docs;
    config.dataFolder = data.path();
    config.programFolder = program.path();
    config.offline = true;
    CMainDlg window(config);
    // The offline start tells the user it runs from the caches; the bench
    // answers at once.
    window.messageBoxes().setAnswerHook([](QMessageBox &) { return MessageAnswer::Ok; });
    window.resize(1280, 800);
    window.start();
    window.show();

    // Ready at the end of the first frame in which the film list was painted
    // holding every film, with the start-up progress bar gone and no worker
    // running.
    bool listPainted = false, reported = false;
    QWidget *filmList = window.control(ctl::FilmList);
    auto *listViewport = static_cast<QAbstractScrollArea *>(filmList)->viewport();
    PaintWatch paints(*listViewport, [&] {
        listPainted =
            listPainted || (window.state().filmList().GetItemCount() > 0 &&
                            !window.state().controls().progressVisible() && window.workers().runningCount() == 0);
    });
    const auto resizePassThenExit = [&] {
        if (!resizePass) {
            QCoreApplication::exit(0);
            return;
        }
        // A maximised window on the screen, then alternately one pixel
        // narrower and back: every step lays the window out again and
        // repaints it completely, as a drag of the frame does.
        const QSize screen = window.screen() ? window.screen()->availableGeometry().size() : QSize(1920, 1040);
        const QSize big(std::max(screen.width(), 1900), std::max(screen.height(), 1000));
        window.resize(big);
        window.repaint();
        std::vector<double> steps, cpu;
        for (int i = 0; i < 40; ++i) {
            QElapsedTimer t;
            t.start();
            const double c0 = threadCpuMs();
            window.resize(big.width() - (i % 2), big.height());
            QCoreApplication::sendPostedEvents();
            window.repaint();
            cpu.push_back(threadCpuMs() - c0);
            steps.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf("resize median=%.2f cpu=%.2f\n", median(steps), median(cpu));
        std::fflush(stdout);
        QCoreApplication::exit(0);
    };
    FrameWatch frames(window, [&] {
        if (reported || !listPainted)
            return;
        reported = true;
        std::printf("ready cpu=%.0f rss=%ld\n", processCpuMs(), residentKiB());
        std::fflush(stdout);
        QTimer::singleShot(0, &window, resizePassThenExit);
    });
    QTimer::singleShot(30000, [] { qFatal("the film list was never painted filled"); });
    return QApplication::exec();
}

// The catalogue load alone, the work the window adds to the floor: the
// caches read and the film list filled, without any window. The lists get
// their columns first, as the window's start gives them: a list without
// columns takes rows without cells, and its "fill" would skip the texts and
// colours of every row that the window's list holds.
int runLoadChild(int argc, char **argv, const QString &docs)
{
    QCoreApplication app(argc, argv);
    MainConfig config;
    config.documentsFolder = docs;
    config.offline = true;
    FakeUiPort ui;
    MainState state(config, ui);
    setUpFilmLists(state.filmList(), state.relatedList(), true);
    setUpHistoryList(state.historyList());
    QElapsedTimer t;
    t.start();
    const double c0 = processCpuMs();
    state.setOffline(true);
    if (!state.loadCatalogue())
        qFatal("the cache files did not load");
    applyFilter(state);
    std::printf("load ms=%.1f rows=%d\n", t.nsecsElapsed() / 1e6, state.filmList().GetItemCount());
    std::printf("loadcpu ms=%.1f\n", processCpuMs() - c0);
    return 0;
}

// --- driver ----------------------------------------------------------------

struct ChildRun {
    double ms = -1;
    QString output;
};

ChildRun spawn(const QStringList &arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    ChildRun run;
    QElapsedTimer t;
    t.start();
    p.start(QCoreApplication::applicationFilePath(), arguments);
    if (!p.waitForStarted(30000))
        qFatal("cannot start %s", qPrintable(QCoreApplication::applicationFilePath()));
    while (p.state() != QProcess::NotRunning || p.bytesAvailable()) {
        if (p.canReadLine() || p.waitForReadyRead(100)) {
            while (p.canReadLine()) {
                const QString line = QString::fromUtf8(p.readLine()).trimmed();
                if (line.startsWith(QLatin1String("ready")) && run.ms < 0)
                    run.ms = t.nsecsElapsed() / 1e6;
                run.output += line + u'\n';
            }
        }
    }
    p.waitForFinished(-1);
    return run;
}

QString field(const QString &output, const QString &key)
{
    for (const QString &line : output.split(u'\n'))
        for (const QString &part : line.split(u' '))
            if (part.startsWith(key + u'='))
                return part.mid(key.size() + 1);
    return QString();
}

// The last value of key= in the output (the resize line repeats "cpu=").
QString lastField(const QString &output, const QString &key)
{
    QString value;
    for (const QString &line : output.split(u'\n'))
        for (const QString &part : line.split(u' '))
            if (part.startsWith(key + u'='))
                value = part.mid(key.size() + 1);
    return value;
}

int runDriver(const QList<int> &sizes, int runs)
{
    std::printf("start to the filled film list, median of %d runs; wall time, and in brackets the\n"
                "process's CPU time (all threads) at that moment\n\n",
                runs);
    std::printf("%-8s %18s %18s %18s %18s %5s %9s %22s\n", "films", "floor", "load", "window", "aim", "met", "RSS",
                "resize (wall, CPU)");
    for (int films : sizes) {
        QTemporaryDir docs;
        bench::CatalogueGenOptions options;
        options.films = films;
        if (!bench::writeCatalogueFiles(docs.path(), options))
            qFatal("cannot write the cache files");
        // The floor, the load and the window take turns, so that a machine
        // that gets busier or quieter during the run moves all three alike.
        std::vector<double> floorMs, floorCpu, loadMs, loadCpu, windowMs, windowCpu;
        QString last;
        for (int i = 0; i < runs; ++i) {
            const ChildRun f = spawn({QStringLiteral("--child"), QStringLiteral("floor")});
            floorMs.push_back(f.ms);
            floorCpu.push_back(field(f.output, QStringLiteral("cpu")).toDouble());
            const ChildRun load = spawn({QStringLiteral("--child"), QStringLiteral("load"), docs.path()});
            loadMs.push_back(field(load.output, QStringLiteral("ms")).toDouble());
            loadCpu.push_back(lastField(load.output, QStringLiteral("ms")).toDouble());
            const bool resize = i == runs - 1;
            const ChildRun w =
                spawn({QStringLiteral("--child"), resize ? QStringLiteral("window+resize") : QStringLiteral("window"),
                       docs.path()});
            windowMs.push_back(w.ms);
            windowCpu.push_back(field(w.output, QStringLiteral("cpu")).toDouble());
            if (resize)
                last = w.output;
        }
        const double floor = median(floorMs), floorC = median(floorCpu);
        const double load = median(loadMs), loadC = median(loadCpu);
        const double window = median(windowMs), windowC = median(windowCpu);
        const double aim = (floor + load) * 1.2, aimC = (floorC + loadC) * 1.2;
        const auto cell = [](double wall, double cpu) {
            return QStringLiteral("%1 ms (%2)").arg(wall, 0, 'f', 0).arg(cpu, 0, 'f', 0);
        };
        std::printf("%-8d %18s %18s %18s %18s %5s %5ld MiB %9s / %6s ms\n", films, qPrintable(cell(floor, floorC)),
                    qPrintable(cell(load, loadC)), qPrintable(cell(window, windowC)), qPrintable(cell(aim, aimC)),
                    window <= aim ? "yes" : "no", field(last, QStringLiteral("rss")).toLong() / 1024,
                    qPrintable(field(last, QStringLiteral("median"))),
                    qPrintable(lastField(last, QStringLiteral("cpu"))));
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The page engine refuses to start as root without this, as the
    // program's own run script knows.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) {
        const QString mode = QString::fromLocal8Bit(argv[2]);
        const QString docs = argc >= 4 ? QString::fromLocal8Bit(argv[3]) : QString();
        if (mode == QLatin1String("floor"))
            return runFloorChild(argc, argv);
        if (mode == QLatin1String("load"))
            return runLoadChild(argc, argv, docs);
        return runWindowChild(argc, argv, docs, mode == QLatin1String("window+resize"));
    }
    QCoreApplication app(argc, argv);
    QList<int> sizes{20000, 100000};
    int runs = 5;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--films") == 0) {
            sizes.clear();
            for (const QString &n : QString::fromLocal8Bit(argv[++i]).split(u','))
                sizes << n.toInt();
        } else if (std::strcmp(argv[i], "--runs") == 0) {
            runs = std::max(1, std::atoi(argv[++i]));
        }
    }
    return runDriver(sizes, runs);
}
