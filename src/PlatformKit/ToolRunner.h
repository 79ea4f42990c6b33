// The system tools of the app's platform that Linux lacks, answered by Linux's own: what the
// installer and the malware checks ask of ditto, hdiutil and spctl is done here, and every other
// tool goes to the runner handed in.
//   ditto -x -k D X    bsdtar -x -f D -C X (bsdtar refuses ".." members and extracting through links)
//   ditto F G          cp -a -T F G (links kept as links)
//   hdiutil attach ... -mountpoint M D
//                      7zz x D into M: the image is unpacked, not mounted
//   hdiutil attach ... -mountrandom F ... [-plist] D
//                      7zz x D into a new folder below F (F made, mode 0700, when missing); with
//                      -plist the output is hdiutil's property list: one "system-entities" entry
//                      whose "mount-point" is that folder
//   hdiutil detach -force M, hdiutil detach M -force
//                      removes M (rm does not follow links)
//   spctl --assess ... 0: there is no Gatekeeper here
//   networksetup       nmcli, as PlatformKit/NetworkSetup.h says
// Other argument shapes of these tools fail with status 1.
//
// With a bound (the malware checks' runner: what they unpack comes from downloads and is checked
// unattended), nothing a container holds may write past it: `ditto -x -k` unpacks in this process
// and stops at the bound, and an image is unpacked only when `7zz l -slt` lists no more entries
// and bytes than the bound allows. Either ends with status 1 there.
#pragma once

#include <optional>

#include "CleanerCore/Shell.h"
#include "PlatformKit/ZipUnpacker.h"

namespace kiv::platform {

Shell::Runner makeToolRunner(Shell::Runner passOn = Shell::system, std::optional<UnpackBound> bound = std::nullopt);

// Whether a `7zz l -slt` listing names at most the bound's entries with at most its bytes in all;
// false for a size that is no whole number.
bool listingFits(std::string_view listing, const UnpackBound& bound);

}  // namespace kiv::platform
