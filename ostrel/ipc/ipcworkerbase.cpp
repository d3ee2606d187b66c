#include "ipcworkerbase.h"

#include <QUuid>

IPCWorkerBase::IPCWorkerBase(QObject *parent)
    : QObject(parent), id(QUuid::createUuid().toByteArray(QUuid::Id128))
{
}
