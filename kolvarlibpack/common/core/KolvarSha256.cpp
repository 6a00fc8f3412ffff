/*
 * Computes a SHA-256 digest through an OpenSSL context that the object owns from constructor to
 * destructor. Add feeds it any number of parts, and HexResult finishes it, after which no more
 * bytes may be added. A failing OpenSSL call surfaces as EKolvarexception.
 */
#include "KolvarSha256.h"

#include "KolvarErrors.h"

#include <openssl/evp.h>

namespace {
void Check(int ok) {
    if (ok != 1)
        throw EKolvarexception("SHA-256 kan niet worden berekend.");
}
} // namespace

TKolvarSha256::TKolvarSha256() : FContext(EVP_MD_CTX_new()) {
    if (!FContext)
        throw EKolvarexception("SHA-256 kan niet worden berekend.");
    if (EVP_DigestInit_ex(FContext, EVP_sha256(), nullptr) != 1) {
        // The destructor does not run when a constructor throws, so the context must be freed
        // here.
        EVP_MD_CTX_free(FContext);
        throw EKolvarexception("SHA-256 kan niet worden berekend.");
    }
}

TKolvarSha256::~TKolvarSha256() {
    EVP_MD_CTX_free(FContext);
}

void TKolvarSha256::Add(std::string_view bytes) {
    Check(EVP_DigestUpdate(FContext, bytes.data(), bytes.size()));
}

std::string TKolvarSha256::HexResult() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    Check(EVP_DigestFinal_ex(FContext, digest, &length));
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: byte 0xBA becomes "ba".
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 15];
    }
    return hex;
}

std::string TKolvarSha256::Hex(std::string_view bytes) {
    TKolvarSha256 h;
    h.Add(bytes);
    return h.HexResult();
}
