#pragma once
// BannerWidget: the thin strip a video widget lays along one of its edges
// while the mouse is over a playing picture: a text label and a row (or a
// column) of small icon buttons. A click toggles the button between its two
// states (icon and object name) and reports the button's new name. Internal
// to the library.
#include <QList>
#include <QString>
#include <QWidget>

#include "bannerpara.h"
#include "recorderstate.h"

class QLabel;
class QPushButton;

class BannerWidget : public QWidget {
    Q_OBJECT
public:
    explicit BannerWidget(QWidget* parent = nullptr);
    ~BannerWidget() override;

    BannerPara getBannerPara() const;

signals:
    void btnClicked(QString btnName);

public slots:
    // The buttons' click handler.
    void btnClicked();
    void receivePlayFinsh();
    void receiveMuted(bool muted);
    void recorderStateChanged(RecorderState state, QString file);
    // Stores the record only; initButton or initStyle apply it.
    void setBannerPara(BannerPara bannerPara);
    void initButton();
    void initStyle();
    void showInfo(QString text);
    void changeStatus(QString objNameSrc, QString objNameDst, QString icon);

private:
    BannerPara bannerPara_;
    QString info_;
    QLabel* label_ = nullptr;
    QList<QPushButton*> buttons_;
};
