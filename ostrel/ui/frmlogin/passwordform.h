#ifndef PASSWORDFORM_H
#define PASSWORDFORM_H

// The body both password dialogs share: labelled fields in a grid, the error
// line, and the "OK" and "CANCEL" buttons.

#include <QString>

#include <functional>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

struct PasswordFormButtons {
    QLabel *tips = nullptr;
    QPushButton *ok = nullptr;
    QPushButton *cancel = nullptr;
};

// A grid on `area` for the labelled fields.
QGridLayout *passwordGrid(QWidget *area);
// A labelled line edit in the next row of the grid.
QLineEdit *addPasswordRow(QGridLayout *grid, const char *name, const QString &label);
// The error line and buttons below the grid.
PasswordFormButtons addPasswordButtons(QGridLayout *grid, const QString &ok, const QString &cancel);
// The close button of the title bar and the two buttons to the dialog's slots.
void connectPasswordButtons(QWidget *dialog, QPushButton *close, const PasswordFormButtons &buttons,
                            const std::function<void()> &onClose, const std::function<void()> &onOk,
                            const std::function<void()> &onCancel);

#endif  // PASSWORDFORM_H
