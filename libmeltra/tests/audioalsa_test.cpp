// The player over Qt's own sound objects and a real ALSA device without a
// sound card: the test's ALSA configuration makes "default" play into a file
// (through the null device) and capture from a file of the 440 Hz tone.
// Its own program, since ALSA reads its configuration once per process.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <functional>
#include <memory>

#include "core_audio/audiolevel.h"
#include "core_audio/audioplayer.h"
#include "fake_media/media_source.h"
#include "support/testapplication.h"
#include "testsupport/wait_qt.h"

namespace {

QByteArray bytesOf(const fake_media::Bytes& b) { return QByteArray(reinterpret_cast<const char*>(b.data()), int(b.size())); }

// Runs the event loop until `done` (false after a minute).
bool waitUntil(const std::function<bool()>& done) { return ostrel::testsupport::waitUntilPumping(done, 60000); }

class AlsaDevice : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new QTemporaryDir;
        ASSERT_TRUE(folder_->isValid());
        QByteArray tone;
        for (const fake_media::Bytes& block : fake_media::makePcmFrames(100, 320)) tone += bytesOf(block);
        tone_ = new QByteArray(tone);
        QFile in(folder_->filePath("tone.raw"));
        ASSERT_TRUE(in.open(QIODevice::WriteOnly));
        ASSERT_EQ(in.write(tone), tone.size());
        in.close();
        const QString config = QStringLiteral(
                                   "pcm.!default {\n type asym\n"
                                   " playback.pcm { type file slave.pcm \"null\" file \"%1\" format \"raw\" }\n"
                                   " capture.pcm { type file slave.pcm \"null\" file \"/dev/null\" infile \"%2\" "
                                   "format \"raw\" }\n"
                                   " hint { show on description \"test device\" }\n}\n")
                                   .arg(playedPath(), folder_->filePath("tone.raw"));
        QFile conf(folder_->filePath("asound.conf"));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write(config.toUtf8());
        conf.close();
        // Before any sound call of this process.
        setenv("ALSA_CONFIG_PATH", qPrintable("/usr/share/alsa/alsa.conf:" + folder_->filePath("asound.conf")), 1);
    }
    static void TearDownTestSuite() {
        delete tone_;
        delete folder_;
    }
    void SetUp() override {
        QStringList names, labels;
        AudioLevel::outputDeviceNames(names, labels);
        if (!names.contains(QStringLiteral("default")))
            GTEST_SKIP() << "Qt lists no ALSA device \"default\" (no Qt sound plugins here?)";
    }
    static QString playedPath() { return folder_->filePath("played.raw"); }

    static QTemporaryDir* folder_;
    static QByteArray* tone_;
};
QTemporaryDir* AlsaDevice::folder_ = nullptr;
QByteArray* AlsaDevice::tone_ = nullptr;

TEST_F(AlsaDevice, PlayedBytesReachTheDevice) {
    AudioPlayer player;
    player.openAudioOutput(QStringLiteral("default"), 8000, 1, 16);
    ASSERT_TRUE(player.isOk());
    // Two seconds; the device passes them on a period at a time.
    const QByteArray pcm = tone_->left(32000);
    player.play(pcm.constData(), pcm.size());
    QFile played(playedPath());
    EXPECT_TRUE(waitUntil([&] { return played.size() >= 6400; })) << played.size() << " bytes played";
    player.closeAudioOutput();
    ASSERT_TRUE(played.open(QIODevice::ReadOnly));
    const QByteArray written = played.readAll();
    ASSERT_GE(written.size(), 6400);
    EXPECT_TRUE(pcm.startsWith(written)) << "the device got the played bytes in order";
}

TEST_F(AlsaDevice, ACapturedBlockHoldsTheTone) {
    AudioPlayer player;
    // The capture's backlog reads as about 2 GiB here: blocks stay 640 bytes.
    player.setReadSize(640);
    std::vector<QByteArray> blocks;
    QObject::connect(&player, &AudioPlayer::receiveInputData, [&](QByteArray data) { blocks.push_back(data); });
    player.openAudioInput(QStringLiteral("default"), 8000, 1, 16);
    ASSERT_NE(player.getAudioInput(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !blocks.empty(); })) << "nothing captured";
    player.closeAudioInput();
    const QByteArray& first = blocks.front();
    ASSERT_EQ(first.size(), 640);
    const int at = tone_->indexOf(first);
    EXPECT_GE(at, 0) << "the block is a run of the tone file";
    EXPECT_EQ(at % 2, 0);
    EXPECT_GT(AudioLevel::peakLevel(AudioPlayer::audioFormat(8000, 1, 16), first.constData(), first.size()), 0.2);
}

}  // namespace
