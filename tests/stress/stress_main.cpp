// Writer and checker for scripts/stress.
//
//   corvala_stress write FOLDER   rewrites the program's files in FOLDER, one
//                                 generation after the other, until killed
//   corvala_stress check FOLDER   exits 0 when every file holds one whole
//                                 generation and a start-up read succeeds
//   corvala_stress refresh FOLDER URL
//                                 starts the program's window state on FOLDER
//                                 against the shop server at URL again and
//                                 again, the server changing a few films
//                                 before each start, so that every start
//                                 refreshes the catalogue and star caches and
//                                 the settings, until killed
//   corvala_stress check-refresh FOLDER
//                                 exits 0 when the caches and settings a
//                                 killed refresh left are whole and load
//
// Each generation writes, through the program's own writers, the settings
// file, a personal record and a local order file (one atomic replacement
// each, a set of keys saved together) and both cache files (written to a
// temporary file and renamed when complete). A kill at any moment may leave
// each file at the old or the new generation, never between.
#include "core/catalogue/catalogue_cache.h"
#include "core/catalogue/film_line.h"
#include "core/catalogue/film_record.h"
#include "core/catalogue/star_cache.h"
#include "core/catalogue/version_list.h"
#include "core/exchange/http_client.h"
#include "core/exchange/worker_host.h"
#include "core/mainwindow/main_state.h"
#include "core/shell/ini_file.h"
#include "core/shell/settings_file.h"
#include "core/shell/stale_temp_files.h"
#include "core/shell/startup_settings.h"
#include "core/workflows/main_controller.h"
#include "core/workflows/workflow_context.h"
#include "support/fake_ui_port.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cstdio>
#include <functional>
#include <set>
#include <vector>

using namespace corvala;

namespace {

constexpr int kKeys = 12;
constexpr int kFilms = 2000;
constexpr int kStars = 1000;

const QStringList &iniFiles()
{
    static const QStringList names{QStringLiteral("hdconfig.ini"), QStringLiteral("rudavur(580927).txt"),
                                   QStringLiteral("A20260001(买家).txt")};
    return names;
}

QString keyValue(int generation, int key)
{
    // Long enough that a write takes a while; the generation leads.
    return QStringLiteral("%1-%2-").arg(generation).arg(key) + QString(200, QChar(u'影'));
}

FilmRecord film(int id, int generation)
{
    FilmRecord f;
    f.id = id;
    f.version = generation;
    f.setCategory(QStringLiteral("剧情"));
    f.setEnglishName(QStringLiteral("Film %1").arg(id));
    f.setChineseName(QStringLiteral("电影%1").arg(id));
    f.setImdbScore(QStringLiteral("7.5"));
    f.setPopularity(QStringLiteral("12"));
    f.setReleaseDate(QStringLiteral("2010-07-16"));
    f.setSizeGb(QStringLiteral("08.50"));
    f.setFormat(QStringLiteral("MKV 1080P DTS"));
    f.setSubtitles(QStringLiteral("中文"));
    f.setUpdateDate(QStringLiteral("2026-01-01"));
    return f;
}

int currentGeneration(const QString &folder)
{
    return IniFile::readInt(QDir(folder).filePath(iniFiles().first()), QStringLiteral("STRESS"), QStringLiteral("K0"),
                            0);
}

int write(const QString &folder)
{
    QDir().mkpath(folder);
    const QDir dir(folder);
    for (int generation = currentGeneration(folder) + 1;; ++generation) {
        for (const QString &name : iniFiles()) {
            QList<IniChange> changes;
            for (int k = 0; k < kKeys; ++k)
                changes.append({QStringLiteral("STRESS"), QStringLiteral("K%1").arg(k), keyValue(generation, k)});
            if (!IniFile::writeStrings(dir.filePath(name), changes))
                return 2;
        }
        CacheFileWriter films(dir.filePath(QString::fromUtf16(kUpdateCatalogueFile)));
        for (int id = 1; id <= kFilms; ++id)
            films.write(formatFilmLine(film(id, generation)));
        if (!films.commit())
            return 2;
        CacheFileWriter stars(dir.filePath(QString::fromUtf16(kStarCacheFile)));
        for (int id = 1; id <= kStars; ++id)
            stars.write(
                formatStarLine(id, StarRecord{generation, QStringLiteral("演员%1 %2").arg(id).arg(generation)}));
        if (!stars.commit())
            return 2;
    }
}

bool fail(const QString &what)
{
    std::fprintf(stderr, "stress check: %s\n", qPrintable(what));
    return false;
}

// A settings file a refresh wrote: one whole UTF-16LE file with its mark.
bool checkIniWhole(const QString &path)
{
    if (!QFile::exists(path))
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(path + QStringLiteral(": unreadable"));
    const QByteArray bytes = file.readAll();
    if (!bytes.startsWith("\xFF\xFE") || bytes.size() % 2 != 0)
        return fail(path + QStringLiteral(": not a whole UTF-16LE file"));
    return true;
}

bool checkIni(const QString &path)
{
    if (!QFile::exists(path))
        return true; // killed before its first write
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(path + QStringLiteral(": unreadable"));
    const QByteArray bytes = file.readAll();
    if (!bytes.startsWith("\xFF\xFE") || bytes.size() % 2 != 0)
        return fail(path + QStringLiteral(": not a whole UTF-16LE file"));
    const QString first =
        IniFile::readString(path, QStringLiteral("STRESS"), QStringLiteral("K0"), QString(), IniFile::kLongBuffer);
    const int generation = first.section(u'-', 0, 0).toInt();
    if (generation <= 0)
        return fail(path + QStringLiteral(": no generation"));
    for (int k = 0; k < kKeys; ++k) {
        const QString value = IniFile::readString(path, QStringLiteral("STRESS"), QStringLiteral("K%1").arg(k),
                                                  QString(), IniFile::kLongBuffer);
        if (value != keyValue(generation, k))
            return fail(path + QStringLiteral(": key %1 is not of generation %2").arg(k).arg(generation));
    }
    return true;
}

bool checkLines(const QString &path, int expectedLines, const std::function<int(const QString &)> &generationOf)
{
    if (!QFile::exists(path))
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(path + QStringLiteral(": unreadable"));
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    if (!bytes.endsWith("\r\n"))
        return fail(path + QStringLiteral(": cut short"));
    const QList<QByteArray> lines = bytes.chopped(2).split('\n');
    if (lines.size() != expectedLines)
        return fail(path + QStringLiteral(": %1 lines").arg(lines.size()));
    int generation = -1;
    for (const QByteArray &line : lines) {
        const int g = generationOf(QString::fromUtf8(line));
        if (g <= 0 || (generation >= 0 && g != generation))
            return fail(path + QStringLiteral(": lines of different generations"));
        generation = g;
    }
    return true;
}

int check(const QString &folder)
{
    const QDir dir(folder);
    bool ok = true;
    for (const QString &name : iniFiles())
        ok = checkIni(dir.filePath(name)) && ok;
    ok = checkLines(dir.filePath(QString::fromUtf16(kUpdateCatalogueFile)), kFilms,
                    [](const QString &line) {
                        const auto f = parseFilmLine(line, kFilmColumns);
                        return f ? f->version : -1;
                    }) &&
         ok;
    ok = checkLines(dir.filePath(QString::fromUtf16(kStarCacheFile)), kStars,
                    [](const QString &line) { return line.section(u'|', 1, 1).toInt(); }) &&
         ok;

    // The program starts normally: the start-up read works and clears the
    // killed writer's temporary files, and the caches load.
    SettingsFile settings;
    StartupOptions options;
    options.documentsFolder = folder;
    const StartupSettings s = loadStartupSettings(settings, options);
    if (s.settingsPath != dir.filePath(QStringLiteral("hdconfig.ini")))
        ok = fail(QStringLiteral("start-up read"));
    for (const QString &name : dir.entryList(QDir::Files))
        if (isOwnTemporaryFileName(name))
            ok = fail(name + QStringLiteral(": temporary file left after start-up"));
    FilmCatalogue catalogue;
    for (int id = 1; id <= kStars; ++id)
        catalogue.insert(film(id, 1));
    const StarCacheReadResult stars = readStarCache(dir.filePath(QString::fromUtf16(kStarCacheFile)), catalogue);
    if (stars.opened && stars.filmsUpdated != kStars)
        ok = fail(QStringLiteral("star cache: %1 films read").arg(stars.filmsUpdated));
    return ok ? 0 : 1;
}

// --- a catalogue refresh in progress -------------------------------------------

int refresh(const QString &folder, const QString &baseUrl)
{
    QDir().mkpath(folder);
    HttpClient http;
    const HttpResult list = http.get(baseUrl + QStringLiteral("/tool/hdfilmver.txt"), 60000);
    if (!list.ok || list.status != 200)
        return 2;
    const std::set<int> idSet = parseVersionList(list.body).ids;
    const std::vector<int> ids(idSet.begin(), idSet.end());
    if (ids.empty())
        return 2;
    // The base catalogue the installation puts beside the caches (empty).
    QFile base(QDir(folder).filePath(QString::fromUtf16(kBaseCatalogueFile)));
    if (!base.exists() && !base.open(QIODevice::WriteOnly))
        return 2;
    base.close();
    for (quint32 round = QRandomGenerator::global()->generate();; ++round) {
        // A few films changed on the server: the start fetches exactly those
        // and rewrites the whole catalogue cache, then the stars.
        QStringList changed;
        for (int i = 0; i < 40; ++i)
            changed << QString::number(ids[(round * 7919u + quint32(i) * 104729u) % ids.size()]);
        http.post(baseUrl + QStringLiteral("/_control/film/bump?ids=") + changed.join(QLatin1Char(',')), QByteArray(),
                  "application/x-www-form-urlencoded", 60000);

        FakeUiPort ui;
        ui.defaultAnswer = MessageAnswer::No; // no upgrade
        MainConfig config;
        config.documentsFolder = folder;
        config.programFolder = folder;
        config.baseUrl = baseUrl;
        MainState state(config, ui);
        WorkerHost host(&state, true);
        WorkflowContext ctx(state, host);
        ctx.timeouts.starWorkerDelayMs = 0;
        ctx.launchUpgrader = [](const QString &, const QString &, const QStringList &) { return false; };
        MainController controller(ctx);
        controller.start();
        host.joinAll();
        for (const auto &m : ui.messages)
            std::fprintf(stderr, "stress refresh: %s\n", qPrintable(m.caption));
        if (state.run().offline)
            return 2; // the server did not answer: nothing was refreshed
    }
}

// A cache file of whole lines, each accepted by parse; the number of lines.
int wholeLines(const QString &path, const std::function<bool(const QString &)> &parse)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    if (bytes.isEmpty())
        return 0;
    if (!bytes.endsWith("\r\n"))
        return -1;
    int count = 0;
    for (const QByteArray &line : bytes.chopped(2).split('\n')) {
        QByteArray text = line;
        if (text.endsWith('\r'))
            text.chop(1);
        if (!parse(QString::fromUtf8(text)))
            return -1;
        ++count;
    }
    return count;
}

int checkRefresh(const QString &folder)
{
    const QDir dir(folder);
    bool ok = checkIniWhole(dir.filePath(QStringLiteral("hdconfig.ini")));
    const QString films = dir.filePath(QString::fromUtf16(kUpdateCatalogueFile));
    std::set<int> filmIds;
    if (QFile::exists(films)) {
        const int lines = wholeLines(films, [&](const QString &line) {
            const auto f = parseFilmLine(line, kFilmColumns);
            return f && filmIds.insert(f->id).second;
        });
        if (lines <= 0)
            ok = fail(films + QStringLiteral(": torn, or a line that does not parse"));
        else if (QFileInfo(films).size() < kMinWrittenCatalogueBytes)
            ok = fail(films + QStringLiteral(": under the size a refresh keeps"));
    }
    const QString stars = dir.filePath(QString::fromUtf16(kStarCacheFile));
    if (QFile::exists(stars) && wholeLines(stars, [](const QString &line) {
                                    return line.count(u'|') >= 2 && line.section(u'|', 0, 0).toInt() > 0;
                                }) < 0)
        ok = fail(stars + QStringLiteral(": torn"));

    // The program starts normally on what is left: settings, temporary files
    // cleared, and every film of the cache file loaded.
    SettingsFile settings;
    StartupOptions options;
    options.documentsFolder = folder;
    loadStartupSettings(settings, options);
    for (const QString &name : dir.entryList(QDir::Files))
        if (isOwnTemporaryFileName(name))
            ok = fail(name + QStringLiteral(": temporary file left after start-up"));
    if (QFile::exists(films)) {
        FilmCatalogue catalogue;
        QStringList titles;
        const CatalogueFileResult read = readCatalogueFile(films, true, true, catalogue, titles);
        if (read.status != CatalogueFileStatus::Loaded || read.linesSkipped != 0 ||
            read.filmsAdded != int(filmIds.size()))
            ok = fail(films + QStringLiteral(": %1 films loaded of %2").arg(read.filmsAdded).arg(filmIds.size()));
    }
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "refresh") == 0)
        return refresh(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc != 3) {
        std::fprintf(stderr, "usage: corvala_stress write|check|check-refresh FOLDER\n"
                             "       corvala_stress refresh FOLDER URL\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[2]);
    if (qstrcmp(argv[1], "check-refresh") == 0)
        return checkRefresh(folder);
    if (qstrcmp(argv[1], "write") == 0)
        return write(folder);
    if (qstrcmp(argv[1], "check") == 0)
        return check(folder);
    return 2;
}
