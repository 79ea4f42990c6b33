// Signing for the tests of signed rule files: an Ed25519 key pair made at run time and packs
// signed by the openssl command-line tool, independently of the code under test. No private key
// is kept anywhere but in the signer's temporary folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "TestSupport/TestSupport.h"

namespace kiv::test {

// Standard Base64 with padding, made by coreutils' base64.
std::string base64(std::string_view bytes);

class RuleSigner {
public:
    RuleSigner();
    const std::string& publicKeyBase64() const { return publicKey_; }
    // Base64 of the signature over exactly these bytes.
    std::string sign(std::string_view message) const;
    // A signed rules file for this pack text: {"payload": ..., "signature": ...}.
    std::string signedFile(std::string_view packJSON) const;

private:
    TempDir dir_{"kiv-signer"};
    std::string publicKey_;
};

// A small well-formed pack: one rule, the given version and minimum app build.
std::string packJSON(std::int64_t version, std::optional<std::int64_t> minimumAppBuild = std::nullopt);

}  // namespace kiv::test
