#pragma once

// The program's message boxes on screen: modal, owned by a window, the caption
// and text exactly as the core gives them (many start or end with a line
// feed, which must stay visible as an empty line), and the standard buttons
// captioned in Chinese.

#include "core/mainwindow/ui_port.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QMessageBox;

namespace corvala {

class QtMessageBox {
public:
    // Answers a box instead of the user. The box is fully built (caption,
    // text, buttons) but never shown, so offscreen tests can look at it, grab
    // it and choose the answer.
    using AnswerHook = std::function<MessageAnswer(QMessageBox &box)>;

    explicit QtMessageBox(QWidget *owner = nullptr);

    // Shows the box modally over owner (the owner given at construction when
    // null) and returns the button pressed. Esc and the close box answer OK
    // in an OK box and No in a Yes/No box.
    MessageAnswer ask(const QString &caption, const QString &text, MessageButtons buttons = MessageButtons::Ok,
                      QWidget *owner = nullptr);

    void setOwner(QWidget *owner) { m_owner = owner; }
    void setAnswerHook(AnswerHook hook) { m_hook = std::move(hook); }
    bool hasAnswerHook() const { return bool(m_hook); }

    // Builds the box ask() would show (the caller owns it). Exposed so the
    // look can be checked without a running dialog.
    static QMessageBox *build(const QString &caption, const QString &text, MessageButtons buttons, QWidget *owner);

    // The answer a pressed button of a built box stands for.
    static MessageAnswer answerOf(const QMessageBox &box, MessageButtons buttons);

private:
    QPointer<QWidget> m_owner;
    AnswerHook m_hook;
};

} // namespace corvala
