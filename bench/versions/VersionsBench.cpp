// kiv-bench-versions make <home>   writes <home>/Documents: 200,000 entries five levels deep, of
//                                  which fewer than 4,000 files pass the extension and date tests
// kiv-bench-versions scan <home>   runs the versions finder over it with a store that has no
//                                  versions, and prints how many documents it asked about
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "JunkEngine/DocumentVersions.h"

namespace {

using namespace kiv;

constexpr int fanOut = 10;         // folders per folder down to level 4
constexpr int totalEntries = 200000;
constexpr double recentShare = 0.05;  // of the document-named files, changed in the last two years

int make(const std::string& home) {
    std::mt19937 random(1);
    const char* documentExts[] = {"pages", "txt", "md", "PDF", "docx", "png", "jpg", "heic"};
    const char* otherExts[] = {"doc", "zip", "c", "h", "json", "log", "dat", "", "o", "mp3"};
    const double now = static_cast<double>(::time(nullptr));
    const double old = now - 3 * 365 * 86400.0, recent = now - 30 * 86400.0;
    std::string docs = home + "/Documents";
    ::mkdir(home.c_str(), 0755);
    ::mkdir(docs.c_str(), 0755);
    ::mkdir((home + "/Desktop").c_str(), 0755);
    int entries = 0, passing = 0;
    std::vector<std::string> leaves;
    // Folders of levels 1 to 4 (11,110 of them), then files spread over the level-4 folders.
    std::vector<std::string> level{docs};
    for (int depth = 1; depth <= 4; ++depth) {
        std::vector<std::string> next;
        for (const std::string& parent : level)
            for (int i = 0; i < fanOut; ++i) {
                std::string dir = parent + "/" + (i == 0 && depth == 2 ? ".hidden" : "d" + std::to_string(i));
                ::mkdir(dir.c_str(), 0755);
                ++entries;
                next.push_back(dir);
            }
        level = std::move(next);
    }
    std::uniform_int_distribution<std::size_t> pick(0, level.size() - 1);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int n = 0; entries < totalEntries; ++n, ++entries) {
        bool document = unit(random) < 0.4;
        const char* ext = document ? documentExts[n % 8] : otherExts[n % 10];
        std::string path = level[pick(random)] + "/f" + std::to_string(n) + (*ext ? std::string(".") + ext : "");
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            std::perror(path.c_str());
            return 1;
        }
        ::close(fd);
        bool fresh = document && unit(random) < recentShare;
        double t = fresh ? recent : old;
        struct timespec times[2] = {{static_cast<time_t>(t), 0}, {static_cast<time_t>(t), 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
        if (fresh && path.find("/.hidden") == std::string::npos) ++passing;
    }
    // Folders keep old dates too, so only the files pass.
    for (const std::string& dir : level) {
        struct timespec times[2] = {{static_cast<time_t>(old), 0}, {static_cast<time_t>(old), 0}};
        ::utimensat(AT_FDCWD, dir.c_str(), times, 0);
    }
    std::printf("%d entries, %d passing\n", entries, passing);
    return 0;
}

int scan(const std::string& home) {
    platform::FakeDocumentVersions store;
    ScanContext context{Locations(home, "/", ::getuid()), true, {}, {}, {}};
    std::vector<ScanItem> items = documentversions::find(context, store);
    std::printf("%zu asked, %zu items\n", store.asked().size(), items.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "make") == 0) return make(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "scan") == 0) return scan(argv[2]);
    std::fprintf(stderr, "usage: kiv-bench-versions make|scan <home>\n");
    return 2;
}
