// A fixture Mac for the malware scan: a home and a system root in a temporary folder, the maker's
// list naming the bad files made there, a fake signer, and a runner that records the tools run.
#pragma once

#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "CleanerCore/ScanPreferences.h"
#include "PlatformKit/CodeSigning.h"
#include "PlatformKit/PropertyList.h"
#include "ThreatEngine/ThreatEngine.h"
#include "ThreatEngine/ThreatSearch.h"
#include "ThreatTestSupport.h"

namespace kiv::test {

class ThreatFixture {
public:
    ThreatFixture() : home(dir / "home"), root(dir / "root") {
        makeDirs(home);
        makeDirs(root);
    }

    Locations locations(uid_t user = ::getuid()) const { return Locations(home, root, user); }
    ScanContext context(uid_t user = ::getuid()) const { return ScanContext{locations(user), false, {}, {}, {}}; }

    // A Mach-O program (so that every place's walk hashes it) that the maker's list names.
    std::string bad(const std::string& path, const std::string& name = "Evil.Program", std::uint32_t seed = 7) {
        writeFile(path, machO(4096 + seed % 512, seed));
        indicators.emplace_back(ThreatIndicator::Kind::sha256, digestBy("sha256sum", path), name);
        return path;
    }
    // Names an existing file in the maker's list.
    void list(const std::string& path, const std::string& name) {
        indicators.emplace_back(ThreatIndicator::Kind::sha256, digestBy("sha256sum", path), name);
    }
    // An app bundle; with a name, its bundle identifier is in the maker's list.
    std::string app(const std::string& bundle, const std::string& listedAs = "") {
        const std::string id = "org.example." + std::to_string(++apps_);
        platform::PropertyList::Dictionary info{{"CFBundleIdentifier", id}, {"CFBundleExecutable", "main"}};
        writeFile(bundle + "/Contents/Info.plist", platform::PropertyList(info).toXML());
        writeFile(bundle + "/Contents/MacOS/main", machO(2048, 100 + apps_));
        if (!listedAs.empty()) indicators.emplace_back(ThreatIndicator::Kind::bundleID, id, listedAs);
        return bundle;
    }
    // A launch agent or daemon property list.
    std::string launchItem(const std::string& path, const std::string& label, const std::string& program) {
        platform::PropertyList::Dictionary d{{"Label", label}, {"Program", program}};
        return writeFile(path, platform::PropertyList(d).toXML());
    }

    ThreatChecker checker() const {
        return ThreatChecker(ThreatLists::load(appleFolder, indicators, version), {.signing = signing});
    }
    ThreatEngine engine(Shell::Runner shell = ThreatEngine::standardShell(), uid_t user = ::getuid(),
                        std::shared_ptr<PrivilegedRunning> privileged = nullptr, bool dryRun = false) const {
        return ThreatEngine(
            locations(user), {}, std::move(privileged), [this] { return ThreatEngine::Indicators{indicators, version}; },
            appleFolder, [this] { return volumes; }, std::move(shell), dryRun, {.signing = signing});
    }

    TempDir dir{"kiv-threat"};
    std::string home, root;
    std::string appleFolder = dir / "no-xprotect";
    std::vector<ThreatIndicator> indicators;
    std::int64_t version = 1;
    std::vector<VolumeInfo> volumes;
    std::shared_ptr<platform::FakeCodeSigning> signing = std::make_shared<platform::FakeCodeSigning>();

private:
    int apps_ = 0;
};

// Passes every tool run on and remembers it (tool first, then the arguments).
class RecordingRunner {
public:
    explicit RecordingRunner(Shell::Runner inner = ThreatEngine::standardShell()) : inner_(std::move(inner)) {}
    Shell::Runner runner() {
        return [this](const std::string& tool, const std::vector<std::string>& arguments) {
            {
                std::lock_guard<std::mutex> g(lock_);
                std::vector<std::string> call{tool};
                call.insert(call.end(), arguments.begin(), arguments.end());
                calls_.push_back(std::move(call));
            }
            return inner_(tool, arguments);
        };
    }
    std::vector<std::vector<std::string>> calls() const {
        std::lock_guard<std::mutex> g(lock_);
        return calls_;
    }
    std::size_t count(const std::string& tool) const {
        std::lock_guard<std::mutex> g(lock_);
        std::size_t n = 0;
        for (const auto& c : calls_) n += c[0] == tool;
        return n;
    }

private:
    Shell::Runner inner_;
    mutable std::mutex lock_;
    std::vector<std::vector<std::string>> calls_;
};

// Points the user's temporary folder somewhere for one test.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::string& path) {
        if (const char* old = std::getenv("TMPDIR")) old_ = old;
        makeDirs(path);
        ::setenv("TMPDIR", path.c_str(), 1);
    }
    ~TemporaryFolder() {
        if (old_) ::setenv("TMPDIR", old_->c_str(), 1);
        else ::unsetenv("TMPDIR");
    }

private:
    std::optional<std::string> old_;
};

}  // namespace kiv::test
