// The transport errors of an HTTPS transfer, named after the codes the system's URL loading
// reports, so that callers can tell no connection, TLS trouble and everything else apart without
// knowing which client library ran the transfer.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace kiv {

class URLError : public std::runtime_error {
public:
    enum class Code {
        unknown,
        cancelled,
        badURL,
        unsupportedURL,
        timedOut,
        cannotFindHost,
        cannotConnectToHost,
        networkConnectionLost,
        dnsLookupFailed,
        httpTooManyRedirects,
        notConnectedToInternet,
        badServerResponse,
        cannotDecodeContentData,
        dataLengthExceedsMaximum,
        internationalRoamingOff,
        dataNotAllowed,
        secureConnectionFailed,
        serverCertificateHasBadDate,
        serverCertificateUntrusted,
        serverCertificateHasUnknownRoot,
        serverCertificateNotYetValid,
        clientCertificateRejected,
        cannotWriteToFile,
    };

    // What kind of trouble a code stands for, as a user would be told about it.
    enum class Group { connection, security, other };

    URLError(Code code, std::string description);

    Code code() const { return code_; }
    Group group() const { return groupOf(code_); }
    bool operator==(const URLError& other) const { return code_ == other.code_; }

    static Group groupOf(Code code);
    static std::string_view name(Code code);
    // The code for a libcurl result (a CURLcode); unknown for codes without a better name.
    static Code fromCurl(int curlCode);

private:
    Code code_;
};

}  // namespace kiv
