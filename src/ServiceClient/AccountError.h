// How a request to the maker's web service can fail, with the sentence for each; and the shape of
// the service's error answers, read as leniently as the service may write them.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kiv {

class AccountError : public std::exception {
public:
    enum class Kind { server, offline, unreadable };

    // The service answered with a status below 500 that is no success.
    static AccountError server(long status, std::string message);
    // No host gave a usable answer; `reason` is the last host's failure.
    static AccountError offline(std::string reason);
    // A body could not be written as JSON, or a successful answer was not JSON.
    static AccountError unreadable();

    Kind kind() const { return kind_; }
    long status() const { return status_; }
    // The service's message of a server error, the last failure of offline; empty otherwise.
    const std::string& payload() const { return payload_; }

    std::string errorDescription() const;
    const char* what() const noexcept override { return description_.c_str(); }
    bool operator==(const AccountError& other) const {
        return kind_ == other.kind_ && status_ == other.status_ && payload_ == other.payload_;
    }

private:
    AccountError(Kind kind, long status, std::string payload);
    Kind kind_;
    long status_;
    std::string payload_;
    std::string description_;
};

// An error answer as read: "statusCode" when it is an integer, and the message.
struct ErrorDTO {
    std::optional<std::int64_t> statusCode;
    std::string message;

    // The message is the first of: "message" as text; as a list of texts, one per line; as a list
    // of field problems (each problem's constraint texts by constraint name, then its children's,
    // depth first, each text once, one per line); "error" as text; the empty text. A body that is
    // not JSON gives the empty message.
    static ErrorDTO read(std::string_view body);
};

}  // namespace kiv
