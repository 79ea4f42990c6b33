/*
 * Provides a system model that always refuses sessions, and a scripted one that plays back replies
 * and records what it was asked. The scripted model and its sessions share one State under one
 * lock, so a session still works after its model is gone. Answering takes the lock to record the
 * prompt and pick a reply, releases it while the responder and tools run, then takes it again to
 * store the tool outputs.
 */
#include "PlatformKit/LanguageModel.h"

#include <exception>
#include <thread>

namespace kiv::platform {

namespace {

class UnavailableLanguageModel final : public LanguageModel {
public:
    LanguageModelAvailability availability() const override { return LanguageModelAvailability::deviceNotEligible; }
    std::unique_ptr<LanguageModelSession> makeSession(const std::string&, std::vector<LanguageModelTool>) override {
        throw LanguageModelError("This device cannot run the on-device language model.");
    }
};

}  // namespace

std::shared_ptr<LanguageModel> makeSystemLanguageModel() { return std::make_shared<UnavailableLanguageModel>(); }

class ScriptedLanguageModel::Session final : public LanguageModelSession {
public:
    Session(std::shared_ptr<State> state, std::size_t index, std::vector<LanguageModelTool> tools)
        : state_(std::move(state)), index_(index), tools_(std::move(tools)) {}

    std::string respond(const std::string& prompt) override {
        std::optional<Reply> scripted;
        Responder responder;
        std::string instructions;
        const std::vector<LanguageModelTool>& tools = tools_;
        std::size_t exchange;
        {
            std::lock_guard hold(state_->lock);
            SessionRecord& record = state_->sessions[index_];
            instructions = record.instructions;
            // Recorded before a reply is chosen, so a prompt that fails still shows up in the
            // session's record.
            record.exchanges.push_back({prompt, {}});
            // The position is kept rather than a reference, because other threads may grow these
            // vectors once the lock is released.
            exchange = record.exchanges.size() - 1;
            if (!state_->queue.empty()) {
                scripted = std::move(state_->queue.front());
                state_->queue.erase(state_->queue.begin());
            } else if (state_->responder) {
                // Copied under the lock, so setResponder may replace it while this call is still
                // using it.
                responder = state_->responder;
            } else {
                throw LanguageModelError("No scripted reply.");
            }
        }
        // The responder runs unlocked: it may be slow or wait for other sessions.
        Reply reply = scripted ? std::move(*scripted) : responder(instructions, prompt);

        // Both vectors get their full size before any thread starts; each call writes only its own
        // slot, so the slots need no lock.
        std::vector<std::string> outputs(reply.calls.size());
        std::vector<std::exception_ptr> errors(reply.calls.size());
        auto run = [&](std::size_t i) {
            try {
                const ToolCall& c = reply.calls[i];
                const LanguageModelTool* tool = nullptr;
                // The search doesn't stop at a match, so with duplicate names the last tool wins.
                for (const auto& t : tools)
                    if (t.name == c.tool) tool = &t;
                if (!tool) throw std::logic_error("The script calls a tool the session does not have: " + c.tool);
                outputs[i] = tool->call(c.arguments);
            } catch (...) {
                // An exception leaving a thread's function would end the process, so it is carried
                // back to the caller's thread here.
                errors[i] = std::current_exception();
            }
        };
        if (reply.concurrently) {
            std::vector<std::thread> threads;
            for (std::size_t i = 0; i < reply.calls.size(); ++i) threads.emplace_back(run, i);
            for (auto& t : threads) t.join();
        } else {
            // Even one after another, each call gets a thread of its own, joined before the next
            // starts.
            for (std::size_t i = 0; i < reply.calls.size(); ++i) std::thread(run, i).join();
        }
        {
            std::lock_guard hold(state_->lock);
            // Stored before any error is thrown, so outputs of the calls that worked are kept; a
            // failed call leaves an empty text in its place.
            state_->sessions[index_].exchanges[exchange].toolOutputs = outputs;
        }
        // The first error in call order wins, whichever thread failed first, and it takes
        // precedence over the reply's own answer or failure.
        for (auto& e : errors)
            if (e) std::rethrow_exception(e);
        if (!reply.answer) throw LanguageModelError(reply.failure);
        return *reply.answer;
    }

private:
    std::shared_ptr<State> state_;
    // Stays valid because sessions are only ever appended to the state, never removed.
    std::size_t index_;
    std::vector<LanguageModelTool> tools_;
};

ScriptedLanguageModel::ScriptedLanguageModel(LanguageModelAvailability availability)
    : state_(std::make_shared<State>()) {
    state_->availability = availability;
}

// Affects only later makeSession calls; existing sessions don't check availability when they
// answer.
void ScriptedLanguageModel::setAvailability(LanguageModelAvailability availability) {
    std::lock_guard hold(state_->lock);
    state_->availability = availability;
}

void ScriptedLanguageModel::enqueue(Reply reply) {
    std::lock_guard hold(state_->lock);
    state_->queue.push_back(std::move(reply));
}

// An empty responder removes the current one, after which an empty queue makes answers fail.
void ScriptedLanguageModel::setResponder(Responder responder) {
    std::lock_guard hold(state_->lock);
    state_->responder = std::move(responder);
}

std::vector<ScriptedLanguageModel::SessionRecord> ScriptedLanguageModel::sessions() const {
    std::lock_guard hold(state_->lock);
    // A copy, so the caller can read it without the lock while sessions go on answering.
    return state_->sessions;
}

LanguageModelAvailability ScriptedLanguageModel::availability() const {
    std::lock_guard hold(state_->lock);
    return state_->availability;
}

std::unique_ptr<LanguageModelSession> ScriptedLanguageModel::makeSession(const std::string& instructions,
                                                                         std::vector<LanguageModelTool> tools) {
    // Held from the availability check to the end, so the last index is surely that of the record
    // just added.
    std::lock_guard hold(state_->lock);
    if (state_->availability != LanguageModelAvailability::available)
        throw LanguageModelError("The on-device language model is not available.");
    // The record keeps what the tools look like; their calls stay with the session, so a tool that
    // holds this model does not keep it alive for good.
    std::vector<LanguageModelTool> described = tools;
    for (auto& t : described) t.call = nullptr;
    state_->sessions.push_back({instructions, std::move(described), {}});
    return std::make_unique<Session>(state_, state_->sessions.size() - 1, std::move(tools));
}

}  // namespace kiv::platform
