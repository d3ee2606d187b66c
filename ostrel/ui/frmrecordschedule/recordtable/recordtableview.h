#ifndef RECORDTABLEVIEW_H
#define RECORDTABLEVIEW_H

// The scheduled devices, with a record icon per row that follows what the
// recording worker reports. Row delegates go by view row, so the icon of a
// row is set again from its serial number whenever the mouse passes.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QTableView>

class RecordTableModel;
class RecordTableProxyModel;
class TableViewBtnDelegate;

class RecordTableView : public QTableView
{
    Q_OBJECT

public:
    explicit RecordTableView(QWidget *parent = nullptr);

    void appendRow(QString sn);
    void removeRow(QString sn);
    int rowCount() const;
    void updateRows();
    QStringList getSelectedSerialNumbers() const;

    RecordTableModel *tableModel() const { return model_; }

public slots:
    void onEntered(QModelIndex index);
    void onUpdateRecordState(QString sn, bool recording);

private:
    TableViewBtnDelegate *delegateFor(bool recording, bool hovered) const;
    QString serialAtRow(int proxyRow) const;
    void onSortIndicatorChanged(int column, Qt::SortOrder order);

    RecordTableModel *model_ = nullptr;
    RecordTableProxyModel *proxy = nullptr;
    TableViewBtnDelegate *notRecording = nullptr;
    TableViewBtnDelegate *notRecordingHover = nullptr;
    TableViewBtnDelegate *recordingPlain = nullptr;
    TableViewBtnDelegate *recordingHover = nullptr;
    QHash<QString, bool> recordingOf;
};

#endif  // RECORDTABLEVIEW_H
