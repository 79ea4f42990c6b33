/*
 * Puts a question to the on-device language model and turns the result into a chat message.
 * reply() makes a session when there is none, giving it the instructions with the remembered facts
 * and the tools, and keeps it for later questions. While the model responds it may call tools,
 * which return text to it and may leave suggested steps in the shared collector. reply() empties
 * the collector beforehand and reads it afterwards. A failure drops the session and passes the
 * same question to the rule brain.
 */
#include "AssistantKit/ModelBrain.h"

#include <algorithm>

#include "CleanerCore/Log.h"

namespace kiv {

void ActionCollector::add(const std::optional<SuggestedAction>& action) {
    if (!action) return;
    std::lock_guard hold(lock_);
    // The search and the insertion share one lock, so two tools offering the same step at once
    // cannot both add it.
    if (std::find(actions_.begin(), actions_.end(), *action) == actions_.end()) actions_.push_back(*action);
}

void ActionCollector::removeAll() {
    std::lock_guard hold(lock_);
    actions_.clear();
}

// Returns a copy, so the caller can read the steps without holding the lock.
std::vector<SuggestedAction> ActionCollector::all() const {
    std::lock_guard hold(lock_);
    return actions_;
}

// The model sees only the text; the step goes to the collector, where reply() picks it up for the
// buttons. Without abilities nothing runs and nothing is collected.
std::string AbilityTool::call() const {
    if (!abilities) return "Not available.";
    const AbilityAnswer answer = run(*abilities);
    if (collector) collector->add(answer.action);
    return answer.text;
}

platform::LanguageModelTool AbilityTool::modelTool() const {
    // The lambda holds its own copy of the tool, because the one made in tools() is a temporary.
    // The copy still points to the same collector. The empty braces declare that the tool takes no
    // arguments.
    return {name, description, {}, [tool = *this](const platform::LanguageModelTool::Arguments&) { return tool.call(); }};
}

namespace {

// A text argument the model left out reads as empty.
std::string argument(const platform::LanguageModelTool::Arguments& arguments, const std::string& name) {
    const auto it = arguments.find(name);
    return it == arguments.end() ? std::string() : it->second;
}

}  // namespace

std::string ExplainTool::call(const std::string& path) const { return abilities.explain(path).text; }

// The argument name declared to the model must equal the one the lambda looks up; a mismatch would
// read as an empty path.
platform::LanguageModelTool ExplainTool::modelTool() const {
    return {name,
            description,
            {{"path", std::string(pathDescription)}},
            [tool = *this](const platform::LanguageModelTool::Arguments& a) { return tool.call(argument(a, "path")); }};
}

// A null store and a blank fact give the same answer. "Kept." means the fact is in the list, not
// that the file was written, since add() returns the fact even when saving fails.
std::string RememberTool::call(const std::string& fact) const {
    return memories && memories->add(fact) ? "Kept." : "Nothing was kept.";
}

platform::LanguageModelTool RememberTool::modelTool() const {
    return {name,
            description,
            {{"fact", std::string(factDescription)}},
            [tool = *this](const platform::LanguageModelTool::Arguments& a) { return tool.call(argument(a, "fact")); }};
}

// The model is told to point to a part of the app because none of its tools can clean: the
// abilities only read, and the memory tool adds nothing but facts.
const std::string ModelBrain::baseInstructions =
    "You are the assistant inside Kiv Tidewell, an app that cleans and checks Macs. Answer in short, plain "
    "sentences. Use the tools to look at this Mac; never guess a number or a file name. You cannot remove, move or "
    "change anything: when something can be cleaned, say which part of the app reviews it (Cleanup, Files, Apps, "
    "Protection, Speed, Cloud, Storage Map) and that nothing is removed until the person presses the button there.";

ModelBrain::ModelBrain(MacAbilities abilities, std::shared_ptr<MemoryStore> memories, RuleBrain fallback)
    : abilities_(std::move(abilities)), memories_(std::move(memories)), fallback_(std::move(fallback)) {}

// The facts "Edits video" and "Has two Macs" add the heading line, then "- Edits video" and "- Has
// two Macs" on lines of their own, with no line break at the end. Without facts the heading is
// left out too.
std::string ModelBrain::instructions(const std::vector<AssistantMemory>& memories) {
    std::string lines;
    for (const auto& m : memories) {
        if (!lines.empty()) lines += '\n';
        lines += "- " + m.text;
    }
    if (lines.empty()) return baseInstructions;
    return baseInstructions + "\nWhat the person asked you to remember:\n" + lines;
}

std::vector<platform::LanguageModelTool> ModelBrain::tools() const {
    // The model chooses which ability to run but not its limits, which the lambdas below fix.
    // `this` is used only while the list is built; each tool takes a copy of the abilities and
    // shares the collector.
    const auto ability = [this](std::string name, std::string description,
                                std::function<AbilityAnswer(const MacAbilities&)> run) {
        return AbilityTool{std::move(name), std::move(description), collector_, std::move(run), abilities_}.modelTool();
    };
    // The minimum of 100 and the limits of 10 are the numbers the rule brain passes as well, so
    // both brains ask for the same lists.
    return {
        ability("diskSpace", "Free and used space of each disk", [](const MacAbilities& a) { return a.diskSpace(); }),
        ability("macProfile", "This Mac's model, chip, memory, macOS version and battery",
                [](const MacAbilities& a) { return a.macProfile(); }),
        ability("macHealth", "The Mac Health grade, its checks and the most useful thing to do",
                [](const MacAbilities& a) { return a.health(); }),
        ability("memoryUse", "Memory use, pressure and the apps using the most memory",
                [](const MacAbilities& a) { return a.memory(); }),
        ability("junkScan", "Scans for caches, logs and other junk that can be cleaned safely",
                [](const MacAbilities& a) { return a.junk(); }),
        ability("largeFiles", "The largest files in the home folder",
                [](const MacAbilities& a) { return a.largeFiles(100, 10); }),
        ability("downloads", "Old and large files in the Downloads folder",
                [](const MacAbilities& a) { return a.downloads(10); }),
        ability("homeFolderStorage", "The biggest folders in the home folder",
                [](const MacAbilities& a) { return a.storage(std::nullopt); }),
        ability("recentCleanups", "What Kiv Tidewell removed lately",
                [](const MacAbilities& a) { return a.recentChanges(10); }),
        ExplainTool{abilities_, "explainPath",
                    "Explains what a file or folder on this Mac is and whether removing it is safe"}
            .modelTool(),
        RememberTool{memories_, "remember", "Keeps a fact the person explicitly asks you to remember"}.modelTool(),
    };
}

// Throwing for an absent model lets reply() treat it like a failed answer and fall back. The facts
// are read only here, so one remembered during a conversation enters the instructions when the
// next session is made.
std::unique_ptr<platform::LanguageModelSession> ModelBrain::makeSession() const {
    const auto& model = abilities_.services().languageModel;
    if (!model) throw platform::LanguageModelError("There is no on-device language model.");
    return model->makeSession(instructions(memories_ ? memories_->all() : std::vector<AssistantMemory>{}), tools());
}

ChatMessage ModelBrain::reply(const std::string& text) {
    // Held until the fallback has answered too. Tools take the collector's own lock and not this
    // one, so they can run on other threads meanwhile.
    std::lock_guard hold(replying_);
    // Drops the steps of the previous reply, including one that failed midway.
    collector_->removeAll();
    std::string failure;
    try {
        if (!session_) session_ = makeSession();
        const std::string answer = session_->respond(text);
        // The steps must be read after respond() returns, since tools add them while it runs.
        return ChatMessage(ChatMessage::Role::assistant, answer, collector_->all());
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "The on-device model stopped with an unknown error.";
    }
    Log::app.notice("On-device answer failed, using built-in answers: {}", failure);
    // A new conversation next time, with the instructions and facts as they are then.
    session_.reset();
    // The message comes from the rule brain alone; steps collected before the failure are not
    // attached.
    return fallback_.reply(text);
}

}  // namespace kiv
