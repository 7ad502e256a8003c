#pragma once

// A MainState over a temporary documents folder with a recording UiPort,
// plus helpers that write the data files a real installation holds.

#include "core/catalogue/film_line.h"
#include "core/catalogue/film_record.h"
#include "core/catalogue/filter_definitions.h"
#include "core/exchange/worker_host.h"
#include "core/mainwindow/main_state.h"
#include "core/selection/film_filter.h"
#include "core/shell/settings_file.h"
#include "core/workflows/main_controller.h"
#include "core/workflows/workflow_context.h"
#include "support/core_stack.h"
#include "support/fake_ui_port.h"
#include "support/film_list_rows.h"
#include "support/state_access.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <set>

namespace corvala::testing {

struct FilmSpec {
    int id = 0;
    QString chineseName = {};
    QString category = {};
    QString englishName = {};
    QString format = {};
    QString sizeGb = QStringLiteral("04.00");
    QString updateDate = QStringLiteral("2020-01-01");
    QString popularity = QStringLiteral("10");
    QString starText = {};
};

inline FilmRecord makeFilm(const FilmSpec &s)
{
    FilmRecord f;
    f.id = s.id;
    f.version = 1;
    f.setChineseName(s.chineseName.isEmpty() ? QStringLiteral("影片%1").arg(s.id) : s.chineseName);
    f.setCategory(s.category.isEmpty() ? QStringLiteral("剧情") : s.category);
    f.setEnglishName(s.englishName.isEmpty() ? QStringLiteral("Film %1").arg(s.id) : s.englishName);
    f.setFormat(s.format.isEmpty() ? QStringLiteral("MKV 1080P") : s.format);
    f.setImdbScore(QStringLiteral("7.5"));
    f.setPopularity(s.popularity);
    f.setReleaseDate(QStringLiteral("2010-07-16"));
    f.setSizeGb(s.sizeGb);
    f.setSubtitles(QStringLiteral("中文"));
    f.setUpdateDate(s.updateDate);
    f.star.starVersion = s.starText.isEmpty() ? 0 : 1;
    f.star.starText = s.starText;
    return f;
}

// A cache file as the refresh writes it: UTF-8 with BOM, CR LF.
inline void writeCacheFile(const QString &path, const QList<FilmRecord> &films, bool bom = true)
{
    QByteArray bytes;
    if (bom)
        bytes += "\xEF\xBB\xBF";
    for (const FilmRecord &f : films) {
        QString line = formatFilmLine(f);
        line.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        bytes += line.toUtf8();
    }
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

// Browsing an order of these films: the browsing mode on, the films
// selected in the draft and in the catalogue, and the filter of the selected
// films applied, so that the list shows the order's films.
inline void browseOrderOf(MainState &s, const std::set<int> &ids)
{
    s.setOrderBrowsing(true);
    testing::arrange(s).draft.selected = ids;
    for (auto &[id, f] : s.editCatalogue())
        f.selected = ids.count(id) ? 1 : 0;
    s.filterCombo().setCurrentIndex(kFilterSelectedFilms);
    applyFilter(s);
}

class StateFixture {
public:
    explicit StateFixture(bool offline = true, int proxyId = 800001)
    {
        config.documentsFolder = docs.path();
        config.programFolder = program.path();
        config.offline = offline;
        config.baseUrl = offline ? QString() : QStringLiteral("https://shop.example");
        config.proxyId = proxyId;
    }

    QString docFile(const QString &name) const { return docs.filePath(name); }

    // The state and its controller; workers run at once on the test's thread,
    // and an online start runs no handshake unless a test sets one.
    void make() { buildCore(config, ui, state, host, context, controller); }

    // The window's start sequence.
    void start() { controller->start(); }

    // hdconfig.ini with disk types and server filters.
    void writeSettings(const QStringList &diskTypes, const QList<FilterDef> &filters = {},
                       const QString &lastUpdate = QStringLiteral("2026-12-01"))
    {
        const SettingsFile s(docFile(QStringLiteral("hdconfig.ini")));
        s.writeText(u"BASE_CFG", QStringView(u"LAST_UP"), QStringView(lastUpdate));
        s.writeInt(u"HD_TYPE_INFO", u"COUNT", int(diskTypes.size()));
        for (int i = 0; i < diskTypes.size(); ++i)
            s.writeText(u"HD_TYPE_INFO", QStringView(settings::hdTypeKey(i + 1)), QStringView(diskTypes.at(i)));
        s.writeInt(u"FILTER_SET", u"COUNT", int(filters.size()));
        for (int i = 0; i < filters.size(); ++i) {
            QStringList ids;
            for (int id : filters.at(i).ids)
                ids << QString::number(id);
            const QString line = filters.at(i).name + QLatin1Char('|') + ids.join(QLatin1Char(','));
            s.writeText(u"FILTER_SET", QStringView(settings::filterKey(i + 1)), QStringView(line));
        }
    }

    // The record used before any member logged in.
    QString personalPath() const { return docFile(QStringLiteral("rudavur(580927).txt")); }

    void writePersonal(const QString &section, const QString &key, const QString &value)
    {
        const SettingsFile s(personalPath());
        s.writeText(section, QStringView(key), QStringView(value));
    }

    QTemporaryDir docs;
    QTemporaryDir program;
    MainConfig config;
    FakeUiPort ui;
    std::unique_ptr<MainState> state;
    std::unique_ptr<WorkerHost> host;
    std::unique_ptr<WorkflowContext> context;
    std::unique_ptr<MainController> controller;
};

} // namespace corvala::testing
