/*
 * Builds the client's errors with their user-facing sentences and extracts a message from the
 * service's error answers. ErrorDTO::read tries the accepted shapes of "message" in turn, and each
 * helper returns nullopt when the shape does not fit, which sends control to the next one. The
 * text found can become the payload of a server error, where it takes the place of the built-in
 * sentence.
 */
#include "ServiceClient/AccountError.h"

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "CleanerCore/Json.h"

namespace kiv {

AccountError::AccountError(Kind kind, long status, std::string payload)
    : kind_(kind), status_(status), payload_(std::move(payload)) {
    // Composed once here because what() is noexcept and returns a pointer, which needs a string
    // that lives as long as the error.
    description_ = errorDescription();
}

AccountError AccountError::server(long status, std::string message) { return {Kind::server, status, std::move(message)}; }
AccountError AccountError::offline(std::string reason) { return {Kind::offline, 0, std::move(reason)}; }
AccountError AccountError::unreadable() { return {Kind::unreadable, 0, {}}; }

// The service's own message wins, even for 429. An offline error's payload is left out of the
// sentence and can be had from payload().
std::string AccountError::errorDescription() const {
    switch (kind_) {
    case Kind::server:
        if (!payload_.empty()) return payload_;
        if (status_ == 429) return "Too many tries. Wait a minute and try again.";
        return "The Kiv account service answered with code " + std::to_string(status_) + ". Try again in a moment.";
    case Kind::offline:
        return "The Kiv account service cannot be reached. Check the internet connection and try again.";
    case Kind::unreadable:
        return "The Kiv account service sent an answer this app does not understand. Try again in a moment.";
    }
    return {};
}

namespace {

std::string joinedLines(const std::vector<std::string>& texts) {
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out += '\n';
        out += texts[i];
    }
    return out;
}

// All or nothing: one element that is not text rejects the whole list, so that a list of problem
// objects can be tried as such. An empty list fits and gives no texts.
std::optional<std::vector<std::string>> textList(const Json& value) {
    if (!value.is_array()) return std::nullopt;
    std::vector<std::string> texts;
    for (const auto& e : value) {
        if (!e.is_string()) return std::nullopt;
        texts.push_back(e.get<std::string>());
    }
    return texts;
}

// A problem is an object whose optional "constraints" is an object of texts and whose optional
// "children" is a list of problems. Walked with a stack of its own, since a hostile answer can
// nest as deep as its size allows.
std::optional<std::vector<std::string>> fieldProblemTexts(const Json& value) {
    if (!value.is_array()) return std::nullopt;
    std::vector<std::string> texts;
    std::set<std::string> seen;
    std::vector<const Json*> pending;
    // Pushed in reverse because the stack hands back its last entry first. The pointers stay valid
    // since the parsed value is not changed during the walk.
    for (auto it = value.rbegin(); it != value.rend(); ++it) pending.push_back(&*it);
    while (!pending.empty()) {
        const Json& problem = *pending.back();
        pending.pop_back();
        // One malformed problem discards the texts gathered so far, so a half-understood answer is
        // not shown.
        if (!problem.is_object()) return std::nullopt;
        if (const auto c = problem.find("constraints"); c != problem.end() && !c->is_null()) {
            if (!c->is_object()) return std::nullopt;
            for (const auto& [name, text] : c->items()) {  // keys in code-point order
                if (!text.is_string()) return std::nullopt;
                // insert reports true only for a text not seen before, which drops repeats and
                // keeps the order of first appearance.
                if (seen.insert(text.get<std::string>()).second) texts.push_back(text.get<std::string>());
            }
        }
        if (const auto ch = problem.find("children"); ch != problem.end() && !ch->is_null()) {
            if (!ch->is_array()) return std::nullopt;
            // Children land above the siblings still waiting: for A with child A1, followed by B,
            // the visits go A, A1, B.
            for (auto it = ch->rbegin(); it != ch->rend(); ++it) pending.push_back(&*it);
        }
    }
    return texts;
}

}  // namespace

ErrorDTO ErrorDTO::read(std::string_view body) {
    ErrorDTO dto;
    // With exceptions off, a body that is not JSON parses to a discarded value, which fails the
    // object test below.
    const Json answer = Json::parse(body, nullptr, false);
    if (!answer.is_object()) return dto;
    // An unsigned number above INT64_MAX would turn negative in the signed field, so it is left
    // unset.
    if (const auto code = answer.find("statusCode"); code != answer.end() &&
        (code->is_number_unsigned() ? code->get<std::uint64_t>() <= INT64_MAX : code->is_number_integer()))
        dto.statusCode = code->get<std::int64_t>();
    if (const auto message = answer.find("message"); message != answer.end()) {
        if (message->is_string()) {
            dto.message = message->get<std::string>();
            return dto;
        }
        // A fitting list ends the search even when empty: "message": [] gives an empty message and
        // "error" is not consulted.
        if (auto texts = textList(*message)) {
            dto.message = joinedLines(*texts);
            return dto;
        }
        if (auto texts = fieldProblemTexts(*message)) {
            dto.message = joinedLines(*texts);
            return dto;
        }
    }
    // Reached when "message" is missing or has none of the shapes above.
    if (const auto error = answer.find("error"); error != answer.end() && error->is_string())
        dto.message = error->get<std::string>();
    return dto;
}

}  // namespace kiv
