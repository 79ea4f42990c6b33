// The review panel's three columns as list models over the flow: the result's parts, the
// category rows (with section headings in two columns), and the item column's rows (group headers
// and the items that pass the search, in the chosen order). Rows are remade when the result, the
// focus, the search or the order changes, and only their tick states when the selection changes;
// all of it only while the review shows, and once on coming back to it.
#pragma once

#include <QAbstractListModel>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

#include "ScanFlowUI/ReviewPanel.h"

namespace kiv::qml {

class ScanFlowModelObject;

// Shared by the three: when they may recompute, and what they do once they may again.
class ReviewList : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    explicit ReviewList(ScanFlowModelObject* flow);
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : count(); }
    virtual int count() const = 0;

    // Called by the flow's adapter after each transition.
    void changed(bool result, bool focus, bool selection);

signals:
    void countChanged();
    // After every remaking of the rows, whether or not their number changed.
    void rowsRemade();

protected:
    bool reviewShown() const;
    // The rows anew, and the tick states alone.
    virtual void rebuild() = 0;
    virtual void reticked() = 0;
    virtual void resultReplaced() {}
    // The rows anew now while the review shows, else once it shows again.
    void reset();

    ScanFlowModelObject* flow_;

private:
    bool staleRows_ = true, staleTicks_ = false;
};

class SectionList : public ReviewList {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A flow model's columns come with it.")
public:
    enum Role { KeyRole = Qt::UserRole + 1, TitleRole, SelectedRole };
    using ReviewList::ReviewList;
    int count() const override { return static_cast<int>(parts_.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    // A click on a part: its first non-empty category takes the focus.
    Q_INVOKABLE void focus(int row);

protected:
    void rebuild() override;
    void reticked() override {}

private:
    std::vector<SectionedCategories> parts_;
    std::optional<std::string> selectedKey_;
};

class CategoryList : public ReviewList {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A flow model's columns come with it.")
    // Set by the panel for its width.
    Q_PROPERTY(bool showsSections READ showsSections WRITE setShowsSections NOTIFY modeChanged)
    Q_PROPERTY(bool listsHeadings READ listsHeadings WRITE setListsHeadings NOTIFY modeChanged)
    Q_PROPERTY(QString headerTitle READ headerTitle NOTIFY headerChanged)
    Q_PROPERTY(QString headerNote READ headerNote NOTIFY headerChanged)
public:
    enum Role {
        IsHeadingRole = Qt::UserRole + 1,
        CategoryIDRole,
        TitleRole,
        SymbolRole,
        SizeRole,
        IsLockedRole,
        StateRole,
        TickHelpRole,
        FocusedRole,
        SpokenLabelRole,
    };
    using ReviewList::ReviewList;
    int count() const override { return static_cast<int>(rows_.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    Q_INVOKABLE void focus(int row);

    bool showsSections() const { return showsSections_; }
    bool listsHeadings() const { return listsHeadings_; }
    void setShowsSections(bool shows);
    void setListsHeadings(bool lists);
    QString headerTitle() const;
    QString headerNote() const;

signals:
    void modeChanged();
    void headerChanged();

protected:
    void rebuild() override;
    void reticked() override;

private:
    std::vector<reviewColumns::CategoryRow> rows_;
    reviewColumns::Header header_;
    std::optional<std::size_t> focused_;
    bool showsSections_ = false, listsHeadings_ = false;
};

class ItemRowList : public ReviewList {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A flow model's columns come with it.")
    // The panel's search text as typed, and its order ("Size" or "Name").
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QString sort READ sort WRITE setSort NOTIFY sortChanged)
    // The focused category, for the column's header, lock notice and select menu.
    Q_PROPERTY(bool hasCategory READ hasCategory NOTIFY categoryChanged)
    Q_PROPERTY(QString title READ title NOTIFY categoryChanged)
    Q_PROPERTY(QString explanation READ explanation NOTIFY categoryChanged)
    // -1 without a lock, else the Requirement.
    Q_PROPERTY(int lock READ lock NOTIFY categoryChanged)
    Q_PROPERTY(QStringList selectChoices READ selectChoices NOTIFY categoryChanged)
    Q_PROPERTY(QString selectWord READ selectWord NOTIFY ticksChanged)
    Q_PROPERTY(QString selectSpokenLabel READ selectSpokenLabel NOTIFY ticksChanged)
    // Under the rows when no group shows an item; empty otherwise.
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY rowsRemade)
public:
    enum Role {
        IsHeaderRole = Qt::UserRole + 1,
        ItemIDRole,
        TitleRole,
        SubtitleRole,
        SizeRole,
        StateRole,
        NoteRole,
        ShowsWarningRole,
        ShowsAdministratorRole,
        IconPathRole,
        SpokenLabelRole,
        SpokenValueRole,
        HintRole,
        InfoLabelRole,
        PathRole,
        ReasonRole,
        IsLockedRole,
        IsSelectedRole,
    };
    explicit ItemRowList(ScanFlowModelObject* flow);
    int count() const override { return static_cast<int>(rows_.rows().size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // An item row's tick (nothing for a locked one), a header's tick of its whole group, and an
    // item's "Never Show This Again".
    Q_INVOKABLE void toggle(int row);
    Q_INVOKABLE void toggleGroup(int row);
    Q_INVOKABLE void ignore(int row);
    Q_INVOKABLE void applySelectChoice(const QString& title);

    QString query() const { return query_; }
    void setQuery(const QString& query);
    QString sort() const;
    void setSort(const QString& title);
    bool hasCategory() const;
    QString title() const;
    QString explanation() const;
    int lock() const;
    QStringList selectChoices() const;
    QString selectWord() const;
    QString selectSpokenLabel() const;
    QString emptyText() const;

signals:
    void queryChanged();
    void sortChanged();
    void categoryChanged();
    void ticksChanged();

protected:
    void rebuild() override;
    void reticked() override;
    void resultReplaced() override { rows_.resultChanged(); }

private:
    const ScanCategory* category() const;
    const ReviewRow* rowAt(int row) const;

    std::unique_ptr<platform::NameOrder> names_;
    ReviewRows rows_;
    std::optional<std::size_t> focused_;
    QString query_;
    ReviewSortOrder sort_ = ReviewSortOrder::size;
};

}  // namespace kiv::qml
