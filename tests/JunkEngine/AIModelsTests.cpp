// Local AI models: Ollama's shared blobs counted and freed only when no remaining manifest may name
// them, and the model folders and files of the other tools, on fixture homes and the real gate.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "JunkEngine/AIModels.h"
#include "JunkEngine/JunkExtras.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

using test::TempDir;
using test::writeFile;

// One character repeated: 64 hexadecimal digits make a well-formed digest, and digits = 63 makes
// one that is a digit short.
std::string digest(char c, std::size_t digits = 64) { return "sha256:" + std::string(digits, c); }

// The config claims a size of 10 and the layers give none, while the real blobs are far larger.
// Expected totals come from the files, so a scan that went by the manifest's sizes would not
// match. Json::array() keeps layers a list even when it is empty.
std::string manifestJSON(const std::string& config, const std::vector<std::string>& layers) {
    Json j = {{"schemaVersion", 2}, {"config", {{"digest", config}, {"size", 10}}}, {"layers", Json::array()}};
    for (const auto& d : layers) j["layers"].push_back({{"digest", d}, {"mediaType", "x"}});
    return j.dump();
}

// Space on disk, counted in 512-byte blocks, the figure a removal reports as freed. It gives 0 for
// a missing file, so the tests have to take it before they clean.
std::int64_t allocated(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_blocks) * 512 : 0;
}
// The file's length, the figure a scan item counts; it differs from allocated() whenever the file
// does not exactly fill its blocks.
std::int64_t length(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
}

// A home with an Ollama store; blobs are written with real contents so the gate frees real blocks.
struct OllamaHome {
    // Members are initialised in the order they stand, and each path is built from one above it,
    // so the order must stay.
    TempDir dir{"kiv-ollama"};
    std::string home = dir / "home";
    std::string root = home + "/.ollama";
    std::string manifests = root + "/models/manifests";

    std::string blob(const std::string& d, std::size_t bytes) {
        return writeFile(OllamaModels::blobPath(root, d), std::string(bytes, 'x'));
    }
    std::string manifest(const std::string& relative, const std::string& contents) {
        return writeFile(manifests + "/" + relative, contents);
    }
    ScanContext context(std::set<std::string> running = {}) const {
        return ScanContext{Locations(home, dir / "root", ::getuid()), true, std::move(running), {}, {}};
    }
    // The real gate, with protected paths worked out from the same fixture locations as the scan,
    // so both agree on where the home is.
    std::shared_ptr<RemovalGate> gate() const {
        return std::make_shared<RemovalGate>(ProtectedPaths(context().locations, {}, {}), false, nullptr);
    }
    std::vector<ScanItem> ollamaItems() const {
        std::vector<ScanItem> items = aimodels::find(context());
        std::erase_if(items, [](const ScanItem& i) { return i.ruleID != aimodels::ollamaRuleID; });
        return items;
    }
};

// Two models sharing one large blob, each with a private one.
struct SharedPair : OllamaHome {
    // The digests must stand before the blobs and manifests: the initialisers below write files
    // while the object is being built, and they use these values.
    std::string shared = digest('a'), ownA = digest('b'), ownB = digest('c'), configA = digest('d'),
                configB = digest('e');
    std::string sharedBlob = blob(shared, 1 << 20), ownABlob = blob(ownA, 100 << 10), ownBBlob = blob(ownB, 100 << 10);
    std::string configABlob = blob(configA, 5000), configBBlob = blob(configB, 5000);
    std::string a = manifest("registry.ollama.ai/library/llama3/latest", manifestJSON(configA, {shared, ownA}));
    std::string b = manifest("registry.ollama.ai/library/mistral/7b", manifestJSON(configB, {shared, ownB}));
};

TEST(OllamaModels, SharedBlobsCountOnlyForNoModelAndGoWithTheLastOne) {
    SharedPair f;
    std::vector<ScanItem> items = f.ollamaItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].title, "llama3:latest");
    // Each item counts its manifest, its own layer and its config: 102400 + 5000 bytes plus the
    // manifest's length. The shared megabyte is in neither, because removing one model alone would
    // not free it.
    EXPECT_EQ(items[0].bytes, length(f.a) + (100 << 10) + 5000);
    EXPECT_EQ(items[1].title, "mistral:7b");
    EXPECT_EQ(items[1].bytes, length(f.b) + (100 << 10) + 5000);
    EXPECT_EQ(items[0].anchor, f.root);
    EXPECT_EQ(items[0].safety, SafetyLevel::review);
    EXPECT_EQ(items[0].subtitle, "Ollama");

    // One model: its manifest and private blobs go, the shared blob stays for the other.
    JunkExtras extras(f.gate(), f.dir / "Holding", nullptr);
    std::int64_t freedA = allocated(f.a) + allocated(f.ownABlob) + allocated(f.configABlob);
    CleanReport one = extras.clean({items[0]}, CancellationFlag());
    ASSERT_EQ(one.results.size(), 1u);
    EXPECT_EQ(one.results[0].outcome, ItemOutcome::removed(freedA));
    EXPECT_FALSE(test::exists(f.a));
    EXPECT_FALSE(test::exists(f.ownABlob));
    EXPECT_TRUE(test::exists(f.sharedBlob));
    EXPECT_TRUE(test::exists(f.ownBBlob));

    // The other, now alone, counts the shared blob as its own.
    items = f.ollamaItems();
    ASSERT_EQ(items.size(), 1u);
    // Nothing else names the shared blob now, so its 1048576 bytes join the total of the remaining
    // model.
    EXPECT_EQ(items[0].bytes, length(f.b) + (1 << 20) + (100 << 10) + 5000);
}

TEST(OllamaModels, BothInOneCleanFreeTheSharedBlobOnceForTheFirst) {
    SharedPair f;
    std::vector<ScanItem> items = f.ollamaItems();
    ASSERT_EQ(items.size(), 2u);
    std::int64_t shared = allocated(f.sharedBlob);
    std::int64_t freedA = allocated(f.a) + allocated(f.ownABlob) + allocated(f.configABlob);
    std::int64_t freedB = allocated(f.b) + allocated(f.ownBBlob) + allocated(f.configBBlob);
    // The clean's order decides who counts the shared blob: here the second model found.
    JunkExtras extras(f.gate(), f.dir / "Holding", nullptr);
    // Neither manifest holds the shared blob back, since both go in the same clean. Its blocks are
    // added once, to the first item given; adding them to both would report more than the disk
    // gained.
    CleanReport report = extras.clean({items[1], items[0]}, CancellationFlag());
    ASSERT_EQ(report.results.size(), 2u);
    EXPECT_EQ(report.results[0].item.path, f.b);
    EXPECT_EQ(report.results[0].outcome, ItemOutcome::removed(freedB + shared));
    EXPECT_EQ(report.results[1].outcome, ItemOutcome::removed(freedA));
    EXPECT_EQ(test::entries(f.root + "/models/blobs"), std::vector<std::string>{});
}

TEST(OllamaModels, ASurvivingManifestThatNoLongerDecodesKeepsWhatItMentions) {
    SharedPair f;
    std::vector<ScanItem> items = f.ollamaItems();
    ASSERT_EQ(items.size(), 2u);
    // Cut off in the middle: not JSON any more, but the shared digest is still written in it.
    std::string whole = test::readFile(f.b);
    // The cut falls 20 characters into ownB's digest, that is after "sha256:" and 13 digits. The
    // config's digest and the shared one come earlier and are still whole in the text.
    writeFile(f.b, whole.substr(0, whole.find(f.ownB) + 20));
    JunkExtras extras(f.gate(), f.dir / "Holding", nullptr);
    CleanReport report = extras.clean({items[0]}, CancellationFlag());
    EXPECT_TRUE(report.results[0].outcome.isRemoved());
    // No other manifest mentions this blob, not even the damaged one, so it goes with its model.
    EXPECT_FALSE(test::exists(f.ownABlob));
    EXPECT_TRUE(test::exists(f.sharedBlob));
    EXPECT_TRUE(test::exists(f.configBBlob));
}

// A manifest that cannot be read may name any blob, so the chosen model loses only its manifest,
// and even the blob that no readable manifest names stays.
TEST(OllamaModels, ASurvivingManifestThatCannotBeReadStopsEveryBlobDeletion) {
    for (bool fifo : {true, false}) {
        SharedPair f;
        std::vector<ScanItem> items = f.ollamaItems();
        ASSERT_EQ(items.size(), 2u);
        // The item comes from a scan made while both manifests were readable; the second one is
        // swapped out only after that.
        ScanItem a = items[0];
        ::unlink(f.b.c_str());
        if (fifo) {
            // A FIFO is listed like a file, and reading it must neither block nor count as empty.
            ASSERT_EQ(::mkfifo(f.b.c_str(), 0644), 0);
            std::int64_t manifestOnly = allocated(f.a);
            std::vector<ItemResult> results = aimodels::removeOllama({a}, *f.gate(), CancellationFlag());
            ASSERT_EQ(results.size(), 1u);
            EXPECT_EQ(results[0].outcome, ItemOutcome::removed(manifestOnly))
                << "only the manifest's own block is freed";
        } else {
            // Written by root and closed to everyone else; the clean runs as an ordinary user.
            writeFile(f.b, "{}", 0600);
            // The first chown gives the whole fixture to an ordinary user id so that the removal
            // itself can succeed; the second gives the one manifest back to root, and mode 0600
            // then stops that user from reading it. Changing owners like this needs the test to
            // run as root.
            test::shell("chown -R 65534:65534 " + test::quote(f.dir.path()) + " && chown 0:0 " + test::quote(f.b));
            std::string shared = f.sharedBlob, own = f.ownABlob, manifest = a.path;
            auto gate = f.gate();
            // The callback answers with a number: 1 for no removal, 2 for a manifest still in
            // place, 0 for success.
            int status = test::asOrdinaryUser([&] {
                std::vector<ItemResult> results = aimodels::removeOllama({a}, *gate, CancellationFlag());
                if (results.size() != 1 || !results[0].outcome.isRemoved()) return 1;
                return test::exists(manifest) ? 2 : 0;
            });
            EXPECT_EQ(status, 0);
        }
        EXPECT_FALSE(test::exists(f.a));
        EXPECT_TRUE(test::exists(f.sharedBlob)) << fifo;
        EXPECT_TRUE(test::exists(f.ownABlob)) << fifo;
    }
}

TEST(OllamaModels, DigestRules) {
    struct Case {
        std::string digest;
        bool valid;
    } cases[] = {
        {digest('a'), true},
        {"sha256:" + std::string(32, 'A') + std::string(32, '0'), true},
        {digest('a', 63), false},
        {digest('a', 65), false},
        {"sha256:" + std::string(63, 'a') + "g", false},
        {"sha512:" + std::string(64, 'a'), false},
        {"SHA256:" + std::string(64, 'a'), false},
    };
    // The digits may be upper or lower case, but the prefix must be exactly "sha256:".
    for (const auto& c : cases) EXPECT_EQ(OllamaModels::isValidDigest(c.digest), c.valid) << c.digest;

    OllamaHome f;
    // A missing layers key is allowed and gives the config's digest alone.
    std::string configOnly = f.manifest("m/a", Json{{"config", {{"digest", digest('1')}}}}.dump());
    // One layer without a digest makes the whole manifest unusable, not just that layer, so
    // digests() gives nullopt.
    std::string noDigest = f.manifest(
        "m/b", Json{{"config", {{"digest", digest('2')}}}, {"layers", {{{"digest", digest('3')}}, {{"size", 1}}}}}.dump());
    // Ill-formed digests are dropped one by one. What is left is an empty set and not nullopt, so
    // this manifest still counts as a model.
    std::string invalid = f.manifest("m/c", manifestJSON(digest('4', 63), {"sha256:" + std::string(63, '5') + "g"}));
    EXPECT_EQ(OllamaModels::digests(configOnly), (std::set<std::string>{digest('1')}));
    EXPECT_EQ(OllamaModels::digests(noDigest), std::nullopt);
    EXPECT_EQ(OllamaModels::digests(invalid), std::set<std::string>{});
    EXPECT_EQ(OllamaModels::digests(f.manifest("m/d", "[]")), std::nullopt);
    EXPECT_EQ(OllamaModels::digests(f.dir / "missing"), std::nullopt);

    // Invalid digests are never deleted, even when a file of that name lies among the blobs.
    std::string look = f.blob(digest('4', 63), 10);
    std::vector<ScanItem> items = f.ollamaItems();
    ASSERT_EQ(items.size(), 2u) << "the manifest with a layer lacking its digest is no model";
    std::vector<ItemResult> results = aimodels::removeOllama(items, *f.gate(), CancellationFlag());
    // Index 1 is m/c, which names the 63-digit blob: the manifest goes, the blob stays.
    EXPECT_TRUE(results[1].outcome.isRemoved());
    EXPECT_TRUE(test::exists(look));
    EXPECT_TRUE(test::exists(noDigest));
}

TEST(OllamaModels, ManifestDepthAndNames) {
    OllamaHome f;
    std::string body = manifestJSON(digest('a'), {});
    // Six levels below the manifests folder is the deepest file found; the next one lies at seven
    // and is left out, as is the symbolic link.
    std::string six = f.manifest("1/2/3/4/5/6", body);
    f.manifest("1/2/3/4/5/6x/7", body);
    std::string top = f.manifest("loose", body);
    ASSERT_EQ(::symlink(six.c_str(), (f.manifests + "/link").c_str()), 0);
    EXPECT_EQ(OllamaModels::manifestPaths(f.root), (std::vector<std::string>{six, top}));
    EXPECT_EQ(OllamaModels::manifestPaths(f.dir / "nowhere"), std::vector<std::string>{});

    struct Case {
        const char* relative;
        const char* name;
    } cases[] = {
        {"registry.ollama.ai/library/llama3/latest", "llama3:latest"},
        {"registry.ollama.ai/someone/mymodel/7b", "someone/mymodel:7b"},
        {"mirror/team/phi/small", "mirror/team/phi:small"},
        {"mirror/library/phi/small", "mirror/phi:small"},
        {"team/phi/small", "team/phi:small"},
        {"phi/small", "phi:small"},
        {"loose", "loose"},
        {"a/b/c/d/e/f", "c/d/e:f"},
    };
    // The last part is the tag and at most three parts before it count, so a/b/c/d/e/f becomes
    // c/d/e:f. The host registry.ollama.ai and the folder library are dropped; a lone part has no
    // tag.
    for (const auto& c : cases)
        EXPECT_EQ(OllamaModels::modelName(f.manifests + "/" + c.relative, f.root), c.name) << c.relative;
}

TEST(OllamaModels, RunningOllamaMarksEveryItem) {
    SharedPair f;
    for (const ScanItem& item : aimodels::find(f.context({"com.electron.ollama"}))) {
        EXPECT_EQ(item.subtitle, "Ollama is open: quit it first");
        EXPECT_TRUE(item.flags.contains(ItemFlags::ownerRunning));
    }
    // The bundle identifier is matched with its case, so one with a capital O does not count as
    // running.
    for (const ScanItem& item : aimodels::find(f.context({"com.electron.Ollama"}))) EXPECT_EQ(item.flags, ItemFlags{});
}

TEST(AIModels, OtherToolsModels) {
    OllamaHome f;
    const std::string& h = f.home;
    // A publisher's folder holds model folders, and only those count: the loose files and the
    // empty folder below give no item.
    writeFile(h + "/.lmstudio/models/pub/model-a/weights.gguf", std::string(5000, 'x'));
    writeFile(h + "/.lmstudio/models/pub/loose.gguf", "x");
    writeFile(h + "/.lmstudio/models/loose-publisher-file", "x");
    test::makeDirs(h + "/.lmstudio/models/pub/empty-model");
    writeFile(h + "/.cache/lm-studio/models/other/model-b/w.bin", std::string(3000, 'x'));
    // Only the lower-case prefix "models--" counts, and each later "--" becomes a slash:
    // models--a--b--c is a/b/c. That entry is a plain file, so a folder is not required.
    writeFile(h + "/.cache/huggingface/hub/models--org--model-7b/blobs/x", std::string(3000, 'x'));
    writeFile(h + "/.cache/huggingface/hub/models--a--b--c", std::string(3000, 'x'));
    writeFile(h + "/.cache/huggingface/hub/datasets--x/blobs/y", std::string(3000, 'x'));
    writeFile(h + "/.cache/huggingface/hub/Models--Upper/y", std::string(3000, 'x'));
    std::string gpt = h + "/Library/Application Support/nomic.ai/GPT4All";
    writeFile(gpt + "/mistral.gguf", std::string(3000, 'x'));
    // The extension is matched in lower case only, and hidden files are passed over.
    writeFile(gpt + "/mistral.GGUF", std::string(3000, 'x'));
    writeFile(gpt + "/.hidden.gguf", std::string(3000, 'x'));
    writeFile(f.dir / "elsewhere/real.gguf", std::string(3000, 'x'));
    // Links are skipped, for a file as for a folder, although what they point to would otherwise
    // qualify by name.
    ASSERT_EQ(::symlink((f.dir / "elsewhere/real.gguf").c_str(), (gpt + "/linked.gguf").c_str()), 0);
    ASSERT_EQ(::symlink((f.dir / "elsewhere").c_str(), (h + "/.cache/huggingface/hub/models--linked").c_str()), 0);

    std::vector<std::tuple<std::string, std::string, std::string, std::string>> got;
    for (const ScanItem& item : aimodels::find(f.context())) {
        got.emplace_back(item.title, *item.subtitle, item.anchor, item.path);
        EXPECT_EQ(item.ruleID, "junk.ai-models");
        EXPECT_EQ(item.reason, "A model downloaded with " + *item.subtitle + ". To use it again, you download it again.");
        EXPECT_GT(item.bytes, 0);
    }
    using T = std::tuple<std::string, std::string, std::string, std::string>;
    // LM Studio comes first, then Hugging Face and GPT4All; a/b/c precedes org/model-7b although
    // it was written later. LM Studio's two places have different anchors, .lmstudio and .cache.
    EXPECT_EQ(got, (std::vector<T>{
                       {"pub/model-a", "LM Studio", h + "/.lmstudio", h + "/.lmstudio/models/pub/model-a"},
                       {"other/model-b", "LM Studio", h + "/.cache", h + "/.cache/lm-studio/models/other/model-b"},
                       {"a/b/c", "Hugging Face", h + "/.cache", h + "/.cache/huggingface/hub/models--a--b--c"},
                       {"org/model-7b", "Hugging Face", h + "/.cache", h + "/.cache/huggingface/hub/models--org--model-7b"},
                       {"mistral.gguf", "GPT4All", h + "/Library/Application Support", gpt + "/mistral.gguf"},
                   }));
}

}  // namespace
}  // namespace kiv
