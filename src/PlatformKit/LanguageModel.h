// The system's on-device language model: whether it can run here, and sessions made from
// instructions and tools that answer a prompt. A session keeps its conversation; while it answers
// it may call the tools, on threads of its own and several at once, so tools must be safe to call
// that way. Debian ships no on-device model and the app fetches no model weights, so the Linux form
// is never available. Tests use the scripted model.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kiv::platform {

enum class LanguageModelAvailability { available, deviceNotEligible, appleIntelligenceNotEnabled, modelNotReady, other };

// What went wrong while the model answered; what() is the user-facing description.
class LanguageModelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct LanguageModelTool {
    struct Argument {
        std::string name;
        std::string description;
        bool operator==(const Argument&) const = default;
    };
    // The arguments by name, each a text; the model may leave one out.
    using Arguments = std::map<std::string, std::string>;

    std::string name;
    std::string description;
    std::vector<Argument> arguments;  // text arguments, in the order described to the model
    std::function<std::string(const Arguments&)> call;
};

class LanguageModelSession {
public:
    virtual ~LanguageModelSession() = default;
    // Blocks until the model has answered the prompt, after the earlier prompts of this session;
    // throws LanguageModelError (or what a tool threw) when it cannot answer.
    virtual std::string respond(const std::string& prompt) = 0;
};

class LanguageModel {
public:
    virtual ~LanguageModel() = default;
    virtual LanguageModelAvailability availability() const = 0;
    // Throws LanguageModelError when the model is not available.
    virtual std::unique_ptr<LanguageModelSession> makeSession(const std::string& instructions,
                                                              std::vector<LanguageModelTool> tools) = 0;
};

// This platform's model: not eligible, never a session.
std::shared_ptr<LanguageModel> makeSystemLanguageModel();

// For tests: answers from a script and records what it was given. Each reply first makes its tool
// calls, each on a thread of the model's own (all started before any is awaited when concurrent),
// then answers or fails. Replies are taken in the order enqueued, by whichever session asks first;
// with the queue empty the responder decides, and without one the answer fails.
class ScriptedLanguageModel final : public LanguageModel {
public:
    struct ToolCall {
        std::string tool;
        LanguageModelTool::Arguments arguments;
    };
    struct Reply {
        std::vector<ToolCall> calls;
        bool concurrently = false;
        std::optional<std::string> answer;  // none: the answer fails with `failure`
        std::string failure = "The model could not answer.";
    };
    struct Exchange {
        std::string prompt;
        std::vector<std::string> toolOutputs;  // in the order of the reply's calls
    };
    struct SessionRecord {
        std::string instructions;
        std::vector<LanguageModelTool> tools;  // names, descriptions and arguments; no calls
        std::vector<Exchange> exchanges;
    };
    using Responder = std::function<Reply(const std::string& instructions, const std::string& prompt)>;

    explicit ScriptedLanguageModel(LanguageModelAvailability availability = LanguageModelAvailability::available);

    void setAvailability(LanguageModelAvailability availability);
    void enqueue(Reply reply);
    void setResponder(Responder responder);
    // Every session made so far, in the order made.
    std::vector<SessionRecord> sessions() const;

    LanguageModelAvailability availability() const override;
    std::unique_ptr<LanguageModelSession> makeSession(const std::string& instructions,
                                                      std::vector<LanguageModelTool> tools) override;

private:
    class Session;
    struct State {
        mutable std::mutex lock;
        LanguageModelAvailability availability;
        std::vector<Reply> queue;
        Responder responder;
        std::vector<SessionRecord> sessions;
    };
    std::shared_ptr<State> state_;
};

}  // namespace kiv::platform
