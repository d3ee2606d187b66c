/*
 * Keeps a check box's caption and cached size in step with its state: the toggled signal and both
 * text setters lead to updateText, which drops the cache that sizeHint refills on demand.
 */
#include "toggleswitch.h"

#include <QApplication>
#include <QStyle>
#include <QStyleOptionButton>

ToggleSwitch::ToggleSwitch(QWidget *parent)
    : QCheckBox(parent), onText(QStringLiteral("On")), offText(QStringLiteral("Off"))
{
    connect(this, &QCheckBox::toggled, this, [this](bool) { updateText(); });
    updateText();
}

void ToggleSwitch::setOnText(const QString &text)
{
    onText = text;
    updateText();
}

void ToggleSwitch::setOffText(const QString &text)
{
    offText = text;
    updateText();
}

void ToggleSwitch::setShowText(bool show)
{
    showText = show;
}

void ToggleSwitch::updateText()
{
    // With showText off, the present caption is left alone, but the cached size is still dropped.
    if (showText)
        setText(isChecked() ? onText : offText);
    cachedSizeHint = QSize();
    updateGeometry();
}

QSize ToggleSwitch::sizeHint() const
{
    if (cachedSizeHint.isValid())
        return cachedSizeHint;

    // Measured on the longer caption so both states get the same size.
    const QString &longer = offText.size() < onText.size() ? onText : offText;
    QSize content = style()->itemTextRect(fontMetrics(), QRect(), Qt::TextShowMnemonic, false, longer).size();
    if (!icon().isNull()) {
        // The icon adds its width and a gap of 4 pixels; the height is the larger of the two.
        content.rwidth() += iconSize().width() + 4;
        content.setHeight(qMax(content.height(), iconSize().height()));
    }

    QStyleOptionButton option;
    initStyleOption(&option);
    cachedSizeHint = style()->sizeFromContents(QStyle::CT_CheckBox, &option, content, this)
                         .expandedTo(QApplication::globalStrut());
    return cachedSizeHint;
}
