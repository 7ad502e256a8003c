#pragma once
// The texts the upgrade window shows while the new build downloads and when
// it ends, and the bar's position. Decided here so they can be checked
// without a screen.
#include <QString>

namespace corvala::upgrade {

// "总需下载：<total>，已下载<received>", or "总需下载：未知，已下载<received>"
// when the server announced no length (total 0). Sizes as byteSizeText.
QString sizeText(qint64 received, qint64 total);

// The window caption during the download: "Corvala升级中...    （<sizeText>）".
QString progressCaption(qint64 received, qint64 total);

// received * 100 / total, truncated, 0 to 100; 0 while the total is unknown.
int progressPercent(qint64 received, qint64 total);

// Caption once the new build is in place, and the message that follows.
QString succeededCaption(); // "Corvala升级成功!"
QString succeededText();    // "升级成功，请重启Corvala!"
// Caption when the download ran past its deadline.
QString timedOutCaption(); // "文件下载超时，Corvala升级失败！"

// The failure without a cause to report: nothing usable arrived, the file
// was too small, or it did not carry the shop's signature.
QString failedText(); // "升级失败，可能是网络原因，请稍后重试."

// A failure with a cause: the code as eight upper-case hexadecimal digits and
// the system's text for it, or only the code when there is no text.
QString failedText(quint32 code, const QString &systemText);

} // namespace corvala::upgrade
