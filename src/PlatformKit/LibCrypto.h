// OpenSSL's libcrypto, opened at the first digest or signature check rather than at each
// program's start: most runs of the MCP server, and a scan over a warm digest cache, need none of
// it, and loading it costs every start a few milliseconds. Its headers only; no link.
#pragma once

#include <openssl/evp.h>

#include <memory>
#include <string>

namespace kiv {

struct LibCrypto {
    decltype(&EVP_MD_CTX_new) MD_CTX_new = nullptr;
    decltype(&EVP_MD_CTX_free) MD_CTX_free = nullptr;
    decltype(&EVP_MD_fetch) MD_fetch = nullptr;
    decltype(&EVP_DigestInit_ex2) DigestInit_ex2 = nullptr;
    decltype(&EVP_DigestUpdate) DigestUpdate = nullptr;
    decltype(&EVP_DigestFinal_ex) DigestFinal_ex = nullptr;
    decltype(&EVP_PKEY_new_raw_public_key) PKEY_new_raw_public_key = nullptr;
    decltype(&EVP_PKEY_free) PKEY_free = nullptr;
    decltype(&EVP_DigestVerifyInit) DigestVerifyInit = nullptr;
    decltype(&EVP_DigestVerify) DigestVerify = nullptr;
    std::string error;  // why there is no libcrypto; empty when every function is bound

    bool usable() const { return error.empty(); }
    // None when the library cannot be used.
    EVP_MD_CTX* newContext() const { return usable() ? MD_CTX_new() : nullptr; }
    EVP_MD* fetch(const char* algorithm) const { return usable() ? MD_fetch(nullptr, algorithm, nullptr) : nullptr; }
};

// Opened by the first caller, from any thread; a library that cannot be used is logged once, and
// every digest and signature check then fails.
const LibCrypto& libcrypto();

// The digests the system makes, fetched once: the implicit fetch behind EVP_sha256() looks the
// algorithm up under a lock shared by every thread on every call, which serialises many small
// digests run side by side. None when the library cannot be used.
const EVP_MD* sha256Digest();
const EVP_MD* sha1Digest();

struct DigestContextFree {
    void operator()(EVP_MD_CTX* c) const { libcrypto().MD_CTX_free(c); }
};
// A context of libcrypto's, freed with it; null when the library cannot be used.
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

}  // namespace kiv
