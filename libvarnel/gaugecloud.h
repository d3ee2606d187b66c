#ifndef GAUGECLOUD_H
#define GAUGECLOUD_H

// The eight-direction pan/tilt pad: the four arrows of GaugeCloud4 and the
// four diagonals around a centre button. Unlike the four-direction pad it
// reports mousePressed at every paint pass during a press (each move while
// held gives one) and reports every release.
#include <QColor>
#include <QFont>
#include <QPoint>
#include <QRectF>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include "gaugecloudpaint.h"
#include "varnel_global.h"

class QTimer;

class VARNEL_EXPORT GaugeCloud : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor bgColor READ getBgColor WRITE setBgColor)
    Q_PROPERTY(QColor baseColor READ getBaseColor WRITE setBaseColor)
    Q_PROPERTY(QColor arcColor READ getArcColor WRITE setArcColor)
    Q_PROPERTY(QColor borderColor READ getBorderColor WRITE setBorderColor)
    Q_PROPERTY(QColor textColor READ getTextColor WRITE setTextColor)
    Q_PROPERTY(QColor enterColor READ getEnterColor WRITE setEnterColor)
    Q_PROPERTY(QColor pressColor READ getPressColor WRITE setPressColor)
    Q_PROPERTY(QString iconText READ getIconText WRITE setIconText)
    Q_PROPERTY(QString centerText READ getCenterText WRITE setCenterText)
    Q_PROPERTY(CloudStyle cloudStyle READ getCloudStyle WRITE setCloudStyle)
    Q_PROPERTY(bool autoRepeat READ getAutoRepeat WRITE setAutoRepeat)
    Q_PROPERTY(int autoRepeatDelay READ getAutoRepeatDelay WRITE setAutoRepeatDelay)
    Q_PROPERTY(int autoRepeatInterval READ getAutoRepeatInterval WRITE setAutoRepeatInterval)

public:
    enum CloudStyle {
        CloudStyle_Black = 0,
        CloudStyle_White = 1,
        CloudStyle_Blue = 2,
        CloudStyle_Purple = 3,
        CloudStyle_Custom = 4
    };
    Q_ENUM(CloudStyle)

    explicit GaugeCloud(QWidget *parent = nullptr);
    ~GaugeCloud() override;

    QColor getBgColor() const;
    QColor getBaseColor() const;
    QColor getArcColor() const;
    QColor getBorderColor() const;
    QColor getTextColor() const;
    QColor getEnterColor() const;
    QColor getPressColor() const;
    QString getIconText() const;
    QString getCenterText() const;
    CloudStyle getCloudStyle() const;
    bool getAutoRepeat() const;
    int getAutoRepeatDelay() const;
    int getAutoRepeatInterval() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // Positions: 0 bottom, 1 bottom-left, 2 left, 3 top-left, 4 top,
    // 5 top-right, 6 right, 7 bottom-right, 8 centre; 255 none yet.
    void mousePressed(int position, const QString &strPosition);
    void mouseReleased(int position, const QString &strPosition);

public slots:
    void checkPressed();
    void setBgColor(const QColor &bgColor);
    void setBaseColor(const QColor &baseColor);
    void setArcColor(const QColor &arcColor);
    void setBorderColor(const QColor &borderColor);
    void setTextColor(const QColor &textColor);
    void setEnterColor(const QColor &enterColor);
    void setPressColor(const QColor &pressColor);
    void setIconText(const QString &iconText);
    void setCenterText(const QString &centerText);
    void setCloudStyle(GaugeCloud::CloudStyle cloudStyle);
    void setAutoRepeat(bool autoRepeat);
    void setAutoRepeatDelay(int autoRepeatDelay);
    void setAutoRepeatInterval(int autoRepeatInterval);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

    void drawArc(QPainter *painter);
    void drawCircle(QPainter *painter, int radius, const QBrush &brush);
    void drawText(QPainter *painter);

private:
    double twoPtDistance(const QPointF &a, const QPointF &b);
    // Pen of a button under the mouse; while pressed also records the
    // position, reports the press and (re)arms the repeat.
    QColor hoverColor(int position);
    // The name of a position; empty outside 0 to 8.
    QString nameOf(int position) const;

    // bgColor, baseColor, arcColor, borderColor, textColor, enterColor,
    // pressColor: kept together so that a style can set them at once.
    gaugecloud::Colors colors;
    QString iconText;
    QString centerText;
    CloudStyle cloudStyle;
    bool autoRepeat;
    int autoRepeatDelay;
    int autoRepeatInterval;

    bool pressed;
    bool centerHovered;
    QPoint lastPoint;
    QRectF centerRect;
    // In the order of the positions.
    QVector<QRectF> sectorRects;
    QFont iconFont;
    int position;
    QStringList positionNames;
    QTimer *repeatTimer;
};

#endif  // GAUGECLOUD_H
