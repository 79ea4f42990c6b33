// Stands in for libFuzzer where clang has no fuzzer runtime: every corpus file as it is, then a
// fixed number of seeded mutations of each (bit flips, interesting bytes, cuts, repeats and
// splices with another file), so a run does the same work every time.
#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The driver ignores the returned value, so a failing input shows only by ending the process
// before main prints its last line.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// A xorshift generator: equal seeds give equal sequences. The state must start nonzero, since
// shifting and xoring zero gives zero for ever.
struct Random {
    std::uint64_t state;
    std::uint64_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    // Gives 0 to n - 1. For n == 0 it returns 0 without a division and without advancing the
    // state.
    std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }
};

// Applies one to four random edits, each on the result of the one before. The corpus must not be
// empty, because the splice case indexes it; main checks that first.
std::string mutated(std::string s, const std::vector<std::string>& corpus, Random& r) {
    static const unsigned char interesting[] = {0x00, 0x01, 0x0F, 0x10, 0x7F, 0x80, 0xD8, 0xDC, 0xFF, 0x5F, 0x6F, 0xAF, 0xDF, '<', '>', '"', '(', '{', '&', '#'};
    const std::size_t steps = 1 + r.below(4);
    for (std::size_t k = 0; k < steps; ++k) {
        // The + 1 lets the position equal the length, so an insertion can also append; for an
        // empty string it is 0.
        const std::size_t at = r.below(s.size() + 1);
        switch (r.below(6)) {
        case 0:
            // Flips one bit: with bit 5 chosen, 'A' (0x41) becomes 'a' (0x61).
            if (!s.empty()) s[r.below(s.size())] ^= static_cast<char>(1u << r.below(8));
            break;
        case 1:
            if (!s.empty()) s[r.below(s.size())] = static_cast<char>(interesting[r.below(sizeof interesting)]);
            break;
        case 2:
            // Cuts up to 15 bytes; erase stops at the end of the string by itself.
            s.erase(at, r.below(16));
            break;
        case 3:
            s.insert(at, std::string(1 + r.below(8), static_cast<char>(interesting[r.below(sizeof interesting)])));
            break;
        case 4:
            if (!s.empty()) {
                const std::size_t from = r.below(s.size());
                // substr makes a copy first, so the string can be inserted into itself.
                s.insert(at, s.substr(from, 1 + r.below(32)));
            }
            break;
        default: {
            const std::string& other = corpus[r.below(corpus.size())];
            if (!other.empty()) s.insert(at, other.substr(r.below(other.size()), 1 + r.below(64)));
        }
        }
    }
    // Caps mutated inputs at 4096 bytes; the corpus files themselves run at full length.
    return s.substr(0, 4096);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS-FOLDER [MUTATIONS-PER-FILE]\n", argv[0]);
        return 2;
    }
    // Text that is no number gives 0, and then only the corpus files run.
    const long rounds = argc > 2 ? std::atol(argv[2]) : 10000;
    std::vector<std::string> names;
    if (DIR* d = ::opendir(argv[1])) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') names.emplace_back(e->d_name);
        ::closedir(d);
    }
    // readdir promises no order, and the random sequence must meet the files in the same order
    // each time.
    std::sort(names.begin(), names.end());
    std::vector<std::string> corpus;
    for (const std::string& name : names) {
        std::ifstream in(std::string(argv[1]) + "/" + name, std::ios::binary);
        corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (corpus.empty()) {
        std::fprintf(stderr, "no corpus in %s\n", argv[1]);
        return 2;
    }
    // One generator serves the whole run, so adding a corpus file changes the mutations of others
    // too.
    Random r{0x9E3779B97F4A7C15ull};
    std::size_t runs = 0;
    for (const std::string& seed : corpus) {
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(seed.data()), seed.size());
        ++runs;
        // With 3 files and 10000 rounds, runs ends at 3 * 10001 = 30003.
        for (long k = 0; k < rounds; ++k, ++runs) {
            const std::string input = mutated(seed, corpus, r);
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
        }
    }
    std::printf("%zu inputs, none crashed\n", runs);
    return 0;
}
