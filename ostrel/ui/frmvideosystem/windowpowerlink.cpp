#include "windowpowerlink.h"

#include <QWidget>

#include <utility>

#include "app/appevent.h"
#include "ostrel/power/powerevents.h"
#include "ostrel/power/windowstateevents.h"
#include "tarvlog/logger.h"

WindowPowerLink::WindowPowerLink(QWidget *window, PowerEvents *power, std::function<void()> onRestore)
    : QObject(window), window(window), onRestore(std::move(onRestore))
{
    if (power) {
        connect(power, &PowerEvents::suspending, this, &WindowPowerLink::onSuspend);
        connect(power, &PowerEvents::resuming, this, &WindowPowerLink::onResume);
    }
    auto *states = new WindowStateEvents(window);
    connect(states, &WindowStateEvents::minimized, this, [] { emit AppEvent::Instance()->sig_showMinimaxed(); });
    connect(states, &WindowStateEvents::restored, this, [this] {
        if (this->onRestore) {
            this->onRestore();
        }
    });
}

void WindowPowerLink::onSuspend()
{
    LOG_CINFO("main").noquote() << "(frmostrel)" << "<<<<<<<<<<<<<<SUSPEND>>>>>>>>>>>>>>>>";
    window->showMinimized();
}

void WindowPowerLink::onResume()
{
    LOG_CINFO("main").noquote() << "(frmostrel)" << "<<<<<<<<<<<<<<RESUME>>>>>>>>>>>>>>>>";
}
