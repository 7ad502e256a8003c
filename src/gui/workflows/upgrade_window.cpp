#include "gui/workflows/upgrade_window.h"

#include "core/exchange/exchange_log.h"
#include "core/workflows/upgrade_progress.h"
#include "gui/common/dialog_units.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvala {

UpgradeWindow::UpgradeWindow(const QString &targetDir, const upgrade::UpgradeSettings &settings, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_targetDir(targetDir),
      m_settings(settings), m_abort(std::make_shared<std::atomic_bool>(false))
{
    // Closing the window stops the download through this flag; a flag the
    // caller passed in keeps working as well.
    if (m_settings.http.abortFlag)
        m_abort = m_settings.http.abortFlag;
    m_settings.http.abortFlag = m_abort;

    setFont(QFont(QStringLiteral("宋体"), 9));
    setWindowTitle(QStringLiteral("Corvala"));
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    // The bar shows no text; a screen reader still says what it measures.
    m_bar->setAccessibleName(QStringLiteral("下载进度"));
    m_bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_bar);
    setFixedSize(templateSize());
}

UpgradeWindow::~UpgradeWindow()
{
    m_abort->store(true);
    if (m_worker.joinable())
        m_worker.join();
}

QSize UpgradeWindow::templateSize() const
{
    return DialogUnits(font()).size(330, 17);
}

void UpgradeWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    startDownload();
}

void UpgradeWindow::startDownload()
{
    if (m_started)
        return;
    m_started = true;
    m_worker = std::thread([this] {
        auto progress = [this](qint64 received, qint64 total) {
            // Runs on the worker; only the values travel to the window. The
            // window outlives the worker (its destructor joins), and events
            // still queued when it goes are dropped with it.
            const QString caption = upgrade::progressCaption(received, total);
            const int percent = upgrade::progressPercent(received, total);
            if (caption == m_lastCaption && percent == m_lastPercent)
                return;
            m_lastCaption = caption;
            m_lastPercent = percent;
            QMetaObject::invokeMethod(
                this, [this, received, total] { showProgress(received, total); }, Qt::QueuedConnection);
        };
        m_outcome = upgrade::runUpgradeDownload(m_targetDir, m_settings, progress);
        QMetaObject::invokeMethod(
            this, [this] { finishDownload(); }, Qt::QueuedConnection);
    });
}

void UpgradeWindow::showProgress(qint64 received, qint64 total)
{
    if (!m_worker.joinable())
        return;
    m_bar->setValue(upgrade::progressPercent(received, total));
    setWindowTitle(upgrade::progressCaption(received, total));
}

void UpgradeWindow::finishDownload()
{
    if (m_worker.joinable())
        m_worker.join();
    if (m_outcome.installed)
        setWindowTitle(upgrade::succeededCaption());
    else if (m_outcome.timedOut)
        setWindowTitle(upgrade::timedOutCaption());
    if (const auto log = ExchangeLog::global())
        log->recordMessage(windowTitle(), m_outcome.message);
    if (m_messageHook) {
        m_messageHook(this, QString(), m_outcome.message);
    } else {
        QMessageBox box(QMessageBox::NoIcon, QString(), m_outcome.message, QMessageBox::Ok, this);
        if (QAbstractButton *ok = box.button(QMessageBox::Ok))
            ok->setText(QStringLiteral("确定"));
        box.exec();
    }
    m_exitFlag = true;
    emit upgradeEnded(m_outcome.installed);
    done(kClosedResult);
}

void UpgradeWindow::reject()
{
    // The window has no close box; Esc must not leave a download running
    // into a half-written file behind a closed window.
    if (m_started && !m_exitFlag)
        return;
    QDialog::reject();
}

void UpgradeWindow::closeEvent(QCloseEvent *event)
{
    if (m_started && !m_exitFlag) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace corvala
