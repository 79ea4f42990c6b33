/*
 * Builds the C++ objects that a page named in the options is given as its initial QML properties.
 * makePageHost picks by page name, and the hosts defined here own their objects and lend QML plain
 * pointers through properties(), so a host has to outlive its page. The results host drives a real
 * ScanFlowModel whose scan returns a fixed result and whose clean only skips, with in-memory
 * stores and one shared ServiceCalls counting what the flow asks for. The main host joins a window
 * model and its commands over one environment, and the history host reads through a HistoryStore.
 */
#include "PageHosts.h"

#include <QPointer>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "CleanerCore/Date.h"
#include "CleanerCore/Locations.h"
#include "AreaPages.h"
#include "AppEnvironmentObject.h"
#include "FlowPage.h"
#include "HistoryEntries.h"
#include "MainWindowModel.h"
#include "PhotoDeletionQuestion.h"
#include "QtScheduler.h"
#include "ScanFlowModelObject.h"
#include "ScanFlowUI/ResultFile.h"
#include "SmartScanPage.h"
#include "Storage/CleanerDatabase.h"

namespace kiv::app {

namespace {

// The page's stores keep what they are given in memory, so the sample never reaches the user's
// own history.
class PageHistory final : public HistoryStoring {
public:
    explicit PageHistory(std::shared_ptr<ServiceCalls> calls) : calls_(std::move(calls)) {}
    // The call is counted before the store's own lock is taken, so the two locks are never held
    // together. Inserting at the front keeps the newest record first.
    void append(const HistoryRecord& record) override {
        calls_->record("history.append", record.title + ", " + std::to_string(record.itemCount) + " removed, " +
                                             std::to_string(record.failedCount) + " not");
        std::lock_guard guard(lock_);
        records_.insert(records_.begin(), record);
    }
    // Without an area every record matches. The limit counts matches, not records looked at: with
    // cleanup, files, cleanup stored, cleanup and a limit of 2 give both cleanup records. A limit
    // of zero or less gives none.
    std::vector<HistoryRecord> records(std::optional<Area> area, std::int64_t limit) override {
        calls_->record("history.records");
        std::lock_guard guard(lock_);
        std::vector<HistoryRecord> out;
        for (const auto& r : records_)
            if ((!area || r.area == *area) && static_cast<std::int64_t>(out.size()) < limit) out.push_back(r);
        return out;
    }
    void clear() override {
        calls_->record("history.clear");
        std::lock_guard guard(lock_);
        records_.clear();
    }

private:
    std::shared_ptr<ServiceCalls> calls_;
    std::mutex lock_;
    std::vector<HistoryRecord> records_;
};

// Holds the rules for as long as the page's services live. The same object feeds the ignore list
// service and each new scan context, so a rule added on the page is in the next context.
class PageIgnoreList final : public IgnoreListStoring {
public:
    explicit PageIgnoreList(std::shared_ptr<ServiceCalls> calls) : calls_(std::move(calls)) {}
    std::vector<IgnoreRule> ignoreRules() override {
        calls_->record("ignoreList.ignoreRules");
        std::lock_guard guard(lock_);
        return rules_;
    }
    void addIgnoreRule(const IgnoreRule& rule) override {
        calls_->record("ignoreList.addIgnoreRule", rule.value);
        std::lock_guard guard(lock_);
        rules_.insert(rules_.begin(), rule);
    }
    // An id that matches no rule changes nothing, though the call is still counted.
    void removeIgnoreRule(std::int64_t id) override {
        calls_->record("ignoreList.removeIgnoreRule", std::to_string(id));
        std::lock_guard guard(lock_);
        std::erase_if(rules_, [id](const IgnoreRule& r) { return r.id == id; });
    }

private:
    std::shared_ptr<ServiceCalls> calls_;
    std::mutex lock_;
    std::vector<IgnoreRule> rules_;
};

ScanFlowScreen resultsScreen(Area area) {
    ScanFlowScreen s;
    s.start.symbol = std::string(area::symbol(area));
    s.start.title = std::string(area::title(area));
    s.start.subtitle = "Scanning again finds the same result.";
    s.start.button = "Scan";
    s.cleanTitle = "Clean";
    s.reviewAllTitle = "Review All";
    return s;
}

// Outside any area the flow still needs one for its tiles and history rows.
constexpr Area areaOutsideAny = Area::cleanup;

// The app's database as the history page reads it: opened on first use, on the pool thread that
// loads the sheet, and only if the file is there; it is never created. No file yet is an empty
// history; a file that cannot be opened throws, as any store error does.
class ExistingDatabaseHistory final : public HistoryStoring {
public:
    explicit ExistingDatabaseHistory(std::string path) : path_(std::move(path)) {}
    // Unlike records(), writing without a database file throws, as database() has nothing to
    // return; clear() does the same.
    void append(const HistoryRecord& record) override { database().append(record); }
    std::vector<HistoryRecord> records(std::optional<Area> area, std::int64_t limit) override {
        if (!opened()) return {};
        return database().records(area, limit);
    }
    void clear() override { database().clear(); }

private:
    // True once the database is open. The lock makes concurrent first calls share one opening.
    // Only success is remembered, so a call made after the file has appeared opens it.
    bool opened() {
        std::lock_guard guard(lock_);
        if (database_) return true;
        try {
            database_ = CleanerDatabase::openExisting(path_);
        } catch (...) {
            // The file is looked for only after opening has failed, which tells a missing file
            // (false) from one that is there but cannot be opened (the original exception goes
            // on).
            if (std::error_code ec; !std::filesystem::exists(path_, ec)) return false;
            throw;
        }
        return true;
    }
    // The reference stays good after the lock is released, because database_ is set once and not
    // replaced while this store lives.
    CleanerDatabase& database() {
        if (!opened()) throw std::runtime_error("There is no history database at " + path_ + ".");
        return *database_;
    }

    const std::string path_;
    std::mutex lock_;
    std::unique_ptr<CleanerDatabase> database_;
};

}  // namespace

// Counts under the lock but prints after releasing it, so a slow standard error does not hold up
// other threads. With no detail the line ends right after the service name, as in "service:
// history.clear".
void ServiceCalls::record(const std::string& service, const std::string& detail) {
    {
        std::lock_guard guard(lock_);
        ++counts_[service];
    }
    if (log_) std::fprintf(stderr, "service: %s%s%s\n", service.c_str(), detail.empty() ? "" : " ", detail.c_str());
}

// Looks the name up with find, as indexing would add an entry; a service that was never called
// counts 0.
int ServiceCalls::count(const std::string& service) const {
    std::lock_guard guard(lock_);
    auto found = counts_.find(service);
    return found == counts_.end() ? 0 : found->second;
}

// The closures below capture shared pointers by value and not this host, so one still held on a
// pool thread keeps the counters and the list of cleans alive by itself.
ResultsPageHost::ResultsPageHost(Area area, ScanResult result, bool logServices, std::optional<std::string> confirm)
    : calls_(std::make_shared<ServiceCalls>(logServices)),
      main_(std::make_shared<QtScheduler>()),
      cleansLock_(std::make_shared<std::mutex>()),
      cleans_(std::make_shared<std::vector<std::vector<ScanItem>>>()) {
    auto ignoreList = std::make_shared<PageIgnoreList>(calls_);
    FeatureServices services;
    // Reading the rules goes through the counted store, so each context made adds one to
    // "makeContext" and one to "ignoreList.ignoreRules".
    services.makeContext = [calls = calls_, ignoreList] {
        calls->record("makeContext");
        ScanContext context{Locations::current()};
        context.ignoreRules = ignoreList->ignoreRules();
        return context;
    };
    services.history = std::make_shared<PageHistory>(calls_);
    services.ignoreList = ignoreList;
    services.hasFullDiskAccess = [calls = calls_] {
        calls->record("hasFullDiskAccess");
        return false;
    };
    services.openFullDiskAccessSettings = [calls = calls_] { calls->record("openFullDiskAccessSettings"); };
    services.cleaned = [calls = calls_](Area a, const CleanReport& report) {
        calls->record("cleaned", std::string(area::rawValue(a)) + ", " + std::to_string(report.results.size()) + " results");
    };
    services.scanned = [calls = calls_](Area a, const ScanResult& r) {
        calls->record("scanned", std::string(area::rawValue(a)) + ", " + std::to_string(r.categories.size()) + " categories");
    };
    // Captures its own copy of the result, since the original is moved into show() further down.
    // Each scan returns a fresh copy of it.
    auto scan = [result](const ScanContext&, const ProgressCallback&, CancellationFlag&) { return result; };
    // Notes the items it was handed, then reports each one as skipped: three items in give three
    // results out and no file is touched. The lock is held only for the note, as cleans() may read
    // the list from another thread.
    auto clean = [lock = cleansLock_, cleans = cleans_](ItemsToClean items, const ProgressCallback&,
                                                        CancellationFlag&) {
        {
            std::lock_guard guard(*lock);
            cleans->push_back(items.copy());
        }
        CleanReport report;
        for (const auto& i : items) report.results.push_back({i, ItemOutcome::skipped("This is a sample.")});
        return report;
    };
    auto model = ScanFlowModel::make(area, std::nullopt, std::move(services), std::move(scan), std::move(clean), main_);
    model->show(std::move(result));
    ScanFlowScreen screen = resultsScreen(area);
    // The question's text is the same whatever items are chosen; without it the screen's
    // confirmation stays as it was made.
    if (confirm) screen.confirmation = [text = *confirm](const std::vector<ScanItem>&) { return std::optional(text); };
    flow_ = std::make_unique<qml::ScanFlowModelObject>(std::move(model), std::move(screen));
}

// Defaulted here, where ScanFlowModelObject is a complete type: the header only forward-declares
// it, and unique_ptr needs the full type to delete it.
ResultsPageHost::~ResultsPageHost() = default;

// The cast is needed because this method is const while QML has to be given a pointer through
// which it can call the host.
QVariantMap ResultsPageHost::properties() const {
    return {{"flow", QVariant::fromValue(flow_.get())}, {"host", QVariant::fromValue(const_cast<ResultsPageHost*>(this))}};
}

int ResultsPageHost::calls(const QString& service) const { return calls_->count(service.toStdString()); }

// Returns a copy made under the lock, so the caller can walk it while another clean adds to the
// list.
std::vector<std::vector<ScanItem>> ResultsPageHost::cleans() const {
    std::lock_guard guard(*cleansLock_);
    return *cleans_;
}

HistoryPageHost::HistoryPageHost(std::shared_ptr<HistoryStoring> store)
    : store_(std::make_unique<qml::HistoryStore>(std::move(store))) {}

HistoryPageHost::~HistoryPageHost() = default;

QVariantMap HistoryPageHost::properties() const { return {{"store", QVariant::fromValue(store_.get())}}; }

// commands_ is made from model_'s environment, which relies on model_ being declared first in the
// class. The opener is stored in the body, once both objects it points to exist.
MainPageHost::MainPageHost(std::unique_ptr<MainWindowModel> model)
    : model_(std::move(model)), commands_(std::make_unique<AppCommands>(model_->environment())) {
    model_->storeOpener(opener());
}

// The opener may be kept longer than this host. QPointer turns null when its object is destroyed,
// so a late call does nothing, and so does an id other than the two below.
std::function<void(const std::string&)> MainPageHost::opener() const {
    return [model = QPointer<MainWindowModel>(model_.get()), commands = QPointer<AppCommands>(commands_.get())](
               const std::string& id) {
        if (id == "main" && model) model->showWindow();
        if (id == "settings" && commands) commands->showSettingsWindow();
    };
}
MainPageHost::~MainPageHost() = default;
QVariantMap MainPageHost::properties() const {
    return {{"model", QVariant::fromValue(static_cast<QObject*>(model_.get()))},
            {"commands", QVariant::fromValue(static_cast<QObject*>(commands_.get()))}};
}

// The caller's error text is written only on the failure paths, and only if a pointer was given. A
// page name that matches no branch returns none and leaves that text alone.
std::unique_ptr<PageHost> makePageHost(const AppOptions& options, QString* error,
                                       std::shared_ptr<AppEnvironment> environment) {
    if (options.page == "main") {
        std::unique_ptr<AppEnvironmentObject> graph;
        // A graph handed in brings its own photo question, if it has one.
        std::unique_ptr<qml::PhotoDeletionQuestion> question;
        try {
            if (environment) {
                graph = std::make_unique<AppEnvironmentObject>(std::move(environment));
            } else {
                auto main = std::make_shared<QtScheduler>();
                question = std::make_unique<qml::PhotoDeletionQuestion>(main);
                // The graph gets the question's confirmer, so the question is handed to the window
                // model together with the graph below and is not left to end with this function.
                graph = AppEnvironmentObject::makeForApp(main, question->confirmer());
            }
        } catch (const std::exception& e) {
            if (error) *error = QStringLiteral("the app's object graph cannot be built: %1").arg(QString::fromUtf8(e.what()));
            return nullptr;
        }
        return std::make_unique<MainPageHost>(std::make_unique<MainWindowModel>(std::move(graph), std::move(question)));
    }
    if (options.page == "results" || options.page == "review") {
        ScanResult result;
        try {
            result = options.result ? resultFile::read(*options.result, now()) : resultFile::sample(now());
        } catch (const std::exception& e) {
            if (error) *error = QStringLiteral("the result file %1 cannot be shown: %2")
                                    .arg(QString::fromStdString(*options.result), QString::fromUtf8(e.what()));
            return nullptr;
        }
        // The host shows the result as it is constructed, so the review opened below already has
        // something to list.
        auto host = std::make_unique<ResultsPageHost>(options.area.value_or(areaOutsideAny), std::move(result),
                                                      options.logServices, options.confirm);
        // The whole review, at the flow's own focus.
        if (options.page == "review") host->flow()->openReview({}, {});
        return host;
    }
    if (options.page == "cleanup" || options.page == "files") {
        try {
            return makeAreaPage(options.page == "files" ? Area::files : Area::cleanup, std::make_shared<QtScheduler>());
        } catch (const std::exception& e) {
            if (error) *error = QString::fromUtf8(e.what());
            return nullptr;
        }
    }
    if (options.page == "flow") return makeCleanupFlowPage(Locations::current(), std::make_shared<QtScheduler>());
    if (options.page == "smartscan") return makeSmartScanPageForApp();
    if (options.page == "history")
        return std::make_unique<HistoryPageHost>(
            std::make_shared<ExistingDatabaseHistory>(CleanerDatabase::defaultPath(Locations::current())));
    return nullptr;
}

}  // namespace kiv::app
