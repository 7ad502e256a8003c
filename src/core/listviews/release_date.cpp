#include "core/listviews/release_date.h"

namespace corvala {

namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isSpace(QChar c)
{
    return c.isSpace() || c == QChar(0xFEFF);
}

// Reads up to maxDigits decimal digits at pos; -1 when there is none.
int readNumber(QStringView s, qsizetype &pos, int maxDigits)
{
    int value = 0;
    int digits = 0;
    while (pos < s.size() && digits < maxDigits && isDigit(s[pos])) {
        value = value * 10 + (s[pos].unicode() - u'0');
        ++pos;
        ++digits;
    }
    if (digits == 0)
        return -1;
    // A longer run of digits is not a date part ("20100716" or a 3-digit month).
    if (pos < s.size() && isDigit(s[pos]))
        return -2;
    return value;
}

void skipSpaces(QStringView s, qsizetype &pos)
{
    while (pos < s.size() && isSpace(s[pos]))
        ++pos;
}

bool isDateSeparator(QChar c)
{
    return c == u'-' || c == u'/' || c == u'.' || c == QChar(0x5E74) /*年*/
           || c == QChar(0x6708) /*月*/;
}

// Optional "hh:mm" or "hh:mm:ss" after the date; returns false when something
// that looks like a time is malformed.
bool readTime(QStringView s, qsizetype &pos, QTime &time)
{
    const qsizetype start = pos;
    const int h = readNumber(s, pos, 2);
    if (h < 0 || pos >= s.size() || s[pos] != u':') {
        pos = start;
        return h == -1; // no digits at all: no time given
    }
    ++pos;
    const int m = readNumber(s, pos, 2);
    if (m < 0)
        return false;
    int sec = 0;
    if (pos < s.size() && s[pos] == u':') {
        ++pos;
        sec = readNumber(s, pos, 2);
        if (sec < 0)
            return false;
    }
    time = QTime(h, m, sec);
    return time.isValid();
}

} // namespace

QDateTime unknownReleaseDate()
{
    return QDateTime(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC);
}

namespace {

// The date and time a release text names; false when it names none.
bool readReleaseDate(QStringView text, QDate &dateOut, QTime &timeOut)
{
    qsizetype pos = 0;
    skipSpaces(text, pos);
    const int year = readNumber(text, pos, 4);
    if (year < 1000)
        return false;

    int month = 1;
    int day = 1;
    bool haveMonth = false;
    skipSpaces(text, pos);
    if (pos < text.size() && isDateSeparator(text[pos])) {
        const QChar yearSep = text[pos];
        ++pos;
        skipSpaces(text, pos);
        const int m = readNumber(text, pos, 2);
        if (m == -2)
            return false;
        if (m >= 0) {
            month = m;
            haveMonth = true;
        } else if (yearSep != QChar(0x5E74)) {
            // "2010-" with nothing after it is not a date; "2010年" is.
            return false;
        }
    }
    if (haveMonth) {
        skipSpaces(text, pos);
        if (pos < text.size() && isDateSeparator(text[pos]) && text[pos] != QChar(0x5E74)) {
            const QChar monthSep = text[pos];
            ++pos;
            skipSpaces(text, pos);
            const int d = readNumber(text, pos, 2);
            if (d == -2)
                return false;
            if (d >= 0)
                day = d;
            else if (monthSep != QChar(0x6708))
                return false;
            skipSpaces(text, pos);
            if (d >= 0 && pos < text.size() && text[pos] == QChar(0x65E5) /*日*/)
                ++pos;
        }
    }

    const QDate date(year, month, day);
    if (!date.isValid())
        return false;

    QTime time(0, 0);
    skipSpaces(text, pos);
    if (pos < text.size() && isDigit(text[pos])) {
        if (!readTime(text, pos, time))
            return false;
        // Digits that are not a time ("2010-07-16 5") make the text unreadable.
        if (pos < text.size() && isDigit(text[pos]))
            return false;
    }
    dateOut = date;
    timeOut = time;
    return true;
}

} // namespace

QDateTime parseReleaseDate(QStringView text)
{
    QDate date;
    QTime time;
    if (!readReleaseDate(text, date, time))
        return unknownReleaseDate();
    return QDateTime(date, time, Qt::UTC);
}

qint64 releaseDateKey(QStringView text)
{
    // Plain arithmetic on the day number: the index computes this for every
    // film of the catalogue at once, where building date-time objects shows.
    QDate date;
    QTime time;
    if (!readReleaseDate(text, date, time))
        return 0;
    const qint64 days = date.toJulianDay() - QDate(1900, 1, 1).toJulianDay();
    return days * 86400 + time.msecsSinceStartOfDay() / 1000;
}

} // namespace corvala
