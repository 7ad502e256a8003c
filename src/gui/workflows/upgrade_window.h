#pragma once
// The window of upgrade mode: one progress bar filling a small window whose
// caption tells what has been downloaded, the download running on a worker
// thread, and at the end one message box owned by the window, after which
// the window closes itself. The program is not restarted: the user starts
// the new build.
#include "core/workflows/upgrade_download.h"

#include <QDialog>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QProgressBar;

namespace corvala {

class UpgradeWindow : public QDialog {
    Q_OBJECT
public:
    // What the window ends with after every normal ending: it closes itself
    // as cancel does, and upgrade mode returns this as the exit code.
    static constexpr int kClosedResult = 2;

    // Shows the closing message instead of a modal QMessageBox (tests).
    using MessageHook = std::function<void(QWidget *owner, const QString &caption, const QString &text)>;

    // target: the program file to replace, as the hand-over names it.
    UpgradeWindow(const QString &target, const upgrade::UpgradeSettings &settings, QWidget *parent = nullptr);
    // Stops a running download (its temporary file is deleted) and waits for
    // the worker.
    ~UpgradeWindow() override;

    void setMessageHook(MessageHook hook) { m_messageHook = std::move(hook); }

    // Raised when the window closes itself after the upgrade ended, so the
    // process leaves without saving anything.
    bool exitFlag() const { return m_exitFlag; }
    bool isDownloading() const { return m_worker.joinable(); }
    const upgrade::UpgradeOutcome &outcome() const { return m_outcome; }
    QProgressBar *progressBar() const { return m_bar; }

    // The window's client size: the template's 330 x 17 dialog units in the
    // window font's base units.
    QSize templateSize() const;

public slots:
    // The download starts with the window's first showing; calling this
    // earlier starts it without a window on screen.
    void startDownload();
    void reject() override;

signals:
    // The upgrade has ended and its message was answered.
    void upgradeEnded(bool installed);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void showProgress(qint64 received, qint64 total);
    void finishDownload();

    QString m_targetDir;
    upgrade::UpgradeSettings m_settings;
    QProgressBar *m_bar = nullptr;
    std::thread m_worker;
    std::shared_ptr<std::atomic_bool> m_abort;
    upgrade::UpgradeOutcome m_outcome;
    MessageHook m_messageHook;
    bool m_started = false;
    bool m_exitFlag = false;
    // Last progress the worker handed over, so that unchanged values do not
    // queue events.
    QString m_lastCaption;
    int m_lastPercent = -1;
};

} // namespace corvala
