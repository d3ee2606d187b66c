#ifndef SRCHTABLEMODEL_H
#define SRCHTABLEMODEL_H

// The rows of the search-result table, one per found device keyed by the
// serial number in its "SN" cell, and the proxy that filters and orders
// them with remembered sort steps. The added-device table's proxy is the
// same proxy over other columns.

#include <QHash>
#include <QList>
#include <QPair>
#include <QSharedPointer>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

class WyvNetDevice;

class SrchTableModel : public QStandardItemModel
{
    Q_OBJECT

public:
    enum Column {
        ColCheck = 0,
        ColAddress,
        ColType,
        ColModel,
        ColSerial,
        ColCloudId,
        ColVersion,
        ColOperation,
        ColumnCount,
    };

    explicit SrchTableModel(QObject *parent = nullptr);

    void appendRow(const QSharedPointer<WyvNetDevice> &device);
    // Updates the first row of the device's serial number.
    void updateRow(const QSharedPointer<WyvNetDevice> &device);
    // Updates the given row, found by the caller through serialRows().
    void updateRowAt(int row, const QSharedPointer<WyvNetDevice> &device);
    void removeRow(const QString &sn);

    static QString columnText(const QSharedPointer<WyvNetDevice> &device, int column);

signals:
    void sig_rowCountChanged(uint rows);
};

// A read-only cell centred both ways.
QStandardItem *centredItem(const QString &text);
// The tick cell of a row, unticked.
QStandardItem *checkItem();

// First row of every serial-number text in a column, for one refresh.
QHash<QString, int> serialRows(const QStandardItemModel *model, int column);

class SrchProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit SrchProxyModel(QObject *parent = nullptr)
        : SrchProxyModel(SrchTableModel::ColAddress, SrchTableModel::ColVersion, SrchTableModel::ColAddress, parent)
    {
    }

    void setFilterText(const QString &text);
    void addSortColumn(int column, Qt::SortOrder order);
    QString filterText() const { return filter; }

protected:
    SrchProxyModel(int firstFilterColumn, int lastFilterColumn, int addressColumn, QObject *parent);

    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    QString filter;
    QList<QPair<int, Qt::SortOrder>> sortSteps;
    int firstFilterColumn;
    int lastFilterColumn;
    int addressColumn;
};

#endif  // SRCHTABLEMODEL_H
