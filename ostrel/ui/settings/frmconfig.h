#ifndef FRMCONFIG_H
#define FRMCONFIG_H

// The system settings page: a column of navigation buttons on the left and
// the settings pages stacked on the right, the alarm page for a local login
// only. A button's place in the list is its page's index in the stack.

#include <QList>
#include <QWidget>

class QStackedWidget;
class QToolButton;
class QVBoxLayout;

class FrmConfig : public QWidget
{
    Q_OBJECT

public:
    explicit FrmConfig(QWidget *parent = nullptr);

public slots:
    void initForm();
    void initWidget();
    void initNav();
    void buttonClicked();

private:
    void buildForm();

    QWidget *widgetLeft = nullptr;
    QVBoxLayout *layoutNav = nullptr;
    QStackedWidget *stackedWidget = nullptr;
    QList<QToolButton *> btns;
};

#endif  // FRMCONFIG_H
