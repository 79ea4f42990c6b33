// The settings shared by a family of HTTPS transfers, and the transfer itself. A libcurl handle
// must not be shared between threads, so a session holds settings only and every transfer makes
// and frees its own handle; any number of transfers may run at once.
//
// Every transfer is https only, also after redirects, with the server's certificate and host
// name always checked. Nothing is stored: no cookies, no cache.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kiv {

struct HttpSettings {
    std::string userAgent;
    // Longest wait for the connection and, afterwards, for more data.
    std::chrono::seconds requestTimeout{60};
    // Longest time for a whole transfer; none when absent.
    std::optional<std::chrono::seconds> resourceTimeout;
    // A PEM file of the certificate authorities to trust in place of the system's; empty: the
    // system's.
    std::string trustedCertificates;
};

// A request with a method, header fields and a body.
struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;
};

struct HttpTransfer {
    int curlCode = 0;            // CURLE_OK when the transfer ran to its end
    std::string errorText;       // libcurl's own message for curlCode
    long status = 0;             // the HTTP status of the final response; 0 when none arrived
    std::string finalURL;        // the address after any redirects
    std::int64_t bodyBytes = 0;  // body bytes received (up to the first one past the limit)
    bool tooLarge = false;       // the body passed the limit and the transfer was stopped there
    bool stoppedBySink = false;  // the body receiver asked to stop
    // The header fields of the final response, names as sent; filled by HttpSession::send.
    std::vector<std::pair<std::string, std::string>> headers;

    bool completed() const { return curlCode == 0; }
};

class HttpSession {
public:
    // Receives the body piece by piece; returns false to stop the transfer.
    using BodySink = std::function<bool(std::string_view piece)>;

    explicit HttpSession(HttpSettings settings);

    const HttpSettings& settings() const { return settings_; }

    // One GET request. The transfer stops as soon as the body passes maxBytes, so an outside
    // server cannot make the caller hold more than that.
    HttpTransfer get(const std::string& url, std::int64_t maxBytes, const BodySink& sink) const;

    // Any request, with the same limit; the response's header fields come back with it.
    HttpTransfer send(const HttpRequest& request, std::int64_t maxBytes, const BodySink& sink) const;

private:
    HttpSettings settings_;
};

}  // namespace kiv
