#ifndef FRMCLASS_H
#define FRMCLASS_H

// The client's shell dialog around one form of type T (a QDialog): the
// form's accept and reject end the shell with the same result. The caller
// sets the title with QUIWidget::setWidgetData and runs it with exec().

#include <QDialog>

#include "helper/quihelper.h"
#include "quiwidget.h"

template <typename T>
class FrmClass : public QUIWidget
{
public:
    explicit FrmClass(QWidget *parent = nullptr) : QUIWidget(parent)
    {
        QUIHelper::centerBaseForm = parent;
        form = new T(nullptr);
        form->setAttribute(Qt::WA_DeleteOnClose);
        setMainWidget(form);
        QObject::connect(form, &QDialog::accepted, this, [this] { accept(); });
        QObject::connect(form, &QDialog::rejected, this, [this] { reject(); });
        form->setProperty("form", "context");
        QUIHelper::setFormInCenter(this);
    }

    T *form = nullptr;
};

#endif  // FRMCLASS_H
