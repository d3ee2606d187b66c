#ifndef MOVEWIDGETHELPER_H
#define MOVEWIDGETHELPER_H

// Lets one child widget be dragged with the mouse inside its container,
// optionally kept within the container's bounds. Watches the widget through
// an event filter and consumes none of its events.
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include "varnel_global.h"

class VARNEL_EXPORT MoveWidgetHelper : public QObject
{
    Q_OBJECT

public:
    explicit MoveWidgetHelper(QObject *parent = nullptr);
    ~MoveWidgetHelper() override;

    // The first widget set stays; a container is taken only while none is set.
    void setWidget(QWidget *widget, QWidget *container);
    // As above, with the widget's parent as container.
    void setWidget(QWidget *widget);
    void setLeftButton(bool leftButton);
    void setInControl(bool inControl);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool pressed = false;
    bool leftButton = true;
    bool inControl = true;
    // Guarded: both belong to the caller and may go before this helper.
    QPointer<QWidget> widget;
    QPointer<QWidget> container;
    QPoint lastPoint;
};

#endif  // MOVEWIDGETHELPER_H
