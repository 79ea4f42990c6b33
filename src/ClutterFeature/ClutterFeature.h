// The Files area: the scan flow of large and old files, duplicates and downloads over the files
// engine, and the flow of similar and flawed photos over the photos engine, on a second tab. The
// words of both flows and the tab bar's rules are decided here; the views only bind.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CleanerCore/Scheduler.h"
#include "ClutterEngine/ClutterEngine.h"
#include "PhotosEngine/PhotosEngine.h"
#include "ScanFlowUI/FlowScreen.h"
#include "ScanFlowUI/ScanFlowModel.h"

namespace kiv {

namespace ClutterFeature {

inline constexpr const char* photosHistoryTitle = "Photos";
inline constexpr const char* photosLinkTitle = "Similar and blurry photos";

// Both flows scan with the flag the flow raises on Stop, so a stopped walk really ends.
std::shared_ptr<ScanFlowModel> makeModel(std::shared_ptr<const ClutterEngine> engine, FeatureServices services,
                                         std::shared_ptr<Scheduler> main);
std::shared_ptr<ScanFlowModel> makePhotosModel(std::shared_ptr<const PhotosEngine> engine, FeatureServices services,
                                               std::shared_ptr<Scheduler> main);

// The file flow's question: always asked, with the number and summed size of the files.
std::string confirmation(const std::vector<ScanItem>& items);
std::string resultsTitle(const ScanResult& result);
// The photo flow's question, which announces the photo library's own second question.
std::string photosConfirmation(const std::vector<ScanItem>& items);
// None when nothing went: the flow's own headline then.
std::optional<std::string> photosDoneHeadline(const CleanReport& report);
std::string photosResultsTitle(const ScanResult& result);
// The photo library's own question, which the app puts to the user before photos go.
std::string photoLibraryQuestion(std::size_t count);

// What each view hands its flow screen. With photos, the file flow's start page names them and
// links to them through `openPhotos`.
ScanFlowScreen filesScreen(std::function<void()> openPhotos);
ScanFlowScreen photosScreen();

}  // namespace ClutterFeature

namespace ClutterView {

enum class Tab { files, photos };
inline constexpr Tab allTabs[] = {Tab::files, Tab::photos};
// The case name, as the shell's navigation and links know a tab.
std::string_view rawValue(Tab tab);
std::optional<Tab> tabFromRawValue(std::string_view raw);
// "Files" and "Photos", as the tab bar shows them.
std::string_view title(Tab tab);

// A change between the file flow alone and the tabs: an ease-in-out of 0.2 s, none under Reduce
// Motion.
std::optional<double> changeSeconds(bool reduceMotion);

// Whether the tab bar shows above the flow: never without a photo flow; otherwise once the screen
// was started (a tab or the link chosen), while Photos is selected, or once the file flow left its
// start page.
bool showsTabBar(bool hasPhotos, bool started, Tab tab, ScanFlowModel::Phase::Kind filePhase);

// The selected tab and the started flag: the shell's when it lends them, else the view's own.
// Choosing a tab (the tab bar or the link) selects it and marks the screen started.
class TabState {
public:
    template <typename T>
    struct Binding {
        std::function<T()> get;
        std::function<void(T)> set;
    };

    explicit TabState(std::optional<Binding<Tab>> shownTab = std::nullopt,
                      std::optional<Binding<bool>> shownStarted = std::nullopt);

    Tab tab() const;
    bool started() const;
    void choose(Tab tab);

private:
    std::optional<Binding<Tab>> shownTab_;
    std::optional<Binding<bool>> shownStarted_;
    Tab ownTab_ = Tab::files;
    bool ownStarted_ = false;
};

}  // namespace ClutterView

}  // namespace kiv
