/*
 * Reads whole files, links and numbered folder entries, and turns kernel text into fields and
 * checked numbers. The number readers share one scheme: trim the blanks, check the characters,
 * convert, and give none if anything is left over or out of range. keyedValue builds on fields,
 * signedNumber and multiply, and numericEntries on unsignedNumber. The views that fields and lines
 * return point into the caller's text, which must outlive them.
 */
#include "SystemInfoKit/KernelText.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>

namespace kiv::kerneltext {

std::optional<std::string> read(const std::string& path) {
    // O_NOCTTY keeps a terminal opened by path from becoming the controlling one, and O_CLOEXEC
    // keeps the descriptor out of programs started meanwhile.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::string out;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A signal that interrupts the read is no failure; the same read is tried again.
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
        // The check follows the append, so the result can exceed 16 MiB by at most one buffer;
        // what was read so far is returned.
        if (out.size() > (16u << 20)) break;  // no kernel file of interest is near this
    }
    ::close(fd);
    return out;
}

std::optional<std::string> readLink(const std::string& path) {
    char buffer[PATH_MAX];
    ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
    // readlink cuts a long target without an error, so a completely filled buffer may hold a
    // partial path and counts as none.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(n));
}

namespace {
std::string_view trimmed(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t' || t.front() == '\n' || t.front() == '\r')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\n' || t.back() == '\r')) t.remove_suffix(1);
    return t;
}
}  // namespace

std::optional<std::uint64_t> unsignedNumber(std::string_view text) {
    text = trimmed(text);
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars reports overflow through ec: 18446744073709551615 is accepted, one more gives
    // none.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

std::optional<std::int64_t> signedNumber(std::string_view text) {
    text = trimmed(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // A digit must follow the sign at once. unsignedNumber trims again, so without this check "-
    // 5" would pass as -5.
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    auto magnitude = unsignedNumber(text);
    if (!magnitude) return std::nullopt;
    if (negative) {
        // The negative side reaches one further than the positive: a magnitude of
        // 9223372036854775808 is valid here but not below.
        if (*magnitude > static_cast<std::uint64_t>(INT64_MAX) + 1) return std::nullopt;
        // The negation is done unsigned, because the lowest value has no positive counterpart in
        // int64. For 5 it wraps to 2^64 - 5, which converts to -5.
        return static_cast<std::int64_t>(0 - *magnitude);
    }
    if (*magnitude > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(*magnitude);
}

std::optional<double> decimal(std::string_view text) {
    text = trimmed(text);
    if (text.empty()) return std::nullopt;
    // This filter keeps out forms from_chars would accept, such as "1e5", "inf" and "nan". A lone
    // "-" or "." passes the loop but has no digit and gives none.
    bool digit = false, point = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') digit = true;
        else if (c == '.' && !point) point = true;
        else if (!(i == 0 && c == '-')) return std::nullopt;
    }
    if (!digit) return std::nullopt;
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        // Trailing blanks bring the loop here with nothing collected; the check keeps them from
        // adding an empty field.
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    // Blank lines inside the text are kept, but a final line break adds none: "a\n\nb\n" gives
    // "a", "" and "b".
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::optional<std::int64_t> keyedValue(std::string_view text, std::string_view key) {
    std::size_t at = 0;
    while (at < text.size()) {
        auto end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        auto line = text.substr(at, end - at);
        at = end + 1;
        if (line.size() <= key.size() || line.compare(0, key.size(), key) != 0 || line[key.size()] != ':') continue;
        auto parts = fields(line.substr(key.size() + 1));
        // The first line with the key decides. If its value is malformed the answer is none, and
        // later lines are not searched.
        if (parts.empty() || parts.size() > 2) return std::nullopt;
        auto value = signedNumber(parts[0]);
        if (!value || *value < 0) return std::nullopt;
        if (parts.size() == 2) {
            if (parts[1] != "kB") return std::nullopt;
            // "1234 kB" becomes 1234 * 1024 = 1263616; a product beyond 64 bits gives none.
            return multiply(*value, 1024);
        }
        return value;
    }
    return std::nullopt;
}

std::optional<std::int64_t> add(std::optional<std::int64_t> a, std::optional<std::int64_t> b) {
    // An absent operand makes the sum absent, so nested calls carry one failure through to the
    // end.
    if (!a || !b) return std::nullopt;
    std::int64_t r;
    if (__builtin_add_overflow(*a, *b, &r)) return std::nullopt;
    return r;
}

std::optional<std::int64_t> multiply(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
    return r;
}

std::vector<std::int32_t> numericEntries(const std::string& folder) {
    std::vector<std::int32_t> out;
    DIR* d = ::opendir(folder.c_str());
    if (!d) return out;
    while (auto* e = ::readdir(d)) {
        const char* n = e->d_name;
        // Skips ".", ".." and named entries cheaply, and also anything starting with 0. Names such
        // as "1abc" fail in unsignedNumber.
        if (*n < '1' || *n > '9') continue;
        auto v = unsignedNumber(n);
        if (v && *v <= static_cast<std::uint64_t>(INT32_MAX)) out.push_back(static_cast<std::int32_t>(*v));
    }
    ::closedir(d);
    // /proc lists processes by id already; other trees are brought into the same order.
    if (!std::is_sorted(out.begin(), out.end())) std::sort(out.begin(), out.end());
    return out;
}

}  // namespace kiv::kerneltext
