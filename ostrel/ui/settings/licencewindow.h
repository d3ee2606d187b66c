#ifndef LICENCEWINDOW_H
#define LICENCEWINDOW_H

// The licence texts that come with the program, in a window of their own:
// read-only, scrollable, closed by its button. A file that cannot be read
// says so in the window, naming the file.

#include <QDialog>

class QPlainTextEdit;

class LicenceWindow : public QDialog
{
    Q_OBJECT

public:
    explicit LicenceWindow(const QString &path, QWidget *parent = nullptr);

    bool hasText() const { return loaded; }

private:
    QPlainTextEdit *text = nullptr;
    bool loaded = false;
};

#endif  // LICENCEWINDOW_H
