/*
 * Decides whether an update can be installed in place, and folds feed items and updates into hash
 * values.
 */
#include "UpdatesEngine/AppUpdate.h"

namespace kiv {

// Looks only at whether both strings are present; decoding them and checking the signature is left
// to the installer.
bool AppUpdate::canInstallHere() const {
    const auto* appcast = std::get_if<Appcast>(&source);
    return appcast && appcast->publicKey && appcast->item.edSignature;
}

}  // namespace kiv

namespace {

template <typename T>
void mix(std::size_t& seed, const T& value) {
    // The seed's own shifted bits go into each step, so the result depends on the order of the
    // calls as well as on the values.
    seed ^= std::hash<T>()(value) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
}

}  // namespace

std::size_t std::hash<kiv::AppcastItem>::operator()(const kiv::AppcastItem& item) const noexcept {
    std::size_t seed = 0;
    mix(seed, item.title);
    mix(seed, item.version);
    mix(seed, item.shortVersion);
    mix(seed, item.url.absoluteString());
    mix(seed, item.edSignature);
    mix(seed, item.length);
    mix(seed, item.minimumSystemVersion);
    return seed;
}

// Must never take in something that equality ignores, or two equal updates could hash differently;
// leaving a field out would only cost collisions.
std::size_t std::hash<kiv::AppUpdate>::operator()(const kiv::AppUpdate& update) const noexcept {
    std::size_t seed = 0;
    mix(seed, update.app);
    mix(seed, update.currentVersion);
    mix(seed, update.newVersion);
    mix(seed, update.source.index());
    if (const auto* store = std::get_if<kiv::AppUpdate::AppStore>(&update.source)) {
        mix(seed, store->page.absoluteString());
    } else if (const auto* feed = std::get_if<kiv::AppUpdate::Appcast>(&update.source)) {
        mix(seed, feed->item);
        mix(seed, feed->publicKey);
    }
    return seed;
}
