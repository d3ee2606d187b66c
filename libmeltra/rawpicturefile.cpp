/*
 * Reads raw pictures one after another into a single reused buffer sized at open.
 */
#include "rawpicturefile.h"

bool RawPictureFile::open(const QString& fileName, int width, int height) {
    close();
    file_.setFileName(fileName);
    if (!file_.open(QIODevice::ReadOnly)) return false;
    // A size that is not positive leaves the buffer empty, and readNext then returns 0 at once.
    const qint64 bytes = width > 0 && height > 0 ? qint64(width) * height * 3 / 2 : 0;
    buffer_.assign(size_t(bytes), 0);
    return true;
}

void RawPictureFile::close() {
    if (file_.isOpen()) file_.close();
}

qint64 RawPictureFile::readNext() {
    if (!file_.isOpen() || buffer_.empty()) return 0;
    const qint64 n = file_.read(reinterpret_cast<char*>(buffer_.data()), qint64(buffer_.size()));
    return n > 0 ? n : 0;
}
