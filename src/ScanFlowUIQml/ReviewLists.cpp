/*
 * Feeds the review's three columns from the flow's core model. Each transition arrives in
 * changed(), which collects stale marks and, while the review shows, either remakes the rows
 * through rebuild() or refreshes tick states through reticked(). The rows hold indexes into the
 * result, and much of their text is read from it when a view asks. Clicks go the other way: they
 * call the flow or its core and leave the rows alone.
 */
#include "ReviewLists.h"

#include "CleanerCore/Bytes.h"
#include "ScanFlowModelObject.h"

namespace kiv::qml {

namespace {

QString text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QString stateName(TriState s) { return text(reviewText::stateName(s)); }

}  // namespace

// MARK: Shared

ReviewList::ReviewList(ScanFlowModelObject* flow) : QAbstractListModel(flow), flow_(flow) {}

bool ReviewList::reviewShown() const {
    const auto& m = *flow_->core();
    return m.phase().kind == ScanFlowModel::Phase::Kind::review && m.reviewing();
}

// The marks add up across calls, so several transitions behind another screen cost one remake on
// return. A remake covers the ticks too, hence the tick refresh runs only when the rows are still
// good.
void ReviewList::changed(bool result, bool focus, bool selection) {
    // Comes before the visibility check, so a list hears of each replaced result even while the
    // review is hidden.
    if (result) resultReplaced();
    staleRows_ |= result || focus;
    staleTicks_ |= selection;
    if (!reviewShown()) return;
    if (staleRows_) {
        reset();
    } else if (staleTicks_) {
        staleTicks_ = false;
        reticked();
    }
}

// Also called by the setters when a search, order or mode changes. While hidden it only leaves a
// mark, which the next changed() with the review showing picks up.
void ReviewList::reset() {
    if (!reviewShown()) {
        staleRows_ = true;
        return;
    }
    // Taken before the rebuild, so the count signal goes out only for a real change, while
    // rowsRemade follows every remake.
    const int before = count();
    beginResetModel();
    staleRows_ = staleTicks_ = false;
    rebuild();
    endResetModel();
    if (count() != before) emit countChanged();
    emit rowsRemade();
}

// MARK: Sections

QVariant SectionList::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count()) return {};
    const auto& part = parts_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case KeyRole: return text(part.id());
        case TitleRole: return text(part.section.title);
        // With no selected key the comparison is false for every part.
        case SelectedRole: return selectedKey_ == part.id();
        default: return {};
    }
}

QHash<int, QByteArray> SectionList::roleNames() const {
    return {{KeyRole, "key"}, {TitleRole, "title"}, {SelectedRole, "selected"}};
}

// Only asks the model to move the focus. The selected mark follows when a later rebuild() reads
// the focused category back.
void SectionList::focus(int row) {
    if (row < 0 || row >= count()) return;
    const auto& m = *flow_->core();
    flow_->core()->setFocusedCategory(reviewColumns::sectionFocus(parts_[static_cast<std::size_t>(row)], m.result()));
}

void SectionList::rebuild() {
    const auto& m = *flow_->core();
    parts_ = sectioned(m.result());
    selectedKey_ = reviewColumns::selectedSectionKey(m.result(), m.focusedCategory());
}

// MARK: Categories

QVariant CategoryList::data(const QModelIndex& index, int role) const {
    // A row is either a heading or an index into the result's categories. Texts, size and tick
    // state are looked up on each call, so the index must belong to the current result.
    if (!index.isValid() || index.row() >= count()) return {};
    const auto& row = rows_[static_cast<std::size_t>(index.row())];
    // Answered before the split because both kinds of row have it. After this a heading gives only
    // its title, in capitals, and an invalid value for any other role.
    if (role == IsHeadingRole) return row.heading.has_value();
    if (row.heading) return role == TitleRole ? text(*row.heading).toUpper() : QVariant();
    const auto& c = flow_->core()->result().categories.at(row.category);
    const TriState state = flow_->tally().category(row.category);
    switch (role) {
        case CategoryIDRole: return text(c.id);
        case TitleRole: return text(c.title);
        case SymbolRole: return text(c.symbol);
        case SizeRole: return text(Bytes::string(c.bytes()));
        case IsLockedRole: return c.lock.has_value();
        case StateRole: return stateName(state);
        case TickHelpRole: return text(reviewText::categoryTickHelp(state));
        case FocusedRole: return focused_ == row.category;
        case SpokenLabelRole: return text(c.title + ", " + Bytes::string(c.bytes()));
        default: return {};
    }
}

QHash<int, QByteArray> CategoryList::roleNames() const {
    return {{IsHeadingRole, "isHeading"}, {CategoryIDRole, "categoryID"}, {TitleRole, "title"},
            {SymbolRole, "symbol"},       {SizeRole, "size"},             {IsLockedRole, "isLocked"},
            {StateRole, "tickState"},     {TickHelpRole, "tickHelp"},     {FocusedRole, "focused"},
            {SpokenLabelRole, "spokenLabel"}};
}

// Headings cannot take the focus, so a click on one does nothing.
void CategoryList::focus(int row) {
    if (row < 0 || row >= count() || rows_[static_cast<std::size_t>(row)].heading) return;
    flow_->core()->setFocusedCategory(flow_->core()->result().categories.at(rows_[static_cast<std::size_t>(row)].category).id);
}

// The mode decides which rows exist, so they are remade. While the review is hidden the new value
// is kept and announced at once, and the rows follow later.
void CategoryList::setShowsSections(bool shows) {
    if (shows == showsSections_) return;
    showsSections_ = shows;
    reset();
    emit modeChanged();
}

void CategoryList::setListsHeadings(bool lists) {
    if (lists == listsHeadings_) return;
    listsHeadings_ = lists;
    reset();
    emit modeChanged();
}

QString CategoryList::headerTitle() const { return text(header_.title); }
QString CategoryList::headerNote() const { return text(header_.note); }

// The parts are worked out once and used for both the rows and the header, so the two agree.
void CategoryList::rebuild() {
    const auto& m = *flow_->core();
    const auto parts = sectioned(m.result());
    rows_ = reviewColumns::categoryRows(m.result(), parts, m.focusedCategory(), showsSections_, listsHeadings_);
    focused_ = reviewColumns::focusedIndex(m.result(), m.focusedCategory());
    auto header = reviewColumns::categoryHeader(m.result(), m.area(), parts, m.focusedCategory(), showsSections_);
    // Compared first, so that bindings on the header are not run again by each remake that leaves
    // it as it was.
    if (header != header_) {
        header_ = std::move(header);
        emit headerChanged();
    }
}

// Only the two roles that follow the ticks are announced, over the whole range. An empty list has
// no valid index to name, hence the check.
void CategoryList::reticked() {
    if (count() > 0) emit dataChanged(index(0), index(count() - 1), {StateRole, TickHelpRole});
}

// MARK: Items

ItemRowList::ItemRowList(ScanFlowModelObject* flow)
    : ReviewList(flow), names_(std::make_unique<platform::NameOrder>()), rows_(*names_) {}

// Null when nothing is focused or the stored index lies past the current categories. The pointer
// leads into the flow's result, so it must not be kept across a call that may change that result.
const ScanCategory* ItemRowList::category() const {
    const auto& r = flow_->core()->result();
    return focused_ && *focused_ < r.categories.size() ? &r.categories[*focused_] : nullptr;
}

// The common gate for data() and the row actions. A row is returned only when there is a category
// too, so callers may use category() and focused_ without checking them again.
const ReviewRow* ItemRowList::rowAt(int row) const {
    if (row < 0 || row >= count() || !category()) return nullptr;
    return &rows_.rows()[static_cast<std::size_t>(row)];
}

QVariant ItemRowList::data(const QModelIndex& index, int role) const {
    // An invalid index becomes row -1, which rowAt() turns down.
    const ReviewRow* row = rowAt(index.isValid() ? index.row() : -1);
    if (!row) return {};
    const ScanGroup& g = category()->groups[row->group];
    if (role == IsHeaderRole) return row->header;
    // Header rows stand for a group and answer from its totals and tally; their item index is not
    // read. Item rows go on below.
    if (row->header) {
        switch (role) {
            case TitleRole: return text(reviewText::groupTitle(g));
            case SubtitleRole: return g.subtitle ? text(*g.subtitle) : QString();
            case SizeRole: return text(Bytes::string(g.bytes()));
            case StateRole: return stateName(flow_->tally().group(*focused_, row->group));
            case SpokenLabelRole: return text(reviewText::groupTitle(g) + ", " + Bytes::string(g.bytes()));
            case SpokenValueRole: return text(reviewText::stateValue(flow_->tally().group(*focused_, row->group)));
            default: return {};
        }
    }
    const ScanItem& i = g.items[row->item];
    const bool selected = flow_->core()->isSelected(i);
    // These come straight from the item, so they are answered before the full set of row texts is
    // put together.
    switch (role) {
        case ItemIDRole: return text(i.id);
        case IsSelectedRole: return selected;
        case IsLockedRole: return i.isLocked();
        case PathRole: return text(i.path);
        case ReasonRole: return text(i.reason);
        default: break;
    }
    const ItemRowText t = itemRowText(i, selected);
    switch (role) {
        case TitleRole: return text(t.title);
        case SizeRole: return text(t.size);
        case NoteRole: return t.note ? text(*t.note) : QString();
        case ShowsWarningRole: return t.showsWarning;
        case ShowsAdministratorRole: return t.showsAdministrator;
        case IconPathRole: return text(t.iconPath);
        case SpokenLabelRole: return text(t.spokenLabel);
        case SpokenValueRole: return text(t.spokenValue);
        case HintRole: return text(t.hint);
        case InfoLabelRole: return text(t.infoLabel);
        default: return {};
    }
}

QHash<int, QByteArray> ItemRowList::roleNames() const {
    return {{IsHeaderRole, "isHeader"},
            {ItemIDRole, "itemID"},
            {TitleRole, "title"},
            {SubtitleRole, "subtitle"},
            {SizeRole, "size"},
            {StateRole, "tickState"},
            {NoteRole, "note"},
            {ShowsWarningRole, "showsWarning"},
            {ShowsAdministratorRole, "showsAdministrator"},
            {IconPathRole, "iconPath"},
            {SpokenLabelRole, "spokenLabel"},
            {SpokenValueRole, "spokenValue"},
            {HintRole, "hint"},
            {InfoLabelRole, "infoLabel"},
            {PathRole, "path"},
            {ReasonRole, "reason"},
            {IsLockedRole, "isLocked"},
            {IsSelectedRole, "isSelected"}};
}

// The row number is translated to positions in the result, because searching and sorting make the
// two differ. Header rows are left to toggleGroup().
void ItemRowList::toggle(int row) {
    const ReviewRow* r = rowAt(row);
    if (!r || r->header) return;
    flow_->toggleAt(*focused_, r->group, r->item);
}

// Works from any row of the group, not just its header. The item pointers lead into the current
// result and serve only for this one call.
void ItemRowList::toggleGroup(int row) {
    const ReviewRow* r = rowAt(row);
    if (!r) return;
    // The whole group, whatever the search shows of it.
    const auto& items = category()->groups[r->group].items;
    std::vector<const ScanItem*> all;
    all.reserve(items.size());
    for (const auto& i : items) all.push_back(&i);
    flow_->core()->toggleAll(all);
}

void ItemRowList::ignore(int row) {
    const ReviewRow* r = rowAt(row);
    if (!r || r->header) return;
    // A copy: ignoring takes the item out of the result it lives in.
    const ScanItem item = category()->groups[r->group].items[r->item];
    flow_->core()->ignore(item);
}

void ItemRowList::applySelectChoice(const QString& title) {
    // The namespace is spelled out because the method of the same name would otherwise hide the
    // free function.
    if (const auto* c = category()) kiv::applySelectChoice(*flow_->core(), *c, title.toStdString());
}

// The early return keeps an unchanged text from remaking the rows. The text is stored before the
// reset, since rebuild() reads it from there.
void ItemRowList::setQuery(const QString& query) {
    if (query == query_) return;
    query_ = query;
    emit queryChanged();
    reset();
}

QString ItemRowList::sort() const { return text(reviewText::sortTitle(sort_)); }

// Titles are turned into an order before comparing, so two titles that mean the same order count
// as no change.
void ItemRowList::setSort(const QString& title) {
    const auto order = reviewText::sortOrder(title.toStdString());
    if (order == sort_) return;
    sort_ = order;
    emit sortChanged();
    reset();
}

bool ItemRowList::hasCategory() const { return category() != nullptr; }
QString ItemRowList::title() const { return category() ? text(category()->title) : QString(); }
QString ItemRowList::explanation() const { return category() ? text(category()->explanation) : QString(); }
// The -1 keeps the missing lock apart from a requirement whose value is 0.
int ItemRowList::lock() const { return category() && category()->lock ? static_cast<int>(*category()->lock) : -1; }

QStringList ItemRowList::selectChoices() const {
    QStringList out;
    if (const auto* c = category())
        for (const auto& t : kiv::selectChoices(*c)) out.push_back(text(t));
    return out;
}

// Read from the tally on each call, so it is bound to the tick signal rather than the category
// signal.
QString ItemRowList::selectWord() const {
    return focused_ ? text(reviewText::selectWord(flow_->tally().category(*focused_))) : QString();
}

QString ItemRowList::selectSpokenLabel() const {
    return focused_ ? text(reviewText::selectSpokenLabel(flow_->tally().category(*focused_))) : QString();
}

// Stays empty without a category, for a locked one, and as soon as anything is visible. Otherwise
// the wording depends on the search text.
QString ItemRowList::emptyText() const {
    if (!category() || category()->lock || rows_.anyVisible()) return {};
    return text(reviewText::emptyText(query_.toStdString()));
}

// The focused index is renewed first because the rows are built for it. Both signals go out on
// every rebuild, even if the category is the same, as its contents or ticks may have changed.
void ItemRowList::rebuild() {
    const auto& m = *flow_->core();
    focused_ = reviewColumns::focusedIndex(m.result(), m.focusedCategory());
    rows_.update(m.result(), focused_, query_.toStdString(), sort_);
    emit categoryChanged();
    emit ticksChanged();
}

// Headers use the tick state, items the selected flag, and both the spoken value. The signal is
// sent even with no rows: a search may hide every item while the select word still follows the
// whole category's ticks.
void ItemRowList::reticked() {
    if (count() > 0) emit dataChanged(index(0), index(count() - 1), {StateRole, IsSelectedRole, SpokenValueRole});
    emit ticksChanged();
}

}  // namespace kiv::qml
