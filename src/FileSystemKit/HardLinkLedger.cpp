#include "FileSystemKit/HardLinkLedger.h"

#include <algorithm>
#include <cstdint>

namespace kiv {

std::size_t HardLinkLedger::KeyHash::operator()(const FileKey& k) const noexcept { return std::hash<FileKey>{}(k); }

bool HardLinkLedger::firstSighting(const RawEntry& entry) {
    if (entry.linkCount < 2) return true;
    const FileKey key(entry.device, entry.fileID);
    // The stripe from the high bits; the set inside uses the same hash's low ones.
    const std::size_t h = KeyHash{}(key);
    Stripe& stripe = stripes_[(h >> 56) % stripeCount];
    std::lock_guard<std::mutex> g(stripe.lock);
    return insert(stripe, key, h);
}

namespace {
// No file has number 0 and no device this number, so no real key is ever taken for a vacant slot.
const HardLinkLedger::FileKey vacant(INT64_MIN, 0);
}  // namespace

// The slot that holds the key, or the vacant one where it belongs.
std::size_t HardLinkLedger::probe(const std::vector<FileKey>& slots, const FileKey& key, std::size_t hash) {
    const std::size_t mask = slots.size() - 1;
    std::size_t i = hash & mask;
    while (!(slots[i] == key) && !(slots[i] == vacant)) i = (i + 1) & mask;
    return i;
}

bool HardLinkLedger::insert(Stripe& stripe, const FileKey& key, std::size_t hash) {
    if ((stripe.count + 1) * 2 > stripe.slots.size()) {
        std::vector<FileKey> old(std::max<std::size_t>(64, stripe.slots.size() * 2), vacant);
        old.swap(stripe.slots);
        for (const FileKey& k : old)
            if (!(k == vacant)) stripe.slots[probe(stripe.slots, k, KeyHash{}(k))] = k;
    }
    FileKey& slot = stripe.slots[probe(stripe.slots, key, hash)];
    if (slot == key) return false;
    slot = key;
    ++stripe.count;
    return true;
}

}  // namespace kiv
