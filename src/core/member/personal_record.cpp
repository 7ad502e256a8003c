/*
 * Moves a member's watched sets and order draft between an INI file and the running program.
 * Applying reads the draft, then the three watched sets, and hands both to the flag pass, which
 * marks the catalogue's films and sums the selected size; saving writes the same keys back. The
 * loaded flag links the two directions: reading the draft sets it, and saving refuses to write
 * until then. Ids are checked against the catalogue while they are read, so the catalogue must be
 * filled first or the sets come out empty.
 */
#include "core/member/personal_record.h"

#include "core/catalogue/film_record.h"
#include "core/common/text_rules.h"
#include "core/shell/ini_file.h"

#include <QFileInfo>

#include <cmath>

namespace corvala {

namespace {

QString str(const char16_t *s)
{
    return QString::fromUtf16(s);
}

// The note tells the customer why the file matters; each sentence becomes a
// line of its own below the README key.
const QString &noteText()
{
    // The text starts with a line break, so the README key's own line stays bare. The second write
    // in writeNote fills that line and leaves the sentences below it alone.
    static const QString note =
        QStringLiteral("\r\n您的过去所有已看过电影的清单，以及您手工设为已看电影的清单"
                       "\r\n该清单对于Corvala帮助您过滤已看过电影非常重要(已看过电影用红色标识)"
                       "\r\n请您在换台电脑选片，或者重装您当前的电脑操作系统时，预先将该文件拷贝在其它的地方"
                       "\r\n当在另外一台电脑上使用Corvala时，只要将该文件拷到Corvala的相同文件夹里"
                       "\r\nCorvala又可以继续过滤您所看过的电影了（所谓已看过电影，就是过去您所选购过的电影）"
                       "\r\n有会员卡的客户，换电脑选片时，拷贝该文件到Corvala目录后，需用会员卡登录一次才能重新过滤电影"
                       "\r\n该配置文件为Corvala所用，请不要手工编辑它，以免破坏数据格式！\r\n");
    return note;
}

// A value written to the record must stay on its key's line: a line break
// inside it would end the value and turn the rest into lines of their own
// (or into keys and sections).
QString oneLine(const QString &value)
{
    QString s = value;
    // Each break character becomes one space, so the length stays the same and a CR LF pair leaves
    // two spaces.
    for (QChar &c : s) {
        if (c == u'\r' || c == u'\n')
            c = u' ';
    }
    return s;
}

// Strips every quote at both ends, not just one pair; quotes inside the text stay. The begin < end
// tests make a value of nothing but quotes come out empty instead of crossing the two indices.
QString trimQuotes(const QString &value)
{
    qsizetype begin = 0;
    qsizetype end = value.size();
    while (begin < end && value[begin] == u'"')
        ++begin;
    while (end > begin && value[end - 1] == u'"')
        --end;
    return value.mid(begin, end - begin);
}

QString quoted(const QString &value)
{
    return u'"' + oneLine(value) + u'"';
}

} // namespace

// ---------------------------------------------------------------------------

bool WatchedSets::isWatched(int id) const
{
    // The unwatched mark is tested first because it has to override byOrder: an ordered film
    // marked unwatched is in both sets.
    if (markedUnwatched.count(id))
        return false;
    return byOrder.count(id) || markedWatched.count(id);
}

void WatchedSets::markWatched(int id)
{
    // An ordered film already counts as watched through byOrder, so dropping its unwatched mark is
    // enough. Only a film that was not ordered needs an entry in markedWatched.
    if (!byOrder.count(id))
        markedWatched.insert(id);
    else
        markedUnwatched.erase(id);
}

void WatchedSets::markUnwatched(int id)
{
    // The mirror case: byOrder is never edited here, so an ordered film needs an overriding mark,
    // while for another film removing the watched mark suffices.
    if (byOrder.count(id))
        markedUnwatched.insert(id);
    else
        markedWatched.erase(id);
}

// ---------------------------------------------------------------------------

PersonalFile::PersonalFile(QString path) : m_path(std::move(path)) {}

QString PersonalFile::defaultFileName()
{
    return QStringLiteral("rudavur(580927).txt");
}

QString PersonalFile::fileNameForCard(const QString &cardNumber)
{
    // The name must stay a plain file name inside the documents folder,
    // whatever the card number holds.
    QString card = cardNumber;
    for (QChar &c : card) {
        // Control characters and the characters reserved in Windows file names are replaced one
        // for one: card 12/3:4 gives rudavur(12_3_4).txt.
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || u == u'/' || u == u'\\' || u == u':' || u == u'*' || u == u'?' || u == u'"' ||
            u == u'<' || u == u'>' || u == u'|')
            c = u'_';
    }
    // "." and ".." inside "rudavur(...)" cannot climb out, but keep names
    // free of them anyway so a card never collides with a relative path.
    if (card == u"." || card == u"..")
        card.fill(u'_');
    return QStringLiteral("rudavur(%1).txt").arg(card);
}

void PersonalFile::writeNote(bool loggedIn, const QString &memberName, const QString &cardNumber) const
{
    const QString tips = str(kTipsSection);
    const QString readme = str(kReadmeKey);
    // Must be taken before the first write, which creates the file; asked later it would be true
    // even for a new record, and the line for a user without a login would not be written.
    const bool existed = QFileInfo::exists(m_path);
    if (!existed)
        IniFile::writeString(m_path, tips, readme, noteText());
    if (loggedIn) {
        // Both values go into one arg call, which substitutes in a single pass, so a %2 inside the
        // member name is not taken for the card number's place.
        IniFile::writeString(
            m_path, tips, readme,
            QStringLiteral("该文件保存了，尊敬的会员：%1(会员卡号：%2)").arg(oneLine(memberName), oneLine(cardNumber)));
    } else if (!existed) {
        IniFile::writeString(m_path, tips, readme, QStringLiteral("该文件保存了，用户"));
    }
}

std::set<int> PersonalFile::readIdList(const QString &section, const QString &key, const FilmCatalogue &catalogue) const
{
    std::set<int> ids;
    const QString value = trimText(IniFile::readString(m_path, section, key, QString(), IniFile::kLongBuffer));
    // Splitting an empty text would still yield one empty piece, which would then be read as a
    // number.
    if (value.isEmpty())
        return ids;
    for (QStringView piece : QStringView(value).split(u',')) {
        const int id = decimalValue(trimText(piece));
        if (catalogue.contains(id))
            ids.insert(id);
    }
    return ids;
}

void PersonalFile::writeIdList(const QString &section, const QString &key, const std::set<int> &ids) const
{
    IniFile::writeString(m_path, section, key, formatIdList(ids));
}

void PersonalFile::readOrderDraft(OrderDraft &draft, const FilmCatalogue &catalogue, int diskSizeEntries)
{
    const QString temp = str(kTempOrderSection);
    draft.selected = readIdList(temp, str(kYpSetKey), catalogue);

    // NAME is saved without quotes and so is read as it stands; the other three texts are saved
    // quoted and have the quotes stripped.
    const QString name = IniFile::readString(m_path, temp, QStringLiteral("NAME"));
    if (!name.isEmpty())
        draft.buyerName = name;
    const QString tel = trimQuotes(IniFile::readString(m_path, temp, QStringLiteral("TEL")));
    if (!tel.isEmpty())
        draft.buyerTel = tel;
    const QString address = trimQuotes(IniFile::readString(m_path, temp, QStringLiteral("ADDRE")));
    if (!address.isEmpty())
        draft.buyerAddress = address;
    // Unlike the three texts above, the remark is taken over even when empty, so a missing BZ
    // clears the draft's remark.
    draft.remark = trimQuotes(IniFile::readString(m_path, temp, QStringLiteral("BZ")));

    // The file counts from 1: a stored 3 becomes index 2, and the default 1 becomes the first
    // entry. A value of 0 or below is kept as it is.
    int count = IniFile::readInt(m_path, temp, QStringLiteral("HD_COUNT"), 1);
    if (count > 0)
        --count;
    draft.diskCountChoice = count;
    // The default is the number of entries, so with four sizes a missing HD_TYPE gives 4 and then
    // index 3, the last entry.
    int size = IniFile::readInt(m_path, temp, QStringLiteral("HD_TYPE"), diskSizeEntries);
    if (size > 0)
        --size;
    draft.diskSizeChoice = size;

    draft.diskSource = std::max(0, IniFile::readInt(m_path, temp, QStringLiteral("BUY_HD"), 0));
    // Set whether or not the file held any values, so a new record can be saved too.
    m_loaded = true;
}

QString recommendedName(const QString &chineseName)
{
    qsizetype start = 0;
    while (start < chineseName.size()) {
        const QChar c = chineseName[start];
        // Characters are tested one by one, not as a fixed prefix, so 【荐】A becomes 【推荐】A, and a
        // name that already has the prefix comes out unchanged. This keeps repeated runs from
        // stacking prefixes.
        if (c != u'【' && c != u'推' && c != u'荐' && c != u'】')
            break;
        ++start;
    }
    return QStringLiteral("【推荐】") + chineseName.mid(start);
}

double applyRecordFlags(FilmCatalogue &catalogue, const std::set<int> &selected, const WatchedSets &watched,
                        const std::set<int> &recommended)
{
    double selectedGb = 0.0;
    for (auto &[id, film] : catalogue) {
        film.watched = watched.isWatched(id) ? 1 : 0;
        film.selected = selected.count(id) ? 1 : 0;
        if (film.selected)
            selectedGb += std::fabs(atofValue(film.text(FilmField::SizeGb)));
        if (recommended.count(id)) {
            film.setChineseName(recommendedName(film.chineseName()));
            film.highlighted = 1;
        } else {
            // Without a recommendation the popularity decides: 46 is highlighted, 45 is not.
            film.highlighted = decimalValue(film.text(FilmField::Popularity)) >= 46 ? 1 : 0;
        }
    }
    return selectedGb;
}

PersonalApplyResult PersonalFile::apply(FilmCatalogue &catalogue, OrderDraft &draft, WatchedSets &watched,
                                        const ServerFilters &filters, int diskSizeEntries)
{
    readOrderDraft(draft, catalogue, diskSizeEntries);
    const QString already = str(kAlreadySection);
    watched.byOrder = readIdList(already, str(kSysSetKey), catalogue);
    watched.markedWatched = readIdList(already, str(kUseSetKey), catalogue);
    watched.markedUnwatched = readIdList(already, str(kUunSetKey), catalogue);

    // A named empty set lets the conditional below yield a reference in both cases, so the
    // recommended ids are not copied.
    static const std::set<int> none;
    const auto rec = filters.find(recommendedFilterName());
    const std::set<int> &recommended = rec == filters.end() ? none : rec->second.ids;

    PersonalApplyResult result;
    // Needs the draft and all three watched sets read above, since the flags are computed from
    // them.
    result.selectedCapacity = capacityText(applyRecordFlags(catalogue, draft.selected, watched, recommended));
    result.filterIndex = kFilterAllFilms;
    result.diskCountChoice = draft.diskCountChoice;
    result.diskSizeChoice = draft.diskSizeChoice;
    return result;
}

bool PersonalFile::save(const PersonalSaveInput &input) const
{
    if (input.exitingForUpgrade || !m_loaded)
        return false;
    if (input.saveDialogData)
        input.saveDialogData();

    const QString already = str(kAlreadySection);
    const QString temp = str(kTempOrderSection);
    const OrderDraft &draft = input.draft;
    writeIdList(already, str(kUseSetKey), input.watched.markedWatched);
    writeIdList(already, str(kUunSetKey), input.watched.markedUnwatched);
    writeIdList(already, str(kSysSetKey), input.watched.byOrder);
    writeIdList(temp, str(kYpSetKey), draft.selected);
    IniFile::writeString(m_path, temp, QStringLiteral("NAME"), oneLine(draft.buyerName));
    IniFile::writeString(m_path, temp, QStringLiteral("TEL"), quoted(draft.buyerTel));
    IniFile::writeString(m_path, temp, QStringLiteral("ADDRE"), quoted(draft.buyerAddress));
    IniFile::writeString(m_path, temp, QStringLiteral("BZ"), quoted(draft.remark));
    // Undoes the shift made on reading: index 2 is stored as 3, and -1, no selection, as 0.
    IniFile::writeString(m_path, temp, QStringLiteral("HD_COUNT"), QString::number(draft.diskCountChoice + 1));
    IniFile::writeString(m_path, temp, QStringLiteral("HD_TYPE"), QString::number(draft.diskSizeChoice + 1));
    IniFile::writeString(m_path, temp, QStringLiteral("BUY_HD"), QString::number(std::max(0, draft.diskSource)));
    // True means that the save was not skipped; it says nothing about the individual writes.
    return true;
}

bool PersonalFile::onAutosaveTimer(bool orderBrowsing, const PersonalSaveInput &input,
                                   const FilmCatalogue &catalogue) const
{
    if (!orderBrowsing)
        save(input);
    // Depends on the catalogue alone, so a skipped or refused save does not change the answer.
    return !catalogue.empty();
}

} // namespace corvala
