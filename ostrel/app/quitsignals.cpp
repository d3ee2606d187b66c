#include "quitsignals.h"

#include <QCoreApplication>

#include <signal.h>

#include "stopsignals.h"

QuitSignals::QuitSignals(QObject *parent) : QObject(parent), signals_(new StopSignals({SIGTERM, SIGINT}, this))
{
    connect(signals_, &StopSignals::stopRequested, this, &QuitSignals::onSignal);
}

QuitSignals::~QuitSignals() = default;

bool QuitSignals::isInstalled() const
{
    return signals_->isInstalled();
}

void QuitSignals::onSignal()
{
    requested = true;
    QCoreApplication::quit();
}
