// The user's preferred languages, most preferred first, as language identifiers ("de-DE", "en").
// Linux keeps them in the locale environment: LANGUAGE (a colon-separated list), else the first of
// LC_ALL, LC_MESSAGES and LANG that is set. "de_DE.UTF-8" gives "de-DE"; the codeset and any
// "@modifier" are dropped; "C" and "POSIX" name no language.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::platform {

class PreferredLanguages {
public:
    virtual ~PreferredLanguages() = default;
    virtual std::vector<std::string> languages() const = 0;
};

// The language identifier of one locale name, or none for "C", "POSIX" and what is no language.
std::optional<std::string> languageIdentifier(std::string_view locale);

// Reads the environment through `lookup` on every call (getenv when none is given).
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;
std::shared_ptr<PreferredLanguages> makeEnvironmentPreferredLanguages(EnvironmentLookup lookup = {});

class FakePreferredLanguages final : public PreferredLanguages {
public:
    explicit FakePreferredLanguages(std::vector<std::string> languages) : languages_(std::move(languages)) {}
    std::vector<std::string> languages() const override { return languages_; }

private:
    std::vector<std::string> languages_;
};

}  // namespace kiv::platform
