// The client of the maker's web service: JSON requests over HTTPS to "https://<host>/api/<path>",
// trying the service's hosts in turn from the one that answered last. Every outcome is a success
// or one AccountError; nothing is retried beyond one try per host.
#pragma once

#include <concepts>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CleanerCore/Json.h"
#include "ServiceClient/AccountError.h"
#include "ServiceClient/HTTPTransport.h"

namespace kiv {

struct AccountConfig {
    // Host names, each perhaps with a port, without scheme or path; tried in this order.
    std::vector<std::string> hosts;

    // The hosts this build was made with.
    static AccountConfig shipped();
    // Hosts from a text separated by ";", blanks around each dropped, empty ones left out.
    static AccountConfig fromList(std::string_view hosts);

    bool operator==(const AccountConfig&) const = default;
};

template <typename T>
concept JSONEncodable = requires(const T& value) {
    { toJSON(value) } -> std::convertible_to<Json>;
};

// Made once and shared; any number of requests may be in flight from any threads.
class AccountAPI {
public:
    AccountAPI(AccountConfig config, std::shared_ptr<const HTTPTransport> transport);

    // Blocks until the request is done; throws AccountError. `path` has no leading slash. Every
    // host is tried at most once, each attempt from the host preferred at that moment. The body
    // of a successful answer is checked to be JSON and dropped.
    void request(std::string_view method, std::string_view path, const std::optional<Json>& body = std::nullopt) const;
    template <JSONEncodable Body>
    void request(std::string_view method, std::string_view path, const Body& body) const {
        request(method, path, std::optional<Json>(encode([&] { return Json(toJSON(body)); })));
    }

    void post(std::string_view path, const Json& body) const { request("POST", path, body); }
    template <JSONEncodable Body>
    void post(std::string_view path, const Body& body) const {
        request("POST", path, body);
    }

    const AccountConfig& config() const { return config_; }
    // The host index tried first; it follows the host that last gave an answer below 500.
    std::size_t preferred() const;

private:
    // A value that cannot be written as JSON fails as unreadable before any request.
    template <typename Make>
    static Json encode(Make make) {
        try {
            return make();
        } catch (const std::exception&) {
            throw AccountError::unreadable();
        }
    }

    AccountConfig config_;
    std::shared_ptr<const HTTPTransport> transport_;
    mutable std::mutex lock_;
    mutable std::size_t preferred_ = 0;
};

}  // namespace kiv
