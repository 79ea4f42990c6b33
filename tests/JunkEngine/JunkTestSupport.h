// What the junk engine's tests share: items made by hand, extras that record what they are asked,
// and a root runner that counts its requests.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "JunkEngine/JunkExtras.h"
#include "PrivilegedProtocol/PrivilegedRunning.h"

namespace kiv {

inline ScanItem itemOf(const std::string& ruleID, const std::string& path, std::int64_t bytes = 10) {
    return ScanItem(path, std::nullopt, std::nullopt, bytes, SafetyLevel::safe, RemovalMethod::delete_, Privilege::user,
                    ruleID, "/anchor", "why");
}

// Every finder and removal answers with what it was asked, so the dispatch can be watched.
class RecordingExtras final : public JunkExtras {
public:
    RecordingExtras() : JunkExtras(nullptr, "/nowhere/Holding", nullptr) {}

    std::vector<std::string> calls() const {
        std::lock_guard g(lock_);
        return calls_;
    }
    // Raised by the Mail removal, as a user pressing Stop while it runs.
    CancellationFlag* raiseDuringMail = nullptr;

protected:
    std::vector<ScanItem> aiModels(const ScanContext&) const override { return found("aiModels", "special.ollama"); }
    std::vector<ScanItem> brokenLoginItems(const ScanContext&) const override {
        return found("brokenLoginItems", "junk.broken-login-items");
    }
    std::vector<ScanItem> brokenPreferences(const ScanContext&) const override {
        return found("brokenPreferences", "junk.broken-preferences");
    }
    std::vector<ScanItem> deletedUsers(const ScanContext&) const override {
        return found("deletedUsers", "junk.deleted-users");
    }
    std::vector<ScanItem> mailTrash(const ScanContext&) const override { return found("mailTrash", "special.mail-trash"); }
    std::vector<ScanItem> languageFiles(const ScanContext&) const override {
        return found("languageFiles", "special.languages");
    }
    std::vector<ScanItem> documentVersions(const ScanContext&) const override {
        return found("documentVersions", "special.versions");
    }

    std::vector<ItemResult> removeOllamaModels(const std::vector<ScanItem>& items, const CancellationFlag&) const override {
        std::vector<ItemResult> out;
        std::string names;
        for (const ScanItem& item : items) {
            out.push_back({item, ItemOutcome::removed(item.bytes)});
            names += " " + item.path;
        }
        record("ollama" + names);
        return out;
    }
    ItemOutcome emptyMailTrash(const ScanItem& item) const override {
        record("mail " + item.path);
        if (raiseDuringMail) raiseDuringMail->cancel();
        return ItemOutcome::removed(item.bytes);
    }
    ItemOutcome removeLanguageFiles(const ScanItem& item) const override {
        record("languages " + item.path);
        return ItemOutcome::failed("Kept: the app would not open.");
    }
    ItemOutcome removeOlderVersions(const ScanItem& item) const override {
        record("versions " + item.path);
        return ItemOutcome::removed(item.bytes);
    }

private:
    std::vector<ScanItem> found(const std::string& finder, const std::string& ruleID) const {
        record(finder);
        if (answer) return answer(finder);
        return {itemOf(ruleID, "/found/" + finder)};
    }

public:
    // What a finder gives, when set; otherwise one item of its own rule id.
    std::function<std::vector<ScanItem>(const std::string& finder)> answer;
    void record(std::string call) const {
        std::lock_guard g(lock_);
        calls_.push_back(std::move(call));
    }

private:
    mutable std::mutex lock_;
    mutable std::vector<std::string> calls_;
};


// Answers every operation as done, and counts how often the password would be asked.
class CountingRunner final : public PrivilegedRunning {
public:
    PrivilegedResponse run(const PrivilegedRequest& request, const std::string& prompt) override {
        std::lock_guard g(lock_);
        prompts.push_back(prompt);
        if (onRun) onRun();
        PrivilegedResponse out;
        for (size_t i = 0; i < request.operations.size(); ++i)
            out.results.emplace_back(static_cast<std::int64_t>(i), true, 0, "");
        return out;
    }
    std::vector<std::string> prompts;
    std::function<void()> onRun;

private:
    std::mutex lock_;
};

}  // namespace kiv
