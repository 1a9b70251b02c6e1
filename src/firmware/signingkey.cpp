/*
 * Makes, loads, exports and fingerprints Ed25519 keys through OpenSSL, and signs and verifies data
 * with them. OpenSSL failures surface as an invalid key, an empty result or false, so callers must
 * test what they get. Keys, BIOs and digest contexts are held by unique_ptr with their own
 * deleters, which frees them on early returns too. is_private is set along with the key and
 * decides whether signing and private export are attempted.
 */
#include "firmware/signingkey.h"

#include <QCryptographicHash>
#include <QStringList>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace {

constexpr size_t kRawPublicSize = 32;

struct BioFree
{
    void operator()(BIO *bio) const { BIO_free(bio); }
};
using Bio = std::unique_ptr<BIO, BioFree>;

struct MdContextFree
{
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};
using MdContext = std::unique_ptr<EVP_MD_CTX, MdContextFree>;

// The BIO reads from the array's own memory without copying it, so bytes must outlive the BIO
// unchanged.
Bio memory_of(const QByteArray &bytes)
{
    return Bio(BIO_new_mem_buf(bytes.constData(), bytes.size()));
}

QByteArray contents_of(BIO *bio)
{
    char *data = nullptr;
    // The data still belongs to the BIO, so it is copied out before the caller frees it.
    const long size = BIO_get_mem_data(bio, &data);
    return size > 0 ? QByteArray(data, int(size)) : QByteArray();
}

// Null counts as no Ed25519 key, so the loaders can pass the result of a failed PEM read straight
// in.
bool is_ed25519(EVP_PKEY *pkey)
{
    return pkey && EVP_PKEY_get_id(pkey) == EVP_PKEY_ED25519;
}

}

// Defined here because the header only declares the key type, and freeing it needs OpenSSL's own
// headers.
void SigningKey::Free::operator()(EVP_PKEY *pkey) const
{
    EVP_PKEY_free(pkey);
}

SigningKey::SigningKey() = default;
SigningKey::~SigningKey() = default;
SigningKey::SigningKey(SigningKey &&other) noexcept = default;
SigningKey &SigningKey::operator=(SigningKey &&other) noexcept = default;

SigningKey SigningKey::generate()
{
    SigningKey made;
    made.key.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    // Key generation may fail and leave null, so the flag follows the result.
    made.is_private = made.is_valid();
    return made;
}

SigningKey SigningKey::from_private_pem(const QByteArray &pem)
{
    SigningKey loaded;
    const Bio bio = memory_of(pem);
    EVP_PKEY *pkey = bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    if (!is_ed25519(pkey)) {
        // EVP_PKEY_free() accepts null, so this branch serves both text that does not parse and a
        // key of another kind, such as RSA.
        EVP_PKEY_free(pkey);
        return loaded;
    }
    loaded.key.reset(pkey);
    loaded.is_private = true;
    return loaded;
}

SigningKey SigningKey::from_public_pem(const QByteArray &pem)
{
    SigningKey loaded;
    const Bio bio = memory_of(pem);
    EVP_PKEY *pkey = bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    if (!is_ed25519(pkey)) {
        EVP_PKEY_free(pkey);
        return loaded;
    }
    loaded.key.reset(pkey);
    return loaded;
}

QByteArray SigningKey::private_pem() const
{
    const Bio bio(BIO_new(BIO_s_mem()));
    // No cipher is given, so the PEM text holds the private key unencrypted.
    if (!is_private || !bio || !PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr))
        return QByteArray();
    return contents_of(bio.get());
}

QByteArray SigningKey::public_pem() const
{
    const Bio bio(BIO_new(BIO_s_mem()));
    if (!key || !bio || !PEM_write_bio_PUBKEY(bio.get(), key.get()))
        return QByteArray();
    return contents_of(bio.get());
}

QString SigningKey::fingerprint() const
{
    unsigned char raw[kRawPublicSize];
    // Goes in as the room in the buffer and comes back as the number of bytes written.
    size_t size = sizeof raw;
    if (!key || !EVP_PKEY_get_raw_public_key(key.get(), raw, &size) || size != kRawPublicSize)
        return QString();
    const QByteArray bytes(reinterpret_cast<const char *>(raw), int(size));
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString SigningKey::short_fingerprint(const QString &fingerprint)
{
    QStringList groups;
    // Steps through offsets 0, 4, 8 and 12: "0123456789abcdef..." gives "0123:4567:89ab:cdef". A
    // shorter text gives fewer groups, "012345" becoming "0123:45".
    for (int at = 0; at < 16 && at < fingerprint.size(); at += 4)
        groups << fingerprint.mid(at, 4);
    return groups.join(QLatin1Char(':'));
}

QByteArray SigningKey::sign(const QByteArray &data) const
{
    const MdContext context(EVP_MD_CTX_new());
    QByteArray signature(kSignatureSize, '\0');
    size_t size = size_t(signature.size());
    // Ed25519 does its own hashing, so no digest is named and the data is signed in one call
    // instead of piece by piece.
    if (!is_private || !context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &size,
                          reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()))
               != 1)
        return QByteArray();
    signature.truncate(int(size));
    return signature;
}

bool SigningKey::verify(const QByteArray &data, const QByteArray &signature) const
{
    const MdContext context(EVP_MD_CTX_new());
    if (!key || !context || signature.size() != kSignatureSize
        || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Only 1 means that the signature holds; 0 is a mismatch and other values are errors, so the
    // result must not be used as a plain truth value.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char *>(data.constData()),
                            size_t(data.size()))
           == 1;
}
