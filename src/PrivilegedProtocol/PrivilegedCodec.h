// The one place where requests and answers become text: a request travels as the Base64 text of
// its compact JSON, the tool's single command-line argument; an answer is the JSON text the tool
// prints on its standard output.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "CleanerCore/Json.h"
#include "PrivilegedProtocol/PrivilegedRequest.h"

namespace kiv::PrivilegedCodec {

// The longest argument produced or accepted: a JSON request of at most 192000 bytes.
inline constexpr std::size_t maxArgumentBytes = 256000;

// App side. Throws PrivilegedError::tooLarge when the argument would be longer than the limit.
std::string encode(const PrivilegedRequest& request);
// Tool side. Throws PrivilegedError::badResponse for an oversized or non-Base64 argument, and the
// JSON reader's DecodingError for a text that breaks the reading rules.
PrivilegedRequest decodeRequest(std::string_view argument);

// Tool side: the answer's JSON text.
std::string encode(const PrivilegedResponse& response);
// App side: the tool's standard output, white space around it ignored. Throws
// PrivilegedError::badResponse for text that is not UTF-8, and DecodingError otherwise.
PrivilegedResponse decodeResponse(std::string_view text);

// The compact JSON texts themselves, and the strict readers behind the decoders.
std::string json(const PrivilegedRequest& request);
std::string json(const PrivilegedResponse& response);
PrivilegedRequest requestFromJSON(std::string_view jsonText);
PrivilegedResponse responseFromJSON(std::string_view jsonText);

}  // namespace kiv::PrivilegedCodec
