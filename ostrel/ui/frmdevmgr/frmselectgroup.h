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

// Runs the chooser in its shell (titled "Select Group", a title bar 35
// high) over `parent`, or centred on the screen without one. True with the
// chosen name in `group` when the user confirmed.
bool runGroupChooser(QWidget *parent, QString &group);

#endif  // FRMSELECTGROUP_H
