#include "PlatformKit/Platform.h"
