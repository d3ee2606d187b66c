#pragma once
// What the OpenGL picture children share: the shader texts (the position
// passed through, and YUV to RGB by one matrix without luma range
// expansion; under OpenGL ES the fragment shader starts with the precision
// lines it needs) and the background they paint without a picture.
#include <QString>

#include "meltra_global.h"

class QOpenGLFunctions;
class QWidget;

namespace glpicture {

struct ShaderTexts {
    QString vertex;
    QString fragment;
};

// YuvWidget's: "textureIn" a vec2; Y, U and V each by the red channel of
// "textureY", "textureU" and "textureV".
MELTRA_EXPORT ShaderTexts yuvShaders();
// Nv12Widget's: "textureIn" a vec4; Y by red of "textureY", U and V by red
// and green of "textureUV".
MELTRA_EXPORT ShaderTexts nv12Shaders();

// Clears the colour buffer to the window colour of the widget's palette.
void paintBackground(QOpenGLFunctions* gl, const QWidget* widget);

}  // namespace glpicture
