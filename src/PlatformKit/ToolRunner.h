// The system tools of the app's platform that Linux lacks, answered by Linux's own: what the
// installer asks of ditto, hdiutil and spctl is done here, and every other tool goes to the
// runner handed in.
//   ditto -x -k D X    bsdtar -x -f D -C X (bsdtar refuses ".." members and extracting through links)
//   ditto F G          cp -a -T F G (links kept as links)
//   hdiutil attach ... -mountpoint M D
//                      7zz x D into M: the image is unpacked, not mounted
//   hdiutil detach -force M
//                      removes M (rm does not follow links)
//   spctl --assess ... 0: there is no Gatekeeper here
//   networksetup       nmcli, as PlatformKit/NetworkSetup.h says
// Other argument shapes of these tools fail with status 1.
#pragma once

#include "CleanerCore/Shell.h"

namespace kiv::platform {

Shell::Runner makeToolRunner(Shell::Runner passOn = Shell::system);

}  // namespace kiv::platform
