#ifndef SHA256DIGEST_H
#define SHA256DIGEST_H

#include <QString>
#include <memory>

typedef struct evp_md_ctx_st EVP_MD_CTX;

// A SHA-256 fed in pieces. libcrypto's uses the processor's hashing
// instructions where there are any, which keeps hashing an image about as
// fast as reading it.
class Sha256Digest
{
public:
    Sha256Digest();
    ~Sha256Digest();
    Sha256Digest(const Sha256Digest &) = delete;
    Sha256Digest &operator=(const Sha256Digest &) = delete;

    void add(const char *bytes, qint64 size);
    // The digest of everything added, in lower-case hex; empty when hashing failed.
    QString hex();

private:
    struct Free
    {
        void operator()(EVP_MD_CTX *context) const;
    };
    std::unique_ptr<EVP_MD_CTX, Free> context;
    bool failed = false;
};

#endif
