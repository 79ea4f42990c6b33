// How every engine's scan ends when its CancellationFlag was raised: it throws this in place of a
// result, so a stopped scan can never be mistaken for a finished one.
#pragma once

#include <stdexcept>

#include "CleanerCore/CleanReport.h"

namespace kiv {

class Cancelled : public std::runtime_error {
public:
    Cancelled() : std::runtime_error("The scan was stopped.") {}
};

// Throws Cancelled when the flag is raised; a null flag never is.
inline void throwIfCancelled(const CancellationFlag* flag) {
    if (flag && flag->isCancelled()) throw Cancelled();
}
inline void throwIfCancelled(const CancellationFlag& flag) { throwIfCancelled(&flag); }

}  // namespace kiv
