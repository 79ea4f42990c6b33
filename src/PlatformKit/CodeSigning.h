// The static code signature of a bundle or file, as the app catalogue reads it for every app: the
// code identifier, flags, team, the leaf certificate's summary, the entitlements and the
// code-directory hash. Values keep
// the types the signature gives them, so a reader can refuse one of the wrong type. Linux has no
// code signatures: its form never finds a code object, so every app reads as unsigned. Tests use
// the fake. Whether code is the platform maker's own is StaticCodeChecking's question.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "PlatformKit/PropertyList.h"
#include "PlatformKit/StaticCode.h"

namespace kiv::platform {

struct SigningInformation {
    std::optional<PropertyList> identifier;      // present on every signed code, ad hoc too
    std::optional<PropertyList> flags;           // the code-signature flags, a number
    std::optional<PropertyList> teamIdentifier;  // text
    // The subject summaries of the certificate chain, leaf first; none when the signature holds
    // no chain (ad hoc), and a certificate without a summary gives an empty text.
    std::optional<std::vector<std::string>> certificateSummaries;
    std::optional<PropertyList> entitlements;  // a dictionary
    // The code-directory hash (the signature's "unique" value), data; malware lists name code by it.
    std::optional<PropertyList> unique;
    bool operator==(const SigningInformation&) const = default;
};

// The code-signature flag of ad hoc signing.
inline constexpr std::int64_t adHocSigningFlag = 2;

class CodeSigning {
public:
    virtual ~CodeSigning() = default;
    // None when no code object can be made for the path or its signing information cannot be read.
    virtual std::optional<SigningInformation> signingInformation(const std::string& path) const = 0;
    // Whether the signature of the code at the path holds for every architecture it carries; false
    // when no code object can be made.
    virtual bool isValid(const std::string& path) const = 0;
    // Validates the code at the path against a requirement written in the code-requirement
    // language, with the given validity flags.
    virtual StaticCodeCheck validate(const std::string& path, const std::string& requirement,
                                     std::uint32_t flags) const = 0;
};

// Validity flags: every architecture, nested code, strict validation.
inline constexpr std::uint32_t checkAllArchitectures = 1;
inline constexpr std::uint32_t checkNestedCode = 8;
inline constexpr std::uint32_t strictValidation = 16;

class LinuxCodeSigning final : public CodeSigning {
public:
    std::optional<SigningInformation> signingInformation(const std::string&) const override { return std::nullopt; }
    bool isValid(const std::string&) const override { return false; }
    StaticCodeCheck validate(const std::string&, const std::string&, std::uint32_t) const override {
        return StaticCodeCheck::noCode;
    }
};

// Validation understands one requirement, the developer check
//   anchor apple generic and certificate leaf[subject.OU] = "TEAM"
// (anything else does not compile), and compares TEAM with the code's team: the team of the
// signature set for the path, else the text of the bundle's Contents/_CodeSignature/team file, so
// a fixture bundle carries its signer wherever it is unpacked.
class FakeCodeSigning final : public CodeSigning {
public:
    struct Validation {
        std::string path;
        std::string requirement;
        std::uint32_t flags = 0;
        bool operator==(const Validation&) const = default;
    };

    void set(const std::string& path, SigningInformation information);
    std::optional<SigningInformation> signingInformation(const std::string& path) const override;
    // By default a signature holds exactly for the paths given signing information.
    void setValidity(std::function<bool(const std::string& path)> check);
    bool isValid(const std::string& path) const override;
    StaticCodeCheck validate(const std::string& path, const std::string& requirement,
                             std::uint32_t flags) const override;
    std::vector<Validation> validations() const;

private:
    std::function<bool(const std::string&)> validity_;
    mutable std::mutex lock_;
    std::map<std::string, SigningInformation> signatures_;
    mutable std::vector<Validation> validations_;
};

std::shared_ptr<const CodeSigning> makeCodeSigning();

}  // namespace kiv::platform
