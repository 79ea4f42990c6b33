#include "StorageMapFeature/StorageMapModel.h"
