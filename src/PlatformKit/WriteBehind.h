// Writes one file from a thread of its own, so the caller (the main thread, mostly) never waits on
// the disk. Each `write` replaces the content still waiting: writes that come close together reach
// the disk as one, the last. Content may be handed over as a function that makes the bytes on the
// writer thread, so the caller need not spend the time to serialize a large file either. The
// write itself is the owner's (an atomic replace, say) and reports its own failures; a throw from
// it, or from making the bytes, is logged here.
//
// The destructor writes what is still waiting before it returns, and so does `flushAll` for every
// writer alive, which runs once more when the process exits normally.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace kiv::platform {

class WriteBehind {
public:
    using Write = std::function<void(const std::string& bytes)>;
    using Make = std::function<std::string()>;

    explicit WriteBehind(Write write);
    ~WriteBehind();
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // Hands the file's next whole content over; returns at once.
    void write(std::string bytes);
    // The same, made on the writer thread; `make` holds what it needs (a snapshot, not a live value).
    void write(Make make);
    // Blocks until every write handed over so far has ended. Not from the write itself.
    void flush();

    // Flushes every writer of the process.
    static void flushAll();

private:
    void run();

    Write write_;
    std::mutex lock_;
    std::condition_variable wake_, ended_;
    Make waiting_;
    std::uint64_t handed_ = 0, written_ = 0;
    bool stopping_ = false;
    std::thread thread_;  // started by the first write
};

}  // namespace kiv::platform
