/*
 * Seals a digest with libsodium's secretbox into prefixed text and opens such text again. Both
 * directions fetch the key through loadKey, which reads it from a file in the data folder; only
 * sealing lets it make a new key, stored by writeKeyFile. The key is read afresh for each call and
 * wiped after use, so the object itself holds nothing but the folder. A failed step gives an empty
 * result, which callers must treat as "no digest".
 */
#include "core/member/digest_protection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sodium.h>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace corvala {

namespace {

// Tells a sealed value from a plain digest: "s" and ":" are not hexadecimal digits, so no text can
// pass as both.
const QLatin1String kPrefix("sb1:");

// The static runs sodium_init() once and keeps its result. It returns 0 the first time, 1 when the
// library was already set up and -1 on failure, hence the test for >= 0.
bool sodiumReady()
{
    // sodium_init() is safe to call more than once and from several threads.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

constexpr auto kBase64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

#ifdef Q_OS_UNIX
// Writes a fresh key so that it is never readable by others, not even for a
// moment: the temporary file is created with mode 0600, then renamed.
bool writeKeyFile(const QString &path, const QByteArray &key)
{
    const QByteArray target = QFile::encodeName(path);
    // The temporary file stands in the target's own folder, so the rename stays within one file
    // system and replaces the key in one step.
    const QByteArray temp = target + ".tmp";
    ::unlink(temp.constData());
    // O_EXCL refuses a name that already exists, so the descriptor belongs to a file this call
    // created; a leftover from an interrupted run was unlinked just before.
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // The umask can take bits away from the mode given to open, so fchmod sets it exactly. A short
    // write counts as failure, and fsync comes before the rename so that the final name does not
    // point at data still unwritten after a crash.
    bool ok =
        ::fchmod(fd, 0600) == 0 && ::write(fd, key.constData(), size_t(key.size())) == key.size() && ::fsync(fd) == 0;
    // close() stands first so that it runs even when an earlier step failed.
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temp.constData(), target.constData()) != 0) {
        ::unlink(temp.constData());
        return false;
    }
    return true;
}
#else
bool writeKeyFile(const QString &path, const QByteArray &key)
{
    // QSaveFile writes to a temporary file, and commit() replaces the target only if every write
    // succeeded.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(key);
    return file.commit();
}
#endif

} // namespace

DigestProtector::DigestProtector(QString dataFolder) : m_folder(std::move(dataFolder)) {}

QString DigestProtector::keyFileName()
{
    return QStringLiteral("vipkey.bin");
}

QString DigestProtector::keyFilePath() const
{
    return QDir(m_folder).filePath(keyFileName());
}

bool DigestProtector::isPlainDigest(const QString &value)
{
    if (value.size() != 32)
        return false;
    // Compares ASCII ranges because QChar's own digit test also accepts digits of other scripts.
    for (QChar c : value) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return false;
    }
    return true;
}

// With create set, a file that cannot be opened or has the wrong size is replaced by a new key,
// and values sealed under the old key no longer open.
QByteArray DigestProtector::loadKey(bool create) const
{
    if (m_folder.isEmpty() || !sodiumReady())
        return {};
    const QString path = keyFilePath();
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        // Asks for one byte more than a key holds, so a file that is too long shows up as a wrong
        // size instead of being cut to fit.
        QByteArray key = file.read(crypto_secretbox_KEYBYTES + 1);
        file.close();
        if (key.size() == int(crypto_secretbox_KEYBYTES)) {
            // A key file that others can read protects nothing; tighten it.
            const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
            // Qt reports the current user's rights separately from the owner's, so both sets are
            // masked out; any bit left over triggers the change.
            if (QFile::permissions(path) & ~(owner | QFileDevice::ReadUser | QFileDevice::WriteUser))
                QFile::setPermissions(path, owner);
            return key;
        }
        sodium_memzero(key.data(), size_t(key.size()));
    }
    if (!create)
        return {};
    if (!QDir().mkpath(m_folder))
        return {};
    QByteArray key(int(crypto_secretbox_KEYBYTES), '\0');
    randombytes_buf(key.data(), size_t(key.size()));
    if (!writeKeyFile(path, key)) {
        sodium_memzero(key.data(), size_t(key.size()));
        return {};
    }
    return key;
}

// The digest must be 32 hexadecimal digits: other text would be sealed too, but unprotect returns
// nothing for it.
QString DigestProtector::protect(const QString &digest) const
{
    QByteArray key = loadKey(true);
    if (key.isEmpty())
        return {};
    const QByteArray plain = digest.toUtf8();
    // Layout: nonce, then MAC and ciphertext. A 32-digit digest gives 24 + 16 + 32 = 72 bytes,
    // which is 96 base64 characters, or 100 with the prefix.
    QByteArray sealed(int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + plain.size(), '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(sealed.data());
    // A nonce must not repeat under one key. Drawing a new one each time also makes two sealings
    // of the same digest differ.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(plain.constData()), quint64(plain.size()), nonce,
                          reinterpret_cast<const unsigned char *>(key.constData()));
    sodium_memzero(key.data(), size_t(key.size()));
    return kPrefix + QString::fromLatin1(sealed.toBase64(kBase64));
}

QString DigestProtector::unprotect(const QString &stored) const
{
    const QString value = stored.trimmed();
    if (isPlainDigest(value))
        return value.toLower();
    if (!value.startsWith(kPrefix))
        return {};
    // Without the abort flag Qt skips invalid characters, and a damaged value would decode to
    // other bytes instead of failing here.
    const auto decoded = QByteArray::fromBase64Encoding(value.mid(kPrefix.size()).toLatin1(),
                                                        kBase64 | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    const QByteArray &sealed = *decoded;
    const qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // Needs at least one byte of ciphertext; this also keeps the size of the plain buffer below
    // positive.
    if (sealed.size() <= overhead)
        return {};
    // Reading never creates a key, since a new one could not open a value sealed earlier.
    QByteArray key = loadKey(false);
    if (key.isEmpty())
        return {};
    const auto *nonce = reinterpret_cast<const unsigned char *>(sealed.constData());
    QByteArray plain(sealed.size() - overhead, '\0');
    // The MAC is checked first, so a changed byte or a different key gives a nonzero result and no
    // text.
    const int rc =
        crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   quint64(sealed.size() - qsizetype(crypto_secretbox_NONCEBYTES)), nonce,
                                   reinterpret_cast<const unsigned char *>(key.constData()));
    sodium_memzero(key.data(), size_t(key.size()));
    if (rc != 0)
        return {};
    const QString digest = QString::fromUtf8(plain);
    // Only ever a digest is sealed; anything else is not ours.
    return isPlainDigest(digest) ? digest.toLower() : QString();
}

std::function<QString(const QString &)> storedDigestReader(const QString &dataFolder)
{
    // Captures a copy of the folder and builds a protector per call, so the key file is looked up
    // when a value is read, not when the reader is made.
    return [dataFolder](const QString &stored) { return DigestProtector(dataFolder).unprotect(stored); };
}

} // namespace corvala
