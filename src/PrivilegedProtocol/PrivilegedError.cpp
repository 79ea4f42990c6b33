/*
 * Builds the user's text for each kind of error and compares errors. The text is made once in the
 * constructor and kept.
 */
#include "PrivilegedProtocol/PrivilegedError.h"

#include "kiv/BuildSettings.h"

namespace kiv {

PrivilegedError::PrivilegedError(Case c, std::int64_t code, std::string text)
    : case_(c), code_(code), text_(std::move(text)) {
    // Needs case_ and text_ already set. Storing the text lets what() return a pointer that lives
    // as long as the error, without allocating in a noexcept function.
    description_ = errorDescription();
}

std::string PrivilegedError::errorDescription() const {
    switch (case_) {
    // The carried text is not shown here; text() still gives it to callers.
    case Case::rejected:
        return std::string("macOS did not accept Kiv Tidewell's administrator tool. Reinstall the app from ") +
               BuildSettings::webDomain + ".";
    case Case::failed:
        return text_.empty() ? "The administrator task did not finish." : text_;
    case Case::cancelled:
        return "The administrator password was not entered.";
    case Case::toolMissing:
        return std::string("A part of Kiv Tidewell is missing. Reinstall the app from ") + BuildSettings::webDomain + ".";
    case Case::badResponse:
        return "The administrator task gave an answer Kiv Tidewell could not read.";
    case Case::tooLarge:
        return "Too many items for one administrator task. Clean fewer items at once.";
    }
    return {};
}

// The code is compared for failed only, since the other factories set it to 0.
bool PrivilegedError::operator==(const PrivilegedError& other) const {
    if (case_ != other.case_) return false;
    switch (case_) {
    case Case::rejected:
        return text_ == other.text_;
    case Case::failed:
        return code_ == other.code_ && text_ == other.text_;
    default:
        return true;
    }
}

}  // namespace kiv
