/*
 * Collects the machine's model, processor name, memory size and system name from sysfs, procfs,
 * sysconf and os-release. HardwareFacts::read loads the files and hands cpuinfo and os-release to
 * parsers that work on text alone. Text values go through cleaned last, so a blank one ends up
 * absent. The facts don't depend on each other: a missing source leaves just its own field at the
 * default.
 */
#include "SystemInfoKit/HardwareFacts.h"

#include <unistd.h>

#include "CleanerCore/Unicode.h"
#include "SystemInfoKit/KernelText.h"

namespace kiv {

namespace {

// As sysctl's text is read: up to the first zero byte, invalid UTF-8 replaced; the line break
// that sysfs adds and surrounding blanks dropped. Nothing left means no value.
std::optional<std::string> cleaned(std::string_view raw) {
    // The cut comes before the trimming: device tree strings end in a zero byte, and the loop
    // below would stop at it.
    raw = raw.substr(0, raw.find('\0'));
    while (!raw.empty() && (raw.back() == '\n' || raw.back() == ' ' || raw.back() == '\t' || raw.back() == '\r'))
        raw.remove_suffix(1);
    while (!raw.empty() && (raw.front() == ' ' || raw.front() == '\t')) raw.remove_prefix(1);
    if (raw.empty()) return std::nullopt;
    return Unicode::displayText(raw);
}

std::optional<std::string> firstReadable(std::initializer_list<std::string> paths) {
    // A file that reads fine but holds only blanks does not end the search; the next path is
    // tried.
    for (const auto& p : paths)
        if (auto text = kerneltext::read(p))
            if (auto value = cleaned(*text)) return value;
    return std::nullopt;
}

}  // namespace

namespace hardwarefacts {

std::optional<std::string> processorName(std::string_view cpuinfo) {
    for (auto line : kerneltext::lines(cpuinfo)) {
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view key = line.substr(0, colon);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.remove_suffix(1);
        if (key == "model name") return cleaned(line.substr(colon + 1));
    }
    return std::nullopt;
}

std::optional<std::string> osReleaseValue(std::string_view text, std::string_view key) {
    std::optional<std::string> value;
    for (auto line : kerneltext::lines(text)) {
        // The '=' must follow the key directly, so "NAME" matches neither "NAME_X=" nor
        // "PRETTY_NAME=".
        if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != '=') continue;
        std::string_view raw = line.substr(key.size() + 1);
        while (!raw.empty() && (raw.back() == '\r' || raw.back() == ' ')) raw.remove_suffix(1);
        std::string out;
        // The length check keeps a lone quote from counting as both the opening and the closing
        // one.
        if (raw.size() >= 2 && raw.front() == '\'' && raw.back() == '\'') {
            out = raw.substr(1, raw.size() - 2);
        } else if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') {
            raw = raw.substr(1, raw.size() - 2);
            // Inside double quotes a backslash keeps the next character as it is.
            for (std::size_t i = 0; i < raw.size(); ++i) {
                if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
                out += raw[i];
            }
        } else {
            out = raw;
        }
        // Later assignments overwrite earlier ones, even with an empty value, which then counts as
        // none.
        value = std::move(out);
    }
    if (value) return cleaned(*value);
    return std::nullopt;
}

}  // namespace hardwarefacts

HardwareFacts HardwareFacts::read(const SystemSources& sources, const std::string& osRelease) {
    HardwareFacts facts;
    facts.model = firstReadable({sources.sys + "/class/dmi/id/product_name", sources.sys + "/firmware/devicetree/base/model"});
    if (auto cpuinfo = kerneltext::read(sources.proc + "/cpuinfo")) facts.chip = hardwarefacts::processorName(*cpuinfo);
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
    // sysconf gives -1 on failure. Widening before the multiplication keeps the product in 64 bits
    // where long has 32.
    if (pages > 0 && pageSize > 0) facts.physicalMemory = static_cast<std::int64_t>(pages) * pageSize;
    auto release = kerneltext::read(osRelease);
    // Only the default path has a fallback; a caller's own path that can't be read leaves the name
    // absent.
    if (!release && osRelease == "/etc/os-release") release = kerneltext::read("/usr/lib/os-release");
    if (release) facts.systemName = hardwarefacts::osReleaseValue(*release, "PRETTY_NAME");
    return facts;
}

}  // namespace kiv
