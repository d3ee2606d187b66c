#ifndef DEVUPTABLEMODEL_H
#define DEVUPTABLEMODEL_H

// The rows of the firmware upgrade table, one per added device keyed by its
// serial number, and the proxy that orders addresses as numbers.

#include <QSharedPointer>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

class WyvNetDevice;

class DevUpTableModel : public QStandardItemModel
{
    Q_OBJECT

public:
    enum Column {
        ColCheck = 0,
        ColAddress,
        ColType,
        ColModel,
        ColSerial,
        ColVersion,
        ColFirmware,
        ColStatus,
        ColumnCount,
    };

    explicit DevUpTableModel(QObject *parent = nullptr);

    void appendRow(const QSharedPointer<WyvNetDevice> &device);
    void updateRow(const QSharedPointer<WyvNetDevice> &device);
    void removeRow(const QString &sn);

    static QString columnText(const QSharedPointer<WyvNetDevice> &device, int column);
    // The device has a newer catalogue firmware it may take (ODM 0 only).
    static bool hasNewFirmware(const QSharedPointer<WyvNetDevice> &device);

signals:
    void sig_rowCountChanged(uint rows);

private:
    void initHeader();
    static void colour(QStandardItem *item, int column);
};

class DevUpProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit DevUpProxyModel(QObject *parent = nullptr);

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
};

#endif  // DEVUPTABLEMODEL_H
