#ifndef DEVUPTABLEMODEL_H
#define DEVUPTABLEMODEL_H

// The rows of the firmware upgrade table, one per added device keyed by its
// serial number, and the proxy that orders addresses as numbers.

#include <QSharedPointer>
#include <QStandardItemModel>

#include "ui/frmdevsrch/srchtablemodel.h"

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

// The upgrade table's order: addresses as numbers in column 1.
class DevUpProxyModel : public SrchProxyModel
{
    Q_OBJECT

public:
    using SrchProxyModel::SrchProxyModel;
};

#endif  // DEVUPTABLEMODEL_H
