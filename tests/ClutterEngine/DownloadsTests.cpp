// The downloads stage on a real Downloads folder: origins from real extended attributes (one of
// them written by curl fetching from a loopback HTTPS server), what is skipped, and the order of
// groups and items.
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ClutterEngine/Downloads.h"
#include "FileSystemKit/DirectorySizer.h"
#include "FileSystemKit/FileFacts.h"
#include "Fixtures.h"
#include "TestSupport/HttpsTestServer.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

const Date fixedNow = dateFromSeconds(1767225600);

// Creates the attribute or replaces it, on a link itself rather than its target. A failed ASSERT
// leaves only this helper, so the calling test is marked failed but goes on.
void setAttribute(const std::string& path, const std::string& name, const std::string& value) {
    ASSERT_EQ(::lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0), 0) << name;
}

// The macOS where-froms list, as the system stores it (an XML property list does as well here).
void setWhereFroms(const std::string& path, const std::vector<std::string>& addresses) {
    // The addresses go into the XML unescaped, so they must not hold an ampersand or an angle
    // bracket.
    std::string plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array>";
    for (const std::string& a : addresses) plist += "<string>" + a + "</string>";
    plist += "</array></plist>";
    // Linux lets ordinary users set attributes only under the user. prefix, so the macOS names
    // carry it here.
    setAttribute(path, "user.com.apple.metadata:kMDItemWhereFroms", plist);
}

// Runs the downloads stage by itself, without the engine or the home walk, on a temporary home.
// The metadata source is a fake, so a test can mark a file as dataless, and the clock, language
// and time zone are fixed.
class DownloadsStage : public ::testing::Test {
protected:
    DownloadsStage() {
        metadata = std::make_shared<platform::FakeFileMetadataSource>();
        services = {metadata, platform::makeDateFormatter("en_US", platform::makeTimeZone("UTC")), [] { return fixedNow; }};
    }
    // Reads context afresh at each call, so a test can change the ignore rules and run again on
    // the same files.
    std::optional<ScanCategory> run() { return downloadsCategory(folder, context, services); }

    test::TempDir home{"kiv-home"};
    // Only the path is set here. The folder appears when a test writes into it, and
    // NoFolderNoCategory relies on it being absent at first.
    std::string folder = home / "Downloads";
    ScanContext context = test::contextFor(home.path());
    std::shared_ptr<platform::FakeFileMetadataSource> metadata;
    ClutterServices services;
};

TEST_F(DownloadsStage, OriginFromWhereFromsQuarantineOrNothing) {
    // The first where-froms entry that has a host wins: second.zip skips its unreadable first
    // entry and loses the port of the second. With no host at all, as for no-host.pdf, the third
    // semicolon field of the quarantine value is used, trimmed of spaces. If that is empty too,
    // the origin is Unknown source.
    struct Case {
        const char* name;
        std::vector<std::string> whereFroms;
        const char* quarantine;
        const char* origin;
    } cases[] = {
        {"www.dmg", {"https://www.example.com/app.dmg", "https://other.example/"}, nullptr, "example.com"},
        {"second.zip", {"not an address", "https://cdn.files.example:8443/a.zip"}, nullptr, "cdn.files.example"},
        {"no-host.pdf", {"about:blank", "file:///Users/al/x.pdf"}, "0083;65a1b2c3;Firefox;5F1E", "Firefox"},
        {"case.iso", {"https://WWW.Example.ORG/x.iso"}, nullptr, "WWW.Example.ORG"},  // only a lower-case www. goes
        {"agent.pkg", {}, "0081;65a1b2c3; Safari ;", "Safari"},
        {"empty-agent.txt", {}, "0081;65a1b2c3;;", "Unknown source"},
        {"nothing.txt", {}, nullptr, "Unknown source"},
    };
    for (const auto& c : cases) {
        const std::string path = test::writeFile(folder + "/" + c.name, "data");
        // An empty list or a null quarantine leaves the attribute off altogether, which is a
        // different case from an attribute with an empty field.
        if (!c.whereFroms.empty()) setWhereFroms(path, c.whereFroms);
        if (c.quarantine) setAttribute(path, "user.com.apple.quarantine", c.quarantine);
        EXPECT_EQ(downloadOrigin(path), c.origin) << c.name;
    }

    // Linux's own record of the address.
    const std::string fetched = test::writeFile(folder + "/fetched.tar", "data");
    setAttribute(fetched, "user.xdg.referrer.url", "https://www.mirror.example/list.html");
    EXPECT_EQ(downloadOrigin(fetched), "mirror.example");

    // The same files now go through the stage, to show that the origins read one by one above
    // become the groups.
    auto c = run();
    ASSERT_TRUE(c);
    std::set<std::string> groupIDs;
    for (const ScanGroup& g : c->groups) {
        groupIDs.insert(g.id);
        EXPECT_EQ(g.id, "dl." + g.title);
        for (const ScanItem& i : g.items) EXPECT_EQ(i.subtitle, g.title) << i.path;
    }
    // Eight files make seven groups, since empty-agent.txt and nothing.txt share Unknown source.
    EXPECT_EQ(groupIDs, (std::set<std::string>{"dl.example.com", "dl.cdn.files.example", "dl.Firefox", "dl.WWW.Example.ORG",
                                               "dl.Safari", "dl.Unknown source", "dl.mirror.example"}));
}

TEST_F(DownloadsStage, FileFetchedWithCurlShowsTheServersHost) {
    test::HttpsTestServer server;
    test::writeFile(server.filesFolder() + "/installer.dmg", std::string(5000, 'd'));
    // curl does not create the folder of its output file without being told to, so it has to exist
    // first.
    test::makeDirs(folder);
    const std::string target = folder + "/installer.dmg";
    // The server's own certificate file is passed so that curl accepts it, and error output is
    // joined to the normal output so that a failure shows curl's message.
    auto out = test::shell("curl -sS --xattr --cacert " + test::quote(server.caFile()) + " -o " + test::quote(target) +
                           " " + test::quote(server.url("/files/installer.dmg")) + " 2>&1");
    ASSERT_EQ(out.status, 0) << out.out;
    EXPECT_EQ(downloadOrigin(target), "127.0.0.1");
    auto c = run();
    ASSERT_TRUE(c);
    ASSERT_EQ(c->groups.size(), 1u);
    EXPECT_EQ(c->groups[0].id, "dl.127.0.0.1");
}

TEST_F(DownloadsStage, BuildsItemsAndSkipsWhatIsNoDownload) {
    const std::string file = test::writeFile(folder + "/report.pdf", std::string(3000, 'r'));
    // A folder directly in Downloads is one item, whatever lies inside it, so neither picture may
    // show up by itself.
    test::writeFile(folder + "/Album/one.jpg", std::string(9000, 'a'));
    test::writeFile(folder + "/Album/deep/two.jpg", std::string(9000, 'b'));
    test::writeFile(folder + "/.DS_Store", std::string(3000, 'x'));
    test::writeFile(folder + "/.partial/big.bin", std::string(3000, 'x'));
    test::writeFile(folder + "/empty.txt");
    const std::string cloud = test::writeFile(folder + "/cloud.mov", std::string(3000, 'c'));
    // The file really has 3000 bytes on disk; only the fake says that its content is not there,
    // and that alone must keep it out.
    metadata->setDataless(cloud, true);
    // One link leads to a file inside the folder and the other to one outside it. Both are left
    // out, so report.pdf is not listed a second time through its link.
    ASSERT_EQ(::symlink(file.c_str(), (folder + "/link.pdf").c_str()), 0);
    test::writeFile(home / "elsewhere.bin", std::string(3000, 'e'));
    ASSERT_EQ(::symlink((home / "elsewhere.bin").c_str(), (folder + "/to-outside").c_str()), 0);

    auto c = run();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->id, "downloads");
    EXPECT_EQ(c->title, "Downloads");
    EXPECT_EQ(c->symbol, "arrow.down.circle");
    EXPECT_EQ(c->explanation, "What is in your Downloads folder, by where it came from. Oldest first.");
    EXPECT_FALSE(c->lock);
    ASSERT_EQ(c->groups.size(), 1u);
    const ScanGroup& g = c->groups[0];
    EXPECT_EQ(g.id, "dl.Unknown source");
    std::map<std::string, ScanItem> byName;
    for (const ScanItem& i : g.items) byName[i.title] = i;
    ASSERT_EQ(byName.size(), 2u);
    // Checked before the lookups below, because operator[] on a map would quietly add an empty
    // item for a missing name.
    ASSERT_TRUE(byName.count("report.pdf") && byName.count("Album"));

    const ScanItem& album = byName["Album"];
    EXPECT_EQ(album.bytes, DirectorySizer::measure(folder + "/Album", true).bytes);
    // Two files of 9000 bytes, one of them a folder deeper, so the total reaches 18,000 only if
    // the whole tree is counted.
    EXPECT_GE(album.bytes, 18000);
    const ScanItem& report = byName["report.pdf"];
    EXPECT_EQ(report.id, "files.downloads|" + file);
    EXPECT_EQ(report.path, file);
    EXPECT_EQ(report.anchor, folder);
    EXPECT_EQ(report.reason, "Something you downloaded. It goes to the Trash.");
    EXPECT_EQ(report.safety, SafetyLevel::review);
    EXPECT_EQ(report.method, RemovalMethod::trash);
    EXPECT_EQ(report.flags, ItemFlags{ItemFlags::strictIdentity});
    EXPECT_EQ(report.identity, FileFacts::identity(file));
    EXPECT_EQ(report.modified, FileFacts::modificationDate(file));
    EXPECT_FALSE(report.lastOpened);

    context.ignoreRules = {IgnoreRule{1, IgnoreRule::Kind::path, folder + "/Album", "Album", fixedNow}};
    c = run();
    ASSERT_TRUE(c);
    ASSERT_EQ(c->items().size(), 1u);
    // With Album ignored, the group's total must shrink to the report's bytes, not just its list
    // of items.
    EXPECT_EQ(c->groups[0].bytes(), report.bytes);
}

TEST_F(DownloadsStage, NamesStayAsTheirBytes) {
    const std::string name = "caf\xe9-latin1.zip";  // not UTF-8
    const std::string path = test::writeFile(folder + "/" + name, "zip");
    auto c = run();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->items().at(0).path, path);
    // Names on Linux are plain bytes. Had the name been turned into valid UTF-8 on the way, the
    // path would no longer lead to the file and there would be no identity.
    EXPECT_TRUE(FileFacts::identity(c->items().at(0).path));
}

TEST_F(DownloadsStage, GroupsLargestFirstAndItemsOldestFirst) {
    struct Entry {
        const char* name;
        const char* site;
        std::int64_t bytes;
        int day;
    } entries[] = {
        {"small-new.zip", "https://small.example/", 30000, 20},
        {"big-a.iso", "https://big.example/", 20000, 30},
        {"big-b.iso", "https://big.example/", 30000, 10},
        {"big-c.iso", "https://big.example/", 1000, 10},
    };
    for (const auto& e : entries) {
        const std::string path = test::writeFile(folder + "/" + e.name, std::string(static_cast<size_t>(e.bytes), 'x'));
        setWhereFroms(path, {e.site});
        // The date is set after the content, since writing the file would move it to the present.
        test::setModified(path, dateFromSeconds(1700000000 + e.day * 86400.0));
    }
    auto c = run();
    ASSERT_TRUE(c);
    ASSERT_EQ(c->groups.size(), 2u);
    // The big site's files add up to 51,000 bytes against 30,000, so its group leads although its
    // largest file is no larger than the other site's only one.
    EXPECT_EQ(c->groups[0].id, "dl.big.example");
    EXPECT_EQ(c->groups[1].id, "dl.small.example");
    std::vector<std::string> big;
    for (const ScanItem& i : c->groups[0].items) big.push_back(i.title);
    // b and c share the oldest date, so the listing's order (the disk's) puts them; a is newest.
    ASSERT_EQ(big.size(), 3u);
    EXPECT_EQ(std::set<std::string>(big.begin(), big.begin() + 2), (std::set<std::string>{"big-b.iso", "big-c.iso"}));
    EXPECT_EQ(big[2], "big-a.iso");

    // Undated items come first; equal dates keep their order.
    auto item = [](const char* name, std::optional<double> day, std::int64_t bytes) {
        // Nothing exists at these paths: grouping and sorting work on the items' values alone.
        ScanItem i("/d/" + std::string(name), std::nullopt, "o", bytes, SafetyLevel::review, RemovalMethod::trash,
                   Privilege::user, "files.downloads", "/d", "r");
        if (day) i.modified = dateFromSeconds(*day * 86400);
        return i;
    };
    // Both groups total 5 bytes, and on this tie five comes before three even though it is passed
    // second.
    auto groups = downloadGroups({{"three", {item("x", 5, 1), item("undated1", std::nullopt, 1), item("y", 2, 1),
                                             item("z", 5, 1), item("undated2", std::nullopt, 1)}},
                                  {"five", {item("big", 1, 5)}}});
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].id, "dl.five");
    std::vector<std::string> order;
    for (const ScanItem& i : groups[1].items) order.push_back(i.title);
    // The undated pair leads in the order given, then y from day 2, then x and z, which share day
    // 5 and keep their order.
    EXPECT_EQ(order, (std::vector<std::string>{"undated1", "undated2", "y", "x", "z"}));
}

TEST_F(DownloadsStage, NoFolderNoCategory) {
    // A missing folder and one holding nothing worth listing end the same way: no category, rather
    // than an empty one.
    EXPECT_FALSE(run());
    test::makeDirs(folder);
    test::writeFile(folder + "/.DS_Store", "x");
    EXPECT_FALSE(run());
}

TEST(DownloadHost, ParsesAddressesWithAHost) {
    EXPECT_EQ(downloads::host("https://dl.example.com/a?b#c"), "dl.example.com");
    // The name, password and port around the host are dropped, while upper-case letters in a host
    // are kept, as the FTP case shows.
    EXPECT_EQ(downloads::host("https://user:pw@dl.example.com:8080/"), "dl.example.com");
    EXPECT_EQ(downloads::host("https://[::1]/x"), "[::1]");  // as the URL type gives an IP literal
    EXPECT_EQ(downloads::host("ftp://Files.Example/"), "Files.Example");
    // These fail for different reasons: some are no address or lack a scheme, others have a scheme
    // but an empty host or none.
    for (const char* none : {"", "not an address", "example.com/file", "about:blank", "file:///tmp/x", "https://"})
        EXPECT_FALSE(downloads::host(none)) << none;
}

}  // namespace
}  // namespace kiv
