/*
 * Connects the recorder to the service and to the setting. The sender turns an AccountError into
 * the one distinction the recorder makes, drop the batch or keep it, and the builder creates the
 * client first because the sender holds it.
 */
#include "UsageKit/UsageServices.h"

#include <utility>

namespace kiv {

UsageRecorder::Send makeUsageSender(std::shared_ptr<const AccountAPI> api) {
    return [api = std::move(api)](const UsageBatch& batch) {
        try {
            api->post(usageEventsPath, batch);
        } catch (const AccountError& e) {
            // A timeout or a rate limit may pass; any other client error will not.
            if (e.kind() == AccountError::Kind::server && e.status() >= 400 && e.status() <= 499 && e.status() != 408 &&
                e.status() != 429)
                throw UsageSendError::rejected(e.status());
            // A 503 or a 429 leaves here unchanged and the recorder keeps the batch; a 400 has
            // become a UsageSendError above and the batch is dropped.
            throw;
        }
    };
}

UsageServices makeUsageServices(UsageServiceParts parts, SettingsStore& settings) {
    UsageServices services;
    auto transport = parts.transport ? parts.transport : std::make_shared<const URLSessionTransport>();
    services.accountAPI = std::make_shared<AccountAPI>(std::move(parts.config), std::move(transport));
    auto languages = parts.languages ? parts.languages : platform::makeEnvironmentPreferredLanguages();
    services.usageRecorder = std::make_shared<UsageRecorder>(
        parts.supportFolder + "/usage.json", UsageRecorder::Device::current(parts.bundlePath, *languages),
        settings.shareUsage.value(), parts.now, makeUsageSender(services.accountAPI), parts.mainScheduler);
    // Held weakly, so the subscription does not keep the recorder alive.
    services.followsShareUsage = settings.shareUsage.subscribe(
        [recorder = std::weak_ptr<UsageRecorder>(services.usageRecorder)](const bool& on) {
            if (auto r = recorder.lock()) r->setEnabled(on);
        });
    return services;
}

}  // namespace kiv
