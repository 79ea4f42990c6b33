/*
 * Gives tests their surroundings: temporary folders, files with chosen contents and modes,
 * hand-made binary property lists, shell commands and child processes. File helpers that change
 * something throw when they fail, while those that look or list return an empty or zero result.
 * The child helpers build on inChild(), which turns a body's return value into an exit status, so
 * changes of user or mounts end with the child and never touch the test process. Codes 97 to 99
 * are used for setup failures and exceptions, so bodies should return other values.
 */
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kiv::test {

TempDir::TempDir(std::string_view prefix) {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR is treated like an unset one; otherwise the folder would land directly under
    // the root.
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/" + std::string(prefix) + ".XXXXXX";
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    char* real = realpath(tmpl.c_str(), nullptr);
    path_ = real ? real : tmpl;
    std::free(real);
}

TempDir::~TempDir() {
    // Paths this short, such as "/" or "/tmp", must never reach the rm -rf below.
    if (path_.size() < 6) return;
    // The order matters: an immutable entry refuses chmod, and a folder without permissions cannot
    // be emptied. The semicolons let rm run even where chattr is missing or fails.
    shell("chattr -R -i " + quote(path_) + " 2>/dev/null; chmod -R u+rwx " + quote(path_) +
          " 2>/dev/null; rm -rf " + quote(path_));
}

std::string sourcePath(std::string_view relative) { return std::string(KIV_SOURCE_DIR) + "/" + std::string(relative); }

std::string binaryPropertyList(const std::vector<std::string>& objects) {
    std::string out = "bplist00";
    std::string offsets;
    for (const std::string& object : objects) {
        // Offsets count from the start of the file, header included, so the first object sits at 8
        // and none may start beyond 255.
        if (out.size() > 255) throw std::runtime_error("binaryPropertyList: objects too long for one-byte offsets");
        offsets += static_cast<char>(out.size());
        out += object;
    }
    const std::size_t table = out.size();
    out += offsets;
    // The trailer is 32 bytes: six zeros, the sizes of an offset and of a reference (1 each), then
    // three big-endian numbers for the object count, the top object and the start of the offset
    // table.
    out += std::string(6, '\0') + "\x01\x01";
    auto be8 = [&out](std::uint64_t v) {
        for (int k = 7; k >= 0; --k) out += static_cast<char>((v >> (8 * k)) & 0xff);
    };
    be8(objects.size());
    be8(0);
    be8(table);
    return out;
}

// D1 opens a dictionary of one pair whose key is object 1 and value object 2; 09 is true. With a
// three-byte key the objects start at 8, 11 and 14, and the offset table at 15.
std::string binaryDictionaryWithKey(const std::string& key) { return binaryPropertyList({"\xD1\x01\x02", key, "\x09"}); }

std::vector<NamedBytes> propertyListsWithNulTexts() {
    // The key's length, 18, is the byte 0x12. The literal is split after it because the C of
    // CFBundleIdentifier would otherwise be read as another hex digit.
    const std::string dict = "\xD1\x01\x02", key = "\x5F\x10\x12" "CFBundleIdentifier";
    return {
        {"a UTF-16 key", binaryDictionaryWithKey(nulUTF16Key)},
        {"an ASCII key", binaryDictionaryWithKey(std::string("\x52" "a\0", 3))},
        {"a UTF-16 value", binaryPropertyList({dict, key, std::string("\x62\x00" "a\x00\x00", 5)})},
        {"an ASCII value", binaryPropertyList({dict, key, std::string("\x53" "a\0b", 4)})},
    };
}

void makeDirs(const std::string& path, mode_t mode) {
    // Makes each parent in turn: "/a/b" creates "/a", then "/a/b". Starting at 1 skips the leading
    // slash, and parts that already exist are accepted.
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            std::string part = path.substr(0, i);
            if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) throw std::runtime_error("mkdir " + part);
        }
    }
}

std::string writeFile(const std::string& path, std::string_view contents, mode_t mode) {
    auto slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) makeDirs(path.substr(0, slash));
    // A link at the end of the path makes the open fail instead of writing through it. The mode
    // applies only to a new file, and the umask still trims it.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, mode);
    if (fd < 0) throw std::runtime_error("open " + path);
    size_t done = 0;
    // One write may take only part of the contents, so the loop goes on from where it stopped.
    while (done < contents.size()) {
        ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        if (n <= 0) {
            ::close(fd);
            throw std::runtime_error("write " + path);
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return path;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool exists(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0;
}

void chownPath(const std::string& path, uid_t uid) {
    if (::lchown(path.c_str(), uid, uid) != 0) throw std::runtime_error("lchown " + path);
}

mode_t modeOf(const std::string& path) {
    // Zeroed first, so a path that cannot be read gives mode 0.
    struct stat st{};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        ::closedir(d);
    }
    // The names come in whatever order the folder yields them, so sort before comparing. A folder
    // that cannot be opened gives an empty list.
    return names;
}

CommandOutput shell(const std::string& command) {
    CommandOutput r;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return r;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Makes one shell word. A single quote closes the quoting, adds an escaped quote and opens it
// again, so it's becomes 'it'\''s'.
std::string quote(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

void rerunCurrentTestAsNobody(const std::string& variable, const std::string& value) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Names this process by number, because /proc/self would mean setpriv by the time the path is
    // opened.
    const std::string self = "/proc/" + std::to_string(::getpid()) + "/exe";
    const auto out = shell(variable + "=" + quote(value) + " setpriv --reuid=" + std::to_string(nobody) +
                           " --regid=" + std::to_string(nobody) + " --clear-groups " + self + " --gtest_filter=" +
                           info->test_suite_name() + "." + info->name() + " 2>&1");
    EXPECT_EQ(out.status, 0) << out.out;
    // A run that matched or passed no test can also exit with 0, so the summary must say that one
    // test passed.
    EXPECT_NE(out.out.find("[  PASSED  ] 1 test."), std::string::npos) << out.out;
}

void stopChild(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    // A signal may interrupt the wait; without the retry the child would stay unreaped.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

int inChild(const std::function<int()>& body) {
    pid_t pid = ::fork();
    if (pid == 0) {
        // This code stands if the body throws. The child leaves through _exit, so it runs none of
        // the parent's exit handlers and flushes none of its copied output buffers.
        int code = 99;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int asOrdinaryUser(const std::function<int()>& body) {
    return inChild([&] {
        // Groups go before the user: once the user id has changed, the process may no longer
        // change its groups.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
            ::setresuid(nobody, nobody, nobody) != 0)
            return 98;
        return body();
    });
}

int withMount(const std::string& where, const std::function<int()>& body) {
    return inChild([&] {
        // The namespace belongs to the child, so the tmpfs vanishes with it and needs no unmount.
        if (!enterOwnMountNamespace()) return 97;
        if (::mount("tmpfs", where.c_str(), "tmpfs", 0, "size=4m") != 0) return 97;
        return body();
    });
}

// Tried in a separate process, so asking does not move this one.
bool canUnshareMounts() { return shell("unshare -m true 2>/dev/null").status == 0; }

bool enterOwnMountNamespace() {
    // Private propagation, applied to the whole tree, keeps later mounts here from spreading back
    // to the namespace this process came from.
    if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) return true;
    std::fprintf(stderr, "no mount namespace of its own (needs root): %s\n", std::strerror(errno));
    return false;
}

}  // namespace kiv::test
