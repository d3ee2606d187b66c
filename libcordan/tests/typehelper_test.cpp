// Protocol code mapping: state and result tables with the warning for
// unknown values, PTZ ranges, and frame conversions that keep the library's
// data pointer.
// ctest-labels: tsan
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstdint>

#include "core_common/typehelper.h"

namespace {

// Qt warnings written while an object of this class lives.
class QtWarnings {
public:
    // The list is one static shared by every object of this class, so it is emptied before the
    // handler goes in. Two objects alive at once would clear and fill the same list.
    QtWarnings() {
        lines().clear();
        previous_ = qInstallMessageHandler(&QtWarnings::handle);
    }
    // Puts back the handler that was active at construction, so objects have to be destroyed in
    // the reverse order of their creation.
    ~QtWarnings() { qInstallMessageHandler(previous_); }
    QStringList warnings() const { return lines(); }

private:
    // Static, because Qt takes a plain function pointer. Messages of other types are dropped while
    // the object lives, not passed on to the previous handler. The list has no lock, so code under
    // test should warn from one thread at a time.
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtWarningMsg) lines().append(message);
    }
    static QStringList& lines() {
        static QStringList l;
        return l;
    }
    QtMessageHandler previous_;
};

// States 1 to 3 keep their number and 4 to 10 move up by one, so 4 gives 5 and 10 gives 11. The
// neighbours 0, 11 and -1 fall to 17.
TEST(TypeHelper, TolvanStates) {
    const struct {
        int state;
        int status;
    } rows[] = {{0, 17}, {1, 1}, {2, 2}, {3, 3}, {4, 5}, {5, 6},  {6, 7},
                {7, 8},  {8, 9}, {9, 10}, {10, 11}, {11, 17}, {-1, 17}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.state);
        // Made anew for each row, so a warning from one state cannot count for the next.
        QtWarnings log;
        WyvChannelStatus status = Connecting;
        TypeHelper::transform(row.state, status);
        EXPECT_EQ(status, row.status);
        // 17 doubles as the mark of an unknown state: state 11 must give exactly one warning,
        // "status = 11", and a known state must give none.
        const QStringList expected =
            row.status == 17 ? QStringList{QStringLiteral("status = %1").arg(row.state)} : QStringList{};
        EXPECT_EQ(log.warnings(), expected);
    }
}

// The codes do not map in order: 112 gives 13 while 113 gives 12, and 119 gives 4 while 115 gives
// 3. Each pair therefore stands in the table by itself. Code 0 counts as unknown here too.
TEST(TypeHelper, DrevikCodes) {
    const struct {
        int code;
        int status;
    } rows[] = {{100, 1}, {106, 2}, {112, 13}, {113, 12}, {114, 6},  {115, 3},  {116, 7},  {117, 8},
                {118, 9}, {119, 4}, {120, 5},  {121, 10}, {133, 11}, {101, 17}, {0, 17},   {255, 17}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        QtWarnings log;
        WyvChannelStatus status = Connecting;
        const mirv_ret_code_e code = static_cast<mirv_ret_code_e>(row.code);
        TypeHelper::transformV2(code, status);
        EXPECT_EQ(status, row.status);
        const QStringList expected =
            row.status == 17 ? QStringList{QStringLiteral("status = %1").arg(row.code)} : QStringList{};
        EXPECT_EQ(log.warnings(), expected);
    }
}

TEST(TypeHelper, PtzCommandRanges) {
    // An out-of-range command must leave the output alone, and this value equals no command the
    // loop tries.
    constexpr uint32_t kUntouched = 0xDEADBEEFu;
    // Runs one step past both ends. Command 17 shows the difference between the two: Tolvan gets
    // 17, while the Drevik output keeps the marker.
    for (int command = -1; command <= 20; ++command) {
        SCOPED_TRACE(command);
        uint32_t tolvan = kUntouched;
        uint32_t drevik = kUntouched;
        TypeHelper::toTolvanPtzCommand(static_cast<WyvPtzCommand>(command), tolvan);
        TypeHelper::toDrevikPtzCommand(static_cast<WyvPtzCommand>(command), drevik);
        EXPECT_EQ(tolvan, command >= 0 && command <= 19 ? static_cast<uint32_t>(command) : kUntouched);
        EXPECT_EQ(drevik, command >= 0 && command <= 15 ? static_cast<uint32_t>(command) : kUntouched);
    }
}

const uint8_t kBytes[] = {0, 0, 0, 1, 0x65, 0x88};

// The fields carry mostly different numbers, so two swapped ones would show. The timestamp needs
// 41 bits and would lose its top if it passed through a 32-bit value.
TEST(TypeHelper, TolvanFrames) {
    tolv_video_frame_s v{};
    v.data = kBytes;
    v.len = sizeof kBytes;
    v.codec = 1;
    v.width = 1920;
    v.height = 1080;
    v.param1 = 25;
    v.param2 = 7;
    v.frame_type = 2;
    v.extra = 99;
    v.timestamp = 0x123456789ABull;
    WyvVideoFrame video;
    TypeHelper::toVideoFrame(v, video);
    // Compares addresses, not contents: the frame borrows the bytes, so they have to outlive it.
    EXPECT_EQ(video.data, kBytes);
    EXPECT_EQ(video.length, sizeof kBytes);
    EXPECT_EQ(video.codec, 1);
    EXPECT_EQ(video.width, 1920);
    EXPECT_EQ(video.height, 1080);
    EXPECT_EQ(video.extra1, 25);
    EXPECT_EQ(video.extra2, 7);
    EXPECT_EQ(video.frameType, 2);
    EXPECT_EQ(video.timestamp, 0x123456789ABll);

    tolv_audio_frame_s a{};
    a.data = kBytes;
    a.len = 4;
    a.codec = 4;
    a.sample_rate = 8000;
    a.sample_width = 1;
    a.extra = 2;  // not a channel count: Tolvan audio is mono
    a.timestamp = 77;
    WyvAudioFrame audio;
    // Set to a wrong count first, so the 1 expected below proves that the conversion writes the
    // field.
    audio.channels = 5;
    TypeHelper::toAudioFrame(a, audio);
    EXPECT_EQ(audio.data, kBytes);
    EXPECT_EQ(audio.length, 4u);
    EXPECT_EQ(audio.codec, 4);
    EXPECT_EQ(audio.sampleRate, 8000);
    EXPECT_EQ(audio.sampleWidth, 1);
    EXPECT_EQ(audio.channels, 1);
    EXPECT_EQ(audio.timestamp, 77);
}

TEST(TypeHelper, DrevikFrames) {
    mirv_frame_s v{};
    v.frame_type = 1;
    v.data_len = sizeof kBytes;
    v.data = kBytes;
    v.timestamp = 1700000000123ull;
    v.codec = 1;
    v.video.width = 2560;
    v.video.height = 1440;
    v.video.pic_c = 30;
    v.video.pic_d = 40;
    // Differs from C and D, so taking this value by mistake for either extra would fail below.
    v.video.pic_e = 50;
    WyvVideoFrame video;
    TypeHelper::toVideoFrame(v, video);
    EXPECT_EQ(video.data, kBytes);
    EXPECT_EQ(video.length, sizeof kBytes);
    EXPECT_EQ(video.codec, 1);
    EXPECT_EQ(video.width, 2560);
    EXPECT_EQ(video.height, 1440);
    EXPECT_EQ(video.extra1, 40);  // value D first
    EXPECT_EQ(video.extra2, 30);  // then value C
    EXPECT_EQ(video.frameType, 1);
    EXPECT_EQ(video.timestamp, 1700000000123ll);

    // The same output object is used again, so the 6 must replace the 1 left by the first
    // conversion.
    v.codec = 6;  // no known codec: passed on unchanged
    TypeHelper::toVideoFrame(v, video);
    EXPECT_EQ(video.codec, 6);

    mirv_frame_s a{};
    a.frame_type = 4;
    a.data_len = 3;
    // A pointer into the middle of the array must come through as it is, with no rounding to an
    // aligned address.
    a.data = kBytes + 1;
    a.timestamp = 9;
    a.codec = 3;
    // Here the count comes from the frame, unlike the fixed 1 of the Tolvan conversion.
    a.audio.channel_count = 2;
    a.audio.sample_rate = 16000;
    a.audio.sample_width = 2;
    WyvAudioFrame audio;
    TypeHelper::toAudioFrame(a, audio);
    EXPECT_EQ(audio.data, kBytes + 1);
    EXPECT_EQ(audio.length, 3u);
    EXPECT_EQ(audio.codec, 3);
    EXPECT_EQ(audio.sampleRate, 16000);
    EXPECT_EQ(audio.sampleWidth, 2);
    EXPECT_EQ(audio.channels, 2);
    EXPECT_EQ(audio.timestamp, 9);

    a.audio.sample_width = 3;  // no known width code: passed on unchanged
    TypeHelper::toAudioFrame(a, audio);
    EXPECT_EQ(audio.sampleWidth, 3);
}

}  // namespace
