// Measures one folder as the storage map's engine does and prints its totals, one "name value" per
// line; with --nodes every node too. `--synthetic N` assembles a tree of N generated nodes instead
// and prints the heap the tree holds per node, besides the names' own bytes.
//
//   kiv-bench-space [--nodes] FOLDER
//   kiv-bench-space --synthetic N
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "CleanerCore/Locations.h"
#include "SafetyKit/ItemCleaner.h"
#include "SpaceEngine/SpaceEngine.h"

namespace {

const char* kindName(kiv::SpaceNode::Kind k) {
    switch (k) {
        case kiv::SpaceNode::Kind::folder: return "folder";
        case kiv::SpaceNode::Kind::file: return "file";
        case kiv::SpaceNode::Kind::smallFiles: return "smallFiles";
    }
    return "?";
}

int measure(const std::string& folder, bool withNodes) {
    kiv::Locations locations = kiv::Locations::current();
    auto gate = std::make_shared<kiv::RemovalGate>(kiv::ProtectedPaths(locations), true, nullptr);
    kiv::SpaceEngine engine(std::make_shared<kiv::ItemCleaner>(gate, nullptr, locations.userID()));
    kiv::ScanContext context{locations, false, {}, {}, {}};
    kiv::CancellationFlag cancel;
    kiv::SpaceTree tree = engine.measure(folder, context, nullptr, cancel);
    std::printf("bytes %lld\nnodes %zu\nfiles %d\nunreadable %lld\nseconds %.4f\n",
                static_cast<long long>(tree.totalBytes()), tree.nodeCount(), tree.nodeCount() ? tree.fileCount(0) : 0,
                static_cast<long long>(tree.unreadableFolders()), tree.seconds());
    if (withNodes)
        for (int i = 0; i < static_cast<int>(tree.nodeCount()); ++i)
            std::printf("%s\t%lld\t%d\t%s\n", kindName(tree.kind(i)), static_cast<long long>(tree.bytes(i)),
                        tree.fileCount(i), tree.path(i).c_str());
    return 0;
}

// A tree shaped like a measured disk: about as many small-files nodes as folders, a few large
// files, parents near their children, names of a dozen bytes.
int synthetic(long count) {
    if (count < 1 || count > 100'000'000) {
        std::fprintf(stderr, "the node count must be from 1 to 100000000\n");
        return 64;
    }
    // Small blocks and the blocks malloc maps on their own.
    auto inUse = [] {
        struct mallinfo2 m = mallinfo2();
        return m.uordblks + m.hblkhd;
    };
    const std::size_t before = inUse();
    kiv::SpaceTree tree;
    {
        std::mt19937_64 rng(1);
        kiv::SpaceNodeList list;
        std::vector<std::int32_t> folders = {0};
        list.append("Macintosh HD", -1, kiv::SpaceNode::Kind::folder, 0, 0, false, false, 0);
        for (long i = 1; i < count; ++i) {
            const std::size_t recent = std::min<std::size_t>(folders.size(), 64);
            const std::int32_t parent = folders[folders.size() - 1 - rng() % recent];
            const unsigned k = rng() % 20;
            const std::int64_t modified = 1'600'000'000 + static_cast<std::int64_t>(rng() % 100'000'000);
            if (k < 9) {
                folders.push_back(list.append("folder-" + std::to_string(i), parent, kiv::SpaceNode::Kind::folder, 0, 0,
                                              false, false, modified));
            } else if (k < 18) {
                const std::int32_t files = 1 + static_cast<std::int32_t>(rng() % 40);
                list.append(kiv::SpaceNode::smallFilesName(files), parent, kiv::SpaceNode::Kind::smallFiles,
                            static_cast<std::int64_t>(rng() % 20'000'000), files, false, false, modified);
            } else {
                list.append("file-" + std::to_string(i) + ".bin", parent, kiv::SpaceNode::Kind::file,
                            1'000'000 + static_cast<std::int64_t>(rng() % 5'000'000'000), 1, false, false, modified);
            }
        }
        tree = kiv::SpaceTree::assemble("/", std::move(list), 0, 0);
    }
    const std::size_t held = inUse() - before;
    std::printf("bytes-per-node %.1f\n",
                static_cast<double>(held - tree.nameBytes()) / static_cast<double>(tree.nodeCount()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--synthetic") == 0) return synthetic(std::atol(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], "--nodes") == 0) return measure(argv[2], true);
    if (argc == 3 && std::strcmp(argv[2], "--nodes") == 0) return measure(argv[1], true);
    if (argc == 2 && argv[1][0] != '-') return measure(argv[1], false);
    std::fprintf(stderr, "usage: %s [--nodes] FOLDER\n       %s --synthetic N\n", argv[0], argv[0]);
    return 64;
}
