#pragma once
// Pictures for the fake camera's snapshot, drawn and encoded with QImage.
#include <string>

namespace fake_onvif {

// A width x height picture (a gradient with a bar, so that it is no flat
// colour) encoded in `format` ("JPEG", "PNG", "BMP", ...); empty when Qt
// cannot write that format.
std::string makeImage(int width, int height, const char* format);

}  // namespace fake_onvif
