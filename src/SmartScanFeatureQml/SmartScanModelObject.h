// The Smart Scan model for QML: the preset (whose start texts it hands to the flow's adapter), the
// flow's adapter, the headline and the five summary tiles, each tile's texts and state worked out
// in C++ and recomputed whenever the summary, the flow's result or its selection changes. The
// views only bind, and forward the tiles' presses here; leaving the area goes out through openArea
// and openFinding.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "ScanFlowModelObject.h"
#include "SettingsStore/ChangeSignal.h"

namespace kiv {
class SmartScanModel;
class SummaryTiles;
}

namespace kiv::qml {

class SmartScanModelObject : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The shell makes the Smart Scan model in C++.")

    Q_PROPERTY(kiv::qml::ScanFlowModelObject* flow READ flow CONSTANT)
    // "start", "summary" or "flow": the start page, the summary, or the flow's own screens.
    Q_PROPERTY(QString screen READ screen NOTIFY screenChanged)

    Q_PROPERTY(QString preset READ preset WRITE setPreset NOTIFY presetChanged)
    Q_PROPERTY(QStringList presets READ presets CONSTANT)
    Q_PROPERTY(QString presetsLabel READ presetsLabel CONSTANT)

    Q_PROPERTY(bool hasSummary READ hasSummary NOTIFY summaryChanged)
    Q_PROPERTY(QString headline READ headline NOTIFY summaryChanged)
    // Each {area, label, status, sub, accessibleLabel, hasCheckbox, checkState, checkboxLabel,
    // checkboxValue, hasReview}; checkState is a TriStateCheckboxState case.
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY tilesChanged)
    Q_PROPERTY(QString cleanTitle READ cleanTitle CONSTANT)
    Q_PROPERTY(QString cleanHelp READ cleanHelp CONSTANT)
    Q_PROPERTY(QString trashQuestion READ trashQuestion CONSTANT)

public:
    explicit SmartScanModelObject(std::shared_ptr<SmartScanModel> model, QObject* parent = nullptr);
    ~SmartScanModelObject() override;

    const std::shared_ptr<SmartScanModel>& core() const { return model_; }
    ScanFlowModelObject* flow() const { return flow_; }
    QString screen() const;

    QString preset() const;
    void setPreset(const QString& raw);
    QStringList presets() const;
    QString presetsLabel() const;

    bool hasSummary() const;
    QString headline() const;
    QVariantList tiles() const { return tiles_; }
    QString cleanTitle() const;
    QString cleanHelp() const;
    QString trashQuestion() const;

    // The summary's measures for a screen of w × h: contentWidth, tileHeight, headerHeight,
    // firstRowTileWidth, secondRowTileWidth, headlineTop.
    Q_INVOKABLE QVariantMap layout(double width, double height) const;
    // The tile's checkbox, and its Review button.
    Q_INVOKABLE void toggleTile(int index);
    Q_INVOKABLE void reviewTile(int index);
    // Whether cleaning what is ticked would empty a Trash, which the summary asks about first.
    Q_INVOKABLE bool cleanEmptiesTrash() const;
    // Cleans what is ticked now; nothing when nothing is.
    Q_INVOKABLE void cleanSelection();
    Q_INVOKABLE bool needsFullDiskAccess() const { return flow_->needsFullDiskAccess(); }
    Q_INVOKABLE void openFullDiskAccessSettings() { flow_->openFullDiskAccessSettings(); }

signals:
    void screenChanged();
    void presetChanged();
    void summaryChanged();
    void tilesChanged();
    // An area's case; a finding's raw value ("leftovers", "threats" or "updates").
    void openArea(int area);
    void openFinding(const QString& finding);

private:
    // After the summary or the flow's result changed: the tiles' items, then their texts.
    void refind();
    // After a tick: the texts and states alone.
    void recompute();
    void updateScreen();

    std::shared_ptr<SmartScanModel> model_;
    ScanFlowModelObject* flow_;
    Subscription subscription_;
    std::unique_ptr<SummaryTiles> parts_;
    QVariantList tiles_;
    QString screen_;
};

}  // namespace kiv::qml
