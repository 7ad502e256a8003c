#pragma once
// Qt's own texts (the standard buttons, the file and colour dialogs, the
// context menus of edit fields) in Simplified Chinese. The program speaks
// Chinese whatever the system's locale, so Qt's part must as well; the
// catalogues come from the distribution (Debian: qt6-translations-l10n).

#include <QString>

class QTranslator;

namespace corvala {

// The folder Qt's translation catalogues are installed in.
QString qtTranslationsFolder();

// Loads Qt's zh_CN catalogue from folder (qtTranslationsFolder() when empty)
// into translator. False when no catalogue could be loaded; the program then
// runs with Qt's English texts.
bool loadQtChineseTranslations(QTranslator &translator, const QString &folder = QString());

} // namespace corvala
