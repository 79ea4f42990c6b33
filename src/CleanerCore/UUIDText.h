// The one text form of a UUID the system writes: 36 upper-case hexadecimal characters in the
// 8-4-4-4-12 pattern, as the platform writes its identifiers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kiv {

using UUIDBytes = std::array<std::uint8_t, 16>;

std::string uuidText(const UUIDBytes& bytes);

// A fresh random (version 4) UUID in that form.
std::string randomUUIDText();

// The bytes of a UUID written in the 8-4-4-4-12 pattern with digits of either case; none for any
// other text.
std::optional<UUIDBytes> parseUUIDText(std::string_view text);

}  // namespace kiv
