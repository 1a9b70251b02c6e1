/*
 * Computes a SHA-256 piece by piece through OpenSSL's EVP interface. `failed` carries the state:
 * once it is set, by a failed set-up or update or by hex() after a digest, add() ignores its input
 * and hex() returns an empty string.
 */
#include "utilities/sha256digest.h"

#include <QByteArray>
#include <openssl/evp.h>

void Sha256Digest::Free::operator()(EVP_MD_CTX *context) const
{
    EVP_MD_CTX_free(context);
}

Sha256Digest::Sha256Digest() : context(EVP_MD_CTX_new())
{
    failed = !context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1;
}

Sha256Digest::~Sha256Digest() = default;

void Sha256Digest::add(const char *bytes, qint64 size)
{
    if (!failed && size > 0)
        failed = EVP_DigestUpdate(context.get(), bytes, size_t(size)) != 1;
}

QString Sha256Digest::hex()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (failed || EVP_DigestFinal_ex(context.get(), digest, &size) != 1)
        return QString();
    // A finalised context must not be updated or finalised again without a new init, so the object
    // gives its digest once.
    failed = true;
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(size)).toHex());
}
