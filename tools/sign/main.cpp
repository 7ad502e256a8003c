// corvala-sign: makes the shop's signing key and signs the program builds the
// shop offers for download, so that an installed program takes only builds
// the shop made. See --help.
#include <sodium.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char kHelp[] = R"(Usage: corvala-sign COMMAND ...

Signs the program builds a shop offers for self-upgrade. The program checks
every download against the public key it was built with
(-DCORVALA_UPGRADE_PUBLIC_KEY=HEX) and installs nothing else.

Commands:
  keygen SECRET_FILE      make a new key pair; the secret key goes to
                          SECRET_FILE (created with mode 0600, never
                          overwritten), the public key is printed as 64
                          hexadecimal digits.
  public SECRET_FILE      print the public key belonging to SECRET_FILE.
  sign SECRET_FILE FILE   write FILE.sig, the 64-byte detached Ed25519
                          signature of FILE. Publish it beside FILE.
  verify PUBLIC_HEX FILE [SIGNATURE]
                          check SIGNATURE (default FILE.sig) against FILE;
                          exit status 0 when it verifies, 1 when not.
  --help                  show this text.

Keep SECRET_FILE off the download server.
)";

// Returns the exit status for a wrong call, 2, so callers can return its result directly; failures
// while doing the work give 1.
int usage(const char *message)
{
    std::fprintf(stderr, "corvala-sign: %s\nTry 'corvala-sign --help'.\n", message);
    return 2;
}

// Reads the whole file into out, replacing its contents. The stream is opened at its end so that
// tellg gives the size. An empty file counts as success and leaves out empty. After a failure the
// contents of out must not be used.
bool readFile(const std::string &path, std::vector<unsigned char> *out)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    const std::streamoff size = in.tellg();
    if (size < 0)
        return false;
    out->resize(size_t(size));
    // Back to the start, since opening with ate left the position at the end.
    in.seekg(0);
    return size == 0 || bool(in.read(reinterpret_cast<char *>(out->data()), size));
}

// The secret key file holds the 32-byte seed as 64 hexadecimal digits.
bool loadSeed(const std::string &path, unsigned char seed[crypto_sign_SEEDBYTES])
{
    std::vector<unsigned char> text;
    if (!readFile(path, &text)) {
        std::fprintf(stderr, "corvala-sign: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    // keygen ends the line with a newline, and the length test below is exact, so trailing line
    // ends and spaces have to go first. Leading white space is not removed and makes the file
    // invalid.
    std::string hex(text.begin(), text.end());
    while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r' || hex.back() == ' '))
        hex.pop_back();
    size_t length = 0;
    // 64 digits must decode to exactly 32 bytes. A character that is not a hexadecimal digit stops
    // the decoding early, which the result or the decoded length then shows.
    if (hex.size() != 2 * crypto_sign_SEEDBYTES ||
        sodium_hex2bin(seed, crypto_sign_SEEDBYTES, hex.data(), hex.size(), nullptr, &length, nullptr) != 0 ||
        length != crypto_sign_SEEDBYTES) {
        std::fprintf(stderr, "corvala-sign: %s is not a secret key made by corvala-sign keygen\n", path.c_str());
        return false;
    }
    return true;
}

// sodium_bin2hex also writes a terminating zero, so the buffer gets one character more than the
// digits and loses it afterwards: 32 bytes need 65 characters and give a string of 64.
std::string toHex(const unsigned char *data, size_t size)
{
    std::string hex(size * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), data, size);
    hex.pop_back();
    return hex;
}

// write may take only part of the data, so the loop advances by what was accepted until nothing is
// left. A call interrupted by a signal is repeated; any other error ends the loop with errno still
// set, possibly after part of the data has been written.
bool writeAll(int fd, const void *data, size_t size)
{
    const auto *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        size -= size_t(n);
    }
    return true;
}

// Only the random seed is stored. The key pair follows from it deterministically, which is why
// printPublic and sign can rebuild the same keys from the file later.
int keygen(const std::string &secretPath)
{
    unsigned char seed[crypto_sign_SEEDBYTES];
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    randombytes_buf(seed, sizeof seed);
    crypto_sign_seed_keypair(pk, sk, seed);
    // O_EXCL makes the call fail if the path already exists, so an earlier key is never replaced.
    // It also means that the unlink further down can only remove a file created by this run.
    const int fd = ::open(secretPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::fprintf(stderr, "corvala-sign: cannot create %s: %s\n", secretPath.c_str(), std::strerror(errno));
        return 1;
    }
    const std::string line = toHex(seed, sizeof seed) + "\n";
    // fsync has to succeed before the public key is printed; otherwise a public key could be
    // handed out whose seed never reached the disk.
    const bool ok = writeAll(fd, line.data(), line.size()) && ::fsync(fd) == 0;
    ::close(fd);
    sodium_memzero(seed, sizeof seed);
    sodium_memzero(sk, sizeof sk);
    if (!ok) {
        std::fprintf(stderr, "corvala-sign: cannot write %s\n", secretPath.c_str());
        ::unlink(secretPath.c_str());
        return 1;
    }
    std::printf("%s\n", toHex(pk, sizeof pk).c_str());
    return 0;
}

// Derives the pair again from the stored seed, so it prints the same digits as keygen did. The
// secret half is a by-product here and is wiped at once.
int printPublic(const std::string &secretPath)
{
    unsigned char seed[crypto_sign_SEEDBYTES];
    if (!loadSeed(secretPath, seed))
        return 1;
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(pk, sk, seed);
    sodium_memzero(seed, sizeof seed);
    sodium_memzero(sk, sizeof sk);
    std::printf("%s\n", toHex(pk, sizeof pk).c_str());
    return 0;
}

// Rebuilds the secret key from the seed, signs the file's whole contents held in memory, and puts
// the 64 raw signature bytes into FILE.sig, replacing an older one. Returns 0 on success and 1 on
// any failure.
int sign(const std::string &secretPath, const std::string &file)
{
    unsigned char seed[crypto_sign_SEEDBYTES];
    if (!loadSeed(secretPath, seed))
        return 1;
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(pk, sk, seed);
    // From here on only sk is needed, so the seed is wiped before the possibly large file is read.
    // Each way out after this point has to wipe sk as well.
    sodium_memzero(seed, sizeof seed);
    std::vector<unsigned char> data;
    if (!readFile(file, &data)) {
        sodium_memzero(sk, sizeof sk);
        std::fprintf(stderr, "corvala-sign: cannot read %s: %s\n", file.c_str(), std::strerror(errno));
        return 1;
    }
    unsigned char sig[crypto_sign_BYTES];
    // The length pointer may be null because an Ed25519 signature always has crypto_sign_BYTES
    // bytes.
    crypto_sign_detached(sig, nullptr, data.data(), data.size(), sk);
    sodium_memzero(sk, sizeof sk);

    // Written beside and renamed into place, so a server never serves half a
    // signature.
    const std::string sigPath = file + ".sig";
    // A temporary file left by an interrupted run is removed first, since O_EXCL below would
    // otherwise refuse to create it. It lies in the same directory as the target, so the rename
    // stays within one file system.
    const std::string tempPath = sigPath + ".tmp";
    ::unlink(tempPath.c_str());
    const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "corvala-sign: cannot create %s: %s\n", tempPath.c_str(), std::strerror(errno));
        return 1;
    }
    // The data is flushed before the rename, so that the final name does not come to stand for
    // contents still missing from the disk after a crash.
    const bool ok = writeAll(fd, sig, sizeof sig) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(tempPath.c_str(), sigPath.c_str()) != 0) {
        std::fprintf(stderr, "corvala-sign: cannot write %s: %s\n", sigPath.c_str(), std::strerror(errno));
        ::unlink(tempPath.c_str());
        return 1;
    }
    return 0;
}

// Returns 0 when the signature matches, 1 when it does not or a file can't be read, and 2, through
// usage, when the key is malformed.
int verify(const std::string &publicHex, const std::string &file, const std::string &sigPath)
{
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    size_t length = 0;
    if (publicHex.size() != 2 * crypto_sign_PUBLICKEYBYTES ||
        sodium_hex2bin(pk, sizeof pk, publicHex.data(), publicHex.size(), nullptr, &length, nullptr) != 0 ||
        length != sizeof pk)
        return usage("the public key must be 64 hexadecimal digits");
    std::vector<unsigned char> data, sig;
    if (!readFile(file, &data)) {
        std::fprintf(stderr, "corvala-sign: cannot read %s: %s\n", file.c_str(), std::strerror(errno));
        return 1;
    }
    if (!readFile(sigPath, &sig)) {
        std::fprintf(stderr, "corvala-sign: cannot read %s: %s\n", sigPath.c_str(), std::strerror(errno));
        return 1;
    }
    // The size is tested first because crypto_sign_verify_detached takes no signature length and
    // reads 64 bytes regardless; a shorter file would be read past its end.
    if (sig.size() != crypto_sign_BYTES || crypto_sign_verify_detached(sig.data(), data.data(), data.size(), pk) != 0) {
        std::fprintf(stderr, "corvala-sign: %s: the signature does not verify\n", file.c_str());
        return 1;
    }
    std::printf("%s: signature verified\n", file.c_str());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return usage("a command is needed");
    const std::string command = argv[1];
    if (command == "--help" || command == "-h") {
        std::fputs(kHelp, stdout);
        return 0;
    }
    // Has to come before any command, as they all use libsodium. A repeated initialisation returns
    // 1, so only negative results are failures.
    if (sodium_init() < 0) {
        std::fprintf(stderr, "corvala-sign: libsodium cannot start\n");
        return 1;
    }
    // argc counts the program name and the command too, so 3 means one operand. A known command
    // with the wrong number of operands matches no branch and ends at the last usage call.
    if (command == "keygen" && argc == 3)
        return keygen(argv[2]);
    if (command == "public" && argc == 3)
        return printPublic(argv[2]);
    if (command == "sign" && argc == 4)
        return sign(argv[2], argv[3]);
    // Without a third operand the signature path is the one sign writes: for app.bin it is
    // app.bin.sig.
    if (command == "verify" && (argc == 4 || argc == 5))
        return verify(argv[2], argv[3], argc == 5 ? argv[4] : std::string(argv[3]) + ".sig");
    return usage("unknown command or wrong number of arguments");
}
