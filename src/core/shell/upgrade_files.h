#pragma once
// The files of a self-upgrade on this platform: where the shop offers the new
// build, what the downloaded and installed files are called, and whether this
// user can replace the running program at all.
//
// The shop serves one build per platform; for this one the names carry no
// ".exe": "/tool/Corvala" for the main shop's build, "/proxy/<id>/Corvalis"
// for an agent's, each with its detached signature at the same address plus
// ".sig".
#include <QString>

namespace corvala::upgrade {

// The name this program is built and packaged under. An upgrade replaces the
// running program's own file, whatever it is called; this name is used only
// when the hand-over names a folder instead of that file.
inline QString defaultProgramFileName()
{
    return QStringLiteral("corvala");
}

// The file an upgrade replaces, from the text that follows "-AutoUpgrade-":
// the running program passes its own file, so a renamed copy is upgraded in
// place; a folder (ending in a slash, or an existing folder) gets
// defaultProgramFileName() in it. The result is an absolute, clean path.
QString installTarget(const QString &handOver);

// The download lands here in the target directory before it is checked and
// moved over the installed file.
inline QString tempFileName()
{
    return QStringLiteral("temp");
}

// The copy of the running program, in the system's temporary folder, that
// performs the upgrade so the installed file is free to be replaced.
inline QString handOverFileName()
{
    return QStringLiteral("upgrade");
}

// baseUrl + "/tool/Corvala" (main shop) or baseUrl + "/proxy/<id>/Corvalis"
// (agent build). baseUrl has no trailing slash.
QString downloadUrl(const QString &baseUrl, int proxyId, int mainShopId);

// Where the detached signature of a download is published.
QString signatureUrl(const QString &downloadUrl);

// True when this user can put a new file in the running program's place: its
// folder lets us create and rename files, and the file itself (when it
// exists) is writable. A copy installed by the system's package manager
// fails this and is upgraded by the package manager instead, so the program
// does not offer to upgrade itself there.
bool canReplaceProgramFile(const QString &programFile);

} // namespace corvala::upgrade
