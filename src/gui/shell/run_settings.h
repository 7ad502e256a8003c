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
  // folders when missing. error is set (and false returned) when a folder
  // cannot be created.
  static bool load(const QProcessEnvironment &env, RunSettings *out, QString *error);
};

// True for "host" or "host:port" without scheme, path, user part or spaces.
bool isValidShopHost(const QString &host);

} // namespace corvala
