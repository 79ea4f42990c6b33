// What the object graph is built from: the main scheduler and clock, where the user's files and
// the app bundle are, and every platform facility, each handed in so that tests give fakes.
// system() gives this platform's forms; the shell adds the two only it can make.
#pragma once

#include <memory>
#include <string>

#include "CleanerCore/Date.h"
#include "CleanerCore/Locations.h"
#include "CleanerCore/Scheduler.h"
#include "MenuFeature/ScreenCleaner.h"
#include "PlatformKit/AppActivation.h"
#include "PlatformKit/AppUpdater.h"
#include "PlatformKit/ApplicationState.h"
#include "PlatformKit/CloudEviction.h"
#include "PlatformKit/CodeSigning.h"
#include "PlatformKit/Elevator.h"
#include "PlatformKit/FinderSync.h"
#include "PlatformKit/LoginItems.h"
#include "PlatformKit/ModalAlerts.h"
#include "PlatformKit/PhotoLibrary.h"
#include "PlatformKit/PreferredLanguages.h"
#include "PlatformKit/RunningApplications.h"
#include "PlatformKit/SystemSound.h"
#include "PlatformKit/Trash.h"
#include "PlatformKit/URLOpener.h"
#include "PlatformKit/UserDefaults.h"
#include "PlatformKit/UserNotifications.h"
#include "PlatformKit/VolumeEjector.h"
#include "ServiceClient/AccountAPI.h"
#include "ServiceClient/HTTPTransport.h"

namespace kiv {

struct AppFacilities {
    std::shared_ptr<Scheduler> main;
    Clock clock = systemClock();
    Locations locations = Locations::current();
    // The app's user-defaults domain; none opens it under `locations`.
    std::shared_ptr<platform::UserDefaults> defaults;
    std::string bundlePath;

    std::shared_ptr<const platform::RunningApplications> running;
    std::shared_ptr<const platform::CodeSigning> signing;
    platform::Evict evict;
    std::shared_ptr<platform::URLOpener> urlOpener;
    // Permission and delivery of local notifications; none: this module's, which reaches no service.
    std::shared_ptr<platform::NotificationCenter> notificationCenter;
    std::shared_ptr<platform::LoginItemService> loginItems;
    std::shared_ptr<platform::SystemSound> sound;
    std::shared_ptr<platform::AppUpdater> updater;
    std::shared_ptr<platform::FinderSync> finderSync;
    std::shared_ptr<platform::ApplicationState> applicationState;
    std::shared_ptr<platform::PreferredLanguages> languages;
    std::shared_ptr<platform::Elevator> elevator;
    std::shared_ptr<platform::Trash> trash;
    // The app's own question before photos go; none declines every deletion.
    platform::PhotoDeletionConfirmer confirmPhotoDeletion;
    // The shell's windows, alerts and screen cleaner; none: nothing comes forward, every alert is
    // declined and screen cleaning does nothing. The ejector defaults to the kernel's unmount.
    std::shared_ptr<platform::AppActivation> activation;
    std::shared_ptr<platform::ModalAlerts> alerts;
    std::shared_ptr<ScreenCleaner> screenCleaner;
    std::shared_ptr<platform::VolumeEjector> ejector;

    // The maker's services and keys, the build's unless a test points them elsewhere.
    std::string rulesAddress;
    std::string rulesCertificates;  // a PEM file of authorities trusted for the rules download
    std::string rulesPublicKey;
    AccountConfig serviceConfig = AccountConfig::shipped();
    std::shared_ptr<const HTTPTransport> serviceTransport;  // none: the client's own session
    std::string supportEmail;

    // This platform's facilities for the running user and bundle. The application state is the
    // shell's to give; without one the app counts as active.
    static AppFacilities system(std::shared_ptr<Scheduler> main);
};

}  // namespace kiv
