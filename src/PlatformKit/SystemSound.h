// Short interface sounds by identifier, as the audio toolbox's system sounds work: a sound file is
// turned once into an identifier, which is then played as often as needed. 0 is no sound.
//
// Linux has no system sounds folder. Its form plays the freedesktop sound theme's events through
// libcanberra: the macOS sounds the app names stand for theme events ("Glass" for "complete"), any
// other existing file is played as it is. Without a sound server no identifier can be made.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kiv::platform {

class SystemSound {
public:
    virtual ~SystemSound() = default;
    // 0 when the sound cannot be made. `path` is a file path.
    virtual std::uint32_t create(const std::string& path) = 0;
    // Returns at once; an unknown identifier or 0 plays nothing.
    virtual void play(std::uint32_t id) = 0;
};

// The freedesktop theme event a macOS system sound stands for; empty for any other path.
std::string themeEventFor(const std::string& path);

std::shared_ptr<SystemSound> makeCanberraSystemSound();

// Makes identifiers for the paths in `available` (1, 2, ... in the order asked) and 0 for the rest;
// records every creation and play.
class FakeSystemSound final : public SystemSound {
public:
    explicit FakeSystemSound(std::vector<std::string> available = {}) : available_(std::move(available)) {}
    std::uint32_t create(const std::string& path) override;
    void play(std::uint32_t id) override;

    std::vector<std::string> created() const;
    std::vector<std::uint32_t> played() const;

private:
    mutable std::mutex lock_;
    std::vector<std::string> available_;
    std::vector<std::string> created_;
    std::vector<std::uint32_t> played_;
    std::uint32_t next_ = 1;
};

}  // namespace kiv::platform
