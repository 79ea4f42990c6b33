// A system library opened when it is first needed rather than at the program's start: loading a
// large one (and the libraries it needs in turn) is time the first window should not wait for.
// Opened libraries stay for the process's life.
#pragma once

#include <string>

namespace kiv {

class SharedLibrary {
public:
    // Opens the library by its file name (an soname such as "libz.so.1"), searched as the
    // dynamic loader searches.
    explicit SharedLibrary(const char* soname);

    // Points `function` at the library's function `name`. False, with error() saying why, when the
    // library did not open or has no such name.
    template <class Function>
    bool bind(Function& function, const char* name) {
        function = reinterpret_cast<Function>(address(name));
        return function != nullptr;
    }

    bool opened() const { return handle_ != nullptr; }
    // The first failure, in the loader's words; empty while nothing failed.
    const std::string& error() const { return error_; }

private:
    void* address(const char* name);
    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace kiv
