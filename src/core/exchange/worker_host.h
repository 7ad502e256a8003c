#pragma once
// Workers: one server exchange each, off the interface thread.
//
// A worker runs blocking HTTP, HTML parsing and file work on a thread of its
// own. Every step that reads or changes the window's state, or shows a
// message, is handed to the interface thread with onUi(), and the worker
// waits for it; so the worker's code still reads as its numbered steps in
// their order, while MainState is only ever touched on its own thread.
//
// The host tracks its workers. cancelAll() stops running transfers (through
// the abort flag given to every HttpClient the workers make) and releases
// workers waiting for a step; joinAll() then waits for them, so no worker
// outlives the window. Both are called on the interface thread, never from
// inside a step.
//
// In synchronous mode (tests, or a build without threads) start() runs the
// worker at once on the calling thread and onUi() is a direct call. A worker
// started while another one runs is queued and runs when the running one has
// ended, which keeps such runs deterministic.
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace corvala {

class WorkerHost : public QObject {
    Q_OBJECT
public:
    using Body = std::function<int()>;

    // uiObject's thread is the interface thread (MainState, normally). With
    // synchronous set, workers run on the calling thread.
    explicit WorkerHost(QObject *uiObject, bool synchronous = false, QObject *parent = nullptr);
    // Cancels and joins every worker.
    ~WorkerHost() override;

    bool isSynchronous() const { return m_synchronous; }

    // Starts a worker. Ignored (returns false) once cancelAll() has run.
    bool start(const QString &name, Body body);

    // Runs step on the interface thread and waits for it. True when the step
    // ran; false when the host was cancelled before the step began (the step
    // then never runs, and the worker should end).
    bool onUi(const std::function<void()> &step);

    // Shared with every HttpClient of the workers (HttpOptions::abortFlag).
    std::shared_ptr<std::atomic_bool> abortFlag() const { return m_abort; }
    bool isCancelled() const { return m_abort->load(); }

    // Interface thread. Stops transfers, lets no further step run and
    // releases waiting workers.
    void cancelAll();
    // Interface thread, outside any step. Cancels, then waits for every worker
    // thread. False (and nothing joined) when called from inside a step.
    bool joinAll();

    // Workers started and not yet ended.
    int runningCount() const;

signals:
    // Emitted on the interface thread when a worker has ended.
    void workerFinished(const QString &name, int result);

private:
    struct Worker {
        QString name;
        std::thread thread;
        bool ended = false;
    };
    void runQueued();
    void reapEnded();

    QObject *m_ui;
    bool m_synchronous;
    std::shared_ptr<std::atomic_bool> m_abort = std::make_shared<std::atomic_bool>(false);

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::list<Worker> m_workers; // threaded mode
    int m_inStep = 0;            // interface thread only

    // Synchronous mode.
    bool m_syncRunning = false;
    std::deque<std::pair<QString, Body>> m_syncQueue;
    int m_syncCount = 0;
};

} // namespace corvala
