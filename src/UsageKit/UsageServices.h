// The usage reporting as the app's object graph puts it together: the service client, the sender
// that posts each batch through it, and the recorder, which follows the shareUsage setting.
#pragma once

#include <memory>
#include <string>

#include "CleanerCore/Date.h"
#include "CleanerCore/Scheduler.h"
#include "PlatformKit/PreferredLanguages.h"
#include "ServiceClient/AccountAPI.h"
#include "SettingsStore/ChangeSignal.h"
#include "SettingsStore/SettingsStore.h"
#include "UsageKit/UsageRecorder.h"

namespace kiv {

// Where the service takes usage batches.
inline constexpr std::string_view usageEventsPath = "app-usage/events";

// Posts a batch to usageEventsPath. A 4xx answer other than 408 and 429 is a refusal for good
// (UsageSendError); every other failure passes on as the AccountError it is.
UsageRecorder::Send makeUsageSender(std::shared_ptr<const AccountAPI> api);

struct UsageServices {
    std::shared_ptr<AccountAPI> accountAPI;
    std::shared_ptr<UsageRecorder> usageRecorder;
    // Switches the recorder whenever the setting changes; ends with this value.
    Subscription followsShareUsage;
};

struct UsageServiceParts {
    std::string supportFolder;  // the app's folder under Application Support, already made
    std::string bundlePath;     // the app bundle whose Info.plist gives version and build
    std::shared_ptr<Scheduler> mainScheduler;
    std::shared_ptr<platform::PreferredLanguages> languages;
    Clock now = systemClock();
    AccountConfig config = AccountConfig::shipped();
    // The client's own session when none is given.
    std::shared_ptr<const HTTPTransport> transport;
};

// Makes the client and the recorder, counting on as the setting stands now. On the main thread.
UsageServices makeUsageServices(UsageServiceParts parts, SettingsStore& settings);

}  // namespace kiv
