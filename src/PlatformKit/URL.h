// An address read from text by the rules the app's platform applies when it makes a URL from a
// string: a URI reference of RFC 3986, absolute or relative, whose every character is one the URI
// grammar allows. Spaces, characters outside ASCII, a "%" not followed by two hexadecimal digits and
// the empty text are refused rather than escaped, so text from a feed or a property list is taken
// as its author wrote it or not at all.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kiv::platform {

class URL {
public:
    // Nothing when the text is not a URI reference.
    static std::optional<URL> fromString(std::string_view text);

    // The text as given; a relative reference stays relative.
    const std::string& absoluteString() const { return text_; }
    // The parts as written, without decoding: the scheme without its ":", the host without port or
    // user (an IP literal keeps its brackets), the path, the query without "?" and the fragment
    // without "#". A part the text does not have is absent; the path is empty then.
    const std::optional<std::string>& scheme() const { return scheme_; }
    const std::optional<std::string>& host() const { return host_; }
    const std::string& path() const { return path_; }
    const std::optional<std::string>& query() const { return query_; }
    const std::optional<std::string>& fragment() const { return fragment_; }

    bool operator==(const URL& other) const { return text_ == other.text_; }

private:
    URL() = default;

    std::string text_;
    std::optional<std::string> scheme_;
    std::optional<std::string> host_;
    std::string path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

}  // namespace kiv::platform
