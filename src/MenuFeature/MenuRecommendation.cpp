#include "MenuFeature/MenuRecommendation.h"
