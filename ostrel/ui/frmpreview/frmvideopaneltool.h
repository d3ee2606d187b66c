#ifndef FRMVIDEOPANELTOOL_H
#define FRMVIDEOPANELTOOL_H

// The row of buttons under the live grid: layouts, full screen, the display
// mode, stopping every preview, the patrol over all devices or one group,
// and paging. It keeps no view state of its own: buttons emit on the hubs,
// and the bar follows the patrol state, the groups and the page number.

#include <QWidget>

class QButtonGroup;

namespace Ui {
class FrmVideoPanelToolClass;
}

class FrmVideoPanelTool : public QWidget
{
    Q_OBJECT

public:
    explicit FrmVideoPanelTool(QWidget *parent = nullptr);
    ~FrmVideoPanelTool() override;

public slots:
    void initForm();
    void initSignalSlots();
    void buttonClicked();
    void onStartPatrolAll();
    void onStopPatrolAll();
    void onStartPatrolGroup(QString group);
    void onAddGroup(QString name);
    void onDeleteGroup(QString name);
    void onRenameGroup(QString oldName, QString newName);
    void onUpdatePageNumber(int page, int pages);

private:
    void setIcons();
    // Back to the first page of the current layout.
    void showFirstPage();
    void setPatrolShown(bool patrolling);
    static int windowsOf(const QObject *layoutButton);

    Ui::FrmVideoPanelToolClass *ui;
    QButtonGroup *layoutButtonGroup = nullptr;
};

#endif  // FRMVIDEOPANELTOOL_H
