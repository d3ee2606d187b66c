#ifndef DIALOGSHELL_H
#define DIALOGSHELL_H

// The frame the login and password dialogs share: a title bar with a hidden
// icon, the title, an optional minimise button and the close button, above
// the content area.

#include <QString>

class QLabel;
class QPushButton;
class QWidget;
class WyvFramelessDialog;

struct DialogShell {
    QWidget *title = nullptr;  // "QUIWidgetTitle"
    QLabel *icon = nullptr;    // "QUILabIco"
    QLabel *caption = nullptr; // "QUILabTitle"
    QPushButton *minimise = nullptr;  // "btnMenuMin", only when asked for
    QPushButton *close = nullptr;     // "btnMenuClose"
    QWidget *main = nullptr;   // "QUIWidgetMain", with an empty vertical layout
};

// Builds the frame into the dialog (which must have no layout yet).
DialogShell buildDialogShell(WyvFramelessDialog *dialog, bool withMinimise);

// The properties the style sheet selects on, the icons, the caption (also
// the window title), the title bar as the drag area, and no edge resizing.
void initDialogShell(WyvFramelessDialog *dialog, const DialogShell &shell, const QString &caption);

#endif  // DIALOGSHELL_H
