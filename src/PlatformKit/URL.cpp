/*
 * Cuts a text into its URI parts and checks each against the characters allowed there; the first
 * part that fails gives no URL at all. The cuts run in a fixed order: the fragment and the query
 * come off the end, then the scheme and the authority off the front, and the remainder is the
 * path. The small character tests build on one another, and madeOf adds the escapes to them. Parts
 * are stored as written.
 */
#include "PlatformKit/URL.h"

#include <arpa/inet.h>

namespace kiv::platform {

namespace {

// Plain ranges, unlike isalpha, do not depend on the locale and are defined for bytes above 127,
// which a signed char holds as negative numbers.
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(char c) {
    switch (c) {
        case '!': case '$': case '&': case '\'': case '(': case ')':
        case '*': case '+': case ',': case ';': case '=':
            return true;
        default:
            return false;
    }
}
bool isPathChar(char c) { return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@' || c == '/'; }
// "#" is missing here, so a second one makes the text fail: "a#b#c" has the fragment "b#c".
bool isQueryChar(char c) { return isPathChar(c) || c == '?'; }
bool isUserInfoChar(char c) { return isUnreserved(c) || isSubDelim(c) || c == ':'; }
// Without ":", which starts the port.
bool isRegNameChar(char c) { return isUnreserved(c) || isSubDelim(c); }

// Every character allowed, or part of a %HH escape.
template <typename Allowed>
bool madeOf(std::string_view s, Allowed allowed) {
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%') {
            // "%4" is refused, as 0 + 2 reaches its size of 2; "%41" has both digits. An empty
            // text passes the whole loop.
            if (i + 2 >= s.size()) return false;
            if (!isHex(s[i + 1]) || !isHex(s[i + 2])) return false;
            i += 2;
        } else if (!allowed(s[i])) {
            return false;
        }
    }
    return true;
}

bool isScheme(std::string_view s) {
    if (s.empty() || !isAlpha(s[0])) return false;
    for (char c : s)
        if (!(isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.')) return false;
    return true;
}

bool isIPLiteral(std::string_view inside) {
    if (!inside.empty() && (inside[0] == 'v' || inside[0] == 'V')) {
        const size_t dot = inside.find('.');
        // "v1.x" has its dot at 2 and passes. "v.x" has no version digit (dot at 1), and "v1." has
        // nothing after the dot.
        if (dot == std::string_view::npos || dot < 2 || dot + 1 == inside.size()) return false;
        for (char c : inside.substr(1, dot - 1))
            if (!isHex(c)) return false;
        for (char c : inside.substr(dot + 1))
            if (!(isUnreserved(c) || isSubDelim(c) || c == ':')) return false;
        return true;
    }
    // inet_pton reads exactly the RFC 4291 text forms, the IPv4 tail included, and no zone.
    const std::string text(inside);
    unsigned char address[16];
    return inet_pton(AF_INET6, text.c_str(), address) == 1;
}

// An empty port passes, as in "host:", which the grammar allows. The number's size is not looked
// at.
bool isPort(std::string_view s) {
    for (char c : s)
        if (!isDigit(c)) return false;
    return true;
}

// authority = [ userinfo "@" ] host [ ":" port ]; gives the host.
std::optional<std::string> hostOfAuthority(std::string_view authority) {
    // The first "@" ends the user part. A second one stays in the host or port text and is refused
    // there.
    if (const size_t at = authority.find('@'); at != std::string_view::npos) {
        if (!madeOf(authority.substr(0, at), isUserInfoChar)) return std::nullopt;
        authority.remove_prefix(at + 1);
    }
    std::string_view host, rest;
    // Brackets are handled first because an IP literal has colons of its own. In "[::1]:80" the
    // closing bracket is at 4, so "::1" is checked, "[::1]" is the host and ":80" is left over.
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos || !isIPLiteral(authority.substr(1, close - 1))) return std::nullopt;
        host = authority.substr(0, close + 1);
        rest = authority.substr(close + 1);
    } else {
        const size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : authority.substr(colon);
        if (!madeOf(host, isRegNameChar)) return std::nullopt;
    }
    if (!rest.empty() && (rest[0] != ':' || !isPort(rest.substr(1)))) return std::nullopt;
    return std::string(host);
}

}  // namespace

std::optional<URL> URL::fromString(std::string_view text) {
    if (text.empty()) return std::nullopt;
    URL url;
    url.text_ = std::string(text);
    std::string_view rest = text;

    // The fragment must go before the query: in "a#b?c" the question mark belongs to the fragment
    // "b?c", and there is no query.
    if (const size_t hash = rest.find('#'); hash != std::string_view::npos) {
        const auto fragment = rest.substr(hash + 1);
        if (!madeOf(fragment, isQueryChar)) return std::nullopt;
        url.fragment_ = std::string(fragment);
        rest = rest.substr(0, hash);
    }
    if (const size_t question = rest.find('?'); question != std::string_view::npos) {
        const auto query = rest.substr(question + 1);
        if (!madeOf(query, isQueryChar)) return std::nullopt;
        url.query_ = std::string(query);
        rest = rest.substr(0, question);
    }

    const size_t colon = rest.find(':');
    const size_t slash = rest.find('/');
    // With no slash, slash is npos, the largest value, so a colon anywhere counts. "mailto:a" has
    // a scheme, while in "a/b:c" the slash at 1 comes before the colon at 3 and the text is a
    // relative path.
    if (colon != std::string_view::npos && colon < slash) {
        // A colon in the first segment makes a scheme, or makes the text no reference at all.
        if (!isScheme(rest.substr(0, colon))) return std::nullopt;
        url.scheme_ = std::string(rest.substr(0, colon));
        rest.remove_prefix(colon + 1);
    }

    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const size_t end = rest.find('/');
        auto host = hostOfAuthority(rest.substr(0, end));
        if (!host) return std::nullopt;
        url.host_ = std::move(host);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    }
    if (!madeOf(rest, isPathChar)) return std::nullopt;
    url.path_ = std::string(rest);
    return url;
}

}  // namespace kiv::platform
