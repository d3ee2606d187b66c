#ifndef RECORDROWSMODEL_H
#define RECORDROWSMODEL_H

// What the two record device tables share: six centred cells per added
// device, keyed by the serial number, each column one field of the device;
// refreshes replace only the cells that have a text to show.

#include <QList>
#include <QSharedPointer>
#include <QStandardItemModel>
#include <QStringList>

class WyvNetDevice;

class RecordRowsModel : public QStandardItemModel
{
    Q_OBJECT

public:
    enum Field { Check, Address, Name, Type, RecordState, ConnectState, Serial };

    void appendRow(const QSharedPointer<WyvNetDevice> &device);
    void updateRow(const QSharedPointer<WyvNetDevice> &device);
    void removeRow(const QString &sn);
    void removeRowAt(int row);
    // Every row again from the added device of its serial number, when there is one.
    void updateRows();
    void clear();

    int serialColumn() const { return int(fields.indexOf(Serial)); }
    int columnOf(Field field) const { return int(fields.indexOf(field)); }

    static QString fieldText(const QSharedPointer<WyvNetDevice> &device, Field field);

signals:
    void sig_rowCountChanged(uint rows);

protected:
    RecordRowsModel(QList<Field> fields, QStringList headers, const char *logTag, QObject *parent);

private:
    void resetHeaders();
    void colourState(QStandardItem *item) const;

    QList<Field> fields;
    QStringList headers;
    const char *logTag;
};

#endif  // RECORDROWSMODEL_H
