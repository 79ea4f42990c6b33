/*
 * Carries one request over the client's HTTP session and gathers the answer in memory up to a
 * fixed limit. Session settings are fixed at construction, while header fields are merged per
 * request. A transfer that fails becomes a URLError; one that passes the limit is still an answer,
 * with its status but no body.
 */
#include "ServiceClient/HTTPTransport.h"

#include <strings.h>

#include "NetworkingKit/URLError.h"

namespace kiv {

HttpSettings URLSessionTransport::sessionSettings() {
    HttpSettings settings;
    settings.userAgent = "KivTidewell";
    settings.requestTimeout = std::chrono::seconds(20);
    settings.resourceTimeout = std::chrono::seconds(60);
    return settings;
}

HeaderFields URLSessionTransport::sessionHeaders() { return {{"Accept", "application/json"}}; }

URLSessionTransport::URLSessionTransport() : URLSessionTransport(sessionSettings()) {}

URLSessionTransport::URLSessionTransport(HttpSettings settings) : session_(std::move(settings)) {}

HTTPAnswer URLSessionTransport::send(const HTTPRequest& request) const {
    HttpRequest http;
    http.method = request.method;
    http.url = request.url;
    http.body = request.body;
    http.headers = sessionHeaders();
    // A field of the request replaces the session's field of the same name.
    for (const auto& field : request.headers) {
        // Field names are compared without case, as HTTP treats them, so "accept" replaces
        // "Accept" and is not sent beside it.
        std::erase_if(http.headers, [&](const auto& f) { return strcasecmp(f.first.c_str(), field.first.c_str()) == 0; });
        http.headers.push_back(field);
    }

    HTTPAnswer answer;
    HttpTransfer transfer = session_.send(http, maximumAnswerBytes, [&](std::string_view piece) {
        answer.body.append(piece);
        return true;
    });
    // An oversized transfer is excepted here because its status is still of use to the caller.
    if (!transfer.completed() && !transfer.tooLarge)
        throw URLError(URLError::fromCurl(transfer.curlCode), transfer.errorText);
    // HTTP statuses start at 100, so a smaller number means that no HTTP answer came.
    if (transfer.status < 100)
        throw URLError(URLError::Code::badServerResponse, "The server did not answer with an HTTP response.");
    if (transfer.tooLarge) {
        answer.bodyTooLarge = true;
        // Drops the partial text, so that nobody parses a cut-off body.
        answer.body.clear();
    }
    answer.response.statusCode = transfer.status;
    answer.response.headers = std::move(transfer.headers);
    return answer;
}

}  // namespace kiv
