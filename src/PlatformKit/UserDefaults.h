// The user defaults: one per-user domain of keys and property-list values. The app opens its own
// domain, the MCP server opens the same one by the app's bundle identifier.
//
// There is no preferences daemon here. The Linux form keeps a domain as one binary property list,
// <home>/Library/Preferences/<domain>.plist, read once when the domain is opened and replaced
// atomically after every change, by a writer thread of the domain's own, so a change never waits on
// the disk; a missing or unreadable file is an empty domain. A domain opened later in the same
// process sees every change made before; one another process writes meanwhile is seen only by a
// domain opened later.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CleanerCore/Date.h"
#include "CleanerCore/Locations.h"
#include "PlatformKit/PropertyList.h"

namespace kiv::platform {

class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    virtual std::optional<PropertyList> object(const std::string& key) const = 0;
    // Throws PropertyListError, and changes nothing, for a value no property list can hold.
    virtual void set(const std::string& key, const PropertyList& value) = 0;
    virtual void remove(const std::string& key) = 0;
    virtual PropertyList::Dictionary dictionaryRepresentation() const = 0;
    // Blocks until every change so far is in the domain's file (the file form; others have none).
    virtual void flush() {}

    // Typed reads: none when the key is missing or holds a value of another kind.
    std::optional<bool> boolean(const std::string& key) const;
    std::optional<std::int64_t> integer(const std::string& key) const;  // a value from 2^63 is none
    std::optional<std::string> text(const std::string& key) const;
    std::optional<std::vector<std::string>> texts(const std::string& key) const;  // every member a text
    std::optional<Date> date(const std::string& key) const;
    // A dictionary whose every value is a number (integer or real); none when any value is not.
    std::optional<std::map<std::string, double>> numbers(const std::string& key) const;
};

// The number a value holds as a double, for integers of either range and reals.
std::optional<double> numberValue(const PropertyList& value);

// <home>/Library/Preferences/<domain>.plist. Throws std::invalid_argument for a domain that is
// empty, starts with ".", or holds "/" or a NUL, since it becomes a file name.
std::string preferencesFile(const Locations& locations, std::string_view domain);

// The domain of the user the locations name, kept in its preferences file.
std::shared_ptr<UserDefaults> openUserDefaults(const Locations& locations, std::string_view domain);

class InMemoryUserDefaults final : public UserDefaults {
public:
    explicit InMemoryUserDefaults(PropertyList::Dictionary values = {}) : values_(std::move(values)) {}
    std::optional<PropertyList> object(const std::string& key) const override;
    void set(const std::string& key, const PropertyList& value) override;
    void remove(const std::string& key) override;
    PropertyList::Dictionary dictionaryRepresentation() const override;
    int writes() const;  // sets and removals so far

private:
    mutable std::mutex lock_;
    PropertyList::Dictionary values_;
    int writes_ = 0;
};

}  // namespace kiv::platform
