// AudioPlayer over buffers standing in for the sound card: what play writes
// and emits while closed, open, muted; capture in readSize blocks; the
// volume carried into a reopened output; the level table and loudness; and
// Qt's own objects on a machine without a sound device.
#include <gtest/gtest.h>

#include <QAudio>
#include <QAudioDeviceInfo>
#include <QCoreApplication>
#include <QSignalSpy>

#include <cstring>
#include <limits>
#include <vector>

#include "core_audio/audiolevel.h"
#include "core_audio/audioplayer.h"
#include "support/fakeaudioseam.h"
#include "support/testapplication.h"

namespace {

using meltra_test::FakeAudioSeam;
using meltra_test::PcmFeed;

// The players' closed outputs and inputs are deleted later; run those
// deletions so none outlives its test.
class AudioPlayerTest : public ::testing::Test {
protected:
    // A null receiver covers the objects of the whole calling thread, and the event type has to be
    // named because no event loop runs here that would deliver deferred deletes. TearDown comes
    // after the test body's locals are gone, so player and seam are already destroyed when the
    // deletions run.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

template <typename T>
QByteArray blockOf(const std::vector<T>& samples) {
    // The constructor copies the bytes, so a temporary vector may be passed. Samples keep the
    // host's byte order, which has to be little-endian to match the format the player asks for.
    return QByteArray(reinterpret_cast<const char*>(samples.data()), int(samples.size() * sizeof(T)));
}

TEST_F(AudioPlayerTest, OutputPlaysOnlyWhileOpen) {
    FakeAudioSeam seam;
    AudioPlayer player;
    QSignalSpy played(&player, &AudioPlayer::receiveOutputData);
    const QByteArray pcm = blockOf(std::vector<int16_t>{1, 2, 3, 4});

    // Playing before any open must neither signal nor create an output on demand.
    player.play(pcm.constData(), pcm.size());
    EXPECT_EQ(played.count(), 0);
    EXPECT_EQ(seam.outputCount(), 0);
    EXPECT_FALSE(player.isOk());

    player.openAudioOutput(8000, 1, 16);
    EXPECT_TRUE(player.isOk());
    player.play(pcm.constData(), pcm.size());
    EXPECT_EQ(played.count(), 1);
    EXPECT_EQ(seam.lastOutputBytes(), pcm);

    player.closeAudioOutput();
    EXPECT_FALSE(player.isOk());
    // The seam still reports the closed output's bytes. Had this call written, they would be 16
    // bytes long instead of 8.
    player.play(pcm.constData(), pcm.size());
    EXPECT_EQ(played.count(), 1);
    EXPECT_EQ(seam.lastOutputBytes(), pcm);
}

// Muting cuts off the device but not the listeners: receiveOutputData still carries the block, so
// whoever follows the played data sees no gap.
TEST_F(AudioPlayerTest, MutedPlayEmitsButWritesNothing) {
    FakeAudioSeam seam;
    AudioPlayer player;
    QSignalSpy played(&player, &AudioPlayer::receiveOutputData);
    QSignalSpy muted(&player, &AudioPlayer::receiveMuted);
    player.openAudioOutput(8000, 1, 16);
    player.setMuted(true);
    ASSERT_EQ(muted.count(), 1);
    EXPECT_TRUE(muted.at(0).at(0).toBool());
    const QByteArray pcm = blockOf(std::vector<int16_t>{7, 7});
    player.play(pcm.constData(), pcm.size());
    EXPECT_EQ(played.count(), 1);
    EXPECT_TRUE(seam.lastOutputBytes().isEmpty());
    // The output then holds exactly one block, so the muted one was dropped and not kept back for
    // later.
    player.setMuted(false);
    player.play(pcm.constData(), pcm.size());
    EXPECT_EQ(seam.lastOutputBytes(), pcm);
}

TEST_F(AudioPlayerTest, VolumeSetBeforeReopenMatchesVolumeSetWhileOpen) {
    FakeAudioSeam seam;
    AudioPlayer player;
    EXPECT_EQ(player.getVolume(), 100) << "no output";
    EXPECT_FALSE(player.isMuted());

    player.openAudioOutput(8000, 1, 16);
    player.setVolume(50);
    // Read before the second player opens, since the seam reports on the output opened last.
    const qreal whileOpen = seam.lastOutputVolume();

    // A volume set with no output present has to be remembered and applied on opening. A fresh
    // player takes that path, while the first one changed a live output.
    AudioPlayer other;
    other.setVolume(50);
    other.openAudioOutput(8000, 1, 16);
    const qreal afterReopen = seam.lastOutputVolume();

    EXPECT_DOUBLE_EQ(whileOpen, afterReopen);
    // The 0 to 100 setting is taken as a logarithmic figure and handed to the output as a linear
    // one: 50 becomes 0.5, then -ln(0.5) / ln(100), about 0.15.
    EXPECT_DOUBLE_EQ(whileOpen, QAudio::convertVolume(0.5, QAudio::LogarithmicVolumeScale, QAudio::LinearVolumeScale));
    EXPECT_LT(whileOpen, 0.5) << "logarithmic 50 is quieter than linear half";
    EXPECT_EQ(other.getVolume(), 50);

    // Volume 0 counts as muted even though setMuted was not called. The reset that follows must
    // leave the output at full linear volume, not at the 0 just set.
    other.setVolume(0);
    EXPECT_TRUE(other.isMuted());
    other.resetAudioOutput();
    EXPECT_DOUBLE_EQ(seam.lastOutputVolume(), 1.0);
}

TEST_F(AudioPlayerTest, LevelOfEachPlayedBlockWhenAsked) {
    FakeAudioSeam seam;
    AudioPlayer player;
    QSignalSpy levels(&player, &AudioPlayer::receiveLevel);
    player.openAudioOutput(8000, 1, 16);
    // The peak is 32767, and 32767 / 32767 gives exactly 1.0; the smaller samples beside it do not
    // lower the result as they would in a mean.
    const QByteArray full = blockOf(std::vector<int16_t>{0, 32767, -5});
    player.play(full.constData(), full.size());
    // Measuring is off until asked for, so the first play of the same block emits no level.
    EXPECT_EQ(levels.count(), 0);
    player.setCalcLevel(true);
    player.play(full.constData(), full.size());
    ASSERT_EQ(levels.count(), 1);
    EXPECT_DOUBLE_EQ(levels.at(0).at(0).toDouble(), 1.0);
}

TEST_F(AudioPlayerTest, CapturesBlocksOfReadSizeUnlessMuted) {
    FakeAudioSeam seam;
    AudioPlayer player;
    QSignalSpy captured(&player, &AudioPlayer::receiveInputData);
    player.setReadSize(640);
    player.openAudioInput(8000, 1, 16);
    ASSERT_NE(player.getAudioInput(), nullptr);
    PcmFeed* feed = seam.waitForInput(1);
    ASSERT_NE(feed, nullptr);

    // The marker sits on the last byte of the first 640, so a block cut one byte early or late
    // would not end in it. The remaining 360 bytes stay waiting in the feed.
    QByteArray pcm(1000, 'a');
    pcm[639] = 'z';
    feed->feed(pcm);
    // One arrival gives one block at most here: the rest is not read until the next feed. The
    // count is checked without running an event loop, so the signal comes from within feed().
    ASSERT_EQ(captured.count(), 1);
    const QByteArray first = captured.at(0).at(0).toByteArray();
    EXPECT_EQ(first.size(), 640);
    EXPECT_EQ(first.back(), 'z');

    player.setReadSize(0);
    feed->feed(QByteArray(10, 'b'));
    ASSERT_EQ(captured.count(), 2);
    EXPECT_EQ(captured.at(1).at(0).toByteArray().size(), 360 + 10) << "0 reads everything waiting";

    player.setMuted(true);
    feed->feed(QByteArray(640, 'c'));
    EXPECT_EQ(captured.count(), 2);

    // Unmuted first, so that the silence after closing is due to the closed input and not to the
    // mute.
    player.setMuted(false);
    player.closeAudioInput();
    EXPECT_EQ(player.getAudioInput(), nullptr);
    feed->feed(QByteArray(640, 'd'));
    EXPECT_EQ(captured.count(), 2) << "a closed input is no longer read";
}

TEST(AudioPlayerFormat, PcmLittleEndianUnsignedOnlyForEightBits) {
    // Eight-bit samples are unsigned with their midpoint at 128, wider ones signed around 0. The
    // level measure picks its formula by this format, so a wrong sample type would shift its
    // results.
    const QAudioFormat eight = AudioPlayer::audioFormat(8000, 1, 8);
    const QAudioFormat sixteen = AudioPlayer::audioFormat(16000, 2, 16);
    EXPECT_EQ(eight.codec(), "audio/pcm");
    EXPECT_EQ(eight.sampleType(), QAudioFormat::UnSignedInt);
    EXPECT_EQ(sixteen.sampleType(), QAudioFormat::SignedInt);
    EXPECT_EQ(sixteen.byteOrder(), QAudioFormat::LittleEndian);
    EXPECT_EQ(sixteen.sampleRate(), 16000);
    EXPECT_EQ(sixteen.channelCount(), 2);
}

TEST(AudioLevelPeak, Table) {
    struct Row {
        const char* name;
        int sampleSize;
        int channels;
        QByteArray block;
        double level;
    };
    const int32_t int32Min = std::numeric_limits<int32_t>::min();
    // Scales differ by sample size. A 16-bit peak is divided by 32767, so -32768 would come out
    // just above 1 and is capped. Eight-bit samples give value / 255 - 0.5, which tops out at 0.5.
    // In the partial frame row a frame is 4 bytes, and the fifth byte belongs to the 32767 that
    // must not be counted.
    const std::vector<Row> rows = {
        {"16-bit full scale", 16, 1, blockOf(std::vector<int16_t>{100, -32767, 3}), 1.0},
        {"16-bit most negative is capped", 16, 1, blockOf(std::vector<int16_t>{-32768}), 1.0},
        {"16-bit silence", 16, 2, blockOf(std::vector<int16_t>{0, 0, 0, 0}), 0.0},
        {"16-bit half", 16, 1, blockOf(std::vector<int16_t>{0, 16384}), 16384.0 / 32767.0},
        {"8-bit midpoint", 8, 1, QByteArray(64, char(128)), 128.0 / 255.0 - 0.5},
        {"8-bit full", 8, 1, QByteArray(4, char(255)), 0.5},
        {"32-bit full", 32, 1, blockOf(std::vector<int32_t>{int32Min, 0}), 1.0},
        {"24-bit not measured", 24, 1, QByteArray(6, char(127)), 0.0},
        // The odd tail byte of a 16-bit stereo block is no whole frame.
        {"partial frame ignored", 16, 2, blockOf(std::vector<int16_t>{0, 0, 32767}).left(5), 0.0},
        {"no channels", 16, 0, blockOf(std::vector<int16_t>{32767}), 0.0},
        {"empty", 16, 1, QByteArray(), 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QAudioFormat format = AudioPlayer::audioFormat(8000, row.channels, row.sampleSize);
        // The tolerance absorbs rounding in the divisions, yet is far smaller than one 16-bit
        // step, about 0.00003.
        EXPECT_NEAR(AudioLevel::peakLevel(format, row.block.constData(), row.block.size()), row.level, 1e-9);
    }
    // Eight-bit silence does not read as zero: 128 / 255 - 0.5 is about 0.00196.
    EXPECT_NEAR(128.0 / 255.0 - 0.5, 0.002, 0.0005);
}

TEST(AudioLevelLoudness, DecibelsOfTheMeanMagnitude) {
    struct Row {
        const char* name;
        QByteArray block;
        int decibels;
    };
    // The figure is 20 log10 of the mean magnitude, cut towards zero: a mean of 5.5 gives 14.8 and
    // reads 14, a mean of 0.25 gives -12.04 and reads -12. Silence and blocks without a whole
    // sample give 0, as the logarithm of zero has no finite value. Were the odd tail counted as
    // 10000, the last row would read 73, not 20.
    const std::vector<Row> rows = {
        {"constant 1000", blockOf(std::vector<int16_t>{1000, 1000, 1000, 1000}), 60},
        {"alternating 100", blockOf(std::vector<int16_t>{100, -100, 100, -100}), 40},
        {"mean 5.5", blockOf(std::vector<int16_t>{1, -10}), 14},
        {"mean below one", blockOf(std::vector<int16_t>{1, 0, 0, 0}), -12},
        {"silence", blockOf(std::vector<int16_t>{0, 0}), 0},
        {"one byte", QByteArray(1, char(100)), 0},
        {"odd tail ignored", blockOf(std::vector<int16_t>{10, 10000}).left(3), 20},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(AudioLevel::loudness(row.block.constData(), row.block.size()), row.decibels);
    }
}

// Qt's own objects: CI has no sound card, so Qt gives no default device and
// every call must pass quietly.
TEST_F(AudioPlayerTest, WithoutSoundDeviceNothingHappensAndNothingAborts) {
    // No seam is set up in this test, so the player works with Qt's own objects. Either kind of
    // device would make the expectations below wrong, hence the skip.
    if (!QAudioDeviceInfo::defaultOutputDevice().isNull() || !QAudioDeviceInfo::defaultInputDevice().isNull())
        GTEST_SKIP() << "this machine has a sound device";
    AudioPlayer player;
    QSignalSpy played(&player, &AudioPlayer::receiveOutputData);
    QSignalSpy captured(&player, &AudioPlayer::receiveInputData);
    player.openAudioOutput(8000, 1, 16);
    EXPECT_FALSE(player.isOk());
    const QByteArray pcm(640, 0);
    player.play(pcm.constData(), pcm.size());
    EXPECT_EQ(played.count(), 0);
    // With no output to apply it to, setting the volume must still pass.
    player.setVolume(30);
    player.openAudioInput(8000, 1, 16);
    // Called directly, as if data had arrived, although no input could be opened: it has to return
    // without emitting.
    player.readyRead();
    EXPECT_EQ(captured.count(), 0);
    player.closeAudioInput();
    player.closeAudioOutput();

    QStringList names, labels;
    AudioLevel::outputDeviceNames(names, labels);
    EXPECT_EQ(names, labels);
    // An unknown name gives a null device, not the default one, so callers can tell that the
    // lookup failed.
    EXPECT_TRUE(AudioLevel::findOutputDevice(QStringLiteral("no such device")).isNull());
}

}  // namespace
