// The old text form of property lists, which libplist does not read: still written by hand and by
// old tools, and a healthy settings file in it must read as healthy. Everything in it is text,
// data, an array or a dictionary; there are no numbers, dates or booleans.
#include <cstdint>
#include <string>

#include "PlatformKit/PropertyList.h"

namespace kiv::platform {

namespace {

// Reads the text form by recursive descent in one pass over a borrowed view, keeping its place in
// a single offset that the methods share. The entry point decides between one value and a file of
// bare pairs, then hands over to parseValue, which picks a reader by the first character;
// dictionaries and arrays call back into it for what they hold. Each reader starts at the offset
// and leaves it just past what it consumed. Bad input ends in an exception, so no partial value
// gets out. An instance serves one parse, as the offset is not reset.
class TextFormParser {
public:
    explicit TextFormParser(std::string_view bytes) : b_(bytes) {}

    // Leading space and comments are skipped before the emptiness check, so a file holding only
    // comments counts as empty.
    PropertyList document() {
        skipSpace();
        if (at_ == b_.size()) fail("it is empty");
        PropertyList value;
        // A file of bare pairs ("key = value;"), as strings files are, reads as a dictionary.
        std::size_t start = at_;
        if (b_[at_] != '{' && b_[at_] != '(' && b_[at_] != '<') {
            // A trial read whose result is dropped: only the character after the text tells "key =
            // value;" from a lone text. The offset then goes back to the start, so the chosen
            // reader sees the key again.
            text();
            skipSpace();
            bool pairs = at_ < b_.size() && b_[at_] == '=';
            at_ = start;
            value = pairs ? dictionaryBody(0, false) : parseValue(0);
        } else {
            value = parseValue(0);
        }
        skipSpace();
        // Trailing space and comments are fine, but a second value is not: in "hello world" the
        // value ends after "hello" and the rest is refused.
        if (at_ != b_.size()) fail("something follows the value");
        return value;
    }

private:
    // The byte reported is the current offset, counted from zero after any byte order mark. Where
    // a character is consumed before it is checked, as in data, it points one past the culprit.
    [[noreturn]] void fail(const std::string& why) const {
        throw PropertyListError("The property list is unreadable: " + why + " (text form, byte " +
                                std::to_string(at_) + ").");
    }

    void skipSpace() {
        while (at_ < b_.size()) {
            char c = b_[at_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++at_;
            } else if (b_.substr(at_, 2) == "//") {
                std::size_t end = b_.find('\n', at_);
                at_ = end == std::string_view::npos ? b_.size() : end + 1;
            } else if (b_.substr(at_, 2) == "/*") {
                std::size_t end = b_.find("*/", at_ + 2);
                if (end == std::string_view::npos) fail("a comment is not closed");
                at_ = end + 2;
            } else {
                return;
            }
        }
    }

    static bool isBare(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
               c == '/' || c == ':' || c == '.' || c == '-';
    }

    static int hexValue(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    PropertyList parseValue(std::size_t depth) {
        // Bounds the recursion, and with it the stack. The outermost value has depth 0, so depths
        // 0 to 511 pass and even a plain text at depth 512 is refused.
        if (depth >= PropertyList::maximumDepth) fail("it nests too deeply");
        skipSpace();
        if (at_ == b_.size()) fail("a value is missing");
        switch (b_[at_]) {
            case '{':
                ++at_;
                return dictionaryBody(depth, true);
            case '(':
                ++at_;
                return array(depth);
            case '<':
                ++at_;
                return data();
            default:
                return text();
        }
    }

    // With braced set, the opening brace is already consumed and only "}" ends the body. Without
    // it, only the end of the input does.
    PropertyList dictionaryBody(std::size_t depth, bool braced) {
        PropertyList::Dictionary d;
        for (;;) {
            skipSpace();
            if (at_ == b_.size()) {
                if (braced) fail("a dictionary is not closed");
                return d;
            }
            if (braced && b_[at_] == '}') {
                ++at_;
                return d;
            }
            std::string key = text();
            skipSpace();
            if (at_ == b_.size() || b_[at_] != '=') fail("a key has no \"=\"");
            ++at_;
            // A repeated key replaces the earlier value: {a=1; a=2;} gives a the text "2".
            d.insert_or_assign(std::move(key), parseValue(depth + 1));
            skipSpace();
            // A "}" is left for the top of the loop to consume. Bare pairs have no such closer, so
            // there even the last one needs its ";".
            if (at_ < b_.size() && b_[at_] == ';') {
                ++at_;
            } else if (!(braced && at_ < b_.size() && b_[at_] == '}')) {
                // Only the last pair of a dictionary may go without its ";".
                fail("a pair has no \";\"");
            }
        }
    }

    PropertyList array(std::size_t depth) {
        PropertyList::Array a;
        for (;;) {
            skipSpace();
            if (at_ == b_.size()) fail("an array is not closed");
            // Checked before each value, which allows both "()" and a trailing comma, as in "(a,
            // b,)". In "(a,,b)" the second comma reaches text() and fails.
            if (b_[at_] == ')') {
                ++at_;
                return a;
            }
            a.push_back(parseValue(depth + 1));
            skipSpace();
            if (at_ < b_.size() && b_[at_] == ',') {
                ++at_;
            } else if (at_ >= b_.size() || b_[at_] != ')') {
                fail("array values have no \",\" between them");
            }
        }
    }

    PropertyList data() {
        PropertyList::Data out;
        // The first digit of a byte still waiting for its second, or -1 when none is. Space and
        // comments may even split a byte: <0f a 1> gives 0x0F and 0xA1.
        int high = -1;
        for (;;) {
            skipSpace();
            if (at_ == b_.size()) fail("data is not closed");
            char c = b_[at_++];
            if (c == '>') break;
            int v = hexValue(c);
            if (v < 0) fail("data holds a character that is not hexadecimal");
            if (high < 0) {
                high = v;
            } else {
                out.push_back(static_cast<std::uint8_t>(high * 16 + v));
                high = -1;
            }
        }
        if (high >= 0) fail("data has an odd number of digits");
        return out;
    }

    std::string text() {
        skipSpace();
        if (at_ == b_.size()) fail("a text is missing");
        char quote = b_[at_];
        if (quote != '"' && quote != '\'') {
            std::size_t start = at_;
            while (at_ < b_.size() && isBare(b_[at_])) ++at_;
            // A bare text can't be empty; an empty one must be written as a pair of quotes. This
            // also rejects stray punctuation wherever a key or value should start.
            if (at_ == start) fail("an unexpected character");
            return std::string(b_.substr(start, at_ - start));
        }
        ++at_;
        std::string out;
        for (;;) {
            if (at_ == b_.size()) fail("a quoted text is not closed");
            char c = b_[at_++];
            if (c == quote) return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ == b_.size()) fail("a quoted text is not closed");
            char e = b_[at_++];
            switch (e) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'a': out += '\a'; break;
                case 'v': out += '\v'; break;
                case 'U': appendUnicode(out); break;
                default:
                    if (e >= '0' && e <= '7') {
                        int v = e - '0';
                        // Takes at most two more digits, so "\1012" is the byte 65 followed by the
                        // character "2". Three digits can exceed a byte, as "\400" is 256, hence
                        // the check below.
                        for (int i = 0; i < 2 && at_ < b_.size() && b_[at_] >= '0' && b_[at_] <= '7'; ++i)
                            v = v * 8 + (b_[at_++] - '0');
                        if (v > 0xFF) fail("an octal escape is too large");
                        out += static_cast<char>(v);
                    } else {
                        out += e;  // \\, \" and any other character stand for themselves
                    }
            }
        }
    }

    // \U and four hexadecimal digits, written as UTF-8; a pair of surrogates makes one character.
    void appendUnicode(std::string& out) {
        auto four = [&] {
            std::uint32_t v = 0;
            for (int i = 0; i < 4; ++i) {
                int h = at_ < b_.size() ? hexValue(b_[at_]) : -1;
                if (h < 0) fail("a \\U escape needs four hexadecimal digits");
                v = v * 16 + static_cast<std::uint32_t>(h);
                ++at_;
            }
            return v;
        };
        std::uint32_t cp = four();
        // Joins both halves: \UD83D\UDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A first
        // half with no \U after it falls to the next branch and fails, as does a second half on
        // its own, because UTF-8 cannot encode either.
        if (cp >= 0xD800 && cp <= 0xDBFF && b_.substr(at_, 2) == "\\U") {
            at_ += 2;
            std::uint32_t low = four();
            if (low < 0xDC00 || low > 0xDFFF) fail("a \\U escape is half of a pair");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            fail("a \\U escape is half of a pair");
        }
        // The code point's size sets the length, from one to four bytes: 0xE9 becomes C3 A9.
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    std::string_view b_;
    // Never passes the end of b_. The substr calls rely on that, since they throw
    // std::out_of_range beyond it but give an empty view exactly at it.
    std::size_t at_ = 0;
};

}  // namespace

PropertyList PropertyList::fromTextForm(std::string_view bytes) {
    if (bytes.size() > maximumBytes) throw PropertyListError("The property list is unreadable: larger than 16 MiB.");
    // The mark's bytes are not bare characters, so left in place they would fail as unexpected.
    // They do count toward the size limit above.
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    return TextFormParser(bytes).document();
}

}  // namespace kiv::platform
