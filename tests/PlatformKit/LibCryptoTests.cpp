// libcrypto opens at the first use in a process, not at its start, and then answers as itself.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "CleanerCore/FileHash.h"
#include "PlatformKit/LibCrypto.h"

namespace kiv {
namespace {

bool libcryptoMapped() {
    std::ifstream maps("/proc/self/maps");
    const std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    return text.find("libcrypto.so") != std::string::npos;
}

std::string sha1(const LibCrypto& c, std::string_view bytes) {
    const DigestContext context(c.newContext());
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const bool ok = context && c.DigestInit_ex2(context.get(), sha1Digest(), nullptr) == 1 &&
                    c.DigestUpdate(context.get(), bytes.data(), bytes.size()) == 1 &&
                    c.DigestFinal_ex(context.get(), value, &length) == 1;
    return ok ? hexString(std::span<const std::uint8_t>(value, length)) : "failed";
}

// In a child of its own, so that no test before it in this process can have opened the library.
TEST(LibCrypto, OpensAtTheFirstUseNotAtTheStartAndDigests) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (libcryptoMapped()) ::_exit(2);
        const LibCrypto& c = libcrypto();
        if (!c.usable() || !libcryptoMapped()) ::_exit(3);
        if (sha1(c, "abc") != "a9993e364706816aba3e25717850c26c9cd0d89d") ::_exit(4);
        // The same table for every later caller.
        ::_exit(&libcrypto() == &c ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: mapped at the start, 3: not opened, 4: wrong digest, 5: opened twice";
}

}  // namespace
}  // namespace kiv
