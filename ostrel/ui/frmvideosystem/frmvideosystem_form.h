#ifndef FRMVIDEOSYSTEM_FORM_H
#define FRMVIDEOSYSTEM_FORM_H

// The main window's form: the title bar with its name, navigation row,
// menu, account and window buttons and the CPU text, and below it the
// holder of the page stack. Sizes are fixed here; the window fills in
// texts, icons and pages.

class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace Ui {

class FrmVideoSystemClass
{
public:
    static constexpr int kTitleBarHeight = 72;
    static constexpr int kButtonSize = 30;
    static constexpr int kNavSpacing = 20;

    // Builds the children of `window` and binds its on_<object>_<signal>
    // slots by object name.
    void setupUi(QWidget *window);

    QWidget *widgetTop = nullptr;
    QLabel *labLogoImage = nullptr;
    QLabel *labTitle = nullptr;
    QHBoxLayout *layoutNav = nullptr;
    QPushButton *btnMenuMore = nullptr;
    QLabel *labelAccount = nullptr;
    QPushButton *btnMenuAccount = nullptr;
    QPushButton *btnMenuMin = nullptr;
    QPushButton *btnMenuMax = nullptr;
    QPushButton *btnMenuClose = nullptr;
    QLabel *labTips = nullptr;
    QWidget *verticalWidget = nullptr;
};

}  // namespace Ui

#endif  // FRMVIDEOSYSTEM_FORM_H
