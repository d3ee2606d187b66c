#ifndef SCHEDULEEDIT_H
#define SCHEDULEEDIT_H

// The callout dialog that edits one span of a schedule row: begin and end
// as hour and minute boxes, Save or Delete. A refused Save marks the
// offending boxes red and keeps the dialog open.

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

class ScheduleEdit : public QDialog
{
    Q_OBJECT

public:
    explicit ScheduleEdit(QWidget *parent = nullptr);

    void setBeginTime(int hour, int minute);
    void setEndTime(int hour, int minute);
    void getBeginTime(int &hour, int &minute) const;
    void getEndTime(int &hour, int &minute) const;
    bool isDeleted() const { return chosen == Deleted; }
    bool isSaved() const { return chosen == Saved; }

    static const QString &invalidStyleSheet();

public slots:
    void initForm();
    void initSignalSlots();
    void on_btnDelete_clicked();
    void on_btnSave_clicked();
    void on_btnMenuClose_clicked();
    void onComboBoxCurrentIndexChanged(int index);

private:
    enum Result { Nothing = 0, Deleted = 1, Saved = 2 };

    void buildWidgets();

    QWidget *widgetTitle = nullptr;
    QLabel *labIco = nullptr;
    QLabel *labTitle = nullptr;
    QPushButton *btnMenuClose = nullptr;
    QWidget *widgetMain = nullptr;
    QComboBox *comboBoxBeginHour = nullptr;
    QComboBox *comboBoxBeginMinute = nullptr;
    QComboBox *comboBoxEndHour = nullptr;
    QComboBox *comboBoxEndMinute = nullptr;
    QPushButton *btnDelete = nullptr;
    QPushButton *btnSave = nullptr;
    int chosen = Nothing;
};

#endif  // SCHEDULEEDIT_H
