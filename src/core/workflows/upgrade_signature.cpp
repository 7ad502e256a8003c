/*
 * Decodes the hexadecimal key and checks a file's detached signature with libsodium; both
 * functions refuse without giving a cause, so a wrong length, an unreadable file and a mismatch
 * look alike to the caller.
 */
#include "core/workflows/upgrade_signature.h"

#include <QFile>

#include <sodium.h>

namespace corvala::upgrade {

std::optional<QByteArray> publicKeyFromHex(QStringView hex)
{
    const QString text = hex.trimmed().toString();
    if (text.size() != 2 * kPublicKeyBytes)
        return std::nullopt;
    // QByteArray::fromHex skips characters that are not digits, which would give a shorter key, so
    // they are refused here.
    for (QChar c : text) {
        const bool digit = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!digit)
            return std::nullopt;
    }
    return QByteArray::fromHex(text.toLatin1());
}

bool verifyFileSignature(const QString &filePath, const QByteArray &signature, const QByteArray &publicKey)
{
    if (signature.size() != kSignatureBytes || publicKey.size() != kPublicKeyBytes)
        return false;
    // Gives 1 when the library is already initialised, so repeated calls pass.
    if (sodium_init() < 0)
        return false;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    const auto *sig = reinterpret_cast<const unsigned char *>(signature.constData());
    const auto *key = reinterpret_cast<const unsigned char *>(publicKey.constData());
    // Zero bytes cannot be mapped, so an empty file is verified as a message of length 0.
    if (size == 0)
        return crypto_sign_verify_detached(sig, reinterpret_cast<const unsigned char *>(""), 0, key) == 0;
    // Mapped rather than read: a build is megabytes, and the signature covers
    // the file in one piece.
    const uchar *data = file.map(0, size);
    if (!data)
        return false;
    const bool ok = crypto_sign_verify_detached(sig, data, static_cast<unsigned long long>(size), key) == 0;
    file.unmap(const_cast<uchar *>(data));
    return ok;
}

} // namespace corvala::upgrade
