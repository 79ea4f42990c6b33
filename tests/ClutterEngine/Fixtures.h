// Fixture homes for the files engine's tests: files of a given logical size without writing
// their bytes, dates set by hand, and the scan context built around a home.
#pragma once

#include <cstdint>
#include <string>

#include "CleanerCore/Date.h"
#include "CleanerCore/ScanPreferences.h"

namespace kiv::test {

// A sparse file of exactly `bytes` logical bytes (parents made); returns the path.
std::string sizedFile(const std::string& path, std::int64_t bytes);
// A file of `bytes` written bytes, so that it takes that much space on disk.
std::string filledFile(const std::string& path, std::int64_t bytes);
// Sets the modification (and access) time without following a link.
void setModified(const std::string& path, Date when);

ScanContext contextFor(const std::string& home);

}  // namespace kiv::test
