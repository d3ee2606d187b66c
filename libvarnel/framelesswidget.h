#ifndef FRAMELESSWIDGET_H
#define FRAMELESSWIDGET_H

// Makes a frameless top-level widget movable by a title bar and resizable at
// its edges entirely in Qt: it watches the widget's mouse and hover events,
// keeps eight resize handles along the edges and changes the geometry itself.
// Nothing is consumed; the widget sees every event.
#include <array>

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include "varnel_global.h"

class VARNEL_EXPORT FramelessWidget : public QObject
{
    Q_OBJECT

public:
    // A widget parent becomes the controlled widget.
    explicit FramelessWidget(QObject *parent = nullptr);
    ~FramelessWidget() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    // Size of the resize handles, logical pixels.
    void setPadding(int padding);
    void setMoveEnable(bool moveEnable);
    void setResizeEnable(bool resizeEnable);
    void setMousePressed(bool mousePressed);
    // The caption: a press inside its rectangle (origin 0, 0) moves the widget.
    void setTitleBar(QWidget *titleBar);
    // Ignored while a widget is already controlled.
    void setWidget(QWidget *widget);

private:
    // Handles by index: 0 left, 1 right, 2 top, 3 bottom, 4 top-left,
    // 5 top-right, 6 bottom-left, 7 bottom-right.
    void layoutHandles();
    void press(const QPoint &pos);
    void release();
    void hoverMove(const QPoint &pos);
    void resizeBy(int handle, int dx, int dy);

    int padding = 8;
    bool moveEnable = true;
    bool resizeEnable = true;
    bool titlePressed = false;
    // Guarded: both belong to the caller.
    QPointer<QWidget> widget;
    QPointer<QWidget> titleBar;
    bool mousePressed = false;
    QPoint mousePoint;
    QRect mouseRect;
    std::array<bool, 8> pressedArea{};
    std::array<QRect, 8> pressedRect{};
};

#endif  // FRAMELESSWIDGET_H
