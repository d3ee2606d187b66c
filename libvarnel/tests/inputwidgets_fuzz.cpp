// Day masks from a device's month answer and address texts from anywhere:
// the calendar paints any mask for any month, and the address editor takes a
// text only when it is a complete dotted address.
//
// Input: [year int32][month int32][day mask int32][address text, UTF-8]; an
// input shorter than the three numbers is all address text.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <QDate>
#include <QImage>
#include <QPainter>
#include <QStringList>

#include "fuzz_application.h"
#include "ipaddress.h"
#include "wyvcalendarwidget.h"

namespace {

// Cells are painted one by one into a picture: a whole page per input would
// cost far more than the marking it exercises.
class CellPainter : public WyvCalendarWidget
{
public:
    using WyvCalendarWidget::paintCell;
};

struct Widgets {
    IPAddress editor;
    CellPainter calendar;
    QImage cell{40, 30, QImage::Format_ARGB32_Premultiplied};
};

Widgets *widgets()
{
    varnel_test::fuzzApplication();
    static Widgets *shown = [] {
        auto *made = new Widgets;
        made->calendar.setDateSignColor(Qt::red);
        made->calendar.setSelectedDateColor(Qt::green, Qt::black);
        return made;
    }();
    return shown;
}

// Written apart from the editor's own pattern: four numbers of one to three
// ASCII digits, each at most 255.
bool isFullAddress(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString &part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return false;
        int value = 0;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
            value = value * 10 + (c.unicode() - '0');
        }
        if (value > 255)
            return false;
    }
    return true;
}

int32_t readInt32(const uint8_t *bytes)
{
    uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    return static_cast<int32_t>(value);
}

// Every day of the marked month (when it is a real month) and of the same
// month number in a leap year, so stray bits meet short months too.
void paintMarks(Widgets &w, int year, int month, int days)
{
    w.calendar.setDateSigns(year, month, days);
    const int months[] = {month, 1 + static_cast<int>(static_cast<uint32_t>(month) % 12)};
    const int years[] = {year, 2024};
    QPainter painter(&w.cell);
    for (int i = 0; i < 2; ++i) {
        for (int day = 1; day <= 31; ++day) {
            const QDate date(years[i], months[i], day);
            if (date.isValid())
                w.calendar.paintCell(&painter, w.cell.rect(), date);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Widgets *w = widgets();
    if (size >= 12) {
        paintMarks(*w, readInt32(data), readInt32(data + 4), readInt32(data + 8));
        data += 12;
        size -= 12;
    }

    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const QString before = w->editor.getIP();
    int emitted = 0;
    const QMetaObject::Connection counter =
        QObject::connect(&w->editor, &IPAddress::sig_textChanged, [&emitted] { ++emitted; });
    w->editor.setIP(text);
    QObject::disconnect(counter);

    const QString after = w->editor.getIP();
    if (isFullAddress(text)) {
        if (after != text)
            std::abort();
    } else if (after != before || emitted != 0) {
        std::abort();
    }
    if (emitted > 4)
        std::abort();
    return 0;
}
