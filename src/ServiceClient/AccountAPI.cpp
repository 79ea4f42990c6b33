/*
 * Turns a text of hosts into a configuration and sends JSON requests to those hosts until one
 * settles the matter. The body is written out once, before the network is touched. An exception
 * from the transport or a status of 500 and up moves the request on to another host; a lower
 * status makes that host the preferred one and ends the call, by a return or a throw. Concurrent
 * requests share the preferred index under a mutex that is not held while sending.
 */
#include "ServiceClient/AccountAPI.h"

#include <utility>

#include "CleanerCore/Log.h"
#include "PlatformKit/URL.h"
#include "kiv/BuildSettings.h"

namespace kiv {

AccountConfig AccountConfig::shipped() { return fromList(BuildSettings::serviceHosts); }

// Takes one host off the front of the text per round, so " a ; ;b:8443" gives "a" and "b:8443". An
// empty text gives no hosts, and a request then fails as offline.
AccountConfig AccountConfig::fromList(std::string_view list) {
    AccountConfig config;
    while (!list.empty()) {
        const auto semicolon = list.find(';');
        std::string_view host = list.substr(0, semicolon);
        // Without a semicolon left the rest must become empty: npos + 1 wraps to 0, and the same
        // text would come round forever.
        list = semicolon == std::string_view::npos ? std::string_view() : list.substr(semicolon + 1);
        while (!host.empty() && (host.front() == ' ' || host.front() == '\t')) host.remove_prefix(1);
        while (!host.empty() && (host.back() == ' ' || host.back() == '\t')) host.remove_suffix(1);
        if (!host.empty()) config.hosts.emplace_back(host);
    }
    return config;
}

AccountAPI::AccountAPI(AccountConfig config, std::shared_ptr<const HTTPTransport> transport)
    : config_(std::move(config)), transport_(std::move(transport)) {}

std::size_t AccountAPI::preferred() const {
    std::lock_guard guard(lock_);
    return preferred_;
}

void AccountAPI::request(std::string_view method, std::string_view path, const std::optional<Json>& body) const {
    std::optional<std::string> written;
    if (body) {
        try {
            written = body->dump();
        } catch (const Json::exception&) {  // text that is not UTF-8
            throw AccountError::unreadable();
        }
    }

    // Stays the reason when there are no hosts or none of them makes a valid URL.
    std::string lastFailure = "no host";
    const std::size_t count = config_.hosts.size();
    // Each attempt starts from the preferred host as it stands then, since another request may
    // have found a working host meanwhile, and takes the first host this request has not tried:
    // counting on from a preferred index that moved could try one host twice and never another.
    std::vector<bool> tried(count, false);
    for (std::size_t attempt = 0; attempt < count; ++attempt) {
        const std::size_t start = preferred();
        std::size_t index = start;
        // With three hosts, 0 preferred and already tried, this stops at 1. An untried host is
        // always found, as fewer than count are marked when an attempt begins.
        for (std::size_t k = 0; k < count; ++k) {
            index = (start + k) % count;
            if (!tried[index]) break;
        }
        tried[index] = true;
        const std::string& host = config_.hosts[index];
        HTTPRequest request;
        request.url = "https://" + host + "/api/" + std::string(path);
        // The host is already marked as tried, so a malformed name costs one attempt and leaves
        // lastFailure as it was.
        if (!platform::URL::fromString(request.url)) continue;
        request.method = std::string(method);
        if (written) request.body = written;
        request.headers = {{"Content-Type", "application/json"}};

        HTTPAnswer answer;
        try {
            answer = transport_->send(request);
        } catch (const std::exception& e) {
            lastFailure = e.what();
            Log::app.notice("Account host {} unreachable: {}", host, lastFailure);
            continue;
        }
        const long status = answer.response.statusCode;
        // Leaves preferred_ alone, so a failing host gains no precedence.
        if (status >= 500) {
            lastFailure = "code " + std::to_string(status);
            Log::app.notice("Account host {} failed with {}", host, status);
            continue;
        }
        {
            // A refusal such as 404 counts here too, since the host did answer.
            std::lock_guard guard(lock_);
            preferred_ = index;
        }
        if (status >= 200 && status <= 299) {
            // A success without content, such as 204, would fail the JSON check below, so it is
            // read as an empty object.
            if (answer.body.empty() && !answer.bodyTooLarge) answer.body = "{}";
            if (answer.bodyTooLarge || !Json::accept(answer.body)) {
                const std::string reason = answer.bodyTooLarge ? "the answer is larger than "
                                                                     + std::to_string(URLSessionTransport::maximumAnswerBytes) + " bytes"
                                                               : "the answer is not JSON";
                Log::app.error("Account answer to {} unreadable: {}", path, reason);
                throw AccountError::unreadable();
            }
            return;
        }
        // Statuses below 200 and from 300 to 499 end here without trying another host. An
        // oversized body gives an empty message, and the error then words itself from the status.
        throw AccountError::server(status, answer.bodyTooLarge ? std::string() : ErrorDTO::read(answer.body).message);
    }
    throw AccountError::offline(lastFailure);
}

}  // namespace kiv
