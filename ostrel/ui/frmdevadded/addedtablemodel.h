#ifndef ADDEDTABLEMODEL_H
#define ADDEDTABLEMODEL_H

// The rows of the added-device table, one per added device keyed by the
// serial number in its "SN" cell, with the firmware cell that a command
// result may hold for a while, and the proxy that filters and orders them.

#include <QHash>
#include <QSharedPointer>
#include <QStandardItemModel>

#include "ui/frmdevsrch/srchtablemodel.h"

class WyvNetDevice;

class AddedTableModel : public QStandardItemModel
{
    Q_OBJECT

public:
    enum Column {
        ColCheck = 0,
        ColName,
        ColAddress,
        ColGroup,
        ColType,
        ColModel,
        ColSerial,
        ColCloudId,
        ColVersion,
        ColFirmware,
        ColStatus,
        ColOperation,
        ColumnCount,
    };

    // Row updates a command result's text stays in the firmware cell for.
    static constexpr int kUpgradeStateHold = 30;

    explicit AddedTableModel(QObject *parent = nullptr);

    void appendRow(const QSharedPointer<WyvNetDevice> &device);
    // Updates the first row of the device's serial number.
    void updateRow(const QSharedPointer<WyvNetDevice> &device);
    // Updates the given row, found by the caller through serialRows().
    void updateRowAt(int row, const QSharedPointer<WyvNetDevice> &device);
    void removeRow(const QString &sn);
    void setUpgradeState(const QString &sn, int state, const QString &text);

    QString columnText(const QSharedPointer<WyvNetDevice> &device, int column) const;
    static QString upgradeStateText(bool newVersion);
    // Foreground colours of a firmware and a network status text.
    static QString firmwareColour(const QString &text);
    static QString statusColour(const QString &text);

signals:
    void sig_rowCountChanged(uint rows);

private:
    int firstRowOf(const QString &sn) const;
    void updateItemColor(QStandardItem *item, int column) const;
    void updateUpgradeToolTip(QStandardItem *item, const QSharedPointer<WyvNetDevice> &device) const;
    void countDown(const QString &sn);

    QHash<QString, int> upgradeStateHold;
};

class AddedProxyModel : public SrchProxyModel
{
    Q_OBJECT

public:
    explicit AddedProxyModel(QObject *parent = nullptr)
        : SrchProxyModel(AddedTableModel::ColName, AddedTableModel::ColStatus, AddedTableModel::ColAddress, parent)
    {
    }
};

#endif  // ADDEDTABLEMODEL_H
