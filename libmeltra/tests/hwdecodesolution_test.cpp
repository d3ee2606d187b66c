// The hardware decoding probe's table through a scripted back end (what is
// asked, how often, what is stored), and through the real Linux back end.
#include <gtest/gtest.h>

#include <QList>
#include <QSet>

#include <tarvlog/captureappender.h>

#include "core_codec/hwdecodesolution.h"
#include "core_codec/vaapihwdecodeprobe.h"
#include "support/hwdevice.h"

namespace {

// A back end that decodes what it is told to and records every probe.
class ScriptedProbe : public HwDecodeProbe {
public:
    // The call is recorded before the failure is decided, so failed probes count in calls too.
    bool probe(const QList<QSize>& sizes, const Found& found) override {
        calls.append(sizes);
        if (fails) return false;
        // Both codecs are tried for every size. A no is never reported; it shows only as a missing
        // call of found.
        for (const QSize& s : sizes)
            for (const QString& codec : {QStringLiteral("H264"), QStringLiteral("H265")})
                if (supported.contains(HwDecodeSolution::solutionKey(codec, s.width(), s.height()))) found(codec, s);
        return true;
    }
    // A survey goes on through probe(), so it appears in calls as well as in surveys.
    bool survey(const QList<QSize>& sizes, const Found& found) override {
        ++surveys;
        return probe(sizes, found);
    }
    // Holds keys as solutionKey() builds them, such as H264_1920*1080.
    QSet<QString> supported;
    bool fails = false;
    QList<QList<QSize>> calls;
    int surveys = 0;  // of the calls, those of the start-up survey
};

class HwDecodeSolutionTest : public ::testing::Test {
protected:
    // The table and the back end are static and outlive a test, so both are set afresh here and
    // put back in TearDown().
    void SetUp() override {
        HwDecodeSolution::clearSolutions();
        HwDecodeSolution::setProbe(probe);
    }
    void TearDown() override {
        HwDecodeSolution::setProbe(nullptr);
        HwDecodeSolution::clearSolutions();
    }
    // Shared with HwDecodeSolution, so the test can still read the recorded calls after handing
    // the probe over.
    std::shared_ptr<ScriptedProbe> probe = std::make_shared<ScriptedProbe>();
};

TEST_F(HwDecodeSolutionTest, KeysNameCodecAndSize) {
    EXPECT_EQ(HwDecodeSolution::solutionKey("H264", 1920, 1080), "H264_1920*1080");
    EXPECT_EQ(HwDecodeSolution::solutionKey("H265", 352, 288), "H265_352*288");
}

TEST_F(HwDecodeSolutionTest, TheStartUpProbeCoversTheDefaultSizesOnce) {
    probe->supported = {"H264_1920*1080", "H264_640*360", "H265_3840*2160"};
    EXPECT_TRUE(HwDecodeSolution::queryDefaultSolutions());
    // All eleven sizes go to the back end in one call, not one call per size.
    ASSERT_EQ(probe->calls.size(), 1);
    EXPECT_EQ(probe->calls.first(), HwDecodeSolution::defaultSizes());
    EXPECT_EQ(probe->calls.first().size(), 11);
    EXPECT_EQ(probe->calls.first().first(), QSize(352, 288));
    EXPECT_EQ(probe->calls.first().last(), QSize(3840, 2160));
    EXPECT_TRUE(HwDecodeSolution::hasSolution("H264", 1920, 1080));
    EXPECT_TRUE(HwDecodeSolution::hasSolution("H265", 3840, 2160));
    // hasSolution() tells whether the table holds an answer, not whether that answer is yes. The
    // survey stores what was found and no entry for the rest, so this size is still open.
    EXPECT_FALSE(HwDecodeSolution::hasSolution("H264", 3840, 2160));

    // A yes answers from the table, for mask 1 only.
    EXPECT_TRUE(HwDecodeSolution::isSupported("H264", 1920, 1080, 1));
    // The lowest bit of the mask decides: 1 and 3 have it set, 2 does not.
    EXPECT_FALSE(HwDecodeSolution::isSupported("H264", 1920, 1080, 2));
    EXPECT_TRUE(HwDecodeSolution::isSupported("H264", 640, 360, 3));
    EXPECT_EQ(probe->calls.size(), 1);
    EXPECT_EQ(probe->surveys, 1);
}

TEST_F(HwDecodeSolutionTest, AnAbsentSizeIsProbedOnceAndANoIsKept) {
    probe->supported = {"H264_1920*1080", "H264_1024*768"};
    HwDecodeSolution::queryDefaultSolutions();
    EXPECT_FALSE(HwDecodeSolution::hasSolution("H265", 1920, 1080));
    // With no entry in the table the question goes to the back end, for this one size. The no is
    // then stored, which is why hasSolution() turns true below while isSupported() stays false.
    EXPECT_FALSE(HwDecodeSolution::isSupported("H265", 1920, 1080, 1));
    ASSERT_EQ(probe->calls.size(), 2);
    EXPECT_EQ(probe->calls.last(), QList<QSize>({QSize(1920, 1080)}));
    EXPECT_TRUE(HwDecodeSolution::hasSolution("H265", 1920, 1080));
    EXPECT_FALSE(HwDecodeSolution::isSupported("H265", 1920, 1080, 1));
    EXPECT_EQ(probe->calls.size(), 2);

    // A size outside the default list: probed on its first query, then cached.
    EXPECT_TRUE(HwDecodeSolution::isSupported("H264", 1024, 768, 1));
    EXPECT_TRUE(HwDecodeSolution::isSupported("H264", 1024, 768, 1));
    // Three calls: the survey, H265 at 1920*1080 and H264 at 1024*768. The repeated questions
    // added none.
    ASSERT_EQ(probe->calls.size(), 3);
    EXPECT_EQ(probe->calls.last(), QList<QSize>({QSize(1024, 768)}));
    EXPECT_EQ(probe->surveys, 1) << "a stream's own question is no survey";
}

TEST_F(HwDecodeSolutionTest, AFailedStartUpProbeLeavesTheTableEmpty) {
    probe->fails = true;
    // The size is listed as supported to show that nothing is taken from a probe that fails.
    probe->supported = {"H264_1920*1080"};
    // The result is true even though the probe failed, so it cannot be used to tell whether
    // anything was found.
    EXPECT_TRUE(HwDecodeSolution::queryDefaultSolutions());
    for (const QSize& s : HwDecodeSolution::defaultSizes()) {
        EXPECT_FALSE(HwDecodeSolution::hasSolution("H264", s.width(), s.height()));
        EXPECT_FALSE(HwDecodeSolution::hasSolution("H265", s.width(), s.height()));
    }
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(HwDecodeSolution::isSupported("H264", 1920, 1080, 1));
        EXPECT_FALSE(HwDecodeSolution::isSupported("H265", 1280, 720, 1));
    }
    // One survey and one probe for each of the two questions. The second round is answered from
    // the table, so a failed probe is kept as a no and not tried again.
    EXPECT_EQ(probe->calls.size(), 3);
}

TEST(HwDecodeSolutionReal, TheLinuxBackEndAnswersAndCaches) {
    HwDecodeSolution::clearSolutions();
    // With no probe set, the real back end is used.
    HwDecodeSolution::setProbe(nullptr);
    ScopedLogCapture log({"meltr"});
    HwDecodeSolution::queryDefaultSolutions();
    const bool device = meltra_test::vaapiDeviceOpens();
    if (!device) {
        // The survey runs with hardware decoding off too: no error then.
        EXPECT_EQ(log->count("(hwdslt) Failed to create VAAPI device.", Logger::Info), 1);
        EXPECT_EQ(log->count("(hwdslt) Failed to create VAAPI device.", Logger::Error), 0);
        for (const QSize& s : HwDecodeSolution::defaultSizes())
            EXPECT_FALSE(HwDecodeSolution::hasSolution("H264", s.width(), s.height()));
        // A stream that asks for hardware decoding meets the failure.
        const int errors = log->count("(hwdslt) Failed to create VAAPI device.", Logger::Error);
        EXPECT_FALSE(HwDecodeSolution::isSupported("H264", 1920, 1080, 1));
        // The same text now comes at error level, once, because a stream asked.
        EXPECT_EQ(log->count("(hwdslt) Failed to create VAAPI device.", Logger::Error), errors + 1);
    }
    // Whatever the answer, a second query does not probe again.
    const bool first = HwDecodeSolution::isSupported("H265", 1024, 768, 1);
    // The real back end has no call counter, so the number of its log lines stands in for it.
    const int probes = log->count("(hwdslt)");
    EXPECT_EQ(HwDecodeSolution::isSupported("H265", 1024, 768, 1), first);
    EXPECT_EQ(log->count("(hwdslt)"), probes);
    HwDecodeSolution::clearSolutions();
    // The skip comes last, after the caching checks have run.
    if (device) GTEST_SKIP() << "a VAAPI device is present: only the caching of its answers is checked";
}

}  // namespace
