// Reaching a place of the app from outside: areas, the 22 tools, `kivcleaner` links and the
// uninstaller on an app just moved to the Trash.
#include "CleanerCore/Paths.h"
#include "CleanerCore/PercentEncoding.h"
#include "CleanerCore/Unicode.h"
#include "FileSystemKit/FileFacts.h"
#include "KivTidewell/AppEnvironment.h"
#include "PlatformKit/URL.h"

namespace kiv {

namespace {

constexpr std::string_view scheme = "kivcleaner";
constexpr std::string_view mainWindowID = "main";

// The first component after the leading slash, when there is one.
std::optional<std::string> firstName(const std::string& path) {
    if (path.empty() || path.front() != '/') return std::nullopt;
    // Repeated leading slashes are skipped: "//cleanup/x" gives "cleanup", and "/" alone gives
    // none.
    const std::size_t start = path.find_first_not_of('/');
    if (start == std::string::npos) return std::nullopt;
    const std::size_t end = path.find('/', start);
    // Decoding comes after the split, so an escaped "%2F" stays inside the name instead of ending
    // it.
    return percentDecoded(std::string_view(path).substr(start, end == std::string::npos ? end : end - start));
}

// The value of the first query item called `name`; none when it has no "=".
std::optional<std::string> queryValue(const std::optional<std::string>& query, std::string_view name) {
    if (!query) return std::nullopt;
    std::string_view rest = *query;
    // Walks the items between "&" signs and decodes after splitting. For "a=1&path=%2FFoo.app" and
    // the name "path", the first item fails to match, and the second gives "/Foo.app". An escaped
    // "&" in a value therefore does not cut it short.
    while (true) {
        const std::size_t amp = rest.find('&');
        const std::string_view item = rest.substr(0, amp);
        const std::size_t eq = item.find('=');
        if (percentDecoded(item.substr(0, eq)) == name)
            return eq == std::string_view::npos ? std::nullopt : std::optional(percentDecoded(item.substr(eq + 1)));
        if (amp == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(amp + 1);
    }
}

bool endsWithApp(const std::string& path) { return Unicode::asciiLowercased(path).ends_with(".app"); }

}  // namespace

// None, or the menu bar, leaves the selected area as it was and just brings the app forward.
void AppEnvironment::open(std::optional<Area> area) {
    if (area && *area != Area::menuBar) setSelectedArea(area);
    facilities_.activation->activate();
    // False means there was no main window to raise, so the shell's action, when one is set, is
    // asked to open it.
    if (facilities_.activation->bringUpWindow(mainWindowID)) return;
    if (openWindowAction_) openWindowAction_(std::string(mainWindowID));
}

// The tab is set before the area opens, so the area comes up on the right page. Tools without a
// tab go straight to their area, while screen cleaning starts without bringing the main window
// forward.
void AppEnvironment::openTool(ToolID tool) {
    using PTab = PerformanceView::Tab;
    using ATab = ApplicationsView::Tab;
    using CTab = ClutterView::Tab;
    const auto speed = [this](PTab tab) {
        setSpeedTab(tab);
        open(Area::speed);
    };
    const auto apps = [this](ATab tab) {
        setAppsTab(tab);
        open(Area::applications);
    };
    const auto files = [this](CTab tab) {
        setClutterTab(tab);
        open(Area::files);
    };
    switch (tool) {
    case ToolID::smartScan: return open(Area::smartScan);
    case ToolID::cleanup: return open(Area::cleanup);
    case ToolID::malware:
        protectionModel()->setTab(ProtectionModel::Tab::malware);
        return open(Area::protection);
    case ToolID::privacy:
        protectionModel()->setTab(ProtectionModel::Tab::privacy);
        return open(Area::protection);
    case ToolID::freeMemory: return speed(PTab::memory);
    case ToolID::maintenance: return speed(PTab::maintenance);
    case ToolID::loginItems: return speed(PTab::loginItems);
    case ToolID::snapshots: return speed(PTab::snapshots);
    case ToolID::uninstaller: return apps(ATab::uninstaller);
    case ToolID::leftovers: return apps(ATab::leftovers);
    case ToolID::installers: return apps(ATab::installers);
    case ToolID::updates: return apps(ATab::updates);
    case ToolID::largeFiles: return files(CTab::files);
    case ToolID::photos: return files(CTab::photos);
    case ToolID::storageMap: return open(Area::storageMap);
    case ToolID::cloud:
        cloudModel()->setTab(CloudModel::Tab::overview);
        return open(Area::cloud);
    case ToolID::unsync:
        cloudModel()->setTab(CloudModel::Tab::unsync);
        return open(Area::cloud);
    case ToolID::health:
        assistantModel()->setTab(AssistantModel::Tab::health);
        return open(Area::assistant);
    case ToolID::chat:
        assistantModel()->setTab(AssistantModel::Tab::chat);
        return open(Area::assistant);
    case ToolID::screenCleaning: return facilities_.screenCleaner->start();
    case ToolID::emptyTrash:
        // Its alert waits for the user, so it runs after the caller has returned.
        facilities_.main->post([weak = weak_from_this()] {
            if (auto self = weak.lock()) self->confirmEmptyTrash();
        });
        return;
    case ToolID::history:
        // History shows over whichever area is already selected, so none is passed.
        open(std::nullopt);
        return setShowHistory(true);
    }
}

void AppEnvironment::handle(const std::string& text) {
    const auto url = platform::URL::fromString(text);
    if (!url || !url->scheme() || Unicode::asciiLowercased(*url->scheme()) != scheme) return;
    if (!url->host()) return open(std::nullopt);
    const std::optional<std::string> name = firstName(url->path());
    const std::string host = Unicode::asciiLowercased(*url->host());
    if (host == "area") return open(name ? area::fromRawValue(*name) : std::nullopt);
    if (host == "tool") {
        const auto which = name ? tool::fromRawValue(*name) : std::nullopt;
        return which ? openTool(*which) : open(std::nullopt);
    }
    if (host == "uninstall") {
        const auto path = queryValue(url->query(), "path");
        setAppsTab(ApplicationsView::Tab::uninstaller);
        open(Area::applications);
        // The path comes from outside, so it must end in ".app" and be an existing directory
        // before the model hears of it. Otherwise the uninstaller still opens, with nothing
        // revealed. The canonical form is what reveal receives.
        if (path && endsWithApp(*path) && FileFacts::isDirectory(*path)) appsModel()->reveal(Paths::canonical(*path));
        return;
    }
    open(std::nullopt);
}

void AppEnvironment::showTrashedApp(const std::string& path) {
    setAppsTab(ApplicationsView::Tab::uninstaller);
    open(Area::applications);
    // Comes after the tab and area are set, as with a link, but without a check on disk here.
    appsModel()->showTrashed(path);
}

// The keys have a rank: "trashedApp" wins, then a "tool" that is known, then "area". An unknown
// tool falls back to the area, and with no usable key the app just comes forward.
void AppEnvironment::openNotification(const std::map<std::string, std::string>& userInfo) {
    const auto value = [&](const char* key) -> const std::string* {
        auto found = userInfo.find(key);
        return found == userInfo.end() ? nullptr : &found->second;
    };
    if (const auto* path = value("trashedApp")) return showTrashedApp(*path);
    std::optional<Area> area;
    if (const auto* name = value("area")) area = area::fromRawValue(*name);
    if (const auto* name = value("tool"))
        if (auto tool = tool::fromRawValue(*name)) return openTool(*tool);
    open(area);
}

void AppEnvironment::routeNotificationClicks() {
    if (!facilities_.notificationCenter) return;
    // The environment must already be owned by a shared_ptr when this runs. Called from its
    // constructor, weak_from_this() would be empty and clicks would be dropped. The weak hold also
    // keeps the notification centre from extending the environment's life.
    facilities_.notificationCenter->setClickHandler([weak = weak_from_this()](const auto& userInfo) {
        if (auto self = weak.lock()) self->openNotification(userInfo);
    });
}

}  // namespace kiv
