#ifndef FRMVIDEOPANELTOOL_H
#define FRMVIDEOPANELTOOL_H

// The row of buttons under the live grid: its form and icons.

#include <QWidget>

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

private:
    Ui::FrmVideoPanelToolClass *ui;
};

#endif  // FRMVIDEOPANELTOOL_H
