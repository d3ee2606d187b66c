#pragma once
// YuvWidget: draws planar YUV 4:2:0 pictures (three planes) with OpenGL. The
// planes are uploaded as single-channel textures at every paint and turned
// into RGB by the fragment shader; the caller keeps the planes alive until
// the repaint after updateFrame or updateTextures has run. It can also play
// a raw picture file at a fixed rate, to try a render path without a camera.
#include <QGLWidget>
#include <QOpenGLFunctions>
#include <QTimer>

#include "meltra_global.h"
#include "rawpicturefile.h"

class QGLShaderProgram;

class MELTRA_EXPORT YuvWidget : public QGLWidget, protected QOpenGLFunctions {
    Q_OBJECT
public:
    explicit YuvWidget(QWidget* parent = nullptr);
    ~YuvWidget() override;

signals:
    void playFinsh();

public slots:
    void setYuyv(bool yuyv);
    void clear();
    void setFrameSize(int width, int height);
    void updateTextures(quint8* dataY, quint8* dataU, quint8* dataV, uint linesizeY, uint linesizeU,
                        uint linesizeV);
    void updateFrame(int width, int height, quint8* dataY, quint8* dataU, quint8* dataV, uint linesizeY,
                     uint linesizeU, uint linesizeV);
    void read();
    void play(QString fileName, int frameRate);
    void stop();

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
    void paintBackground();
    bool drawable() const;
    void uploadPlane(int unit, GLuint texture, const quint8* data, int stride, int width, int height,
                     GLint sampler);

    bool yuyv_ = false;
    int width_ = 0;
    int height_ = 0;
    quint8* dataY_ = nullptr;
    quint8* dataU_ = nullptr;
    quint8* dataV_ = nullptr;
    int linesizeY_ = 0;
    int linesizeU_ = 0;
    int linesizeV_ = 0;
    QString vertexShader_;
    QString fragmentShader_;
    QGLShaderProgram* program_ = nullptr;
    GLuint textures_[3] = {0, 0, 0};
    GLint samplers_[3] = {-1, -1, -1};
    RawPictureFile file_;
    QTimer timer_;
};
