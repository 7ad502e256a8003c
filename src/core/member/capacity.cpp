#include "core/member/capacity.h"

#include "core/common/text_rules.h"

#include <QVarLengthArray>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace corvala::capacity {

namespace {

// printf formatting, so that halves round exactly as the stored texts of
// earlier versions did (QString::asprintf rounds on its own).
QString cFormat(const char *format, double value)
{
    char buffer[512];
    const int n = std::snprintf(buffer, sizeof buffer, format, value);
    if (n < 0)
        return {};
    return QString::fromLatin1(buffer, qMin(n, int(sizeof buffer) - 1));
}

// "%.<precision>f" followed by 'G'. Every tick formats the total again, so
// this runs once per row of a select-all: std::to_chars gives the same
// digits as printf in the C locale (exact value, halves to even) without
// printf's format parsing, and the text is built in one allocation.
QString formatGb(double value, int precision, const char *format, double *readBack = nullptr)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer - 1, value, std::chars_format::fixed, precision);
    if (result.ec != std::errc() || !std::isfinite(value)) {
        QString text = cFormat(format, value) + QLatin1Char('G'); // huge values, inf and nan
        if (readBack)
            *readBack = readBackGb(text);
        return text;
    }
    if (readBack) {
        // Plain digits with an optional sign and point: exactly what reading
        // the text back gives, without copying it out of the QString again.
        *readBack = 0.0;
        std::from_chars(buffer, result.ptr, *readBack);
    }
    *result.ptr = 'G';
    return QString::fromLatin1(buffer, qsizetype(result.ptr + 1 - buffer));
}

} // namespace

double readBackGb(const QString &text)
{
    // Every 'G' is dropped, wherever it stands; the rest is read as a number.
    // A stack buffer keeps this free of heap work: it runs on every tick.
    QVarLengthArray<QChar, 64> digits;
    for (const QChar c : text)
        if (c != QLatin1Char('G'))
            digits.append(c);
    return atofValue(QStringView(digits.constData(), digits.size()));
}

QString formatTotal(double gb)
{
    return formatGb(gb, 2, "%.2f");
}

QString formatTotal(double gb, double &readBack)
{
    return formatGb(gb, 2, "%.2f", &readBack);
}

double totalReadBack(double gb)
{
    // The text holds gb rounded to hundredths, halves to even, from gb's exact
    // binary value; reading it back gives the double nearest that decimal.
    // Both are done here on integers: gb = m * 2^k exactly, so gb * 100 =
    // m * 100 * 2^k, whose rounding to an integer n is a shift with an exact
    // remainder, and n / 100 is one correctly rounded division, the same
    // double that reading "n/100" as text gives. Totals from a hundred
    // thousand ticks take this path; anything of 1e13 GB or more, infinities
    // and NaN still go through the text.
    const double magnitude = std::fabs(gb);
    if (magnitude < 1e13) {
        const auto bits = std::bit_cast<quint64>(magnitude);
        const int biased = int(bits >> 52);
        quint64 mantissa = bits & ((quint64(1) << 52) - 1);
        int shift = 1074; // subnormal: gb = mantissa * 2^-1074
        if (biased != 0) {
            mantissa |= quint64(1) << 52;
            shift = 1075 - biased;
        }
        // magnitude < 1e13 < 2^53, so shift > 0; mantissa * 100 < 2^60.
        const quint64 scaled = mantissa * 100;
        quint64 n = 0;
        if (shift < 64) {
            n = scaled >> shift;
            const quint64 rest = scaled & ((quint64(1) << shift) - 1);
            const quint64 half = quint64(1) << (shift - 1);
            if (rest > half || (rest == half && (n & 1)))
                ++n;
        } // else below 2^-4 of a hundredth: rounds to 0
        return std::copysign(double(n) / 100.0, gb);
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer - 1, gb, std::chars_format::fixed, 2);
    if (result.ec != std::errc() || !std::isfinite(gb)) {
        double value = 0.0;
        formatTotal(gb, value);
        return value;
    }
    double value = 0.0;
    std::from_chars(buffer, result.ptr, value);
    return value;
}

QString formatCapacity(double gb)
{
    return formatGb(gb, 0, "%.0f");
}

double usableCapacity(double diskCount, double diskSizeGb)
{
    return diskCount * diskSizeGb * kUsableFraction;
}

double diskSizeGb(const QString &entry)
{
    return atofValue(entry);
}

double orderSizeGb(int diskCountChoice, double diskSizeGb)
{
    return diskSizeGb * (diskCountChoice + 1);
}

double gaugeSplit(double total, double capacity)
{
    const double x = total / capacity * kGaugeScale;
    if (std::isnan(x))
        return kGaugeHigh; // 0/0: nothing selected and nothing to fill
    if (x > kGaugeHigh)
        return kGaugeLow;
    if (x < kGaugeLow)
        return kGaugeHigh;
    return 1.0 - x;
}

Rgb gaugeColour(double total, double capacity)
{
    if (!(capacity - total >= kWarningMarginGb))
        return kGaugeRed;
    // Here total < capacity - 0.1 and capacity > 0, so the ratio is below 1
    // for non-negative totals; clamp anyway before the conversion.
    double scaled = kGreenScale * total / capacity;
    if (!std::isfinite(scaled) || scaled < 0)
        scaled = 0;
    const int g = int(scaled) & 0xFF;
    return Rgb(0, g, 0);
}

QString overflowText(double amount)
{
    return QStringLiteral("已选电影容量超出硬盘容量") + formatTotal(amount);
}

QString overflowCaption()
{
    return QStringLiteral("【温馨提示】请去掉适量的电影");
}

} // namespace corvala::capacity
