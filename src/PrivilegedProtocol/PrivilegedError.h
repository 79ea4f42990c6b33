// The error of every administrator task, with the text the user sees. Callers compare a caught
// error with cancelled() to tell a dismissed password prompt from a failure.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace kiv {

class PrivilegedError : public std::exception {
public:
    enum class Case { rejected, failed, cancelled, toolMissing, badResponse, tooLarge };

    static PrivilegedError rejected(std::string message) { return {Case::rejected, 0, std::move(message)}; }
    static PrivilegedError failed(std::int64_t code, std::string text) { return {Case::failed, code, std::move(text)}; }
    static PrivilegedError cancelled() { return {Case::cancelled, 0, {}}; }
    static PrivilegedError toolMissing() { return {Case::toolMissing, 0, {}}; }
    static PrivilegedError badResponse() { return {Case::badResponse, 0, {}}; }
    static PrivilegedError tooLarge() { return {Case::tooLarge, 0, {}}; }

    Case kind() const { return case_; }
    // The error number of failed; 0 for the other cases.
    std::int64_t code() const { return code_; }
    // The carried text of rejected and failed; empty for the other cases.
    const std::string& text() const { return text_; }

    std::string errorDescription() const;
    const char* what() const noexcept override { return description_.c_str(); }

    // Cases equal, and for rejected and failed the carried values too.
    bool operator==(const PrivilegedError& other) const;

private:
    PrivilegedError(Case c, std::int64_t code, std::string text);

    Case case_;
    std::int64_t code_;
    std::string text_;
    std::string description_;
};

}  // namespace kiv
