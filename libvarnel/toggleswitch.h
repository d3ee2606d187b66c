#ifndef TOGGLESWITCH_H
#define TOGGLESWITCH_H

// Check box whose caption can follow its state ("On"/"Off") and whose size
// stays the same whichever caption shows, so a layout does not jump.
#include <QCheckBox>

#include "varnel_global.h"

class VARNEL_EXPORT ToggleSwitch : public QCheckBox
{
    Q_OBJECT

public:
    explicit ToggleSwitch(QWidget *parent = nullptr);

    void setOnText(const QString &text);
    void setOffText(const QString &text);
    // Only stored; the caption follows at the next toggle or text change.
    void setShowText(bool show);

    QSize sizeHint() const override;

private:
    void updateText();

    bool showText = false;
    QString onText;
    QString offText;
    mutable QSize cachedSizeHint;
};

#endif  // TOGGLESWITCH_H
