// Runs one of the read-only abilities over a home folder and prints its answer: the text, then,
// when it suggests a step, a last line "action: <area> | <title> | <detail>".
//
//   kiv-bench-abilities <home> storage [path]
//   kiv-bench-abilities <home> explain <path>
//   kiv-bench-abilities <home> disk-space | memory | profile
//   kiv-bench-abilities <home> recent <limit> --database <file>
//   kiv-bench-abilities <home> health --inputs <file> [--now <seconds>]
//   kiv-bench-abilities <home> ask <text> [--memories <file>]
//   kiv-bench-abilities <home> summary --records <file> --now <seconds>
//   kiv-bench-abilities <home> tip <seconds>
//
// The health inputs are JSON with the fields of HealthInputs; dates are seconds since 1970, the
// memory pressure and the disk health their case names. `ask` answers through the brain the
// assistant would choose here, with the facts kept in the given file (else the app's file under
// the home), and prints one action line for each button. `summary` reads a JSON list of history
// records and prints one "name value" line for each total; `summary` and `tip` use the device's
// calendar and time zone.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "AssistantKit/Brains.h"
#include "AssistantKit/MacAbilities.h"
#include "CleanerCore/Json.h"
#include "CleanerCore/Paths.h"
#include "HealthEngine/ActivitySummary.h"
#include "HealthEngine/Tips.h"
#include "Storage/CleanerDatabase.h"

namespace {

using namespace kiv;

// Exits with status 2, which keeps a wrong command line apart from the status 1 that main returns
// for data it cannot use. Since it never returns, callers can read an option's value straight
// after the check that calls it.
[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage: kiv-bench-abilities <home> <ability> [argument]\n"
                 "  storage [path] | explain <path> | disk-space | memory | profile\n"
                 "  recent <limit> --database <file> | health --inputs <file> [--now <seconds>]\n"
                 "  ask <text> [--memories <file>] | summary --records <file> --now <seconds> | tip <seconds>\n");
    std::exit(2);
}

// Raised by the readers below for input that parses but has the wrong type, range or name. main
// catches it as a std::exception and prints its message; a missing key or broken JSON arrives as
// Json::exception instead.
struct BadInput : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::int64_t integerIn(const Json& j, const std::string& key) {
    const Json& v = j.at(key);
    // The parser keeps a non-negative integer as unsigned, so one above INT64_MAX would turn
    // negative in the signed read. 9223372036854775807 passes, 9223372036854775808 is refused, and
    // so is 5.0, which parses as a floating number.
    if (v.is_number_integer() && !(v.is_number_unsigned() && v.get<std::uint64_t>() > INT64_MAX))
        return v.get<std::int64_t>();
    throw BadInput("\"" + key + "\" is not a 64-bit integer");
}

// Accepts integers and fractions alike, so a date may carry parts of a second.
double numberIn(const Json& j, const std::string& key) {
    const Json& v = j.at(key);
    if (!v.is_number()) throw BadInput("\"" + key + "\" is not a number");
    return v.get<double>();
}

std::string textIn(const Json& j, const std::string& key) {
    const Json& v = j.at(key);
    if (!v.is_string()) throw BadInput("\"" + key + "\" is not a text");
    return v.get<std::string>();
}

// Treats null like an absent key, so an optional field can be written either way and keeps the
// default of its struct. Required fields skip this test and go straight to the readers, which
// refuse null.
bool has(const Json& j, const std::string& key) { return j.contains(key) && !j.at(key).is_null(); }

// Returns a reference into `j`, so the document must outlive the result. In main the parsed
// document is a temporary that lives until inputsFrom has returned.
const Json& objectIn(const Json& j, const std::string& key) {
    const Json& v = j.at(key);
    if (!v.is_object()) throw BadInput("\"" + key + "\" is not an object");
    return v;
}

int smallInteger(const Json& j, const std::string& key) {
    const std::int64_t v = integerIn(j, key);
    // The range is tested before the cast: 2147483648 gets through integerIn, but is refused here
    // instead of being narrowed to a wrong value.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw BadInput("\"" + key + "\" is out of range");
    return static_cast<int>(v);
}

// Four fields are required: diskHealth, uptimeDays, macUpdates (which may be an empty list) and
// hasFullDiskAccess. The others are optional, but a section that is present has demands of its
// own: all three numbers for the disk, the pressure for the memory, the percent for the battery.
HealthInputs inputsFrom(const Json& j) {
    if (!j.is_object()) throw BadInput("the inputs are not an object");
    HealthInputs in;
    if (has(j, "disk")) {
        const Json& d = objectIn(j, "disk");
        in.disk = VolumeSpace(integerIn(d, "total"), integerIn(d, "free"), integerIn(d, "available"));
    }
    if (has(j, "memory")) {
        const Json& m = objectIn(j, "memory");
        MemorySnapshot s;
        // This list and `names` run in parallel: entry i of one is filled from entry i of the
        // other. A new field has to be added at the same position in both, and the loop's bound of
        // 7 raised with them.
        std::int64_t MemorySnapshot::*fields[] = {&MemorySnapshot::total,      &MemorySnapshot::appMemory,
                                                  &MemorySnapshot::wired,      &MemorySnapshot::compressed,
                                                  &MemorySnapshot::cachedFiles, &MemorySnapshot::swapUsed,
                                                  &MemorySnapshot::swapTotal};
        const char* names[] = {"total", "appMemory", "wired", "compressed", "cachedFiles", "swapUsed", "swapTotal"};
        for (int i = 0; i < 7; ++i)
            if (has(m, names[i])) s.*fields[i] = integerIn(m, names[i]);
        // The pressure has no default here: a memory section without it, or with a name outside
        // these three, stops the run.
        const std::string pressure = textIn(m, "pressure");
        if (pressure == "normal")
            s.pressure = MemoryPressure::normal;
        else if (pressure == "warning")
            s.pressure = MemoryPressure::warning;
        else if (pressure == "critical")
            s.pressure = MemoryPressure::critical;
        else
            throw BadInput("unknown memory pressure \"" + pressure + "\"");
        in.memory = s;
    }
    if (has(j, "battery")) {
        const Json& b = objectIn(j, "battery");
        BatteryReading r;
        r.percent = smallInteger(b, "percent");
        if (has(b, "cycleCount")) r.cycleCount = smallInteger(b, "cycleCount");
        if (has(b, "health")) r.health = numberIn(b, "health");
        if (has(b, "condition")) r.condition = textIn(b, "condition");
        in.battery = r;
    }
    // The raw value comes back as an optional, so an unknown name is reported with its text before
    // anything is dereferenced.
    const auto health = DiskHealth::statusFromRawValue(textIn(j, "diskHealth"));
    if (!health) throw BadInput("unknown disk health \"" + textIn(j, "diskHealth") + "\"");
    in.diskHealth = *health;
    in.uptimeDays = smallInteger(j, "uptimeDays");
    const Json& updates = j.at("macUpdates");
    if (!updates.is_array()) throw BadInput("\"macUpdates\" is not a list");
    for (const Json& u : updates) {
        if (!u.is_object()) throw BadInput("an entry of \"macUpdates\" is not an object");
        // An update without a version, or with a null one, is kept with an empty optional; only
        // its name is required.
        in.macUpdates.push_back({textIn(u, "name"), has(u, "version") ? std::optional(textIn(u, "version")) : std::nullopt});
    }
    if (has(j, "threatsFound")) in.threatsFound = integerIn(j, "threatsFound");
    if (has(j, "lastThreatScan")) in.lastThreatScan = dateFromSeconds(numberIn(j, "lastThreatScan"));
    const Json& access = j.at("hasFullDiskAccess");
    if (!access.is_boolean()) throw BadInput("\"hasFullDiskAccess\" is not true or false");
    in.hasFullDiskAccess = access.get<bool>();
    if (has(j, "lastSmartScan")) in.lastSmartScan = dateFromSeconds(numberIn(j, "lastSmartScan"));
    if (has(j, "junkBytes")) in.junkBytes = integerIn(j, "junkBytes");
    return in;
}

// An empty file gives an empty string, which Json::parse refuses, so it ends as invalid input and
// not as an empty document.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw BadInput("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::int64_t wholeNumber(const std::string& text) {
    std::size_t used = 0;
    long long v = 0;
    try {
        // stoll stops at the first character that is not part of the number and stores how many it
        // used. It throws on text without a number and on overflow, and the handler turns both
        // into a count of 0.
        v = std::stoll(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // The whole text must have been used: for "12x" the count is 2 and the size 3, so it is
    // refused.
    if (used == 0 || used != text.size()) throw BadInput("not a whole number: " + text);
    return v;
}

// The option's value after `name` among the arguments from `from` on, or none.
std::optional<std::string> option(const std::vector<std::string>& args, std::size_t from, const std::string& name) {
    // The first match wins. Callers pass the index after their positional arguments, so a question
    // or path equal to an option's name is not taken for the option.
    for (std::size_t i = from; i < args.size(); ++i) {
        if (args[i] != name) continue;
        if (i + 1 >= args.size()) usage();
        return args[i + 1];
    }
    return std::nullopt;
}

void printAction(const SuggestedAction& action) {
    std::cout << "action: " << area::rawValue(action.area) << " | " << action.title << " | " << action.detail << "\n";
}

// The double holds whole seconds exactly up to 2 to the power of 53, far beyond calendar dates in
// use.
Date dateFromWholeSeconds(const std::string& text) { return dateFromSeconds(static_cast<double>(wholeNumber(text))); }

int printSummary(const std::vector<std::string>& args) {
    const auto file = option(args, 2, "--records");
    const auto now = option(args, 2, "--now");
    // Six arguments are the home, the ability and two options with their values, so anything extra
    // is refused.
    if (!file || !now || args.size() != 6) usage();
    const Json list = Json::parse(fileText(*file));
    if (!list.is_array()) throw BadInput("the records are not a list");
    std::vector<HistoryRecord> records;
    for (const Json& r : list) records.push_back(historyRecordFromJSON(r));
    const auto s = ActivitySummary::from(records, dateFromWholeSeconds(*now), *platform::makeCurrentCalendar());
    std::string last = "-";
    if (s.lastClean) {
        // Floor rounds towards the past for dates before 1970 as well: -0.5 becomes -1, where a
        // plain cast would give 0.
        const double seconds = std::floor(secondsSince1970(*s.lastClean));
        // Casting a double outside the 64-bit range is undefined, so the size is tested first,
        // with a bound a little below the limit of about 9.22e18. NaN fails the comparison too and
        // prints as "-", like a history without a clean.
        last = std::fabs(seconds) < 9e18 ? std::to_string(static_cast<std::int64_t>(seconds)) : "-";
    }
    // Becomes one comma-separated list of area=bytes pairs, with a comma only between entries;
    // without areas the line ends after its name.
    std::string byArea;
    for (const auto& a : s.byArea)
        byArea += (byArea.empty() ? "" : ",") + std::string(area::rawValue(a.area)) + "=" + std::to_string(a.bytes);
    std::cout << "totalFreed " << s.totalFreed << "\ncleans " << s.cleans << "\nitemsRemoved " << s.itemsRemoved
              << "\nfreedThisMonth " << s.freedThisMonth << "\nlastClean " << last << "\nbyArea " << byArea << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() < 2) usage();
    const std::string home = Paths::canonical(args[0]);
    const std::string& ability = args[1];
    try {
        // `summary` and `tip` return before the services are made, because they need only their
        // arguments and the calendar.
        if (ability == "summary") return printSummary(args);
        if (ability == "tip") {
            if (args.size() != 3) usage();
            const auto& tip = Tips::ofTheDay(dateFromWholeSeconds(args[2]), *platform::makeCurrentCalendar());
            std::cout << tip.id << " " << tip.title << "\n";
            return 0;
        }
        AssistantServices services = AssistantServices::current(Locations(home, "/", ::getuid()));
        std::shared_ptr<HistoryStoring> history;
        HealthInputs inputs;
        if (ability == "recent") {
            const auto file = option(args, 3, "--database");
            if (args.size() < 3 || !file) usage();
            // Checked before CleanerDatabase gets the path, so a mistyped name is reported instead
            // of being opened as a database.
            if (::access(file->c_str(), F_OK) != 0) throw BadInput("no database at " + *file);
            history = std::make_shared<CleanerDatabase>(*file);
        } else if (ability == "health") {
            const auto file = option(args, 2, "--inputs");
            if (!file) usage();
            inputs = inputsFrom(Json::parse(fileText(*file)));
            if (const auto now = option(args, 2, "--now")) {
                const Date fixed = dateFromSeconds(static_cast<double>(wholeNumber(*now)));
                // Replaces the clock with one that gives the same moment at each call, so the same
                // inputs can be judged at a chosen time. It has to be set before the services are
                // handed to MacAbilities below.
                services.clock = [fixed] { return fixed; };
            }
        }
        // No ability here runs a scan.
        const MacAbilities::Scan noScan = [](const ScanContext&) -> ScanResult {
            // A logic_error is a std::exception, so a scan started by mistake ends in the handler
            // below with status 1.
            throw std::logic_error("No scan is part of this benchmark.");
        };
        // The inputs are captured by value, so the callback does not depend on the local variable.
        // For abilities other than `health` they are the defaults, and `history` is null for all
        // but `recent`.
        const MacAbilities abilities(
            home, [home] { return ScanContext{Locations(home, "/", ::getuid()), false, {}, {}, {}}; }, noScan, noScan,
            noScan, [inputs] { return inputs; }, history, services);

        if (ability == "ask") {
            const auto file = option(args, 3, "--memories");
            // With the option there are five arguments: home, ability, text, option name and file.
            // Without it there are three, so a question of several words must be quoted.
            if (args.size() != (file ? 5u : 3u)) usage();
            auto memories = std::make_shared<MemoryStore>(
                file ? *file : MemoryStore::defaultFile(Locations(home, "/", ::getuid())));
            const ChatMessage reply = Brains::make(abilities, memories)->reply(args[2]);
            std::cout << reply.text << "\n";
            for (const auto& action : reply.actions) printAction(action);
            return 0;
        }

        AbilityAnswer answer;
        // The argument counts are part of the conditions, so a known ability with a wrong count
        // falls through to usage() just like an unknown one.
        if (ability == "storage" && args.size() <= 3)
            answer = abilities.storage(args.size() == 3 ? std::optional(args[2]) : std::nullopt);
        else if (ability == "explain" && args.size() == 3)
            answer = abilities.explain(args[2]);
        else if (ability == "disk-space" && args.size() == 2)
            answer = abilities.diskSpace();
        else if (ability == "memory" && args.size() == 2)
            answer = abilities.memory();
        else if (ability == "profile" && args.size() == 2)
            answer = abilities.macProfile();
        else if (ability == "recent")
            answer = abilities.recentChanges(wholeNumber(args[2]));
        else if (ability == "health")
            answer = abilities.health();
        else
            usage();
        std::cout << answer.text << "\n";
        if (answer.action) printAction(*answer.action);
        return 0;
    } catch (const Json::exception& e) {
        // This handler stands first because Json::exception derives from std::exception; after the
        // general one it would never be reached.
        std::fprintf(stderr, "kiv-bench-abilities: the inputs are not valid: %s\n", e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kiv-bench-abilities: %s\n", e.what());
    }
    return 1;
}
