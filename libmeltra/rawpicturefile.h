#pragma once
// The raw picture file the OpenGL children play: 4:2:0 pictures of
// width x height x 3 / 2 bytes back to back, read one per tick into one
// buffer the planes point into.
#include <QFile>
#include <QString>

#include <vector>

class RawPictureFile {
public:
    // Closes what was open, opens `fileName` read-only and sizes the buffer
    // for one picture; false (nothing changed but the close) when it fails.
    bool open(const QString& fileName, int width, int height);
    void close();
    // Bytes of the next picture read into the buffer; 0 at the end of the
    // file. A truncated last picture counts as read.
    qint64 readNext();
    quint8* data() { return buffer_.data(); }

private:
    QFile file_;
    std::vector<quint8> buffer_;
};
