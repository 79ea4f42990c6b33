// Small questions about one path, each answered with one call on the path itself and never
// following a final symbolic link. Nothing fails: an unanswerable question gives false, no value or
// an empty list. What Linux keeps no record of (last use, cloud-only files) comes from the
// platform's metadata source; the overloads without one use the Linux form.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CleanerCore/Date.h"
#include "CleanerCore/ScanItem.h"
#include "PlatformKit/ExtendedAttributes.h"
#include "PlatformKit/FileMetadata.h"
#include "PlatformKit/IOPolicy.h"

namespace kiv {

namespace FileFacts {

inline constexpr const char* whereFromsAttribute = "com.apple.metadata:kMDItemWhereFroms";
inline constexpr const char* quarantineAttribute = "com.apple.quarantine";
// Where Linux tools record a download's address and the page that led to it, as plain texts.
inline constexpr const char* originAttribute = "user.xdg.origin.url";
inline constexpr const char* referrerAttribute = "user.xdg.referrer.url";
// Attribute values of 1 MiB and more are not read.
inline constexpr std::int64_t maximumAttributeSize = 1048575;

std::optional<FileIdentity> identity(const std::string& path);
// The identity of what a status call (of an open descriptor, say) described.
FileIdentity identity(const struct stat& status);
// The same from what a walk read: the change time in nanoseconds since 1970.
FileIdentity identity(std::int64_t device, std::uint64_t inode, std::int64_t changedNanoseconds);
bool exists(const std::string& path);
bool isDirectory(const std::string& path);
bool isSymlink(const std::string& path);
std::optional<std::uint32_t> ownerID(const std::string& path);
// Whole seconds; the fraction is dropped.
std::optional<Date> modificationDate(const std::string& path);

bool isDataless(const std::string& path);
bool isDataless(const std::string& path, const platform::FileMetadataSource& metadata);
std::optional<Date> lastOpened(const std::string& path);
std::optional<Date> lastOpened(const std::string& path, const platform::FileMetadataSource& metadata);

std::optional<std::vector<std::uint8_t>> extendedAttribute(const std::string& path, const std::string& name);
std::optional<std::vector<std::uint8_t>> extendedAttribute(const std::string& path, const std::string& name,
                                                           const platform::ExtendedAttributeReader& reader);
// The download addresses, when the attribute is a property list holding a list of texts; when the
// file has no such attribute at all, its freedesktop origin and referrer addresses, in that order.
std::vector<std::string> whereFroms(const std::string& path);
std::vector<std::string> whereFroms(const std::string& path, const platform::ExtendedAttributeReader& reader);
// The name of the app that downloaded the file (third ";" field of the quarantine attribute).
std::optional<std::string> quarantineAgent(const std::string& path);
std::optional<std::string> quarantineAgent(const std::string& path, const platform::ExtendedAttributeReader& reader);

}  // namespace FileFacts

// Keeps this process from downloading cloud-only files when it touches them. The app calls it once
// at launch; nothing switches it back. On Linux there is no such policy: false and false.
namespace CloudGuard {
bool preventDownloads();
bool preventDownloads(platform::IOPolicy& policy);
bool isPreventingDownloads();
bool isPreventingDownloads(const platform::IOPolicy& policy);
}  // namespace CloudGuard

}  // namespace kiv
