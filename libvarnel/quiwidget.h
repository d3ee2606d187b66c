#ifndef QUIWIDGET_H
#define QUIWIDGET_H

// The toolkit's ready-made dialog frame: a title bar (icon, title text, menu,
// minimise, maximise and close buttons) above a main area that takes the
// caller's form. The title bar drags the window; the look and the buttons are
// set in one call with a QUIWidgetData record.
#include <QRect>
#include <QString>

#include "varnel_global.h"
#include "wyvframelessdialog.h"

namespace Ui {
class QUIWidget;
}

class VARNEL_EXPORT QUIWidgetData
{
public:
    QString title = QStringLiteral("自定义窗体");
    int titleHeight = 28;
    Qt::Alignment titleAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    int btnWidth = 30;
    int btnHeight = 30;
    // Edge of the maximise button's icon after a maximise or restore; 0 for
    // the smaller of btnWidth and btnHeight.
    int iconSize = 15;
    bool btnMenuVisible = false;
    bool btnMinVisible = false;
    bool btnMaxVisible = false;
    bool btnCloseVisible = true;
    // The minimise button hides the shell instead of minimising it.
    bool minHide = false;
    // The close button closes the main widget and the shell; otherwise it
    // only emits closing().
    bool closeAll = true;
    bool reserved = true;
    bool onTop = false;
    bool modal = true;
    bool sizeGrip = false;
};

class VARNEL_EXPORT QUIWidget : public WyvFramelessDialog
{
    Q_OBJECT

public:
    explicit QUIWidget(QWidget *parent = nullptr);
    ~QUIWidget() override;

    // Owners may install the shell as event filter on itself (drag anywhere),
    // on its title bar (double click toggles maximise) and on its main widget
    // (the shell hides and closes with it).
    bool eventFilter(QObject *watched, QEvent *event) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void changeStyle(const QString &qssFile);
    void closing();

public slots:
    void initForm();
    // Kept for callers; styles come from the client.
    void changeStyle();

    void on_btnMenu_Min_clicked();
    void on_btnMenu_Max_clicked();
    void on_btnMenu_Close_clicked();

    // Once: a second widget is ignored until null clears the first.
    void setMainWidget(QWidget *mainWidget);
    void setWidgetData(const QUIWidgetData &widgetData);
    // Kept for callers; does nothing.
    void setQssChecked(const QString &qssFile);

    // Without the title bar, and back.
    void showFullScreen();
    void showNormal();

private:
    Ui::QUIWidget *ui;
    bool maximized = false;
    QRect normalRect;
    QWidget *mainWidget = nullptr;
    QUIWidgetData widgetData;
};

#endif  // QUIWIDGET_H
