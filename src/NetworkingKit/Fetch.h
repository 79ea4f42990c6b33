// The app's small https-only download facility: a resource into memory or into a file, over one
// shared session without cookies or cache, with a size limit per call and a sentence for the user
// on every failure.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "NetworkingKit/HttpSession.h"

namespace kiv {

class Fetch {
public:
    class Failure : public std::runtime_error {
    public:
        enum class Kind { status, network, notSecure, tooLarge };

        static Failure status(std::int64_t code);
        static Failure network(std::string message);
        static Failure notSecure();
        static Failure tooLarge();

        Kind kind() const { return kind_; }
        std::int64_t statusCode() const { return statusCode_; }
        // The user-facing sentence; for network failures the client's own message.
        std::string errorDescription() const { return what(); }
        bool operator==(const Failure& other) const {
            return kind_ == other.kind_ && statusCode_ == other.statusCode_ &&
                   (kind_ != Kind::network || errorDescription() == other.errorDescription());
        }

    private:
        Failure(Kind kind, std::int64_t code, const std::string& description)
            : std::runtime_error(description), kind_(kind), statusCode_(code) {}
        Kind kind_;
        std::int64_t statusCode_;
    };

    Fetch() = delete;

    // The settings of the shared session.
    static HttpSettings sessionSettings();
    // The shared session, made on first use and kept for the life of the process.
    static const HttpSession& sharedSession();

    // True when a URL is given and its scheme, in any case, is https.
    static bool isSecure(const std::optional<std::string>& url);

    // The body of the resource. Throws Failure.
    static std::string data(const std::string& url, std::int64_t maxBytes);
    static std::string data(const HttpSession& session, const std::string& url, std::int64_t maxBytes);

    // Streams the resource into a temporary file beside `destination` and renames it over the
    // destination, so a refused or failed transfer leaves an older file whole. The destination's
    // folder is not created. Throws Failure, or std::system_error when the file cannot be made,
    // written or moved into place.
    static void download(const std::string& url, const std::string& destination, std::int64_t maxBytes);
    static void download(const HttpSession& session, const std::string& url, const std::string& destination,
                         std::int64_t maxBytes);
};

}  // namespace kiv
