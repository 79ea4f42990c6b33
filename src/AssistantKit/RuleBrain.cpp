/*
 * Answers a question by matching it against fixed wording. reply() looks first for a request to
 * remember, then for a path, then goes through lists of words, and the first match decides. A fact
 * goes to the memory store and the other matches to one ability each; with no match the help text
 * is returned. Because the lists overlap, their order is part of the behaviour.
 */
#include "AssistantKit/RuleBrain.h"

#include <array>

#include "CleanerCore/Unicode.h"

namespace kiv {

namespace {

// Only `text` is lowered, so the prefix must be given in lower case. Bytes outside A to Z are
// compared as they are.
bool startsWithIgnoringASCIICase(std::string_view text, std::string_view lowerPrefix) {
    if (text.size() < lowerPrefix.size()) return false;
    for (std::size_t i = 0; i < lowerPrefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerPrefix[i]) return false;
    }
    return true;
}

// Trims any of the given characters (each a UTF-8 sequence) from both ends.
std::string_view trimmed(std::string_view text, std::initializer_list<std::string_view> marks) {
    // Repeats until a pass removes nothing, because marks can be nested in an order other than the
    // list's: ~/a?" loses the quote in the first pass and the question mark in the second.
    for (bool changed = true; changed && !text.empty();) {
        changed = false;
        for (auto m : marks) {
            if (text.starts_with(m)) {
                text.remove_prefix(m.size());
                changed = true;
            }
            if (text.ends_with(m)) {
                text.remove_suffix(m.size());
                changed = true;
            }
        }
    }
    return text;
}

// Matches parts of words too, so "health" also finds "healthy" and "download" finds "Downloads"
// once lowered.
bool containsAny(std::string_view text, std::initializer_list<std::string_view> words) {
    for (auto w : words)
        if (text.find(w) != std::string_view::npos) return true;
    return false;
}

}  // namespace

RuleBrain::RuleBrain(MacAbilities abilities, std::shared_ptr<MemoryStore> memories)
    : abilities_(std::move(abilities)), memories_(std::move(memories)) {}

std::optional<std::string> RuleBrain::rememberedFact(std::string_view text) {
    const std::string_view whole = Unicode::trimmedWhitespace(text);
    // The longer form of each request first, so "that" is not kept as part of the fact.
    static constexpr std::array<std::string_view, 4> prefixes = {"remember that ", "remember ",
                                                                 "please remember that ", "please remember "};
    for (auto prefix : prefixes) {
        if (!startsWithIgnoringASCIICase(whole, prefix)) continue;
        const std::string_view fact = trimmed(whole.substr(prefix.size()), {" ", ".", "!"});
        // Going on to the next prefix would be wrong here: for "remember that !" the shorter
        // "remember " would match and keep "that" as the fact.
        if (fact.empty()) return std::nullopt;
        return std::string(fact);
    }
    return std::nullopt;
}

std::optional<std::string> RuleBrain::path(std::string_view text) {
    for (auto word : Unicode::wordsBetweenWhitespace(text)) {
        // Trimmed before the test, so a quoted path is still recognised and "~/Library/Caches?"
        // gives "~/Library/Caches". The slash or tilde must come first, so "and/or" is no path.
        const std::string_view w = trimmed(word, {"?", "!", ",", ".", "\"", "\u201C", "\u201D", "'"});
        if (w.starts_with("/") || w.starts_with("~/") || w == "~") return std::string(w);
    }
    return std::nullopt;
}

// The examples are matched by the tests in reply() like other questions, so a change to the
// wording here or to the words there must keep the two in step.
std::string RuleBrain::helpText() {
    return "I can look at this Mac for you. Ask me, for example:\n"
           "• How much space is free?\n"
           "• What junk can I clean?\n"
           "• What are my largest files?\n"
           "• What is in my Downloads?\n"
           "• How healthy is my Mac?\n"
           "• What uses my memory?\n"
           "• What is ~/Library/Caches?\n"
           "• What did I clean lately?\n"
           "• Remember that I edit video.\n"
           "I never remove anything myself: I show you where to review it.";
}

ChatMessage RuleBrain::reply(const std::string& text) {
    // Comes first so that a fact which mentions a path or a word such as "disk" is kept rather
    // than answered as a question.
    if (const auto fact = rememberedFact(text)) {
        if (memories_) memories_->add(*fact);
        return ChatMessage(ChatMessage::Role::assistant, "I will remember that: “" + *fact +
                                                             "”. You can see and change what I remember under Memories.");
    }
    // Comes before the word lists, since "What is ~/Library/Caches?" contains "cache" and would
    // otherwise start a junk scan.
    if (const auto p = path(text)) return ChatMessage::answer(abilities_.explain(*p));

    // The word lists below must be in lower case, as they are compared with this lowered copy.
    const std::string lower = Unicode::lowercased(text);
    const auto has = [&](std::initializer_list<std::string_view> words) { return containsAny(lower, words); };
    if (has({"history", "lately", "cleaned", "did i clean", "did i remove", "have i cleaned", "have i removed"}))
        return ChatMessage::answer(abilities_.recentChanges(10));
    if (has({"junk", "clean", "cache", "log"})) return ChatMessage::answer(abilities_.junk());
    if (has({"large", "big", "biggest", "largest"})) return ChatMessage::answer(abilities_.largeFiles(100, 10));
    if (has({"download"})) return ChatMessage::answer(abilities_.downloads(10));
    if (has({"health", "grade", "state of", "how is my mac", "check my mac"}))
        return ChatMessage::answer(abilities_.health());
    if (has({"memory", "ram", "slow"})) return ChatMessage::answer(abilities_.memory());
    // A second list splits this group: "How much space is free?" gets the figures of the disks,
    // while "Which folder fills my disk?" gets the sizes inside the home folder.
    if (has({"space", "disk", "storage", "free", "full"}))
        return ChatMessage::answer(has({"where", "what takes", "folder", "using"}) ? abilities_.storage(std::nullopt)
                                                                                   : abilities_.diskSpace());
    // Stays last because "mac" occurs in many questions; placed earlier, it would take "How
    // healthy is my Mac?" from the health test.
    if (has({"mac", "model", "chip", "version", "profile", "specs"})) return ChatMessage::answer(abilities_.macProfile());
    return ChatMessage(ChatMessage::Role::assistant, helpText());
}

}  // namespace kiv
