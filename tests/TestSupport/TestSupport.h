// Shared test fixtures: a temporary folder that cleans up after itself, file helpers and a way to
// run a shell command for independent checks.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::test {

// A fresh folder under the system's temporary folder, canonical, removed with everything in it
// (unreadable or immutable entries included) when the object goes.
class TempDir {
public:
    explicit TempDir(std::string_view prefix = "kiv-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(std::string_view relative) const { return path_ + "/" + std::string(relative); }

private:
    std::string path_;
};

// Writes a file, creating parent folders; returns the path.
std::string writeFile(const std::string& path, std::string_view contents = "", mode_t mode = 0644);
void makeDirs(const std::string& path, mode_t mode = 0755);
std::string readFile(const std::string& path);
bool exists(const std::string& path);  // without following a final link
void chownPath(const std::string& path, uid_t uid);  // owner and group, without following a link
mode_t modeOf(const std::string& path);  // permission bits, without following a final link
std::vector<std::string> entries(const std::string& folder);  // names in a folder, "." and ".." left out
// A path inside the source tree this build came from, such as "tests/UpdatesEngine/feeds".
std::string sourcePath(std::string_view relative);

// A binary property list of hand-encoded objects (marker and payload each), object 0 at the top,
// with one-byte offsets and references: for files no writer would make.
std::string binaryPropertyList(const std::vector<std::string>& objects);
// Such a file of one dictionary whose only key is `key` (encoded) and whose value is true.
std::string binaryDictionaryWithKey(const std::string& key);
// A UTF-16 text of one U+0000 as such a key: libplist asserts when it meets one.
inline const std::string nulUTF16Key("\x61\x00\x00", 3);
// Dictionaries whose key or value, in UTF-16 or in ASCII, holds a NUL: none may read.
struct NamedBytes {
    const char* what;
    std::string bytes;
};
std::vector<NamedBytes> propertyListsWithNulTexts();

struct CommandOutput {
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string out;
};
// Runs a command through /bin/sh; for independent checks in tests only.
CommandOutput shell(const std::string& command);
std::string quote(std::string_view text);

inline constexpr uid_t nobody = 65534;

// Ends a helper process this program started (with SIGTERM) and reaps it; nothing for pid <= 0.
void stopChild(pid_t pid);

// Runs `body` in a forked child and returns its exit status (-1 when it did not exit normally;
// 99 when it threw).
int inChild(const std::function<int()>& body);
// The same, after dropping every privilege to the ordinary user `nobody` (98 when that fails).
int asOrdinaryUser(const std::function<int()>& body);
// Runs the current test again in a fresh process of this test program as the ordinary user
// `nobody`, with the environment variable `variable` set to `value`, and expects it to pass: for
// fixtures that root could read whatever their modes say.
void rerunCurrentTestAsNobody(const std::string& variable, const std::string& value);

// In a private mount namespace, with a small tmpfs mounted at `where`; 97 when that cannot be done.
int withMount(const std::string& where, const std::function<int()>& body);

// True when the process may unshare a mount namespace (root in a sandbox that allows it).
bool canUnshareMounts();
// Moves this process into a mount namespace of its own, with its mounts private, before any thread
// starts; false with the reason on the error output.
bool enterOwnMountNamespace();

}  // namespace kiv::test
