#pragma once

#include "core/mainwindow/ui_port.h"

#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>

#include <functional>

namespace corvala {

// A UiPort for tests: records every call in order and answers message boxes
// and the password dialog from queues the test fills beforehand.
class FakeUiPort : public UiPort {
public:
    struct Message {
        QString caption;
        QString text;
        MessageButtons buttons = MessageButtons::Ok;
    };

    // Every call as one line, e.g. "messageBox|caption|text", "setWindowTitle|t",
    // "navigateSidePage|0|about:blank", "closeWindow|2", "saveDialogData".
    QStringList calls;
    QList<Message> messages;
    QStringList titles;
    QStringList browserUrls;
    QStringList detailUrls;
    QList<QPair<SidePage, QString>> sidePages;
    QList<int> closedWith;
    int searchDialogsOpened = 0;

    // Answers for Yes/No boxes, taken in order; when empty, defaultAnswer.
    QQueue<MessageAnswer> answers;
    MessageAnswer defaultAnswer = MessageAnswer::Yes;
    QQueue<PasswordDialogResult> passwordResults;
    // The list dialog: what it was opened with, and what it hands back (the
    // draft it was given, not accepted, when the test set nothing).
    QList<ListImportDraft> listDialogDrafts;
    std::function<ListImportOutcome(const ListImportDraft &)> onListImportDialog;
    // The save-file chooser: the paths it proposed and the path it answers
    // (empty: cancelled).
    QStringList proposedSavePaths;
    QString savePathAnswer;

    // Run on saveDialogData(), so a test can play the user typing into the
    // controls just before the core reads them into the dialog data.
    std::function<void(DialogData &)> onSaveDialogData;
    std::function<void(const DialogData &)> onLoadDialogData;

    MessageAnswer messageBox(const QString &caption, const QString &text,
                             MessageButtons buttons = MessageButtons::Ok) override
    {
        calls << QStringLiteral("messageBox|%1|%2").arg(caption, text);
        messages.append({caption, text, buttons});
        if (buttons == MessageButtons::Ok)
            return MessageAnswer::Ok;
        if (!answers.isEmpty())
            return answers.dequeue();
        return defaultAnswer;
    }
    void saveDialogData(DialogData &data) override
    {
        calls << QStringLiteral("saveDialogData");
        if (onSaveDialogData)
            onSaveDialogData(data);
    }
    void loadDialogData(const DialogData &data) override
    {
        calls << QStringLiteral("loadDialogData");
        if (onLoadDialogData)
            onLoadDialogData(data);
    }
    void setWindowTitle(const QString &title) override
    {
        calls << QStringLiteral("setWindowTitle|%1").arg(title);
        titles << title;
    }
    void closeWindow(int exitCode) override
    {
        calls << QStringLiteral("closeWindow|%1").arg(exitCode);
        closedWith << exitCode;
    }
    PasswordDialogResult openPasswordDialog(bool askOldPassword) override
    {
        calls << QStringLiteral("openPasswordDialog|%1").arg(askOldPassword ? 1 : 0);
        if (passwordResults.isEmpty())
            return {};
        return passwordResults.dequeue();
    }
    void openSearchOptionsDialog() override
    {
        calls << QStringLiteral("openSearchOptionsDialog");
        ++searchDialogsOpened;
    }
    ListImportOutcome openListImportDialog(const ListImportDraft &draft) override
    {
        calls << QStringLiteral("openListImportDialog");
        listDialogDrafts << draft;
        if (onListImportDialog)
            return onListImportDialog(draft);
        ListImportOutcome outcome;
        outcome.draft = draft;
        return outcome;
    }
    QString chooseListSaveFile(const QString &proposedPath) override
    {
        calls << QStringLiteral("chooseListSaveFile|%1").arg(proposedPath);
        proposedSavePaths << proposedPath;
        return savePathAnswer;
    }
    void openInBrowser(const QString &url) override
    {
        calls << QStringLiteral("openInBrowser|%1").arg(url);
        browserUrls << url;
    }
    void navigateDetailPane(const QString &url) override
    {
        calls << QStringLiteral("navigateDetailPane|%1").arg(url);
        detailUrls << url;
    }
    void navigateSidePage(SidePage page, const QString &url) override
    {
        calls << QStringLiteral("navigateSidePage|%1|%2").arg(int(page)).arg(url);
        sidePages.append({page, url});
    }

    // Messages shown since the last call, then forgotten.
    QList<Message> takeMessages()
    {
        QList<Message> out;
        out.swap(messages);
        return out;
    }
};

} // namespace corvala
