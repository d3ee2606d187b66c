// Layout keys come from the client's database and icon texts from settings:
// any text must lay out only existing windows, keep "in the layout" and
// "shown" the same thing for every window, and never crash.
//
// Input: UTF-8 text, used as the layout key, as both icon texts of a PTZ pad
// and, byte by byte, as window indexes for the main-tile question.
#include <cstdint>
#include <cstdlib>

#include <QGridLayout>
#include <QImage>
#include <QWidget>

#include "fuzz_application.h"
#include "gaugecloud4.h"
#include "videobox.h"

namespace {

struct Scene {
    QWidget panel;
    QGridLayout *grid = new QGridLayout(&panel);
    QWidgetList windows;
    VideoBox box;
    GaugeCloud4 pad;
    QImage picture{60, 60, QImage::Format_ARGB32_Premultiplied};

    Scene()
    {
        for (int i = 0; i < 64; ++i)
            windows << new QWidget(&panel);
        box.setLayout(grid);
        box.setWidgets(windows);
        box.hide_video_all();
        pad.resize(60, 60);
    }
};

Scene *scene()
{
    varnel_test::fuzzApplication();
    static Scene *made = new Scene;
    return made;
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Scene *s = scene();
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));

    s->box.setVideoType(text);
    s->box.show_video_all();
    for (size_t i = 0; i < size && i < 16; ++i)
        s->box.isMainWidget(int(int8_t(data[i])) * 3);

    check(s->grid->count() <= s->windows.size());
    for (int i = 0; i < s->grid->count(); ++i)
        check(s->windows.contains(s->grid->itemAt(i)->widget()));
    for (QWidget *w : qAsConst(s->windows))
        check((s->grid->indexOf(w) >= 0) == w->isVisibleTo(&s->panel));

    s->pad.setIconText(text);
    s->pad.setCenterText(text);
    s->pad.render(&s->picture);
    return 0;
}
