// The app bundle the running program belongs to: "X.app" when the program lies at
// X.app/Contents/MacOS/, otherwise the program's own folder (a helper in X.app/Contents/Helpers/
// is not in the app bundle).
#pragma once

#include <string>
#include <string_view>

namespace kiv::platform {

// The bundle path of a program path.
std::string bundlePath(std::string_view programPath);
// The bundle of the running program (from /proc/self/exe).
std::string mainBundlePath();
// The last path extension without its dot, or empty.
std::string pathExtension(std::string_view path);

}  // namespace kiv::platform
