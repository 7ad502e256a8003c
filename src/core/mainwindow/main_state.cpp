#include "core/mainwindow/main_state.h"

#include "core/catalogue/catalogue_cache.h"
#include "core/catalogue/star_cache.h"
#include "core/common/text_rules.h"
#include "core/exchange/server_paths.h"
#include "core/listviews/history_list_view.h"
#include "core/mainwindow/card_gauge.h"
#include "core/mainwindow/film_rows.h"
#include "core/mainwindow/ui_port.h"
#include "core/mainwindow/window_title.h"
#include "core/member/digest_protection.h"
#include "core/member/capacity.h"
#include "core/selection/film_filter.h"
#include "core/selection/tick_rule.h"
#include "core/shell/startup_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>

namespace corvala {

namespace {

const Rgb kDarkGreen{0, 100, 0};
const Rgb kGreen{0, 180, 0};

// The stored remainder of a gauge for a fill fraction p.
double remainderForFill(double p)
{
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

} // namespace

MainState::MainState(const MainConfig &config, UiPort &ui, QObject *parent)
    : QObject(parent), status(config.proxyId != config.mainShopId), m_ui(ui), m_config(config)
{
    m_run.offline = config.offline;
    settings.setPath(documentsFile(config.documentsFolder, QStringLiteral("hdconfig.ini")));
    personalFile.setPath(documentsFile(config.documentsFolder, PersonalFile::defaultFileName()));
    data.keyword =
        QStringLiteral("输入 “类别|中文名|中文名首字母|英文名|分辨率|格式|国家|导演名|演员名” 之一皆可搜索！");
    filmList.SetItemCheckHook([this](int row, TickNotify notify) { onTickChanged(*this, row, notify); });
    relatedList.SetItemCheckHook([this](int row, TickNotify) { onRelatedTickChanged(row); });
    connect(&status, &StatusTips::changed, this, &MainState::dataChanged);
    // The window shows every title the program sets.
    connect(&m_controls, &ControlStore::titleChanged, this,
            [this](const QString &title) { m_ui.setWindowTitle(title); });
    // The lists report to the window: links and selection changes of the two
    // film lists, double clicks of the order history (browsing an order).
    connect(&filmList, &CListCtrlData::notify, this, &MainState::onFilmListNotify);
    connect(&relatedList, &CListCtrlData::notify, this, &MainState::onRelatedListNotify);
    connect(&historyList, &CListCtrlData::notify, this, [this](const ListNotifyInfo &info) {
        if (info.code == LN_DBLCLK)
            emit historyRowActivated(info.row);
    });
}

MainState::~MainState()
{
    // The hook captures this; the list may outlive nothing, but be explicit.
    filmList.SetItemCheckHook({});
}

QString MainState::windowTitleFor(TitleMoment moment, const QString &memberName) const
{
    return mainWindowTitle(moment, shop.showShop != 0, shop.webUrl, m_versions.lastUpdate(), memberName);
}

// --- parts of the window state ---------------------------------------------------

void MainState::setOffline(bool offline)
{
    if (m_run.offline == offline)
        return;
    m_run.offline = offline;
    emit offlineChanged(offline);
}

void MainState::setTotalText(const QString &text)
{
    if (selectionView.totalText == text)
        return;
    selectionView.totalText = text;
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

void MainState::setMemberCredentials(const QString &cardNumber, const QString &passwordDigest)
{
    m_login.member.cardNumber = cardNumber;
    m_login.member.passwordDigest = passwordDigest;
}

void MainState::logIn(const MemberData &member)
{
    m_login.member = member;
    const bool changed = !m_login.loggedIn;
    m_login.loggedIn = true;
    setLoginControls(true);
    if (changed)
        emit loginChanged(true);
}

void MainState::logOut()
{
    data.cardNumber.clear();
    data.password.clear();
    m_login.member.cardNumber.clear();
    m_login.member.cardCapacity = QStringLiteral("0.0G");
    m_login.member.passwordDigest.clear();
    const bool changed = m_login.loggedIn;
    m_login.loggedIn = false;
    setLoginControls(false);
    if (changed)
        emit loginChanged(false);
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
    setOrderBrowsing(true);
    setModeControls(true);
}

void MainState::markBrowsedOrderPaid()
{
    m_browsing.paid = true;
    setModeControls(m_browsing.active);
}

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
        if (QFileInfo(from).canonicalFilePath() == QFileInfo(to).canonicalFilePath())
            continue;
        // Copy beside the destination first and rename over it, and delete the
        // source only once its copy is in place: a failed copy loses nothing.
        const QString temp = to + QStringLiteral(".moving");
        QFile::remove(temp);
        if (!QFile::copy(from, temp))
            continue;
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
    moveOldDataFiles();
    status.setStatusMode(0);
    film_rows::setUpLists(filmList, relatedList, historyList);

    StartupOptions options;
    options.documentsFolder = m_config.documentsFolder;
    options.agentBuild = agentBuild();
    options.writeNote = [](const QString &path) { PersonalFile(path).writeNote(false, {}, {}); };
    // A stored VIP_PWD is sealed under the key in the per-user data folder;
    // without that folder only a plain digest of an older version is read.
    if (!m_config.dataFolder.isEmpty())
        options.unprotectDigest = storedDigestReader(m_config.dataFolder);
    const StartupSettings s = loadStartupSettings(settings, options);
    m_versions.local = VersionIds{s.localBaseId, s.localYpxxId, s.localStarId, s.lastUpdate};
    personalFile.setPath(s.personalPath);
    m_panel.showPane = s.showPane;
    data.showWatched = s.showAlready;
    data.showRelated = s.showRelative;
    data.showDetail = s.showDetail;
    shop.subCard = s.subCard;
    if (s.memberDataKept) {
        data.autoLogin = s.autoLogin;
        data.cardNumber = s.cardNumber;
        data.password = s.passwordText;
        m_login.member.cardNumber = s.cardNumber;
        m_login.member.passwordDigest = s.passwordDigest;
    }
    m_controls.setEnabled(ctl::LoginButton, false);

    // Gauges: the disk capacity band, the capacity gauge and the related band.
    setTotalText(QStringLiteral("0.0G"));
    m_controls.setGauge(
        ctl::CapacityBand,
        GaugeState{kDarkGreen, kGreen, {255, 255, 255}, remainderForFill(0.8), selectionView.capacityText, 0});
    m_controls.setGauge(
        ctl::CapacityGauge,
        GaugeState{kDarkGreen, kGreen, {255, 255, 255}, remainderForFill(0), selectionView.totalText, 0});
    m_controls.setGauge(ctl::RelatedBand, GaugeState{{0, 0, 205},
                                                     {159, 191, 255},
                                                     {255, 255, 255},
                                                     remainderForFill(1),
                                                     QStringLiteral("您可能还会喜欢下列影片"),
                                                     0});
    QStringList counts;
    for (int n = 1; n <= 99; ++n)
        counts << QString::number(n);
    diskCountCombo.setItems(counts);

    memberArea(true, PanelState::Stored);
    setLoginControls(false);
    setModeControls(false);
    m_ui.loadDialogData();

    m_controls.startTimer(TIMER_PROGRESS);
    m_controls.setProgress(0, true);
}

void MainState::showSidePages()
{
    const ServerPaths paths(m_run.offline ? QString() : m_config.baseUrl, m_config.proxyId, m_config.mainShopId);
    m_ui.navigateSidePage(SidePage::Contact, paths.contactPage());
    m_ui.navigateSidePage(SidePage::QrCode, paths.qrCodePage());
}

void MainState::loadShopDetailsFromSettings()
{
    const StoredShopDetails stored = readStoredShopDetails(settings, shop);
    shop = stored.shop;
    m_controls.setWindowTitle(windowTitleFor(TitleMoment::Loaded));
    diskSizeCombo.setItems(stored.diskTypes);
    diskSizeCombo.setCurrentIndex(int(stored.diskTypes.size()) - 1);
    applyContactFieldsRule();
    m_ui.loadDialogData();
}

void MainState::applyContactFieldsRule()
{
    if (shop.lxrInfo)
        return;
    m_controls.setEnabled(ctl::BuyerTel, false);
    m_controls.setEnabled(ctl::BuyerAddress, false);
    m_controls.setEnabled(ctl::Remark, false);
    data.buyerTel = data.buyerAddress = data.remark = QStringLiteral("不需填");
    draft.buyerTel = draft.buyerAddress = draft.remark = data.buyerTel;
}

bool MainState::loadCatalogue(bool *starsFromServer)
{
    CatalogueLoadOptions options;
    options.documentsFolder = m_config.documentsFolder;
    options.settingsFile = settings.path();
    options.showFilmList = shop.showYpxx != 0;
    options.offline = m_run.offline;
    options.storedStarId = quint32(m_versions.local.starId);
    options.serverStarId = quint32(m_versions.server.starId);
    CatalogueLoadResult result = corvala::loadCatalogue(options, catalogue, m_run.starStepDone);
    if (!result.completed) {
        closeOnStartupFailure(result.failureCaption, result.failureText);
        return false;
    }
    completion.Clear();
    // The catalogue stands a single space in for a missing title; white space
    // is never offered as a suggestion (the same rule as addFilmTitles).
    for (const QString &title : std::as_const(result.completionTitles))
        if (!trimText(title).isEmpty())
            completion.AddString(title);
    serverFilters = std::move(result.filterCombo.filters);
    filterCombo.setItems(result.filterCombo.entries);
    filterCombo.setCurrentIndex(result.filterCombo.currentIndex);
    m_controls.setWindowTitle(windowTitleFor(TitleMoment::Loaded));
    if (result.starSource == StarSource::StartWorker) {
        if (starsFromServer)
            *starsFromServer = true;
        else
            readStarCache(documentsFile(m_config.documentsFolder, QString::fromUtf16(kStarCacheFile)), catalogue);
    }
    return true;
}

void MainState::applyPersonalRecord()
{
    const PersonalApplyResult r = personalFile.apply(catalogue, draft, watched, serverFilters, diskSizeCombo.count());
    setTotalText(r.selectedCapacity);
    filterCombo.setCurrentIndex(r.filterIndex);
    diskCountCombo.setCurrentIndex(r.diskCountChoice);
    diskSizeCombo.setCurrentIndex(r.diskSizeChoice);
    data.buyerName = draft.buyerName;
    data.buyerTel = draft.buyerTel;
    data.buyerAddress = draft.buyerAddress;
    data.remark = draft.remark;
    data.diskSource = draft.diskSource;
    m_controls.startTimer(TIMER_AUTOSAVE);
    m_ui.loadDialogData();
    emit dataChanged();
}

bool MainState::savePersonalRecord()
{
    if (m_run.exitingForUpgrade || m_run.exitFlag || !personalFile.isLoaded())
        return false;
    m_ui.saveDialogData();
    draft.buyerName = data.buyerName;
    draft.buyerTel = data.buyerTel;
    draft.buyerAddress = data.buyerAddress;
    draft.remark = data.remark;
    draft.diskSource = data.diskSource < 0 ? 0 : data.diskSource;
    draft.diskCountChoice = diskCountCombo.currentIndex();
    draft.diskSizeChoice = diskSizeCombo.currentIndex();
    return personalFile.save(PersonalSaveInput{draft, watched, m_run.exitingForUpgrade});
}

void MainState::fillHistoryFromRecord()
{
    const QString path = personalFile.path();
    const int count = settings.readInt(u"SUBMIT_ORDER", u"COUNT", 0, path);
    QStringList numbers;
    for (int n = 1; n <= count; ++n)
        numbers << settings.readText(u"SUBMIT_ORDER", QStringLiteral("ORDER_%1").arg(n, 2, 10, QLatin1Char('0')),
                                     QStringView(), path);
    fillHistoryFromOrderNumbers(historyList, numbers);
}

void MainState::offlineStart()
{
    loadShopDetailsFromSettings();
    // A missing cache file ends the program: its message has been shown and
    // the window is closing, so the cache notice below would only mislead.
    if (!loadCatalogue())
        return;
    applyPersonalRecord();
    applyFilter(*this);
    fillHistoryFromRecord();
    m_ui.saveDialogData();
    recomputeCapacity(*this);
    setModeControls(m_browsing.active);
    memberArea(true, PanelState::Stored);
    m_ui.messageBox(QStringLiteral("【温馨提示】获取远程影片列表超时！"), offlineMessage());
}

// --- window operations ---------------------------------------------------------

void MainState::openSearchOptions()
{
    m_ui.saveDialogData();
    data.keyword.clear();
    m_ui.loadDialogData();
    m_ui.openSearchOptionsDialog();
}

void MainState::applyShowWatchedSwitch()
{
    if (data.showRelated) {
        m_panel.relatedShown = false;
        panelLayout(PanelState::Stored);
    }
    closeRelatedPanel();
    settings.write(settings::kShowAlready, data.showWatched, personalFile.path());
    applyFilter(*this);
}

void MainState::applyShowRelatedSwitch()
{
    m_panel.relatedShown = false;
    panelLayout(PanelState::Stored);
    settings.write(settings::kShowRelative, data.showRelated, personalFile.path());
}

void MainState::applyShowPlotSwitch()
{
    closeDetailPane();
    settings.write(settings::kShowDetail, data.showDetail, personalFile.path());
}

void MainState::autosave()
{
    if (!m_browsing.active)
        savePersonalRecord();
    if (!catalogue.empty())
        showNextTip();
}

void MainState::onCapacityChanged()
{
    updateGauge(*this);
}

void MainState::onFilmListNotify(const ListNotifyInfo &info)
{
    if (info.code == LN_LINKCLICK) {
        if (film_rows::linkClicked(filmList, info.row, data.showDetail != 0, m_panel.detailCode, m_panel.helpShown))
            openDetailPane(false);
    } else if (info.code == LN_SELCHANGED) {
        const RelatedExclusions excluded{draft.selected, watched.byOrder, watched.markedWatched};
        applyRelatedChange(onFilmSelectionChanged(info, filmList, relatedList, relatedIndex, catalogue, excluded,
                                                  data.showRelated != 0));
    }
}

void MainState::onRelatedListNotify(const ListNotifyInfo &info)
{
    if (info.code == LN_LINKCLICK) {
        if (film_rows::linkClicked(relatedList, info.row, data.showDetail != 0, m_panel.detailCode, m_panel.helpShown))
            openDetailPane(false);
    } else if (info.code == LN_SELCHANGED) {
        onRelatedSelectionChanged(info, relatedList, filmList, draft.selected);
    }
}

void MainState::onRelatedTickChanged(int row)
{
    // A related row is ticked only after its film-list row was, so the order
    // and the total are already settled by the film list's tick rule; here the
    // row only takes the look that matches its tick. Rows still being added
    // have no film yet.
    quint32 id = 0;
    if (!relatedList.GetItemData(row, &id))
        return;
    const FilmRecord *film = catalogue.find(int(id));
    if (!film)
        return;
    const bool ticked = decimalValue(relatedList.GetItemText(row, 0)) > 0;
    film_rows::paintAfterTick(relatedList, row, ticked, film->watched != 0);
}

void MainState::applyRelatedChange(RelatedListChange change)
{
    if (change == RelatedListChange::Show) {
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
    film_rows::toggleWatched(filmList, catalogue, selectionView.watchedButtonMarks, watched.byOrder,
                             watched.markedWatched, watched.markedUnwatched, data.showWatched != 0,
                             filterCombo.currentIndex());
    emit invalidated();
    onCapacityChanged();
}

void MainState::onCollapseButton()
{
    if (m_browsing.active) {
        endOrderBrowsing();
        return;
    }
    m_panel.showPane = m_panel.showPane ? 0 : 1;
    settings.write(settings::kShowPane, m_panel.showPane, personalFile.path());
    m_panel.relatedShown = false;
    panelLayout(PanelState::Stored);
}

void MainState::endOrderBrowsing()
{
    closeDetailPane();
    status.setStatusMode(1);
    draft.selected.clear();
    watched = WatchedSets{};
    for (auto &[id, film] : catalogue) {
        film.watched = 0;
        film.selected = 0;
    }
    setTotalText(QStringLiteral("0.0G"));
    applyPersonalRecord();
    refreshCapacity(*this);
    setOrderBrowsing(false);
    setModeControls(false);
    filterCombo.setCurrentIndex(kFilterAllFilms);
    applyFilter(*this);
    data.keyword.clear();
    m_ui.loadDialogData();
}

void MainState::idleUpdate()
{
    const std::set<int> &rows = filmList.GetSelectedItems();
    const auto watchedMode = [this](int row) {
        quint32 id = 0;
        filmList.GetItemData(row, &id);
        // A film ordered but marked unwatched counts as unwatched, so that the
        // button offers to mark it watched again.
        const bool isWatched = watched.isWatched(int(id));
        selectionView.watchedButtonMarks = !isWatched;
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
        auto it = rows.begin();
        watchedMode(*it);
        m_controls.setEnabled(ctl::WatchedButton, true);
        ++it;
        const bool ticked = decimalValue(filmList.GetItemText(*it, 0)) > 0;
        selectionView.checkButtonChecks = !ticked;
        m_controls.setCaption(ctl::CheckButton, ticked ? QStringLiteral("Ⅹ不选中") : QStringLiteral("√全选中"));
        m_controls.setEnabled(ctl::CheckButton, true);
    }

    if (m_panel.helpShown)
        m_controls.setCaption(ctl::HelpButton, QStringLiteral("隐藏帮助"));
    else if (!m_panel.detailOpen)
        m_controls.setCaption(ctl::HelpButton, QStringLiteral("查看帮助"));
    else if (m_panel.detailCode == PanelView::kDetailMemberCard)
        m_controls.setCaption(ctl::HelpButton, QStringLiteral("隐藏卡片"));
    else
        m_controls.setCaption(ctl::HelpButton, QStringLiteral("隐藏剧情"));

    if (!m_browsing.active) {
        for (int id :
             {ctl::SearchButton, ctl::FilterCombo, ctl::ShowWatched, ctl::ShowRelated, ctl::ShowPlot, ctl::KeywordEdit})
            m_controls.setEnabled(id, true);
        m_controls.setChecked(ctl::ShowWatched, data.showWatched);
        m_controls.setChecked(ctl::ShowRelated, data.showRelated);
        m_controls.setChecked(ctl::ShowPlot, data.showDetail);
    }
    if (m_panel.detailOpen && !data.showDetail)
        closeDetailPane();
}

void MainState::closeWindow(int code)
{
    m_ui.closeWindow(code);
}

void MainState::closeOnStartupFailure(const QString &caption, const QString &text)
{
    m_ui.messageBox(caption, text, MessageButtons::Ok);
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
    status.showNextTip();
}

void MainState::endInitialisation(const QString &filterName)
{
    status.setTipKey(filterName);
    status.setStatusMode(1);
    status.showNextTip();
    m_controls.stopTimer(TIMER_PROGRESS);
    m_controls.setProgress(0, false);
}

// --- modes ---------------------------------------------------------------------------

void MainState::setModeControls(bool browsing)
{
    const int selectionControls[] = {ctl::SearchButton, ctl::CheckButton,  ctl::DiskCountCombo, ctl::DiskSizeCombo,
                                     ctl::FilterCombo,  ctl::ShowWatched,  ctl::ShowRelated,    ctl::WatchedButton,
                                     ctl::HelpButton,   ctl::OptionsButton};
    if (browsing) {
        for (int id : selectionControls)
            m_controls.setEnabled(id, false);
        m_controls.setEnabled(ctl::SubmitButton, false);
        m_controls.setCaption(ctl::CollapseButton, QStringLiteral("开始选片"));
        if (m_login.loggedIn) {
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
    m_controls.setChecked(ctl::ShowWatched, data.showWatched);
    m_controls.setChecked(ctl::ShowRelated, data.showRelated);
    m_controls.setChecked(ctl::ShowPlot, data.showDetail);
    m_controls.setCaption(ctl::CollapseButton, QStringLiteral("↓折叠面板"));
    updateCardGauge();
}

void MainState::setLoginControls(bool logged)
{
    if (logged) {
        m_controls.setVisible(ctl::AutoLogin, m_panel.showPane != 0);
        m_controls.setVisible(ctl::WatchedButton, true);
        m_controls.setEnabled(ctl::CardNumber, false);
        m_controls.setEnabled(ctl::Password, false);
        m_controls.setVisible(ctl::CardGauge, true);
        m_controls.setVisible(ctl::CardGaugeLabel, true);
        m_controls.setVisible(ctl::PasswordButton, true);
        m_controls.setCaption(ctl::LoginButton, QStringLiteral("退出登录"));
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
    const double smallest = atofValue(diskSizeCombo.itemText(0));
    const double largest = atofValue(diskSizeCombo.itemText(diskSizeCombo.count() - 1));
    GaugeState g = m_controls.gauge(ctl::CardGauge);
    bool green = card >= smallest;
    if (m_browsing.active) {
        const double need = (draft.diskCountChoice + 1) * atofValue(diskSizeCombo.itemText(draft.diskSizeChoice));
        if (!agentBuild() || !shop.subCard) {
            green = card >= need;
            m_controls.setCaption(ctl::PayButton, green ? QStringLiteral("会员支付") : QStringLiteral("会员充值"));
        } else if (card < need) {
            green = false;
            m_controls.setCaption(ctl::PayButton, QStringLiteral("会员充值"));
        } else if (std::abs(capacity::readBackGb(m_login.member.agentCapacity)) >= need) {
            green = true;
            m_controls.setCaption(ctl::PayButton, QStringLiteral("会员支付"));
        } else {
            m_controls.setVisible(ctl::PayButton, false);
        }
    }
    g = cardGaugeState(g, green, card, largest, m_login.member.cardCapacity);
    m_controls.setGauge(ctl::CardGauge, g);
}

QString MainState::detailPageUrl() const
{
    const ServerPaths paths(m_config.baseUrl, m_config.proxyId, m_config.mainShopId);
    return paths.detailPage(m_panel.detailCode, m_login.member.cardNumber, m_login.member.passwordDigest,
                            shop.subCard != 0, shop.name);
}

void MainState::openDetailPane(bool help)
{
    // The pane needs a server, and room: a film list narrower than 910 pixels
    // keeps a film page closed (help opens regardless).
    if (m_run.offline)
        return;
    if (!help && !m_panel.detailOpen && m_panel.filmListWidth < 910)
        return;
    m_ui.navigateDetailPane(detailPageUrl());
    if (help)
        m_panel.helpShown = true;
    if (!m_panel.detailOpen) {
        m_panel.detailOpen = true;
        emit detailPaneChanged(true);
    }
}

void MainState::closeDetailPane()
{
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
    m_controls.setVisible(ctl::AutoLogin, open && m_login.loggedIn);
    m_controls.setVisible(ctl::RowCapacityLabel, !open);
    if (m_browsing.active)
        m_controls.setCaption(ctl::CollapseButton, QStringLiteral("开始选片"));
    else
        m_controls.setCaption(ctl::CollapseButton, open ? QStringLiteral("↓折叠面板") : QStringLiteral("↑展开面板"));
    // The related list only shows under a collapsed panel.
    if (open || !data.showRelated || !m_panel.relatedShown) {
        m_controls.setVisible(ctl::RelatedBand, false);
        m_controls.setVisible(ctl::RelatedList, false);
    } else {
        m_controls.setVisible(ctl::RelatedBand, true);
        m_controls.setVisible(ctl::RelatedList, true);
    }
    memberArea(agentBuild(), state);
    emit panelLayoutRequested(state);
}

void MainState::memberArea(bool forced, PanelState state)
{
    if (!forced || shop.subCard) {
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

int MainState::addFilmRow(const FilmRecord &film)
{
    return film_rows::addRow(filmList, film, m_browsing.active);
}

void MainState::paintTickedRow(int row, const FilmRecord &film, bool ticked)
{
    film_rows::paintAfterTick(filmList, row, ticked, film.watched != 0);
}

} // namespace corvala
