/*
 * Turns the flow's result into rows for the summary and tells attached views what changed. Tiles,
 * review targets and ticked counts sit in parallel vectors, so one row number indexes all three. A
 * new result is first worked out in locals, then swapped in between the model's begin and end
 * calls, and the rows that stay are compared field by field. Ticked counts are renewed on their
 * own when the selection changes, or put off through a stale mark until the summary is on screen.
 * While the rows of an earlier result are held, those recounts are skipped.
 */
#include "ResultTileList.h"

#include <algorithm>

namespace kiv::qml {

namespace {
QString text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
// An absent string becomes an invalid QVariant, which QML can tell from an empty string.
QVariant optionalText(const std::optional<std::string>& s) { return s ? QVariant(text(*s)) : QVariant(); }
}  // namespace

// The order matters: the tiles are made from the figures, and the targets and ticked counts from
// the tiles. No signal is needed, since no view can be attached yet.
ResultTileList::ResultTileList(std::shared_ptr<ScanFlowModel> model, QObject* parent)
    : QAbstractListModel(parent), model_(std::move(model)) {
    figures_ = resultsSummary::figures(model_->result());
    tiles_ = resultsSummary::tiles(model_->result(), model_->area(), figures_);
    for (const auto& t : tiles_) targets_.push_back(resultsSummary::reviewTarget(t, model_->result()));
    countTicks();
}

int ResultTileList::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant ResultTileList::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
    const auto row = static_cast<std::size_t>(index.row());
    const ResultTile& t = tiles_[row];
    switch (role) {
        case TileIDRole: return text(t.id);
        case TitleRole: return text(t.title);
        case DetailRole: return text(t.detail);
        case SymbolsRole: {
            QStringList symbols;
            for (const auto& s : t.symbols) symbols.push_back(text(s));
            return symbols;
        }
        case SectionRole: return optionalText(t.section);
        case CategoryRole: return optionalText(t.category);
        case IsLockRole: return t.isLock;
        case ItemCountRole: return static_cast<qint64>(t.itemCount);
        case TickedCountRole: return static_cast<qint64>(ticked_[row]);
        case ReviewCategoryRole: return optionalText(targets_[row].category);
        case ReviewSectionRole: return optionalText(targets_[row].section);
        default: return {};
    }
}

QHash<int, QByteArray> ResultTileList::roleNames() const {
    return {{TileIDRole, "tileID"},       {TitleRole, "title"},       {DetailRole, "detail"},
            {SymbolsRole, "symbols"},     {SectionRole, "section"},   {CategoryRole, "category"},
            {IsLockRole, "isLock"},       {ItemCountRole, "itemCount"}, {TickedCountRole, "tickedCount"},
            {ReviewCategoryRole, "reviewCategory"}, {ReviewSectionRole, "reviewSection"}};
}

// Empty for a row out of range, and for every row while the rows are held: the tiles then describe
// an earlier result and must not be matched against the current one.
QStringList ResultTileList::tickedIDs(int row) const {
    QStringList ids;
    if (held_ || row < 0 || row >= count()) return ids;
    for (const auto* item : resultsSummary::tickedItems(tiles_[static_cast<std::size_t>(row)], model_->result(),
                                                        model_->ticks()))
        ids.push_back(text(item->id));
    return ids;
}

void ResultTileList::resultChanged() {
    // Everything new goes into locals first, because the begin calls below must run while the
    // members still hold the old rows.
    auto figures = resultsSummary::figures(model_->result());
    auto fresh = resultsSummary::tiles(model_->result(), model_->area(), figures);
    std::vector<resultsSummary::ReviewTarget> targets;
    targets.reserve(fresh.size());
    for (const auto& t : fresh) targets.push_back(resultsSummary::reviewTarget(t, model_->result()));
    // A result without tiles is never shown as a summary (the flow is at its start, or shows the
    // empty screen), so the rows of the last one stay for the next result to renew in place.
    if (fresh.empty() && !tiles_.empty()) {
        figures_ = std::move(figures);
        held_ = true;
        return;
    }
    // Copies of the old rows, as the swap overwrites the members before the comparison at the end
    // can read them.
    const auto before = tiles_;
    const auto beforeTargets = targets_;
    const auto beforeTicked = ticked_;
    const int had = count();
    const int has = static_cast<int>(fresh.size());
    // Runs once on whichever path is taken, since it moves the locals away. The ticks are counted
    // last because they are read from the new tiles and figures.
    const auto take = [&] {
        figures_ = std::move(figures);
        tiles_ = std::move(fresh);
        targets_ = std::move(targets);
        held_ = false;
        countTicks();
    };
    // Rows that stay are changed in place, so their delegates (and what they drew) stay too.
    if (had == 0) {
        // With no earlier rows there is nothing to keep, so a plain reset will do. It also covers
        // going from no tiles to no tiles, where the count signal is left out.
        beginResetModel();
        take();
        endResetModel();
        if (has != had) emit countChanged();
        return;
    }
    // Rows are matched by position, not by id, so growth and shrinkage happen at the end. Going
    // from 4 tiles to 6 inserts rows 4 to 5; going from 4 to 2 removes rows 2 to 3.
    if (has > had) {
        beginInsertRows({}, had, has - 1);
        take();
        endInsertRows();
    } else if (has < had) {
        beginRemoveRows({}, has, had - 1);
        take();
        endRemoveRows();
    } else {
        take();
    }
    // Only positions present both before and after are compared; going from 4 tiles to 6 checks
    // rows 0 to 3, as the inserted ones have already been announced.
    for (int row = 0; row < std::min(had, has); ++row) {
        const auto i = static_cast<std::size_t>(row);
        const ResultTile& a = before[i];
        const ResultTile& b = tiles_[i];
        QList<int> roles;
        if (a.id != b.id) roles << TileIDRole;
        if (a.title != b.title) roles << TitleRole;
        if (a.detail != b.detail) roles << DetailRole;
        if (a.symbols != b.symbols) roles << SymbolsRole;
        if (a.section != b.section) roles << SectionRole;
        if (a.category != b.category) roles << CategoryRole;
        if (a.isLock != b.isLock) roles << IsLockRole;
        if (a.itemCount != b.itemCount) roles << ItemCountRole;
        if (beforeTicked[i] != ticked_[i]) roles << TickedCountRole;
        if (beforeTargets[i].category != targets_[i].category) roles << ReviewCategoryRole;
        if (beforeTargets[i].section != targets_[i].section) roles << ReviewSectionRole;
        if (!roles.isEmpty()) emit dataChanged(index(row), index(row), roles);
    }
    if (has != had) emit countChanged();
}

bool ResultTileList::summaryShown() const {
    return model_->phase().kind == ScanFlowModel::Phase::Kind::review && !model_->reviewing();
}

// Held rows need no stale mark, because the next result with tiles recounts them when it is taken
// in.
void ResultTileList::selectionChanged() {
    if (held_) return;
    if (summaryShown())
        recount();
    else
        stale_ = true;
}

void ResultTileList::screenChanged() {
    if (!held_ && stale_ && summaryShown()) recount();
}

// The tiles do not change here, so the old and new counts have the same length and can be compared
// by index. Only rows whose count differs are announced.
void ResultTileList::recount() {
    const auto before = ticked_;
    countTicks();
    for (std::size_t i = 0; i < ticked_.size(); ++i)
        if (ticked_[i] != before[i]) {
            const QModelIndex at = index(static_cast<int>(i));
            emit dataChanged(at, at, {TickedCountRole});
        }
}

// Also clears the stale mark, so any path that counts settles a recount that was put off. The
// ticks are fetched once and shared by all tiles.
void ResultTileList::countTicks() {
    stale_ = false;
    ticked_.clear();
    if (tiles_.empty()) return;
    const Ticks ticks = model_->ticks();
    for (const auto& t : tiles_) ticked_.push_back(resultsSummary::tickedCount(t, model_->result(), ticks, figures_));
}

}  // namespace kiv::qml
