/*
 * Builds the GLSL source texts for planar and NV12 pictures and clears a surface for a widget that
 * has no picture. Both shader pairs come from one vertex and one fragment template: a public
 * builder supplies just the texture coordinate type, the sampler declarations and the sampling
 * statements, so the colour conversion is the same for both. The attribute and uniform names in
 * these texts are the contract with the drawing code, which looks them up by string.
 */
#include "glpicture.h"

#include <QCoreApplication>
#include <QOpenGLFunctions>
#include <QWidget>

namespace glpicture {

namespace {

// textureType: the type of "textureIn"; the fragment shader gets its first
// two components as "textureOut".
QString vertexShader(const char* textureType) {
    // A vec4 attribute fed with two components is filled up with 0 and 1 by OpenGL, so taking .xy
    // works for either type.
    return QStringLiteral("attribute vec4 vertexIn;") + QStringLiteral("attribute %1 textureIn;").arg(textureType) +
           QStringLiteral("varying vec2 textureOut;"
                          "void main(void)"
                          "{"
                          "gl_Position = vertexIn;"
                          "textureOut = textureIn.xy;"
                          "}");
}

// samplers: the uniform declarations; sampling: GLSL that sets the floats
// y, u and v (0 to 1) from them at "textureOut".
QString fragmentShader(const char* samplers, const char* sampling) {
    QString text;
    // OpenGL ES has no default float precision in fragment shaders, so these statements must
    // precede the first float declaration.
    if (QCoreApplication::testAttribute(Qt::AA_UseOpenGLES)) {
        text += QStringLiteral("precision mediump int;precision mediump float;");
    }
    // GLSL matrices are given column by column.
    text += QStringLiteral("varying vec2 textureOut;") + QString::fromLatin1(samplers) +
            QStringLiteral("void main(void)"
                           "{"
                           "vec3 yuv;"
                           "vec3 rgb;"
                           "float y, u, v;") +
            QString::fromLatin1(sampling) +
            QStringLiteral("yuv = vec3(y - 0.0625, u - 0.5, v - 0.5);"
                           "rgb = mat3(1.0, 1.0, 1.0,"
                           "0.0, -0.39465, 2.03211,"
                           "1.13983, -0.58060, 0.0) * yuv;"
                           "gl_FragColor = vec4(rgb, 1.0);"
                           "}");
    // Example: y 0.5, u 0.5, v 0.75 give yuv (0.4375, 0, 0.25) and so red 0.722, green 0.292, blue
    // 0.4375.
    return text;
}

}  // namespace

ShaderTexts yuvShaders() {
    return {vertexShader("vec2"), fragmentShader("uniform sampler2D textureY;"
                                                 "uniform sampler2D textureU;"
                                                 "uniform sampler2D textureV;",
                                                 "y = texture2D(textureY, textureOut).r;"
                                                 "u = texture2D(textureU, textureOut).r;"
                                                 "v = texture2D(textureV, textureOut).r;")};
}

ShaderTexts nv12Shaders() {
    return {vertexShader("vec4"), fragmentShader("uniform sampler2D textureY;"
                                                 "uniform sampler2D textureUV;",
                                                 "y = texture2D(textureY, textureOut).r;"
                                                 "u = texture2D(textureUV, textureOut).r;"
                                                 "v = texture2D(textureUV, textureOut).g;")};
}

// Needs the widget's context to be current. The clear colour stays set in that context afterwards.
void paintBackground(QOpenGLFunctions* gl, const QWidget* widget) {
    const QColor colour = widget->palette().color(QPalette::Window);
    gl->glClearColor(GLfloat(colour.redF()), GLfloat(colour.greenF()), GLfloat(colour.blueF()), 1.0f);
    gl->glClear(GL_COLOR_BUFFER_BIT);
}

}  // namespace glpicture
