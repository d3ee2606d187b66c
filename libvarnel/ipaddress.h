#ifndef IPADDRESS_H
#define IPADDRESS_H

// IPv4 address editor: four number fields separated by dots. Looks come from
// the application's style sheet (the parts carry the property form=context).
#include <QList>
#include <QWidget>

#include "varnel_global.h"

class QLabel;
class QLineEdit;

class VARNEL_EXPORT IPAddress : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString ip READ getIP WRITE setIP)

public:
    explicit IPAddress(QWidget *parent = nullptr);

    QString getIP() const;
    // The four fields in order, for the caller's tab order.
    QList<QWidget *> getTabWidgets() const;

protected:
    // "." moves on to the next field and Backspace in an empty field back to
    // the previous one; the keys themselves still reach the field.
    bool eventFilter(QObject *watched, QEvent *event) override;

public:
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The composed address after any change of a field ("192.168.." while typing).
    void sig_textChanged(const QString &text);

private slots:
    void textChanged(const QString &text);

public slots:
    // Takes only a complete dotted address; anything else is ignored.
    void setIP(const QString &ip);
    void clear();
    // Stored for the caller; the widget applies no style of its own.
    void setBgColor(const QString &bgColor);
    void setBorderColor(const QString &borderColor);
    void setBorderRadius(int borderRadius);

private:
    bool isField(QObject *object) const;

    QLabel *labDot1;
    QLabel *labDot2;
    QLabel *labDot3;
    QLineEdit *txtIP1;
    QLineEdit *txtIP2;
    QLineEdit *txtIP3;
    QLineEdit *txtIP4;
    QString ip;
    QString bgColor;
    QString borderColor;
    int borderRadius;
};

#endif  // IPADDRESS_H
