// The engines' headers come before any Qt header: some of their members carry Qt's keyword names.
#include "SmartScanFeature/SmartScanModel.h"
#include "SmartScanFeature/SmartScanSummary.h"

#include "SmartScanModelObject.h"

#include "DesignSystem/AreaTheme.h"

namespace kiv::qml {

namespace {

using Preset = SmartScanModel::Preset;
using Review = SummaryTile::Review;

// The size is passed along because a string_view need not end in a null character.
QString text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Read once, when the flow object is built. Of these values only `start` depends on the preset, so
// a later change of preset replaces just that, through setStart.
ScanFlowScreen flowScreen(Preset preset) {
    ScanFlowScreen s;
    s.start = smartScanText::start(preset, area::symbolSystemVersion);
    s.cleanTitle = std::string(smartScanText::cleanTitle);
    s.confirmation = smartScanText::trashQuestion;
    s.reviewAllTitle = std::string(smartScanText::reviewAllTitle);
    s.empty = EmptyText::nothingToClean;
    return s;
}

StartText startText(const SmartScanModel& model) { return smartScanText::start(model.preset(), area::symbolSystemVersion); }

}  // namespace

// The initialisers of flow_ read model_, so model_ must be declared before it in the class. The
// flow object is a child of this one and is deleted with it.
SmartScanModelObject::SmartScanModelObject(std::shared_ptr<SmartScanModel> model, QObject* parent)
    : QObject(parent), model_(std::move(model)), flow_(new ScanFlowModelObject(model_->flow(), flowScreen(model_->preset()), this)) {
    // The model calls back on the main thread, where this object lives.
    subscription_ = model_->subscribe([this] {
        // The model has one signal for both preset and summary and doesn't say which changed, so
        // everything that hangs on either is renewed.
        flow_->setStart(startText(*model_));
        emit presetChanged();
        emit summaryChanged();
        refind();
    });
    // The flow tells of a new result before the selection that goes with it.
    connect(flow_, &ScanFlowModelObject::resultChanged, this, &SmartScanModelObject::refind);
    // A tick changes no items, so the matched lists are kept and only the tiles are read again.
    // After a new result refind must run first, or recompute would follow pointers into the old
    // one.
    connect(flow_, &ScanFlowModelObject::selectionChanged, this, &SmartScanModelObject::recompute);
    connect(flow_, &ScanFlowModelObject::phaseChanged, this, &SmartScanModelObject::updateScreen);
    connect(flow_, &ScanFlowModelObject::reviewingChanged, this, &SmartScanModelObject::updateScreen);
    updateScreen();
    // Also creates parts_, which toggleTile and reviewTile use without a check.
    refind();
}

SmartScanModelObject::~SmartScanModelObject() = default;

QString SmartScanModelObject::screen() const { return screen_; }

void SmartScanModelObject::updateScreen() {
    const auto& flow = *model_->flow();
    // The summary stands in for the flow's review phase until the review panel is opened; every
    // phase other than start and review shows as "flow".
    QString s = QStringLiteral("flow");
    if (flow.phase().kind == ScanFlowModel::Phase::Kind::start) s = QStringLiteral("start");
    else if (flow.phase().kind == ScanFlowModel::Phase::Kind::review && !flow.reviewing()) s = QStringLiteral("summary");
    if (s == screen_) return;
    screen_ = s;
    emit screenChanged();
}

QString SmartScanModelObject::preset() const { return text(SmartScanModel::rawValue(model_->preset())); }

void SmartScanModelObject::setPreset(const QString& raw) {
    // An unknown name is ignored and leaves the preset as it was.
    if (auto p = SmartScanModel::presetFromRaw(raw.toStdString()); p && *p != model_->preset()) model_->setPreset(*p);
}

QStringList SmartScanModelObject::presets() const {
    QStringList out;
    for (Preset p : SmartScanModel::allPresets) out.push_back(text(SmartScanModel::rawValue(p)));
    return out;
}

QString SmartScanModelObject::presetsLabel() const { return text(smartScanText::presetsLabel); }
bool SmartScanModelObject::hasSummary() const { return model_->summary().has_value(); }
QString SmartScanModelObject::headline() const { return text(smartScanText::headline(hasSummary())); }
QString SmartScanModelObject::cleanTitle() const { return text(smartScanText::cleanTitle); }
QString SmartScanModelObject::cleanHelp() const { return QStringLiteral("Clean what is ticked"); }
QString SmartScanModelObject::trashQuestion() const { return text(smartScanText::summaryQuestion); }

QVariantMap SmartScanModelObject::layout(double width, double height) const {
    const auto l = SummaryLayout::make(width, height);
    return {{"contentWidth", l.contentWidth},         {"tileHeight", l.tileHeight},
            {"headerHeight", l.headerHeight},         {"firstRowTileWidth", l.firstRowTileWidth},
            {"secondRowTileWidth", l.secondRowTileWidth}, {"headlineTop", l.headlineTop}};
}

void SmartScanModelObject::refind() {
    // Replaced whole, since the old lists point into a result that may be gone.
    parts_ = std::make_unique<SummaryTiles>(model_->summary(), model_->flow()->result());
    recompute();
}

// Flattens each tile into plain values. Without a checkbox, checkState falls back to off, so
// hasCheckbox has to be read first. The items and the review target stay out; toggleTile and
// reviewTile look them up by index.
void SmartScanModelObject::recompute() {
    QVariantList out;
    for (const auto& t : parts_->tiles(model_->summary(), *model_->flow())) {
        out.push_back(QVariantMap{
            {"area", static_cast<int>(t.area)},
            {"label", text(t.label)},
            {"status", text(t.status)},
            {"sub", text(t.sub)},
            {"accessibleLabel", text(t.accessibilityLabel())},
            {"hasCheckbox", t.state.has_value()},
            {"checkState", static_cast<int>(t.state.value_or(TriState::off))},
            {"checkboxLabel", text(t.checkboxLabel())},
            {"checkboxValue", t.state ? text(checkboxValue(*t.state)) : QString()},
            {"hasReview", t.review.has_value()},
        });
    }
    // Selection and model signals often leave the tiles equal, for instance after a change of
    // preset alone; the signal is then held back.
    if (out == tiles_) return;
    tiles_ = std::move(out);
    emit tilesChanged();
}

void SmartScanModelObject::toggleTile(int index) {
    if (index < 0) return;
    // A tick leaves the result, and so these items, as they are.
    if (const auto* items = parts_->checkboxItems(static_cast<std::size_t>(index)))
        model_->flow()->toggleAll(std::span<const ScanItem* const>(*items));
}

void SmartScanModelObject::reviewTile(int index) {
    // Built anew because tiles_ keeps only whether there is a review, not where it leads.
    auto tiles = parts_->tiles(model_->summary(), *model_->flow());
    if (index < 0 || static_cast<std::size_t>(index) >= tiles.size() || !tiles[index].review) return;
    const Review review = *tiles[index].review;
    switch (review.kind) {
    case Review::Kind::reviewPanel:
        // Without a category the panel gets an invalid QVariant, so no focus is named.
        flow_->openReview(review.category ? QVariant(text(*review.category)) : QVariant(), QVariant());
        break;
    case Review::Kind::finding: emit openFinding(text(smartScanFinding::rawValue(review.finding))); break;
    case Review::Kind::area: emit openArea(static_cast<int>(review.area)); break;
    }
}

// Looks at the same selection that cleanSelection takes, so the answer holds only until the next
// tick.
bool SmartScanModelObject::cleanEmptiesTrash() const {
    for (const auto& i : model_->flow()->selectedItems())
        if (smartScanText::emptiesTrash(i)) return true;
    return false;
}

// Asks nothing about the Trash itself; a caller learns from cleanEmptiesTrash whether to put
// trashQuestion first. With nothing ticked no clean is started.
void SmartScanModelObject::cleanSelection() {
    auto items = model_->flow()->selectedItems();
    if (!items.empty()) model_->flow()->clean(items);
}

}  // namespace kiv::qml
