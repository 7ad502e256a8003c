#pragma once
// Shared pieces of the self-upgrade tests: the demo signing keys (they exist
// only here), a corvala-shopd serving builds from a folder, a program folder
// holding an installed build, and a way to make the installed file
// unreplaceable even for root.
#include "support/shopd_runner.h"

#include "core/workflows/upgrade_download.h"
#include "support/file_bytes.h"
#include "support/workflow_fixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <sodium.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>

namespace corvala::testing {

// Seeds of two demo key pairs: the shop's, and a stranger's whose signatures
// must never be accepted.
inline constexpr char kDemoShopSeed[] = "8f0c2a5e71d94b3c6a1e0f9d2b7c4e58a3d6f1b09e2c7a5d4f8b1e3c6a9d0f27";
inline constexpr char kStrangerSeed[] = "1b7e4d9a2c5f8e0b3d6a9c2f5e8b1d4a7c0f3e6b9d2a5c8f1e4b7d0a3c6f9e21";

struct DemoKey {
    QByteArray publicKey;
    QByteArray secretKey;
    QString publicHex() const { return QString::fromLatin1(publicKey.toHex()); }
    QByteArray sign(const QByteArray &data) const
    {
        QByteArray sig(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char *>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(data.constData()), quint64(data.size()),
                             reinterpret_cast<const unsigned char *>(secretKey.constData()));
        return sig;
    }
};

inline DemoKey demoKey(const char *seedHex)
{
    if (sodium_init() < 0)
        qFatal("libsodium cannot start");
    const QByteArray seed = QByteArray::fromHex(seedHex);
    DemoKey key;
    key.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    key.secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_seed_keypair(reinterpret_cast<unsigned char *>(key.publicKey.data()),
                             reinterpret_cast<unsigned char *>(key.secretKey.data()),
                             reinterpret_cast<const unsigned char *>(seed.constData()));
    return key;
}

// Bytes that are not a program but pass for a download of a given size.
inline QByteArray blob(qsizetype size)
{
    QByteArray b(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        b[i] = char((i * 131 + 7) % 253);
    return b;
}

// corvala-shopd with a programs folder (--programs) and a small catalogue.
class UpgradeShop {
public:
    bool start(QString *error)
    {
        ShopdRunner::Options options;
        options.catalogue = 30;
        options.extraArguments = {QStringLiteral("--programs"), folder.path()};
        runner = std::make_unique<ShopdRunner>(options);
        return runner->start(error);
    }
    // relPath: "tool/Corvala" or "proxy/<id>/Corvalis". No signature file
    // when sig is empty.
    bool publish(const QString &relPath, const QByteArray &build, const std::optional<QByteArray> &sig)
    {
        const QString path = folder.filePath(relPath);
        QFile::remove(path + QStringLiteral(".sig"));
        if (!writeBytes(path, build))
            return false;
        return !sig || writeBytes(path + QStringLiteral(".sig"), *sig);
    }
    QString baseUrl() const { return runner->baseUrl(); }

    QTemporaryDir folder;
    std::unique_ptr<ShopdRunner> runner;
};

// A program folder holding the installed build.
class ProgramFolder {
public:
    bool install(const QString &name, const QByteArray &bytes)
    {
        installedName = name;
        installed = bytes;
        if (!writeBytes(filePath(), bytes))
            return false;
        return QFile::setPermissions(filePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                     QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                     QFile::ExeOther);
    }
    QString filePath(const QString &name = QString()) const
    {
        return dir.filePath(name.isEmpty() ? installedName : name);
    }
    // Every entry of the folder, hidden ones too.
    QStringList entries() const
    {
        return QDir(dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
    // What "<file> --version" prints, trimmed; empty when it did not run.
    static QString runVersion(const QString &file)
    {
        QProcess p;
        p.start(file, {QStringLiteral("--version")});
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            return QString();
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    QTemporaryDir dir;
    QString installedName;
    QByteArray installed;
};

// Makes a file impossible to replace for this process: for root, which
// passes every permission check, the file is made immutable; for anyone
// else its folder loses write permission. Undone on destruction.
class Unreplaceable {
public:
    explicit Unreplaceable(const QString &file)
        : m_file(QFile::encodeName(file)), m_folder(QFile::encodeName(QFileInfo(file).absolutePath()))
    {
        if (::geteuid() == 0) {
            m_immutable = setImmutable(true);
            m_ok = m_immutable;
        } else {
            struct stat st {};
            if (::stat(m_folder.constData(), &st) == 0) {
                m_folderMode = st.st_mode & 07777;
                m_ok = ::chmod(m_folder.constData(), 0555) == 0;
            }
        }
    }
    ~Unreplaceable()
    {
        if (m_immutable)
            setImmutable(false);
        else if (m_ok)
            ::chmod(m_folder.constData(), m_folderMode);
    }
    bool ok() const { return m_ok; }

private:
    bool setImmutable(bool on)
    {
        const int fd = ::open(m_file.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }

    QByteArray m_file;
    QByteArray m_folder;
    mode_t m_folderMode = 0700;
    bool m_immutable = false;
    bool m_ok = false;
};

// An online start that may offer and hand over an upgrade for real: the
// running program is programFile, the copy goes to tempFolder, and the
// time-outs leave room for a build travelling through the test shop.
inline OnlineStartOptions upgradeRun(const QString &programFile, const QString &tempFolder)
{
    return {.programFile = programFile,
            .tempFolder = tempFolder,
            .pageMs = 5000,
            .answerMs = 10000,
            .launchUpgrader = true};
}

inline QString failedText()
{
    return QStringLiteral("升级失败，可能是网络原因，请稍后重试.");
}

} // namespace corvala::testing
