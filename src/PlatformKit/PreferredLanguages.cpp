/*
 * Turns the locale environment into a list of language identifiers without duplicates. languages()
 * reads the variables afresh through value() and passes each locale name to languageIdentifier(),
 * which rejects what names no language.
 */
#include "PlatformKit/PreferredLanguages.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace kiv::platform {

namespace {

bool isAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

class EnvironmentPreferredLanguages final : public PreferredLanguages {
public:
    explicit EnvironmentPreferredLanguages(EnvironmentLookup lookup) : lookup_(std::move(lookup)) {}

    std::vector<std::string> languages() const override {
        std::vector<std::string> out;
        auto add = [&out](std::string_view locale) {
            auto id = languageIdentifier(locale);
            // The first mention keeps its place, so "de_DE:en:de-DE" gives "de-DE", "en".
            if (id && std::find(out.begin(), out.end(), *id) == out.end()) out.push_back(*id);
        };
        if (auto list = value("LANGUAGE")) {
            std::string_view rest = *list;
            while (!rest.empty()) {
                std::size_t colon = rest.find(':');
                add(rest.substr(0, colon));
                rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
            }
            // A LANGUAGE that yields no identifier, such as "C", falls through to the locale
            // variables.
            if (!out.empty()) return out;
        }
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            if (auto locale = value(name)) {
                add(*locale);
                // The first variable that is set decides, even when it names no language: LC_ALL=C
                // gives an empty list although LANG may be de_DE.
                break;
            }
        }
        return out;
    }

private:
    // An empty variable counts as unset, as it does for the C library.
    std::optional<std::string> value(const char* name) const {
        std::optional<std::string> v;
        if (lookup_) {
            v = lookup_(name);
        } else if (const char* e = std::getenv(name)) {
            v = std::string(e);
        }
        // Applies to injected lookups and getenv alike.
        if (v && v->empty()) return std::nullopt;
        return v;
    }

    EnvironmentLookup lookup_;
};

}  // namespace

std::optional<std::string> languageIdentifier(std::string_view locale) {
    // When neither character occurs, find_first_of gives npos and substr keeps the whole name.
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty() || locale == "C" || locale == "POSIX") return std::nullopt;
    std::string id;
    for (char c : locale) {
        if (c == '_' || c == '-') {
            // Refuses a leading or doubled separator, as in "_DE" or "de__DE". A trailing one is
            // caught after the loop.
            if (id.empty() || id.back() == '-') return std::nullopt;
            id += '-';
        } else if (isAlnum(c)) {
            id += c;
        } else {
            return std::nullopt;
        }
    }
    // id cannot be empty here: locale was not empty, and its first character was either appended
    // or refused.
    if (id.back() == '-') return std::nullopt;
    return id;
}

std::shared_ptr<PreferredLanguages> makeEnvironmentPreferredLanguages(EnvironmentLookup lookup) {
    return std::make_shared<EnvironmentPreferredLanguages>(std::move(lookup));
}

}  // namespace kiv::platform
