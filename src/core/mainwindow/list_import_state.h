#pragma once

#include <QList>
#include <QString>

#include <set>

namespace corvala {

// What the customer last had in the list dialog, kept for the run so that
// closing the dialog without importing loses nothing: the text as typed,
// pasted or read from a file, whether that text is a CSV file's (its columns
// then count), the file it came from, and per line of the last matching the
// film chosen and whether it was ticked.
struct ListImportDraft {
    struct RowChoice {
        int film = 0; // 0: nothing chosen
        bool ticked = false;

        bool operator==(const RowChoice &) const = default;
    };

    QString text;
    bool csv = false;
    QString sourcePath; // empty when typed or pasted
    // The choices of the rows the text gave when the dialog closed; they are
    // shown again only while the text is the same.
    QString matchedText;
    QList<RowChoice> choices;

    bool operator==(const ListImportDraft &) const = default;
};

// The list part of the window state: the dialog's draft, and the films the
// last imported list named, which the filter entry of imported films shows.
struct ListImportPart {
    ListImportDraft draft;
    std::set<int> shownFilms;
};

} // namespace corvala
