#pragma once
// Passwords of table `login` are stored as libsodium crypto_pwhash_str hashes.
#include <QString>

// A salted hash of `password` (empty text when hashing fails).
QString hash_password(const QString &password);
// True when `password` matches the stored hash.
bool verify_password(const QString &storedHash, const QString &password);
