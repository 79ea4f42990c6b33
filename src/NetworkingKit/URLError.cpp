/*
 * Translates libcurl results into the program's own transport error codes, and sorts those codes
 * into the groups a user is told about. A result number goes through a fixed table to a code, and
 * a switch then derives the group from that code, so the group is never stored. For example,
 * CURLE_OPERATION_TIMEDOUT becomes timedOut, which belongs to the connection group. Results
 * without a table entry become unknown and end in the group for other trouble.
 */
#include "NetworkingKit/URLError.h"

#include <curl/curl.h>

#include <utility>

namespace kiv {

namespace {

struct CurlMapping {
    CURLcode curl;
    URLError::Code code;
};

// Every libcurl result a transfer can end with, and the code it is reported as. The code decides
// the group, and the group decides what the user is told.
constexpr CurlMapping curlMappings[] = {
    // No connection.
    {CURLE_COULDNT_RESOLVE_HOST, URLError::Code::cannotFindHost},
    {CURLE_COULDNT_RESOLVE_PROXY, URLError::Code::dnsLookupFailed},
    {CURLE_COULDNT_CONNECT, URLError::Code::cannotConnectToHost},
    {CURLE_OPERATION_TIMEDOUT, URLError::Code::timedOut},
    {CURLE_SEND_ERROR, URLError::Code::networkConnectionLost},
    {CURLE_RECV_ERROR, URLError::Code::networkConnectionLost},
    {CURLE_GOT_NOTHING, URLError::Code::networkConnectionLost},
    {CURLE_PARTIAL_FILE, URLError::Code::networkConnectionLost},
    // TLS and certificates.
    {CURLE_SSL_CONNECT_ERROR, URLError::Code::secureConnectionFailed},
    {CURLE_SSL_ENGINE_NOTFOUND, URLError::Code::secureConnectionFailed},
    {CURLE_SSL_ENGINE_SETFAILED, URLError::Code::secureConnectionFailed},
    {CURLE_SSL_ENGINE_INITFAILED, URLError::Code::secureConnectionFailed},
    {CURLE_SSL_CIPHER, URLError::Code::secureConnectionFailed},
    {CURLE_SSL_CACERT_BADFILE, URLError::Code::secureConnectionFailed},
    {CURLE_SSL_SHUTDOWN_FAILED, URLError::Code::secureConnectionFailed},
    {CURLE_SSL_CRL_BADFILE, URLError::Code::secureConnectionFailed},
    {CURLE_USE_SSL_FAILED, URLError::Code::secureConnectionFailed},
    {CURLE_PEER_FAILED_VERIFICATION, URLError::Code::serverCertificateUntrusted},
    {CURLE_SSL_ISSUER_ERROR, URLError::Code::serverCertificateUntrusted},
    {CURLE_SSL_PINNEDPUBKEYNOTMATCH, URLError::Code::serverCertificateUntrusted},
    {CURLE_SSL_INVALIDCERTSTATUS, URLError::Code::serverCertificateUntrusted},
    {CURLE_SSL_CERTPROBLEM, URLError::Code::clientCertificateRejected},
    {CURLE_SSL_CLIENTCERT, URLError::Code::clientCertificateRejected},
    // Everything else; a redirect to anything but https ends as an unsupported address.
    {CURLE_UNSUPPORTED_PROTOCOL, URLError::Code::unsupportedURL},
    {CURLE_URL_MALFORMAT, URLError::Code::badURL},
    {CURLE_TOO_MANY_REDIRECTS, URLError::Code::httpTooManyRedirects},
    {CURLE_WEIRD_SERVER_REPLY, URLError::Code::badServerResponse},
    {CURLE_HTTP2, URLError::Code::badServerResponse},
    {CURLE_HTTP2_STREAM, URLError::Code::badServerResponse},
    {CURLE_BAD_CONTENT_ENCODING, URLError::Code::cannotDecodeContentData},
    {CURLE_FILESIZE_EXCEEDED, URLError::Code::dataLengthExceedsMaximum},
    {CURLE_WRITE_ERROR, URLError::Code::cannotWriteToFile},
    {CURLE_ABORTED_BY_CALLBACK, URLError::Code::cancelled},
};

}  // namespace

// An empty description is replaced by the code's name, so what() gives "URLError.timedOut" for
// timedOut. The text plays no part in comparing two errors; only the code does.
URLError::URLError(Code code, std::string description)
    : std::runtime_error(description.empty() ? "URLError." + std::string(name(code)) : std::move(description)),
      code_(code) {}

// Some codes listed here have no entry in curlMappings, such as notConnectedToInternet and
// serverCertificateHasBadDate. They get their group only when an error is constructed with them
// directly.
URLError::Group URLError::groupOf(Code code) {
    switch (code) {
    case Code::notConnectedToInternet:
    case Code::networkConnectionLost:
    case Code::timedOut:
    case Code::cannotFindHost:
    case Code::cannotConnectToHost:
    case Code::dnsLookupFailed:
    case Code::internationalRoamingOff:
    case Code::dataNotAllowed:
        return Group::connection;
    case Code::secureConnectionFailed:
    case Code::serverCertificateUntrusted:
    case Code::serverCertificateHasBadDate:
    case Code::serverCertificateNotYetValid:
    case Code::serverCertificateHasUnknownRoot:
    case Code::clientCertificateRejected:
        return Group::security;
    // A code added to the enum without a case above lands here silently, so new connection or
    // certificate codes need their own case.
    default:
        return Group::other;
    }
}

// There is no default case, so a compiler that checks switches over enums can point out a code
// without a name.
std::string_view URLError::name(Code code) {
    switch (code) {
    case Code::unknown: return "unknown";
    case Code::cancelled: return "cancelled";
    case Code::badURL: return "badURL";
    case Code::unsupportedURL: return "unsupportedURL";
    case Code::timedOut: return "timedOut";
    case Code::cannotFindHost: return "cannotFindHost";
    case Code::cannotConnectToHost: return "cannotConnectToHost";
    case Code::networkConnectionLost: return "networkConnectionLost";
    case Code::dnsLookupFailed: return "dnsLookupFailed";
    case Code::httpTooManyRedirects: return "httpTooManyRedirects";
    case Code::notConnectedToInternet: return "notConnectedToInternet";
    case Code::badServerResponse: return "badServerResponse";
    case Code::cannotDecodeContentData: return "cannotDecodeContentData";
    case Code::dataLengthExceedsMaximum: return "dataLengthExceedsMaximum";
    case Code::internationalRoamingOff: return "internationalRoamingOff";
    case Code::dataNotAllowed: return "dataNotAllowed";
    case Code::secureConnectionFailed: return "secureConnectionFailed";
    case Code::serverCertificateHasBadDate: return "serverCertificateHasBadDate";
    case Code::serverCertificateUntrusted: return "serverCertificateUntrusted";
    case Code::serverCertificateHasUnknownRoot: return "serverCertificateHasUnknownRoot";
    case Code::serverCertificateNotYetValid: return "serverCertificateNotYetValid";
    case Code::clientCertificateRejected: return "clientCertificateRejected";
    case Code::cannotWriteToFile: return "cannotWriteToFile";
    }
    // Reached only for a value that matches no case, such as an integer cast to Code.
    return "unknown";
}

// Meant for failed transfers: CURLE_OK has no table entry and would also give unknown. A body that
// HttpSession stops at its limit or at the sink's request ends in CURLE_WRITE_ERROR, which maps to
// cannotWriteToFile; the tooLarge and stoppedBySink flags of HttpTransfer tell those cases apart.
URLError::Code URLError::fromCurl(int curlCode) {
    // The first matching entry wins, so a second entry for the same libcurl result would have no
    // effect.
    for (const auto& m : curlMappings)
        if (m.curl == curlCode) return m.code;
    return Code::unknown;
}

}  // namespace kiv
