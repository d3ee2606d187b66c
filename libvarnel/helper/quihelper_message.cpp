#include "loading.h"
#include "quihelper.h"
#include "quimessagebox.h"
#include "quisplash.h"
#include "quitipbox.h"
#include "quitipbox2.h"

namespace {

enum MessageType { Information = 0, Question = 1, Warning = 2, Error = 3 };

void showMessageBox(const QString &title, const QString &info, int type, int closeSec, bool exec)
{
    if (exec) {
        QUIMessageBox box;
        box.setMessage(title, info, type, closeSec);
        box.exec();
    } else {
        QUIMessageBox *box = QUIMessageBox::Instance();
        box->setMessage(title, info, type, closeSec);
        box->show();
    }
}

}  // namespace

void QUIHelper::showMessageBoxInfo(const QString &title, const QString &info, int closeSec, bool exec)
{
    showMessageBox(title, info, Information, closeSec, exec);
}

void QUIHelper::showMessageBoxWarning(const QString &title, const QString &info, int closeSec, bool exec)
{
    showMessageBox(title, info, Warning, closeSec, exec);
}

void QUIHelper::showMessageBoxError(const QString &title, const QString &info, int closeSec, bool exec)
{
    showMessageBox(title, info, Error, closeSec, exec);
}

int QUIHelper::showMessageBoxQuestion(const QString &title, const QString &info)
{
    // A fresh box every time: a shared one that showed another type keeps its
    // Cancel button hidden.
    QUIMessageBox box;
    box.setMessage(title, info, Question);
    box.update();
    return box.exec();
}

void QUIHelper::showTipBox(const QString &title, const QString &tip, bool fullScreen, bool center, int closeSec)
{
    QUITipBox *box = QUITipBox::Instance();
    box->setTip(title, tip, fullScreen, center, closeSec);
    box->show();
}

void QUIHelper::hideTipBox()
{
    QUITipBox::Instance()->hide();
}

void QUIHelper::showTipBox2(const QString &title, const QString &tip, bool fullScreen, bool center, int closeSec)
{
    QUITipBox2 *box = QUITipBox2::Instance();
    box->setTip(title, tip, fullScreen, center, closeSec);
    box->show();
}

void QUIHelper::hideTipBox2()
{
    QUITipBox2::Instance()->hide();
}

void QUIHelper::showSplashInfo(const QString &info, int fontSizeMain, int fontSizeSub, int closeSec,
                               bool showCountDown, bool exec)
{
    if (exec) {
        QUISplash splash;
        splash.setInfo(info, fontSizeMain, fontSizeSub, closeSec, showCountDown);
        splash.exec();
    } else {
        QUISplash *splash = QUISplash::Instance();
        splash->setInfo(info, fontSizeMain, fontSizeSub, closeSec, showCountDown);
        splash->show();
    }
}

void QUIHelper::hideSplashInfo()
{
    QUISplash::Instance()->hide();
}

void QUIHelper::showLoadingMovie(int width, const QColor &color, int maxDiameter, int minDiameter, int dotCount,
                                 QWidget *parent, bool prepare)
{
    Loading *loading = Loading::Instance();
    loading->setParent(parent);
    loading->resize(width, width);
    loading->setDotColor(color);
    loading->setDotCount(dotCount);
    loading->setMaxDiameter(static_cast<float>(maxDiameter));
    loading->setMinDiameter(static_cast<float>(minDiameter));
    loading->start();
    if (!prepare) {
        loading->show();
    }
}

void QUIHelper::hideLoadingMovie()
{
    Loading *loading = Loading::Instance();
    loading->stop();
    loading->setParent(nullptr);
    loading->hide();
}
