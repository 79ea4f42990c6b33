// The history sheet for QML: HistoryStore carries a store made in C++, and HistoryEntries is one
// presentation's rows, loaded once from that store off the main thread, with the set of open
// entries. Each presentation makes its own, so it starts unloaded, empty and closed.
#pragma once

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <set>

#include "CleanerCore/History.h"
#include "ScanFlowUI/HistorySheet.h"

namespace kiv {
class QtScheduler;
}

namespace kiv::qml {

class HistoryStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A history store is made in C++.")
public:
    // None is an empty history.
    explicit HistoryStore(std::shared_ptr<HistoryStoring> store, QObject* parent = nullptr)
        : QObject(parent), store_(std::move(store)) {}
    const std::shared_ptr<HistoryStoring>& store() const { return store_; }

private:
    std::shared_ptr<HistoryStoring> store_;
};

class HistoryEntries : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    // Both are read when the load starts; null and Area.none are no store and every area.
    Q_PROPERTY(kiv::qml::HistoryStore* store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(int area READ area WRITE setArea NOTIFY areaChanged)
    Q_PROPERTY(QString title READ title NOTIFY areaChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(int count READ count NOTIFY loadedChanged)

public:
    enum Role {
        KeyRole = Qt::UserRole + 1,
        TitleRole,
        DateRole,
        SymbolRole,
        SizeRole,
        CountLineRole,
        ExpandedRole,
        DetailCountRole,
    };

    explicit HistoryEntries(QObject* parent = nullptr);
    ~HistoryEntries() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    HistoryStore* store() const { return store_; }
    void setStore(HistoryStore* store);
    int area() const { return area_; }
    void setArea(int area);
    QString title() const;
    bool loaded() const;
    int count() const;

    // Asks the store once; later calls do nothing.
    Q_INVOKABLE void load();
    // Opening an entry opens every entry of its key (rows without an id share -1).
    Q_INVOKABLE void setExpanded(int row, bool expanded);
    // The first details of an entry: [{path, outcome, size}], size empty for 0 bytes.
    Q_INVOKABLE QVariantList details(int row) const;

signals:
    void storeChanged();
    void areaChanged();
    void loadedChanged();

private:
    const HistoryRecord* record(int row) const;

    QPointer<HistoryStore> store_;
    int area_ = -1;
    std::shared_ptr<QtScheduler> main_;
    std::shared_ptr<HistoryLoader> loader_;
    std::set<std::int64_t> expanded_;
};

}  // namespace kiv::qml
