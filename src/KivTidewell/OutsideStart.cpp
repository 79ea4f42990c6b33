// Plain C++ first: Qt's keywords take over names these use.
#include "CleanerCore/Log.h"
#include "KivTidewell/AppEnvironment.h"

#include "OutsideStart.h"

#include <QCoreApplication>
#include <QTimer>
#include <QtDBus/QDBusConnectionInterface>

#include <cstdio>

#include "KivTidewell/DesktopEntry.h"
#include "ScanFlowUIQml/QtScheduler.h"
#include "ShellFacilities.h"

namespace kiv::app {

namespace {

void printLine(const std::string& text) {
    std::fprintf(stdout, "%s\n", text.c_str());
    std::fflush(stdout);
}

// free-up-memory without a running app: the graph with no window, until the text is printed.
int freeMemoryHere() {
    auto facilities = AppFacilities::system(std::make_shared<QtScheduler>());
    addShellFacilities(facilities);
    std::shared_ptr<AppEnvironment> environment;
    try {
        environment = AppEnvironment::make(std::move(facilities));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Kiv Tidewell: %s\n", e.what());
        return 1;
    }
    Intents::freeUpMemory(*environment, [](std::string text) {
        printLine(text);
        QCoreApplication::exit(0);
    });
    return QCoreApplication::exec();
}

}  // namespace

bool OutsideStart::take(std::vector<std::string>& arguments) {
    auto taken = Requests::take(arguments);
    if (auto error = std::get_if<RequestError>(&taken)) {
        std::fprintf(stderr, "Kiv Tidewell: %s\n", error->message.c_str());
        return false;
    }
    requests_ = std::get<OutsideRequests>(std::move(taken));
    return true;
}

std::optional<int> OutsideStart::begin(bool standalone) {
    const bool freesMemory = requests_.intent && requests_.intent->kind == IntentRequest::Kind::freeUpMemory;
    if (!standalone) bus_ = AppBus::connect();
    if (bus_) {
        const bool owned = bus_->connection().interface()->isServiceRegistered(QString::fromLatin1(busName)).value();
        // Freeing memory never opens the app, so it asks for the name only to find the owner.
        if (!owned && !freesMemory && bus_->claimName()) return std::nullopt;
        if (owned || !freesMemory) {
            QString memory, error;
            if (!bus_->handOver(requests_, &memory, &error)) {
                std::fprintf(stderr, "Kiv Tidewell: the running app did not take the request: %s\n", qPrintable(error));
                return 1;
            }
            if (freesMemory) printLine(memory.toStdString());
            return 0;
        }
    }
    if (freesMemory) return freeMemoryHere();
    return std::nullopt;
}

void OutsideStart::serve(std::shared_ptr<AppEnvironment> environment, const std::string& program) {
    const std::string& home = environment->locations().home();
    if (!DesktopEntry::keep(DesktopEntry::applicationsFolder(home), program))
        Log::app.error("Desktop entry not written");
    if (!DesktopEntry::claimScheme(DesktopEntry::mimeAppsFile(home))) Log::app.error("Link scheme not claimed");
    if (bus_ && !bus_->serve(environment)) Log::app.error("Session bus object not registered");
    // After the window has shown, as a link that starts the app arrives once it has launched.
    QTimer::singleShot(0, [weak = std::weak_ptr<AppEnvironment>(environment), requests = requests_] {
        if (auto e = weak.lock()) Requests::perform(*e, requests, [](std::string text) { printLine(text); });
    });
}

}  // namespace kiv::app
