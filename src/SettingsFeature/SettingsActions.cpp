#include "SettingsFeature/SettingsActions.h"
