#pragma once
// Where this run keeps its files and which shop it talks to: the user's
// documents folder (or CORVALA_DOCUMENTS_DIR), the per-user data folder, and
// the shop host of the build (or CORVALA_SHOP_HOST, "host" or "host:port").
#include <QProcessEnvironment>
#include <QString>

namespace corvala {

struct RunSettings {
    QString documentsFolder;
    QString dataFolder;
    QString programFolder;
    QString shopHost;

    // Reads the environment and the desktop's folders and creates the two
    // folders when missing. defaultShopHost is the build's, used when the
    // environment names none. error is set (and false returned) when a folder
    // cannot be created.
    static bool load(const QProcessEnvironment &env, const QString &defaultShopHost, RunSettings *out, QString *error);
};

// True for "host" or "host:port" without scheme, path, user part or spaces.
bool isValidShopHost(const QString &host);

// The catalogue load needs a base catalogue file, which an installer would
// place beside the program. Nothing installs one on this platform, so a first
// start writes the empty one when neither the documents folder nor the
// program folder (whose files the start moves over) has it. False only when
// the file was missing and could not be written.
bool ensureBaseCatalogue(const QString &documentsFolder, const QString &programFolder);

} // namespace corvala
