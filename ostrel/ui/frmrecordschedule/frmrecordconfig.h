#ifndef FRMRECORDCONFIG_H
#define FRMRECORDCONFIG_H

// The record storage settings: which disks scheduled recording may use,
// what happens when the record disk fills, the file length, the stream and
// audio. A sheet over the record schedule page (hidden until the page calls
// loadConfig and shows it); OK saves the whole shared record.

#include <QVector>
#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QRadioButton;
class ToggleSwitch;

class FrmRecordConfig : public QWidget
{
    Q_OBJECT

public:
    explicit FrmRecordConfig(QWidget *parent = nullptr);

    // Shows the stored values; the disk boxes are drawn from the event loop.
    void loadConfig();

public slots:
    void initForm();
    void on_btnOK_clicked();
    void on_btnCancel_clicked();
    void drawStorages();

private:
    void buildWidgets();
    void clearStorages();

    QWidget *widgetWork = nullptr;
    QLabel *labTitle = nullptr;
    QWidget *gridWidget = nullptr;
    QGridLayout *diskGrid = nullptr;
    QRadioButton *radioBtnStopRecord = nullptr;
    QRadioButton *radioBtnOverride = nullptr;
    QButtonGroup *policyGroup = nullptr;
    QComboBox *combSingleFileTime = nullptr;
    QComboBox *combStreamType = nullptr;
    ToggleSwitch *cbRecordAudio = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    QVector<QCheckBox *> diskBoxes;
    // Whether the boxes of this opening have been drawn; OK before that
    // keeps the stored disks instead of saving none.
    bool storagesDrawn = false;
};

#endif  // FRMRECORDCONFIG_H
