#include "NetworkingKit/Fetch.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace kiv {

namespace {

// The scheme of an address, lower-cased; none when the text has no "scheme:" prefix.
std::optional<std::string> schemeOf(const std::string& url) {
    const auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    std::string scheme;
    for (size_t i = 0; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!(letter || (i > 0 && other))) return std::nullopt;
        scheme.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    }
    return scheme;
}

// Turns the end of a transfer into the caller's failure, in the order: transport, final address,
// status, size.
void check(const HttpTransfer& transfer) {
    if (!transfer.completed() && !transfer.tooLarge && !transfer.stoppedBySink) {
        // The first address was https, so only a redirect can have led elsewhere. libcurl gives the
        // same code for an https server that answers in an HTTP version it does not speak.
        if (transfer.curlCode == CURLE_UNSUPPORTED_PROTOCOL && !Fetch::isSecure(transfer.finalURL))
            throw Fetch::Failure::notSecure();
        throw Fetch::Failure::network(transfer.errorText);
    }
    if (!Fetch::isSecure(transfer.finalURL)) throw Fetch::Failure::notSecure();
    if (transfer.status < 200 || transfer.status > 299) throw Fetch::Failure::status(transfer.status);
    if (transfer.tooLarge) throw Fetch::Failure::tooLarge();
}

}  // namespace

Fetch::Failure Fetch::Failure::status(std::int64_t code) {
    return Failure(Kind::status, code, "The server answered with code " + std::to_string(code) + ".");
}
Fetch::Failure Fetch::Failure::network(std::string message) { return Failure(Kind::network, 0, message); }
Fetch::Failure Fetch::Failure::notSecure() {
    return Failure(Kind::notSecure, 0, "Only secure (https) addresses are used.");
}
Fetch::Failure Fetch::Failure::tooLarge() { return Failure(Kind::tooLarge, 0, "The answer is larger than expected."); }

HttpSettings Fetch::sessionSettings() {
    HttpSettings settings;
    settings.userAgent = "KivTidewell";
    settings.requestTimeout = std::chrono::seconds(30);
    settings.resourceTimeout = std::chrono::seconds(900);
    return settings;
}

const HttpSession& Fetch::sharedSession() {
    static const HttpSession session(sessionSettings());
    return session;
}

bool Fetch::isSecure(const std::optional<std::string>& url) {
    if (!url) return false;
    const auto scheme = schemeOf(*url);
    return scheme && *scheme == "https";
}

std::string Fetch::data(const std::string& url, std::int64_t maxBytes) { return data(sharedSession(), url, maxBytes); }

std::string Fetch::data(const HttpSession& session, const std::string& url, std::int64_t maxBytes) {
    if (!isSecure(url)) throw Failure::notSecure();
    std::string body;
    const HttpTransfer transfer = session.get(url, maxBytes, [&](std::string_view piece) {
        body.append(piece);
        return true;
    });
    check(transfer);
    return body;
}

void Fetch::download(const std::string& url, const std::string& destination, std::int64_t maxBytes) {
    download(sharedSession(), url, destination, maxBytes);
}

void Fetch::download(const HttpSession& session, const std::string& url, const std::string& destination,
                     std::int64_t maxBytes) {
    if (!isSecure(url)) throw Failure::notSecure();

    // The temporary file lies beside the destination so that the final rename cannot cross file
    // systems. It is made when the first byte arrives, so a refused request leaves nothing behind.
    const auto slash = destination.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : destination.substr(0, slash == 0 ? 1 : slash);
    const std::string name = slash == std::string::npos ? destination : destination.substr(slash + 1);
    std::string temporary;
    int fd = -1;
    int fileError = 0;
    const auto openTemporary = [&] {
        if (fd >= 0 || fileError) return fd >= 0;
        std::string pattern = folder + "/." + name + ".download-XXXXXX";
        fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0) {
            fileError = errno;
            return false;
        }
        temporary = pattern;
        // mkostemp makes the file private; a download is an ordinary file of the user's.
        if (::fchmod(fd, 0644) != 0) {
            fileError = errno;
            return false;
        }
        return true;
    };
    const auto discard = [&] {
        if (fd >= 0) ::close(fd);
        fd = -1;
        if (!temporary.empty()) ::unlink(temporary.c_str());
    };

    const HttpTransfer transfer = session.get(url, maxBytes, [&](std::string_view piece) {
        if (!openTemporary()) return false;
        while (!piece.empty()) {
            const ssize_t n = ::write(fd, piece.data(), piece.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                fileError = n < 0 ? errno : EIO;
                return false;
            }
            piece.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    });
    try {
        check(transfer);
    } catch (...) {
        discard();
        throw;
    }
    if (!fileError) openTemporary();  // an empty body still replaces the destination
    if (!fileError && ::fsync(fd) != 0) fileError = errno;
    if (fileError) {
        discard();
        throw std::system_error(fileError, std::generic_category(), "cannot write the download for " + destination);
    }
    ::close(fd);
    fd = -1;
    if (::rename(temporary.c_str(), destination.c_str()) != 0) {
        const int moveError = errno;
        discard();
        throw std::system_error(moveError, std::generic_category(), "cannot move the download to " + destination);
    }
}

}  // namespace kiv
