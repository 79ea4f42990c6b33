/*
 * Runs one rule check from fetch to outcome. check() takes the raw bytes from download(), passes
 * them unchanged to the store's accept(), and turns whatever is thrown on the way into an Outcome
 * value, with describe() supplying the sentence for the user. download() judges only the transport
 * (scheme, status and size) and leaves signature, version and build to the store. The methods
 * change no member, so a check leaves its mark only in the store.
 */
#include "RulesKit/RuleUpdater.h"

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

#include "CleanerCore/Log.h"
#include "NetworkingKit/URLError.h"
#include "kiv/BuildSettings.h"

namespace kiv {

namespace {

constexpr std::string_view fileScheme = "file://";

// The scheme exactly as written (the check is case-sensitive); empty when there is none.
std::string schemeOf(const std::string& address) {
    // Text before the first colon counts as a scheme only when it starts with a letter and goes on
    // with letters, digits, "+", "-" or ".". Both ":x" and "1a:x" give an empty result, which
    // download() refuses because it is not "https".
    const auto colon = address.find(':');
    if (colon == std::string::npos || colon == 0) return {};
    for (size_t i = 0; i < colon; ++i) {
        const char c = address[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!(letter || (i > 0 && other))) return {};
    }
    return address.substr(0, colon);
}

// The path of a file address, with %XX escapes undone.
std::string filePath(std::string_view address) {
    std::string_view rest = address.substr(fileScheme.size());
    if (rest.starts_with("localhost/")) rest.remove_prefix(9);
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        const auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        // An escape needs two hex digits after the percent sign: "%20" becomes 2 * 16 + 0 = 32, a
        // space, while "%zz" or a final "%2" is kept as written.
        if (rest[i] == '%' && i + 2 < rest.size() && hex(rest[i + 1]) >= 0 && hex(rest[i + 2]) >= 0) {
            path.push_back(static_cast<char>(hex(rest[i + 1]) * 16 + hex(rest[i + 2])));
            i += 2;
        } else {
            path.push_back(rest[i]);
        }
    }
    return path;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The C++ standard does not promise that a failed open sets errno, so a zero falls back to
    // ENOENT.
    if (!in) throw std::system_error(errno ? errno : ENOENT, std::generic_category(), "cannot read " + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) throw std::system_error(EIO, std::generic_category(), "cannot read " + path);
    return bytes.str();
}

}  // namespace

std::string RuleUpdater::defaultAddress() {
    return "https://" + std::string(BuildSettings::webHost) + "/downloads/tidewell-mac/rules.signed.json";
}

HttpSettings RuleUpdater::sessionSettings() {
    // No cache to bypass: the client keeps none, so every check reloads from the server.
    HttpSettings settings;
    settings.userAgent = "KivTidewell-macOS";
    settings.requestTimeout = std::chrono::seconds(20);
    return settings;
}

RuleUpdater::RuleUpdater(std::shared_ptr<RulePackStore> store, std::string address, std::string trustedCertificates)
    : address_(std::move(address)), store_(std::move(store)), trustedCertificates_(std::move(trustedCertificates)) {}

std::string RuleUpdater::download() const {
    if (address_.starts_with(fileScheme)) return readFile(filePath(address_));
    if (schemeOf(address_) != "https") throw URLError(URLError::Code::badURL, {});

    HttpSettings settings = sessionSettings();
    settings.trustedCertificates = trustedCertificates_;
    const HttpSession session(std::move(settings));
    std::string body;
    const HttpTransfer transfer = session.get(address_, maximumBytes, [&](std::string_view piece) {
        body.append(piece);
        return true;
    });
    // A transfer stopped for its size is let through here, so that the status is judged first: an
    // oversized error page is reported as a bad response, not as too much data.
    if (!transfer.completed() && !transfer.tooLarge)
        throw URLError(URLError::fromCurl(transfer.curlCode), transfer.errorText);
    if (transfer.status != 200) throw URLError(URLError::Code::badServerResponse, {});
    if (transfer.tooLarge) throw URLError(URLError::Code::dataLengthExceedsMaximum, {});
    return body;
}

RuleUpdater::Outcome RuleUpdater::check() const {
    // RulePackError derives from std::runtime_error, so its handler must stay ahead of the
    // std::exception one; otherwise a pack that is merely not newer would be reported as a failure
    // instead of AlreadyCurrent.
    try {
        const std::string bytes = download();
        const RulePack pack = store_->accept(bytes);
        return Updated{pack.version};
    } catch (const RulePackError& error) {
        if (error.kind() == RulePackError::Kind::notNewer) return AlreadyCurrent{};
        Log::rules.error("Rule check failed: {}", error.what());
        return Failed{describe(error)};
    } catch (const std::exception& error) {
        Log::rules.error("Rule check failed: {}", error.what());
        return Failed{describe(error)};
    } catch (...) {
        Log::rules.error("Rule check failed: {}", "unknown error");
        return Failed{"Something went wrong. Try again later."};
    }
}

// Picks the sentence by the error's dynamic type, so callers must pass the caught object by
// reference, not a sliced copy. File and other errors match neither cast and get the general
// sentence at the end.
std::string RuleUpdater::describe(const std::exception& error) {
    const std::string host = BuildSettings::webHost;
    if (const auto* rules = dynamic_cast<const RulePackError*>(&error)) {
        switch (rules->kind()) {
        case RulePackError::Kind::notNewer: return "You already have the newest rules.";
        case RulePackError::Kind::tooNewForApp:
            return "The new rules need a newer version of Kiv Tidewell. Update the app to get them.";
        case RulePackError::Kind::invalidRule:
        case RulePackError::Kind::malformed:
        case RulePackError::Kind::badSignature:
            return "The rules offered did not pass the safety check, so the current rules stay in use.";
        }
    }
    if (const auto* url = dynamic_cast<const URLError*>(&error)) {
        switch (url->group()) {
        case URLError::Group::connection:
            return "This Mac could not reach " + host + ". Check the internet connection and try again.";
        case URLError::Group::security:
            return "The connection to " + host + " was not secure, so nothing was downloaded.";
        case URLError::Group::other: return host + " did not answer as expected. Try again later.";
        }
    }
    return "Something went wrong. Try again later.";
}

}  // namespace kiv
