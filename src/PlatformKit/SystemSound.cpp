/*
 * Turns sound paths into identifiers and plays them through libcanberra, whose functions are bound
 * at run time. Creating a sound settles on a theme event or a file, makes sure a context is open
 * and stores the choice under a new number, which play later looks up. One mutex per object guards
 * its table, counter and context, while the bound functions are shared by the whole process. The
 * fake needs no library and records what it was asked.
 */
#include "PlatformKit/SystemSound.h"

#include <canberra.h>
#include <sys/stat.h>

#include <algorithm>

#include "CleanerCore/SharedLibrary.h"

namespace kiv::platform {

std::string themeEventFor(const std::string& path) {
    static const std::map<std::string, std::string> events = {
        {"/System/Library/Sounds/Glass.aiff", "complete"},
    };
    auto it = events.find(path);
    return it == events.end() ? std::string() : it->second;
}

namespace {

// libcanberra (and the sound stack it brings) opens at the first sound, not at the program's start.
struct Libcanberra {
    // decltype only takes the types from the header and refers to no symbol, so these pointers
    // create no link-time need for the library.
    decltype(&ca_context_create) context_create = nullptr;
    decltype(&ca_context_destroy) context_destroy = nullptr;
    decltype(&ca_context_open) context_open = nullptr;
    decltype(&ca_context_play) context_play = nullptr;
    bool usable = false;
};

const Libcanberra& libcanberra() {
    // Initialised once, even when several threads arrive together. A failed load is therefore
    // remembered until the process ends, unlike a failed context, which is tried again.
    static const Libcanberra loaded = [] {
        Libcanberra l;
        SharedLibrary library("libcanberra.so.0");
// BIND(context_create) fills l.context_create from the symbol ca_context_create.
#define BIND(name) library.bind(l.name, "ca_" #name)
        l.usable = BIND(context_create) && BIND(context_destroy) && BIND(context_open) && BIND(context_play);
#undef BIND
        return l;
    }();
    return loaded;
}

class CanberraSystemSound final : public SystemSound {
public:
    ~CanberraSystemSound() override {
        if (context_) libcanberra().context_destroy(context_);
    }

    std::uint32_t create(const std::string& path) override {
        std::lock_guard guard(lock_);
        Sound sound;
        sound.event = themeEventFor(path);
        if (sound.event.empty()) {
            struct stat facts {};
            if (::stat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode)) return 0;
            sound.file = path;
        }
        // Done before a number is taken, so a failure uses up no identifier and leaves no entry in
        // the table.
        if (!openContext()) return 0;
        sounds_.emplace(next_, std::move(sound));
        return next_++;
    }

    void play(std::uint32_t id) override {
        std::lock_guard guard(lock_);
        auto it = sounds_.find(id);
        if (it == sounds_.end() || !context_) return;
        if (!it->second.event.empty())
            libcanberra().context_play(context_, 0, CA_PROP_EVENT_ID, it->second.event.c_str(), nullptr);
        else
            libcanberra().context_play(context_, 0, CA_PROP_MEDIA_FILENAME, it->second.file.c_str(), nullptr);
    }

private:
    // In a stored sound exactly one of the two is filled: event for a known theme sound, file
    // otherwise. play chooses the property by testing event.
    struct Sound {
        std::string event;
        std::string file;
    };

    // A context that cannot reach a sound server is dropped, so that each later try asks again.
    bool openContext() {
        if (context_) return true;
        if (!libcanberra().usable) return false;
        ca_context* context = nullptr;
        if (libcanberra().context_create(&context) != CA_SUCCESS) return false;
        // Creating a context only allocates it; opening is what reaches for the sound driver.
        // context_ is set after both succeed, so a non-null context_ means an open one.
        if (libcanberra().context_open(context) != CA_SUCCESS) {
            libcanberra().context_destroy(context);
            return false;
        }
        context_ = context;
        return true;
    }

    std::mutex lock_;
    ca_context* context_ = nullptr;
    std::map<std::uint32_t, Sound> sounds_;
    std::uint32_t next_ = 1;
};

}  // namespace

std::shared_ptr<SystemSound> makeCanberraSystemSound() { return std::make_shared<CanberraSystemSound>(); }

// Every path is recorded, but only available ones use a number: with "a" and "c" available, asking
// for "a", "b", "c" gives 1, 0, 2.
std::uint32_t FakeSystemSound::create(const std::string& path) {
    std::lock_guard guard(lock_);
    created_.push_back(path);
    if (std::find(available_.begin(), available_.end(), path) == available_.end()) return 0;
    return next_++;
}

void FakeSystemSound::play(std::uint32_t id) {
    std::lock_guard guard(lock_);
    played_.push_back(id);
}

std::vector<std::string> FakeSystemSound::created() const {
    std::lock_guard guard(lock_);
    return created_;
}

std::vector<std::uint32_t> FakeSystemSound::played() const {
    std::lock_guard guard(lock_);
    return played_;
}

}  // namespace kiv::platform
