#pragma once
#include <QString>

namespace corvala {

// The digest the shop server expects instead of a password: MD5 of the
// password's GB18030 bytes (plain ASCII for digits and Latin letters), as 32
// lowercase hexadecimal digits. A character that GB18030 cannot carry (only a
// lone surrogate) is hashed as "?", as the Windows ANSI conversion did.
QString passwordDigest(const QString &password);

} // namespace corvala
