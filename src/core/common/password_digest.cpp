/*
 * Encodes the password as it stands, repairs and encodes it again only if that fails, then hashes
 * the bytes.
 */
#include "core/common/password_digest.h"

#include "core/common/charset.h"

#include <QCryptographicHash>

namespace corvala {

QString passwordDigest(const QString &password)
{
    bool ok = false;
    QByteArray bytes = encodeText(password, "GB18030", &ok);
    if (!ok) {
        // Only unpaired surrogates fail here; the Windows conversion the
        // server's digests come from wrote them as "?".
        QString cleaned;
        cleaned.reserve(password.size());
        for (qsizetype i = 0; i < password.size(); ++i) {
            const QChar c = password[i];
            // A valid pair is copied whole; without the ++i its low half would come round again
            // and add a "?".
            if (c.isHighSurrogate() && i + 1 < password.size() && password[i + 1].isLowSurrogate()) {
                cleaned += c;
                cleaned += password[++i];
            } else if (c.isSurrogate()) {
                cleaned += u'?';
            } else {
                cleaned += c;
            }
        }
        // The failed attempt left bytes empty, so the whole text is encoded again.
        bytes = encodeText(cleaned, "GB18030");
    }
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

} // namespace corvala
