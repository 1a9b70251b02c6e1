#ifndef SIGNINGKEY_H
#define SIGNINGKEY_H

#include <QByteArray>
#include <QString>
#include <memory>

typedef struct evp_pkey_st EVP_PKEY;

// One Ed25519 key, private or public only, held by libcrypto. A maker signs
// firmware sets with the private key; stations verify them with the public
// one. A key is known by its fingerprint: the SHA-256 of its 32 raw public
// bytes, in hexadecimal.
class SigningKey
{
public:
    SigningKey();
    ~SigningKey();
    SigningKey(SigningKey &&other) noexcept;
    SigningKey &operator=(SigningKey &&other) noexcept;

    static SigningKey generate();
    // PEM text (PKCS #8 private key, or SubjectPublicKeyInfo public key);
    // an invalid key when the text is not an Ed25519 key of that kind.
    static SigningKey from_private_pem(const QByteArray &pem);
    static SigningKey from_public_pem(const QByteArray &pem);

    bool is_valid() const { return key != nullptr; }
    bool has_private() const { return is_private; }

    QByteArray private_pem() const;
    QByteArray public_pem() const;
    QString fingerprint() const;
    // The first 16 hexadecimal digits of the fingerprint, in groups of four.
    static QString short_fingerprint(const QString &fingerprint);

    // The 64-byte signature of data; empty without a private key.
    QByteArray sign(const QByteArray &data) const;
    bool verify(const QByteArray &data, const QByteArray &signature) const;

    static constexpr int kSignatureSize = 64;

private:
    struct Free
    {
        void operator()(EVP_PKEY *pkey) const;
    };
    std::unique_ptr<EVP_PKEY, Free> key;
    bool is_private = false;
};

#endif
