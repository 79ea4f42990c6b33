// The summary's tiles as a list model: one row per tile of the flow's result, renewed in place when
// the result changes (only what differs), and each row's ticked count when the selection changes.
// A result without tiles keeps the rows of the last one that had some (see resultChanged).
#pragma once

#include <QAbstractListModel>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <vector>

#include "ScanFlowUI/ResultTiles.h"
#include "ScanFlowUI/ResultsSummary.h"
#include "ScanFlowUI/ScanFlowModel.h"

namespace kiv::qml {

class ResultTileList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A flow model's tiles come with it.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        TileIDRole = Qt::UserRole + 1,
        TitleRole,
        DetailRole,
        SymbolsRole,
        SectionRole,
        CategoryRole,
        IsLockRole,
        ItemCountRole,
        TickedCountRole,
        ReviewCategoryRole,
        ReviewSectionRole,
    };

    explicit ResultTileList(std::shared_ptr<ScanFlowModel> model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return static_cast<int>(tiles_.size()); }

    // The ids of a tile's ticked items, in order: what its clean button hands over.
    Q_INVOKABLE QStringList tickedIDs(int row) const;

    const std::vector<ResultTile>& tiles() const { return tiles_; }
    // The current result's figures, made with its tiles.
    const resultsSummary::Figures& figures() const { return figures_; }
    // Called by the flow's adapter after each transition. Ticks are recounted only while the
    // summary is on screen, so ticking in the review costs no pass over every tile.
    void resultChanged();
    void selectionChanged();
    void screenChanged();

signals:
    void countChanged();

private:
    bool summaryShown() const;
    void countTicks();
    void recount();

    std::shared_ptr<ScanFlowModel> model_;
    resultsSummary::Figures figures_;
    std::vector<ResultTile> tiles_;
    // Where each tile's Review opens.
    std::vector<resultsSummary::ReviewTarget> targets_;
    std::vector<std::size_t> ticked_;
    bool stale_ = false;
    // The rows are those of an earlier result, the current one having no tiles.
    bool held_ = false;
};

}  // namespace kiv::qml
