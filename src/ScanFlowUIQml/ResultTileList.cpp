#include "ResultTileList.h"

namespace kiv::qml {

namespace {
QString text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
QVariant optionalText(const std::optional<std::string>& s) { return s ? QVariant(text(*s)) : QVariant(); }
}  // namespace

ResultTileList::ResultTileList(std::shared_ptr<ScanFlowModel> model, QObject* parent)
    : QAbstractListModel(parent), model_(std::move(model)) {
    figures_ = resultsSummary::figures(model_->result());
    tiles_ = resultsSummary::tiles(model_->result(), model_->area(), figures_);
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
        case ReviewCategoryRole: return optionalText(resultsSummary::reviewTarget(t, model_->result()).category);
        case ReviewSectionRole: return optionalText(resultsSummary::reviewTarget(t, model_->result()).section);
        default: return {};
    }
}

QHash<int, QByteArray> ResultTileList::roleNames() const {
    return {{TileIDRole, "tileID"},       {TitleRole, "title"},       {DetailRole, "detail"},
            {SymbolsRole, "symbols"},     {SectionRole, "section"},   {CategoryRole, "category"},
            {IsLockRole, "isLock"},       {ItemCountRole, "itemCount"}, {TickedCountRole, "tickedCount"},
            {ReviewCategoryRole, "reviewCategory"}, {ReviewSectionRole, "reviewSection"}};
}

QStringList ResultTileList::tickedIDs(int row) const {
    QStringList ids;
    if (row < 0 || row >= count()) return ids;
    for (const auto* item : resultsSummary::tickedItems(tiles_[static_cast<std::size_t>(row)], model_->result(),
                                                        model_->ticks()))
        ids.push_back(text(item->id));
    return ids;
}

void ResultTileList::resultChanged() {
    auto figures = resultsSummary::figures(model_->result());
    auto fresh = resultsSummary::tiles(model_->result(), model_->area(), figures);
    const int before = count();
    beginResetModel();
    figures_ = std::move(figures);
    tiles_ = std::move(fresh);
    countTicks();
    endResetModel();
    if (count() != before) emit countChanged();
}

bool ResultTileList::summaryShown() const {
    return model_->phase().kind == ScanFlowModel::Phase::Kind::review && !model_->reviewing();
}

void ResultTileList::selectionChanged() {
    if (summaryShown())
        recount();
    else
        stale_ = true;
}

void ResultTileList::screenChanged() {
    if (stale_ && summaryShown()) recount();
}

void ResultTileList::recount() {
    const auto before = ticked_;
    countTicks();
    for (std::size_t i = 0; i < ticked_.size(); ++i)
        if (ticked_[i] != before[i]) {
            const QModelIndex at = index(static_cast<int>(i));
            emit dataChanged(at, at, {TickedCountRole});
        }
}

void ResultTileList::countTicks() {
    stale_ = false;
    ticked_.clear();
    if (tiles_.empty()) return;
    const Ticks ticks = model_->ticks();
    for (const auto& t : tiles_) ticked_.push_back(resultsSummary::tickedCount(t, model_->result(), ticks, figures_));
}

}  // namespace kiv::qml
