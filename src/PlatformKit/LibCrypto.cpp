/*
 * Loads libcrypto on first use and keeps its function pointers and two fetched digests for the
 * rest of the process. Function-local statics make each setup run once, even when several threads
 * arrive together.
 */
#include "PlatformKit/LibCrypto.h"

#include <openssl/opensslv.h>

#include "CleanerCore/Log.h"
#include "CleanerCore/SharedLibrary.h"

namespace kiv {

const LibCrypto& libcrypto() {
    static const LibCrypto loaded = [] {
        LibCrypto c;
        // The library of the major version the headers describe.
        const std::string soname = "libcrypto.so." + std::to_string(OPENSSL_VERSION_MAJOR);
        SharedLibrary library(soname.c_str());
// The field name doubles as the symbol's suffix: BIND(MD_fetch) fills MD_fetch from
// "EVP_MD_fetch".
#define BIND(name) library.bind(c.name, "EVP_" #name)
        const bool bound = BIND(MD_CTX_new) && BIND(MD_CTX_free) && BIND(MD_fetch) && BIND(DigestInit_ex2) &&
                           BIND(DigestUpdate) && BIND(DigestFinal_ex) && BIND(PKEY_new_raw_public_key) &&
                           BIND(PKEY_free) && BIND(DigestVerifyInit) && BIND(DigestVerify);
#undef BIND
        if (!bound) {
            // Callers are turned away by this text, not by null pointers, since some functions may
            // already be bound.
            c.error = "libcrypto cannot be used: " + library.error();
            Log::app.error("{}", c.error);
        }
        return c;
    }();
    return loaded;
}

const EVP_MD* sha256Digest() {
    // A failed fetch is remembered as null too and not tried again.
    static const EVP_MD* const algorithm = libcrypto().fetch("SHA256");
    return algorithm;
}

const EVP_MD* sha1Digest() {
    static const EVP_MD* const algorithm = libcrypto().fetch("SHA1");
    return algorithm;
}

}  // namespace kiv
