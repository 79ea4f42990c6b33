// Counts the calls to malloc, calloc and realloc of a whole process and prints the number to
// standard error when it exits: LD_PRELOAD it in front of the walker's timing program.
#include <atomic>
#include <cstddef>
#include <cstdio>

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
}

namespace {
std::atomic<long> calls{0};

struct Report {
    ~Report() { std::fprintf(stderr, "malloc calls: %ld\n", calls.load()); }
} report;
}  // namespace

extern "C" {

void* malloc(std::size_t n) {
    calls.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
void* calloc(std::size_t count, std::size_t size) {
    calls.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t n) {
    calls.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}

}  // extern "C"
