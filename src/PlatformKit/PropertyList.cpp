/*
 * Reads and writes property lists through libplist, with its own checks placed around the library.
 * Binary input is first examined by BinaryTable and checkShape(), then parsed by libplist, and
 * convert() walks the library's tree and the object table side by side. XML input is checked for
 * depth, parsed, turned into the binary form and sent down the same path, while other input goes
 * to fromTextForm(). Writing goes the other way: toNode() builds a libplist tree, toBytes()
 * serialises it, and writeFileAtomically() puts the bytes in place. Refused lists surface as
 * PropertyListError, failed file writes as std::system_error.
 */
#include "PlatformKit/PropertyList.h"

#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>

#include "CleanerCore/Unicode.h"

namespace kiv::platform {

namespace {

// Binary dates count from 1 January 2001.
constexpr double referenceDate = 978307200.0;

// plist_free releases a node with all its children, so a Node must hold only a root that no other
// tree owns.
struct PlistFree {
    void operator()(void* p) const { plist_free(static_cast<plist_t>(p)); }
};
using Node = std::unique_ptr<void, PlistFree>;

[[noreturn]] void unreadable(const std::string& why) { throw PropertyListError("The property list is unreadable: " + why + "."); }

// The object table of a binary property list, every offset and reference bounds-checked.
class BinaryTable {
public:
    // The table only views the bytes, so they must outlive it. The size test comes first because
    // the trailer position is found by subtraction: 8 header bytes, at least one object byte and
    // 32 trailer bytes make 41 the smallest size accepted.
    explicit BinaryTable(std::string_view bytes) : b_(bytes) {
        constexpr std::size_t trailerSize = 32;
        if (b_.size() < 8 + 1 + trailerSize || b_.substr(0, 8) != "bplist00") unreadable("no binary header");
        const std::size_t trailer = b_.size() - trailerSize;
        offsetSize_ = byte(trailer + 6);
        refSize_ = byte(trailer + 7);
        objects_ = number(trailer + 8, 8);
        top_ = number(trailer + 16, 8);
        table_ = number(trailer + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) unreadable("bad field sizes");
        // Objects start at byte 8, so the offset table cannot begin before byte 9. The division
        // avoids a product that could overflow, and the field sizes were checked above, so it
        // never divides by zero. In a 100-byte file the trailer is at 68; a table at 60 with
        // 1-byte offsets has room for at most 8 objects.
        if (objects_ < 1 || top_ >= objects_ || table_ < 9 || table_ > trailer ||
            objects_ > (trailer - table_) / offsetSize_)
            unreadable("bad object table");
    }

    std::uint64_t objects() const { return objects_; }
    std::uint64_t top() const { return top_; }

    // The index must be below objects(). The constructor has shown that the whole offset table
    // fits before the trailer, so this product stays in range.
    std::uint64_t offset(std::uint64_t index) const {
        std::uint64_t at = number(table_ + index * offsetSize_, offsetSize_);
        if (at < 8 || at >= table_) unreadable("object outside the file");
        return at;
    }
    unsigned marker(std::uint64_t index) const { return byte(offset(index)); }

    static bool isContainer(unsigned marker) {
        unsigned kind = marker >> 4;
        return kind == 0xA || kind == 0xB || kind == 0xC || kind == 0xD;
    }

    struct Refs {
        std::uint64_t at = 0;     // first reference
        std::uint64_t count = 0;  // references: a dictionary's keys, then its values
    };
    Refs refs(std::uint64_t index) const {
        auto [m, at, count] = lengthOf(index);
        // A dictionary's count is in pairs, and each pair takes two references: marker 0xD3 gives
        // 3 pairs and so 6 references, the keys at 0 to 2 and the values at 3 to 5.
        const std::uint64_t per = (m >> 4) == 0xD ? 2 : 1;
        // The order of the two tests matters, since table_ - at would wrap around if at lay beyond
        // the table. Dividing the room keeps a huge count from overflowing.
        if (at > table_ || count > (table_ - at) / (refSize_ * per)) unreadable("container outside the file");
        return {at, count * per};
    }

    // Texts and data must lie inside the object area, and a text must hold nothing that libplist
    // cannot turn into UTF-8 of the same length: it asserts on a key with a NUL, and drops lone
    // surrogates without a word.
    void checkScalar(std::uint64_t index) const {
        const unsigned kind = marker(index) >> 4;
        if (kind != 0x4 && kind != 0x5 && kind != 0x6 && kind != 0x7) return;
        auto [m, at, count] = lengthOf(index);
        // For kind 0x6 the count is in UTF-16 units of two bytes, for the others in bytes.
        const std::uint64_t width = kind == 0x6 ? 2 : 1;
        if (at > table_ || count > (table_ - at) / width) unreadable("a text or data outside the file");
        // Data may hold any bytes, so its bounds are all there is to check.
        if (kind == 0x4) return;
        if (kind != 0x6) {
            if (b_.substr(at, count).find('\0') != std::string_view::npos) unreadable("a text that holds a NUL");
            return;
        }
        for (std::uint64_t k = 0; k < count; ++k) {
            const std::uint64_t unit = number(at + 2 * k, 2);
            if (unit == 0) unreadable("a text that holds a NUL");
            if (unit >= 0xDC00 && unit <= 0xDFFF) unreadable("a text with a lone surrogate");
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                // A high surrogate as the last unit gets 0 as its partner, which falls outside the
                // low range and is refused.
                const std::uint64_t low = k + 1 < count ? number(at + 2 * (k + 1), 2) : 0;
                if (low < 0xDC00 || low > 0xDFFF) unreadable("a text with a lone surrogate");
                // Steps over the second half of a valid pair such as D83D DE00; otherwise the next
                // round would refuse DE00 as a lone surrogate.
                ++k;
            }
        }
    }
    // k must be below r.count. refs() has checked that the references lie inside the file; the
    // object number each one holds is checked here.
    std::uint64_t ref(const Refs& r, std::uint64_t k) const {
        std::uint64_t index = number(r.at + k * refSize_, refSize_);
        if (index >= objects_) unreadable("reference to no object");
        return index;
    }

    // The integer object at an index: 1, 2 and 4 bytes unsigned, 8 bytes signed, 16 bytes beyond.
    PropertyList integer(std::uint64_t index) const {
        std::uint64_t at = offset(index);
        unsigned m = byte(at);
        if ((m >> 4) != 0x1 || (m & 0xF) > 4) unreadable("bad integer");
        // The marker's low four bits are the power of two of the width: 0x10 is 1 byte, 0x13 is 8
        // bytes and 0x14 is 16 bytes.
        unsigned width = 1u << (m & 0xF);
        // Short integers have no sign, so the byte FF reads as 255, while eight bytes of FF read
        // as -1 in the next case.
        if (width <= 4) return PropertyList(static_cast<std::int64_t>(number(at + 1, width)));
        if (width == 8) return PropertyList(static_cast<std::int64_t>(number(at + 1, 8)));
        std::uint64_t high = number(at + 1, 8), low = number(at + 9, 8);
        // A 16-byte value with an empty upper half fits 64 unsigned bits.
        if (high == 0) return PropertyList(PropertyList::Unsigned{low});
        // An upper half of all ones is the sign extension of a negative number, and it fits 64
        // bits only if the lower half has its top bit set too. Sixteen bytes of FF therefore give
        // -1.
        if (high == UINT64_MAX && low > static_cast<std::uint64_t>(INT64_MAX))
            return PropertyList(static_cast<std::int64_t>(low));
        unreadable("an integer wider than 64 bits");
    }

    double date(std::uint64_t index) const {
        std::uint64_t at = offset(index);
        // 0x33 is the date kind 3 with a width of 2^3 = 8 bytes. number() has already turned the
        // big-endian bytes into a native value, so copying its bits gives the double.
        if (byte(at) != 0x33) unreadable("bad date");
        std::uint64_t bits = number(at + 1, 8);
        double seconds;
        std::memcpy(&seconds, &bits, sizeof seconds);
        return seconds;
    }

private:
    struct Length {
        unsigned marker = 0;
        std::uint64_t at = 0;     // first byte after the marker and any length field
        std::uint64_t count = 0;  // elements, as the marker or the length field says
    };
    // Counts up to 14 sit in the marker itself; 15 says that an integer object with the count
    // follows. The bytes 5F 10 14 mean a text of 20 characters: the size marker 0x10 gives a width
    // of 1, 0x14 is the count, and the text starts 3 bytes after the start of the object.
    Length lengthOf(std::uint64_t index) const {
        std::uint64_t at = offset(index);
        unsigned m = byte(at);
        std::uint64_t count = m & 0xF;
        ++at;
        if (count == 0xF) {
            unsigned size = byte(at);
            // Widths over 8 bytes are refused because number() gathers into 64 bits and would lose
            // the upper bytes.
            if ((size >> 4) != 0x1 || (size & 0xF) > 3) unreadable("bad length");
            unsigned width = 1u << (size & 0xF);
            count = number(at + 1, width);
            at += 1 + width;
        }
        return {m, at, count};
    }

    unsigned byte(std::uint64_t at) const {
        if (at >= b_.size()) unreadable("truncated");
        return static_cast<unsigned char>(b_[at]);
    }
    std::uint64_t number(std::uint64_t at, unsigned width) const {
        // The subtraction is done only once at is known to be within the file, so neither side can
        // wrap around as at + width could.
        if (at > b_.size() || b_.size() - at < width) unreadable("truncated");
        std::uint64_t out = 0;
        // Numbers are stored with the most significant byte first: 01 02 becomes 0x0102 = 258.
        for (unsigned k = 0; k < width; ++k) out = out << 8 | static_cast<unsigned char>(b_[at + k]);
        return out;
    }

    std::string_view b_;
    unsigned offsetSize_ = 0, refSize_ = 0;
    std::uint64_t objects_ = 0, top_ = 0, table_ = 0;
};

// Walks the reachable objects with an explicit stack: refuses a reference back into an enclosing
// container, nesting deeper than the limit, sharing that would make libplist build more nodes
// than the file has bytes (a file without shared containers never does), and texts it cannot hold.
void checkShape(const BinaryTable& t, std::size_t fileSize) {
    // An object is open while its container is on the stack, and done once its height and node
    // count are final.
    enum : std::uint8_t { unseen, open, done };
    // These tables are sized by the file's own object count, which the constructor of BinaryTable
    // limits to the room in the offset table.
    std::vector<std::uint8_t> state(t.objects(), unseen);
    // The number of containers on the longest path down from an object, itself included: 0 for a
    // scalar, 1 for an empty array.
    std::vector<std::uint16_t> height(t.objects(), 0);
    // How many nodes an object becomes when each reference to it is expanded into a copy. Twenty
    // arrays that each refer twice to the next one would already expand to over a million nodes.
    std::vector<std::uint32_t> nodes(t.objects(), 0);
    const std::uint64_t nodeLimit = fileSize;

    struct Frame {
        std::uint64_t index;
        BinaryTable::Refs refs;
        std::uint64_t next = 0;
        std::uint16_t height = 0;
        std::uint64_t nodes = 1;
    };
    std::vector<Frame> stack;
    auto enter = [&](std::uint64_t index) {
        if (!BinaryTable::isContainer(t.marker(index))) {
            t.checkScalar(index);
            state[index] = done;
            nodes[index] = 1;
            return;
        }
        // Limits the stack during the walk. It cannot see depth that arises when a finished
        // container is referred to again from further down, which the height test at the end
        // covers.
        if (stack.size() >= PropertyList::maximumDepth) unreadable("containers nested too deep");
        state[index] = open;
        stack.push_back({index, t.refs(index)});
    };
    enter(t.top());
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next == f.refs.count) {
            state[f.index] = done;
            height[f.index] = static_cast<std::uint16_t>(f.height + 1);
            // The node limit was applied after every addition, so this is no more than the file's
            // size and fits.
            nodes[f.index] = static_cast<std::uint32_t>(f.nodes);
            stack.pop_back();
            continue;
        }
        std::uint64_t child = t.ref(f.refs, f.next);
        // An open child is still on the stack, so it encloses the current container or is that
        // container itself.
        if (state[child] == open) unreadable("a container that holds itself");
        if (state[child] == unseen) {
            // Entering may grow the stack and move its frames, so f must not be used after this
            // call. next is left as it is, and the following visit finds the child done and adds
            // its figures.
            enter(child);
            continue;  // the same reference is looked at again once the child is done
        }
        // A child shared by several containers is walked once, but its height and nodes count
        // again for each reference.
        f.height = std::max(f.height, height[child]);
        f.nodes += nodes[child];
        if (f.nodes > nodeLimit) unreadable("references that expand too far");
        ++f.next;
    }
    // If a container was first met near the top and later referred to from a deep chain, it was
    // not entered again, and only the summed heights show the true depth.
    if (height[t.top()] > PropertyList::maximumDepth) unreadable("containers nested too deep");
}

// libplist's XML reader builds trees of any depth, and freeing or converting one recurses, so the
// start tags of containers are counted first. Comments, CDATA and declarations are skipped; text
// cannot hold a bare "<".
void checkXMLDepth(std::string_view x) {
    std::size_t depth = 0;
    for (std::size_t i = x.find('<'); i != std::string_view::npos; i = x.find('<', i)) {
        std::string_view rest = x.substr(i);
        auto skipTo = [&](std::string_view end) {
            // Markup inside a skipped section is not counted, so a <dict> within a comment does
            // not change the depth.
            std::size_t e = x.find(end, i);
            if (e == std::string_view::npos) unreadable("an unterminated XML section");
            i = e + end.size();
        };
        if (rest.starts_with("<!--")) {
            skipTo("-->");
        } else if (rest.starts_with("<![CDATA[")) {
            skipTo("]]>");
        } else if (rest.starts_with("<?")) {
            skipTo("?>");
        } else if (rest.starts_with("<!")) {
            skipTo(">");
        } else {
            bool closing = rest.starts_with("</");
            std::string_view name = rest.substr(closing ? 2 : 1);
            std::size_t end = x.find('>', i);
            if (end == std::string_view::npos) unreadable("an unterminated XML tag");
            // The character after the name must end it, so "<array>" and "<dict >" count but
            // "<arrays>" does not.
            bool container = (name.starts_with("array") && name.size() > 5 && !std::isalnum(static_cast<unsigned char>(name[5]))) ||
                             (name.starts_with("dict") && name.size() > 4 && !std::isalnum(static_cast<unsigned char>(name[4])));
            // "<array/>" opens and closes at once and leaves the depth unchanged.
            bool selfClosing = end > i && x[end - 1] == '/';
            if (container && !selfClosing) {
                if (closing) {
                    // depth is unsigned, so a surplus closing tag must not take it below zero.
                    if (depth > 0) --depth;
                } else if (++depth > PropertyList::maximumDepth) {
                    unreadable("containers nested too deep");
                }
            }
            i = end + 1;
        }
    }
}

// Reads libplist's tree beside the object table it was parsed from, so integers and dates come
// from their own encoding. Depth is bounded by checkShape.
PropertyList convert(plist_t node, std::uint64_t index, const BinaryTable& t) {
    const unsigned m = t.marker(index), kind = m >> 4;
    auto expect = [](bool ok) {
        if (!ok) unreadable("a value of an unexpected kind");
    };
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        expect(m == 0x08 || m == 0x09);
        return PropertyList(m == 0x09);
    }
    case PLIST_UINT:
        expect(kind == 0x1);
        return t.integer(index);
    case PLIST_REAL: {
        expect(kind == 0x2);
        double d = 0;
        plist_get_real_val(node, &d);
        return PropertyList(d);
    }
    case PLIST_DATE:
        expect(kind == 0x3);
        // The file counts from 2001 and dateFromSeconds from 1970: a stored 0 becomes 978307200,
        // the start of 2001.
        return PropertyList(dateFromSeconds(t.date(index) + referenceDate));
    case PLIST_STRING: {
        expect(kind == 0x5 || kind == 0x6 || kind == 0x7);
        uint64_t length = 0;
        const char* s = plist_get_string_ptr(node, &length);
        return PropertyList(std::string(s ? s : "", s ? length : 0));
    }
    case PLIST_DATA: {
        expect(kind == 0x4);
        uint64_t length = 0;
        const char* d = plist_get_data_ptr(node, &length);
        auto p = reinterpret_cast<const std::uint8_t*>(d);
        return PropertyList(PropertyList::Data(p, p + (d ? length : 0)));
    }
    case PLIST_UID: {
        expect(kind == 0x8);
        uint64_t v = 0;
        plist_get_uid_val(node, &v);
        return PropertyList(PropertyList::Uid{v});
    }
    case PLIST_ARRAY: {
        expect(kind == 0xA || kind == 0xB || kind == 0xC);
        auto refs = t.refs(index);
        uint32_t size = plist_array_get_size(node);
        // Items are paired with references by position, so the two sizes have to agree before any
        // item is converted.
        expect(size == refs.count);
        PropertyList::Array out;
        out.reserve(size);
        for (uint32_t k = 0; k < size; ++k) out.push_back(convert(plist_array_get_item(node, k), t.ref(refs, k), t));
        return PropertyList(std::move(out));
    }
    case PLIST_DICT: {
        expect(kind == 0xD);
        auto refs = t.refs(index);
        // refs.count covers keys and values. With 3 pairs it is 6, and the value of pair k is
        // reference 3 + k.
        const std::uint64_t pairs = refs.count / 2;
        expect(plist_dict_get_size(node) == pairs);
        PropertyList::Dictionary out;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (std::uint64_t k = 0; k < pairs; ++k) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            // libplist hands over the key as an allocated copy. It is owned before the checks
            // below so that it is freed when they throw as well.
            std::unique_ptr<char, decltype(&std::free)> owned(key, &std::free);
            if (!key || !value) {
                std::free(it);
                unreadable("a dictionary entry without a key or value");
            }
            try {
                // Relies on libplist giving the pairs in the order of the file's references. A key
                // that comes up again takes the later value.
                out.insert_or_assign(std::string(key), convert(value, t.ref(refs, pairs + k), t));
            } catch (...) {
                // The iterator is plain allocated memory without an owner, so each way out of the
                // loop frees it, including an exception from a nested value.
                std::free(it);
                throw;
            }
        }
        std::free(it);
        return PropertyList(std::move(out));
    }
    default:
        unreadable("a value of an unknown kind");
    }
}

PropertyList fromBinary(std::string_view bytes) {
    BinaryTable table(bytes);
    // Must come before the parse and the conversion: convert() recurses and has no limit of its
    // own.
    checkShape(table, bytes.size());
    plist_t raw = nullptr;
    plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &raw);
    // Takes ownership at once, so the tree is freed on return and when convert() throws.
    Node root(raw);
    if (!raw) unreadable("libplist refused the binary form");
    return convert(raw, table.top(), table);
}

// libplist keeps no sign of an XML integer that its API tells, but its binary writer encodes one,
// so the tree goes through the binary form.
PropertyList fromXML(std::string_view bytes) {
    // Has to run before the parser, because even freeing a tree that is too deep would recurse too
    // far.
    checkXMLDepth(bytes);
    plist_t raw = nullptr;
    plist_from_xml(bytes.data(), static_cast<uint32_t>(bytes.size()), &raw);
    Node root(raw);
    if (!raw) unreadable("not a property list in XML");
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(raw, &bin, &length);
    if (!bin) unreadable("libplist could not convert it");
    std::unique_ptr<char, decltype(&plist_to_bin_free)> owned(bin, &plist_to_bin_free);
    // The converted bytes get the same checks as a binary file. They stay owned until the result,
    // which holds its own copies, is complete.
    return fromBinary(std::string_view(bin, length));
}

void checkText(const std::string& s) {
    // Texts and keys reach libplist as C strings, which would end at the first NUL and silently
    // lose the rest.
    if (s.find('\0') != std::string::npos) throw PropertyListError("A property list text cannot hold a NUL.");
    if (!Unicode::isValidUTF8(s)) throw PropertyListError("A property list text must be valid UTF-8.");
}

// A node libplist read from a one-value form made for it, when it came out of the kind wanted.
plist_t ofKind(plist_t node, plist_type kind, const char* what) {
    // Takes over the node: it is freed here when the kind is wrong and belongs to the caller
    // otherwise.
    if (!node || plist_get_node_type(node) != kind) {
        if (node) plist_free(node);
        throw PropertyListError(std::string("libplist could not make ") + what + ".");
    }
    return node;
}

// libplist makes dates only from 32-bit seconds, yet keeps and writes a date as the double of the
// binary form; a node read from a one-object binary file carries any date exactly.
plist_t dateNode(double secondsSince2001) {
    std::string b = "bplist00\x33";
    std::uint64_t bits = 0;
    std::memcpy(&bits, &secondsSince2001, sizeof bits);
    // Appends the double's bits with the most significant byte first, filling bytes 9 to 16 after
    // the marker at byte 8.
    for (int k = 7; k >= 0; --k) b += static_cast<char>((bits >> (8 * k)) & 0xff);
    b += '\x08';  // the offset table: one object at 8
    // The 32-byte trailer: six zero bytes, an offset size of 1, a reference size of 1, then three
    // 8-byte numbers, namely one object, top object 0 and the offset table at 0x11 = 17, which is
    // 8 header bytes plus the 9-byte date.
    b += std::string(6, '\0') + "\x01\x01" + std::string(7, '\0') + "\x01" + std::string(8, '\0') + std::string(7, '\0') +
         '\x11';
    plist_t node = nullptr;
    plist_from_bin(b.data(), static_cast<uint32_t>(b.size()), &node);
    return ofKind(node, PLIST_DATE, "a date");
}

void checkDepth(std::size_t depth) {
    if (depth > PropertyList::maximumDepth) throw PropertyListError("The property list nests too deep to write.");
}

// The date's seconds since 2001, when the form can spell it.
double checkDate(Date date, PropertyList::Format format) {
    const double s = secondsSince1970(date) - referenceDate;
    // The XML form spells whole seconds of libplist's 32-bit range; the binary form any date.
    if (format == PropertyList::Format::xml && (!std::isfinite(s) || std::floor(s) < INT32_MIN || std::floor(s) > INT32_MAX))
        throw PropertyListError("The date is outside the range a property list in XML here can hold.");
    return s;
}

// What toNode refuses, found without making any node.
void checkValue(const PropertyList& v, PropertyList::Format format, std::size_t depth) {
    checkDepth(depth);
    if (const std::string* text = v.text()) {
        checkText(*text);
    } else if (auto date = v.date()) {
        checkDate(*date, format);
    } else if (const PropertyList::Array* array = v.array()) {
        for (const auto& item : *array) checkValue(item, format, depth + 1);
    } else if (const PropertyList::Dictionary* dictionary = v.dictionary()) {
        for (const auto& [key, item] : *dictionary) {
            checkText(key);
            checkValue(item, format, depth + 1);
        }
    }
}

// The caller owns the returned node. A container takes over each child added to it, so only the
// root is freed in the end.
plist_t toNode(const PropertyList& v, PropertyList::Format format, std::size_t depth) {
    checkDepth(depth);
    switch (v.kind()) {
    case PropertyList::Kind::boolean:
        return plist_new_bool(*v.boolean() ? 1 : 0);
    case PropertyList::Kind::integer:
        // The cast keeps the bits of a negative number, so -1 travels as sixty-four one bits and
        // is still read as signed.
        return plist_new_uint(static_cast<uint64_t>(*v.integer()));
    case PropertyList::Kind::unsignedInteger: {
        // plist_new_uint marks every value as signed; only the XML reader makes the wide kind.
        std::string xml = "<plist version=\"1.0\"><integer>" + std::to_string(*v.unsignedInteger()) + "</integer></plist>";
        plist_t node = nullptr;
        plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &node);
        return ofKind(node, PLIST_UINT, "an unsigned integer");
    }
    case PropertyList::Kind::real:
        return plist_new_real(*v.real());
    case PropertyList::Kind::text:
        checkText(*v.text());
        return plist_new_string(v.text()->c_str());
    case PropertyList::Kind::date: {
        const double s = checkDate(*v.date(), format);
        return dateNode(s);
    }
    case PropertyList::Kind::data:
        return plist_new_data(reinterpret_cast<const char*>(v.data()->data()), v.data()->size());
    case PropertyList::Kind::uid:
        return plist_new_uid(*v.uid());
    case PropertyList::Kind::array: {
        // Holds the unfinished array, so that an item that throws frees what was built so far.
        // release() then gives it to the caller.
        Node out(plist_new_array());
        for (const auto& item : *v.array()) plist_array_append_item(out.get(), toNode(item, format, depth + 1));
        return out.release();
    }
    case PropertyList::Kind::dictionary: {
        Node out(plist_new_dict());
        for (const auto& [key, item] : *v.dictionary()) {
            checkText(key);
            plist_dict_set_item(out.get(), key.c_str(), toNode(item, format, depth + 1));
        }
        return out.release();
    }
    }
    throw PropertyListError("A value of an unknown kind.");
}

}  // namespace

PropertyList::PropertyList(Unsigned u) : value_(fromIntegral(u.value)) {}

// This getter and those below answer only for the exact kind held and convert nothing: a list that
// holds the integer 1 gives none from boolean() and from real().
std::optional<bool> PropertyList::boolean() const {
    if (auto p = std::get_if<bool>(&value_)) return *p;
    return std::nullopt;
}
std::optional<std::int64_t> PropertyList::integer() const {
    if (auto p = std::get_if<std::int64_t>(&value_)) return *p;
    return std::nullopt;
}
std::optional<std::uint64_t> PropertyList::unsignedInteger() const {
    if (auto p = std::get_if<Unsigned>(&value_)) return p->value;
    return std::nullopt;
}
std::optional<double> PropertyList::real() const {
    if (auto p = std::get_if<double>(&value_)) return *p;
    return std::nullopt;
}
std::optional<Date> PropertyList::date() const {
    if (auto p = std::get_if<Date>(&value_)) return *p;
    return std::nullopt;
}
std::optional<std::uint64_t> PropertyList::uid() const {
    if (auto p = std::get_if<Uid>(&value_)) return p->value;
    return std::nullopt;
}

// The pointer leads into this list and is valid only while the list lives and the entry is not
// removed. Null stands both for a missing key and for a value that is no dictionary.
const PropertyList* PropertyList::find(const std::string& key) const {
    const Dictionary* d = dictionary();
    if (!d) return nullptr;
    auto it = d->find(key);
    return it == d->end() ? nullptr : &it->second;
}

const std::string* PropertyList::text(const std::string& key) const {
    const PropertyList* v = find(key);
    return v ? v->text() : nullptr;
}

std::optional<std::vector<std::string>> PropertyList::texts() const {
    const Array* a = array();
    if (!a) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(a->size());
    for (const auto& item : *a) {
        // One item of another kind voids the whole answer. An empty array gives an empty list, not
        // none.
        if (!item.text()) return std::nullopt;
        out.push_back(*item.text());
    }
    return out;
}

// Kind and value must both match, so the integer 1 and the real 1.0 are different.
bool PropertyList::operator==(const PropertyList& other) const { return value_ == other.value_; }

PropertyList PropertyList::fromBytes(std::string_view bytes) {
    // Comes first because the lengths are later cast to the 32 bits that libplist takes.
    if (bytes.size() > maximumBytes) unreadable("larger than 16 MiB");
    // Matches any version digits; BinaryTable then accepts "00" alone.
    if (bytes.starts_with("bplist")) return fromBinary(bytes);
    // A UTF-8 byte order mark is three bytes long. It and any white space after it are passed over
    // to find the form.
    std::size_t start = bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    while (start < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[start]))) ++start;
    // XML opens with a tag or declaration; the text form's "<" opens hex data.
    std::string_view rest = bytes.substr(start);
    // "<plist" and "<?xml" go to the XML reader, while "<0fa3>" counts as hex data and goes to the
    // text form.
    if (rest.starts_with("<?") || rest.starts_with("<!") || rest.starts_with("<plist")) return fromXML(bytes);
    return fromTextForm(bytes.substr(start));
}

PropertyList PropertyList::fromFile(const std::string& path) {
    // Non-blocking, so a FIFO in place of the file cannot hang the reader.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw PropertyListError("The property list cannot be opened: " + std::string(std::strerror(errno)) + ".");
    struct stat st {};
    std::string bytes;
    // Asks about the opened descriptor and not the path, so the file that is checked is the one
    // that is read.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // The size is tested before any memory is set aside for it.
    if (ok && static_cast<std::uint64_t>(st.st_size) > maximumBytes) {
        ::close(fd);
        unreadable("larger than 16 MiB");
    }
    if (ok) {
        bytes.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        while (got < bytes.size()) {
            ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        // If the file shrank after fstat, read reports its end early, and the unread tail of zero
        // bytes is cut off here.
        bytes.resize(got);
    }
    ::close(fd);
    if (!ok) throw PropertyListError("The property list is not a regular file.");
    return fromBytes(bytes);
}

void PropertyList::checkWritable(Format format) const { checkValue(*this, format, 0); }

std::string PropertyList::toBytes(Format format) const {
    // Owns the tree, so it is freed even when the library gives no output and an exception
    // follows.
    Node root(toNode(*this, format, 0));
    char* out = nullptr;
    uint32_t length = 0;
    if (format == Format::binary) {
        plist_to_bin(root.get(), &out, &length);
        if (!out) throw PropertyListError("libplist could not write the binary form.");
        // The bytes are copied before libplist's buffer goes back through the free function that
        // matches its writer.
        std::string bytes(out, length);
        plist_to_bin_free(out);
        return bytes;
    }
    plist_to_xml(root.get(), &out, &length);
    if (!out) throw PropertyListError("libplist could not write the XML form.");
    std::string bytes(out, length);
    plist_to_xml_free(out);
    return bytes;
}

// Only PropertyListError becomes none, so a file that is absent, malformed or too large looks the
// same to the caller. Other exceptions, such as running out of memory, pass through.
std::optional<PropertyList> readPropertyList(const std::string& path) {
    try {
        return PropertyList::fromFile(path);
    } catch (const PropertyListError&) {
        return std::nullopt;
    }
}

std::optional<PropertyList> parsePropertyList(std::string_view bytes) {
    try {
        return PropertyList::fromBytes(bytes);
    } catch (const PropertyListError&) {
        return std::nullopt;
    }
}

void writePropertyListAtomically(const std::string& path, const PropertyList& value, PropertyList::Format format,
                                 unsigned mode) {
    // The bytes are complete before the file system is touched, so a list that cannot be written
    // leaves the old file as it was.
    writeFileAtomically(path, value.toBytes(format), mode);
}

void writeFileAtomically(const std::string& path, std::string_view bytes, unsigned mode) {
    std::size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The temporary file lies in the target's own folder because rename cannot cross file systems.
    // "/a/x.plist" gives "/a/.x.plist.XXXXXX", "x.plist" gives "./.x.plist.XXXXXX", and "/x" has
    // an empty folder and gives "/.x.XXXXXX".
    std::string temp = (folder.empty() ? std::string() : folder) + "/." + name + ".XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "Cannot write " + path);
    // Takes the error as an argument, because close and unlink may overwrite errno before the
    // exception is made.
    auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw std::system_error(error, std::generic_category(), "Cannot write " + path);
    };
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(errno);
        // write may accept only part of the bytes, so the next round goes on from there.
        written += static_cast<std::size_t>(n);
    }
    // mkostemp creates the file for its owner alone, and fchmod sets the exact mode without regard
    // to the umask. The data is flushed before the rename, so that a crash cannot leave the final
    // name on a file whose contents never reached the disk.
    if (::fchmod(fd, static_cast<mode_t>(mode)) != 0 || ::fsync(fd) != 0) fail(errno);
    // fail() is not used from here on, since it would close the descriptor a second time.
    if (::close(fd) != 0) {
        int error = errno;
        ::unlink(temp.c_str());
        throw std::system_error(error, std::generic_category(), "Cannot write " + path);
    }
    // The step that makes the new contents visible: readers of the path see either the old file or
    // the complete new one.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int error = errno;
        ::unlink(temp.c_str());
        throw std::system_error(error, std::generic_category(), "Cannot write " + path);
    }
}

}  // namespace kiv::platform
