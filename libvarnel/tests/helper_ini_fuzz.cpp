// Settings files of any content through the usability check.

#include <cstdint>
#include <cstdlib>

#include <QFile>
#include <QTemporaryFile>

#include "helper/quihelper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryFile *file = [] {
        auto *created = new QTemporaryFile;
        created->open();
        return created;
    }();
    file->resize(0);
    file->seek(0);
    file->write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    file->flush();

    const bool usable = QUIHelper::checkIniFile(file->fileName());
    if (size == 0 && usable) {
        std::abort();  // an empty file is never usable
    }
    return 0;
}
