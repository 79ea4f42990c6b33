/*
 * Carries a log call to the sink the process has installed. Logger::emit packs the call into a
 * record and passes it to the sink held in one shared slot, which is filled with the system sink
 * on first use if none was set. The slot's mutex covers fetching or replacing the pointer but not
 * the write, so several threads may call a sink at once and it must guard its own state.
 */
#include "CleanerCore/Log.h"

#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace kiv {

// Walks the format once, filling each {} with the next argument; inserted text is not scanned
// again. A {} with no argument left vanishes and surplus arguments are dropped: "Moved {} to {}"
// with only "a" gives "Moved a to ".
std::string LogRecord::rendered(bool showPrivate) const {
    std::string out;
    size_t next = 0, i = 0;
    while (i < format.size()) {
        if (format.compare(i, 2, "{}") == 0) {
            if (next < args.size()) {
                const auto& a = args[next++];
                out += (a.isPrivate && !showPrivate) ? "<private>" : a.text;
            }
            i += 2;
        } else {
            out += format[i++];
        }
    }
    return out;
}

namespace {

const char* levelName(LogLevel l) {
    switch (l) {
        case LogLevel::debug: return "debug";
        case LogLevel::info: return "info";
        case LogLevel::notice: return "notice";
        case LogLevel::error: return "error";
        case LogLevel::fault: return "fault";
    }
    return "";
}

int syslogPriority(LogLevel l) {
    switch (l) {
        case LogLevel::debug: return LOG_DEBUG;
        case LogLevel::info: return LOG_INFO;
        case LogLevel::notice: return LOG_NOTICE;
        case LogLevel::error: return LOG_ERR;
        case LogLevel::fault: return LOG_CRIT;
    }
    return LOG_NOTICE;
}

class SyslogSink : public LogSink {
public:
    SyslogSink() { openlog(std::string(Log::subsystem).c_str(), LOG_PID, LOG_USER); }
    void write(const LogRecord& r) override {
        std::string category(r.category);
        // The message is passed as an argument and not as the format, so a percent sign in it is
        // printed as it stands.
        syslog(syslogPriority(r.level), "[%s] %s", category.c_str(), r.rendered().c_str());
    }
};

class StderrSink : public LogSink {
public:
    void write(const LogRecord& r) override {
        std::string line = std::string(Log::subsystem) + "[" + std::string(r.category) + "] " + levelName(r.level) +
                           ": " + r.rendered() + "\n";
        // The line is built before the lock and written in one call under it, so lines from
        // different threads do not mix.
        std::lock_guard<std::mutex> g(lock_);
        std::fwrite(line.data(), 1, line.size(), stderr);
    }

private:
    std::mutex lock_;
};

class SilentSink : public LogSink {
public:
    void write(const LogRecord&) override {}
};

// Never destroyed: a thread still finishing while the process exits may log.
std::mutex& sinkLock() {
    static auto* m = new std::mutex;
    return *m;
}
std::shared_ptr<LogSink>& sinkSlot() {
    static auto* s = new std::shared_ptr<LogSink>;
    return *s;
}

bool hasSystemLogSocket() {
    struct stat st{};
    return ::stat("/dev/log", &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

std::shared_ptr<LogSink> makeSystemLogSink() {
    if (hasSystemLogSocket()) return std::make_shared<SyslogSink>();
    return std::make_shared<StderrSink>();
}

std::shared_ptr<LogSink> makeSyslogOnlySink() {
    if (hasSystemLogSocket()) return std::make_shared<SyslogSink>();
    return std::make_shared<SilentSink>();
}

std::shared_ptr<LogSink> makeSilentLogSink() { return std::make_shared<SilentSink>(); }

namespace Log {
void setSink(std::shared_ptr<LogSink> s) {
    std::lock_guard<std::mutex> g(sinkLock());
    sinkSlot() = std::move(s);
}
std::shared_ptr<LogSink> sink() {
    std::lock_guard<std::mutex> g(sinkLock());
    // Setting a null sink brings the default back here. The returned shared pointer keeps a sink
    // alive for a caller still writing when another replaces it.
    if (!sinkSlot()) sinkSlot() = makeSystemLogSink();
    return sinkSlot();
}
}  // namespace Log

void Logger::emit(LogLevel level, std::string format, std::vector<LogArg> args) const {
    Log::sink()->write(LogRecord{category_, level, std::move(format), std::move(args)});
}

void CapturingLogSink::write(const LogRecord& record) {
    std::lock_guard<std::mutex> g(lock_);
    records_.push_back(record);
}

std::vector<LogRecord> CapturingLogSink::records() const {
    std::lock_guard<std::mutex> g(lock_);
    return records_;
}

std::vector<std::string> CapturingLogSink::lines() const {
    std::vector<std::string> out;
    // records() takes the lock and returns a copy; holding the lock here as well would deadlock.
    for (const auto& r : records()) out.push_back("[" + std::string(r.category) + "] " + r.rendered());
    return out;
}

ScopedLogCapture::ScopedLogCapture() : sink_(std::make_shared<CapturingLogSink>()), previous_(Log::sink()) {
    Log::setSink(sink_);
}
// Nested captures must end in reverse order, or one that has ended could be installed again.
ScopedLogCapture::~ScopedLogCapture() { Log::setSink(previous_); }

}  // namespace kiv
