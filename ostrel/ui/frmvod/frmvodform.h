#ifndef FRMVODFORM_H
#define FRMVODFORM_H

// The widgets of the playback page in three columns: the cell's grid with
// the tool bar and the day timeline, the stretch button, and the device tree
// above the date box. Built in code; the page binds its slots by the object
// names set here.

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSlider;
class QToolButton;
class QTreeWidget;
class QWidget;
class TimeBarPlot;

struct FrmVodForm {
    void setupUi(QWidget *page);

    QWidget *widgetLeft = nullptr;
    QWidget *gridWidget = nullptr;
    QWidget *widgetBottom = nullptr;
    QWidget *widgetTool = nullptr;
    QPushButton *btnVodFullscreen = nullptr;
    QPushButton *btnVodPavedDisplay = nullptr;
    QPushButton *btnVodCustomDisplay = nullptr;
    QPushButton *btnVodDownload = nullptr;
    QPushButton *btnVodPlay = nullptr;
    QPushButton *btnVodPause = nullptr;
    QPushButton *btnVodResume = nullptr;
    QPushButton *btnVodStop = nullptr;
    QPushButton *btnVodSnapshot = nullptr;
    QPushButton *btnVodStartRecord = nullptr;
    QPushButton *btnVodStopRecord = nullptr;
    QComboBox *comboBoxRate = nullptr;
    QPushButton *btnVodVolume = nullptr;
    QPushButton *btnVodVolumeMuted = nullptr;
    QSlider *horSliderVolume = nullptr;
    TimeBarPlot *timeBar = nullptr;
    QToolButton *tbtnStretch = nullptr;
    QWidget *widgetRight = nullptr;
    QGroupBox *groupBox_2 = nullptr;
    QLineEdit *lineEditSrch = nullptr;
    QTreeWidget *treeWidget = nullptr;
    QGroupBox *groupBox = nullptr;
    QDateEdit *dateEdit = nullptr;
};

#endif  // FRMVODFORM_H
