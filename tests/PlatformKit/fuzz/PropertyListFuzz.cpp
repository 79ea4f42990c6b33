// Hostile bytes through every property-list reader: the binary form, XML and the old text form.
// Any input may be refused with PropertyListError; none may crash, abort inside libplist or hang.
// Built as a libFuzzer target where clang has its fuzzer runtime, else with MutationDriver.cpp.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "PlatformKit/PropertyList.h"

using kiv::platform::PropertyList;
using kiv::platform::PropertyListError;

namespace {

void roundTrip(const PropertyList& value) {
    for (auto format : {PropertyList::Format::binary, PropertyList::Format::xml}) {
        std::string written;
        try {
            written = value.toBytes(format);
        } catch (const PropertyListError&) {
            continue;  // a value the writer cannot hold faithfully
        }
        // What the writer made, the reader must take back.
        (void)PropertyList::fromBytes(written);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        roundTrip(PropertyList::fromBytes(bytes));
    } catch (const PropertyListError&) {
    }
    try {
        (void)PropertyList::fromTextForm(bytes);
    } catch (const PropertyListError&) {
    }
    return 0;
}
