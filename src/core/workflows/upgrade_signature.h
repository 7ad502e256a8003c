#pragma once
// The shop signs every build it offers with its Ed25519 key (corvala-sign);
// the program carries the public half from its build settings and installs
// nothing whose detached signature does not verify against it.
#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

namespace corvala::upgrade {

inline constexpr int kPublicKeyBytes = 32;
inline constexpr int kSignatureBytes = 64;

// The 32-byte key from its 64 hexadecimal digits (either case, surrounding
// white space ignored). Anything else, the empty text included, gives none.
std::optional<QByteArray> publicKeyFromHex(QStringView hex);

// True when signature is a 64-byte detached Ed25519 signature of the whole
// file made with the secret key belonging to publicKey.
bool verifyFileSignature(const QString &filePath, const QByteArray &signature, const QByteArray &publicKey);

} // namespace corvala::upgrade
