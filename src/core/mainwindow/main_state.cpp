/*
 * Keeps the main window's state apart from its widgets and runs the steps behind its buttons,
 * timers and server answers. The window's edits are read into m_data through the UiPort, decisions
 * are taken on the draft, catalogue, member and browsing parts, and results go back as control
 * settings, signals or message boxes. Server work comes in steps: a prepare or choose method
 * checks and sets state, a Url method gives the address, and an apply, merge or show method takes
 * the answer. Start-up order matters: initialise, then shop details, catalogue and personal
 * record, because the record is applied against the films, filters and disk sizes. While an order
 * is browsed the draft holds that order's films, so autosave and teardown leave the personal
 * record alone.
 */
#include "core/mainwindow/main_state.h"

#include "core/catalogue/catalogue_cache.h"
#include "core/catalogue/star_cache.h"
#include "core/common/password_digest.h"
#include "core/common/text_rules.h"
#include "core/listviews/film_list_view.h"
#include "core/listviews/history_list_view.h"
#include "core/mainwindow/card_gauge.h"
#include "core/mainwindow/ui_port.h"
#include "core/mainwindow/window_title.h"
#include "core/member/capacity.h"
#include "core/member/digest_protection.h"
#include "core/member/local_order_file.h"
#include "core/member/password_rules.h"
#include "core/shell/ini_file.h"
#include "core/shell/startup_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace corvala {

namespace {

const Rgb kDarkGreen{0, 100, 0};
const Rgb kGreen{0, 180, 0};

// The capacity figures are decimal amounts held in binary; a remainder that
// reads exactly 0.1 or 4.4 must count as exactly that.
constexpr double kFigureTolerance = 1e-9;

// The stored remainder of a gauge for a fill fraction p.
double remainderForFill(double p)
{
    // The gauge stores the unfilled share, so a fill of 0.8 gives 0.2. The ends are held at 0.01
    // and 0.99: a full gauge (1) gives 0.01 and an empty one (0) gives 0.99, so the stored value
    // does not reach 0 or 1.
    if (p > 0.99)
        return 0.01;
    if (p < 0.01)
        return 0.99;
    return 1.0 - p;
}

QString offlineMessage()
{
    return QStringLiteral(
        "现在工具显示得是本地缓存中的电影列表\n远程的电影列表可能比本地的更新\n您可以在检查网络后，重启Corvala\n"
        "也可以先选片后，再重启Corvala提交订单\n-----------------------------------------------------\n"
        "如果工具显示的更新日期是10天前的\n则表示您的本地的电影列表一定是旧的\n您可以联系我，手工取得最新的电影列表");
}

// The capacity gauge filled and coloured for the total against the usable
// capacity, keeping its caption.
GaugeState filledCapacityGauge(const ControlStore &controls, const SelectionView &view)
{
    // Both figures are parsed back from the shown texts, so the gauge agrees with what the
    // customer reads. The texts must therefore be set before this runs; computeCapacity writes
    // capacityText first for that reason. Signs are dropped.
    const double c = std::fabs(capacity::readBackGb(view.capacityText));
    const double t = std::fabs(capacity::readBackGb(view.totalText));
    GaugeState g = controls.gauge(ctl::CapacityGauge);
    g.remainder = capacity::gaugeSplit(t, c);
    g.end = capacity::gaugeColour(t, c);
    return g;
}

// Key of the n-th order in the personal record, counted from 1 and padded to two digits: 1 gives
// ORDER_01, 12 gives ORDER_12, and 100 simply grows to ORDER_100. Writers and storedOrderNumbers
// must share this form, or stored orders would not be found again.
QString orderKey(int n)
{
    return QStringLiteral("ORDER_%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString orderKeywordText(const QString &orderNumber)
{
    return QStringLiteral("定单号:%1").arg(orderNumber);
}

// Moves the record used before any login to the member's name. A rename
// keeps the file whole; when it cannot be renamed (another file system) the
// copy is made first and the old file removed only once the copy exists.
bool moveRecord(const QString &from, const QString &to)
{
    // QFile::rename does not overwrite, so this also fails when the target exists.
    // switchPersonalRecord comes here after finding no file under the member's name.
    if (QFile::rename(from, to))
        return true;
    if (!QFile::exists(from))
        return false;
    // The copy is made under a side name so that a half-written file never carries the member's
    // name. A leftover from an earlier try is removed first, because QFile::copy refuses an
    // existing target.
    const QString temp = to + QStringLiteral(".part");
    QFile::remove(temp);
    if (!QFile::copy(from, temp))
        return false;
    if (!QFile::rename(temp, to)) {
        QFile::remove(temp);
        return false;
    }
    QFile::remove(from);
    return true;
}

QString submissionFailureCaption()
{
    return QStringLiteral("【错误】定单提交失败！");
}

} // namespace

// Sets paths and wires signals but reads no stored settings: combos, gauges and the first window
// values come from initialise. The personal file starts on the default name; initialise and a
// login may point it elsewhere.
MainState::MainState(const MainConfig &config, UiPort &ui, QObject *parent)
    : QObject(parent), m_ui(ui), m_config(config), m_paths(config.baseUrl, config.proxyId, config.mainShopId),
      m_status(config.proxyId != config.mainShopId)
{
    m_run.offline = config.offline;
    m_filmList.SetRowSource(&m_filmRowSource);
    m_settings.setPath(documentsFile(config.documentsFolder, QStringLiteral("hdconfig.ini")));
    m_personalFile.setPath(documentsFile(config.documentsFolder, PersonalFile::defaultFileName()));
    m_data.keyword =
        QStringLiteral("输入 “类别|中文名|中文名首字母|英文名|分辨率|格式|国家|导演名|演员名” 之一皆可搜索！");
    connect(&m_status, &StatusTips::changed, this, &MainState::dataChanged);
    // The window shows every title the program sets.
    connect(&m_controls, &ControlStore::titleChanged, this,
            [this](const QString &title) { m_ui.setWindowTitle(title); });
    // Whether the fill button would do something depends on the rows shown,
    // their ticks, the total, the disks and the mode: any change asks again.
    const auto fillInputs = [this] { diskFillInputsChanged(); };
    // The handler drops the remembered answer and computes nothing, so a burst of row or tick
    // changes stays cheap. The answer counts as known again after setDiskFillEnabled.
    connect(this, &MainState::invalidated, this, fillInputs);
    connect(this, &MainState::totalTextChanged, this, fillInputs);
    connect(this, &MainState::orderBrowsingChanged, this, fillInputs);
    connect(&m_filmList, &CListCtrlData::layoutChanged, this, fillInputs);
    connect(&m_filmList, &CListCtrlData::checkChanged, this, fillInputs);
    // A login brings another member's films: what a fill did is no longer
    // the customer's last step.
    connect(this, &MainState::loginChanged, this, [this] {
        endDiskFillUndo();
        // Needed besides the call above, because endDiskFillUndo returns early when no undo is
        // pending and then leaves the remembered answer standing.
        diskFillInputsChanged();
    });
}

MainState::~MainState() = default;

// Maps a control id to its model. The pointer goes to a member of this object and must not outlive
// it; an id that is not one of the three combos gives nullptr, which callers have to test.
ComboModel *MainState::combo(int controlId)
{
    switch (controlId) {
    case ctl::FilterCombo:
        return &m_filterCombo;
    case ctl::DiskSizeCombo:
        return &m_diskSizeCombo;
    case ctl::DiskCountCombo:
        return &m_diskCountCombo;
    default:
        return nullptr;
    }
}

QString MainState::windowTitleFor(TitleMoment moment, const QString &memberName) const
{
    return mainWindowTitle(moment, m_shop.showShop != 0, m_shop.webUrl, m_versions.lastUpdate(), memberName);
}

// --- dialog data -------------------------------------------------------------------

template <typename Change>
void MainState::changeDialogData(Change &&change)
{
    // Until the window's first values are shown the controls hold nothing
    // worth reading back.
    if (m_controlsShown)
        m_ui.saveDialogData(m_data);
    // The window was read just before, so text typed since the last exchange survives. The change
    // then overrides just its own fields, and the whole set is written back to the window.
    change(m_data);
    loadDialogData();
}

// Moves data from the window into m_data. Unlike changeDialogData it does not test
// m_controlsShown, so a call before the first loadDialogData would replace the start values with
// whatever the unfilled controls hold.
void MainState::saveDialogData()
{
    m_ui.saveDialogData(m_data);
}

void MainState::loadDialogData()
{
    // From here on changeDialogData reads the window back before it changes anything. initialise
    // therefore fills m_data directly and calls this near its end.
    m_controlsShown = true;
    m_ui.loadDialogData(m_data);
}

void MainState::setKeyword(const QString &keyword)
{
    changeDialogData([&](DialogData &d) { d.keyword = keyword; });
}

void MainState::setShowWatched(int on)
{
    changeDialogData([&](DialogData &d) { d.showWatched = on; });
}

// --- parts of the window state ---------------------------------------------------

void MainState::setOffline(bool offline)
{
    // An equal value returns without a signal, so offlineChanged stands for a real switch. The
    // setters for the total, the upgrade exit and the server versions keep the same rule.
    if (m_run.offline == offline)
        return;
    m_run.offline = offline;
    emit offlineChanged(offline);
}

void MainState::setTotalText(const QString &text)
{
    if (m_selectionView.totalText == text)
        return;
    // Stored before the signal goes out, so that a listener asking back for the total sees the new
    // text.
    m_selectionView.totalText = text;
    emit totalTextChanged(text);
}

void MainState::setExitingForUpgrade(bool exiting)
{
    if (m_run.exitingForUpgrade == exiting)
        return;
    m_run.exitingForUpgrade = exiting;
    emit exitingForUpgradeChanged(exiting);
}

void MainState::setStarStepDone(bool done)
{
    m_run.starStepDone = done;
}

void MainState::setServerVersions(int progId, const VersionIds &server)
{
    if (m_versions.serverProgId == progId && m_versions.server == server)
        return;
    m_versions.serverProgId = progId;
    m_versions.server = server;
    emit serverVersionsChanged();
}

// Writes to the settings file and leaves m_versions.local as initialise read it, so comparisons
// during this run still see the values from the start.
void MainState::storeCatalogueVersion(int ypxxId, const QString &lastUpdate)
{
    m_settings.write(settings::kYpxxId, ypxxId);
    m_settings.write(settings::kLastUp, lastUpdate);
}

void MainState::storeStarVersion(int starId)
{
    m_settings.write(settings::kStarId, starId);
}

// --- selection ---------------------------------------------------------------------

bool MainState::addSelectedFilm(int id)
{
    // True when the id was not selected before. Just the id set changes: the film's own selected
    // flag and the total text are left to the caller.
    return m_draft.selected.insert(id).second;
}

bool MainState::removeSelectedFilm(int id)
{
    return m_draft.selected.erase(id) != 0;
}

void MainState::changeSelectedFilms(const std::vector<int> &removed, const std::vector<int> &added)
{
    std::set<int> &ids = m_draft.selected;
    // Equal sizes are taken to mean that the whole selection goes, which saves the single erasures
    // when all films are unticked. So removed must hold distinct ids that are selected: with 1 and
    // 2 selected, removing 1 and 2 clears the set in one step.
    if (removed.size() == ids.size()) {
        ids.clear();
    } else {
        for (int id : removed)
            ids.erase(id);
    }
    // Added after the removal, so an id named in both lists ends up selected.
    ids.insert(added.begin(), added.end());
}

void MainState::clearSelectionAndWatched()
{
    // Empties the id sets and also the flags in the film records that mirror them; clearing just
    // one side would leave ticks on screen with no film selected, or the reverse. Buyer texts and
    // disk choices in the draft stay.
    forgetDiskFill();
    m_draft.selected.clear();
    m_watched = WatchedSets{};
    for (auto &[id, film] : m_catalogue) {
        film.watched = 0;
        film.selected = 0;
    }
    setTotalText(QStringLiteral("0.0G"));
}

void MainState::setSearchOptionSet(std::set<int> ids)
{
    m_searchOptionSet = std::move(ids);
}

void MainState::setListImportDraft(ListImportDraft draft)
{
    m_listImport.draft = std::move(draft);
}

void MainState::setImportedFilms(std::set<int> ids)
{
    m_listImport.shownFilms = std::move(ids);
}

// There is no flag of its own for this: start-up counts as running while the progress timer does,
// from initialise until endInitialisation stops it.
bool MainState::initialising() const
{
    return m_controls.timerRunning(TIMER_PROGRESS);
}

double MainState::diskSizeGb(int index) const
{
    // The size is parsed from the label of the combo entry, so the answer depends on the shop's
    // disk types having been loaded into the combo.
    return capacity::diskSizeGb(m_diskSizeCombo.itemText(index));
}

void MainState::computeCapacity(int countIndex, int sizeIndex)
{
    // The choices go into the draft first, because usableCapacityGb reads them from there. The
    // capacity text comes next, since the gauge below parses it; in another order the gauge would
    // show the previous disks.
    m_draft.diskCountChoice = countIndex;
    m_draft.diskSizeChoice = sizeIndex;
    m_selectionView.capacityText = capacity::formatCapacity(usableCapacityGb());
    // Other disks: the last fill's undo would no longer give back what the
    // customer saw before it.
    endDiskFillUndo();
    // Asked for separately, because with no undo pending endDiskFillUndo returns without touching
    // the remembered answer, and a new capacity can change what a fill would do.
    diskFillInputsChanged();
    updateCapacityGauge();

    // The band is read, given its new caption and put back, which keeps its colours and split as
    // initialise set them.
    GaugeState band = m_controls.gauge(ctl::CapacityBand);
    band.caption = m_selectionView.capacityText;
    m_controls.setGauge(ctl::CapacityBand, band);
}

// Takes the choices from the combos, for when the customer may have changed them. refreshCapacity
// works the other way and uses the draft's choices, whatever the combos show.
void MainState::recomputeCapacity()
{
    computeCapacity(m_diskCountCombo.currentIndex(), m_diskSizeCombo.currentIndex());
}

// For callers that have just filled the draft. showOrderDetails uses it before the combos follow;
// reading the combos there would bring back the previous disks.
void MainState::refreshCapacity()
{
    computeCapacity(m_draft.diskCountChoice, m_draft.diskSizeChoice);
}

// Changes split and colour but leaves the caption, while updateCapacityGauge also writes the total
// into it.
void MainState::updateCapacityGaugeFill()
{
    m_controls.setGauge(ctl::CapacityGauge, filledCapacityGauge(m_controls, m_selectionView));
}

void MainState::updateCapacityGauge()
{
    GaugeState g = filledCapacityGauge(m_controls, m_selectionView);
    g.caption = m_selectionView.totalText;
    m_controls.setGauge(ctl::CapacityGauge, g);
}

double MainState::usableCapacityGb() const
{
    // The number of disks is the entry's text and not its index: initialise fills in 1 to 99, so
    // choice 2 reads "3" and means three disks.
    const double count = atofValue(m_diskCountCombo.itemText(m_draft.diskCountChoice));
    return capacity::usableCapacity(count, diskSizeGb(m_draft.diskSizeChoice));
}

double MainState::orderSizeGb() const
{
    return capacity::orderSizeGb(m_draft.diskCountChoice, diskSizeGb(m_draft.diskSizeChoice));
}

void MainState::filmListRebuilt()
{
    emit invalidated();
}

void MainState::recordDiskFill(const std::vector<int> &ids)
{
    // A film that a fill takes again belongs to the fill once more. If its by-hand mark stayed,
    // filledFilms would leave it out.
    if (!m_diskFill.byHandSince.empty())
        for (int id : ids)
            m_diskFill.byHandSince.erase(id);
    // filledOrder grows over several fills while undoIds holds the last one alone. After fills of
    // 4, 7 and then 9 the order is 4, 7, 9 and the undo covers 9. A fill that took nothing adds
    // nothing and withdraws the offer to undo.
    m_diskFill.filledOrder.insert(m_diskFill.filledOrder.end(), ids.begin(), ids.end());
    m_diskFill.undoIds = ids;
    m_diskFill.undoOffered = !ids.empty();
    m_diskFill.enabledKnown = false;
    m_controls.setCaption(ctl::FillButton,
                          m_diskFill.undoOffered ? QStringLiteral("撤销填满") : QStringLiteral("智能填满"));
}

void MainState::diskFillUndone()
{
    // The undo is offered for the last fill only, whose films end the list.
    std::vector<int> &order = m_diskFill.filledOrder;
    // With 4, 7, 9 in the order and 9 to undo, 4 and 7 remain. The minimum keeps the unsigned
    // subtraction from wrapping if the order is the shorter of the two. This must precede
    // endDiskFillUndo, which empties undoIds.
    order.resize(order.size() - std::min(order.size(), m_diskFill.undoIds.size()));
    endDiskFillUndo();
}

void MainState::endDiskFillUndo()
{
    if (!m_diskFill.undoOffered && m_diskFill.undoIds.empty())
        return;
    // The films stay in filledOrder: they still count as filled, and just the offer to take them
    // back in one step ends. The button returns to its fill caption.
    m_diskFill.undoIds.clear();
    m_diskFill.undoOffered = false;
    m_diskFill.enabledKnown = false;
    m_controls.setCaption(ctl::FillButton, QStringLiteral("智能填满"));
}

void MainState::tickOutsideDiskFill(int id)
{
    // A tick made by other means ends the undo even when id is 0, which stands for no particular
    // film. Before the first fill there is nothing to tell apart, so the id is not noted.
    endDiskFillUndo();
    if (id != 0 && !m_diskFill.filledOrder.empty())
        m_diskFill.byHandSince.insert(id);
}

std::vector<int> MainState::filledFilms() const
{
    // The later place of a film taken twice counts.
    std::vector<int> ids;
    if (m_diskFill.filledOrder.empty())
        return ids;
    ids.reserve(m_diskFill.filledOrder.size());
    std::unordered_set<int> seen;
    seen.reserve(m_diskFill.filledOrder.size());
    // Walks from the end so that the later place of a repeated film is met first: 4, 7, 4 collects
    // 4, 7, which the reversal turns into 7, 4. Films no longer selected, or ticked by hand since,
    // are passed over before they reach the seen set.
    for (auto it = m_diskFill.filledOrder.rbegin(); it != m_diskFill.filledOrder.rend(); ++it)
        if (m_draft.selected.count(*it) && !m_diskFill.byHandSince.count(*it) && seen.insert(*it).second)
            ids.push_back(*it);
    std::reverse(ids.begin(), ids.end());
    return ids;
}

// The caller works out the answer; this remembers it and shows it. It stays known until one of the
// inputs wired in the constructor, or a change to the fill itself, drops it.
void MainState::setDiskFillEnabled(bool enabled)
{
    m_diskFill.enabled = enabled;
    m_diskFill.enabledKnown = true;
    m_controls.setEnabled(ctl::FillButton, enabled);
}

void MainState::diskFillInputsChanged()
{
    m_diskFill.enabledKnown = false;
}

// Goes further than endDiskFillUndo: the whole history of fills is dropped. It belongs wherever
// the selection itself is replaced, since old fill ids could otherwise match films selected for
// another reason.
void MainState::forgetDiskFill()
{
    endDiskFillUndo();
    m_diskFill.byHandSince.clear();
    m_diskFill.filledOrder.clear();
    m_diskFill.enabledKnown = false;
}

void MainState::setFilterRule(std::function<void(MainState &)> rule)
{
    m_filterRule = std::move(rule);
}

// Does nothing until a rule has been set. The rule is handed this object, so it can read the
// filter choice, the keyword and the catalogue itself.
void MainState::refilter()
{
    if (m_filterRule)
        m_filterRule(*this);
}

// --- catalogue -----------------------------------------------------------------------

void MainState::addFetchedFilms(const std::map<int, FilmRecord> &films)
{
    for (const auto &[id, film] : films) {
        // A film already in the catalogue keeps its record with its flags and star text, and its
        // titles are not offered twice. To take a fresh record for it, dropFilms has to run first.
        if (m_catalogue.contains(id))
            continue;
        m_catalogue.insert(film);
        addFilmTitles(m_completion, film);
    }
}

void MainState::dropFilms(const std::vector<int> &ids)
{
    for (int id : ids)
        m_catalogue.erase(id);
}

void MainState::setStars(const std::map<int, StarRecord> &stars, bool skipEmpty)
{
    for (const auto &[id, star] : stars) {
        // Version 0 with no text means that nothing is known. With skipEmpty such an entry is
        // passed over, so it cannot wipe a star text the film already has. Ids missing from the
        // catalogue are ignored in both modes.
        if (skipEmpty && star.starVersion == 0 && star.starText.isEmpty())
            continue;
        if (FilmRecord *film = m_catalogue.find(id))
            film->star = star;
    }
}

// A copy by value, so it outlives a reload of the catalogue, after which restoreStars can put it
// back. A version of -1 left by markStarsStale differs from 0 and is kept as well.
std::map<int, StarRecord> MainState::starsKnown() const
{
    std::map<int, StarRecord> stars;
    for (const auto &[id, film] : m_catalogue)
        if (film.star.starVersion != 0 || !film.star.starText.isEmpty())
            stars.emplace(id, film.star);
    return stars;
}

void MainState::restoreStars(const std::map<int, StarRecord> &stars)
{
    // Only films at version 0 take the kept record; one that has since received a version, or is
    // marked stale with -1, is not overwritten.
    for (const auto &[id, star] : stars)
        if (FilmRecord *film = m_catalogue.find(id); film && film->star.starVersion == 0)
            film->star = star;
    // Films that had no record a moment ago (dropped to be fetched again, or
    // brought back by the reload) take their star text from the star cache,
    // as every film does at start-up: the star step does not run again.
    FilmCatalogue missing;
    for (const auto &[id, film] : m_catalogue)
        if (film.star.starVersion == 0 && film.star.starText.isEmpty()) {
            // The cache is read into a small side catalogue of blank records carrying just their
            // ids. Reading it into the real one could replace star texts that are newer than the
            // file.
            FilmRecord blank;
            blank.id = id;
            missing.insert(std::move(blank));
        }
    if (missing.empty())
        return;
    corvala::readStarCache(documentsFile(m_config.documentsFolder, QString::fromUtf16(kStarCacheFile)), missing);
    // Copies over only what the cache really had. The lookup needs no null test: these ids were
    // taken from m_catalogue above and nothing was erased in between.
    for (const auto &[id, film] : missing)
        if (film.star.starVersion != 0 || !film.star.starText.isEmpty())
            m_catalogue.find(id)->star = film.star;
}

// Changes the version and keeps the text. The value -1 also keeps restoreStars from treating the
// film as one without a record.
void MainState::markStarsStale(const std::vector<int> &ids)
{
    for (int id : ids)
        if (FilmRecord *film = m_catalogue.find(id))
            film->star.starVersion = -1;
}

void MainState::applyServerShopDetails(const ShopDetailsAnswer &answer, int baseId)
{
    using namespace settings;
    // The two parts of the answer are independent: one that did not come leaves the stored and
    // shown values as they are.
    if (answer.shop) {
        m_shop = *answer.shop;
        m_controls.setWindowTitle(windowTitleFor(TitleMoment::Loaded));
        // Stored as received (after the cut), in this order.
        for (const auto &[key, value] : answer.stored)
            m_settings.writeText(kShopInfo, key, QStringView(value));
    }
    if (answer.diskTypes) {
        // The old entries go first, so that a shorter list leaves no stale labels behind. The
        // count stays 0 until the labels are written, so a run cut short here does not leave a
        // count that promises missing entries.
        m_settings.removeSection(kHdTypeInfo);
        m_settings.write(kHdTypeCount, 0);
        int n = 0;
        for (const QString &label : *answer.diskTypes) {
            ++n;
            m_settings.writeText(kHdTypeInfo, QStringView(hdTypeKey(n)), QStringView(label));
            m_diskSizeCombo.addItem(label);
        }
        m_settings.write(kHdTypeCount, n);
        // Selects the last entry; a combo of three gives index 2, an empty one gives -1.
        m_diskSizeCombo.setCurrentIndex(m_diskSizeCombo.count() - 1);
    }
    applyContactFieldsRule();
    // Written after the details it stands for. If the run ends before this line, the old id is
    // still stored beside the unfinished details.
    m_settings.write(kBaseId, baseId);
}

void MainState::filterListUnreadable()
{
    // Clears the filters and the stored catalogue date, then closes. closeOnStartupFailure sets
    // the exit flag, so no half-started state is saved on the way out.
    m_serverFilters.clear();
    m_settings.remove(settings::kLastUp);
    closeOnStartupFailure(QStringLiteral("【温馨提示】Corvala初始化过滤选项出错！"),
                          QStringLiteral("请检查网络是否连通后，再重启Corvala！"));
}

void MainState::forgetBaseVersion()
{
    m_settings.remove(settings::kBaseId);
}

// --- member --------------------------------------------------------------------------

bool MainState::prepareLogin()
{
    closeDetailPane();
    // The login button also logs out. A false result means that no request may follow, whether
    // because the member was logged out just now or because there is no network.
    if (m_login.loggedIn) {
        logOut();
        return false;
    }
    saveDialogData();
    // loginUrl builds its address from these two fields, so they must be set before it is called.
    // The digest also stays in the member for later payment and password addresses.
    setMemberCredentials(m_data.cardNumber, passwordDigest(m_data.password));
    if (m_run.offline) {
        m_ui.messageBox(QStringLiteral("【错误】您当前网络不通,不能登录"),
                        QStringLiteral("\n请检查您的网络状况，然后重启Corvala,再进行登录！\n"));
        return false;
    }
    return true;
}

QString MainState::loginUrl() const
{
    return m_paths.memberInfo(m_login.member.cardNumber, m_login.member.passwordDigest, subCardPages());
}

void MainState::setMemberCredentials(const QString &cardNumber, const QString &passwordDigest)
{
    m_login.member.cardNumber = cardNumber;
    m_login.member.passwordDigest = passwordDigest;
}

void MainState::logIn(const MemberData &member)
{
    m_login.member = member;
    // The flag and the controls are settled before the signal, so listeners find a consistent
    // state. Setting a member while already logged in refreshes the data without a second signal.
    const bool changed = !m_login.loggedIn;
    m_login.loggedIn = true;
    setLoginControls(true);
    if (changed)
        emit loginChanged(true);
}

void MainState::logOut()
{
    // Just the card number and password edits are emptied; the buyer's texts typed so far are read
    // back from the window first and stay.
    changeDialogData([](DialogData &d) {
        d.cardNumber.clear();
        d.password.clear();
    });
    m_login.member.cardNumber.clear();
    // A figure is set instead of an empty text, so that gauges and payment checks which parse the
    // capacity read zero.
    m_login.member.cardCapacity = QStringLiteral("0.0G");
    m_login.member.passwordDigest.clear();
    const bool changed = m_login.loggedIn;
    m_login.loggedIn = false;
    setLoginControls(false);
    if (changed)
        emit loginChanged(false);
    m_controls.setWindowTitle(windowTitleFor(TitleMoment::LoggedOut));
}

void MainState::setCardCapacity(const QString &capacity)
{
    if (m_login.member.cardCapacity == capacity)
        return;
    m_login.member.cardCapacity = capacity;
    emit memberChanged();
}

void MainState::setPasswordDigest(const QString &digest)
{
    if (m_login.member.passwordDigest == digest)
        return;
    m_login.member.passwordDigest = digest;
    emit memberChanged();
}

// Points the personal record at the member's own file. There are three cases: the file is already
// in use, another member's file is in use, or the default file from before any login is. True
// comes back just in the second case and tells the merge methods to start their lists afresh.
bool MainState::switchPersonalRecord(const QString &cardId)
{
    const QString memberName = PersonalFile::fileNameForCard(cardId);
    const QString current = m_settings.read(settings::kCfgFile);
    const QString memberPath = QDir(m_config.documentsFolder).filePath(memberName);

    // Compared without regard to case, as names that differ only in case mean the same file on
    // Windows.
    if (memberName.compare(current, Qt::CaseInsensitive) == 0) {
        m_personalFile.writeNote(false, {}, {});
        return false;
    }
    if (current.compare(PersonalFile::defaultFileName(), Qt::CaseInsensitive) != 0) {
        m_settings.write(settings::kCfgFile, memberName);
        // Must run while m_personalFile still points at the previous member's file. After setPath
        // the same call would write that member's selection into the new member's record.
        savePersonalRecord();
        m_personalFile.setPath(memberPath);
        clearSelectionAndWatched();
        applyPersonalRecord();
        m_personalFile.writeNote(false, {}, {});
        return true;
    }
    // Remembered before setPath replaces it: this is the file to move or delete below.
    const QString defaultPath = m_personalFile.path();
    m_settings.write(settings::kCfgFile, memberName);
    m_personalFile.setPath(memberPath);
    // A member without a file inherits the default record as it stands, and the selection in
    // memory stays. When a file exists it wins: the default one is deleted, and selection, watched
    // marks and history are taken from the member's file.
    if (!QFileInfo::exists(memberPath)) {
        moveRecord(defaultPath, memberPath);
    } else {
        QFile::remove(defaultPath);
        clearSelectionAndWatched();
        applyPersonalRecord();
        // This case returns false, so mergeOrderList will not empty the list. The history has to
        // hold the member's stored orders by then, or the numbering there would start from the
        // wrong row.
        fillHistoryFromRecord();
    }
    m_personalFile.writeNote(false, {}, {});
    savePersonalRecord();
    return false;
}

// Brings the server's orders into the history list and the personal record. Changes are gathered
// and written in one call, and redrawing is held back meanwhile. With switched set, both list and
// stored section start empty.
void MainState::mergeOrderList(const QList<QStringList> &rows, bool switched)
{
    CListCtrlData &list = m_historyList;
    const QString section = QString::fromUtf16(kSubmitOrderSection);
    list.SetRedraw(false);
    QList<IniChange> changes;
    if (switched) {
        list.DeleteAllItems();
        changes.append({section, std::nullopt, std::nullopt});
        changes.append({section, QStringLiteral("COUNT"), QStringLiteral("0")});
    }
    // New keys continue after the rows present: with three rows the next order is stored as
    // ORDER_04. List and record must therefore agree in length before the merge. The final count
    // replaces the 0 queued for a switch.
    int n = list.GetItemCount();
    for (const QStringList &cells : rows) {
        const std::optional<HistoryRow> row = historyRowFromAnswer(cells);
        // A row without an order number would match every row of the list.
        if (!row || row->orderNumber.isEmpty())
            continue;
        const int found = findHistoryRow(list, row->orderNumber);
        // A known order has its details refreshed in place and keeps its key, so n does not
        // advance and nothing is written for it.
        if (found >= 0) {
            setHistoryRowDetails(list, found, *row);
        } else {
            addHistoryRow(list, *row);
            ++n;
            changes.append({section, orderKey(n), row->orderNumber});
        }
    }
    changes.append({section, QStringLiteral("COUNT"), QString::number(n)});
    IniFile::writeStrings(m_personalFile.path(), changes);
    list.SetRedraw(true);
    list.Invalidate();
}

void MainState::mergeWatchedList(const QList<QStringList> &rows, bool switched)
{
    WatchedSets &w = m_watched;
    const QString already = QString::fromUtf16(kAlreadySection);
    if (switched) {
        // The two sets marked by hand come from the new member's file. byOrder starts empty and is
        // filled from the server's answer below.
        w = WatchedSets{};
        w.markedWatched = m_personalFile.readIdList(already, QString::fromUtf16(kUseSetKey), m_catalogue);
        w.markedUnwatched = m_personalFile.readIdList(already, QString::fromUtf16(kUunSetKey), m_catalogue);
        for (auto &[id, film] : m_catalogue) {
            // A film found in both hand-marked sets ends as unwatched, because the second test has
            // the last word.
            film.watched = w.markedWatched.count(id) ? 1 : 0;
            if (w.markedUnwatched.count(id))
                film.watched = 0;
        }
    }
    if (!rows.isEmpty() && !rows.first().isEmpty()) {
        // The whole answer is one cell holding ids with commas between them, such as "12, 15,18";
        // each piece is trimmed before it is read as a number.
        const QString ids = trimText(rows.first().first());
        for (const QString &piece : ids.split(QLatin1Char(','))) {
            const int id = decimalValue(trimText(piece));
            // Watched through an order takes the place of the mark made by hand, so the id moves
            // from one set to the other.
            w.markedWatched.erase(id);
            if (FilmRecord *film = m_catalogue.find(id)) {
                film->watched = 1;
                w.byOrder.insert(id);
                // The customer's own unwatched mark beats the order. If 15 is in markedUnwatched
                // and in the answer, it enters byOrder but its film still shows as unwatched.
                if (w.markedUnwatched.count(id))
                    film->watched = 0;
            }
        }
    }
    if (!m_data.autoLogin)
        refilter();
    writeWatchedSets();
}

// Writes the three sets together, because a change often moves an id from one to another; storing
// just one could leave the id in two sets of the file, or in none.
void MainState::writeWatchedSets() const
{
    const QString already = QString::fromUtf16(kAlreadySection);
    m_personalFile.writeIdList(already, QString::fromUtf16(kUseSetKey), m_watched.markedWatched);
    m_personalFile.writeIdList(already, QString::fromUtf16(kUunSetKey), m_watched.markedUnwatched);
    m_personalFile.writeIdList(already, QString::fromUtf16(kSysSetKey), m_watched.byOrder);
}

LoginOutcome MainState::applyLoginAnswer(const LoginAnswer &answer)
{
    LoginOutcome outcome;
    // No usable answer is treated as a network failure: the stored automatic login stays for the
    // next start. Only a refusal by the server, below, removes it.
    if (!answer.hasInfo) {
        m_ui.messageBox(QStringLiteral("【错误】会员登录失败！"),
                        QStringLiteral("请检查您的网络状况，然后重启Corvala，然后再重新登录"));
        return outcome;
    }
    if (!answer.success) {
        // A refused automatic login is removed from the record, the switch and the member, so the
        // next start does not repeat the same refusal.
        if (m_data.autoLogin) {
            removeAutoLogin();
            changeDialogData([](DialogData &d) { d.autoLogin = 0; });
            setPasswordDigest(QString());
            m_ui.messageBox(QStringLiteral("【错误】会员自动登录失败！"), answer.failText);
        } else {
            m_ui.messageBox(QStringLiteral("【错误】会员登录失败！"), answer.failText);
        }
        return outcome;
    }

    // Drawing is held back through the record switch and both merges, so the list is painted once
    // in its final state. The failure returns lie above this line, so drawing is on again before
    // the later ones.
    m_filmList.SetRedraw(false);
    // Has to come before the merges: they write into the file m_personalFile points at, and its
    // result decides whether they start from empty lists.
    const bool switched = switchPersonalRecord(answer.cardId);

    // The member's data is built aside and set together with the logged-in
    // flag and the login controls once the lists are merged. The buyer's name
    // and telephone are the member's unless the user has given them.
    MemberData member = m_login.member;
    member.cardNumber = answer.cardId;
    member.name = answer.name;
    member.cardCapacity = answer.cardCapacity;
    if (subCardPages())
        member.agentCapacity = answer.agentCapacity;
    member.telephone = answer.telephone;
    changeDialogData([&](DialogData &d) {
        d.cardNumber = answer.cardId;
        if (d.buyerName.isEmpty())
            d.buyerName = member.name;
        if (d.buyerTel.isEmpty())
            d.buyerTel = member.telephone;
    });

    if (answer.orders)
        mergeOrderList(*answer.orders, switched);
    if (answer.watched)
        mergeWatchedList(*answer.watched, switched);

    // member was copied from the login state, so it still carries the digest that prepareLogin
    // set. The default-password test below relies on it.
    logIn(member);
    updateCardGauge();
    m_personalFile.writeNote(true, member.name, member.cardNumber);
    m_controls.setWindowTitle(windowTitleFor(TitleMoment::LoggedIn, member.name));
    outcome.loggedIn = true;
    m_filmList.SetRedraw(true);
    m_filmList.Invalidate();

    // An automatic login ends here quietly, without the card page or a message.
    if (m_data.autoLogin)
        return outcome;
    if (!isDefaultPasswordDigest(member.passwordDigest, m_config.defaultMemberPassword, member.cardNumber)) {
        openMemberCard();
        m_ui.messageBox(QString(), QStringLiteral("会员登录成功！"));
        return outcome;
    }
    m_ui.messageBox(QString(),
                    QStringLiteral("会员登录成功，您当前的密码为缺省密码，\n请修改密码，以保证您的账户安全！"));
    // The new password is just handed back in the outcome. The member's digest stays the old one
    // until applyPasswordChange takes over the accepted change.
    const PasswordDialogResult result = m_ui.openPasswordDialog(false);
    if (result.accepted)
        outcome.newPassword = result.newPassword;
    return outcome;
}

bool MainState::preparePayment()
{
    closeDetailPane();
    // Size of the browsed disks against the card. A balance equal to the size is enough: 465
    // against 465 may pay, 464 may not. When it falls short the top-up page opens if topUpUrl
    // gives an address, and false stops the payment.
    const double size = orderSizeGb();
    const double balance = capacity::readBackGb(m_login.member.cardCapacity);
    if (balance - size >= 0)
        return true;
    m_ui.messageBox(QStringLiteral("【温馨提示】请及时充值"),
                    QStringLiteral("\n具体充值步骤,可以参照以下页面，或联系本站客服!\n"));
    const QString url = topUpUrl();
    if (!url.isEmpty())
        m_ui.openInBrowser(url);
    return false;
}

QString MainState::topUpUrl() const
{
    if (!memberFunctions())
        return {};
    // Only a web address may be handed to the desktop to open: anything else
    // could name a program or a local file.
    const QString address = m_paths.topUpPage(subCardPages(), m_shop.shopUrl);
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const bool web = url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
    return web ? address : QString();
}

QString MainState::paymentUrl(int number) const
{
    return m_paths.payOrder(m_login.member.cardNumber, m_login.member.passwordDigest, m_browsing.order, subCardPages(),
                            number);
}

// No value means the dialog was cancelled, which callers must keep apart from an accepted text
// that happens to be empty.
std::optional<QString> MainState::askNewPassword()
{
    closeDetailPane();
    const PasswordDialogResult result = m_ui.openPasswordDialog(true);
    if (!result.accepted)
        return std::nullopt;
    return result.newPassword;
}

QString MainState::passwordChangeUrl(const QString &newDigest) const
{
    // The current digest goes along with the new one, so the member must keep the old digest until
    // the server has accepted the change.
    return m_paths.changePassword(m_login.member.cardNumber, m_login.member.passwordDigest, newDigest, subCardPages());
}

void MainState::applyPayment()
{
    const double size = orderSizeGb();
    const double balance = capacity::readBackGb(m_login.member.cardCapacity) - size;
    // Stored as text with two decimals, the form the other methods parse back: a card of 900 less
    // an order of 465 becomes "435.00G".
    setCardCapacity(QString::asprintf("%.2fG", balance));

    CListCtrlData &list = m_historyList;
    const Rgb window = list.GetSystemColours().window;
    const Rgb text = list.GetSystemColours().windowText;
    for (int row = 0; row < list.GetItemCount(); ++row) {
        if (list.GetItemText(row, HistoryColumn::OrderNumber) != m_browsing.order)
            continue;
        list.SetItemText(row, HistoryColumn::State, QStringLiteral("已付款"));
        // The plain list colours replace the colour the unpaid state may have had in this cell.
        list.SetItemColours(row, HistoryColumn::State, window, text);
        list.InvalidateItem(row, -1);
    }

    markBrowsedOrderPaid();
    // Green while the rest would still pay for another order of this size.
    setCardGauge(balance - size >= 0, balance);
    m_ui.messageBox(QString(), QStringLiteral("会员支付成功！"));
}

void MainState::applyPasswordChange(const QString &digest, const QString &dataFolder, const QString &confirmation)
{
    // Comes first, because writeProtectedDigest seals the digest held in the member. The stored
    // old digest is removed before the new one is written, so it does not remain if writing fails.
    setPasswordDigest(digest);
    if (m_data.autoLogin) {
        m_settings.remove(settings::kVipPwd, m_personalFile.path());
        writeProtectedDigest(dataFolder);
    }
    m_ui.messageBox(QString(), confirmation);
}

void MainState::writeProtectedDigest(const QString &dataFolder) const
{
    const QString record = m_personalFile.path();
    const QString sealed = DigestProtector(dataFolder).protect(m_login.member.passwordDigest);
    // Without a usable key nothing is stored in place of the digest: the next
    // start then asks for the password instead of reading it in the clear.
    if (sealed.isEmpty())
        m_settings.remove(settings::kVipPwd, record);
    else
        m_settings.write(settings::kVipPwd, sealed, record);
}

void MainState::storeAutoLoginSwitch(const QString &dataFolder)
{
    // The switch is read from the window first; m_data may still hold its earlier position. The
    // values go into the personal record, so the choice belongs to that member's file and not to
    // the program's settings.
    saveDialogData();
    if (!m_data.autoLogin) {
        removeAutoLogin();
        return;
    }
    const QString record = m_personalFile.path();
    m_settings.write(settings::kVipLogin, 1, record);
    m_settings.write(settings::kVipCard, m_login.member.cardNumber, record);
    writeProtectedDigest(dataFolder);
}

void MainState::removeAutoLogin()
{
    const QString record = m_personalFile.path();
    m_settings.remove(settings::kVipLogin, record);
    m_settings.remove(settings::kVipCard, record);
    m_settings.remove(settings::kVipPwd, record);
}

// --- order history and browsing ------------------------------------------------------

QStringList MainState::storedOrderNumbers() const
{
    const QString record = m_personalFile.path();
    const QString section = QString::fromUtf16(kSubmitOrderSection);
    const int count = m_settings.readInt(section, u"COUNT", 0, record);
    QStringList numbers;
    // A missing key yields an empty entry and keeps its place, so the result has as many entries
    // as COUNT says.
    for (int n = 1; n <= count; ++n)
        numbers << trimText(m_settings.readText(section, orderKey(n), QStringView(), record));
    return numbers;
}

QString MainState::storedOrderList() const
{
    QString list;
    for (const QString &number : storedOrderNumbers())
        list += number + QLatin1Char(',');
    // Removes the closing comma and those left by empty entries at the end: "11", "12" and an
    // empty one give "11,12,," and then "11,12". Empty entries in the middle stay.
    while (list.endsWith(QLatin1Char(',')))
        list.chop(1);
    return list;
}

void MainState::fillHistoryFromRecord()
{
    fillHistoryFromOrderNumbers(m_historyList, storedOrderNumbers());
}

// Rebuilds the history from the server's rows instead of merging into it, so orders missing from
// the answer disappear from both the list and the record.
void MainState::replaceHistory(const QList<QStringList> &rows)
{
    CListCtrlData &list = m_historyList;
    const QString section = QString::fromUtf16(kSubmitOrderSection);
    list.DeleteAllItems();
    list.SetRedraw(false);
    // One replacement of the record: a failure part-way cannot leave it with
    // the order numbers gone.
    QList<IniChange> changes{{section, std::nullopt, std::nullopt},
                             {section, QStringLiteral("COUNT"), QStringLiteral("0")}};
    // n is the number of the next key and advances for accepted rows alone, so skipped rows leave
    // no gap. Three accepted rows use 01 to 03, leave n at 4, and COUNT is written as 3.
    int n = 1;
    for (const QStringList &cells : rows) {
        if (cells.size() < 2 || !isKnownOrderState(cells.at(1)))
            continue;
        const std::optional<HistoryRow> row = historyRowFromAnswer(cells);
        if (!row)
            continue;
        addHistoryRow(list, *row);
        changes.append({section, orderKey(n), row->orderNumber});
        ++n;
    }
    changes.append({section, QStringLiteral("COUNT"), QString::number(n - 1)});
    IniFile::writeStrings(m_personalFile.path(), changes);
    list.SetRedraw(true);
    list.Invalidate();
}

bool MainState::chooseOrderFromHistory(int row)
{
    // Below the last row there is no order to browse.
    if (row < 0 || row >= m_historyList.GetItemCount())
        return false;
    if (m_run.offline) {
        m_ui.messageBox(QStringLiteral("【错误】您的网络不处在连接状态！"),
                        QStringLiteral("\n请检查网络情况后，重启Corvala，再查看定单详情\n"));
        return false;
    }
    closeDetailPane();
    const QString number = m_historyList.GetItemText(row, HistoryColumn::OrderNumber);
    // Clicking the order already on screen changes nothing and asks for no new details.
    if (m_browsing.active && m_browsing.order == number)
        return false;
    m_status.setStatusMode(2);
    const QString stateText = m_historyList.GetItemText(row, HistoryColumn::State);
    // Whatever is not one of the two named states counts as paid. An unknown state is treated as
    // unpaid, so the payment button can still appear for it.
    chooseBrowsedOrder(number, !(stateText == u"未知" || stateText == u"未付款"));
    // Saves the customer's own selection before the order's films replace it. While another order
    // is on screen the draft already holds foreign films, which must not reach the record. True
    // tells the caller to fetch the order's details.
    if (!m_browsing.active)
        savePersonalRecord();
    return true;
}

QString MainState::browsedOrderDetailsUrl() const
{
    return m_paths.orderDetails(m_browsing.order, subCardPages());
}

void MainState::chooseBrowsedOrder(const QString &number, bool paid)
{
    m_browsing.order = number;
    m_browsing.paid = paid;
}

void MainState::setOrderBrowsing(bool browsing)
{
    if (m_browsing.active == browsing)
        return;
    m_browsing.active = browsing;
    emit orderBrowsingChanged(browsing);
}

void MainState::startOrderBrowsing()
{
    // The browsing flag is set before the controls, because updateCardGauge reads it to choose its
    // rule. Calling this again is allowed: no second signal is sent, but the controls are set anew
    // for the order chosen since.
    setOrderBrowsing(true);
    setModeControls(true);
}

void MainState::showOrderDetails(const OrderDetails &details)
{
    // Needs chooseBrowsedOrder to have run, as the keyword text names m_browsing.order. The draft
    // is overwritten from here on; endOrderBrowsing brings the customer's own back from the
    // personal record.
    forgetDiskFill();
    m_draft.selected.clear();
    for (auto &[id, film] : m_catalogue) {
        // The whole catalogue is hidden first and just the order's films are shown again below.
        // The switch for watched films is turned on too, so a filter on that mark cannot keep one
        // of them back.
        film.visible = 0;
        film.watched = 0;
        film.selected = 0;
    }
    changeDialogData([&](DialogData &d) {
        d.buyerName = details.buyerName;
        d.buyerTel = details.buyerTel;
        d.buyerAddress = details.buyerAddress;
        d.remark = details.remark;
        d.diskSource = details.diskSource;
        d.keyword = orderKeywordText(m_browsing.order);
        d.showWatched = 1;
    });
    setTotalText(details.total);
    // The draft is set before refreshCapacity, which works from these choices; the combos follow
    // further down.
    m_draft.diskSource = details.diskSource;
    m_draft.diskCountChoice = details.diskCountChoice;
    m_draft.diskSizeChoice = details.diskSizeChoice;
    refreshCapacity();

    for (int id : details.films) {
        // An id the catalogue does not know still joins the selected set, so the order's list
        // stays complete even though no row can show that film.
        m_draft.selected.insert(id);
        if (FilmRecord *film = m_catalogue.find(id)) {
            film->visible = 1;
            film->selected = 1;
        }
    }
    m_diskCountCombo.setCurrentIndex(m_draft.diskCountChoice);
    m_diskSizeCombo.setCurrentIndex(m_draft.diskSizeChoice);

    startOrderBrowsing();
    m_filterCombo.setCurrentIndex(kFilterSelectedFilms);
    refilter();
}

void MainState::markBrowsedOrderPaid()
{
    // setModeControls hides the pay button again when paid is set.
    m_browsing.paid = true;
    setModeControls(m_browsing.active);
}

void MainState::endOrderBrowsing()
{
    closeDetailPane();
    m_status.setStatusMode(1);
    // The order's films and marks have to go before the personal record is applied, so that
    // nothing of the order mixes with the customer's own selection.
    clearSelectionAndWatched();
    applyPersonalRecord();
    refreshCapacity();
    setOrderBrowsing(false);
    setModeControls(false);
    // Set after applyPersonalRecord, which selects the filter kept in the record; earlier, this
    // choice would be overwritten. refilter then reads the combo.
    m_filterCombo.setCurrentIndex(kFilterAllFilms);
    refilter();
    setKeyword(QString());
}

// --- submission ------------------------------------------------------------------------

void MainState::refuseSubmission(const QString &caption, const QString &text)
{
    m_ui.messageBox(caption, text);
}

// Checks the order step by step. The first check that fails, or a declined question, returns false
// before browsing begins, so the customer stays in the selection and can correct it.
bool MainState::prepareSubmission(qint64 now)
{
    saveDialogData();
    if (m_draft.selected.empty()) {
        refuseSubmission(
            QStringLiteral("【温馨提示】定单提交失败！"),
            QStringLiteral("\n您还没有选片呢,不能提交定单!\n\n请单击每行电影列表的最前面的勾选框进行选片。\n"));
        return false;
    }

    // The disk choices of the combos become the order's; the gauge shows the
    // selection against them.
    recomputeCapacity();
    const double selected = std::fabs(capacity::readBackGb(m_selectionView.totalText));
    // At least 0.1 must stay free. With a usable capacity of 465.0, a total of 464.9 passes and
    // 465.0 is refused. Without the tolerance, rounding in the subtraction could refuse a
    // remainder of exactly 0.1.
    const double remaining = usableCapacityGb() - selected;
    if (remaining < 0.1 - kFigureTolerance) {
        refuseSubmission(
            submissionFailureCaption(),
            QStringLiteral("\n已选电影的容量,超过了您所购买硬盘的实际容量\n请按如下办法解决,然后再重新提交定单!\n\n"
                           "1、选择更大容量的硬盘\n2、修改所购买的硬盘个数\n3、去掉一些所选择的影片\n"));
        return false;
    }
    // More than 4.4 left asks whether to go on: with 465.0 usable, a total of 460.6 leaves exactly
    // 4.4 and does not ask, while 460.5 does.
    if (remaining > 4.4 + kFigureTolerance) {
        const QString caption = QStringLiteral("【温馨提示】您的硬盘,还有%1G的剩余空间，不再多选一点电影吗？")
                                    .arg(QString::number(remaining, 'f', 2));
        const MessageAnswer answer =
            m_ui.messageBox(caption, QStringLiteral("\n确认提交定单,请点‘是’按钮,返回修改定单点,请点‘否’按钮!\n"),
                            MessageButtons::YesNo);
        if (answer != MessageAnswer::Yes)
            return false;
    }
    if (m_data.buyerName.isEmpty()) {
        refuseSubmission(
            submissionFailureCaption(),
            QStringLiteral(
                "\n买家姓名为必填项,不能为空,其它项如电话、地址、备注等,如果为空的话,缺省是按淘宝定单为准！\n"));
        return false;
    }
    if (!agentBuild() && m_data.buyerTel.size() < 7) {
        refuseSubmission(
            submissionFailureCaption(),
            QStringLiteral("\n买家电话为必填项,不能为空,其它项如地址、备注等,如果为空的话,缺省是按淘宝定单为准！\n"));
        return false;
    }
    // The time of the last accepted order, written by recordSubmittedOrder. It lies in the
    // program's settings and not in a member's record, so changing the member does not reset the
    // waiting time.
    const qint64 last = leadingInteger64(m_settings.read(settings::kRandId));
    if (!submissionSpacingAllows(last, now)) {
        refuseSubmission(
            submissionFailureCaption(),
            QStringLiteral(
                "\n您刚才已提交了一个定单,两次提交定单的时间间隔最少为5分钟,请慎重选片，然后再来提交定单！\n"));
        return false;
    }

    closeDetailPane();
    // Browsing starts before the server has answered. That disables the submit button and the
    // selection controls, so the order cannot be sent twice or changed on its way. The draft still
    // holds the customer's films here.
    startOrderBrowsing();
    m_status.setStatusMode(2);
    return true;
}

QList<QPair<QString, QString>> MainState::orderFormFields() const
{
    const bool agent = agentBuild();
    const bool subCard = m_shop.subCard != 0;
    const QString proxy = QString::number(m_config.proxyId);
    // Without a login the card number as typed is sent.
    const QString card = m_login.loggedIn ? m_login.member.cardNumber : m_data.cardNumber;
    QList<QPair<QString, QString>> fields;
    if (agent && subCard)
        fields.append({QStringLiteral("proxy_id"), proxy});
    // An agent's shop without cards of its own sends the agent's id in place of the card. An
    // agent's shop with cards sends the id as proxy_id above and the customer's card here;
    // otherwise just the card goes out.
    fields.append({QStringLiteral("member_card"), agent && !subCard ? proxy : card});
    QString selectRl = m_selectionView.totalText;
    // The server's field takes the bare figure: "464.9G" is sent as "464.9".
    selectRl.remove(QLatin1Char('G'));
    fields.append({QStringLiteral("name"), m_data.buyerName});
    fields.append({QStringLiteral("tel"), m_data.buyerTel});
    fields.append({QStringLiteral("addre"), m_data.buyerAddress});
    fields.append({QStringLiteral("select_yp"), formatIdList(m_draft.selected)});
    // The choices count from 0 and the form's fields from 1. A disk source of -1, where neither
    // option is chosen, is raised to 0 and sent as 1.
    fields.append({QStringLiteral("hd_buy"), QString::number(std::max(m_data.diskSource, 0) + 1)});
    fields.append({QStringLiteral("hd_count"), QString::number(m_draft.diskCountChoice + 1)});
    fields.append({QStringLiteral("hd_type"), QString::number(m_draft.diskSizeChoice + 1)});
    fields.append({QStringLiteral("select_rl"), selectRl});
    fields.append({QStringLiteral("bz"), m_data.remark});
    fields.append({QStringLiteral("submit_tool_id"), proxy});
    return fields;
}

void MainState::recordSubmittedOrder(const QString &number, qint64 now)
{
    if (m_shop.localOrder == 1) {
        LocalOrder order;
        order.proxyId = m_config.proxyId;
        order.buyerName = m_data.buyerName;
        order.buyerTel = m_data.buyerTel;
        order.buyerAddress = m_data.buyerAddress;
        order.remark = m_data.remark;
        order.selected = m_draft.selected;
        // Takes the disk and size values from the form fields instead of working them out again,
        // so the local file carries the same figures as the order sent.
        for (const auto &[key, value] : orderFormFields()) {
            if (key == u"hd_buy")
                order.hdBuy = value;
            else if (key == u"hd_count")
                order.hdCount = value;
            else if (key == u"hd_type")
                order.hdType = value;
            else if (key == u"select_rl")
                order.selectRl = value;
        }
        writeLocalOrderFile(localOrderFilePath(m_config.documentsFolder, number, m_data.buyerName), order, m_catalogue);
    }
    savePersonalRecord();

    // Chosen before the controls are set further down, so that the pay button and the filter text
    // belong to the new order.
    chooseBrowsedOrder(number, false);

    HistoryRow row;
    row.orderNumber = number;
    row.films = QStringLiteral("%1部").arg(m_draft.selected.size());
    row.state = QStringLiteral("未付款");
    row.stateColour = HistoryLook::Unpaid;
    row.recipient = m_data.buyerName;
    row.telephone = m_data.buyerTel;
    addHistoryRow(m_historyList, row);
    m_historyList.Invalidate();

    const QString record = m_personalFile.path();
    const QString submitted = QString::fromUtf16(kSubmitOrderSection);
    // With three stored orders this writes COUNT 4 and ORDER_04 in one call, so the count and the
    // key it promises reach the file together.
    const int count = m_settings.readInt(submitted, u"COUNT", 0, record) + 1;
    IniFile::writeStrings(
        record, {{submitted, QStringLiteral("COUNT"), QString::number(count)}, {submitted, orderKey(count), number}});
    m_settings.write(settings::kRandId, QString::number(now));

    for (int id : m_draft.selected) {
        // An ordered film leaves both sets marked by hand, even if the customer had marked it
        // unwatched, and counts as watched through the order.
        m_watched.markedWatched.erase(id);
        m_watched.markedUnwatched.erase(id);
        m_watched.byOrder.insert(id);
        if (FilmRecord *film = m_catalogue.find(id))
            film->watched = 1;
    }
    writeWatchedSets();
    // Comes after savePersonalRecord so that the empty set is the last value stored under this
    // key. The ordered films stay in m_draft, where the browsing view still needs them.
    m_personalFile.writeIdList(QString::fromUtf16(kTempOrderSection), QString::fromUtf16(kYpSetKey), {});

    // prepareSubmission has already switched to browsing; this second call sets the controls
    // again, now that m_browsing names an unpaid order.
    startOrderBrowsing();
    m_filterCombo.setCurrentIndex(kFilterSelectedFilms);
    changeDialogData([&](DialogData &d) {
        d.keyword = orderKeywordText(number);
        d.showWatched = 1;
    });
    refilter();
    m_ui.messageBox(QStringLiteral("【恭喜】提交定单成功!"), QStringLiteral("定单号:%1").arg(number));
}

// --- panel and view ------------------------------------------------------------------------

void MainState::setShowPane(int showPane)
{
    m_panel.showPane = showPane;
}

void MainState::setFilmListWidth(int width)
{
    m_panel.filmListWidth = width;
}

void MainState::resized(int filmListWidth)
{
    m_panel.filmListWidth = filmListWidth;
    // Cleared before panelLayout, which reads the flag to decide whether the related list is
    // shown.
    m_panel.relatedShown = false;
    m_panel.helpShown = false;
    panelLayout(PanelState::Stored);
    closeDetailPane();
}

void MainState::openMemberCard()
{
    // The card opens like the help pane: no width test, help-shown set.
    m_panel.detailCode = PanelView::kDetailMemberCard;
    openDetailPane(true);
}

// --- start ---------------------------------------------------------------------

void MainState::moveOldDataFiles() const
{
    const QString program = m_config.programFolder;
    const QString docs = m_config.documentsFolder;
    if (docs.isEmpty())
        return;
    const auto inProgram = [&](const char *name) {
        return program.isEmpty() ? QString() : documentsFile(program, QString::fromLatin1(name));
    };
    const auto inDocs = [&](const char *name) { return documentsFile(docs, QString::fromLatin1(name)); };
    // Order matters where several sources share a destination, since each move replaces what is
    // there: if the program folder has both hdfilm.txt and hdfilm.dat, the second ends up as
    // hdfilm.dat in the documents folder.
    const QList<QPair<QString, QString>> moves = {
        {inProgram("rudavur(580927).txt"), inDocs("rudavur(580927).txt")},
        {inProgram("hdfilm.txt"), inDocs("hdfilm.dat")},
        {inProgram("hdfilmnew.txt"), inDocs("hdfilmnew.dat")},
        {inProgram("hdfilm.dat"), inDocs("hdfilm.dat")},
        {inDocs("hdfilm.txt"), inDocs("hdfilm.dat")},
        {inProgram("hdstar.txt"), inDocs("hdstar.dat")},
        {inProgram("hdstar.dat"), inDocs("hdstar.dat")},
        {inDocs("hdstar.txt"), inDocs("hdstar.dat")},
        {inProgram("hdconfig.ini"), inDocs("hdconfig.ini")},
    };
    for (const auto &[from, to] : moves) {
        if (from.isEmpty() || !QFileInfo(from).isFile())
            continue;
        // When both folders are the same, source and destination can be one file, and removing the
        // destination below would delete the data. A destination that does not exist has an empty
        // canonical path, so it does not match.
        if (QFileInfo(from).canonicalFilePath() == QFileInfo(to).canonicalFilePath())
            continue;
        // Copy beside the destination first and rename over it, and delete the
        // source only once its copy is in place: a failed copy loses nothing.
        const QString temp = to + QStringLiteral(".moving");
        QFile::remove(temp);
        if (!QFile::copy(from, temp))
            continue;
        // QFile::rename does not replace an existing file, so the old destination has to go first;
        // by then the full copy is already beside it.
        QFile::remove(to);
        if (!QFile::rename(temp, to)) {
            QFile::remove(temp);
            continue;
        }
        QFile::remove(from);
    }
}

void MainState::initialise()
{
    // First of all, because the settings file itself may be among the files moved, and
    // loadStartupSettings reads it further down.
    moveOldDataFiles();
    m_status.setStatusMode(0);
    // Lists come in and go out once the catalogue and the order are there.
    m_controls.setEnabled(ctl::ListButton, false);
    // The core has no images to load; the widget supplies the cell images.
    setUpFilmLists(m_filmList, m_relatedList, true);
    setUpHistoryList(m_historyList);

    StartupOptions options;
    options.documentsFolder = m_config.documentsFolder;
    options.agentBuild = agentBuild();
    options.writeNote = [](const QString &path) { PersonalFile(path).writeNote(false, {}, {}); };
    // A stored VIP_PWD is sealed under the key in the per-user data folder;
    // without that folder only a plain digest of an older version is read.
    if (!m_config.dataFolder.isEmpty())
        options.unprotectDigest = storedDigestReader(m_config.dataFolder);
    // Reads the stored values once. The window data is filled straight from them, without
    // changeDialogData, which would also write the half-filled set to the window.
    const StartupSettings s = loadStartupSettings(m_settings, options);
    m_versions.local = VersionIds{s.localBaseId, s.localYpxxId, s.localStarId, s.lastUpdate};
    m_personalFile.setPath(s.personalPath);
    m_panel.showPane = s.showPane;
    // The window's first values: nothing is on screen yet to read back.
    m_data.showWatched = s.showAlready;
    m_data.showRelated = s.showRelative;
    m_data.showDetail = s.showDetail;
    m_shop.subCard = s.subCard;
    if (s.memberDataKept) {
        m_data.autoLogin = s.autoLogin;
        m_data.cardNumber = s.cardNumber;
        m_data.password = s.passwordText;
        m_login.member.cardNumber = s.cardNumber;
        m_login.member.passwordDigest = s.passwordDigest;
    }
    // The login button stays off until filterApplied finds the program online with member
    // functions present.
    m_controls.setEnabled(ctl::LoginButton, false);

    // Gauges: the disk capacity band, the capacity gauge and the related band.
    setTotalText(QStringLiteral("0.0G"));
    // The band stays at 0.8 filled, stored as 0.2, and just its caption changes later. The
    // capacity gauge starts at 0, stored as 0.99, and the related band is full, stored as 0.01.
    m_controls.setGauge(
        ctl::CapacityBand,
        GaugeState{kDarkGreen, kGreen, {255, 255, 255}, remainderForFill(0.8), m_selectionView.capacityText, 0});
    m_controls.setGauge(
        ctl::CapacityGauge,
        GaugeState{kDarkGreen, kGreen, {255, 255, 255}, remainderForFill(0), m_selectionView.totalText, 0});
    m_controls.setGauge(ctl::RelatedBand, GaugeState{{0, 0, 205},
                                                     {159, 191, 255},
                                                     {255, 255, 255},
                                                     remainderForFill(1),
                                                     QStringLiteral("您可能还会喜欢下列影片"),
                                                     0});
    QStringList counts;
    // Entry 0 reads "1": the number of disks is the index plus one, which orderFormFields relies
    // on for hd_count.
    for (int n = 1; n <= 99; ++n)
        counts << QString::number(n);
    m_diskCountCombo.setItems(counts);

    memberArea(true, PanelState::Stored);
    setLoginControls(false);
    setModeControls(false);
    loadDialogData();

    // Running this timer is what makes initialising true. The first filterApplied call finds it
    // running and ends the start-up.
    m_controls.startTimer(TIMER_PROGRESS);
    m_controls.setProgress(0, true);
}

void MainState::showSidePages()
{
    // Without a server the side pages are blank (the paths of no server).
    const ServerPaths none(QString(), m_config.proxyId, m_config.mainShopId);
    const ServerPaths &paths = m_run.offline ? none : m_paths;
    m_ui.navigateSidePage(SidePage::Contact, paths.contactPage());
    m_ui.navigateSidePage(SidePage::QrCode, paths.qrCodePage());
}

void MainState::loadShopDetailsFromSettings()
{
    const StoredShopDetails stored = readStoredShopDetails(m_settings, m_shop);
    m_shop = stored.shop;
    m_controls.setWindowTitle(windowTitleFor(TitleMoment::Loaded));
    m_diskSizeCombo.setItems(stored.diskTypes);
    m_diskSizeCombo.setCurrentIndex(int(stored.diskTypes.size()) - 1);
    applyContactFieldsRule();
}

void MainState::applyContactFieldsRule()
{
    // With contact fields in use, this just pushes the current data to the window, so callers can
    // rely on the window being up to date after either branch.
    if (m_shop.lxrInfo) {
        loadDialogData();
        return;
    }
    m_controls.setEnabled(ctl::BuyerTel, false);
    m_controls.setEnabled(ctl::BuyerAddress, false);
    m_controls.setEnabled(ctl::Remark, false);
    const QString notNeeded = QStringLiteral("不需填");
    // The text saying that no entry is needed goes into the dialog data and, below, into the
    // draft. The two are otherwise matched only when a record is saved or applied, and applying
    // one copies the draft over the edits.
    changeDialogData([&](DialogData &d) { d.buyerTel = d.buyerAddress = d.remark = notNeeded; });
    m_draft.buyerTel = m_draft.buyerAddress = m_draft.remark = notNeeded;
}

// Fills the catalogue, the filter combo and the title suggestions. False means that the failure
// message has been shown and the window is closing, so the caller must stop there.
bool MainState::loadCatalogue(bool *starsFromServer)
{
    CatalogueLoadOptions options;
    options.documentsFolder = m_config.documentsFolder;
    options.settingsFile = m_settings.path();
    options.showFilmList = m_shop.showYpxx != 0;
    options.offline = m_run.offline;
    options.storedStarId = quint32(m_versions.local.starId);
    options.serverStarId = quint32(m_versions.server.starId);
    CatalogueLoadResult result = corvala::loadCatalogue(options, m_catalogue, m_run.starStepDone);
    if (!result.completed) {
        closeOnStartupFailure(result.failureCaption, result.failureText);
        return false;
    }
    // This may be a reload, so the earlier suggestions go first; otherwise each title would be
    // added a second time.
    m_completion.Clear();
    // The catalogue stands a single space in for a missing title; white space
    // is never offered as a suggestion (the same rule as addFilmTitles).
    for (const QString &title : std::as_const(result.completionTitles))
        if (!trimText(title).isEmpty())
            m_completion.AddString(title);
    m_serverFilters = std::move(result.filterCombo.filters);
    m_filterCombo.setItems(result.filterCombo.entries);
    m_filterCombo.setCurrentIndex(result.filterCombo.currentIndex);
    m_controls.setWindowTitle(windowTitleFor(TitleMoment::Loaded));
    // A caller that passes starsFromServer takes on the fetching itself. The flag is only ever set
    // to true here, so it must start as false. Without the pointer the star texts come from the
    // cache.
    if (result.starSource == StarSource::StartWorker) {
        if (starsFromServer)
            *starsFromServer = true;
        else
            readStarCache();
    }
    return true;
}

void MainState::readStarCache()
{
    corvala::readStarCache(documentsFile(m_config.documentsFolder, QString::fromUtf16(kStarCacheFile)), m_catalogue);
}

void MainState::applyPersonalRecord()
{
    forgetDiskFill();
    // Works on the loaded films, filters and number of disk sizes, so shop details and catalogue
    // have to be there first.
    const PersonalApplyResult r =
        m_personalFile.apply(m_catalogue, m_draft, m_watched, m_serverFilters, m_diskSizeCombo.count());
    setTotalText(r.selectedCapacity);
    m_filterCombo.setCurrentIndex(r.filterIndex);
    m_diskCountCombo.setCurrentIndex(r.diskCountChoice);
    m_diskSizeCombo.setCurrentIndex(r.diskSizeChoice);
    // The record's texts take the buyer edits' place.
    changeDialogData([this](DialogData &d) {
        d.buyerName = m_draft.buyerName;
        d.buyerTel = m_draft.buyerTel;
        d.buyerAddress = m_draft.buyerAddress;
        d.remark = m_draft.remark;
        d.diskSource = m_draft.diskSource;
    });
    // Autosaving begins once a record has been applied, not at start-up, when the draft would
    // still be blank.
    m_controls.startTimer(TIMER_AUTOSAVE);
    emit dataChanged();
}

bool MainState::savePersonalRecord()
{
    // A record that was never loaded must not be saved, or blank values would replace the
    // customer's file. A program that is ending after a failure or for an upgrade does not save
    // either.
    if (m_run.exitingForUpgrade || m_run.exitFlag || !m_personalFile.isLoaded())
        return false;
    // Window edits and combo choices are gathered into the draft here, so callers need not do it.
    // A disk source of -1, with neither option chosen, is stored as 0.
    saveDialogData();
    m_draft.buyerName = m_data.buyerName;
    m_draft.buyerTel = m_data.buyerTel;
    m_draft.buyerAddress = m_data.buyerAddress;
    m_draft.remark = m_data.remark;
    m_draft.diskSource = m_data.diskSource < 0 ? 0 : m_data.diskSource;
    m_draft.diskCountChoice = m_diskCountCombo.currentIndex();
    m_draft.diskSizeChoice = m_diskSizeCombo.currentIndex();
    return m_personalFile.save(PersonalSaveInput{m_draft, m_watched, m_run.exitingForUpgrade});
}

void MainState::offlineStart()
{
    loadShopDetailsFromSettings();
    // A missing cache file ends the program: its message has been shown and
    // the window is closing, so the cache notice below would only mislead.
    if (!loadCatalogue())
        return;
    // The record is applied to the films just loaded, and refilter then works with the filter
    // index and selection it brought.
    applyPersonalRecord();
    refilter();
    fillHistoryFromRecord();
    saveDialogData();
    recomputeCapacity();
    setModeControls(m_browsing.active);
    memberArea(true, PanelState::Stored);
    m_ui.messageBox(QStringLiteral("【温馨提示】获取远程影片列表超时！"), offlineMessage());
}

// --- window operations ---------------------------------------------------------

void MainState::openSearchOptions()
{
    setKeyword(QString());
    m_ui.openSearchOptionsDialog();
}

void MainState::applyShowWatchedSwitch()
{
    if (m_data.showRelated) {
        // The flag is cleared and the layout done here, so closeRelatedPanel below returns at once
        // and the panel is not laid out twice. m_data.showWatched must already hold the switch's
        // new position.
        m_panel.relatedShown = false;
        panelLayout(PanelState::Stored);
    }
    closeRelatedPanel();
    m_settings.write(settings::kShowAlready, m_data.showWatched, m_personalFile.path());
    refilter();
}

void MainState::applyShowRelatedSwitch()
{
    m_panel.relatedShown = false;
    panelLayout(PanelState::Stored);
    m_settings.write(settings::kShowRelative, m_data.showRelated, m_personalFile.path());
}

void MainState::applyShowPlotSwitch()
{
    closeDetailPane();
    m_settings.write(settings::kShowDetail, m_data.showDetail, m_personalFile.path());
}

void MainState::autosave()
{
    // While an order is browsed the draft holds its films; saving then would put them in place of
    // the customer's own selection.
    if (!m_browsing.active)
        savePersonalRecord();
    if (!m_catalogue.empty())
        showNextTip();
}

void MainState::onFilmLinkClicked(int row)
{
    // openDetailPane builds the page address from m_panel.detailCode, so the call that is handed
    // this field has to run before it.
    if (corvala::onFilmLinkClicked(m_filmList, row, m_data.showDetail != 0, m_panel.detailCode, m_panel.helpShown))
        openDetailPane(false);
}

void MainState::onRelatedLinkClicked(int row)
{
    if (corvala::onFilmLinkClicked(m_relatedList, row, m_data.showDetail != 0, m_panel.detailCode, m_panel.helpShown))
        openDetailPane(false);
}

void MainState::onFilmSelectionChanged(const ListNotifyInfo &info)
{
    const RelatedExclusions excluded{m_draft.selected, m_watched.byOrder, m_watched.markedWatched};
    applyRelatedChange(corvala::onFilmSelectionChanged(info, m_filmList, m_relatedList, m_relatedIndex, m_catalogue,
                                                       excluded, m_data.showRelated != 0));
}

void MainState::onRelatedSelectionChanged(const ListNotifyInfo &info)
{
    corvala::onRelatedSelectionChanged(info, m_relatedList, m_filmList, m_draft.selected);
}

void MainState::onRelatedTickChanged(int row, TickNotify notify)
{
    // The user's own toggle of a related tick goes through the film list's
    // tick rule (which may warn) and leaves the related tick matching the
    // order; it comes back here quietly for the look.
    if (notify == TickNotify::User) {
        corvala::onRelatedTickToggled(m_relatedList, row, m_filmList, m_draft.selected);
        return;
    }
    // A quiet tick follows the film list's tick rule, so the order and the
    // total are already settled; here the row only takes the look that
    // matches its tick. Rows still being added have no film yet.
    quint32 id = 0;
    if (!m_relatedList.GetItemData(row, &id))
        return;
    const FilmRecord *film = m_catalogue.find(int(id));
    if (!film)
        return;
    // Column 0 holds the tick as a number in text form; anything above 0 counts as ticked.
    const bool ticked = decimalValue(m_relatedList.GetItemText(row, 0)) > 0;
    paintFilmRowAfterTick(m_relatedList, row, ticked, film->watched != 0);
}

void MainState::applyRelatedChange(RelatedListChange change)
{
    if (change == RelatedListChange::Show) {
        // Both flags are set before the layout: panelLayout shows the related list only if
        // relatedShown is set, and for the collapsed state it leaves helpShown alone. Results
        // other than Show and Hide leave the panel as it is.
        m_panel.relatedShown = true;
        m_panel.helpShown = false;
        panelLayout(PanelState::Collapsed);
    } else if (change == RelatedListChange::Hide) {
        m_panel.relatedShown = false;
        panelLayout(PanelState::Stored);
    }
}

void MainState::toggleWatchedRows()
{
    closeDetailPane();
    const WatchedSetRefs sets{m_watched.byOrder, m_watched.markedWatched, m_watched.markedUnwatched};
    // The direction comes from watchedButtonMarks, which idleUpdate sets together with the
    // button's caption. The rows are therefore changed as the button says, even if they hold a
    // mixture of watched and unwatched films.
    toggleWatched(m_filmList, m_catalogue,
                  m_selectionView.watchedButtonMarks ? WatchedMode::MarkWatched : WatchedMode::MarkUnwatched, sets,
                  m_data.showWatched != 0, m_filterCombo.currentIndex());
    emit invalidated();
    updateCapacityGauge();
}

void MainState::onCollapseButton()
{
    // The same button carries two captions. During browsing it returns to the selection and leaves
    // the stored panel choice untouched.
    if (m_browsing.active) {
        endOrderBrowsing();
        return;
    }
    m_panel.showPane = m_panel.showPane ? 0 : 1;
    m_settings.write(settings::kShowPane, m_panel.showPane, m_personalFile.path());
    m_panel.relatedShown = false;
    panelLayout(PanelState::Stored);
}

void MainState::idleUpdate()
{
    const std::set<int> &rows = m_filmList.GetSelectedItems();
    // One row decides for the whole selection: its film sets both the direction of the watched
    // button and its caption, so the two cannot disagree.
    const auto watchedMode = [this](int row) {
        quint32 id = 0;
        m_filmList.GetItemData(row, &id);
        // A film ordered but marked unwatched counts as unwatched, so that the
        // button offers to mark it watched again.
        const bool isWatched = m_watched.isWatched(int(id));
        m_selectionView.watchedButtonMarks = !isWatched;
        m_controls.setCaption(ctl::WatchedButton, isWatched ? QStringLiteral("☆没看过") : QStringLiteral("★已看过"));
    };
    if (rows.empty()) {
        m_controls.setEnabled(ctl::CheckButton, false);
        m_controls.setEnabled(ctl::WatchedButton, false);
    } else if (rows.size() == 1) {
        watchedMode(*rows.begin());
        m_controls.setEnabled(ctl::WatchedButton, true);
        m_controls.setEnabled(ctl::CheckButton, false);
    } else {
        // The set is ordered, so these are the two lowest selected rows. For rows 3, 4 and 5, row
        // 3 decides the watched button and row 4 the check button, whose caption offers the
        // opposite of that row's tick.
        auto it = rows.begin();
        watchedMode(*it);
        m_controls.setEnabled(ctl::WatchedButton, true);
        ++it;
        const bool ticked = decimalValue(m_filmList.GetItemText(*it, 0)) > 0;
        m_selectionView.checkButtonChecks = !ticked;
        m_controls.setCaption(ctl::CheckButton, ticked ? QStringLiteral("Ⅹ不选中") : QStringLiteral("√全选中"));
        m_controls.setEnabled(ctl::CheckButton, true);
    }

    // Help comes before the rest. With the pane closed the caption offers help; with it open, the
    // member card is told apart from a film page by the detail code.
    if (m_panel.helpShown)
        m_controls.setCaption(ctl::HelpButton, QStringLiteral("隐藏帮助"));
    else if (!m_panel.detailOpen)
        m_controls.setCaption(ctl::HelpButton, QStringLiteral("查看帮助"));
    else if (m_panel.detailCode == PanelView::kDetailMemberCard)
        m_controls.setCaption(ctl::HelpButton, QStringLiteral("隐藏卡片"));
    else
        m_controls.setCaption(ctl::HelpButton, QStringLiteral("隐藏剧情"));

    // Skipped while browsing, because setModeControls has disabled these controls and this would
    // turn them on again.
    if (!m_browsing.active) {
        for (int id :
             {ctl::SearchButton, ctl::FilterCombo, ctl::ShowWatched, ctl::ShowRelated, ctl::ShowPlot, ctl::KeywordEdit})
            m_controls.setEnabled(id, true);
        m_controls.setChecked(ctl::ShowWatched, m_data.showWatched);
        m_controls.setChecked(ctl::ShowRelated, m_data.showRelated);
        m_controls.setChecked(ctl::ShowPlot, m_data.showDetail);
    }
    if (m_panel.detailOpen && !m_data.showDetail)
        closeDetailPane();
}

void MainState::closeWindow(int code)
{
    m_ui.closeWindow(code);
}

void MainState::closeOnStartupFailure(const QString &caption, const QString &text)
{
    m_ui.messageBox(caption, text, MessageButtons::Ok);
    // Set before the window closes, so that teardown and savePersonalRecord find it and do not
    // write an unfinished start into the personal record.
    m_run.exitFlag = true;
    closeWindow(ctl::Cancel);
}

void MainState::teardown()
{
    if (!m_run.exitFlag && !m_browsing.active)
        savePersonalRecord();
}

// --- status ------------------------------------------------------------------------

void MainState::showNextTip()
{
    m_status.showNextTip();
}

void MainState::endInitialisation(const QString &filterName)
{
    m_status.setTipKey(filterName);
    m_status.setStatusMode(1);
    m_status.showNextTip();
    // Once the timer stands still, later filterApplied calls no longer come here, so the start-up
    // ends once.
    m_controls.stopTimer(TIMER_PROGRESS);
    m_controls.setProgress(0, false);
    m_controls.setEnabled(ctl::ListButton, true);
}

void MainState::filterApplied(const QString &filterName)
{
    m_controls.setEnabled(ctl::LoginButton, !m_run.offline && memberFunctions());
    if (m_controls.timerRunning(TIMER_PROGRESS))
        endInitialisation(filterName);
    // While browsing, the status shows the order number instead of the name of the filter.
    m_status.setFilterText(m_browsing.active ? m_browsing.order : filterName);
    showNextTip();
}

// --- modes ---------------------------------------------------------------------------

void MainState::setModeControls(bool browsing)
{
    // These are locked while browsing and released afterwards. Releasing is coarse: idleUpdate
    // then turns the watched and check buttons off again if too few rows are selected.
    const int selectionControls[] = {ctl::SearchButton, ctl::CheckButton,  ctl::DiskCountCombo, ctl::DiskSizeCombo,
                                     ctl::FilterCombo,  ctl::ShowWatched,  ctl::ShowRelated,    ctl::WatchedButton,
                                     ctl::HelpButton,   ctl::OptionsButton};
    // A browsed order's films are the selected set: a list would tick into it.
    m_controls.setEnabled(ctl::ImportListCommand, !browsing);
    if (browsing) {
        for (int id : selectionControls)
            m_controls.setEnabled(id, false);
        // The return to selection below does not turn this one on. The browsing signal drops the
        // remembered answer instead, and setDiskFillEnabled decides anew.
        m_controls.setEnabled(ctl::FillButton, false);
        m_controls.setEnabled(ctl::SubmitButton, false);
        m_controls.setCaption(ctl::CollapseButton, QStringLiteral("开始选片"));
        if (m_login.loggedIn) {
            // Comes before updateCardGauge, which may hide the button again when the agent's
            // capacity is too small; in the other order that decision would be lost.
            m_controls.setVisible(ctl::PayButton, !m_browsing.paid);
            updateCardGauge();
        } else {
            m_controls.setVisible(ctl::PayButton, false);
        }
        return;
    }
    for (int id : selectionControls)
        m_controls.setEnabled(id, true);
    m_controls.setEnabled(ctl::SubmitButton, !m_run.offline);
    m_controls.setVisible(ctl::PayButton, false);
    m_controls.setChecked(ctl::ShowWatched, m_data.showWatched);
    m_controls.setChecked(ctl::ShowRelated, m_data.showRelated);
    m_controls.setChecked(ctl::ShowPlot, m_data.showDetail);
    m_controls.setCaption(ctl::CollapseButton, QStringLiteral("↓折叠面板"));
    updateCardGauge();
}

void MainState::setLoginControls(bool logged)
{
    if (logged) {
        // The automatic login switch sits in the panel, so it appears only while the panel is
        // stored as open. panelLayout applies the same rule when the panel changes.
        m_controls.setVisible(ctl::AutoLogin, m_panel.showPane != 0);
        m_controls.setVisible(ctl::WatchedButton, true);
        m_controls.setEnabled(ctl::CardNumber, false);
        m_controls.setEnabled(ctl::Password, false);
        m_controls.setVisible(ctl::CardGauge, true);
        m_controls.setVisible(ctl::CardGaugeLabel, true);
        m_controls.setVisible(ctl::PasswordButton, true);
        m_controls.setCaption(ctl::LoginButton, QStringLiteral("退出登录"));
        // Logging in while an order is on screen brings the pay button for an unpaid one and keeps
        // the watched button locked, as setModeControls does in that mode.
        if (m_browsing.active) {
            m_controls.setVisible(ctl::PayButton, !m_browsing.paid);
            updateCardGauge();
            m_controls.setEnabled(ctl::WatchedButton, false);
        } else {
            m_controls.setEnabled(ctl::WatchedButton, true);
            m_controls.setVisible(ctl::PayButton, false);
        }
        return;
    }
    m_controls.setVisible(ctl::AutoLogin, false);
    m_controls.setVisible(ctl::WatchedButton, false);
    m_controls.setEnabled(ctl::CardNumber, true);
    m_controls.setEnabled(ctl::Password, true);
    m_controls.setVisible(ctl::CardGauge, false);
    m_controls.setVisible(ctl::CardGaugeLabel, false);
    m_controls.setVisible(ctl::PasswordButton, false);
    m_controls.setVisible(ctl::PayButton, false);
    m_controls.setCaption(ctl::LoginButton, QStringLiteral("会员登录"));
}

void MainState::updateCardGauge()
{
    const double card = capacity::readBackGb(m_login.member.cardCapacity);
    // Outside browsing there is no order to measure against, so green means that the card covers
    // the first disk size.
    bool green = card >= diskSizeGb(0);
    if (m_browsing.active) {
        const double need = orderSizeGb();
        // Outside an agent's shop with cards of its own, the customer's card alone decides between
        // paying and topping up.
        if (!agentBuild() || !m_shop.subCard) {
            green = card >= need;
            m_controls.setCaption(ctl::PayButton, green ? QStringLiteral("会员支付") : QStringLiteral("会员充值"));
        } else if (card < need) {
            green = false;
            m_controls.setCaption(ctl::PayButton, QStringLiteral("会员充值"));
        } else if (std::abs(capacity::readBackGb(m_login.member.agentCapacity)) >= need) {
            // In an agent's shop with cards, customer and agent must both cover the order. For a
            // need of 465, a card of 400 leads to topping up, and 500 with an agent capacity of
            // 600 can pay. With 500 and 300 the pay button disappears and the colour keeps the
            // first rule.
            green = true;
            m_controls.setCaption(ctl::PayButton, QStringLiteral("会员支付"));
        } else {
            m_controls.setVisible(ctl::PayButton, false);
        }
    }
    setCardGauge(green, card);
}

void MainState::setCardGauge(bool green, double balance)
{
    // Taken from the last entry of the size combo, so the gauge's scale relies on the sizes being
    // listed from small to large.
    const double largest = diskSizeGb(m_diskSizeCombo.count() - 1);
    m_controls.setGauge(ctl::CardGauge, cardGaugeState(m_controls.gauge(ctl::CardGauge), green, balance, largest,
                                                       m_login.member.cardCapacity));
}

QString MainState::detailPageUrl() const
{
    return m_paths.detailPage(m_panel.detailCode, m_login.member.cardNumber, m_login.member.passwordDigest,
                              m_shop.subCard != 0, m_shop.name);
}

void MainState::openDetailPane(bool help)
{
    // The pane needs a server, and room: a film list narrower than 910 pixels
    // keeps a film page closed (help opens regardless).
    if (m_run.offline)
        return;
    // The width counts for opening only: a pane already open may change to another film on a
    // narrow list.
    if (!help && !m_panel.detailOpen && m_panel.filmListWidth < 910)
        return;
    m_ui.navigateDetailPane(detailPageUrl());
    if (help)
        m_panel.helpShown = true;
    // A pane already open just loads the new page; the signal is sent for a real opening.
    if (!m_panel.detailOpen) {
        m_panel.detailOpen = true;
        emit detailPaneChanged(true);
    }
}

void MainState::closeDetailPane()
{
    // Cleared even when the pane is closed, since the flag can be set without an open pane, for
    // instance after asking for help while offline.
    m_panel.helpShown = false;
    if (m_panel.detailOpen) {
        m_panel.detailOpen = false;
        emit detailPaneChanged(false);
    }
}

void MainState::toggleHelp()
{
    if (!m_panel.detailOpen) {
        m_panel.detailCode = PanelView::kDetailHelp;
        // From a closed pane the first click sets the flag, collapses the panel and opens the
        // help. Offline the pane stays closed, so the next click comes through here again, turns
        // the flag off and falls through to restoring the panel.
        const bool wasShown = m_panel.helpShown;
        m_panel.helpShown = !m_panel.helpShown;
        if (!wasShown) {
            panelLayout(PanelState::Collapsed);
            openDetailPane(true);
            return;
        }
    }
    panelLayout(PanelState::Stored);
    // Closing the help pane leaves the help-shown flag as it is.
    const bool keep = m_panel.helpShown;
    closeDetailPane();
    m_panel.helpShown = keep;
}

void MainState::closeRelatedPanel()
{
    if (!m_panel.relatedShown)
        return;
    m_panel.relatedShown = false;
    panelLayout(PanelState::Stored);
}

void MainState::panelLayout(PanelState state)
{
    // A forced state is used for this layout alone and is not stored, so a later Stored call
    // brings back the customer's own choice from showPane. The collapse button is off meanwhile.
    int expanded = int(state);
    if (state == PanelState::Stored) {
        expanded = m_panel.showPane;
        m_controls.setEnabled(ctl::CollapseButton, true);
        m_panel.helpShown = false;
    } else {
        m_controls.setEnabled(ctl::CollapseButton, false);
    }
    const bool open = expanded != 0;
    static const int panelControls[] = {ctl::MemberLink,        ctl::CardNumberLabel,
                                        ctl::CardNumber,        ctl::PasswordLabel,
                                        ctl::Password,          ctl::MemberGroup,
                                        ctl::DiskGroup,         ctl::CapacityGaugeLabel,
                                        ctl::CapacityGauge,     ctl::CapacityBandLabel,
                                        ctl::CapacityBand,      ctl::DiskSizeCombo,
                                        ctl::DiskCountCombo,    ctl::LoginButton,
                                        ctl::SubmitButton,      ctl::BuyerGroup,
                                        ctl::BuyerNameLabel,    ctl::BuyerTelLabel,
                                        ctl::BuyerAddressLabel, ctl::BuyerName,
                                        ctl::BuyerTel,          ctl::BuyerAddress,
                                        ctl::ShopGroup,         ctl::ContactBrowser,
                                        ctl::RemarkLabel,       ctl::Remark,
                                        ctl::HistoryList,       ctl::BuyDisks,
                                        ctl::OwnDisks,          ctl::DiskCountUnit,
                                        ctl::DiskSizeUnit};
    for (int id : panelControls)
        m_controls.setVisible(id, open);
    // Outside the loop because an open panel is not enough: this switch also needs a login.
    m_controls.setVisible(ctl::AutoLogin, open && m_login.loggedIn);
    m_controls.setVisible(ctl::RowCapacityLabel, !open);
    if (m_browsing.active)
        m_controls.setCaption(ctl::CollapseButton, QStringLiteral("开始选片"));
    else
        m_controls.setCaption(ctl::CollapseButton, open ? QStringLiteral("↓折叠面板") : QStringLiteral("↑展开面板"));
    // The related list only shows under a collapsed panel.
    if (open || !m_data.showRelated || !m_panel.relatedShown) {
        m_controls.setVisible(ctl::RelatedBand, false);
        m_controls.setVisible(ctl::RelatedList, false);
    } else {
        m_controls.setVisible(ctl::RelatedBand, true);
        m_controls.setVisible(ctl::RelatedList, true);
    }
    // Follows the loop, which has just shown or hidden the member controls with the rest; for an
    // agent's shop without cards this hides them again. The signal comes last, so the window
    // arranges the final set of controls.
    memberArea(agentBuild(), state);
    emit panelLayoutRequested(state);
}

void MainState::memberArea(bool forced, PanelState state)
{
    // forced is set by panelLayout for an agent's build. The member controls appear in a build
    // that is not an agent's or in a shop with cards of its own, and the member link only in the
    // former. A collapsed panel returns early and leaves them as panelLayout set them.
    if (!forced || m_shop.subCard) {
        const int expanded = state == PanelState::Stored ? m_panel.showPane : int(state);
        if (expanded == 0)
            return;
        for (int id : {ctl::MemberGroup, ctl::CardNumber, ctl::CardNumberLabel, ctl::Password, ctl::PasswordLabel,
                       ctl::LoginButton})
            m_controls.setVisible(id, true);
        if (m_login.loggedIn)
            m_controls.setVisible(ctl::AutoLogin, true);
        m_controls.setVisible(ctl::MemberLink, !forced);
        return;
    }
    // An agent's build whose shop has no member cards of its own has no
    // member functions at all.
    for (int id : {ctl::AutoLogin, ctl::CardGauge, ctl::CardGaugeLabel, ctl::PasswordButton, ctl::MemberGroup,
                   ctl::CardNumber, ctl::CardNumberLabel, ctl::Password, ctl::PasswordLabel, ctl::LoginButton,
                   ctl::PayButton, ctl::MemberLink, ctl::WatchedButton})
        m_controls.setVisible(id, false);
}

} // namespace corvala
