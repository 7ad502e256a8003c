#pragma once
// One main window per user and desktop session. The first start listens on a
// local socket whose name comes from the user and the display; a later start
// connects to it, asks the first to restore and raise its window, and ends.
// A socket left behind by an instance that was killed answers nobody: it is
// removed and the start goes on. A lock file around the check makes two
// starts at the same moment end with exactly one window.
#include <QObject>
#include <QString>

class QLocalServer;

namespace corvala {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // name: the socket's name; empty = derived from the user and the display.
    explicit SingleInstance(const QString &name = QString(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // The name for this user on this display.
    static QString defaultName();

    enum class Outcome {
        First,       // this process now owns the name
        OtherRaised, // another instance runs and was asked to raise its window
        Failed,      // neither could be done (no runtime folder, ...)
    };
    Outcome claim(int waitMs = 3000);

    QString name() const { return m_name; }

signals:
    // Another start asked this instance to show its window.
    void raiseRequested();

private:
    bool askRunningInstance(int waitMs);
    void onConnection();

    QString m_name;
    QLocalServer *m_server = nullptr;
};

} // namespace corvala
