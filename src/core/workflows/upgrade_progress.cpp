/*
 * Composes the upgrade window's texts and bar position from the arguments alone, keeping no state
 * between calls; the download caption wraps the size text, where a zero total selects the
 * unknown-length wording.
 */
#include "core/workflows/upgrade_progress.h"

#include "core/common/text_rules.h"

namespace corvala::upgrade {

QString sizeText(qint64 received, qint64 total)
{
    if (total != 0)
        return QStringLiteral("总需下载：%1，已下载%2").arg(byteSizeText(total), byteSizeText(received));
    return QStringLiteral("总需下载：未知，已下载%1").arg(byteSizeText(received));
}

QString progressCaption(qint64 received, qint64 total)
{
    return QStringLiteral("Corvala升级中...    （%1）").arg(sizeText(received, total));
}

int progressPercent(qint64 received, qint64 total)
{
    if (total <= 0 || received <= 0)
        return 0;
    // A server that sends more than it announced keeps the bar full rather
    // than running it past its end.
    const double percent = double(received) * 100.0 / double(total);
    // Truncated, not rounded: 999 of 1000 bytes is 99.9 and returns 99.
    return percent >= 100.0 ? 100 : int(percent);
}

QString succeededCaption()
{
    return QStringLiteral("Corvala升级成功!");
}

QString succeededText()
{
    return QStringLiteral("升级成功，请重启Corvala!");
}

QString timedOutCaption()
{
    return QStringLiteral("文件下载超时，Corvala升级失败！");
}

QString failedText()
{
    return QStringLiteral("升级失败，可能是网络原因，请稍后重试.");
}

QString failedText(quint32 code, const QString &systemText)
{
    // Zeros fill the left side, so code 28 becomes 0000001C.
    const QString hex = QString::number(code, 16).toUpper().rightJustified(8, QLatin1Char('0'));
    // Both values go in during one pass, so a "%1" inside systemText stays as it is.
    return QStringLiteral("升级失败，可能是网络原因，请稍后重试.  \nError = 0x%1\n%2").arg(hex, systemText);
}

} // namespace corvala::upgrade
