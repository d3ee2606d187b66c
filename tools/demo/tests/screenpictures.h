#pragma once
// Pictures on a grab of the screen: where the four-colour still of the fake
// cameras shows, and whether an area shows any picture at all.
#include <QImage>
#include <QRect>

#include <vector>

namespace demotest {

// Every place where fake_media::quadrantColours() lie as one picture in
// their 2 x 2 order, in screen pixels, top to bottom and left to right.
std::vector<QRect> quadrantPictures(const QImage& shot);
// Whether the middle of `area` is more than one flat colour (an empty cell
// or its status text is not).
bool showsPicture(const QImage& shot, const QRect& area);

}  // namespace demotest
