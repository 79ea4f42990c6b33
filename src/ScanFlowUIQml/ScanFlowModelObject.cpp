/*
 * Turns the shared flow model into values, texts and signals that QML can bind to, and turns ids
 * coming back from QML into the model's own items. Model changes arrive through one subscription:
 * changed() drops the caches they make stale, renews the tiles and lists, then emits the signals,
 * and the getters rebuild a cache when next read. The item index, result map, done texts and tick
 * counts all rest on the model's present result, so they must be dropped before anything reads
 * them against a new one. A requested clean passes the feature's question first and, if there is
 * one, waits for confirmClean().
 */
#include "ScanFlowModelObject.h"

#include <QDateTime>

#include <limits>

#include "CleanerCore/Bytes.h"
#include "ScanFlowUI/ByteSum.h"
#include "ScanFlowUI/ReviewItems.h"

namespace kiv::qml {

namespace {

using Field = ScanFlowModel::Field;
using Kind = ScanFlowModel::Phase::Kind;

// The length goes along because a string_view need not end in a null character.
QString text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string utf8(const QString& s) { return s.toStdString(); }

// None becomes an invalid QVariant, which QML reads as undefined; a string that is present but
// empty stays an empty string.
QVariant optionalText(const std::optional<std::string>& s) { return s ? QVariant(text(*s)) : QVariant(); }
// Null and undefined both mean none.
std::optional<std::string> optionalID(const QVariant& v) {
    // Both tests come before toString(), which would turn undefined or null into text that then
    // passes for an id.
    if (!v.isValid() || v.isNull()) return std::nullopt;
    return utf8(v.toString());
}

QString phaseName(Kind kind) {
    switch (kind) {
        case Kind::start: return QStringLiteral("start");
        case Kind::scanning: return QStringLiteral("scanning");
        case Kind::review: return QStringLiteral("review");
        case Kind::cleaning: return QStringLiteral("cleaning");
        case Kind::done: return QStringLiteral("done");
        case Kind::failed: return QStringLiteral("failed");
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler that
    // checks enum switches can point out a kind added later.
    return {};
}

QString stateName(TriState s) { return text(reviewText::stateName(s)); }

QDateTime dateTime(Date d) {
    // The cast drops what is left below a millisecond: 1.2345 s gives 1234 ms.
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(secondsSince1970(d) * 1000), Qt::UTC);
}

}  // namespace

// The lists receive this object before screen_ and the caches are constructed, so their
// constructors can't use those members. The tiles take model_, not the parameter, which has been
// moved from by then.
ScanFlowModelObject::ScanFlowModelObject(std::shared_ptr<ScanFlowModel> model, ScanFlowScreen screen, QObject* parent)
    : QObject(parent),
      model_(std::move(model)),
      tiles_(new ResultTileList(model_, this)),
      sections_(new SectionList(this)),
      categories_(new CategoryList(this)),
      itemRows_(new ItemRowList(this)),
      screen_(std::move(screen)) {
    // Subscribes last, since changed() uses the lists and the caches. The callback holds a bare
    // pointer to this object, and the kept number is what the destructor ends it with.
    subscription_ = model_->subscribe([this](ScanFlowModel::Changes c) { changed(c); });
}

// The model is shared and may outlive this object, so the callback has to go before the members it
// would touch.
ScanFlowModelObject::~ScanFlowModelObject() { model_->unsubscribe(subscription_); }

// Works in three steps: drop what is stale, renew the tiles and lists, then emit. A signal sent
// any earlier would let a binding read old counts or follow pointers into a result that is gone.
void ScanFlowModelObject::changed(ScanFlowModel::Changes c) {
    const bool result = c.contains(Field::result), selection = c.contains(Field::selection);
    if (result) {
        // The index holds pointers to the old result's items and views of their ids, so it can't
        // outlive that result.
        index_.reset();
        resultMap_.reset();
    }
    // The done texts also depend on the result, because offersBackToResults compares the removed
    // count with the result's item count.
    if (result || c.contains(Field::report)) done_.reset();
    if (result) {
        // A new result may hold quite other items, so the counts are made afresh by the next
        // tally().
        tally_.reset();
    } else if (selection && tally_) {
        // toggling_ is set only while toggleAt() is inside the model's toggle(), so just that
        // item's tick has moved and the counts can follow it without a walk. Other selection
        // changes may touch many items, so the counts are dropped. With no tally yet there is
        // nothing to adjust.
        if (toggling_)
            tally_->ticked(toggling_->c, toggling_->g, *toggling_->item, model_->isSelected(*toggling_->item));
        else
            tally_.reset();
    }
    // The tiles and columns first, so that views redrawn by the signals below read them renewed.
    if (result) tiles_->resultChanged();
    else if (selection) tiles_->selectionChanged();
    if (c.contains(Field::phase) || c.contains(Field::reviewing)) tiles_->screenChanged();
    const bool focus = c.contains(Field::focusedCategory);
    for (ReviewList* list : {static_cast<ReviewList*>(sections_), static_cast<ReviewList*>(categories_),
                             static_cast<ReviewList*>(itemRows_)})
        list->changed(result, focus, selection);

    // Each signal once, however many of the fields behind it changed.
    if (c.contains(Field::phase)) emit phaseChanged();
    if (c.contains(Field::progress)) emit progressChanged();
    if (result) emit resultChanged();
    if (selection) emit selectionChanged();
    if (c.contains(Field::focusedCategory)) emit focusedCategoryChanged();
    if (c.contains(Field::reviewing)) emit reviewingChanged();
    if (c.contains(Field::report)) emit reportChanged();
    if (c.contains(Field::lastScanContext)) emit lastScanContextChanged();
    // These are the three inputs that screen() decides from; a change in any of them can switch
    // the screen.
    if (c.contains(Field::phase) || result || c.contains(Field::reviewing)) emit screenChanged();
    if (c.contains(Field::phase) || c.contains(Field::progress)) emit workingChanged();
    if (c.contains(Field::report) || result) emit doneChanged();
    // A new result counts here as well, because the selected count and size are worked out over
    // the result's items.
    if (result || selection) emit selectedChanged();
}

// The first lookup after a result change walks the whole result once; later ones are hash lookups.
// The pointer belongs to the model's result, so don't keep it across a call that may change that
// result.
const ScanItem* ScanFlowModelObject::itemWithID(std::string_view id) const {
    if (!index_) {
        index_.emplace();
        // The keys are views of the ids inside the items, not copies. If two items share an id,
        // emplace() keeps the first.
        for (const auto& c : model_->result().categories)
            for (const auto& g : c.groups)
                for (const auto& i : g.items) index_->emplace(i.id, &i);
    }
    auto found = index_->find(id);
    return found == index_->end() ? nullptr : found->second;
}

const ScanCategory* ScanFlowModelObject::categoryWithID(std::string_view id) const {
    for (const auto& c : model_->result().categories)
        if (c.id == id) return &c;
    return nullptr;
}

// Ids that are not in the result are skipped, so the list may be shorter than the one passed in.
// Order and repeats are kept.
std::vector<const ScanItem*> ScanFlowModelObject::itemsWithIDs(const QStringList& ids) const {
    std::vector<const ScanItem*> items;
    items.reserve(static_cast<std::size_t>(ids.size()));
    for (const auto& id : ids)
        if (const auto* i = itemWithID(utf8(id))) items.push_back(i);
    return items;
}

// MARK: Published fields

QString ScanFlowModelObject::phase() const { return phaseName(model_->phase().kind); }
QString ScanFlowModelObject::failureMessage() const { return text(model_->phase().message); }

QVariantMap ScanFlowModelObject::progress() const {
    const auto& p = model_->progress();
    // A missing detail or fraction is passed as undefined, which keeps an unknown fraction apart
    // from a fraction of 0.
    return {{"phase", text(p.phase)},
            {"detail", optionalText(p.detail)},
            {"fraction", p.fraction ? QVariant(*p.fraction) : QVariant()},
            {"itemsFound", QVariant::fromValue<qint64>(p.itemsFound)},
            {"bytesFound", QVariant::fromValue<qint64>(p.bytesFound)}};
}

// A summary without the items themselves: each category carries its count and bytes only. It is
// kept until the result changes, as bindings may read the property many times.
QVariantMap ScanFlowModelObject::result() const {
    if (resultMap_) return *resultMap_;
    const auto& r = model_->result();
    QVariantList categories;
    std::int64_t total = 0;
    qint64 count = 0;
    for (const auto& c : r.categories) {
        qint64 items = 0;
        for (const auto& g : c.groups) items += static_cast<qint64>(g.items.size());
        // Summed once per category, then used both for the total and for the category's own entry.
        const std::int64_t bytes = c.bytes();
        total = addBytes(total, bytes);
        count += items;
        QVariantMap section;
        if (c.section) section = {{"id", text(c.section->id)}, {"title", text(c.section->title)},
                                  {"explanation", text(c.section->explanation)}};
        categories.push_back(QVariantMap{{"id", text(c.id)},
                                         {"title", text(c.title)},
                                         {"symbol", text(c.symbol)},
                                         {"explanation", text(c.explanation)},
                                         {"lock", c.lock ? QVariant(text(rawValue(*c.lock))) : QVariant()},
                                         {"section", c.section ? QVariant(section) : QVariant()},
                                         {"itemCount", items},
                                         {"bytes", QVariant::fromValue<qint64>(bytes)},
                                         {"isEmpty", c.isEmpty()}});
    }
    // Two categories with 3 and 4 items give an itemCount of 7 here, beside the 3 and 4 in their
    // own entries.
    resultMap_ = QVariantMap{{"categories", categories},
                             {"finishedAt", dateTime(r.finishedAt)},
                             {"itemCount", count},
                             {"bytes", QVariant::fromValue<qint64>(total)}};
    return *resultMap_;
}

QStringList ScanFlowModelObject::selection() const {
    QStringList ids;
    ids.reserve(static_cast<qsizetype>(model_->selection().size()));
    for (const auto& id : model_->selection()) ids.push_back(text(id));
    // Sorted so that the same selection always gives the same list, whatever order the set yields.
    ids.sort();
    return ids;
}

void ScanFlowModelObject::setSelection(const QStringList& ids) {
    // Repeats fold together: b, a, b becomes a set of two ids. Ids are not checked against the
    // result here.
    ItemIDSet set;
    for (const auto& id : ids) set.insert(utf8(id));
    model_->setSelection(std::move(set));
}

QVariant ScanFlowModelObject::focusedCategory() const { return optionalText(model_->focusedCategory()); }
void ScanFlowModelObject::setFocusedCategory(const QVariant& id) { model_->setFocusedCategory(optionalID(id)); }

QVariantMap ScanFlowModelObject::report() const {
    const auto& r = model_->report();
    // The freed figure adds the trashed bytes to the net bytes, through addBytes() like the other
    // byte sums here.
    return {{"cancelled", r.cancelled},
            {"resultCount", static_cast<qint64>(r.results.size())},
            {"removedCount", QVariant::fromValue<qint64>(r.removedCount())},
            {"freedBytes", QVariant::fromValue<qint64>(addBytes(doneScreen::trashedBytes(r), doneScreen::netBytes(r)))},
            {"problemCount", static_cast<qint64>(doneScreen::problemCount(r))}};
}

QVariant ScanFlowModelObject::lastScanContext() const {
    const auto& c = model_->lastScanContext();
    // Undefined while the model has no scan context, so QML must test for it before reading a key.
    if (!c) return {};
    return QVariantMap{{"home", text(c->locations.home())},
                       {"hasFullDiskAccess", c->hasFullDiskAccess},
                       {"ignoreRuleCount", static_cast<qint64>(c->ignoreRules.size())}};
}

QString ScanFlowModelObject::area() const { return text(area::rawValue(model_->area())); }
QString ScanFlowModelObject::historyTitle() const { return text(model_->historyTitle()); }

// MARK: Screens

QString ScanFlowModelObject::screen() const {
    return text(flowScreen::name(flowScreen::screen(model_->phase(), model_->result(), model_->reviewing())));
}
bool ScanFlowModelObject::prefersCompactSidebar() const { return flowScreen::prefersCompactSidebar(model_->phase()); }

void ScanFlowModelObject::setStart(StartText start) {
    // Equal texts emit nothing, which spares the bindings a needless refresh. Only the texts are
    // replaced: the links in startLinks stay as they were given to the constructor.
    if (start == screen_.start) return;
    screen_.start = std::move(start);
    emit startChanged();
}

QString ScanFlowModelObject::startSymbol() const { return text(screen_.start.symbol); }
QString ScanFlowModelObject::startTitle() const { return text(screen_.start.title); }
QString ScanFlowModelObject::startSubtitle() const { return text(screen_.start.subtitle); }
QString ScanFlowModelObject::startButton() const { return text(screen_.start.button); }

// A row is a link when its title is a key in startLinks, so the two texts must match exactly. QML
// passes the same title back to runStartLink().
QVariantList ScanFlowModelObject::startRows() const {
    QVariantList rows;
    for (const auto& f : startScreen::rows(screen_.start))
        rows.push_back(QVariantMap{{"symbol", text(f.symbol)},
                                   {"title", text(f.title)},
                                   {"isLink", screen_.startLinks.contains(f.title)}});
    return rows;
}

QString ScanFlowModelObject::startButtonHelp() const { return text(startScreen::buttonHelp(screen_.start)); }
QString ScanFlowModelObject::cleanTitle() const { return text(screen_.cleanTitle); }
QString ScanFlowModelObject::reviewAllTitle() const { return text(screen_.reviewAllTitle); }
QString ScanFlowModelObject::emptyTitle() const { return text(screen_.empty.title); }
QString ScanFlowModelObject::emptyMessage() const { return text(screen_.empty.message); }
QString ScanFlowModelObject::emptyBackTitle() const { return text(flowScreen::emptyBackTitle(model_->reviewing())); }
QString ScanFlowModelObject::resultsTitle() const {
    // The feature may leave this callable empty; when set, it is run on every read and its text
    // wins over the default.
    if (screen_.resultsTitle) return text(screen_.resultsTitle(model_->result()));
    // The tiles' figures already hold the sums.
    const auto& f = tiles_->figures();
    return text(flowScreen::defaultResultsTitle(f.bytes, f.itemCount));
}

// Shared by the working note, detail line and spoken value, so that all three work from the same
// text.
std::optional<std::string> ScanFlowModelObject::note() const {
    return workingScreen::note(model_->phase(), screen_.start);
}

QString ScanFlowModelObject::workingTitle() const { return text(workingScreen::title(model_->phase())); }
QString ScanFlowModelObject::workingCancelTitle() const { return text(workingScreen::cancelTitle); }
QVariant ScanFlowModelObject::workingNote() const { return optionalText(note()); }
QString ScanFlowModelObject::workingHeading() const {
    return text(workingScreen::heading(model_->progress(), workingScreen::title(model_->phase())));
}
QString ScanFlowModelObject::workingDetail() const { return text(workingScreen::detailLine(model_->progress(), note())); }
bool ScanFlowModelObject::workingDetailIsPath() const { return workingScreen::detailIsPath(model_->progress()); }
// No known fraction means the ring turns. ringFraction() then reads 0, so only this property tells
// an unknown fraction from a true 0.
bool ScanFlowModelObject::ringTurning() const { return !workingScreen::ringFraction(model_->progress()); }
double ScanFlowModelObject::ringFraction() const { return workingScreen::ringFraction(model_->progress()).value_or(0); }
QString ScanFlowModelObject::workingSpokenValue() const {
    return text(workingScreen::spokenValue(model_->progress(), note()));
}

// The getters below all read from this one set, so a report is walked for the first of them and
// not again until changed() drops it.
const ScanFlowModelObject::DoneTexts& ScanFlowModelObject::done() const {
    if (done_) return *done_;
    const CleanReport& report = model_->report();
    // Counted once and handed on to the icon, headline and detail. The removed count also decides
    // the way back: 3 removed of 10 items offers the results again, 10 of 10 does not.
    const doneScreen::Tally counts = doneScreen::tally(report);
    const doneScreen::Icon icon = doneScreen::icon(counts);
    DoneTexts d;
    d.headline = text(doneScreen::headline(report, counts, screen_.doneHeadline));
    d.detail = text(doneScreen::detail(report, counts));
    d.icon = icon == doneScreen::Icon::success ? QStringLiteral("success") : QStringLiteral("problems");
    d.iconSymbol = text(doneScreen::iconSymbol(icon));
    // The rows are gathered only if the tally found problems; otherwise the list stays empty.
    if (counts.problems > 0)
        for (const auto& r : doneScreen::problemRows(report))
            d.notRemoved.push_back(QVariantMap{{"title", text(r.title)}, {"reason", text(r.reason)}});
    // As flowScreen::offersBackToResults, from the count already made.
    d.offersBackToResults = counts.removed < static_cast<std::int64_t>(tiles_->figures().itemCount);
    return done_.emplace(std::move(d));
}

QString ScanFlowModelObject::doneHeadline() const { return done().headline; }
QString ScanFlowModelObject::doneDetail() const { return done().detail; }
QString ScanFlowModelObject::doneIcon() const { return done().icon; }
QString ScanFlowModelObject::doneIconSymbol() const { return done().iconSymbol; }
QVariantList ScanFlowModelObject::notRemoved() const { return done().notRemoved; }
bool ScanFlowModelObject::offersBackToResults() const { return done().offersBackToResults; }

const ReviewTally& ScanFlowModelObject::tally() const {
    // A full count happens only when no tally is held; after that, changed() either moves it by
    // one item or drops it.
    if (!tally_) tally_.emplace().recount(model_->result(), model_->ticks());
    return *tally_;
}

void ScanFlowModelObject::toggleAt(std::size_t c, std::size_t g, std::size_t i) {
    const auto& categories = model_->result().categories;
    // Checked from the outside in, so no inner list is looked up with an index past the end. A
    // position that no longer exists is ignored.
    if (c >= categories.size() || g >= categories[c].groups.size() || i >= categories[c].groups[g].items.size()) return;
    // Set before the model is called, so that changed() finds the item and its place when the
    // model tells of the toggle.
    toggling_ = Toggle{c, g, &categories[c].groups[g].items[i]};
    model_->toggle(*toggling_->item);
    // Cleared at once, or the next unrelated selection change would be taken for a tick of this
    // item alone.
    toggling_.reset();
}

int ScanFlowModelObject::selectedCount() const { return static_cast<int>(tally().count()); }
qint64 ScanFlowModelObject::selectedBytes() const { return tally().bytes(); }

QString ScanFlowModelObject::selectedSize() const { return text(Bytes::string(selectedBytes())); }
QString ScanFlowModelObject::question() const { return question_ ? text(*question_) : QString(); }

QString ScanFlowModelObject::reviewTitle() const { return text(reviewText::title(model_->area())); }
bool ScanFlowModelObject::hasSections() const { return kiv::hasSections(model_->result()); }
QString ScanFlowModelObject::selectionText() const { return text(reviewText::selectionCount(tally().count())); }
bool ScanFlowModelObject::needsAdministrator() const { return tally().needsAdministrator(); }

// MARK: Operations

void ScanFlowModelObject::openReview(const QVariant& category, const QVariant& section) {
    // Null or undefined reaches the model as none, for either argument on its own.
    model_->openReview(optionalID(category), optionalID(section));
}

void ScanFlowModelObject::ignore(const QString& id) {
    if (const auto* i = itemWithID(utf8(id))) model_->ignore(*i);
}

void ScanFlowModelObject::setQuestion(std::optional<std::string> question) {
    // The same question again emits nothing, so a view already showing it is left alone.
    if (question == question_) return;
    question_ = std::move(question);
    emit questionChanged();
}

// Takes the items by value because they may have to wait for an answer, and pointers into the
// result would not survive a change of it. With no confirmation callable, or none returned for
// these items, the clean starts straight away.
void ScanFlowModelObject::askOrClean(std::vector<ScanItem> items) {
    if (screen_.confirmation)
        if (auto q = screen_.confirmation(items)) {
            // Stored before the question is set, and even if its text is unchanged, so that
            // confirmClean() takes the items of the latest request.
            pending_ = std::move(items);
            setQuestion(std::move(q));
            return;
        }
    model_->clean(items);
}

void ScanFlowModelObject::requestClean(const QStringList& ids) {
    std::vector<ScanItem> items;
    // Copies each item out of the result. Ids that are no longer in it have already been left out
    // by itemsWithIDs().
    for (const auto* i : itemsWithIDs(ids)) items.push_back(*i);
    askOrClean(std::move(items));
}

void ScanFlowModelObject::requestCleanSelection() { askOrClean(model_->selectedItems()); }

void ScanFlowModelObject::confirmClean() {
    // The question goes first, so questionChanged is emitted ahead of any signals the clean
    // brings.
    setQuestion(std::nullopt);
    // The pending items stay until the next request replaces them.
    model_->clean(pending_);
}

// Clears only the question; no clean is started.
void ScanFlowModelObject::dismissQuestion() { setQuestion(std::nullopt); }

// Works the question out afresh for the present selection and only returns it. Neither question_
// nor pending_ changes, so confirmClean() does not know of these items.
QVariant ScanFlowModelObject::reviewQuestion() const {
    if (!screen_.confirmation) return {};
    return optionalText(screen_.confirmation(model_->selectedItems()));
}

bool ScanFlowModelObject::isSelected(const QString& id) const { return model_->selection().contains(utf8(id)); }

void ScanFlowModelObject::toggle(const QString& id) {
    // An unknown id does nothing. Unlike toggleAt(), this leaves toggling_ empty, so the selection
    // change it causes drops the tally for a full recount.
    if (const auto* i = itemWithID(utf8(id))) model_->toggle(*i);
}

// Judged over the ids still found in the result, as toggleAll() is, so the state shown and the
// toggle work on the same items.
QString ScanFlowModelObject::stateOf(const QStringList& ids) const { return stateName(model_->state(itemsWithIDs(ids))); }
void ScanFlowModelObject::toggleAll(const QStringList& ids) { model_->toggleAll(itemsWithIDs(ids)); }

void ScanFlowModelObject::selectAllButFirst(const QString& categoryID) {
    if (const auto* c = categoryWithID(utf8(categoryID))) model_->selectAllButFirst(*c);
}

QStringList ScanFlowModelObject::selectChoices(const QString& categoryID) const {
    QStringList choices;
    // An unknown category gives an empty list. The titles double as keys: applySelectChoice()
    // takes one of them back to name the choice.
    if (const auto* c = categoryWithID(utf8(categoryID)))
        for (const auto& title : kiv::selectChoices(*c)) choices.push_back(text(title));
    return choices;
}

void ScanFlowModelObject::applySelectChoice(const QString& categoryID, const QString& title) {
    if (const auto* c = categoryWithID(utf8(categoryID))) kiv::applySelectChoice(*model_, *c, utf8(title));
}

QVariantMap ScanFlowModelObject::itemRow(const QString& id) const {
    const auto* i = itemWithID(utf8(id));
    // An unknown id gives an empty map, in which QML finds each key undefined.
    if (!i) return {};
    const ItemRowText row = itemRowText(*i, model_->isSelected(*i));
    return {{"id", id},
            {"title", text(row.title)},
            {"note", optionalText(row.note)},
            {"showsWarning", row.showsWarning},
            {"showsAdministrator", row.showsAdministrator},
            {"size", text(row.size)},
            {"iconPath", text(row.iconPath)},
            {"spokenLabel", text(row.spokenLabel)},
            {"spokenValue", text(row.spokenValue)},
            {"hint", text(row.hint)},
            {"infoLabel", text(row.infoLabel)},
            {"path", text(i->path)},
            {"reason", text(i->reason)},
            {"isLocked", i->isLocked()},
            {"isSelected", model_->isSelected(*i)}};
}

bool ScanFlowModelObject::needsFullDiskAccess() const {
    const auto& has = model_->services().hasFullDiskAccess;
    // If the feature supplies no check, access counts as missing.
    return !has || !has();
}

void ScanFlowModelObject::openFullDiskAccessSettings() {
    // Does nothing when the services offer no way to open the settings.
    if (const auto& open = model_->services().openFullDiskAccessSettings) open();
}

bool ScanFlowModelObject::runStartLink(const QString& title) {
    auto found = screen_.startLinks.find(utf8(title));
    // False for a title without a link and for a link whose callable is empty; true says that the
    // link was run.
    if (found == screen_.startLinks.end() || !found->second) return false;
    found->second();
    return true;
}

void ScanFlowModelObject::emptyBack() {
    // The same flag picks the button's words in emptyBackTitle(), so label and action stay in
    // step: leave the review if one is open, otherwise return to the start page.
    if (model_->reviewing())
        model_->setReviewing(false);
    else
        model_->backToStart();
}

}  // namespace kiv::qml
