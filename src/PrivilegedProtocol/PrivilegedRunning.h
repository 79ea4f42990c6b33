// How the item cleaner and the engines reach the root helper tool. One call asks for the
// administrator password once and runs the tool once for the whole request; it blocks the
// calling worker thread until the tool has answered and its staged items have gone on to the Trash.
#pragma once

#include <string>

#include "PrivilegedProtocol/PrivilegedRequest.h"

namespace kiv {

class PrivilegedRunning {
public:
    virtual ~PrivilegedRunning() = default;
    // Throws PrivilegedError for every failure the runner recognises.
    virtual PrivilegedResponse run(const PrivilegedRequest& request, const std::string& prompt) = 0;
};

}  // namespace kiv
