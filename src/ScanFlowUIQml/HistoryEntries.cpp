/*
 * Serves history records as list rows, formatting them through historySheet on each read. load()
 * makes the loader from the store and area set by then; while that loader has not loaded, the
 * count is 0 and row lookups give null, so data() and details() come back empty. Open entries are
 * kept as a set of keys beside the records.
 */
#include "HistoryEntries.h"

#include "DesignSystemQml/AreaTypes.h"
#include "QtScheduler.h"

namespace kiv::qml {

namespace {
QString text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
QString optionalText(const std::optional<std::string>& s) { return s ? text(*s) : QString(); }
}  // namespace

// The scheduler goes with the entries, and the answer of a load still running with it.
HistoryEntries::HistoryEntries(QObject* parent) : QAbstractListModel(parent), main_(std::make_shared<QtScheduler>()) {}

HistoryEntries::~HistoryEntries() = default;

void HistoryEntries::setStore(HistoryStore* store) {
    if (store_ == store) return;
    store_ = store;
    emit storeChanged();
}

void HistoryEntries::setArea(int area) {
    if (area_ == area) return;
    area_ = area;
    emit areaChanged();
}

QString HistoryEntries::title() const { return text(historySheet::title(areaOf(area_))); }
bool HistoryEntries::loaded() const { return loader_ && loader_->loaded(); }
int HistoryEntries::count() const { return loaded() ? static_cast<int>(loader_->records().size()) : 0; }

void HistoryEntries::load() {
    if (loader_) return;
    // The QPointer reads as null once its store is destroyed, so a store deleted before this call
    // counts as none.
    loader_ = HistoryLoader::make(store_ ? store_->store() : nullptr, areaOf(area_), main_);
    loader_->load([this] {
        // The reset makes views drop their old indexes and read the rows anew; loadedChanged
        // follows for bindings on loaded and count.
        beginResetModel();
        endResetModel();
        emit loadedChanged();
    });
}

// Null for a row out of range. The bounds check also guards the loader: before loading, count() is
// 0, so loader_ is not dereferenced.
const HistoryRecord* HistoryEntries::record(int row) const {
    if (row < 0 || row >= count()) return nullptr;
    return &loader_->records()[static_cast<std::size_t>(row)];
}

int HistoryEntries::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant HistoryEntries::data(const QModelIndex& index, int role) const {
    const HistoryRecord* r = index.isValid() ? record(index.row()) : nullptr;
    if (!r) return {};
    switch (role) {
        case KeyRole: return QVariant::fromValue<qint64>(historySheet::key(*r));
        case TitleRole: return text(r->title);
        case DateRole: return text(historySheet::dateText(r->date));
        case SymbolRole: return text(area::symbol(r->area));
        case SizeRole: return optionalText(historySheet::sizeText(r->bytes));
        case CountLineRole: return text(historySheet::countLine(*r));
        case ExpandedRole: return expanded_.contains(historySheet::key(*r));
        case DetailCountRole: return static_cast<qint64>(historySheet::shownDetails(*r).size());
        default: return {};
    }
}

QHash<int, QByteArray> HistoryEntries::roleNames() const {
    return {{KeyRole, "key"},          {TitleRole, "title"},         {DateRole, "date"},
            {SymbolRole, "symbol"},    {SizeRole, "size"},           {CountLineRole, "countLine"},
            {ExpandedRole, "expanded"}, {DetailCountRole, "detailCount"}};
}

void HistoryEntries::setExpanded(int row, bool expanded) {
    const HistoryRecord* r = record(row);
    if (!r) return;
    const std::int64_t key = historySheet::key(*r);
    // Leaves without a signal when nothing changed: insert reports false for a key already open,
    // erase gives 0 for one already closed.
    if (expanded ? !expanded_.insert(key).second : expanded_.erase(key) == 0) return;
    // Rows may share a key: with keys 5, -1, -1, opening row 1 signals rows 1 and 2.
    for (int i = 0; i < count(); ++i)
        if (historySheet::key(*record(i)) == key) emit dataChanged(index(i), index(i), {ExpandedRole});
}

QVariantList HistoryEntries::details(int row) const {
    QVariantList out;
    const HistoryRecord* r = record(row);
    if (!r) return out;
    for (const auto& d : historySheet::shownDetails(*r))
        out.push_back(QVariantMap{{"path", text(d.path)},
                                  {"outcome", text(d.outcome)},
                                  {"size", optionalText(historySheet::sizeText(d.bytes))}});
    return out;
}

}  // namespace kiv::qml
