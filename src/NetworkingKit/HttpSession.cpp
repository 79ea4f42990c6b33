#include "NetworkingKit/HttpSession.h"

#include <curl/curl.h>
#include <strings.h>

#include "CleanerCore/SharedLibrary.h"

#include <memory>
#include <utility>

namespace kiv {

namespace {

// libcurl, with the TLS, HTTP/2 and name libraries it brings, opens at the first transfer: no
// start of a program waits for it.
struct Curl {
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
    std::string error;  // why there is no libcurl; empty when every function is bound
};

const Curl& curl() {
    static const Curl loaded = [] {
        Curl c;
        SharedLibrary library("libcurl.so.4");
#define BIND(name) library.bind(c.name, "curl_" #name)
        const bool bound = BIND(global_init) &&
                           BIND(easy_init) &&
                           BIND(easy_cleanup) &&
                           BIND(easy_setopt) &&
                           BIND(easy_perform) &&
                           BIND(easy_getinfo) &&
                           BIND(easy_strerror) &&
                           BIND(slist_append) &&
                           BIND(slist_free_all);
#undef BIND
        // Every transfer then fails with this text, which its caller reports.
        if (!bound)
            c.error = "libcurl cannot be used: " + library.error();
        else if (c.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            c.error = "libcurl did not start";
        return c;
    }();
    return loaded;
}

struct BodyState {
    const HttpSession::BodySink* sink;
    std::int64_t maxBytes;
    HttpTransfer* transfer;
};

size_t receiveBody(char* data, size_t size, size_t count, void* context) {
    auto* state = static_cast<BodyState*>(context);
    const size_t length = size * count;
    state->transfer->bodyBytes += static_cast<std::int64_t>(length);
    if (state->transfer->bodyBytes > state->maxBytes) {
        state->transfer->tooLarge = true;
        return 0;  // less than offered: libcurl stops the transfer
    }
    if (!(*state->sink)(std::string_view(data, length))) {
        state->transfer->stoppedBySink = true;
        return 0;
    }
    return length;
}

struct HandleDeleter {
    void operator()(CURL* handle) const { curl().easy_cleanup(handle); }
};

struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl().slist_free_all(list); }
};

// Keeps the header fields of the last response only: every status line (a redirect, a
// "100 Continue") starts the list anew.
size_t receiveHeader(char* data, size_t size, size_t count, void* context) {
    auto* headers = static_cast<std::vector<std::pair<std::string, std::string>>*>(context);
    const size_t length = size * count;
    std::string_view line(data, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        headers->clear();
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        headers->emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    return length;
}

// The options every transfer of a session shares.
void applySettings(CURL* h, const HttpSettings& settings, char* errorBuffer) {
    curl().easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    curl().easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl().easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl().easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl().easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl().easy_setopt(h, CURLOPT_MAXREDIRS, 16L);
    // Certificate and host checks are libcurl's defaults; they are set here so that no later
    // change to defaults can turn them off.
    curl().easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl().easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.trustedCertificates.empty())
        curl().easy_setopt(h, CURLOPT_CAINFO, settings.trustedCertificates.c_str());
    if (!settings.userAgent.empty()) curl().easy_setopt(h, CURLOPT_USERAGENT, settings.userAgent.c_str());
    const long requestSeconds = static_cast<long>(settings.requestTimeout.count());
    curl().easy_setopt(h, CURLOPT_CONNECTTIMEOUT, requestSeconds);
    // "No more data for this long" is a transfer slower than one byte per second over the period.
    curl().easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl().easy_setopt(h, CURLOPT_LOW_SPEED_TIME, requestSeconds);
    if (settings.resourceTimeout)
        curl().easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(settings.resourceTimeout->count()));
}

// One handle per transfer; none, with the failure in `transfer`, when libcurl cannot make one.
std::unique_ptr<CURL, HandleDeleter> newHandle(HttpTransfer& transfer) {
    if (!curl().error.empty()) {
        transfer.curlCode = CURLE_FAILED_INIT;
        transfer.errorText = curl().error;
        return nullptr;
    }
    std::unique_ptr<CURL, HandleDeleter> handle(curl().easy_init());
    if (!handle) {
        transfer.curlCode = CURLE_FAILED_INIT;
        transfer.errorText = curl().easy_strerror(CURLE_FAILED_INIT);
    }
    return handle;
}

// Runs the transfer and reads back what every caller reports.
void perform(CURL* h, const char* errorBuffer, std::int64_t maxBytes, HttpTransfer& transfer) {
    const CURLcode code = curl().easy_perform(h);
    transfer.curlCode = code;
    if (code != CURLE_OK) transfer.errorText = errorBuffer[0] ? errorBuffer : curl().easy_strerror(code);
    long status = 0;
    if (curl().easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK) transfer.status = status;
    char* finalURL = nullptr;
    if (curl().easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &finalURL) == CURLE_OK && finalURL)
        transfer.finalURL = finalURL;
    // A limit below zero refuses even an empty body.
    if (transfer.bodyBytes > maxBytes) transfer.tooLarge = true;
}

}  // namespace

HttpSession::HttpSession(HttpSettings settings) : settings_(std::move(settings)) {}

HttpTransfer HttpSession::get(const std::string& url, std::int64_t maxBytes, const BodySink& sink) const {
    HttpTransfer transfer;
    auto handle = newHandle(transfer);
    if (!handle) return transfer;
    CURL* h = handle.get();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    BodyState state{&sink, maxBytes, &transfer};

    applySettings(h, settings_, errorBuffer);
    curl().easy_setopt(h, CURLOPT_URL, url.c_str());
    curl().easy_setopt(h, CURLOPT_WRITEFUNCTION, receiveBody);
    curl().easy_setopt(h, CURLOPT_WRITEDATA, &state);
    perform(h, errorBuffer, maxBytes, transfer);
    return transfer;
}

HttpTransfer HttpSession::send(const HttpRequest& request, std::int64_t maxBytes, const BodySink& sink) const {
    HttpTransfer transfer;
    auto handle = newHandle(transfer);
    if (!handle) return transfer;
    CURL* h = handle.get();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    BodyState state{&sink, maxBytes, &transfer};
    applySettings(h, settings_, errorBuffer);
    curl().easy_setopt(h, CURLOPT_URL, request.url.c_str());

    if (request.body) {
        curl().easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
        curl().easy_setopt(h, CURLOPT_POSTFIELDS, request.body->data());
    }
    if (request.method == "HEAD") {
        curl().easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (request.method != (request.body ? "POST" : "GET")) {
        curl().easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    // libcurl would add "Expect: 100-continue" to larger bodies and wait for the server's go-ahead;
    // an empty field keeps it out.
    std::unique_ptr<curl_slist, HeaderListDeleter> fields;
    const auto append = [&fields](const std::string& line) {
        curl_slist* grown = curl().slist_append(fields.get(), line.c_str());
        if (!grown) return false;
        (void)fields.release();  // the same list, one field longer
        fields.reset(grown);
        return true;
    };
    bool saysExpect = false;
    for (const auto& [name, value] : request.headers) {
        if (!append(value.empty() ? name + ";" : name + ": " + value)) {
            transfer.curlCode = CURLE_OUT_OF_MEMORY;
            transfer.errorText = curl().easy_strerror(CURLE_OUT_OF_MEMORY);
            return transfer;
        }
        if (strcasecmp(name.c_str(), "Expect") == 0) saysExpect = true;
    }
    if (!saysExpect) append("Expect:");
    curl().easy_setopt(h, CURLOPT_HTTPHEADER, fields.get());
    curl().easy_setopt(h, CURLOPT_HEADERFUNCTION, receiveHeader);
    curl().easy_setopt(h, CURLOPT_HEADERDATA, &transfer.headers);
    curl().easy_setopt(h, CURLOPT_WRITEFUNCTION, receiveBody);
    curl().easy_setopt(h, CURLOPT_WRITEDATA, &state);
    perform(h, errorBuffer, maxBytes, transfer);
    return transfer;
}

}  // namespace kiv
