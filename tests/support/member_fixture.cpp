/*
 * Sets up the member code against a running shop server and drives it as a user would. start()
 * brings up the server, open() builds the core on the two temporary folders and fills its state,
 * and login() acts through the controller that open() made. The path helpers only name files, so a
 * test can prepare them between start() and open().
 */
#include "support/member_fixture.h"
#include "support/state_access.h"

#include "support/core_stack.h"

#include "core/shell/ini_file.h"
#include "core/workflows/member_session.h"

#include <QDir>
#include <QFile>

namespace corvala::testing {

bool MemberFixture::start(QString *error)
{
    return shop.start(error);
}

void MemberFixture::open(Build build, bool offline)
{
    MainConfig config;
    config.documentsFolder = docs.path();
    config.programFolder = docs.path();
    config.dataFolder = data.path();
    // The server picks its port at each start, so the address is read here; an online open() needs
    // start() to have succeeded first.
    config.baseUrl = offline ? QString() : shop.baseUrl();
    config.offline = offline;
    // Only MainShop gets a proxy id equal to mainShopId; the two agent builds differ from it and,
    // through subCard below, from each other.
    config.proxyId = build == Build::MainShop ? 800001 : build == Build::AgentWithCards ? 800002 : 800003;
    config.mainShopId = 800001;
    // A second open starts over. No handshake: the fixture builds what it
    // would leave below.
    buildCore(config, ui, state, host, context, controller);
    controller->start();
    testing::arrange(*state).shop.subCard = build == Build::AgentWithCards ? 1 : 0;
    testing::arrange(*state).shop.localOrder = 0;
    state->diskSizeCombo().setItems({QStringLiteral("500G"), QStringLiteral("1000G"), QStringLiteral("2000G")});
    state->diskSizeCombo().setCurrentIndex(2);
    state->filterCombo().setItems({QStringLiteral("全部影片"), QStringLiteral("已选影片"), QStringLiteral("已看影片"),
                                   QStringLiteral("关键词搜索"), QStringLiteral("搜索选项")});
    for (int id = 1001; id <= 1200; ++id) {
        FilmRecord film;
        film.id = id;
        film.version = 1;
        film.setChineseName(QStringLiteral("影片%1").arg(id));
        film.setEnglishName(QStringLiteral("Film %1").arg(id));
        film.setSizeGb(QStringLiteral("10.00"));
        film.setPopularity(QStringLiteral("10"));
        film.setUpdateDate(QStringLiteral("2026-01-01"));
        state->editCatalogue().insert(film);
    }
    state->applyPersonalRecord();
    state->fillHistoryFromRecord();
    state->setOffline(offline);
    context->timeouts.pageMs = 10000;
    // Reads the field at each call, so a test moves the clock by assigning now, even after open().
    // The lambda holds this, so the fixture must stay where it is.
    context->now = [this] { return now; };
    // Drops what the start-up recorded, so a test sees its own calls; titles, sidePages and the
    // other lists of the port are kept.
    ui.calls.clear();
    ui.messages.clear();
}

QString MemberFixture::docFile(const QString &name) const
{
    return QDir(docs.path()).filePath(name);
}

// Needs open() first, since the path comes from the state.
QString MemberFixture::personalPath() const
{
    return state->personalFile().path();
}

QString MemberFixture::defaultRecordPath() const
{
    return docFile(QStringLiteral("rudavur(580927).txt"));
}

QString MemberFixture::memberRecordPath(const QString &card) const
{
    return docFile(QStringLiteral("rudavur(%1).txt").arg(card));
}

QString MemberFixture::readValue(const QString &file, const QString &section, const QString &key)
{
    return IniFile::readString(file, section, key, QString(), IniFile::kLongBuffer);
}

void MemberFixture::writeValue(const QString &file, const QString &section, const QString &key, const QString &value)
{
    IniFile::writeString(file, section, key, value);
}

// The values stay as set here when the command saves the dialog data, because the fake port
// changes them only if the test has set onSaveDialogData.
void MemberFixture::login(const QString &card, const QString &password)
{
    testing::arrange(*state).data.cardNumber = card;
    testing::arrange(*state).data.password = password;
    controller->onCommand(ctl::LoginButton);
}

} // namespace corvala::testing
