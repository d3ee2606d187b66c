#ifndef VIDEOBOX_H
#define VIDEOBOX_H

// Arranges a fixed list of video windows (up to 64) in a grid layout that the
// caller owns. A layout is named by a key: "a_b" is the page of windows a to b
// (1-based) of the first type whose page list holds it, "0_n" is window n
// alone. Also answers which window of the current page is its main tile and
// fills the context menu that switches layouts.
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "varnel_global.h"

class QGridLayout;
class QMenu;

class VARNEL_EXPORT VideoBox : public QObject
{
    Q_OBJECT

public:
    explicit VideoBox(QObject *parent = nullptr);
    ~VideoBox() override;

    // Whether window index (0-based over all windows) is the main tile of the
    // current layout.
    bool isMainWidget(int index);

signals:
    void changeVideo(int type, const QString &videoType, bool videoMax);

public slots:
    void setVideoType(const QString &videoType);
    void setLayout(QGridLayout *gridLayout);
    void setMenuFlag(const QString &menuFlag);
    void setActionFlag(const QString &actionFlag);
    void setWidgets(QWidgetList widgets);
    void setTypes(const QMap<int, QStringList> &types);

    // Needs nine flags: types 4, 6, 8, 9, 13, 16, 25, 36 and 64 in this order.
    void initMenu(QMenu *menu, QList<bool> enable);

    // `type` windows from the 0-based window index; does not change the key.
    void show_video(int type, int index);
    // Handler of the menu entries: reads "index", "type" and "flag" of the sender.
    void show_video();
    // The page named by the current key.
    void show_video_all();

    void hide_video_all();
    void change_video_normal(int index, int flag);
    void change_video_custom(int index, int type);

    void change_video_6(const QList<int> &indexs);
    void change_video_8(const QList<int> &indexs);
    void change_video_10(const QList<int> &indexs);
    void change_video_13(const QList<int> &indexs);

    void change_video_1(int index);
    void change_video_4(int index);
    void change_video_6(int index);
    void change_video_8(int index);
    void change_video_9(int index);
    void change_video_10(int index);
    void change_video_13(int index);
    void change_video_16(int index);
    void change_video_25(int index);
    void change_video_36(int index);
    void change_video_49(int index);
    void change_video_64(int index);

private:
    struct Cell {
        int row, column, rowSpan, columnSpan;
    };

    void addMenu(QMenu *menu, int type);

    bool ready() const;
    int windowCount() const;
    QWidget *window(int index) const;
    bool findType(const QString &key, int *type) const;
    void resetStretches();
    // Hides all, then places list entry i at cells[i]; does nothing when the
    // list is shorter than the table.
    bool placeSpecial(const QList<int> &indexs, const QList<Cell> &cells);
    static QList<int> consecutive(int index, int count);

    QGridLayout *gridLayout = nullptr;
    QWidgetList widgets;
    int videoCount = 64;
    QString videoType;
    QString menuFlag;
    QString actionFlag;
    QMap<int, QStringList> types;
};

#endif  // VIDEOBOX_H
