// The system's logging categories under one subsystem text. Arguments are public unless wrapped in
// priv(), which the shipped sinks show as "<private>". Each program chooses its sink: the root
// helper tool installs the silent one.
#pragma once

#include <memory>
#include <mutex>
#include <type_traits>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

enum class LogLevel { debug, info, notice, error, fault };

struct LogArg {
    std::string text;
    bool isPrivate = false;
};
inline LogArg priv(std::string text) { return {std::move(text), true}; }

struct LogRecord {
    std::string_view category;
    LogLevel level;
    std::string format;  // "{}" marks each argument
    std::vector<LogArg> args;

    std::string rendered(bool showPrivate = false) const;
};

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(const LogRecord& record) = 0;
};

// syslog when the system log socket exists, standard error otherwise.
std::shared_ptr<LogSink> makeSystemLogSink();
// syslog when the system log socket exists, otherwise nothing: for a program whose standard error
// belongs to the process that started it.
std::shared_ptr<LogSink> makeSyslogOnlySink();
std::shared_ptr<LogSink> makeSilentLogSink();

class Logger {
public:
    constexpr explicit Logger(std::string_view category) : category_(category) {}
    std::string_view category() const { return category_; }

    template <typename... A>
    void debug(std::string format, A&&... args) const { emit(LogLevel::debug, std::move(format), {arg(std::forward<A>(args))...}); }
    template <typename... A>
    void info(std::string format, A&&... args) const { emit(LogLevel::info, std::move(format), {arg(std::forward<A>(args))...}); }
    template <typename... A>
    void notice(std::string format, A&&... args) const { emit(LogLevel::notice, std::move(format), {arg(std::forward<A>(args))...}); }
    template <typename... A>
    void error(std::string format, A&&... args) const { emit(LogLevel::error, std::move(format), {arg(std::forward<A>(args))...}); }
    template <typename... A>
    void fault(std::string format, A&&... args) const { emit(LogLevel::fault, std::move(format), {arg(std::forward<A>(args))...}); }

private:
    static LogArg arg(LogArg a) { return a; }
    static LogArg arg(std::string_view s) { return {std::string(s), false}; }
    static LogArg arg(const char* s) { return {s, false}; }
    static LogArg arg(const std::string& s) { return {s, false}; }
    template <typename N>
        requires std::is_arithmetic_v<std::decay_t<N>>
    static LogArg arg(N n) { return {std::to_string(n), false}; }
    void emit(LogLevel level, std::string format, std::vector<LogArg> args) const;

    std::string_view category_;
};

namespace Log {
inline constexpr std::string_view subsystem = "com.kiv.tidewell.mac";
inline constexpr Logger scan{"scan"};
inline constexpr Logger clean{"clean"};
inline constexpr Logger privileged{"privileged"};
inline constexpr Logger rules{"rules"};
inline constexpr Logger app{"app"};
inline constexpr Logger monitor{"monitor"};
inline constexpr Logger storage{"storage"};

// The process-wide sink; the system log sink until a program sets another.
void setSink(std::shared_ptr<LogSink> sink);
std::shared_ptr<LogSink> sink();
}  // namespace Log

// Collects records for tests; installs itself for its lifetime and restores the previous sink.
class CapturingLogSink : public LogSink {
public:
    void write(const LogRecord& record) override;
    std::vector<LogRecord> records() const;
    // Rendered as a user of the log would see them, "[category] message".
    std::vector<std::string> lines() const;

private:
    mutable std::mutex lock_;
    std::vector<LogRecord> records_;
};

class ScopedLogCapture {
public:
    ScopedLogCapture();
    ~ScopedLogCapture();
    CapturingLogSink& sink() { return *sink_; }

private:
    std::shared_ptr<CapturingLogSink> sink_;
    std::shared_ptr<LogSink> previous_;
};

}  // namespace kiv
