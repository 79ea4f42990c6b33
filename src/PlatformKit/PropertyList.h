// Property lists: the typed value that Info.plist files, launch items, backups and the user
// defaults hold, read from XML, binary or old text-form files and written back as XML or binary.
//
// Reading goes through libplist, which follows a binary file's references by recursion and
// expands every shared reference anew. So before libplist sees anything, the reader refuses a file
// over 16 MiB, a binary file whose containers nest deeper than 512 levels, refer back to
// themselves or would expand to more nodes than the file has bytes, or hold a text or key with a
// NUL or a lone surrogate or that runs past the objects (libplist aborts on such a key), and an
// XML file whose tags nest deeper than 512. All of that is checked without recursion.
//
// Integers keep their sign: a value up to 2^63-1 (and every negative one) is an `integer`; only a
// value from 2^63 to 2^64-1 is an `unsignedInteger`, told apart by how the file encodes it, so -1
// and 2^64-1 never read as each other. A binary integer wider than 64 bits makes the file
// unreadable rather than wrapping.
//
// Use:
//   auto info = platform::readPropertyList(bundle + "/Contents/Info.plist");   // none if unreadable
//   if (info) if (const std::string* id = info->text("CFBundleIdentifier")) ...
//   platform::PropertyList::Dictionary d{{"on", true}, {"count", 3}};
//   std::string bytes = platform::PropertyList(d).toBinary();
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "CleanerCore/Date.h"

namespace kiv::platform {

// Why bytes could not be read as a property list, or a value could not be written.
class PropertyListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PropertyList {
public:
    enum class Kind { boolean, integer, unsignedInteger, real, text, date, data, array, dictionary, uid };
    enum class Format { xml, binary };

    // An integer from 2^63 to 2^64-1; smaller values are plain integers.
    struct Unsigned {
        std::uint64_t value = 0;
        bool operator==(const Unsigned&) const = default;
    };
    // The reference type of keyed archives, kept so that reading one loses nothing.
    struct Uid {
        std::uint64_t value = 0;
        bool operator==(const Uid&) const = default;
    };
    using Data = std::vector<std::uint8_t>;
    using Array = std::vector<PropertyList>;
    // Keys in code-point order; of duplicate keys in a file the last one counts.
    using Dictionary = std::map<std::string, PropertyList>;

    static constexpr std::size_t maximumBytes = 16 * 1024 * 1024;
    static constexpr std::size_t maximumDepth = 512;

    PropertyList() : value_(Dictionary{}) {}  // an empty dictionary
    PropertyList(bool b) : value_(b) {}
    template <typename I>
        requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
    PropertyList(I i) : value_(fromIntegral(i)) {}
    PropertyList(Unsigned u);  // a value below 2^63 becomes a plain integer
    PropertyList(double d) : value_(d) {}
    PropertyList(std::string s) : value_(std::move(s)) {}
    PropertyList(const char* s) : value_(std::string(s)) {}
    PropertyList(std::string_view s) : value_(std::string(s)) {}
    PropertyList(Date d) : value_(d) {}
    PropertyList(Data d) : value_(std::move(d)) {}
    PropertyList(Array a) : value_(std::move(a)) {}
    PropertyList(Dictionary d) : value_(std::move(d)) {}
    PropertyList(Uid u) : value_(u) {}

    Kind kind() const { return static_cast<Kind>(value_.index()); }

    // Each gives the value only when it is of exactly that kind.
    std::optional<bool> boolean() const;
    std::optional<std::int64_t> integer() const;
    std::optional<std::uint64_t> unsignedInteger() const;  // only values from 2^63
    std::optional<double> real() const;
    std::optional<Date> date() const;
    std::optional<std::uint64_t> uid() const;
    const std::string* text() const { return std::get_if<std::string>(&value_); }
    const Data* data() const { return std::get_if<Data>(&value_); }
    const Array* array() const { return std::get_if<Array>(&value_); }
    const Dictionary* dictionary() const { return std::get_if<Dictionary>(&value_); }
    Array* array() { return std::get_if<Array>(&value_); }
    Dictionary* dictionary() { return std::get_if<Dictionary>(&value_); }

    // The value under a key of a dictionary; none when this is no dictionary or lacks the key.
    const PropertyList* find(const std::string& key) const;
    const std::string* text(const std::string& key) const;
    // This value as a list of texts; none when it is no array or anything in it is not text.
    std::optional<std::vector<std::string>> texts() const;

    // Bytes of an XML, binary or text-form property list; throws PropertyListError.
    static PropertyList fromBytes(std::string_view bytes);
    // The old text form: dictionaries, arrays, quoted and bare strings, <hex> data and comments,
    // a file of bare "key = value;" pairs as a dictionary. Read only; throws PropertyListError.
    static PropertyList fromTextForm(std::string_view bytes);
    // A file, following links as any reader of settings does; throws PropertyListError.
    static PropertyList fromFile(const std::string& path);

    // Throws PropertyListError for text holding a NUL or invalid UTF-8, or, in XML only, a date
    // libplist cannot spell there (before 1933 or after 2069); the binary form holds any date.
    std::string toBytes(Format format) const;
    // Throws as toBytes would, without writing anything: far cheaper for a large value.
    void checkWritable(Format format = Format::binary) const;
    std::string toBinary() const { return toBytes(Format::binary); }
    std::string toXML() const { return toBytes(Format::xml); }

    bool operator==(const PropertyList& other) const;

private:
    using Storage = std::variant<bool, std::int64_t, Unsigned, double, std::string, Date, Data, Array, Dictionary, Uid>;

    template <typename I>
    static Storage fromIntegral(I i) {
        if constexpr (std::is_signed_v<I>) {
            return static_cast<std::int64_t>(i);
        } else {
            if (static_cast<std::uint64_t>(i) > static_cast<std::uint64_t>(INT64_MAX))
                return Unsigned{static_cast<std::uint64_t>(i)};
            return static_cast<std::int64_t>(i);
        }
    }

    Storage value_;
};

// The file as a property list, or none when it is missing, too big or unreadable.
std::optional<PropertyList> readPropertyList(const std::string& path);
// Bytes as a property list, or none when they are too many or unreadable.
std::optional<PropertyList> parsePropertyList(std::string_view bytes);

// Writes the value to the path through a temporary file in the same folder and a rename, so a
// reader sees the old file or the new one, never a part. Throws PropertyListError (before
// touching the disk) or std::system_error.
void writeFileAtomically(const std::string& path, std::string_view bytes, unsigned mode = 0600);
void writePropertyListAtomically(const std::string& path, const PropertyList& value,
                                 PropertyList::Format format = PropertyList::Format::binary, unsigned mode = 0600);

}  // namespace kiv::platform
