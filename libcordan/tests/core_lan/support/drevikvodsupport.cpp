#include "drevikvodsupport.h"

#include <QByteArray>
#include <QJsonDocument>

#include <zlib.h>

namespace lantest {

QJsonObject requestJson(const fake_drevik::Request& request) {
    QByteArray text(reinterpret_cast<const char*>(request.payload.data()), static_cast<int>(request.payload.size()));
    while (text.endsWith('\0')) text.chop(1);  // the length counts the terminator
    return QJsonDocument::fromJson(text).object();
}

std::vector<fake_drevik::SentFrame> sentMedia(const fake_drevik::Camera& camera, uint8_t channel, uint32_t id) {
    std::vector<fake_drevik::SentFrame> out;
    for (const fake_drevik::SentFrame& f : camera.sentFrames())
        if (f.kind == fake_drevik::StreamKind::Playback && f.channel == channel && f.id == id && !f.empty &&
            f.type != fake_drevik::kDataFrame)
            out.push_back(f);
    return out;
}

uint32_t crcOf(const std::vector<uint8_t>& bytes) {
    return static_cast<uint32_t>(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
}

void expectSameFrames(const std::vector<QueuedFrame>& read, const std::vector<fake_drevik::SentFrame>& sent) {
    ASSERT_FALSE(read.empty());
    EXPECT_EQ(read.back().length, 0u) << "the end comes last";
    ASSERT_EQ(read.size(), sent.size() + 1);
    for (size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read[i].length, sent[i].length);
        EXPECT_EQ(crcOf(read[i].bytes), sent[i].crc);
        EXPECT_EQ(read[i].timestamp, static_cast<int64_t>(sent[i].timestamp));
        EXPECT_EQ(read[i].kind, sent[i].type == fake_drevik::kAudioFrame ? WyvMediaKindAudio : sent[i].type);
    }
}

}  // namespace lantest
