// Brings newer rules to the app: one check downloads the signed rules file from the maker's web
// service, hands it to the rule-pack store, which verifies it and adopts it only when it is newer
// and fits this build, and reports the result with a sentence for the user on failure.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <variant>

#include "NetworkingKit/HttpSession.h"
#include "RulesKit/RulePackStore.h"

namespace kiv {

class RuleUpdater {
public:
    struct Updated {
        std::int64_t version = 0;
        bool operator==(const Updated&) const = default;
    };
    struct Failed {
        std::string message;  // for the user, from describe()
        bool operator==(const Failed&) const = default;
    };
    struct AlreadyCurrent {
        bool operator==(const AlreadyCurrent&) const = default;
    };
    using Outcome = std::variant<Updated, Failed, AlreadyCurrent>;

    // "https://", the maker's web host, "/downloads/tidewell-mac/rules.signed.json".
    static std::string defaultAddress();
    static constexpr std::int64_t maximumBytes = 2'000'000;

    // The settings of the session each check makes for itself.
    static HttpSettings sessionSettings();

    // `trustedCertificates`: a PEM file of authorities to trust in place of the system's (tests).
    RuleUpdater(std::shared_ptr<RulePackStore> store, std::string address = defaultAddress(),
                std::string trustedCertificates = {});

    // Blocks while the network works; never throws.
    Outcome check() const;

    // The bytes of the signed rules file at the address: a file address is read whole; otherwise
    // only https, only a 200 answer, and at most maximumBytes. Throws URLError or a file error.
    std::string download() const;

    // The user's sentence for an error of a check.
    static std::string describe(const std::exception& error);

    const std::string& address() const { return address_; }

private:
    std::string address_;
    std::shared_ptr<RulePackStore> store_;
    std::string trustedCertificates_;
};

}  // namespace kiv
