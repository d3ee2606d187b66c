#ifndef OVERLAYFORM_H
#define OVERLAYFORM_H

// What the device manager's overlays share: a translucent layer over the
// whole page with a titled panel in its middle, a grid of labelled fields,
// the tip line and the OK and CANCEL buttons.

#include <QString>

class QAction;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

struct OverlayForm {
    QWidget *work = nullptr;    // "widgetWork"
    QWidget *fields = nullptr;  // the named panel holding the grid
    QGridLayout *grid = nullptr;
    QLabel *title = nullptr;    // "labTitle"
    QLabel *tips = nullptr;     // "labTips"
    QPushButton *ok = nullptr;      // "btnOK"
    QPushButton *cancel = nullptr;  // "btnCancel"
};

// Builds the layer on `overlay`; `fieldsName` names the panel of the fields.
OverlayForm buildOverlayForm(QWidget *overlay, const QString &title, const QString &fieldsName, int maxWorkWidth,
                             const QString &okText, const QString &cancelText);

// A label in column 0 and `field` (named `name`) in column 1 of the next row.
void addOverlayRow(const OverlayForm &form, const QString &label, QWidget *field, const QString &name);

template <typename T>
T *addOverlayField(const OverlayForm &form, const QString &label, const QString &name)
{
    T *field = new T;
    addOverlayRow(form, label, field, name);
    return field;
}

// The group names again, the first chosen.
void fillGroupNames(QComboBox *combo);

// A device name as long as the search record's name field holds.
constexpr int kOverlayNameLength = 31;

// The password field of both overlays: masked, ASCII only, no input method,
// the trailing show/hide action (returned).
QAction *makeOverlayPasswordField(QLineEdit *edit);

#endif  // OVERLAYFORM_H
