#include "PlatformKit/UserDefaults.h"

#include <cerrno>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "CleanerCore/Log.h"
#include "PlatformKit/WriteBehind.h"

namespace kiv::platform {

namespace {

// One domain in one file. Values live in memory, so a read sees a change at once; every change
// hands the whole domain to a writer thread, which makes the file's bytes and replaces it
// atomically, so a crash leaves the last complete state written. Changes close together are
// written once.
class FileUserDefaults final : public UserDefaults {
public:
    using Values = PropertyList::Dictionary;

    explicit FileUserDefaults(std::string path)
        : path_(std::move(path)), writer_([path = path_](const std::string& bytes) { save(path, bytes); }) {
        WriteBehind::flushAll();  // what this process wrote before is read back
        std::error_code ec;
        if (!std::filesystem::exists(path_, ec)) return;
        try {
            PropertyList stored = PropertyList::fromFile(path_);
            if (auto d = stored.dictionary()) {
                values_ = std::make_shared<const Values>(std::move(*d));
                carriesUnwritable_ = !writable(*values_);
                return;
            }
            Log::storage.error("The settings file {} holds no dictionary; starting empty.", path_);
        } catch (const PropertyListError& e) {
            Log::storage.error("The settings file {} is unreadable; starting empty: {}", path_, std::string(e.what()));
        }
    }

    std::optional<PropertyList> object(const std::string& key) const override {
        std::lock_guard guard(lock_);
        auto it = values_->find(key);
        if (it == values_->end()) return std::nullopt;
        return it->second;
    }

    void set(const std::string& key, const PropertyList& value) override {
        // The caller's own value is refused before anything changes.
        PropertyList(Values{{key, value}}).checkWritable();
        std::lock_guard guard(lock_);
        Values next = *values_;
        next.insert_or_assign(key, value);
        write(std::move(next));
    }

    void remove(const std::string& key) override {
        std::lock_guard guard(lock_);
        if (values_->find(key) == values_->end()) return;
        Values next = *values_;
        next.erase(key);
        write(std::move(next));
    }

    PropertyList::Dictionary dictionaryRepresentation() const override {
        std::lock_guard guard(lock_);
        return *values_;
    }

    void flush() override { writer_.flush(); }

private:
    static bool writable(const PropertyList& value) {
        try {
            value.checkWritable();
            return true;
        } catch (const PropertyListError&) {
            return false;
        }
    }

    // Values other programs wrote are carried over as they are. One that cannot be written again
    // (a text that is no UTF-8, say) would otherwise lose every later change: at the first write it
    // alone is left out, of the file and of memory, with one log line. Everything else was checked
    // when it was set, so the writer thread can always make the file. A disk that refuses the file
    // is logged (by the writer thread), and the values are kept for the rest of the process.
    void write(Values values) {
        if (carriesUnwritable_) {
            std::erase_if(values, [this](const auto& entry) {
                try {
                    PropertyList(Values{{entry.first, entry.second}}).checkWritable();
                    return false;
                } catch (const PropertyListError& e) {
                    Log::storage.error("The setting {} in {} cannot be written again and is left out: {}", entry.first,
                                       path_, std::string(e.what()));
                    return true;
                }
            });
            carriesUnwritable_ = false;
        }
        values_ = std::make_shared<const Values>(std::move(values));
        writer_.write([values = values_] { return PropertyList(*values).toBinary(); });
    }

    static void save(const std::string& path, const std::string& bytes) {
        try {
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            writeFileAtomically(path, bytes);
        } catch (const std::exception& e) {
            Log::storage.error("The settings could not be saved to {}: {}", path, std::string(e.what()));
        }
    }

    std::string path_;
    mutable std::mutex lock_;
    // Never changed in place: the writer thread may still be making a file of an earlier one.
    std::shared_ptr<const Values> values_ = std::make_shared<const Values>();
    bool carriesUnwritable_ = false;
    WriteBehind writer_;  // last, so it is gone, and its last write done, before the rest
};

}  // namespace

std::optional<double> numberValue(const PropertyList& value) {
    if (auto i = value.integer()) return static_cast<double>(*i);
    if (auto u = value.unsignedInteger()) return static_cast<double>(*u);
    return value.real();
}

std::optional<bool> UserDefaults::boolean(const std::string& key) const {
    auto v = object(key);
    return v ? v->boolean() : std::nullopt;
}

std::optional<std::int64_t> UserDefaults::integer(const std::string& key) const {
    auto v = object(key);
    return v ? v->integer() : std::nullopt;
}

std::optional<std::string> UserDefaults::text(const std::string& key) const {
    auto v = object(key);
    if (!v || !v->text()) return std::nullopt;
    return *v->text();
}

std::optional<std::vector<std::string>> UserDefaults::texts(const std::string& key) const {
    auto v = object(key);
    return v ? v->texts() : std::nullopt;
}

std::optional<Date> UserDefaults::date(const std::string& key) const {
    auto v = object(key);
    return v ? v->date() : std::nullopt;
}

std::optional<std::map<std::string, double>> UserDefaults::numbers(const std::string& key) const {
    auto v = object(key);
    if (!v || !v->dictionary()) return std::nullopt;
    std::map<std::string, double> out;
    for (const auto& [k, item] : *v->dictionary()) {
        auto n = numberValue(item);
        if (!n) return std::nullopt;
        out.emplace(k, *n);
    }
    return out;
}

std::string preferencesFile(const Locations& locations, std::string_view domain) {
    if (domain.empty() || domain.front() == '.' || domain.find('/') != std::string_view::npos ||
        domain.find('\0') != std::string_view::npos)
        throw std::invalid_argument("Not a defaults domain: " + std::string(domain));
    return locations.preferences() + "/" + std::string(domain) + ".plist";
}

std::shared_ptr<UserDefaults> openUserDefaults(const Locations& locations, std::string_view domain) {
    return std::make_shared<FileUserDefaults>(preferencesFile(locations, domain));
}

std::optional<PropertyList> InMemoryUserDefaults::object(const std::string& key) const {
    std::lock_guard guard(lock_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void InMemoryUserDefaults::set(const std::string& key, const PropertyList& value) {
    (void)value.toBinary();  // the same refusals as the file form
    std::lock_guard guard(lock_);
    values_.insert_or_assign(key, value);
    ++writes_;
}

void InMemoryUserDefaults::remove(const std::string& key) {
    std::lock_guard guard(lock_);
    values_.erase(key);
    ++writes_;
}

PropertyList::Dictionary InMemoryUserDefaults::dictionaryRepresentation() const {
    std::lock_guard guard(lock_);
    return values_;
}

int InMemoryUserDefaults::writes() const {
    std::lock_guard guard(lock_);
    return writes_;
}

}  // namespace kiv::platform
