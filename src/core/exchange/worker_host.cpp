#include "core/exchange/worker_host.h"

#include <QMetaObject>
#include <QThread>

namespace corvala {

WorkerHost::WorkerHost(QObject *uiObject, bool synchronous, QObject *parent)
    : QObject(parent), m_ui(uiObject), m_synchronous(synchronous)
{
    if (m_ui)
        moveToThread(m_ui->thread());
}

WorkerHost::~WorkerHost()
{
    cancelAll();
    // Outside any step by construction: a step runs inside a member call.
    std::list<Worker> workers;
    {
        std::lock_guard lock(m_mutex);
        workers.swap(m_workers);
    }
    for (Worker &w : workers)
        if (w.thread.joinable())
            w.thread.join();
}

bool WorkerHost::start(const QString &name, Body body)
{
    if (isCancelled() || !body)
        return false;
    if (m_synchronous) {
        m_syncQueue.emplace_back(name, std::move(body));
        if (!m_syncRunning)
            runQueued();
        return true;
    }
    reapEnded();
    std::lock_guard lock(m_mutex);
    m_workers.push_back(Worker{name, {}, false});
    Worker *w = &m_workers.back();
    w->thread = std::thread([this, w, body = std::move(body)] {
        const int result = body();
        const QString name = w->name;
        {
            std::lock_guard lock(m_mutex);
            w->ended = true;
        }
        // Tell the interface thread; dropped when the host is gone by then.
        QMetaObject::invokeMethod(
            this, [this, name, result] { emit workerFinished(name, result); }, Qt::QueuedConnection);
    });
    return true;
}

void WorkerHost::runQueued()
{
    m_syncRunning = true;
    while (!m_syncQueue.empty() && !isCancelled()) {
        auto [name, body] = std::move(m_syncQueue.front());
        m_syncQueue.pop_front();
        ++m_syncCount;
        const int result = body();
        --m_syncCount;
        emit workerFinished(name, result);
    }
    m_syncQueue.clear();
    m_syncRunning = false;
}

void WorkerHost::reapEnded()
{
    std::list<Worker> ended;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_workers.begin(); it != m_workers.end();) {
            if (it->ended) {
                auto next = std::next(it);
                ended.splice(ended.end(), m_workers, it);
                it = next;
            } else {
                ++it;
            }
        }
    }
    for (Worker &w : ended)
        if (w.thread.joinable())
            w.thread.join();
}

bool WorkerHost::onUi(const std::function<void()> &step)
{
    if (isCancelled())
        return false;
    if (m_synchronous || !m_ui || QThread::currentThread() == m_ui->thread()) {
        ++m_inStep;
        step();
        --m_inStep;
        return true;
    }

    // The step's progress, shared with the queued call (which may outlive this
    // frame when the host is cancelled before it starts).
    struct Progress {
        bool started = false;
        bool done = false;
    };
    auto progress = std::make_shared<Progress>();
    const std::function<void()> *stepPtr = &step;
    QMetaObject::invokeMethod(
        this,
        [this, progress, stepPtr] {
            {
                std::lock_guard lock(m_mutex);
                // A cancelled host runs no further step; the worker has stopped
                // waiting and stepPtr may be gone.
                if (isCancelled())
                    return;
                progress->started = true;
            }
            ++m_inStep;
            (*stepPtr)();
            --m_inStep;
            {
                std::lock_guard lock(m_mutex);
                progress->done = true;
            }
            m_cv.notify_all();
        },
        Qt::QueuedConnection);

    std::unique_lock lock(m_mutex);
    // A step already running is always waited for, so what it refers to on
    // this worker's stack stays valid.
    m_cv.wait(lock, [&] { return progress->done || (isCancelled() && !progress->started); });
    return progress->done;
}

void WorkerHost::cancelAll()
{
    {
        std::lock_guard lock(m_mutex);
        m_abort->store(true);
    }
    m_cv.notify_all();
}

bool WorkerHost::joinAll()
{
    cancelAll();
    if (m_inStep > 0)
        return false;
    std::list<Worker> workers;
    {
        std::lock_guard lock(m_mutex);
        workers.swap(m_workers);
    }
    for (Worker &w : workers)
        if (w.thread.joinable())
            w.thread.join();
    return true;
}

int WorkerHost::runningCount() const
{
    if (m_synchronous)
        return m_syncCount + int(m_syncQueue.size());
    std::lock_guard lock(m_mutex);
    int n = 0;
    for (const Worker &w : m_workers)
        n += w.ended ? 0 : 1;
    return n;
}

} // namespace corvala
