// Playback and download of a recording on the fake camera's storage card
// through a real Drevik device (libdrevik): the day query's fragments give
// the start record and the range, a playback thread decodes the recording
// and reports positions until the camera's end, and a download writes it
// into files the MP4 checker accepts.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTemporaryDir>

#include <atomic>
#include <mutex>

#include "cameras/camerarun.h"
#include "cameras/drevikcamerarig.h"
#include "core_common/wyvmessagepara.h"
#include "core_video/pvprotodecodethread.h"
#include "core_vod/drevikvoddlthread.h"
#include "core_vod/vodthread.h"
#include "support/livethreads.h"
#include "support/vodrig.h"

namespace {

using meltra_test::DrevikCameraRig;
using meltra_test::DrevikCameraStream;
using meltra_test::waitFor;

const QDateTime kDay(QDate(2024, 5, 5), QTime(0, 0));
// Two seconds of recording at 10:00 local time: 50 pictures.
const QDateTime kRecordingStart(QDate(2024, 5, 5), QTime(10, 0));
constexpr int kPictures = 50;

// The day's fragments as the client asks for them.
QList<VodFragment> fragmentsOfTheDay(WyvNetDevice& device) {
    QList<VodFragment> fragments;
    VodQueryDay query;
    query.begin = kDay;
    query.end = kDay.addSecs(24 * 3600 - 1);
    EXPECT_EQ(device.vodQueryDay(0, query, fragments, 10000), Success);
    return fragments;
}

void addTheRecording(DrevikCameraRig& rig) {
    const int64_t begin = kRecordingStart.toSecsSinceEpoch();
    rig.addRecording(0, begin, begin + 2);
}

TEST(DrevikCameraVod, APlaybackFromTheDayQueryDecodesTheRecordingAndReportsPositions) {
    DrevikCameraRig rig{DrevikCameraStream{}};
    ASSERT_TRUE(rig.facade());
    addTheRecording(rig);
    const QList<VodFragment> fragments = fragmentsOfTheDay(*rig.facade());
    ASSERT_EQ(fragments.size(), 1);
    EXPECT_EQ(fragments[0].begin, kRecordingStart);

    meltra_test::HookedLive<VodThread> thread;
    thread.bindDevice(rig.facade());
    thread.setStreamChannel(0, 0);
    thread.setReadTimeout(200);
    thread.setConnectTimeout(3000);
    // Day start, the last fragment's end, the first fragment's start.
    thread.setVodStartPara(VodStartPara{kDay, fragments.back().end, fragments[0].begin});
    thread.previewRef() = 1;
    std::atomic<int> pictures{0};
    QObject::connect(thread.m_decodeThr, &PvProtoDecodeThread::sig_decodeVideoOK, &thread,
                     [&pictures](yuv_frame_s*, rgb_frame_s*, bool) { ++pictures; }, Qt::DirectConnection);
    std::mutex mutex;
    std::vector<qlonglong> positions;
    QObject::connect(&thread, &AbstractVideoThread::receivePosition, &thread,
                     [&](qlonglong p) {
                         std::lock_guard<std::mutex> lock(mutex);
                         positions.push_back(p);
                     },
                     Qt::DirectConnection);
    thread.play();
    // The camera ends the recording with an empty message: the thread ends by itself.
    ASSERT_TRUE(thread.waitForEnd(std::chrono::seconds(60)));
    EXPECT_EQ(rig.playbackStarts(), 1u);
    EXPECT_EQ(thread.getHandle(), 1u);
    EXPECT_GE(pictures, kPictures - 1);
    std::lock_guard<std::mutex> lock(mutex);
    // The pictures carry the recording's own time: a first report at its
    // start, then one more after a second of stream time.
    ASSERT_EQ(positions.size(), 2u);
    EXPECT_EQ(positions[0], kRecordingStart.toMSecsSinceEpoch());
    EXPECT_GT(positions[1] - positions[0], 1000);
}

TEST(DrevikCameraVod, ADownloadOfAFragmentWritesFilesTheCheckerAccepts) {
    DrevikCameraRig rig{DrevikCameraStream{}};
    ASSERT_TRUE(rig.facade());
    addTheRecording(rig);
    const QList<VodFragment> fragments = fragmentsOfTheDay(*rig.facade());
    ASSERT_EQ(fragments.size(), 1);

    QTemporaryDir folder;
    DrevikVodDLThread download;
    meltra_test::DownloadSignals events(download);
    ASSERT_TRUE(download.bindDevice(rig.facade(), 0));
    download.setSavePath(folder.filePath("dl"));
    download.setDateTime(fragments[0].begin, fragments[0].end);
    download.setSaveAudio(true);
    download.setReadTimeout(5000);
    download.startDL();
    ASSERT_TRUE(events.waitForFinish());
    download.stopDL();
    EXPECT_EQ(events.seen().finishes, std::vector<bool>{true});
    EXPECT_EQ(rig.downloadStarts(), 1u);

    const QStringList files = meltra_test::mp4FilesUnder(folder.path());
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].contains("/tfcard_download/")) << files[0].toStdString();
    const fake_media::Mp4Report m = fake_media::checkMp4(files[0].toStdString(), true);
    ASSERT_TRUE(m.opened && m.video()) << m.error;
    EXPECT_EQ(m.video()->codec, "h264");
    EXPECT_EQ(m.video()->width, 320);
    EXPECT_EQ(m.video()->height, 240);
    EXPECT_EQ(m.video()->packets, kPictures);
    EXPECT_EQ(m.video()->decodedPictures, kPictures);
    EXPECT_TRUE(m.video()->startsWithKey);
    ASSERT_NE(m.audio(), nullptr);
    EXPECT_EQ(m.audio()->codec, "aac");
}

}  // namespace
