// The Files screen for QML: the file flow, the photo flow when there is one, the selected tab and
// started flag (the shell's when it lends them) and whether the tab bar shows. Writing `tab` is
// the combined binding: it selects the tab and marks the screen started. On the main thread.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

#include "ClutterFeature/ClutterFeature.h"
#include "ScanFlowModelObject.h"

namespace kiv::qml {

class ClutterScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The shell makes the Files screen in C++.")

    Q_PROPERTY(kiv::qml::ScanFlowModelObject* files READ files CONSTANT)
    // Null without a photo flow.
    Q_PROPERTY(kiv::qml::ScanFlowModelObject* photos READ photos CONSTANT)
    // A tab's case name: "files" or "photos".
    Q_PROPERTY(QString tab READ tab WRITE choose NOTIFY tabChanged)
    Q_PROPERTY(bool started READ started NOTIFY tabChanged)
    Q_PROPERTY(bool showsTabBar READ showsTabBar NOTIFY showsTabBarChanged)
    Q_PROPERTY(QStringList tabs READ tabs CONSTANT)

public:
    struct Bindings {
        ClutterView::TabState::Binding<ClutterView::Tab> tab;
        ClutterView::TabState::Binding<bool> started;
    };

    // Without `bindings` the screen keeps its own tab and flag, as long as it lives.
    ClutterScreen(std::shared_ptr<ScanFlowModel> files, std::shared_ptr<ScanFlowModel> photos,
                  std::optional<Bindings> bindings = std::nullopt, QObject* parent = nullptr);
    ~ClutterScreen() override;

    ScanFlowModelObject* files() const { return files_.get(); }
    ScanFlowModelObject* photos() const { return photos_.get(); }
    QString tab() const;
    void choose(const QString& tab);
    bool started() const { return state_.started(); }
    bool showsTabBar() const;
    QStringList tabs() const;
    Q_INVOKABLE QString tabTitle(const QString& tab) const;
    // The change between the file flow alone and the tabs, in milliseconds; 0 is at once.
    Q_INVOKABLE int changeDuration(bool reduceMotion) const;

    // The shell's tab or flag changed behind the screen's back.
    void refresh();

signals:
    void tabChanged();
    void showsTabBarChanged();

private:
    ClutterView::TabState state_;
    std::unique_ptr<ScanFlowModelObject> files_;
    std::unique_ptr<ScanFlowModelObject> photos_;
    bool shown_ = false;
    void update();
};

}  // namespace kiv::qml
