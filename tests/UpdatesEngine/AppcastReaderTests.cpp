// The appcast reader over fixture feeds, one per rule of reading, over feeds shaped like real ones,
// against hostile entities, and beside an independent reader (python3's xml.sax) on every fixture.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <map>

#include "TestSupport/TestSupport.h"
#include "UpdatesEngine/UpdatesEngine.h"

namespace kiv {
namespace {

std::string testsFolder() { return test::sourcePath("tests/UpdatesEngine"); }

std::string feedPath(const std::string& name) { return testsFolder() + "/feeds/" + name; }
// Goes through the parser's public entry point with the whole feed as one string, so declared
// encodings and cut-off documents are the parser's own business, not this helper's.
std::vector<AppcastItem> read(const std::string& name) {
    return UpdatesEngine::parseAppcast(test::readFile(feedPath(name)));
}

// value() throws when the text does not parse, so a mistyped expected address fails the test
// instead of being compared as an absent one. Relative references parse too: the test on unusable
// addresses expects "downloads/App-6.zip".
platform::URL url(const char* text) { return platform::URL::fromString(text).value(); }

// Members not named here keep their defaults. A test that expects a length, a short version or a
// minimum system sets it on the returned item before comparing.
AppcastItem item(std::optional<std::string> title, const char* version, const char* address) {
    return AppcastItem{.title = title, .version = version, .url = url(address)};
}

// An absent text becomes null and an empty one "", so the comparison with the other reader keeps
// "missing" and "present but empty" apart.
nlohmann::json json(const std::optional<std::string>& s) { return s ? nlohmann::json(*s) : nlohmann::json(); }
// The keys have to be the ones appcast_reader.py prints, since whole arrays are compared with ==.
// Key order inside an object does not matter to that comparison; the order of the entries does.
nlohmann::json json(const std::vector<AppcastItem>& items) {
    auto out = nlohmann::json::array();
    for (const auto& i : items)
        out.push_back({{"title", json(i.title)},
                       {"version", i.version},
                       {"shortVersion", json(i.shortVersion)},
                       {"url", i.url.absoluteString()},
                       {"edSignature", json(i.edSignature)},
                       {"length", i.length ? nlohmann::json(*i.length) : nlohmann::json()},
                       {"minimumSystemVersion", json(i.minimumSystemVersion)}});
    return out;
}

TEST(AppcastReader, EntriesOnAnyChannelAreLeftOut) {
    EXPECT_EQ(read("channel-named.xml"),
              std::vector{item("Release", "200", "https://example.com/App-2.0.zip")});
    EXPECT_TRUE(read("channel-empty.xml").empty());
}

TEST(AppcastReader, AttributeWinsForVersionsAndElementForMinimumSystem) {
    const auto items = read("precedence.xml");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].version, "120");
    EXPECT_EQ(items[0].shortVersion, "1.2.0");
    EXPECT_EQ(items[0].minimumSystemVersion, "12.0");
    // displayVersion() prefers the short version: "1.2.0" here, not the build number "120".
    EXPECT_EQ(items[0].displayVersion(), "1.2.0");
    // With one source missing the other is used.
    EXPECT_EQ(items[1].version, "121");
    EXPECT_EQ(items[1].shortVersion, "1.2.1");
    EXPECT_EQ(items[1].minimumSystemVersion, "11.0");
}

TEST(AppcastReader, TheFirstFullEnclosureIsTheDownload) {
    auto full = item(std::nullopt, "500", "https://example.com/App-500.zip");
    // The item is compared as a whole, so address, version and length have to come out right
    // together; an address from one enclosure with the length of another would fail.
    full.length = 3000;
    EXPECT_EQ(read("deltas-first.xml"), std::vector{full});
    // With no full download to offer, the entry is dropped rather than returned without a usable
    // address.
    EXPECT_TRUE(read("deltas-only.xml").empty());

    const auto two = read("two-enclosures.xml");
    // ASSERT, not EXPECT: the lines below index the list, and on an empty one that would be
    // undefined instead of a plain failure.
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(two[0].url, url("https://example.com/first.zip"));
    EXPECT_EQ(two[0].version, "7");
    // An optional compared with a plain number is unequal when empty, so this also fails if the
    // length was not read at all.
    EXPECT_EQ(two[0].length, 1);
}

TEST(AppcastReader, AnEntryWithoutVersionOrUsableAddressIsLeftOutAlone) {
    // "Three" has to follow "One": an entry that is left out must not end the reading of the later
    // ones.
    EXPECT_EQ(read("no-version.xml"), (std::vector{item("One", "1", "https://example.com/1.zip"),
                                                   item("Three", "3", "https://example.com/3.zip")}));
    // No attributes, no url, a space, a letter outside ASCII and a broken escape make no address; a
    // relative reference is one. An entry opened inside another replaces it.
    EXPECT_EQ(read("unusable-enclosure.xml"), (std::vector{item("Relative", "6", "downloads/App-6.zip"),
                                                           item("Inner", "7", "https://example.com/7.zip")}));
}

TEST(AppcastReader, ElementTextsAreTrimmedAndAttributesKeptAsWritten) {
    auto expected = item("Version 2.0", "200", "https://example.com/App.zip");
    // The spaces stay in this expected value while the title above has none: attribute values are
    // not trimmed, element texts are.
    expected.shortVersion = " 2.0 ";
    expected.minimumSystemVersion = "";  // present though empty
    EXPECT_EQ(read("whitespace.xml"), std::vector{expected});
}

TEST(AppcastReader, CDATATextIsNotRead) {
    // A title without readable text is "", not absent. In the second title the two spaces are
    // those on either side of the skipped section: the pieces around it are joined with nothing
    // put in between.
    EXPECT_EQ(read("cdata-title.xml"), (std::vector{item("", "2", "https://example.com/a.zip"),
                                                    item("Before  after", "3", "https://example.com/b.zip")}));
}

TEST(AppcastReader, LengthIsAStrictSignedDecimal) {
    // Keyed by entry title. Both ends of the 64-bit range are accepted, while a number beyond it
    // gives no length rather than one clamped to the nearest end.
    const std::map<std::string, std::optional<std::int64_t>> expected = {
        {"plain", 1234},
        {"plus", 42},
        {"empty", std::nullopt},
        {"grouped", std::nullopt},
        {"exponent", std::nullopt},
        {"too large", std::nullopt},
        {"largest", INT64_MAX},
        {"smallest", INT64_MIN},
        {"sign alone", std::nullopt},
    };
    const auto items = read("lengths.xml");
    ASSERT_EQ(items.size(), expected.size());  // a length that cannot be read still leaves the item
    // Each entry in the fixture needs a title listed in the map: at() throws for an unknown one,
    // and dereferencing a missing title is undefined.
    for (const auto& i : items) EXPECT_EQ(i.length, expected.at(*i.title)) << *i.title;
}

TEST(AppcastReader, NamesMatchExactlyAndOnlyInsideEntries) {
    // Prefixes count as written, not by the namespace they are bound to: another prefix finds
    // nothing here, while the feed in the external entity test binds sparkle to "x" and its
    // version is still read.
    EXPECT_TRUE(read("other-prefix.xml").empty());
    EXPECT_TRUE(read("names-case.xml").empty());
    EXPECT_EQ(read("channel-version.xml"), std::vector{item("Versioned", "5", "https://example.com/v.zip")});
}

TEST(AppcastReader, ABrokenDocumentKeepsTheEntriesThatEnded) {
    EXPECT_EQ(read("cut-third.xml"), (std::vector{item("One", "1", "https://example.com/1.zip"),
                                                  item("Two", "2", "https://example.com/2.zip")}));
    const auto same = read("identical.xml");
    ASSERT_EQ(same.size(), 2u);
    // Equal entries are not merged; the reader returns both.
    EXPECT_EQ(same[0], same[1]);
    // Empty text, plain text, the PNG signature, a feed without entries and an entry that never
    // closes all have to give an empty list. An exception from the parser would fail the test as
    // well.
    for (const char* junk : {"", "not xml at all", "\x89PNG\r\n\x1a\n", "<rss><channel></channel></rss>", "<item>"})
        EXPECT_TRUE(UpdatesEngine::parseAppcast(junk).empty()) << junk;
}

TEST(AppcastReader, ReadsFeedsShapedLikeRealOnes) {
    const auto attributes = read("real-attributes.xml");
    ASSERT_EQ(attributes.size(), 2u);  // the beta entry is left out
    EXPECT_EQ(attributes[0].title, "Version 4.2.1");
    EXPECT_EQ(attributes[0].version, "4210");
    EXPECT_EQ(attributes[0].displayVersion(), "4.2.1");
    EXPECT_EQ(attributes[0].url, url("https://downloads.lumen.example/LumenNotes-4.2.1.zip"));
    EXPECT_EQ(attributes[0].length, 48211904);
    EXPECT_EQ(attributes[0].minimumSystemVersion, "12.0");
    EXPECT_EQ(attributes[0].edSignature->substr(0, 8), "pZ6d7a8M");
    // XML requires the ampersand in an attribute to be escaped, so the plain "&" shows that the
    // address was unescaped before it was parsed.
    EXPECT_EQ(attributes[1].url.absoluteString(), "https://downloads.lumen.example/LumenNotes-4.2.dmg?src=feed&v=4200");
    EXPECT_EQ(attributes[1].minimumSystemVersion, "11.0");
    EXPECT_FALSE(attributes[1].edSignature);

    const auto elements = read("real-elements.xml");
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[0].version, "2024.1.2 (9081)");
    EXPECT_EQ(elements[0].displayVersion(), "2024.1 RC2");
    EXPECT_EQ(elements[0].minimumSystemVersion, "13.0");
    EXPECT_EQ(elements[1].title, "Quayside 2023.4 \u2014 \u00c9cluse");
    // The host of an IPv6 address keeps its brackets.
    EXPECT_EQ(elements[1].url.host(), "[2001:db8::7]");
    EXPECT_EQ(elements[1].length, 76000000);

    const auto latin1 = read("latin1.xml");
    ASSERT_EQ(latin1.size(), 1u);
    // Results are UTF-8 whatever the feed declares: the single Latin-1 byte E9 has to come back as
    // the two bytes C3 A9.
    EXPECT_EQ(latin1[0].title, "Caf\u00e9 1.5");
    const auto windows = read("windows-1252.xml");
    ASSERT_EQ(windows.size(), 1u);
    // The curly quotes, the dash and the euro sign lie in the range 80 to 9F, where Latin-1 has
    // control codes. A reader that treated the two encodings as one would pass the check above and
    // fail here.
    EXPECT_EQ(windows[0].title, "\u201cSmart\u201d Notes 3.1 \u2013 \u20ac pricing");
}

// A listener on loopback that counts the connections that reached it.
class Listener {
public:
    // The port is left at 0, so the kernel picks a free one and getsockname reads it back;
    // parallel runs do not collide on a fixed number.
    Listener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), size) != 0 || ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size) != 0)
            throw std::runtime_error("listen");
        port_ = ntohs(a.sin_port);
    }
    ~Listener() { ::close(fd_); }
    int port() const { return port_; }
    // Nobody calls accept: the kernel completes the handshake by itself, and a waiting connection
    // makes the listening socket readable. The zero timeout makes this a look at the present
    // state, not a wait.
    bool connected() const {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

TEST(AppcastReader, ExternalEntitiesAreNeverResolved) {
    test::TempDir dir;
    const auto secret = test::writeFile(dir / "secret.txt", "SECRET-CONTENTS");
    Listener server;
    const auto address = "http://127.0.0.1:" + std::to_string(server.port());
    // Any open or read of the local file shows up here.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watch is added after the file is written, so the test's own writing is not among the
    // events.
    ASSERT_GE(::inotify_add_watch(watch, secret.c_str(), IN_OPEN | IN_ACCESS), 0);

    // Three ways out of the document: a local file and a remote address used inside the title, and
    // a parameter entity that would be fetched while the DOCTYPE itself is being read. Resolving
    // one would show up at the file watch or at the listener.
    const std::string feed = "<?xml version=\"1.0\"?>\n<!DOCTYPE rss [\n"
                             "  <!ENTITY file SYSTEM \"file://" + secret + "\">\n"
                             "  <!ENTITY remote SYSTEM \"" + address + "/entity\">\n"
                             "  <!ENTITY % dtd SYSTEM \"" + address + "/dtd\">\n"
                             "  %dtd;\n]>\n"
                             "<rss version=\"2.0\" xmlns:sparkle=\"x\"><channel>\n"
                             "<item><title>a&file;b&remote;c</title>"
                             "<enclosure url=\"https://example.com/a.zip\" sparkle:version=\"1\"/></item>\n"
                             "</channel></rss>\n";
    const auto items = UpdatesEngine::parseAppcast(feed);
    ASSERT_EQ(items.size(), 1u);
    // The references vanish and the letters around them join up; an unresolved entity does not
    // cost the entry.
    EXPECT_EQ(items[0].title, "abc");
    EXPECT_FALSE(server.connected());
    char events[4096];
    // The descriptor does not block, so with no event queued read returns -1. A result above zero
    // would mean the file was opened or read.
    EXPECT_LT(::read(watch, events, sizeof events), 0);
    ::close(watch);
}

TEST(AppcastReader, NestedEntitiesStopTheDocumentWithoutFillingMemory) {
    // Fully expanded, the third entry's title would be 100 GB.
    const auto items = read("nested-entities.xml");
    // The entries that ended before the oversized one are kept, as with a document that is cut
    // off; the third does not appear.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].title, "One " + std::string(100, 'a'));
    EXPECT_EQ(items[1].title, "Two");
}

TEST(AppcastReader, AgreesWithAnIndependentReaderOnEveryFixture) {
    const auto names = test::entries(testsFolder() + "/feeds");
    ASSERT_FALSE(names.empty());
    // One run of the script covers all the fixtures. Every path is quoted separately because the
    // command goes through a shell.
    std::string command = "python3 " + test::quote(testsFolder() + "/appcast_reader.py");
    for (const auto& name : names) command += " " + test::quote(feedPath(name));
    const auto output = test::shell(command);
    ASSERT_EQ(output.status, 0) << output.out;
    const auto theirs = nlohmann::json::parse(output.out);
    // The script's output is looked up by bare file name; at() throws if it left a fixture out, so
    // a skipped file cannot pass unnoticed.
    for (const auto& name : names) EXPECT_EQ(json(read(name)), theirs.at(name)) << name;
}

}  // namespace
}  // namespace kiv
