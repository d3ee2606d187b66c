/*
 * Feeds one process-wide list from a Qt message handler. The list and the previous handler are
 * file-level variables, so two ThreadWarnings objects must not be alive at once: the second would
 * store handle() as its own predecessor.
 */
#include "threadwarnings.h"

#include <QtGlobal>

#include <mutex>

namespace {

std::mutex mutex;
QStringList collected;
QtMessageHandler previous = nullptr;

void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("thread"), Qt::CaseInsensitive) ||
        message.contains(QLatin1String("still in use"))) {
        std::lock_guard<std::mutex> lock(mutex);
        collected << message;
    }
    if (previous) {
        previous(type, context, message);
    }
}

}  // namespace

ThreadWarnings::ThreadWarnings()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        collected.clear();
    }
    previous = qInstallMessageHandler(handle);
}

ThreadWarnings::~ThreadWarnings()
{
    qInstallMessageHandler(previous);
}

QStringList ThreadWarnings::seen() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return collected;
}
