#pragma once
// What the runs of live threads against fake cameras share: the thread set
// up to preview and record the main stream, waiting on state with a
// deadline only a hang reaches, and the one recording a run left, checked.
#include <QDirIterator>
#include <QSharedPointer>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>

#include "core_facade/wyvnetdevice.h"
#include "core_video/pvprotodecodethread.h"
#include "fake_media/mp4_check.h"
#include "testsupport/wait.h"

namespace meltra_test {

// A minute's hang guard: these runs go through two protocol stacks.
inline bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
    return ostrel::testsupport::waitUntil(done, limit);
}

// Channel 0's main stream of `device`, previewed (each decoded picture
// counted in `pictures`) and recorded by hand into `folder`; not yet playing.
template <class Thread>
void previewAndRecord(Thread& thread, const QSharedPointer<WyvNetDevice>& device, const QString& folder,
                      std::atomic<int>& pictures) {
    thread.bindDevice(device);
    thread.setStreamChannel(0, 0);
    thread.setReadTimeout(200);
    thread.setSavePath(0, folder);
    thread.recordStart(0);
    thread.previewRef() = 1;
    QObject::connect(thread.m_decodeThr, &PvProtoDecodeThread::sig_decodeVideoOK, &thread,
                     [&pictures](yuv_frame_s*, rgb_frame_s*, bool) { ++pictures; }, Qt::DirectConnection);
}

// The only MP4 file under `folder` (at any depth), opened by the checker,
// its H.264 track of `frames` pictures of width x height starting at a key
// frame. A failure leaves the report unopened.
inline fake_media::Mp4Report checkedRecording(const QString& folder, int width, int height, int frames) {
    QStringList files;
    QDirIterator it(folder, {"*.mp4"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    if (files.size() != 1) {
        ADD_FAILURE() << files.size() << " recordings: " << files.join(' ').toStdString();
        return {};
    }
    const fake_media::Mp4Report m = fake_media::checkMp4(files[0].toStdString(), true);
    EXPECT_TRUE(m.opened) << m.error;
    if (!m.video()) {
        ADD_FAILURE() << "no video track";
        return m;
    }
    EXPECT_EQ(m.video()->codec, "h264");
    EXPECT_EQ(m.video()->width, width);
    EXPECT_EQ(m.video()->height, height);
    EXPECT_EQ(m.video()->packets, frames);
    EXPECT_EQ(m.video()->decodedPictures, frames);
    EXPECT_TRUE(m.video()->startsWithKey);
    EXPECT_TRUE(m.video()->dtsIncreasing);
    return m;
}

}  // namespace meltra_test
