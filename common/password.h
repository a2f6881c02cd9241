#pragma once
// Passwords of table `login` are stored as libsodium crypto_pwhash_str hashes.
#include <QString>

// A salted hash of `password` (empty text when hashing fails).
QString hash_password(const QString &password);
// True when `password` matches the stored hash.
bool verify_password(const QString &storedHash, const QString &password);

// New hashes cost libsodium's interactive limits (a tenth of a second and
// 64 MB each). Tests that make hundreds of users lower them to the minimum;
// verifying reads the limits from the stored hash, so either kind verifies.
void set_cheap_password_hashes(bool cheap);
