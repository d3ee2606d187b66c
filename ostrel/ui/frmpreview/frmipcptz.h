#ifndef FRMIPCPTZ_H
#define FRMIPCPTZ_H

// The live view's PTZ panel: a foldable box with the direction pad, the zoom
// and focus buttons and a preset row. It knows no device; what the user
// presses goes out as positions and preset commands on the application hub,
// where the device tree picks them up.

#include <QWidget>

class GaugeCloud4;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

class FrmIpcPtz : public QWidget
{
    Q_OBJECT

public:
    static constexpr int PresetCount = 256;

    explicit FrmIpcPtz(QWidget *parent = nullptr);

public slots:
    void initForm();
    void initWidget();
    void on_btnFold_clicked();
    void on_btnPtzZoomIn_pressed();
    void on_btnPtzZoomOut_pressed();
    void on_btnPtzFocusIn_pressed();
    void on_btnPtzFocusOut_pressed();
    void on_btnPtzZoomIn_released();
    void on_btnPtzZoomOut_released();
    void on_btnPtzFocusIn_released();
    void on_btnPtzFocusOut_released();
    void on_btnAddPresetPos_clicked();
    void on_btnDelPresetPos_clicked();
    void on_btnCallPresetPos_clicked();
    void on_btnPtzFocusLock_clicked();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildForm();
    void setFoldIcon();
    int currentPreset() const;

    QWidget *widgetTitle = nullptr;
    QLabel *labTitle = nullptr;
    QPushButton *btnFold = nullptr;
    QWidget *widget = nullptr;  // the body that folds
    GaugeCloud4 *gaugeCloud = nullptr;
    QWidget *widgetPtz = nullptr;
    QPushButton *btnPtzZoomIn = nullptr;
    QPushButton *btnPtzZoomOut = nullptr;
    QPushButton *btnPtzFocusIn = nullptr;
    QPushButton *btnPtzFocusOut = nullptr;
    QPushButton *btnPtzFocusLock = nullptr;
    QGroupBox *groupBox = nullptr;
    QComboBox *comboPresetPos = nullptr;
    QPushButton *btnAddPresetPos = nullptr;
    QPushButton *btnDelPresetPos = nullptr;
    QPushButton *btnCallPresetPos = nullptr;
};

#endif  // FRMIPCPTZ_H
