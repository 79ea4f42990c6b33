// What a page needs made in C++ before its QML loads, handed to the page's root as its initial
// properties; most pages need nothing. The results page runs a real scan flow over a result that
// is already there, with feature services that only count their calls; the history page opens
// the app's database, if there is one, without creating it.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "AppCommands.h"
#include "AppOptions.h"
#include "CleanerCore/History.h"
#include "CleanerCore/ScanResult.h"
#include "ScanFlowUI/ScanFlowModel.h"

namespace kiv {
class AppEnvironment;
class QtScheduler;
namespace qml {
class ScanFlowModelObject;
class HistoryStore;
}  // namespace qml
}  // namespace kiv

namespace kiv::app {

class PageHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QVariantMap properties() const = 0;
};

// None for a page that needs no host. On failure none, with `error` saying why. The main page runs
// over `environment`, else over the app's own graph made here.
std::unique_ptr<PageHost> makePageHost(const AppOptions& options, QString* error,
                                       std::shared_ptr<AppEnvironment> environment = nullptr);

// How often each feature service was called, and, when asked, a line on standard error per call.
// Services run on the main thread and on the pool, so the counts are guarded.
class ServiceCalls {
public:
    explicit ServiceCalls(bool log) : log_(log) {}
    void record(const std::string& service, const std::string& detail = {});
    int count(const std::string& service) const;

private:
    const bool log_;
    mutable std::mutex lock_;
    std::map<std::string, int> counts_;
};

class ResultsPageHost : public PageHost {
    Q_OBJECT
public:
    // The flow shows `result` at once, as after a scan; scanning again finds it once more. Its
    // clean removes nothing. With `confirm`, every clean asks that question first.
    ResultsPageHost(Area area, ScanResult result, bool logServices, std::optional<std::string> confirm = std::nullopt);
    ~ResultsPageHost() override;

    // flow: the ScanFlowModelObject; host: this object.
    QVariantMap properties() const override;
    qml::ScanFlowModelObject* flow() const { return flow_.get(); }
    Q_INVOKABLE int calls(const QString& service) const;
    // The items each clean was handed, in order.
    std::vector<std::vector<ScanItem>> cleans() const;

private:
    std::shared_ptr<ServiceCalls> calls_;
    std::shared_ptr<QtScheduler> main_;
    std::shared_ptr<std::mutex> cleansLock_;
    std::shared_ptr<std::vector<std::vector<ScanItem>>> cleans_;
    std::unique_ptr<qml::ScanFlowModelObject> flow_;
};

class HistoryPageHost : public PageHost {
    Q_OBJECT
public:
    // None is an empty history.
    explicit HistoryPageHost(std::shared_ptr<HistoryStoring> store);
    ~HistoryPageHost() override;
    // store: the HistoryStore.
    QVariantMap properties() const override;

private:
    std::unique_ptr<qml::HistoryStore> store_;
};

class MainWindowModel;

class MainPageHost : public PageHost {
    Q_OBJECT
public:
    explicit MainPageHost(std::unique_ptr<MainWindowModel> model);
    ~MainPageHost() override;
    // model: the MainWindowModel.
    QVariantMap properties() const override;
    MainWindowModel* model() const { return model_.get(); }
    AppCommands* commands() const { return commands_.get(); }
    // The app's one window opener: "main" brings the main window up, "settings" makes or raises the
    // settings window. The host stores it into the graph when it is made; the menu-bar item and
    // its panel store the same one when they appear.
    std::function<void(const std::string& windowID)> opener() const;

private:
    std::unique_ptr<MainWindowModel> model_;
    std::unique_ptr<AppCommands> commands_;
};

}  // namespace kiv::app
