// The in-place installer end to end: real archives and images made by zip, tar and xorriso, keys
// and signatures made by openssl, downloads from a real HTTPS server on loopback, the real tools
// behind the platform's ditto and hdiutil, and the real Trash of a fixture home.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>

#include "NetworkingKit/Fetch.h"
#include "PlatformKit/PropertyList.h"
#include "PlatformKit/ToolRunner.h"
#include "PrivilegedProtocol/Base64.h"
#include "TestSupport/HttpsTestServer.h"
#include "UpdatesEngine/InPlaceInstaller.h"

namespace kiv {

// Outcomes print as their sentence when a check fails.
void PrintTo(const InPlaceInstaller::Installed& o, std::ostream* os) { *os << "installed " << o.version; }
// GoogleTest finds PrintTo through the namespace of the argument's type, so both overloads have to
// stand in kiv itself and not in the unnamed namespace below.
void PrintTo(const InPlaceInstaller::Failed& o, std::ostream* os) { *os << "failed: " << o.sentence; }

namespace {

using platform::PropertyList;
using Outcome = InPlaceInstaller::Outcome;
using Failed = InPlaceInstaller::Failed;
using Installed = InPlaceInstaller::Installed;
using Call = std::pair<std::string, std::vector<std::string>>;

const char* const appID = "com.example.foo";
const char* const team = "TEAM123";

// The defaults describe an acceptable update: build 200 over the installed 100, with the same
// identifier and team. Tests override members by position, as in {"200", "2.0", appID,
// "OTHERTEAM"}, so their order here matters.
struct Bundle {
    std::string build = "200";
    std::string shortVersion = "2.0";
    std::string id = appID;
    std::optional<std::string> teamID = team;
};

// Writes an app bundle: its Info.plist, a program, a link inside it and, when signed, the team the
// fake code signing reads.
void writeBundle(const std::string& path, const Bundle& b) {
    // The path must not hold a bundle yet: creating the link below throws when it already exists,
    // which is why tests that write the app again remove it first.
    PropertyList::Dictionary info{{"CFBundleIdentifier", b.id},
                                  {"CFBundleVersion", b.build},
                                  {"CFBundleShortVersionString", b.shortVersion},
                                  {"CFBundleExecutable", "Foo"}};
    test::writeFile(path + "/Contents/Info.plist", PropertyList(info).toXML());
    // The build number is in the program text too, so a test can tell which copy's files it is
    // looking at without trusting Info.plist alone.
    test::writeFile(path + "/Contents/MacOS/Foo", "build " + b.build + "\n", 0755);
    // The target is relative, so the link still points inside the bundle after it is packed,
    // unpacked and moved. Tests read it back to see that links survive as links.
    std::filesystem::create_directory_symlink("MacOS", path + "/Contents/Current");
    if (b.teamID) test::writeFile(path + "/Contents/_CodeSignature/team", *b.teamID);
}

// Gives "" when the property list cannot be read or has no build, so a missing app shows up as a
// failed comparison with "100" or "200".
std::string buildAt(const std::string& app) {
    auto info = platform::readPropertyList(app + "/Contents/Info.plist");
    const std::string* build = info ? info->text("CFBundleVersion") : nullptr;
    return build ? *build : "";
}

// ASSERT_EQ needs a function returning void, and it leaves only this function: the caller goes on,
// with the test already marked as failed. Errors are joined to the output so the failure message
// shows what the tool said.
void run(const std::string& command) {
    const auto out = test::shell(command + " 2>&1");
    ASSERT_EQ(out.status, 0) << command << "\n" << out.out;
}

// Each test starts with build 100 installed in a temporary home, an HTTPS server with an empty or
// self-filled folder, and a key pair. The usual path is publish() to put an archive on the server,
// signedUpdate() to describe it as a feed would, install() to run it, and then the checks on the
// app, the Trash and the work folder.
class InstallerTest : public ::testing::Test {
protected:
    // The session's settings need the server's certificate file, so server_ has to be declared
    // before session_: members are constructed in order of declaration, whatever this list says.
    InstallerTest()
        : session_([this] {
              HttpSettings settings = Fetch::sessionSettings();
              // The server's certificate is not issued by a public authority; without its file
              // among the trusted ones the downloads would fail at the TLS handshake.
              settings.trustedCertificates = server_.caFile();
              return settings;
          }()) {
        run("openssl genpkey -algorithm ed25519 -out " + test::quote(keys_ / "key.pem"));
        // A second real key, so a test can offer a well-formed signature that simply belongs to
        // someone else.
        run("openssl genpkey -algorithm ed25519 -out " + test::quote(keys_ / "other.pem"));
        run("openssl pkey -in " + test::quote(keys_ / "key.pem") + " -pubout -outform DER -out " +
            test::quote(keys_ / "pub.der"));
        const std::string der = test::readFile(keys_ / "pub.der");
        // The DER form of an Ed25519 public key is 44 bytes: a 12-byte header and then the 32
        // bytes of the key, which are what the feed side works with.
        publicKey_ = der.substr(der.size() - 32);
        writeBundle(appPath(), {"100", "1.0"});
    }

    std::string appPath() const { return home_ / "Applications/Foo.app"; }

    // Takes the work folder, the Trash and the signing check as they stand at the call, so a test
    // can replace them before install(). The closures hold this fixture and read running_,
    // spctlStatus_ and the download flag when they are invoked.
    InPlaceInstaller installer() {
        auto tools = platform::makeToolRunner();
        return InPlaceInstaller(
            workFolder_,
            [this, tools](const std::string& tool, const std::vector<std::string>& arguments) {
                {
                    // The lock covers the recording and not the tool's run, so calls() is not held
                    // up by a long unpacking.
                    std::lock_guard<std::mutex> g(lock_);
                    calls_.push_back({tool, arguments});
                }
                // A status other than 0 plays Gatekeeper's refusal without running anything; the
                // call is already recorded by then. Other calls go on to the platform's tool
                // runner.
                if (tool == "/usr/sbin/spctl" && spctlStatus_ != 0) return Shell::Output(spctlStatus_, "rejected\n");
                return tools(tool, arguments);
            },
            [this](const std::string& url, const std::string& file, std::int64_t maxBytes) {
                // Pins the limit the installer passes with each download, 4,000,000,000 bytes. It
                // does not fit in 32 bits, hence the 64-bit parameter.
                EXPECT_EQ(maxBytes, 4'000'000'000);
                Fetch::download(session_, url, file, maxBytes);
                // Set once the file has arrived, so the installer's first look at the running
                // state has passed and only a later one can notice.
                if (startDuringDownload_) running_ = true;
            },
            [this](const std::string& id) {
                EXPECT_EQ(id, appID);
                return running_.load();
            },
            {trash_, signing_, AppReader()});
    }

    // Packs a staging folder into the server's files folder under `name`, by the name's ending.
    void pack(const std::string& staging, const std::string& name) {
        const std::string out = test::quote(server_.filesFolder() + "/" + name);
        // The content of the staging folder is packed, not the folder itself, so "Foo.app" sits at
        // the top of the archive. zip's -y and mkisofs's -R keep the bundle's link a link.
        const std::string in = test::quote(staging);
        std::string lower = name;
        // The ending is compared in lower case, so "Foo.TAR.XZ" really is packed by tar. A name
        // with none of the listed endings becomes a zip, which gives "Foo.pkg" and "Foo" sound
        // content under a name the installer refuses. The cast is needed because tolower is
        // undefined for negative values.
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (lower.ends_with(".tar.gz")) run("tar -czf " + out + " -C " + in + " .");
        else if (lower.ends_with(".tar.bz2")) run("tar -cjf " + out + " -C " + in + " .");
        else if (lower.ends_with(".tar.xz")) run("tar -cJf " + out + " -C " + in + " .");
        else if (lower.ends_with(".dmg")) run("xorriso -as mkisofs -quiet -R -V Foo -o " + out + " " + in);
        else run("cd " + in + " && zip -q -r -y - . > " + out);  // to standard output: zip adds .zip to other names
    }

    // A staging folder holding the new app at `where` (relative), packed and published as `name`.
    void publish(const std::string& name, const std::string& where = "Foo.app", const Bundle& bundle = {}) {
        // The staging folder goes away when this returns; the packed file in the server's folder
        // is what stays.
        test::TempDir staging("kiv-staging");
        writeBundle(staging / where, bundle);
        pack(staging.path(), name);
    }

    // Signs the bytes of the published file, so the file has to be in the server's folder already.
    // -rawin hands openssl the data itself rather than a digest. sig.bin is overwritten by each
    // call, which is harmless because the content is returned.
    std::string sign(const std::string& name, const std::string& key = "key.pem") {
        const std::string sig = keys_ / "sig.bin";
        run("openssl pkeyutl -sign -rawin -inkey " + test::quote(keys_ / key) + " -in " +
            test::quote(server_.filesFolder() + "/" + name) + " -out " + test::quote(sig));
        return base64::encode(test::readFile(sig));
    }

    std::int64_t sizeOf(const std::string& name) const {
        return static_cast<std::int64_t>(std::filesystem::file_size(server_.filesFolder() + "/" + name));
    }

    // Written by hand to match the bundle the constructor puts in place; it does not read the
    // disk, so a test may drop the identifier or the team here while the bundle keeps them.
    InstalledApp installed() const {
        InstalledApp app;
        app.path = appPath();
        app.name = "Foo";
        app.bundleID = appID;
        app.version = "1.0";
        app.teamID = team;
        return app;
    }

    AppUpdate update(const std::string& name, std::optional<std::string> signature,
                     std::optional<std::int64_t> length = std::nullopt) const {
        // The feed's side of the story is fixed at build 200 and version 2.0 whatever the archive
        // holds. That lets "Same.zip", with build 100 inside, show that the installer judges the
        // copy it unpacked and not the feed's word.
        AppcastItem item{"Foo 2.0", "200", "2.0", *platform::URL::fromString(server_.url("/files/" + name)),
                         std::move(signature), length, std::nullopt};
        return AppUpdate{installed(), "1.0", "2.0", AppUpdate::Appcast{item, base64::encode(publicKey_)}};
    }
    // A published, signed update of the given name with its true length.
    AppUpdate signedUpdate(const std::string& name) { return update(name, sign(name), sizeOf(name)); }

    // Every call builds a new installer, so changes a test made to the fixture since the last one
    // take effect. Without a list the progress steps are dropped.
    Outcome install(const AppUpdate& u, std::vector<std::string>* steps = nullptr) {
        return installer().install(u, [steps](const std::string& step) {
            if (steps) steps->push_back(step);
        });
    }

    // A Trash folder that does not exist counts as empty, since nothing may have been moved yet.
    std::vector<std::string> trashed() const {
        return test::exists(home_ / ".Trash") ? test::entries(home_ / ".Trash") : std::vector<std::string>{};
    }
    // Nothing changed outside the work folder, and the work folder holds no installation.
    void expectUntouched() const {
        // The property list and the program are both read, so a bundle mixed from the old and the
        // new copy would be noticed.
        EXPECT_EQ(buildAt(appPath()), "100");
        EXPECT_EQ(test::readFile(appPath() + "/Contents/MacOS/Foo"), "build 100\n");
        EXPECT_TRUE(trashed().empty());
        expectNoWorkLeft();
    }
    void expectNoWorkLeft() const {
        // A refusal may come before the work folder is made, so its absence is fine; if it is
        // there it has to be empty.
        if (test::exists(workFolder_)) {
            EXPECT_TRUE(test::entries(workFolder_).empty());
        }
        // Also catches a temporary copy left beside the app: the folder may hold Foo.app and
        // nothing else.
        EXPECT_EQ(test::entries(home_ / "Applications"), std::vector<std::string>{"Foo.app"});
    }
    std::vector<Call> calls() {
        std::lock_guard<std::mutex> g(lock_);
        return calls_;
    }

    test::HttpsTestServer server_;
    // Has to stay above workFolder_ and trash_, whose initializers build their paths from it.
    test::TempDir home_{"kiv-home"};
    test::TempDir keys_{"kiv-keys"};
    HttpSession session_;
    std::string publicKey_;
    std::string workFolder_ = home_ / "Library/Application Support/Kiv Tidewell/Updates";
    std::shared_ptr<platform::Trash> trash_ = std::make_shared<platform::UserTrash>(home_.path(), getuid());
    std::shared_ptr<platform::FakeCodeSigning> signing_ = std::make_shared<platform::FakeCodeSigning>();
    std::mutex lock_;
    std::vector<Call> calls_;
    int spctlStatus_ = 0;
    std::atomic<bool> running_{false};
    bool startDuringDownload_ = false;
};

TEST_F(InstallerTest, RefusalsBeforeTheDownloadTouchNothing) {
    publish("Foo.zip");
    // Signed once and copied for each case, so an edit in one case does not carry over to the
    // next.
    const AppUpdate good = signedUpdate("Foo.zip");
    struct Case {
        const char* what;
        // Edits either its copy of the update or the fixture itself, as the cases "running" and
        // "no work folder" do.
        std::function<void(AppUpdate&)> change;
        std::string sentence;
    };
    // Shared by four cases: a key or a signature that is missing and one that is not Base64 are
    // refused alike, before anything is fetched. Keys and signatures that decode but do not verify
    // are met after the download, in a later test.
    const std::string unsigned_ = "This update is not signed with a key the app trusts. Install it from Foo itself.";
    const std::vector<Case> cases{
        {"store", [](AppUpdate& u) { u.source = AppUpdate::AppStore{*platform::URL::fromString("https://apps.apple.com/x")}; },
         "Install it from the App Store."},
        {"no key", [](AppUpdate& u) { std::get<AppUpdate::Appcast>(u.source).publicKey.reset(); }, unsigned_},
        {"key not Base64", [](AppUpdate& u) { std::get<AppUpdate::Appcast>(u.source).publicKey = "abc"; }, unsigned_},
        {"no signature", [](AppUpdate& u) { std::get<AppUpdate::Appcast>(u.source).item.edSignature.reset(); }, unsigned_},
        {"signature not Base64", [](AppUpdate& u) { std::get<AppUpdate::Appcast>(u.source).item.edSignature = "a b"; },
         unsigned_},
        {"no identifier", [](AppUpdate& u) { u.app.bundleID.reset(); }, "The app has no identifier."},
        {"no team", [](AppUpdate& u) { u.app.teamID.reset(); },
         "The installed copy carries no developer signature to compare with."},
        {"running", [this](AppUpdate&) { running_ = true; }, "Quit Foo first."},
        {"no work folder", [this](AppUpdate&) { workFolder_ = appPath() + "/Contents/Info.plist/Updates"; },
         "No room to download: Not a directory"},
    };
    for (const Case& c : cases) {
        AppUpdate u = good;
        // The fixture is put back before the case changes it, otherwise "running" would decide
        // every case after it. The work folder of the last case runs through Info.plist, a file,
        // so making it fails with the system's own "Not a directory".
        running_ = false;
        workFolder_ = home_ / "Library/Application Support/Kiv Tidewell/Updates";
        c.change(u);
        EXPECT_EQ(install(u), Outcome(Failed{c.sentence})) << c.what;
        expectUntouched();
    }
    // Asked once after all the cases: none of them may have reached the server or started a tool.
    EXPECT_TRUE(server_.requests().empty());
    EXPECT_TRUE(calls().empty());
}

TEST_F(InstallerTest, AnAppTheUserCannotReplaceIsRefusedBeforeTheDownload) {
    publish("Foo.zip");
    // Publishing and signing come first, with the test's own rights on the keys and the server's
    // folder. Only the installation runs as the ordinary user, and its result comes back as a
    // number: 0 for the expected refusal.
    const AppUpdate u = signedUpdate("Foo.zip");
    // The fixture home is root's; as nobody neither the app nor its folder is writable.
    const int status = test::asOrdinaryUser([&] {
        return install(u) == Outcome(Failed{"Foo is installed for all users. Update it from the app itself."}) ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(server_.requests().empty());
    expectUntouched();
}

TEST_F(InstallerTest, RefusalsAfterTheDownloadLeaveTheInstalledCopyAlone) {
    // These 999 bytes are no archive. They serve for a wrong size, for a signature made over other
    // content and, with the right size and signature, for a download that cannot be unpacked.
    test::writeFile(server_.filesFolder() + "/blob.zip", std::string(999, 'b'));
    publish("Foo.zip");
    // This file and "Foo" hold a sound zipped app and get a true signature, so what is left to
    // refuse is the name.
    publish("Foo.pkg");
    publish("Foo");
    // The app lies two folders down. One folder is still searched: "Foo 2.0/Foo.app" is installed
    // in the test of archive kinds.
    publish("Deep.zip", "release/inner/Foo.app");
    // The next four archives each differ from a good one in a single property and are signed with
    // the right key, so they pass the signature check on the download and are refused for what is
    // inside.
    publish("Other.zip", "Foo.app", {"200", "2.0", "com.example.other"});
    publish("Team.zip", "Foo.app", {"200", "2.0", appID, "OTHERTEAM"});
    publish("Unsigned.zip", "Foo.app", {"200", "2.0", appID, std::nullopt});
    // The short version 2.0 is higher than the installed 1.0, but the build is the same 100: the
    // build decides whether an update is newer.
    publish("Same.zip", "Foo.app", {"100", "2.0"});
    {
        // Links to an app outside the archive: neither the app nor a folder to search.
        test::TempDir outside("kiv-outside");
        writeBundle(outside / "release/Foo.app", {});
        test::TempDir staging("kiv-staging");
        std::filesystem::create_directory_symlink(outside / "release/Foo.app", staging / "Foo.app");
        std::filesystem::create_directory_symlink(outside / "release", staging / "release");
        pack(staging.path(), "Links.zip");
    }

    const std::string badSignature = "The download is not signed with Foo's key. Nothing was changed.";
    const std::string noApp = "The update holds no app this installer can use.";
    struct Case {
        std::string what;
        // A function and not a finished update: it runs inside the loop after the flags are reset,
        // so what it sets on the fixture holds for its own case.
        std::function<AppUpdate()> make;
        std::string sentence;
    };
    // The cases also fix the order of the checks. "blob.zip" with a length of 1000 has a valid
    // signature and fails on its size; with 999 it passes both and fails on opening. "absent.zip"
    // borrows the signature of Foo.zip, as there is no file of that name to sign.
    const std::vector<Case> cases{
        {"404", [&] { return update("absent.zip", sign("Foo.zip")); },
         "The download failed: The server answered with code 404."},
        {"length 1000 for 999 bytes", [&] { return update("blob.zip", sign("blob.zip"), 1000); },
         "The download is not the size the feed gives."},
        {"31-byte key",
         [&] {
             AppUpdate u = signedUpdate("Foo.zip");
             // Still valid Base64, so it passes the check made before the download, but 31 bytes
             // are no Ed25519 key and the verification has to fail instead of reading past the
             // end.
             std::get<AppUpdate::Appcast>(u.source).publicKey = base64::encode(publicKey_.substr(0, 31));
             return u;
         },
         badSignature},
        {"another key", [&] { return update("Foo.zip", sign("Foo.zip", "other.pem")); }, badSignature},
        {"signature of other bytes", [&] { return update("Foo.zip", sign("blob.zip")); }, badSignature},
        {"package", [&] { return signedUpdate("Foo.pkg"); }, noApp},
        {"no extension", [&] { return signedUpdate("Foo"); }, noApp},
        {"two folders deep", [&] { return signedUpdate("Deep.zip"); }, noApp},
        {"links", [&] { return signedUpdate("Links.zip"); }, noApp},
        {"not an archive", [&] { return update("blob.zip", sign("blob.zip"), 999); }, noApp},
        {"other identifier", [&] { return signedUpdate("Other.zip"); }, "The update holds a different app."},
        {"other team", [&] { return signedUpdate("Team.zip"); }, "The new copy is not signed by the same developer."},
        {"unsigned", [&] { return signedUpdate("Unsigned.zip"); }, "The new copy is not signed by the same developer."},
        {"same build", [&] { return signedUpdate("Same.zip"); }, "The update is not newer than the installed copy."},
        {"gatekeeper",
         [&] {
             spctlStatus_ = 3;
             return signedUpdate("Foo.zip");
         },
         "Gatekeeper does not accept the new copy. Nothing was changed."},
        {"started during the download",
         [&] {
             // The refusal comes after Gatekeeper was asked, as the check below confirms: the
             // running state is looked at again late, not only before the download.
             startDuringDownload_ = true;
             return signedUpdate("Foo.zip");
         },
         "Quit Foo first."},
        {"trash refuses",
         [&] {
             auto failing = std::make_shared<platform::FakeTrash>();
             failing->setFailure(EACCES);
             // The loop does not put the real Trash back, so this case has to stay the last one;
             // cases after it would meet the failing Trash too.
             trash_ = failing;
             return signedUpdate("Foo.zip");
         },
         "The old copy could not be moved to the Trash: Permission denied"},
    };
    for (const Case& c : cases) {
        // Has to happen before c.make(), which may set these again for its own case.
        spctlStatus_ = 0;
        startDuringDownload_ = false;
        running_ = false;
        calls_.clear();
        const size_t before = server_.requests().size();
        const AppUpdate u = c.make();
        EXPECT_EQ(install(u), Outcome(Failed{c.sentence})) << c.what;
        // Exactly one request for each case, the one answered with 404 included: the installer
        // neither stops before the download nor tries it a second time.
        EXPECT_EQ(server_.requests().size(), before + 1) << c.what;
        expectUntouched();
        bool askedGatekeeper = false;
        for (const Call& call : calls())
            if (call.first == "/usr/sbin/spctl") {
                askedGatekeeper = true;
                ASSERT_EQ(call.second.size(), 4u);
                // Gatekeeper is asked about the unpacked copy while it is still in the work
                // folder, so a refusal leaves the installed app as it was.
                EXPECT_EQ(call.second[0] + " " + call.second[1] + " " + call.second[2], "--assess --type execute");
                EXPECT_TRUE(call.second[3].starts_with(workFolder_ + "/")) << call.second[3];
                EXPECT_TRUE(call.second[3].ends_with("/unpacked/Foo.app")) << call.second[3];
            }
        // The last three cases are the ones that get as far as Gatekeeper; the others have to be
        // refused before it is asked.
        EXPECT_EQ(askedGatekeeper, c.what == "gatekeeper" || c.what == "started during the download" || c.what == "trash refuses")
            << c.what;
    }
    // Every developer check asked for the one requirement, with all architectures, nested code
    // and strict validation.
    for (const auto& v : signing_->validations()) {
        EXPECT_EQ(v.requirement, "anchor apple generic and certificate leaf[subject.OU] = \"TEAM123\"");
        // 25 is 1 + 8 + 16, one bit for each of the three options named above.
        EXPECT_EQ(v.flags, 25u);
    }
}

TEST_F(InstallerTest, InstallsFromEveryKindOfArchiveAndImage) {
    struct Case {
        std::string name;
        std::string where;
        // When false the update carries a length of 0 instead of none, and the installation still
        // succeeds: a length of 0 is not held against the download.
        bool giveLength;
    };
    // Besides the formats, the rows cover an app one folder down in a folder with a space in its
    // name, and an ending in capitals.
    const std::vector<Case> cases{
        {"Foo-2.0.zip", "Foo.app", false},
        {"Release.zip", "Foo 2.0/Foo.app", true},
        {"Foo.tar.gz", "Foo.app", true},
        {"Foo.tar.bz2", "Foo.app", true},
        {"Foo.TAR.XZ", "Foo.app", true},
        {"Foo.dmg", "Foo.app", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir staging("kiv-staging");
        writeBundle(staging / c.where, {});
        // A resource-fork folder beside the app, holding an app that is not ours.
        writeBundle(staging / "__MACOSX/Foo.app", {"900", "9.0", "com.example.decoy"});
        pack(staging.path(), c.name);
        calls_.clear();

        std::vector<std::string> steps;
        AppUpdate u = update(c.name, sign(c.name), c.giveLength ? std::optional<std::int64_t>(sizeOf(c.name)) : std::optional<std::int64_t>(0));
        EXPECT_EQ(install(u, &steps), Outcome(Installed{"2.0"}));
        // Texts and order are compared exactly, so a step that is renamed, added or moved has to
        // be changed here too.
        EXPECT_EQ(steps, (std::vector<std::string>{"Downloading Foo 2.0", "Checking the signature", "Opening the update",
                                                   "Asking Gatekeeper", "Installing"}));
        EXPECT_EQ(buildAt(appPath()), "200");
        EXPECT_EQ(std::filesystem::read_symlink(appPath() + "/Contents/Current"), "MacOS");
        EXPECT_EQ(test::readFile(appPath() + "/Contents/Current/Foo"), "build 200\n");
        const auto inTrash = trashed();
        ASSERT_EQ(inTrash.size(), 1u);
        // The old copy is in the Trash as a whole: its build is still 100 and, on the next line,
        // its link is still a link.
        EXPECT_EQ(buildAt(home_ / (".Trash/" + inTrash[0])), "100");
        EXPECT_EQ(std::filesystem::read_symlink(home_ / (".Trash/" + inTrash[0] + "/Contents/Current")), "MacOS");
        expectNoWorkLeft();

        const auto made = calls();
        ASSERT_FALSE(made.empty());
        const std::vector<std::string>& first = made[0].second;
        // Used in the image branch, where the last argument of "attach" is the downloaded file.
        // The size check keeps a call without arguments from indexing an empty list.
        const std::string download = first.size() > 1 ? first[first.size() - 1] : "";
        if (c.name.ends_with(".zip")) {
            EXPECT_EQ(made[0].first, "/usr/bin/ditto");
            ASSERT_EQ(first.size(), 4u);
            EXPECT_EQ(first[0], "-x");
            EXPECT_EQ(first[1], "-k");
            EXPECT_TRUE(first[2].ends_with("/update-" + c.name));
            // The app is unpacked into a folder beside the archive, so both go when their common
            // folder is removed.
            EXPECT_EQ(first[3], first[2].substr(0, first[2].rfind('/')) + "/unpacked");
        } else if (c.name.ends_with(".dmg")) {
            ASSERT_EQ(made.size(), 4u);  // attach, copy out, detach, Gatekeeper
            EXPECT_EQ(made[0].first, "/usr/bin/hdiutil");
            ASSERT_EQ(first.size(), 8u);
            // The folder is new for each installation and its name cannot be known beforehand, so
            // it is taken from the download's path and the other paths are built on it.
            const std::string work = download.substr(0, download.rfind('/'));
            EXPECT_EQ(first, (std::vector<std::string>{"attach", "-readonly", "-nobrowse", "-noautoopen", "-noverify",
                                                       "-mountpoint", work + "/unpacked/mount", work + "/update-Foo.dmg"}));
            // The app is copied out before the image is detached, because the mounted files vanish
            // with it; Gatekeeper then sees the copy and not the mount.
            EXPECT_EQ(made[1], (Call{"/usr/bin/ditto", {work + "/unpacked/mount/Foo.app", work + "/unpacked/Foo.app"}}));
            EXPECT_EQ(made[2], (Call{"/usr/bin/hdiutil", {"detach", "-force", work + "/unpacked/mount"}}));
        } else {
            EXPECT_EQ(made[0].first, "/usr/bin/tar");
            ASSERT_EQ(first.size(), 4u);
            EXPECT_EQ(first[0], "-xf");
            EXPECT_TRUE(first[1].ends_with("/update-" + c.name));
            EXPECT_EQ(first[2], "-C");
        }

        // The next round installs over the new copy again.
        std::filesystem::remove_all(appPath());
        // Emptied so that the next round again finds exactly one entry. The app is removed for
        // writeBundle's sake, which needs a free path.
        std::filesystem::remove_all(home_ / ".Trash");
        writeBundle(appPath(), {"100", "1.0"});
    }
}

TEST_F(InstallerTest, TheArchiveIsNamedAfterTheAddressAsWritten) {
    // Escapes stay escapes: "%2F" is no folder of the work folder.
    const std::string name = "Foo%202.0%2F..%2F..%2Fescape.zip";
    // The percent signs are part of the file's name on the server. Decoded, the name would read
    // "/../../escape.zip" after "Foo 2.0" and climb out of the work folder.
    publish(name);
    EXPECT_EQ(install(signedUpdate(name)), Outcome(Installed{"2.0"}));
    const auto made = calls();
    ASSERT_FALSE(made.empty());
    // The third argument of ditto is the archive, after -x and -k.
    const std::string& archive = made[0].second[2];
    EXPECT_EQ(archive.substr(archive.rfind('/') + 1), "update-" + name);
    EXPECT_EQ(archive.substr(0, workFolder_.size() + 1), workFolder_ + "/");
    // A slash follows the work folder and then the 36 characters of a UUID, so the next slash is
    // at size + 1 + 36 = size + 37.
    EXPECT_EQ(archive.find('/', workFolder_.size() + 1), workFolder_.size() + 37);  // W is one UUID deep
    expectNoWorkLeft();
}

// A Trash that puts something where the old copy stood, so the new copy cannot take its place.
class OccupyingTrash final : public platform::Trash {
public:
    OccupyingTrash(std::shared_ptr<platform::Trash> real, bool folder) : real_(std::move(real)), folder_(folder) {}
    // Passed through unchanged; the place is taken only for moves by path.
    platform::TrashMove moveEntry(int parentFD, const std::string& name) override {
        return real_->moveEntry(parentFD, name);
    }
    platform::TrashMove movePath(const std::string& path) override {
        // The old copy has to be moved first, as the obstacle takes its path. The real result is
        // returned, so the installer learns where the old copy went and can try to bring it back.
        auto moved = real_->movePath(path);
        if (folder_) test::makeDirs(path);
        else test::writeFile(path, "in the way");
        return moved;
    }

private:
    std::shared_ptr<platform::Trash> real_;
    bool folder_;
};

TEST_F(InstallerTest, ACopyThatCannotTakeThePlaceLeavesNothingHalfWritten) {
    publish("Foo.zip");
    // Once from the same file system (a rename), once from another one (a copy first).
    for (const std::string& work : {home_ / "Updates", "/dev/shm/kiv-updates-" + std::to_string(getpid())}) {
        // Without /dev/shm there is no second file system to try, and the round is skipped.
        if (work.starts_with("/dev/shm/") && !std::filesystem::is_directory("/dev/shm")) continue;
        workFolder_ = work;
        for (bool folder : {true, false}) {
            SCOPED_TRACE(workFolder_ + (folder ? " folder" : " file"));
            trash_ = std::make_shared<OccupyingTrash>(std::make_shared<platform::UserTrash>(home_.path(), getuid()), folder);
            const Outcome outcome = install(signedUpdate("Foo.zip"));
            // The new copy is refused in both rounds, even by an empty folder. They differ in the
            // way back: a rename may replace an empty folder with a folder, but not a file, so in
            // the other round the old copy has to stay in the Trash.
            if (folder) {
                // An empty folder in the way: the old copy goes back over it.
                EXPECT_EQ(outcome, Outcome(Failed{"The new copy could not be put in place: File exists. The old one is back."}));
                EXPECT_EQ(buildAt(appPath()), "100");
                EXPECT_TRUE(trashed().empty());
            } else {
                EXPECT_EQ(outcome,
                          Outcome(Failed{"The new copy could not be put in place: File exists. The old copy is in the Trash."}));
                // The file in the way is not the installer's, so it is left as it was and not
                // overwritten.
                EXPECT_EQ(test::readFile(appPath()), "in the way");
                ASSERT_EQ(trashed().size(), 1u);
                EXPECT_EQ(buildAt(home_ / (".Trash/" + trashed()[0])), "100");
                // Puts build 100 back by hand for the next round and leaves the Trash empty again.
                // The file has to go first, since a folder cannot be renamed over it.
                std::filesystem::remove(appPath());
                std::filesystem::rename(home_ / (".Trash/" + trashed()[0]), appPath());
            }
            expectNoWorkLeft();
        }
        // The folder in /dev/shm belongs to no temporary directory object, so nobody else would
        // remove it.
        std::filesystem::remove_all(workFolder_);
    }
}

// On macOS /var is a link, and the support folder may sit behind one: the work folder still goes.
TEST_F(InstallerTest, AWorkFolderBehindALinkIsRemovedAfterAFailureAndAfterSuccess) {
    const std::string real = home_ / "RealSupport";
    test::makeDirs(real);
    test::makeDirs(home_ / "Library/Application Support");
    // Only this last part of the path is a link; "Updates" is made by the installer and lands in
    // RealSupport.
    std::filesystem::create_directory_symlink(real, home_ / "Library/Application Support/Kiv Tidewell");
    publish("Foo.zip");
    EXPECT_EQ(install(update("Foo.zip", sign("Foo.zip", "other.pem"))),
              Outcome(Failed{"The download is not signed with Foo's key. Nothing was changed."}));
    // Shows that the work really happened behind the link; without this the check for emptiness
    // would have nothing to look at.
    ASSERT_TRUE(test::exists(real + "/Updates"));
    EXPECT_TRUE(test::entries(real + "/Updates").empty()) << "the downloaded archive stayed";
    EXPECT_EQ(install(signedUpdate("Foo.zip")), Outcome(Installed{"2.0"}));
    EXPECT_TRUE(test::entries(real + "/Updates").empty());
    // The cleaning goes no further than the installation's own folder: the link is still there,
    // with nothing new beside it.
    EXPECT_EQ(test::entries(home_ / "Library/Application Support"), std::vector<std::string>{"Kiv Tidewell"});
}

TEST_F(InstallerTest, AWorkFolderOnAnotherFileSystemIsCopiedInUnderATemporaryName) {
    if (!std::filesystem::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
    // The process number keeps test runs going on at the same time out of each other's folder.
    workFolder_ = "/dev/shm/kiv-updates-copy-" + std::to_string(getpid());
    publish("Foo.zip");
    EXPECT_EQ(install(signedUpdate("Foo.zip")), Outcome(Installed{"2.0"}));
    EXPECT_EQ(buildAt(appPath()), "200");
    EXPECT_EQ(std::filesystem::read_symlink(appPath() + "/Contents/Current"), "MacOS");
    // A rename cannot cross file systems, so the new copy is first written beside the app under
    // another name. This check fails if that name is still in Applications afterwards.
    expectNoWorkLeft();
    std::filesystem::remove_all(workFolder_);
}

}  // namespace
}  // namespace kiv
