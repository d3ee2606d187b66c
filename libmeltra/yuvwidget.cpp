#include "yuvwidget.h"

#include <QGLShaderProgram>

#include "glpicture.h"

namespace {

const GLfloat kPositions[] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
const GLfloat kTexturePoints[] = {0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f};
const char* const kSamplerNames[] = {"textureY", "textureU", "textureV"};

}  // namespace

YuvWidget::YuvWidget(QWidget* parent) : QGLWidget(parent) {
    const glpicture::ShaderTexts shaders = glpicture::yuvShaders();
    vertexShader_ = shaders.vertex;
    fragmentShader_ = shaders.fragment;
    connect(&timer_, &QTimer::timeout, this, &YuvWidget::read);
}

YuvWidget::~YuvWidget() {
    makeCurrent();
    if (program_ && textures_[0]) glDeleteTextures(3, textures_);
    delete program_;
    doneCurrent();
}

void YuvWidget::setYuyv(bool yuyv) { yuyv_ = yuyv; }

void YuvWidget::clear() {
    width_ = height_ = 0;
    dataY_ = dataU_ = dataV_ = nullptr;
    linesizeY_ = linesizeU_ = linesizeV_ = 0;
    update();
}

void YuvWidget::setFrameSize(int width, int height) {
    width_ = width;
    height_ = height;
}

void YuvWidget::updateTextures(quint8* dataY, quint8* dataU, quint8* dataV, uint linesizeY, uint linesizeU,
                               uint linesizeV) {
    dataY_ = dataY;
    dataU_ = dataU;
    dataV_ = dataV;
    linesizeY_ = int(linesizeY);
    linesizeU_ = int(linesizeU);
    linesizeV_ = int(linesizeV);
    update();
}

void YuvWidget::updateFrame(int width, int height, quint8* dataY, quint8* dataU, quint8* dataV, uint linesizeY,
                            uint linesizeU, uint linesizeV) {
    width_ = width;
    height_ = height;
    updateTextures(dataY, dataU, dataV, linesizeY, linesizeU, linesizeV);
}

void YuvWidget::read() {
    if (file_.readNext() > 0) {
        update();
        return;
    }
    timer_.stop();
    emit playFinsh();
}

void YuvWidget::play(QString fileName, int frameRate) {
    timer_.stop();
    file_.close();
    if (!file_.open(fileName, width_, height_)) return;
    quint8* base = file_.data();
    const int lumaBytes = width_ * height_;
    dataY_ = base;
    dataU_ = base + lumaBytes;
    dataV_ = base + lumaBytes + lumaBytes / 4;
    linesizeY_ = width_;
    linesizeU_ = linesizeV_ = width_ / 2;
    timer_.start(1000 / qMax(1, frameRate));
}

void YuvWidget::stop() {
    timer_.stop();
    file_.close();
    clear();
    emit playFinsh();
}

void YuvWidget::initializeGL() {
    initializeOpenGLFunctions();
    glDisable(GL_DEPTH_TEST);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, kPositions);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, kTexturePoints);
    glEnableVertexAttribArray(1);

    program_ = new QGLShaderProgram(context(), this);
    program_->addShaderFromSourceCode(QGLShader::Vertex, vertexShader_);
    program_->addShaderFromSourceCode(QGLShader::Fragment, fragmentShader_);
    program_->bindAttributeLocation("vertexIn", 0);
    program_->bindAttributeLocation("textureIn", 1);
    program_->link();
    program_->bind();
    for (int i = 0; i < 3; ++i) samplers_[i] = program_->uniformLocation(kSamplerNames[i]);

    glGenTextures(3, textures_);
    for (GLuint texture : textures_) {
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    paintBackground();
}

void YuvWidget::resizeGL(int w, int h) {
    glViewport(0, 0, w, h);
    QGLWidget::resizeGL(w, h);
}

bool YuvWidget::drawable() const {
    if (!dataY_ || !dataU_ || !dataV_ || width_ <= 0 || height_ <= 0) return false;
    // A stride below the row would read past the planes.
    return linesizeY_ >= width_ && linesizeU_ >= width_ / 2 && linesizeV_ >= width_ / 2;
}

void YuvWidget::uploadPlane(int unit, GLuint texture, const quint8* data, int stride, int width, int height,
                            GLint sampler) {
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, stride);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, width, height, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, data);
    program_->setUniformValue(sampler, unit);
}

void YuvWidget::paintGL() {
    if (!program_ || !drawable()) {
        paintBackground();
        return;
    }
    program_->bind();
    const int chromaHeight = yuyv_ ? height_ : height_ / 2;
    uploadPlane(0, textures_[0], dataY_, linesizeY_, width_, height_, samplers_[0]);
    uploadPlane(1, textures_[1], dataU_, linesizeU_, width_ / 2, chromaHeight, samplers_[1]);
    uploadPlane(2, textures_[2], dataV_, linesizeV_, width_ / 2, chromaHeight, samplers_[2]);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // The attribute arrays point at client memory, which Qt's own painting
    // may have re-pointed since initializeGL.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, kPositions);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, kTexturePoints);
    glEnableVertexAttribArray(1);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void YuvWidget::paintBackground() { glpicture::paintBackground(this, this); }
