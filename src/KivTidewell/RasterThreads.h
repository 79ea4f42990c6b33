// Where the window is drawn by Mesa's software renderer (llvmpipe), it rasterizes on as many
// threads as the machine has cores by default. Each frame then takes every core for a moment, and
// a scan running meanwhile loses them: a few threads draw the window about as fast and leave the
// rest to the scan. Call before the application object; a value the user set stands, and nothing
// changes for a hardware renderer.
#pragma once

namespace kiv::app {

inline constexpr unsigned softwareRasterThreads = 4;

void limitSoftwareRasterThreads();

}  // namespace kiv::app
