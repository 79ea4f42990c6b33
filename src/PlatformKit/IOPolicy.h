// The process's policy on cloud-only files: whether touching one downloads its data. Linux has no
// cloud-only files and no such policy, so its form accepts nothing and reports no policy.
#pragma once

#include <mutex>
#include <optional>

namespace kiv::platform {

class IOPolicy {
public:
    virtual ~IOPolicy() = default;
    // True when the platform accepted the new policy for the whole process.
    virtual bool setMaterializesDatalessFiles(bool materialize) = 0;
    // The current policy; no value where the platform has none.
    virtual std::optional<bool> materializesDatalessFiles() const = 0;
};

class LinuxIOPolicy final : public IOPolicy {
public:
    bool setMaterializesDatalessFiles(bool) override { return false; }
    std::optional<bool> materializesDatalessFiles() const override { return std::nullopt; }
};

class FakeIOPolicy final : public IOPolicy {
public:
    explicit FakeIOPolicy(bool accepts = true) : accepts_(accepts) {}
    bool setMaterializesDatalessFiles(bool materialize) override {
        std::lock_guard g(lock_);
        if (!accepts_) return false;
        materialize_ = materialize;
        return true;
    }
    std::optional<bool> materializesDatalessFiles() const override {
        std::lock_guard g(lock_);
        return materialize_;
    }

private:
    mutable std::mutex lock_;
    bool accepts_;
    bool materialize_ = true;
};

}  // namespace kiv::platform
