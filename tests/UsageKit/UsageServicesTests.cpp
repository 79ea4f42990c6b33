// The usage reporting as the object graph puts it together, against a real HTTPS server on
// loopback: batches reach the service's path, refusals are told from failures worth another try,
// and with the setting off nothing reaches the server at all.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

#include "CleanerCore/Log.h"
#include "PlatformKit/UserDefaults.h"
#include "TestSupport/HttpsTestServer.h"
#include "TestSupport/ManualScheduler.h"
#include "TestSupport/TestSupport.h"
#include "UsageKit/UsageServices.h"

namespace kiv {
namespace {

// Each test gets a fresh set of parts: a clock that moves only by hand, settings kept in memory,
// temporary folders and a local HTTPS server that writes down what it receives. make() builds the
// services from these parts. A test then records events and advances the scheduler, and settle()
// waits for the sending to end before requests() or the recorder's queue is looked at. The
// settings store stays in the test's hands, so a test can switch sharing while the recorder lives.
// The last test leaves the recorder out and calls the sender directly with a batch of its own.
class UsageServicesTest : public ::testing::Test {
protected:
    UsageServicesTest() {
        test::makeDirs(support_.path());
        test::makeDirs(bundle_ + "/Contents");
        // Written before make() gets the bundle's path, since the version and build in a sent
        // batch are expected to be these two values.
        platform::writePropertyListAtomically(
            bundle_ + "/Contents/Info.plist",
            platform::PropertyList::Dictionary{{"CFBundleShortVersionString", "3.1"}, {"CFBundleVersion", "310"}});
    }

    std::shared_ptr<const HTTPTransport> transport() const {
        HttpSettings settings = URLSessionTransport::sessionSettings();
        // The server's certificate comes from its own authority, so without this file the TLS
        // handshake would fail and no request would arrive.
        settings.trustedCertificates = server_.caFile();
        return std::make_shared<URLSessionTransport>(settings);
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(server_.port()); }

    UsageServices make() {
        UsageServiceParts parts;
        parts.supportFolder = support_.path();
        parts.bundlePath = bundle_;
        parts.mainScheduler = scheduler_;
        parts.languages = std::make_shared<platform::FakePreferredLanguages>(std::vector<std::string>{"fr-CA"});
        parts.now = scheduler_->clock();
        parts.config = AccountConfig{{host()}};
        parts.transport = transport();
        return makeUsageServices(parts, settings_);
    }
    // The sending uses a real connection, so its end does not follow from the manual clock; each
    // turn waits for work posted back to the scheduler. A failed assertion leaves only this
    // function, and the test's later checks still run.
    void settle(UsageRecorder& r) {
        while (r.isSending()) ASSERT_TRUE(scheduler_->awaitPost());
    }
    // The server's file holds one JSON object per line. If no request ever came there is no file,
    // the stream does not open and the result is empty.
    std::vector<Json> requests() const {
        std::vector<Json> out;
        std::ifstream in(server_.apiRequestsFile());
        for (std::string line; std::getline(in, line);) out.push_back(Json::parse(line));
        return out;
    }

    ScopedLogCapture log_;
    test::HttpsTestServer server_;
    test::TempDir support_{"kiv-support"};
    test::TempDir apps_{"kiv-apps"};
    // Built from apps_, which must stay declared above it because members are initialised in order
    // of declaration.
    std::string bundle_ = apps_ / "Kiv Tidewell.app";
    SettingsStore settings_{std::make_shared<platform::InMemoryUserDefaults>(),
                            std::make_shared<platform::FakePreferredLanguages>(std::vector<std::string>{})};
    std::shared_ptr<test::ManualScheduler> scheduler_ = std::make_shared<test::ManualScheduler>();
};

TEST_F(UsageServicesTest, ABatchReachesTheServiceAsJSON) {
    auto services = make();
    auto& recorder = *services.usageRecorder;
    recorder.record(UsageEvent::Name::appOpened, {.source = "new", .first = true});
    recorder.record(UsageEvent::Name::cleanCompleted, {.area = "cleanup", .mb = UsageEvent::megabytes(5'400'000), .items = 9});
    // Twenty seconds are enough for the waiting events to go out, and both go in one request.
    scheduler_->advance(Seconds(20));
    settle(recorder);

    const auto sent = requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["method"], "POST");
    EXPECT_EQ(sent[0]["path"], "/api/app-usage/events");
    // The recorded request holds the body as a string, so it takes a second parse to reach the
    // batch.
    const Json batch = Json::parse(sent[0]["body"].get<std::string>());
    EXPECT_EQ(batch["app"], "KIVCLEAN");
    EXPECT_EQ(batch["installId"], recorder.installID());
    EXPECT_EQ(batch["version"], "3.1");
    EXPECT_EQ(batch["build"], "310");
    EXPECT_EQ(batch["locale"], "fr-CA");
    EXPECT_EQ(batch["os"], currentOSVersion());
    EXPECT_EQ(batch["events"].size(), 2u);
    // The whole object is compared, so a field that was not set, such as source, must be missing
    // from the JSON. The time is that of recording, 20 seconds before the clock's present reading,
    // and 5,400,000 bytes appear as the whole number 5.
    EXPECT_EQ(batch["events"][1], (Json{{"name", "clean_completed"}, {"at", usageTimestamp(scheduler_->now() - Seconds(20))},
                                        {"area", "cleanup"}, {"mb", 5}, {"items", 9}}));
    EXPECT_TRUE(recorder.queued().empty());
}

TEST_F(UsageServicesTest, WithTheSettingOffNothingReachesTheServer) {
    // Switched off before the services exist, so this half covers a recorder that starts disabled;
    // the second half switches a living one.
    settings_.shareUsage.set(false);
    auto services = make();
    auto& recorder = *services.usageRecorder;
    EXPECT_FALSE(recorder.isEnabled());
    recorder.record(UsageEvent::Name::appOpened, {.source = "new", .first = true});
    recorder.tick();
    scheduler_->advance(Seconds(3600));
    recorder.sendNow();
    // Nothing may be kept on disk either, or the events could be sent once the setting came back
    // on.
    EXPECT_FALSE(test::exists(support_ / "usage.json"));

    // The recorder follows the setting both ways; turned off during a wait, its counts go.
    settings_.shareUsage.set(true);
    EXPECT_TRUE(recorder.isEnabled());
    recorder.record(UsageEvent::Name::areaOpened, {.area = "files"});
    // Shorter than the 20 seconds after which the first test sees its batch sent, so the event is
    // still queued when the setting goes off.
    scheduler_->advance(Seconds(10));
    settings_.shareUsage.set(false);
    EXPECT_TRUE(recorder.queued().empty());
    recorder.record(UsageEvent::Name::areaOpened, {.area = "speed"});
    scheduler_->advance(Seconds(3600));
    settle(recorder);
    // The file would hold requests from any point of the test, so its absence also covers the
    // event recorded while sharing was on.
    EXPECT_FALSE(test::exists(server_.apiRequestsFile()));
}

// A loopback port that nothing listens on.
std::string closedHost() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, which lets the system pick a free one at bind; getsockname then writes
    // the chosen port back here, and closing the socket leaves it without a listener.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(s, reinterpret_cast<sockaddr*>(&address), length);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(s);
    return "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

TEST_F(UsageServicesTest, OnlyAClientErrorThatWillNotPassIsARefusal) {
    const auto sender = makeUsageSender(std::make_shared<AccountAPI>(AccountConfig{{host()}}, transport()));
    const auto unanswered = makeUsageSender(std::make_shared<AccountAPI>(AccountConfig{{closedHost()}}, transport()));
    const UsageBatch batch{"KIVCLEAN", "B", "I", {"1", "1", "12.0", "x86_64", "en"},
                           {UsageEvent(UsageEvent::Name::appHeartbeat, scheduler_->now())}};
    struct Case {
        int status;  // 0: no server listens
        std::optional<long> refused;                  // UsageSendError with this status
        std::optional<AccountError::Kind> passedOn;  // else the AccountError of this kind
    };
    // A 4xx status is a refusal, with 499 as the upper edge, except 408 and 429, which come
    // through as server errors. The 5xx rows and the closed port both count as offline. The 204
    // row expects neither exception.
    const std::vector<Case> cases = {
        {204, {}, {}},
        {400, 400, {}},
        {404, 404, {}},
        {422, 422, {}},
        {499, 499, {}},
        {408, {}, AccountError::Kind::server},
        {429, {}, AccountError::Kind::server},
        {500, {}, AccountError::Kind::offline},
        {503, {}, AccountError::Kind::offline},
        {0, {}, AccountError::Kind::offline},
    };
    for (const auto& c : cases) {
        // Rewritten before each request so that the server answers with this row's status; the row
        // with status 0 goes to the closed port and never meets it.
        test::writeFile(server_.apiAnswerFile(), Json{{"status", c.status}, {"body", ""}}.dump());
        std::optional<long> refused;
        std::optional<AccountError::Kind> passedOn;
        try {
            (c.status ? sender : unanswered)(batch);
        } catch (const UsageSendError& e) {
            refused = e.status();
        } catch (const AccountError& e) {
            passedOn = e.kind();
        }
        // Both optionals are compared on every row, so an error of the wrong type fails twice:
        // once for the value it set and once for the one left empty.
        EXPECT_EQ(refused, c.refused) << c.status;
        EXPECT_EQ(passedOn, c.passedOn) << c.status;
    }
}

}  // namespace
}  // namespace kiv
