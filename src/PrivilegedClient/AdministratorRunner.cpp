/*
 * Carries out a batch of privileged operations by turning it into one shell script, running that
 * as root and decoding what the script prints. The run first checks the tool, then waits for its
 * turn in a process-wide queue, and only then touches the staging folder or asks for the password.
 * The script reports its own failures through exit statuses 70 to 72, which the run turns into
 * exceptions together with refused or unreadable answers. The turn is tied to scope, so a return
 * and a throw both let the next run start.
 */
#include "PrivilegedClient/AdministratorRunner.h"

#include <sys/stat.h>
#include <unistd.h>


#include "CleanerCore/Log.h"
#include "PrivilegedClient/TrashStaging.h"
#include "PrivilegedProtocol/PrivilegedCodec.h"
#include "PrivilegedProtocol/PrivilegedError.h"
#include "kiv/ToolDigest.h"

namespace kiv {

AdministratorQueue& AdministratorQueue::shared() {
    static AdministratorQueue queue;
    return queue;
}

// Takes a number and waits until it is served, which keeps the order of arrival that a plain mutex
// does not promise. Both counters start at 0, so the first caller gets 0 and goes straight on; the
// second gets 1 and waits until the first Turn is destroyed. A thread that asks for a second turn
// while holding one waits for ever.
AdministratorQueue::Turn::Turn(AdministratorQueue& queue) : queue_(queue) {
    std::unique_lock lock(queue_.lock_);
    std::uint64_t ticket = queue_.nextTicket_++;
    queue_.changed_.wait(lock, [&] { return queue_.serving_ == ticket; });
}

AdministratorQueue::Turn::~Turn() {
    {
        std::lock_guard lock(queue_.lock_);
        ++queue_.serving_;
    }
    // Wakes all waiters because they share one condition variable: a single wake-up could reach a
    // thread with a later number, which would sleep again while the right one never woke.
    queue_.changed_.notify_all();
}

AdministratorRunner::AdministratorRunner(std::string toolPath, std::string requirement, std::string toolSHA256,
                                         std::string home, std::shared_ptr<OwnTrashMoves> trashMoves,
                                         std::shared_ptr<platform::Elevator> elevator, std::shared_ptr<platform::Trash> trash,
                                         Clock clock, ScriptTools tools)
    : toolPath_(std::move(toolPath)),
      requirement_(std::move(requirement)),
      toolSHA256_(std::move(toolSHA256)),
      home_(std::move(home)),
      trashMoves_(std::move(trashMoves)),
      elevator_(std::move(elevator)),
      trash_(std::move(trash)),
      clock_(std::move(clock)),
      tools_(std::move(tools)) {}

std::string_view AdministratorRunner::builtToolSHA256() { return BuiltTool::sha256; }

// The shell expands nothing between single quotes, so only the quote itself needs care: it closes
// the word, adds an escaped quote and opens the word again. The text it's becomes 'it'\''s'.
std::string AdministratorRunner::quote(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += "'";
    return out;
}

namespace {
// A fixed tool path stays bare, as the script has always spelt it; anything else is quoted.
std::string word(const std::string& text) {
    // Empty text counts as not plain and becomes '', since a bare empty word would vanish from the
    // command.
    bool plain = !text.empty();
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
              c == '_' || c == '-'))
            plain = false;
    return plain ? text : AdministratorRunner::quote(text);
}
}  // namespace

// Status 70 means no private folder, 71 a copy that failed, was too long or could not be made
// executable, and 72 a digest that differs. Otherwise the status is the tool's own, as it runs
// last. The digest is taken from the copy that is then run, so a later change at toolPath has no
// effect. The block count is 64 MiB / 65536 + 1 = 1025, one block past the limit, so an oversized
// tool shows up as too long.
std::string AdministratorRunner::shellCommand(const std::string& toolPath, const std::string& toolSHA256,
                                              const std::string& payload, const ScriptTools& tools) {
    // Double quotes let the shell fill in $d when the command runs and keep the spaces of the file
    // name inside one word.
    const std::string copy = "\"$d/" + std::string(copyName) + "\"";
    // sha256sum reads "<digest>  <file>" lines from standard input; the file name runs to the line's end.
    return "umask 077; "
           "d=$(" + word(tools.mktemp) + " -d " + word(tools.temporaryFolder + "/kiv-cleaner.XXXXXXXX") + ") || exit 70; "
           "trap " + quote(word(tools.rm) + " -rf \"$d\"") + " EXIT; " +
           // Root copies at most the limit and one byte more, within a time bound, whatever the
           // path names meanwhile (a huge sparse file, /dev/zero, a FIFO); the copy made under
           // umask 077 must be made executable, or its run would end with 126.
           word(tools.timeout) + " " + std::to_string(tools.copySeconds) + " " + word(tools.dd) + " if=" + quote(toolPath) +
           " of=" + copy + " bs=65536 count=" + std::to_string(maxToolBytes / 65536 + 1) +
           " iflag=fullblock status=none && [ \"$(" + word(tools.wc) + " -c <" + copy + ")\" -le " +
           std::to_string(maxToolBytes) + " ] && " + word(tools.chmod) + " 700 " + copy + " || exit 71; "
           "printf '%s  %s\\n' " + quote(toolSHA256) + " " + copy + " | " + word(tools.sha256sum) +
           " -c --status - >/dev/null 2>&1 || exit 72; " +
           copy + " " + quote(payload);
}

PrivilegedResponse AdministratorRunner::run(const PrivilegedRequest& request, const std::string& prompt) {
    struct stat st{};
    // Done before queueing, so a missing tool fails at once, with no wait and no password prompt.
    if (::stat(toolPath_.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(toolPath_.c_str(), X_OK) != 0)
        throw PrivilegedError::toolMissing();

    // The object needs a name: an unnamed Turn would be destroyed at the end of this statement and
    // give the turn away at once.
    AdministratorQueue::Turn turn(AdministratorQueue::shared());
    auto trashItem = TrashStaging::movingToTrash(trashMoves_, trash_, clock_);
    if (TrashStaging::isNeeded(request)) {
        // Sweeping under the held turn, before anything of this request is staged, means that what
        // it finds belongs to no run in progress in this process.
        TrashStaging::sweep(home_, trashItem);
        try {
            TrashStaging::prepare(home_);
        } catch (const std::exception& e) {
            Log::privileged.error("Staging folder not made: {}", e.what());
            throw PrivilegedError::failed(-1, "Kiv Tidewell could not make its folder for items on their way to the Trash.");
        }
    }

    std::string payload = PrivilegedCodec::encode(request);
    std::string script = shellCommand(toolPath_, toolSHA256_, payload, tools_);
    // The script travels as one argument of "sh -c", which the kernel caps below the codec's limit.
    if (script.size() + 1 > platform::maxSingleArgumentBytes) throw PrivilegedError::tooLarge();

    Log::privileged.notice("Asking for an administrator password: {} operations", request.operations.size());
    auto ran = elevator_->runAsAdministrator(script, prompt);
    using Outcome = platform::ElevatedRun::Outcome;
    switch (ran.outcome) {
    case Outcome::couldNotStart:
        throw PrivilegedError::failed(-1, "The administrator request could not be prepared.");
    case Outcome::dismissed:
        Log::privileged.error("Administrator task ended with {}", ran.status);
        throw PrivilegedError::cancelled();
    // Shares the path of a finished run and is turned into a failure with its status just below.
    case Outcome::notAuthorized:
    case Outcome::finished:
        break;
    }
    if (ran.outcome != Outcome::finished || ran.status != 0) {
        Log::privileged.error("Administrator task ended with {}", ran.status);
        // Only a script that really ran can mean a digest mismatch by 72; the same number with
        // another outcome is an ordinary failure.
        if (ran.outcome == Outcome::finished && ran.status == 72) throw PrivilegedError::rejected(ran.errorOutput);
        throw PrivilegedError::failed(ran.status, "");
    }
    // Tested even after status 0, because a cut answer could lack the results of operations that
    // were carried out.
    if (ran.outputTruncated) throw PrivilegedError::badResponse();

    PrivilegedResponse response;
    try {
        response = PrivilegedCodec::decodeResponse(ran.output);
    } catch (const std::exception&) {
        throw PrivilegedError::badResponse();
    }
    // Called for each decoded response, whether or not staging was prepared above, and completed
    // before the turn is released.
    return TrashStaging::finish(std::move(response), home_, trashItem);
}

}  // namespace kiv
