/*
 * Paints a test picture pixel by pixel and encodes it in memory through a QBuffer, so no temporary
 * file is needed.
 */
#include "snapshot_image.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace fake_onvif {

std::string makeImage(int width, int height, const char* format) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        // At 640x480 the white bar covers rows 160 to 239 and columns 160 to 479.
        const bool bar = y >= height / 3 && y < height / 2;
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, bar && x >= width / 4 && x < width * 3 / 4 ? qRgb(255, 255, 255)
                                                                          : qRgb(x * 255 / width, y * 255 / height, 128));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format)) return std::string();
    return bytes.toStdString();
}

}  // namespace fake_onvif
