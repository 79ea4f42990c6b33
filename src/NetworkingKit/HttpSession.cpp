#include "NetworkingKit/HttpSession.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <utility>

namespace kiv {

namespace {

void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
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
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

}  // namespace

HttpSession::HttpSession(HttpSettings settings) : settings_(std::move(settings)) { initialiseCurlOnce(); }

HttpTransfer HttpSession::get(const std::string& url, std::int64_t maxBytes, const BodySink& sink) const {
    HttpTransfer transfer;
    std::unique_ptr<CURL, HandleDeleter> handle(curl_easy_init());
    if (!handle) {
        transfer.curlCode = CURLE_FAILED_INIT;
        transfer.errorText = curl_easy_strerror(CURLE_FAILED_INIT);
        return transfer;
    }
    CURL* h = handle.get();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    BodyState state{&sink, maxBytes, &transfer};

    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 16L);
    // Certificate and host checks are libcurl's defaults; they are set here so that no later
    // change to defaults can turn them off.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings_.trustedCertificates.empty())
        curl_easy_setopt(h, CURLOPT_CAINFO, settings_.trustedCertificates.c_str());
    if (!settings_.userAgent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, settings_.userAgent.c_str());
    const long requestSeconds = static_cast<long>(settings_.requestTimeout.count());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, requestSeconds);
    // "No more data for this long" is a transfer slower than one byte per second over the period.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, requestSeconds);
    if (settings_.resourceTimeout)
        curl_easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(settings_.resourceTimeout->count()));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, receiveBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &state);

    const CURLcode code = curl_easy_perform(h);
    transfer.curlCode = code;
    if (code != CURLE_OK) transfer.errorText = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);

    long status = 0;
    if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK) transfer.status = status;
    char* finalURL = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &finalURL) == CURLE_OK && finalURL)
        transfer.finalURL = finalURL;
    // A limit below zero refuses even an empty body.
    if (transfer.bodyBytes > maxBytes) transfer.tooLarge = true;
    return transfer;
}

}  // namespace kiv
