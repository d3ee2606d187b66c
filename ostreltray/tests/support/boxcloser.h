#ifndef BOXCLOSER_H
#define BOXCLOSER_H

// Closes the toolkit's message boxes as soon as they show, keeping their
// title and text, so that a modal box cannot stall a test.

#include <QObject>
#include <QStringList>
#include <QTimer>

class BoxCloser : public QObject
{
    Q_OBJECT

public:
    explicit BoxCloser(QObject *parent = nullptr);

    // "<title>|<text>" of every box closed so far.
    QStringList boxes() const { return m_boxes; }

Q_SIGNALS:
    void closed(const QString &box);

private:
    void closeVisibleBoxes();

    QTimer m_timer;
    QStringList m_boxes;
};

#endif  // BOXCLOSER_H
