#ifndef FRMSELECTGROUP_H
#define FRMSELECTGROUP_H

// The group chooser: one list of the group names, run in a FrmClass shell.

#include <QDialog>

class QComboBox;

class FrmSelectGroup : public QDialog
{
    Q_OBJECT

public:
    explicit FrmSelectGroup(QWidget *parent = nullptr);

    QString groupName() const;

private slots:
    void initForm();
    void on_btnOK_clicked();
    void on_btnCancel_clicked();

private:
    void buildForm();

    QComboBox *comboBoxGroup = nullptr;
};

#endif  // FRMSELECTGROUP_H
