/*
 * Caps llvmpipe's thread count through its environment variable.
 */
#include "RasterThreads.h"

#include <QByteArray>
#include <QtGlobal>

#include <algorithm>
#include <thread>

namespace kiv::app {

void limitSoftwareRasterThreads() {
    if (qEnvironmentVariableIsSet("LP_NUM_THREADS")) return;
    // hardware_concurrency may return 0, hence the 1; 2 cores give 2 threads, 16 give 4.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    qputenv("LP_NUM_THREADS", QByteArray::number(std::min(cores, softwareRasterThreads)));
}

}  // namespace kiv::app
