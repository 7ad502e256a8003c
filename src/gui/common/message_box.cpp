#include "gui/common/message_box.h"

#include "core/exchange/exchange_log.h"
#include "gui/common/app_icon.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

#include <memory>

namespace corvala {

namespace {

// Room a title bar takes besides its text: the window icon, the close box
// and the frame's margins.
constexpr int kTitleBarExtras = 96;

} // namespace

QtMessageBox::QtMessageBox(QWidget *owner) : m_owner(owner) {}

QMessageBox *QtMessageBox::build(const QString &caption, const QString &text, MessageButtons buttons, QWidget *owner)
{
    auto *box = new QMessageBox(owner);
    box->setWindowTitle(caption);
    // The texts are the program's own plain texts; a "<" in a server's
    // refusal must not be read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    box->setIcon(QMessageBox::NoIcon);
    box->setWindowIcon(appIcon());
    // A long caption over a short text ("【错误】会员支付失败！" over the
    // server's one-word refusal) would be cut off in a box sized for the text
    // alone: keep the box wide enough for the caption, its icon and the
    // title bar's buttons. A box without a caption gets the program's name
    // in its title bar from the window system, which must fit as well.
    if (auto *grid = qobject_cast<QGridLayout *>(box->layout())) {
        const QString shownTitle = caption.isEmpty() ? QCoreApplication::applicationName() : caption;
        const int captionWidth =
            QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(shownTitle);
        grid->addItem(new QSpacerItem(captionWidth + kTitleBarExtras, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    if (buttons == MessageButtons::YesNo) {
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box->button(QMessageBox::Yes)->setText(QStringLiteral("是"));
        box->button(QMessageBox::No)->setText(QStringLiteral("否"));
        box->setDefaultButton(QMessageBox::Yes);
        box->setEscapeButton(QMessageBox::No);
    } else {
        box->setStandardButtons(QMessageBox::Ok);
        box->button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
        box->setDefaultButton(QMessageBox::Ok);
        box->setEscapeButton(QMessageBox::Ok);
    }
    return box;
}

MessageAnswer QtMessageBox::answerOf(const QMessageBox &box, MessageButtons buttons)
{
    if (buttons == MessageButtons::Ok)
        return MessageAnswer::Ok;
    // A box closed without a button press (window manager, Esc without an
    // escape button) counts as No: nothing the user did not ask for happens.
    return box.clickedButton() == box.button(QMessageBox::Yes) ? MessageAnswer::Yes : MessageAnswer::No;
}

MessageAnswer QtMessageBox::ask(const QString &caption, const QString &text, MessageButtons buttons, QWidget *owner)
{
    if (const auto log = ExchangeLog::global())
        log->recordMessage(caption, text);
    QWidget *parent = owner ? owner : m_owner.data();
    if (m_hook) {
        std::unique_ptr<QMessageBox> box(build(caption, text, buttons, parent));
        const MessageAnswer answer = m_hook(*box);
        if (buttons == MessageButtons::Ok)
            return MessageAnswer::Ok;
        return answer == MessageAnswer::Yes ? MessageAnswer::Yes : MessageAnswer::No;
    }
    // The owner may go away while the box runs its own event loop (the
    // window closing under a worker's message); the parent then deletes the
    // box, so hold it weakly.
    QPointer<QMessageBox> box = build(caption, text, buttons, parent);
    box->exec();
    if (!box)
        return buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::No;
    const MessageAnswer answer = answerOf(*box, buttons);
    delete box.data();
    return answer;
}

} // namespace corvala
