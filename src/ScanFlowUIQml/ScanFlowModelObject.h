// The scan flow model for QML: one property per published field, one invokable per operation, and
// the flow screen's words as properties, so the views only bind and forward presses. Items are
// named by id. A feature makes one in C++ from its model and what it tells its flow screen; the
// object lives on the main thread, where the model posts everything it does.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ResultTileList.h"
#include "ReviewLists.h"
#include "ScanFlowUI/FlowScreen.h"
#include "ScanFlowUI/ReviewPanel.h"
#include "ScanFlowUI/ScanFlowModel.h"

namespace kiv::qml {

class ScanFlowModelObject : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A feature makes its flow model in C++.")

    // The model's published fields; `failureMessage` is the text a failed phase carries.
    Q_PROPERTY(QString phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY phaseChanged)
    Q_PROPERTY(QVariantMap progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QVariantMap result READ result NOTIFY resultChanged)
    Q_PROPERTY(QStringList selection READ selection WRITE setSelection NOTIFY selectionChanged)
    Q_PROPERTY(QVariant focusedCategory READ focusedCategory WRITE setFocusedCategory NOTIFY focusedCategoryChanged)
    Q_PROPERTY(bool reviewing READ reviewing WRITE setReviewing NOTIFY reviewingChanged)
    Q_PROPERTY(QVariantMap report READ report NOTIFY reportChanged)
    Q_PROPERTY(QVariant lastScanContext READ lastScanContext NOTIFY lastScanContextChanged)
    Q_PROPERTY(QString area READ area CONSTANT)
    Q_PROPERTY(QString historyTitle READ historyTitle CONSTANT)

    // Which screen shows, and the sidebar it asks for.
    Q_PROPERTY(QString screen READ screen NOTIFY screenChanged)
    Q_PROPERTY(bool prefersCompactSidebar READ prefersCompactSidebar NOTIFY phaseChanged)

    // The feature's own texts.
    Q_PROPERTY(QString startSymbol READ startSymbol NOTIFY startChanged)
    Q_PROPERTY(QString startTitle READ startTitle NOTIFY startChanged)
    Q_PROPERTY(QString startSubtitle READ startSubtitle NOTIFY startChanged)
    Q_PROPERTY(QString startButton READ startButton NOTIFY startChanged)
    Q_PROPERTY(QVariantList startRows READ startRows NOTIFY startChanged)
    Q_PROPERTY(QString startButtonHelp READ startButtonHelp NOTIFY startChanged)
    Q_PROPERTY(QString cleanTitle READ cleanTitle CONSTANT)
    Q_PROPERTY(QString reviewAllTitle READ reviewAllTitle CONSTANT)
    Q_PROPERTY(QString emptyTitle READ emptyTitle CONSTANT)
    Q_PROPERTY(QString emptyMessage READ emptyMessage CONSTANT)
    Q_PROPERTY(QString emptyBackTitle READ emptyBackTitle NOTIFY reviewingChanged)

    // The results summary's title and tiles.
    Q_PROPERTY(QString resultsTitle READ resultsTitle NOTIFY resultChanged)
    Q_PROPERTY(kiv::qml::ResultTileList* tiles READ tiles CONSTANT)

    // The working screen.
    Q_PROPERTY(QString workingTitle READ workingTitle NOTIFY phaseChanged)
    Q_PROPERTY(QString workingCancelTitle READ workingCancelTitle CONSTANT)
    Q_PROPERTY(QVariant workingNote READ workingNote NOTIFY phaseChanged)
    Q_PROPERTY(QString workingHeading READ workingHeading NOTIFY workingChanged)
    Q_PROPERTY(QString workingDetail READ workingDetail NOTIFY workingChanged)
    Q_PROPERTY(bool workingDetailIsPath READ workingDetailIsPath NOTIFY workingChanged)
    Q_PROPERTY(bool ringTurning READ ringTurning NOTIFY workingChanged)
    Q_PROPERTY(double ringFraction READ ringFraction NOTIFY workingChanged)
    Q_PROPERTY(QString workingSpokenValue READ workingSpokenValue NOTIFY workingChanged)

    // The done screen.
    Q_PROPERTY(QString doneHeadline READ doneHeadline NOTIFY doneChanged)
    Q_PROPERTY(QString doneDetail READ doneDetail NOTIFY doneChanged)
    Q_PROPERTY(QString doneIcon READ doneIcon NOTIFY doneChanged)
    Q_PROPERTY(QString doneIconSymbol READ doneIconSymbol NOTIFY doneChanged)
    Q_PROPERTY(QVariantList notRemoved READ notRemoved NOTIFY doneChanged)
    Q_PROPERTY(bool offersBackToResults READ offersBackToResults NOTIFY doneChanged)

    // What the clean buttons would take.
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectedChanged)
    Q_PROPERTY(qint64 selectedBytes READ selectedBytes NOTIFY selectedChanged)
    Q_PROPERTY(QString selectedSize READ selectedSize NOTIFY selectedChanged)

    // The confirmation question on screen, empty when there is none.
    Q_PROPERTY(QString question READ question NOTIFY questionChanged)

    // The review panel: its columns, title and footer.
    Q_PROPERTY(kiv::qml::SectionList* sections READ sections CONSTANT)
    Q_PROPERTY(kiv::qml::CategoryList* categories READ categories CONSTANT)
    Q_PROPERTY(kiv::qml::ItemRowList* itemRows READ itemRows CONSTANT)
    Q_PROPERTY(QString reviewTitle READ reviewTitle CONSTANT)
    Q_PROPERTY(bool hasSections READ hasSections NOTIFY resultChanged)
    Q_PROPERTY(QString selectionText READ selectionText NOTIFY selectedChanged)
    Q_PROPERTY(bool needsAdministrator READ needsAdministrator NOTIFY selectedChanged)

public:
    ScanFlowModelObject(std::shared_ptr<ScanFlowModel> model, ScanFlowScreen screen, QObject* parent = nullptr);
    ~ScanFlowModelObject() override;

    const std::shared_ptr<ScanFlowModel>& core() const { return model_; }
    const ScanFlowScreen& flowScreen() const { return screen_; }
    // A feature whose start texts change (with a choice on its start page) hands them here.
    void setStart(StartText start);
    // The result's item with this id, until the result next changes.
    const ScanItem* itemWithID(std::string_view id) const;
    const ScanCategory* categoryWithID(std::string_view id) const;
    // The review's tick counts, kept with the selection.
    const ReviewTally& tally() const;
    // Ticks or unticks item `i` of group `g` of category `c`, moving the counts by that item alone.
    void toggleAt(std::size_t c, std::size_t g, std::size_t i);

    QString phase() const;
    QString failureMessage() const;
    QVariantMap progress() const;
    QVariantMap result() const;
    QStringList selection() const;
    void setSelection(const QStringList& ids);
    QVariant focusedCategory() const;
    void setFocusedCategory(const QVariant& id);
    bool reviewing() const { return model_->reviewing(); }
    void setReviewing(bool reviewing) { model_->setReviewing(reviewing); }
    QVariantMap report() const;
    QVariant lastScanContext() const;
    QString area() const;
    QString historyTitle() const;

    QString screen() const;
    bool prefersCompactSidebar() const;

    QString startSymbol() const;
    QString startTitle() const;
    QString startSubtitle() const;
    QString startButton() const;
    QVariantList startRows() const;
    QString startButtonHelp() const;
    QString cleanTitle() const;
    QString reviewAllTitle() const;
    QString emptyTitle() const;
    QString emptyMessage() const;
    QString emptyBackTitle() const;
    QString resultsTitle() const;
    ResultTileList* tiles() const { return tiles_; }

    QString workingTitle() const;
    QString workingCancelTitle() const;
    QVariant workingNote() const;
    QString workingHeading() const;
    QString workingDetail() const;
    bool workingDetailIsPath() const;
    bool ringTurning() const;
    double ringFraction() const;
    QString workingSpokenValue() const;

    QString doneHeadline() const;
    QString doneDetail() const;
    QString doneIcon() const;
    QString doneIconSymbol() const;
    QVariantList notRemoved() const;
    bool offersBackToResults() const;

    int selectedCount() const;
    qint64 selectedBytes() const;
    QString selectedSize() const;
    QString question() const;

    SectionList* sections() const { return sections_; }
    CategoryList* categories() const { return categories_; }
    ItemRowList* itemRows() const { return itemRows_; }
    QString reviewTitle() const;
    bool hasSections() const;
    QString selectionText() const;
    bool needsAdministrator() const;

    // The flow's operations.
    Q_INVOKABLE void scan() { model_->scan(); }
    Q_INVOKABLE void cancel() { model_->cancel(); }
    Q_INVOKABLE void clean() { model_->clean(); }
    Q_INVOKABLE void backToStart() { model_->backToStart(); }
    Q_INVOKABLE void backToSummary() { model_->backToSummary(); }
    Q_INVOKABLE void backToReview() { model_->backToReview(); }
    // Either id may be null or undefined.
    Q_INVOKABLE void openReview(const QVariant& category, const QVariant& section);
    Q_INVOKABLE void ignore(const QString& id);

    // A clean the user asked for: the feature's question first when it has one for these items.
    Q_INVOKABLE void requestClean(const QStringList& ids);
    Q_INVOKABLE void requestCleanSelection();
    // The question's destructive button, and every other way of dismissing it.
    Q_INVOKABLE void confirmClean();
    Q_INVOKABLE void dismissQuestion();
    // The review's own question for what it would clean now: the feature's text, else null.
    Q_INVOKABLE QVariant reviewQuestion() const;

    // Selection, by item id.
    Q_INVOKABLE bool isSelected(const QString& id) const;
    Q_INVOKABLE void toggle(const QString& id);
    Q_INVOKABLE QString stateOf(const QStringList& ids) const;
    Q_INVOKABLE void toggleAll(const QStringList& ids);
    Q_INVOKABLE void selectAllButFirst(const QString& categoryID);
    Q_INVOKABLE QStringList selectChoices(const QString& categoryID) const;
    Q_INVOKABLE void applySelectChoice(const QString& categoryID, const QString& title);
    // A review row's texts: title, note, badges, size, icon path, spoken label, value and hint.
    Q_INVOKABLE QVariantMap itemRow(const QString& id) const;

    // The start and empty screens' actions.
    Q_INVOKABLE bool needsFullDiskAccess() const;
    Q_INVOKABLE void openFullDiskAccessSettings();
    Q_INVOKABLE bool runStartLink(const QString& title);
    Q_INVOKABLE void emptyBack();

signals:
    void phaseChanged();
    void progressChanged();
    void resultChanged();
    void selectionChanged();
    void focusedCategoryChanged();
    void reviewingChanged();
    void reportChanged();
    void lastScanContextChanged();
    void screenChanged();
    void workingChanged();
    void doneChanged();
    void selectedChanged();
    void questionChanged();
    void startChanged();

private:
    void changed(ScanFlowModel::Changes changes);
    std::vector<const ScanItem*> itemsWithIDs(const QStringList& ids) const;
    void setQuestion(std::optional<std::string> question);
    void askOrClean(std::vector<ScanItem> items);
    std::optional<std::string> note() const;

    std::shared_ptr<ScanFlowModel> model_;
    // Children, so they go with this object.
    ResultTileList* tiles_;
    SectionList* sections_;
    CategoryList* categories_;
    ItemRowList* itemRows_;
    std::uint64_t subscription_ = 0;
    ScanFlowScreen screen_;
    std::optional<std::string> question_;
    std::vector<ScanItem> pending_;

    // Made on first use and dropped whenever the result or the selection changes.
    mutable std::optional<std::unordered_map<std::string_view, const ScanItem*>> index_;
    mutable std::optional<QVariantMap> resultMap_;
    mutable std::optional<ReviewTally> tally_;
    // The done screen's words, made once per report: a report of many items is walked once.
    struct DoneTexts {
        QString headline, detail, icon, iconSymbol;
        QVariantList notRemoved;
        bool offersBackToResults = false;
    };
    mutable std::optional<DoneTexts> done_;
    const DoneTexts& done() const;
    // The one item toggleAt() is ticking, while the model tells of it.
    struct Toggle {
        std::size_t c, g;
        const ScanItem* item;
    };
    std::optional<Toggle> toggling_;
};

}  // namespace kiv::qml
