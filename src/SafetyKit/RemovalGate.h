// The one door through which things on disk are removed. A request is first checked as text (shape,
// anchor, depth, protected paths), then against the disk (no link on the path, not a link itself,
// still the thing found at scan time), and only then removed without following any link, or moved
// to the Trash. Every problem is a value: refused with the user's explanation, or failed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "CleanerCore/CleanReport.h"
#include "CleanerCore/Date.h"
#include "CleanerCore/OwnTrashMoves.h"
#include "CleanerCore/ScanItem.h"
#include "PlatformKit/Trash.h"
#include "SafetyKit/ProtectedPaths.h"
#include "SafetyKit/SafeFileSystem.h"

namespace kiv {

struct RemovalRequest {
    std::string path;
    std::string anchor;
    RemovalMethod method = RemovalMethod::delete_;
    std::optional<FileIdentity> identity;
    bool strictIdentity = false;
    std::int64_t expectedBytes = 0;

    RemovalRequest() = default;
    RemovalRequest(std::string path, std::string anchor, RemovalMethod method,
                   std::optional<FileIdentity> identity = std::nullopt, bool strictIdentity = false,
                   std::int64_t expectedBytes = 0);
    explicit RemovalRequest(const ScanItem& item);
    bool operator==(const RemovalRequest&) const = default;
};

struct GateRefusal {
    // `stopped` is this system's own: a removal the cancellation flag ended before anything went.
    // So is `crossesMount`: the path goes into another mount below the anchor (a bind mount there
    // could bring in any folder of the system).
    enum class Kind {
        protected_, notAbsolute, notNormalized, outsideAnchor, tooShallow, linkInPath, isLink, missing,
        changedSinceScan, notAFolder, stopped, crossesMount
    };
    Kind kind = Kind::notAbsolute;
    std::string reason;  // the protected-path reason of `protected_`

    static GateRefusal protectedBy(std::string reason) { return {Kind::protected_, std::move(reason)}; }
    static GateRefusal of(Kind k) { return {k, {}}; }
    std::string text() const;
    bool operator==(const GateRefusal&) const = default;
};

class GateResult {
public:
    struct Removed {
        std::int64_t bytes = 0;
        std::optional<std::string> trashedTo;
        bool operator==(const Removed&) const = default;
    };
    struct WouldRemove {
        std::int64_t bytes = 0;
        bool operator==(const WouldRemove&) const = default;
    };
    struct Refused {
        GateRefusal refusal;
        bool operator==(const Refused&) const = default;
    };
    struct Failed {
        std::string text;
        bool operator==(const Failed&) const = default;
    };
    using Value = std::variant<Removed, WouldRemove, Refused, Failed>;

    GateResult(Removed r) : value_(std::move(r)) {}
    GateResult(WouldRemove r) : value_(r) {}
    GateResult(Refused r) : value_(std::move(r)) {}
    GateResult(Failed f) : value_(std::move(f)) {}
    static GateResult removed(std::int64_t bytes, std::optional<std::string> trashedTo = std::nullopt) {
        return Removed{bytes, std::move(trashedTo)};
    }
    static GateResult wouldRemove(std::int64_t bytes) { return WouldRemove{bytes}; }
    static GateResult refused(GateRefusal r) { return Refused{std::move(r)}; }
    static GateResult refused(GateRefusal::Kind k) { return Refused{GateRefusal::of(k)}; }
    static GateResult failed(std::string text) { return Failed{std::move(text)}; }

    ItemOutcome outcome() const;
    const Value& value() const { return value_; }
    const Removed* asRemoved() const { return std::get_if<Removed>(&value_); }
    const WouldRemove* asWouldRemove() const { return std::get_if<WouldRemove>(&value_); }
    const Refused* asRefused() const { return std::get_if<Refused>(&value_); }
    const Failed* asFailed() const { return std::get_if<Failed>(&value_); }
    bool operator==(const GateResult&) const = default;

private:
    Value value_;
};

class RemovalGate {
public:
    // Without a Trash mover, moves go to the Trash of the protected paths' home folder, for the
    // process's user.
    RemovalGate(ProtectedPaths protectedPaths, bool dryRun, std::shared_ptr<OwnTrashMoves> trashMoves,
                std::shared_ptr<platform::Trash> trash = nullptr, Clock clock = systemClock());

    const ProtectedPaths& protectedPaths() const { return protected_; }
    bool dryRun() const { return dryRun_; }
    const std::shared_ptr<OwnTrashMoves>& trashMoves() const { return trashMoves_; }

    static bool isNormalized(std::string_view path);
    std::optional<GateRefusal> checkShape(const RemovalRequest& request) const;
    // Blocks for the whole removal; never throws.
    GateResult remove(const RemovalRequest& request, const CancellationFlag* cancel = nullptr) const;
    // What a removal's tally means for the request: removed (the expected bytes when all went,
    // what really went otherwise), failed with the first error, or stopped.
    static GateResult resultOf(const SafeFileSystem::RemovalTally& tally, const RemovalRequest& request);

private:
    ProtectedPaths protected_;
    bool dryRun_;
    std::shared_ptr<OwnTrashMoves> trashMoves_;
    std::shared_ptr<platform::Trash> trash_;
    Clock clock_;
};

}  // namespace kiv

template <>
struct std::hash<kiv::RemovalRequest> {
    size_t operator()(const kiv::RemovalRequest& r) const noexcept;
};
