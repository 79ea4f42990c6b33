/*
 * Builds signed rule files by running the base64 and openssl command-line tools on files in
 * temporary folders. A RuleSigner makes its key pair once, in its constructor, and each later
 * signature reads the key file again, so the signer has to stay alive while it signs. The
 * signature covers the raw pack text, while the signed file carries that text in Base64, so a
 * reader must decode the payload before checking it.
 */
#include "RuleSigning.h"

#include <atomic>
#include <stdexcept>

namespace kiv::test {

namespace {

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// Names the files m0, m1 and so on from one atomic counter, so a message and the .sig file written
// beside it do not collide with those of another call.
std::string scratchFile(const TempDir& dir, std::string_view bytes) {
    static std::atomic<int> next{0};
    return writeFile(dir / ("m" + std::to_string(next++)), bytes);
}

}  // namespace

std::string base64(std::string_view bytes) {
    TempDir dir("kiv-b64");
    const auto out = shell("base64 -w0 " + quote(writeFile(dir / "in", bytes)));
    if (out.status != 0) throw std::runtime_error("base64 failed");
    return out.out;
}

RuleSigner::RuleSigner() {
    const std::string key = quote(dir_ / "key.pem");
    // The DER form of an Ed25519 public key ends with the 32 raw key bytes, so tail drops the
    // header before them; 32 bytes become 44 Base64 characters.
    const auto made = shell("openssl genpkey -algorithm ed25519 -out " + key + " 2>&1 && openssl pkey -in " + key +
                            " -pubout -outform DER | tail -c 32 | base64 -w0");
    if (made.status != 0) throw std::runtime_error("cannot make a key pair: " + made.out);
    publicKey_ = trimmed(made.out);
}

std::string RuleSigner::sign(std::string_view message) const {
    const std::string in = scratchFile(dir_, message);
    const auto out = shell("openssl pkeyutl -sign -rawin -inkey " + quote(dir_ / "key.pem") + " -in " + quote(in) +
                           " -out " + quote(in + ".sig") + " && base64 -w0 " + quote(in + ".sig"));
    if (out.status != 0) throw std::runtime_error("cannot sign");
    return trimmed(out.out);
}

std::string RuleSigner::signedFile(std::string_view packJSON) const {
    return "{\"payload\": \"" + base64(packJSON) + "\", \"signature\": \"" + sign(packJSON) + "\"}";
}

std::string packJSON(std::int64_t version, std::optional<std::int64_t> minimumAppBuild) {
    std::string text = "{\"version\": " + std::to_string(version);
    if (minimumAppBuild) text += ", \"minimumAppBuild\": " + std::to_string(*minimumAppBuild);
    text += ", \"rules\": [{\"id\": \"junk.test-v" + std::to_string(version) +
            "\", \"category\": \"userCaches\", \"anchor\": \"userCaches\", \"match\": \"children\","
            " \"safety\": \"safe\", \"reason\": \"Apps make these again.\"}]}";
    return text;
}

}  // namespace kiv::test
