#include "CleanerCore/SharedLibrary.h"

#include <dlfcn.h>

namespace kiv {

SharedLibrary::SharedLibrary(const char* soname) {
    // Bound now, so that a missing function shows here rather than as a crash at its first call;
    // kept local, so that its names do not stand in for any other library's.
    handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = dlerror();
        error_ = why ? why : std::string(soname) + " cannot be opened";
    }
}

void* SharedLibrary::address(const char* name) {
    if (!handle_) return nullptr;
    dlerror();
    void* found = dlsym(handle_, name);
    if (!found && error_.empty()) {
        const char* why = dlerror();
        error_ = why ? why : std::string(name) + " is missing";
    }
    return found;
}

}  // namespace kiv
