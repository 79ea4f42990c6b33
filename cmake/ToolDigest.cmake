# Writes the header that compiles the root helper tool's SHA-256 into the app side. Run by a custom
# command after every build of the tool: -DTOOL=<built tool> -DOUT=<header>. Without TOOL the digest
# is empty, which no copy matches.
if(TOOL)
  file(SHA256 "${TOOL}" digest)
else()
  set(digest "")
endif()
set(text "// Generated from the built root helper tool; do not edit.\n#pragma once\n\nnamespace kiv::BuiltTool {\ninline constexpr const char* sha256 = \"${digest}\";\n}  // namespace kiv::BuiltTool\n")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
else()
  set(old "")
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
