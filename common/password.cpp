/*
 * Hashes and verifies login passwords with libsodium's crypto_pwhash_str, starting the library
 * once on first use. A process-wide flag set by set_cheap_password_hashes chooses the cost limits
 * of new hashes, while verifying takes the limits from the stored hash.
 */
#include "common/password.h"

#include <sodium.h>

static bool sodium_ready()
{
    // Initialised on the first call only; if that fails, every later hash is empty and every
    // verify is false.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

static bool g_cheap = false;

void set_cheap_password_hashes(bool cheap) { g_cheap = cheap; }

QString hash_password(const QString &password)
{
    if (!sodium_ready())
        return {};
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                          g_cheap ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          g_cheap ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    return QString::fromLatin1(out);
}

bool verify_password(const QString &storedHash, const QString &password)
{
    if (!sodium_ready() || storedHash.isEmpty())
        return false;
    const QByteArray hash = storedHash.toLatin1();
    // A stored text as long as the output buffer or longer is refused before libsodium reads it.
    if (static_cast<size_t>(hash.size()) >= crypto_pwhash_STRBYTES)
        return false;
    const QByteArray utf8 = password.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), utf8.constData(),
                                    static_cast<unsigned long long>(utf8.size())) == 0;
}
