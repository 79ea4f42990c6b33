// Makes a benchmark tree: many small folders several levels deep, plus a few huge folders that one
// walker thread must read alone. Usage: kiv-walk-make-tree ROOT [SMALL_FOLDERS] [HUGE_FOLDERS] [HUGE_SIZE]
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

void touch(const std::string& path, int bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    static const char data[4096] = {};
    if (bytes > 0 && ::write(fd, data, static_cast<std::size_t>(bytes)) != bytes) std::exit(1);
    ::close(fd);
}

void dir(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s ROOT [SMALL_FOLDERS] [HUGE_FOLDERS] [HUGE_SIZE]\n", argv[0]);
        return 64;
    }
    std::string root = argv[1];
    const int small = argc > 2 ? std::atoi(argv[2]) : 30000;
    const int huge = argc > 3 ? std::atoi(argv[3]) : 4;
    const int hugeSize = argc > 4 ? std::atoi(argv[4]) : 100000;
    dir(root);
    dir(root + "/small");
    for (int h = 0; h < huge; ++h) dir(root + "/huge" + std::to_string(h));
    // Small folders: three levels of 32 fan-out, 20 entries each (files, a few with data, and a
    // link now and then).
    const int fan = 32;
    std::vector<std::thread> workers;
    const int jobs = 15;
    for (int j = 0; j < jobs; ++j) {
        workers.emplace_back([&, j] {
            for (int i = j; i < small; i += jobs) {
                std::string a = root + "/small/a" + std::to_string(i / (fan * fan));
                std::string b = a + "/b" + std::to_string(i / fan % fan);
                std::string c = b + "/c" + std::to_string(i % fan);
                ::mkdir(a.c_str(), 0755);
                ::mkdir(b.c_str(), 0755);
                dir(c);
                for (int f = 0; f < 20; ++f) {
                    std::string p = c + "/file-" + std::to_string(f) + ".dat";
                    if (f == 19 && i % 5 == 0) {
                        if (::symlink("file-0.dat", p.c_str()) != 0) std::exit(1);
                    } else {
                        touch(p, f == 0 ? 100 + i % 4000 : 0);
                    }
                }
            }
        });
        // Huge folders are filled in parallel with the small ones.
    }
    for (int h = 0; h < huge; ++h) {
        workers.emplace_back([&, h] {
            std::string d = root + "/huge" + std::to_string(h);
            for (int f = 0; f < hugeSize; ++f) touch(d + "/entry-" + std::to_string(f), f % 100 == 0 ? 512 : 0);
        });
    }
    for (auto& w : workers) w.join();
    return 0;
}
