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

bool HardLinkLedger::insert(Stripe& stripe, const FileKey& key, std::size_t hash) {
    if ((stripe.count + 1) * 2 > stripe.slots.size()) {
        std::vector<FileKey> old(std::max<std::size_t>(64, stripe.slots.size() * 2), vacant);
        old.swap(stripe.slots);
        const std::size_t mask = stripe.slots.size() - 1;
        for (const FileKey& k : old) {
            if (k == vacant) continue;
            std::size_t i = KeyHash{}(k) & mask;
            while (!(stripe.slots[i] == vacant)) i = (i + 1) & mask;
            stripe.slots[i] = k;
        }
    }
    const std::size_t mask = stripe.slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        if (stripe.slots[i] == key) return false;
        if (stripe.slots[i] == vacant) {
            stripe.slots[i] = key;
            ++stripe.count;
            return true;
        }
    }
}

}  // namespace kiv
