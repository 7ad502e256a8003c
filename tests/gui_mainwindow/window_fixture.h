/*
 * Runs a real main window inside a test and steers it without a person at the screen. The
 * constructor prepares the folders and configuration, creates the window and installs hooks that
 * answer dialogs and record what was shown. A test then calls startAndWait(), acts through the
 * helpers and reads the recorded lists. The helpers process events themselves, so they belong on
 * the GUI thread with an application object in place.
 */
#pragma once
// The real main window against corvala-shopd on loopback: a documents folder
// of its own (with the empty base catalogue a fresh installation carries),
// every message box answered by the test and recorded.
#include "support/shopd_runner.h"

#include "gui/listctrl/list_impl.h"
#include "gui/mainwindow/main_dlg.h"
#include "gui/mainwindow/status_bar.h"

#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace corvala::testing {

// Filled by position in the answer hook, so the order of the fields matters.
struct ShownMessage {
    QString caption;
    QString text;
    int buttons = 0;            // buttons the box offered
    bool windowVisible = false; // the main window was already on screen
};

class WindowRun {
public:
    // An empty baseUrl means an offline window. A documents folder passed in stays the caller's
    // and outlives this object; otherwise a temporary one is made and deleted with it.
    explicit WindowRun(const QString &baseUrl, const QString &documents = QString())
    {
        if (documents.isEmpty()) {
            folder = std::make_unique<QTemporaryDir>();
            docs = folder->path();
        } else {
            docs = documents;
        }
        QFile base(docs + QStringLiteral("/hdfilm.dat"));
        if (!base.exists() && base.open(QIODevice::WriteOnly))
            base.close();
        config.documentsFolder = docs;
        config.dataFolder = data.path();
        config.programFolder = program.path();
        config.baseUrl = baseUrl;
        config.offline = baseUrl.isEmpty();
        window = std::make_unique<CMainDlg>(config);
        window->workflows().timeouts.starWorkerDelayMs = 0;
        // The hooks capture this, so the object must stay at its address while the window lives.
        window->messageBoxes().setAnswerHook([this](QMessageBox &box) {
            ShownMessage m{box.windowTitle(), box.text(), int(box.buttons().size()), window->isVisible()};
            messages.append(m);
            if (!grabNextBox.isEmpty()) {
                box.adjustSize();
                box.grab().save(grabNextBox);
                // Cleared after use, so one request gives one picture.
                grabNextBox.clear();
            }
            // A box with several buttons is treated as a question; one with a single button gets
            // Ok.
            if (box.buttons().size() > 1)
                return yesNoAnswer;
            return MessageAnswer::Ok;
        });
        // The password dialog answers from the test unless a test wants the
        // real one.
        window->setPasswordHook([this](bool askOld) {
            passwordAsks.append(askOld);
            return PasswordDialogResult{};
        });
        window->setBrowserHook([this](const QString &url) { browserPages.append(url); });
        QObject::connect(window.get(), &CMainDlg::finished, [this](int code) { finishedWith = code; });
    }

    // Starts, shows and waits for the first applied filter.
    bool startAndWait(QSize size = QSize(1280, 800), int timeoutMs = 60000)
    {
        window->resize(size);
        window->start();
        window->show();
        return waitSelecting(timeoutMs);
    }
    bool waitSelecting(int timeoutMs = 60000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            // Ready means all three at once: films in the list, no progress shown and no worker
            // running. An empty list therefore ends in a timeout.
            if (window->state().filmList().GetItemCount() > 0 && !window->state().controls().progressVisible() &&
                window->workers().runningCount() == 0)
                return true;
            QTest::qWait(20);
        }
        return false;
    }

    CListImpl *films() const { return window->list(ctl::FilmList); }
    MainState &state() const { return window->state(); }
    template <class T>
    T *ctl(int id) const
    {
        // Gives null when the control is not a T.
        return qobject_cast<T *>(window->control(id));
    }
    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(10);
        }
        // Idle work is run by hand, after the pending events have been handled.
        window->runIdle();
    }
    // Ticks row by clicking its check box cell.
    void tickRow(int row)
    {
        CListImpl *list = films();
        list->EnsureVisible(row);
        // Scrolling moves the cells, so the rectangle is read only after it has settled.
        settle();
        const QRect cell = list->CellRect(row, 0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        settle();
    }
    void shot(const QString &name)
    {
        settle();
        window->grab().save(QStringLiteral(CORVALA_BINARY_DIR "/screenshots/mainwindow_%1.png").arg(name));
    }

    std::unique_ptr<QTemporaryDir> folder;
    QString docs;
    QTemporaryDir data, program;
    MainConfig config;
    // Declared after the folders, so it is destroyed before they are deleted.
    std::unique_ptr<CMainDlg> window;
    QList<ShownMessage> messages;
    MessageAnswer yesNoAnswer = MessageAnswer::Yes;
    QString grabNextBox;
    // Stays -1 until the window emits finished.
    int finishedWith = -1;
    QList<bool> passwordAsks;
    QStringList browserPages;
};

} // namespace corvala::testing
