#include "gui/shell/qt_translations.h"

#include <QLibraryInfo>
#include <QTranslator>

namespace corvala {

QString qtTranslationsFolder()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

bool loadQtChineseTranslations(QTranslator &translator, const QString &folder)
{
    const QString dir = folder.isEmpty() ? qtTranslationsFolder() : folder;
    // "qt_zh_CN" gathers the catalogues of all of Qt's modules; where a
    // distribution ships only the per-module files, qtbase holds the dialogs
    // and standard buttons.
    for (const QString &name : {QStringLiteral("qt_zh_CN"), QStringLiteral("qtbase_zh_CN")}) {
        if (translator.load(name, dir))
            return true;
    }
    return false;
}

} // namespace corvala
