/*
 * Keeps pointers to the caller's planes and uploads them to two textures in paintGL, so the
 * setters only store values and ask for a repaint. File playback uses the same path: play points
 * the planes into the file's buffer, and each timer tick refills that buffer through read. Null
 * planes or a zero size mean that the background is painted. The frame size must be set before
 * play, which takes the picture layout from it.
 */
#include "nv12widget.h"

#include <QGLShaderProgram>

#include "glpicture.h"

namespace {

// Four positions, then four texture coordinates: 64 bytes.
const GLfloat kGeometry[] = {-1.0f, 1.0f, 1.0f, 1.0f, 1.0f, -1.0f, -1.0f, -1.0f,
                             0.0f,  0.0f, 1.0f, 0.0f, 1.0f, 1.0f,  0.0f,  1.0f};
// Eight position floats of 4 bytes come first, so the texture coordinates start at byte 32.
constexpr int kTextureOffset = 8 * sizeof(GLfloat);

}  // namespace

Nv12Widget::Nv12Widget(QWidget* parent) : QGLWidget(parent), vertices_(QGLBuffer::VertexBuffer) {
    const glpicture::ShaderTexts shaders = glpicture::nv12Shaders();
    vertexShader_ = shaders.vertex;
    fragmentShader_ = shaders.fragment;
    connect(&timer_, &QTimer::timeout, this, &Nv12Widget::read);
}

Nv12Widget::~Nv12Widget() {
    // OpenGL objects can be deleted only while their context is current. The program is deleted
    // here too, because as a child it would otherwise go after the context.
    makeCurrent();
    vertices_.destroy();
    if (program_ && textures_[0]) glDeleteTextures(2, textures_);
    delete program_;
    doneCurrent();
}

void Nv12Widget::clear() {
    // The size goes too, so a later play needs setFrameSize again.
    width_ = height_ = 0;
    dataY_ = dataUV_ = nullptr;
    linesizeY_ = linesizeUV_ = 0;
    update();
}

void Nv12Widget::setFrameSize(int width, int height) {
    width_ = width;
    height_ = height;
}

void Nv12Widget::updateTextures(quint8* dataY, quint8* dataUV, uint linesizeY, uint linesizeUV) {
    dataY_ = dataY;
    dataUV_ = dataUV;
    linesizeY_ = int(linesizeY);
    linesizeUV_ = int(linesizeUV);
    update();
}

void Nv12Widget::updateFrame(int width, int height, quint8* dataY, quint8* dataUV, uint linesizeY,
                             uint linesizeUV) {
    width_ = width;
    height_ = height;
    updateTextures(dataY, dataUV, linesizeY, linesizeUV);
}

void Nv12Widget::read() {
    // The buffer is refilled in place, so the plane pointers stay valid and a repaint is enough.
    if (file_.readNext() > 0) {
        update();
        return;
    }
    timer_.stop();
    emit playFinsh();
}

void Nv12Widget::play(QString fileName, int frameRate) {
    timer_.stop();
    file_.close();
    if (!file_.open(fileName, width_, height_)) return;
    dataY_ = file_.data();
    // The chroma plane follows the luma directly: at 640x480 it starts at byte 307200.
    dataUV_ = file_.data() + width_ * height_;
    linesizeY_ = linesizeUV_ = width_;
    // A rate of 25 gives 40 ms; zero or a negative rate counts as 1 and gives 1000 ms.
    timer_.start(1000 / qMax(1, frameRate));
}

void Nv12Widget::stop() {
    timer_.stop();
    file_.close();
    clear();
    emit playFinsh();
}

void Nv12Widget::initializeGL() {
    initializeOpenGLFunctions();
    glDisable(GL_DEPTH_TEST);
    vertices_.create();
    vertices_.bind();
    vertices_.allocate(kGeometry, sizeof(kGeometry));

    program_ = new QGLShaderProgram(context(), this);
    program_->addShaderFromSourceCode(QGLShader::Vertex, vertexShader_);
    program_->addShaderFromSourceCode(QGLShader::Fragment, fragmentShader_);
    program_->link();
    program_->bind();
    glGenTextures(2, textures_);
    paintBackground();
}

void Nv12Widget::resizeGL(int w, int h) {
    glViewport(0, 0, w, h);
    QGLWidget::resizeGL(w, h);
}

bool Nv12Widget::drawable() const {
    if (!dataY_ || !dataUV_ || width_ <= 0 || height_ <= 0) return false;
    // A stride below the row would read past the planes.
    return linesizeY_ >= width_ && linesizeUV_ >= (width_ / 2) * 2;
}

// Acts on the texture bound to the active unit, so it must follow the bind. Without mipmaps the
// default minifying filter would leave the texture incomplete.
void Nv12Widget::setTextureParameters() {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void Nv12Widget::paintGL() {
    if (!program_ || !drawable()) {
        paintBackground();
        return;
    }
    program_->bind();
    vertices_.bind();
    program_->enableAttributeArray("vertexIn");
    program_->enableAttributeArray("textureIn");
    program_->setAttributeBuffer("vertexIn", GL_FLOAT, 0, 2, 2 * sizeof(GLfloat));
    program_->setAttributeBuffer("textureIn", GL_FLOAT, kTextureOffset, 2, 2 * sizeof(GLfloat));

    // Rows start at any byte; the default alignment of 4 would skew pictures whose row length is
    // no multiple of it.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, textures_[0]);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, linesizeY_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, width_, height_, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, dataY_);
    setTextureParameters();

    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, textures_[1]);
    // The row length counts texels, not bytes, and a chroma texel has two bytes: a stride of 1920
    // is 960.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, linesizeUV_ / 2);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RG, width_ / 2, height_ / 2, 0, GL_RG,
                 GL_UNSIGNED_BYTE, dataUV_);
    setTextureParameters();
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);

    // The values are texture unit numbers and must match the units made active above.
    program_->setUniformValue("textureUV", 0);
    program_->setUniformValue("textureY", 1);
    // The quad's corners run round the edge, so a fan of four draws it where
    // OpenGL ES has no quads.
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);

    program_->disableAttributeArray("vertexIn");
    program_->disableAttributeArray("textureIn");
    program_->release();
    vertices_.release();
}

void Nv12Widget::paintBackground() { glpicture::paintBackground(this, this); }
