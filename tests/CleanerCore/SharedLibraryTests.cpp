/*
 * Loads shared libraries at run time and looks up functions by name, with zlib as the library that
 * must be installed. Each lookup reports success, fills a typed function pointer, and leaves the
 * reason for a failure in the library object.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "CleanerCore/SharedLibrary.h"

namespace kiv {
namespace {

using Version = const char* (*)();

TEST(SharedLibrary, BindsWhatTheLibraryHasAndSaysWhyNot) {
    struct Case {
        const char* what;
        const char* library;
        const char* function;
        bool bound;
        const char* errorNames;  // a word the loader's message holds
    } cases[] = {
        {"a system library's function", "libz.so.1", "zlibVersion", true, ""},
        {"no such library", "libkiv-none.so.7", "zlibVersion", false, "libkiv-none.so.7"},
        {"no such function", "libz.so.1", "kivNoSuchFunction", false, "kivNoSuchFunction"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A library that cannot be loaded does not stop construction; the failure shows in the
        // lookup and the error text.
        SharedLibrary library(c.library);
        Version version = nullptr;
        EXPECT_EQ(library.bind(version, c.function), c.bound);
        EXPECT_EQ(version != nullptr, c.bound);
        if (c.bound) {
            EXPECT_TRUE(library.error().empty());
            // The function is called while the library object is still in scope, so its code is
            // still loaded.
            EXPECT_EQ(version()[0], '1');  // zlib 1.x
        } else {
            EXPECT_NE(library.error().find(c.errorNames), std::string::npos) << library.error();
        }
    }
}

TEST(SharedLibrary, KeepsTheFirstFailure) {
    SharedLibrary library("libz.so.1");
    Version first = nullptr, second = nullptr, found = nullptr;
    EXPECT_FALSE(library.bind(first, "kivFirstMissing"));
    EXPECT_FALSE(library.bind(second, "kivSecondMissing"));
    EXPECT_TRUE(library.bind(found, "zlibVersion"));
    // Neither the second failure nor the later success may replace or clear the first message.
    EXPECT_NE(library.error().find("kivFirstMissing"), std::string::npos) << library.error();
}

}  // namespace
}  // namespace kiv
