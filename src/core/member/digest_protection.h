#pragma once
// Keeps the stored password digest of the automatic login (TEMP_ORDER/VIP_PWD
// of the personal record) unreadable to anyone but the user who stored it.
//
// The digest is sealed with libsodium's secretbox under a random key that
// lives in the program's per-user data folder, in a file only its owner may
// read and write (mode 0600). The personal record is meant to be copied to
// other computers; the key file is not, so a copied record holds nothing that
// logs anybody in. The sealed value is written as text: "sb1:" followed by the
// nonce and the sealed bytes in unpadded base64url.
//
// Reading also accepts what older versions wrote: a value of exactly 32
// hexadecimal digits is the plain digest itself. Anything else that does not
// open under the key (another computer's value, a damaged line, a lost key
// file) reads as no digest, so the automatic login simply fails and asks for
// the password again.
#include <QByteArray>
#include <QString>

#include <functional>

namespace corvala {

class DigestProtector {
public:
    // dataFolder: the program's per-user data folder (created when missing).
    explicit DigestProtector(QString dataFolder);

    // "vipkey.bin": the key file's name inside the data folder.
    static QString keyFileName();
    QString keyFilePath() const;

    // True for exactly 32 hexadecimal digits (either case): a digest stored in
    // the clear by an older version.
    static bool isPlainDigest(const QString &value);

    // The sealed text of a digest; empty when the key cannot be made or read
    // (the caller then stores nothing rather than the digest).
    QString protect(const QString &digest) const;

    // The digest a stored value stands for: a plain digest in lower case, the
    // opened value of a sealed one, or the empty text when it cannot be opened.
    QString unprotect(const QString &stored) const;

private:
    // The key; created (0600, atomically) when the file is missing or unusable
    // and create is set. Empty when there is none.
    QByteArray loadKey(bool create) const;

    QString m_folder;
};

// Turns a stored VIP_PWD back into a digest (for StartupOptions::unprotectDigest).
std::function<QString(const QString &)> storedDigestReader(const QString &dataFolder);

} // namespace corvala
