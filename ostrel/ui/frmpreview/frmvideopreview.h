#ifndef FRMVIDEOPREVIEW_H
#define FRMVIDEOPREVIEW_H

// The live-view page of the main window: the grid panel, a narrow stretch
// button and a right-hand column with the device tree above the PTZ panel.
// The page only arranges them, collapses or expands the column, hides it in
// full screen and hands two of the main window's calls to the grid panel.

#include <QWidget>

class FrmVideoPanel;

namespace Ui {
class FrmVideoPreviewClass;
}

class FrmVideoPreview : public QWidget
{
    Q_OBJECT

public:
    explicit FrmVideoPreview(QWidget *parent = nullptr);
    ~FrmVideoPreview() override;

    // Every cell stopped and unbound; the main window calls it on closing.
    void closeAllVideo();
    // The main window calls it with true when it comes back from minimised.
    void refreshPreviewVisible(bool visible);

public slots:
    void initForm();
    void initWidget();
    void initSignalSlots();
    void slot_videoFullScreen(bool full);
    void on_tbtnStretch_clicked();

private:
    Ui::FrmVideoPreviewClass *ui;
    FrmVideoPanel *gridPanel = nullptr;
};

#endif  // FRMVIDEOPREVIEW_H
