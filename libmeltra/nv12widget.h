#pragma once
// Nv12Widget: draws NV12 pictures (a luma plane and an interleaved chroma
// plane) with OpenGL, the chroma as a two-channel texture. Like YuvWidget
// it uploads the whole picture at every paint from planes the caller keeps
// alive, and can play a raw picture file at a fixed rate.
#include <QGLBuffer>
#include <QGLWidget>
#include <QOpenGLFunctions>
#include <QTimer>

#include "meltra_global.h"
#include "rawpicturefile.h"

class QGLShaderProgram;

class MELTRA_EXPORT Nv12Widget : public QGLWidget, protected QOpenGLFunctions {
    Q_OBJECT
public:
    explicit Nv12Widget(QWidget* parent = nullptr);
    ~Nv12Widget() override;

signals:
    void playFinsh();

public slots:
    void clear();
    void setFrameSize(int width, int height);
    void updateTextures(quint8* dataY, quint8* dataUV, uint linesizeY, uint linesizeUV);
    void updateFrame(int width, int height, quint8* dataY, quint8* dataUV, uint linesizeY, uint linesizeUV);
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
    void setTextureParameters();

    int width_ = 0;
    int height_ = 0;
    quint8* dataY_ = nullptr;
    quint8* dataUV_ = nullptr;
    int linesizeY_ = 0;
    int linesizeUV_ = 0;
    QString vertexShader_;
    QString fragmentShader_;
    QGLBuffer vertices_;
    QGLShaderProgram* program_ = nullptr;
    GLuint textures_[2] = {0, 0};
    RawPictureFile file_;
    QTimer timer_;
};
