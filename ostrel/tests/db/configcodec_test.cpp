// The JSON columns of the per-user database: the texts the encoders write,
// the rules the decoders follow, and seeded random records that must survive
// encode, decode, encode unchanged.

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <random>

#include "db/configcodec.h"
#include "support/qtprinters.h"

using namespace configcodec;

namespace {

// The text starts out filled, so an encoder that returns without touching it is noticed. Success
// has to come with a text and failure with an empty one: returning false while "left over" remains
// fails here. GroupOpState succeeds with an empty text, so it cannot go through this helper and is
// checked separately.
template <class Record>
QString encoded(const Record &record)
{
    QString text = QStringLiteral("left over");
    const bool ok = encode(record, text);
    EXPECT_EQ(ok, !text.isEmpty());
    return text;
}

}  // namespace

TEST(ConfigCodecEncode, GoldenTextOfEveryColumn)
{
    RecordDiskConfig disks;
    disks.SavePolicyWhenFull = 1;
    disks.CurDisk = QStringLiteral("D:/");
    // Ordered by UTF-16 code units: upper case first, and a character beyond
    // the BMP (a surrogate pair) before U+FF21, unlike code point order.
    disks.Disks.insert(QStringLiteral("c:/"), false);
    disks.Disks.insert(QStringLiteral("C:/"), true);
    disks.Disks.insert(QString::fromUtf8("\xEF\xBC\xA1"), true);
    // U+1F600 is stored as the units D83D DE00, and D83D is below FF21, so this entry comes first;
    // by code point 1F600 would come last. The map sorts its keys, so the order of these inserts
    // does not matter.
    disks.Disks.insert(QString::fromUtf8("\xF0\x9F\x98\x80"), false);

    RecordTimeConfig week;
    week.Monday = {{0, 1440}};
    // The later span stands first on purpose: the encoder must keep the list order and not sort by
    // Begin.
    week.Sunday = {{600, 700}, {100, 200}};

    BackupGlobalVideo quoted;
    // The quote and the backslash must be escaped, while the slash and the non-ASCII letter go out
    // as they are.
    quoted.VideoType = QString::fromUtf8("a\"b\\c/\xC3\xBC");
    quoted.VideoScaleMode = INT_MIN;

    DeviceAdvanced advanced;
    advanced.P2PType = INT_MAX;

    struct Row {
        const char *name;
        // A function lets records of different types share one table, and delays the encoding
        // until the loop calls it. The rows that capture by reference use the records above, which
        // outlive the loop.
        std::function<QString()> text;
        const char *expected;
    };
    // Whole texts are compared, so key order, spacing and number format are all fixed here. The
    // rows that encode a default record also fix the default values, such as 10 for
    // PatrolInterval: changing a default in the record fails its row.
    const Row rows[] = {
        {"BasicConfig", [] { return encoded(SystemBasicConfig()); },
         R"({"EnableAutoSearch":true,"EnableHardwareAcc":false,"AutoCheckUpgrade":false,"AutoCheckIPCUpgrade":true,)"
         R"("EnableNetworkAdaption":false,"EnableBCSearch":false})"},
        {"PathConfig", [] { return encoded(SystemPathConfig()); },
         R"({"SnapshotPath":"","RecordPath":"","UpgradeFile":""})"},
        {"TimeConfig", [] { return encoded(SystemTimeConfig()); },
         R"({"PatrolInterval":10,"ReconnectInterval":10,"SaveInterval":15})"},
        {"SyncTimeConfig", [] { return encoded(SystemSyncTimeConfig()); },
         R"({"Enable":false,"Interval":60,"ErrorPermitted":10})"},
        {"StateHintConfig", [] { return encoded(SystemStateHintConfig()); }, R"({"HintPosition":1})"},
        {"OthersConfig", [] { return encoded(SystemOthersConfig()); }, R"({"ShowAlarmHint":true,"AlarmPopup":false})"},
        {"GlobalVideo", [] { return encoded(BackupGlobalVideo()); }, R"({"VideoType":"1_4","VideoScaleMode":2})"},
        {"GlobalVideo quoted", [&] { return encoded(quoted); },
         "{\"VideoType\":\"a\\\"b\\\\c/\xC3\xBC\",\"VideoScaleMode\":-2147483648}"},
        {"GlobalOperation", [] { return encoded(BackupGlobalOperation()); }, R"({"InPreview":false})"},
        {"Patrol", [] { return encoded(PatrolPara()); }, R"({"State":0,"Group":""})"},
        {"Others (schedule)", [] { return encoded(RecordScheduleOthers()); }, R"({"Started":false})"},
        {"DiskConfig", [] { return encoded(RecordDiskConfig()); },
         R"({"SavePolicyWhenFull":0,"CurDisk":"","Disks":[]})"},
        {"DiskConfig ordered", [&] { return encoded(disks); },
         "{\"SavePolicyWhenFull\":1,\"CurDisk\":\"D:/\",\"Disks\":[{\"DiskName\":\"C:/\",\"Enable\":true},"
         "{\"DiskName\":\"c:/\",\"Enable\":false},{\"DiskName\":\"\xF0\x9F\x98\x80\",\"Enable\":false},"
         "{\"DiskName\":\"\xEF\xBC\xA1\",\"Enable\":true}]}"},
        {"FileConfig", [] { return encoded(RecordFileConfig()); },
         R"({"SingleFileMinutes":10,"StreamType":0,"SaveAudio":true})"},
        {"TimeConfig (schedule)", [] { return encoded(RecordTimeConfig()); },
         R"({"Monday":[],"Tuesday":[],"Wednesday":[],"Thursday":[],"Friday":[],"Saturday":[],"Sunday":[]})"},
        {"TimeConfig spans in list order", [&] { return encoded(week); },
         R"({"Monday":[{"Begin":0,"End":1440}],"Tuesday":[],"Wednesday":[],"Thursday":[],"Friday":[],"Saturday":[],)"
         R"("Sunday":[{"Begin":600,"End":700},{"Begin":100,"End":200}]})"},
        {"Advanced", [] { return encoded(DeviceAdvanced()); },
         R"({"ProtocolSet":0,"MIRVPVersion":1,"LanSrv":0,"LensCount":1,"ChannelCount":1,"StreamCount":2,)"
         R"("NetSdkProto":1,"P2PType":0})"},
        {"Advanced extreme", [&] { return encoded(advanced); },
         R"({"ProtocolSet":0,"MIRVPVersion":1,"LanSrv":0,"LensCount":1,"ChannelCount":1,"StreamCount":2,)"
         R"("NetSdkProto":1,"P2PType":2147483647})"},
        {"OpState", [] { return encoded(DeviceOpState()); },
         R"({"InPreview":false,"InRecordSchedule":false,"PreviewStreamType":0,"PreviewWindowId":-1})"},
        {"OpState without InRecord", [] {
             DeviceOpState state;
             // Must leave no trace: the expected text is the same as for the default record in the
             // row before.
             state.InRecord = true;
             return encoded(state);
         },
         R"({"InPreview":false,"InRecordSchedule":false,"PreviewStreamType":0,"PreviewWindowId":-1})"},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(row.text(), QString::fromUtf8(row.expected)) << row.name;
    }

    // A record without stored fields gives an empty text and still counts as encoded; an empty
    // JSON object would be wrong.
    QString group = QStringLiteral("left over");
    EXPECT_TRUE(encode(GroupOpState(), group));
    EXPECT_TRUE(group.isEmpty());
    EXPECT_FALSE(group == QStringLiteral("{}"));
}

// ---- decoding ----

TEST(ConfigCodecDecode, KeysInAnyCaseAndValueTypes)
{
    // Each value in the text is the opposite of the field's default, so a key that is not matched
    // because of its case leaves the default and fails below.
    SystemBasicConfig basic;
    EXPECT_TRUE(decode(QStringLiteral(R"({"enableautosearch":false,"enablehardwareacc":true,"autocheckupgrade":true,)"
                                      R"("AUTOCHECKIPCUPGRADE":false,"enableNetworkAdaption":true,"EnableBCSearch":true})"),
                       basic));
    EXPECT_FALSE(basic.EnableAutoSearch);
    EXPECT_TRUE(basic.EnableHardwareAcc);
    EXPECT_TRUE(basic.AutoCheckUpgrade);
    EXPECT_FALSE(basic.AutoCheckIPCUpgrade);
    EXPECT_TRUE(basic.EnableNetworkAdaption);
    EXPECT_TRUE(basic.EnableBCSearch);

    struct BoolRow {
        const char *text;
        bool expected;
    };
    // Only the JSON literal true reads as true. A key that is present with any other value, even 1
    // or "true", sets false, while a missing key keeps what the field held.
    for (const BoolRow &row : {BoolRow{R"({"Enable":true})", true}, BoolRow{R"({"Enable":1})", false},
                               BoolRow{R"({"Enable":"true"})", false}, BoolRow{R"({"Enable":null})", false},
                               BoolRow{R"({"Enable":{}})", false}, BoolRow{R"({"Interval":5})", true}}) {
        SystemSyncTimeConfig sync;
        sync.Enable = true;
        EXPECT_TRUE(decode(QString::fromUtf8(row.text), sync));
        EXPECT_EQ(sync.Enable, row.expected) << row.text;
    }

    struct IntRow {
        const char *text;
        int expected;
    };
    // Numbers are cut toward zero and clamped to the int range: -3.7 gives -3, and 1e12 gives
    // INT_MAX, as does 1e999, which is too large even for a double. A value of another type gives
    // 0, so the string "12" is not parsed.
    for (const IntRow &row :
         {IntRow{R"({"PatrolInterval":30})", 30}, IntRow{R"({"PatrolInterval":1e12})", INT_MAX},
          IntRow{R"({"PatrolInterval":-1e12})", INT_MIN}, IntRow{R"({"PatrolInterval":1e999})", INT_MAX},
          IntRow{R"({"PatrolInterval":-3.7})", -3}, IntRow{R"({"PatrolInterval":3.9})", 3},
          IntRow{R"({"PatrolInterval":2147483647.5})", INT_MAX}, IntRow{R"({"PatrolInterval":"abc"})", 0},
          IntRow{R"({"PatrolInterval":"12"})", 0}, IntRow{R"({"PatrolInterval":true})", 0},
          IntRow{R"({"PatrolInterval":null})", 0}, IntRow{R"({"PatrolInterval":[1]})", 0},
          IntRow{R"({"SaveInterval":1})", 77}}) {
        SystemTimeConfig time;
        // 77 is neither the default of 10 nor the 0 of a wrong type, so the last row proves that a
        // missing key leaves the field alone.
        time.PatrolInterval = 77;
        EXPECT_TRUE(decode(QString::fromUtf8(row.text), time));
        EXPECT_EQ(time.PatrolInterval, row.expected) << row.text;
    }

    struct TextRow {
        const char *text;
        QString expected;
    };
    for (const TextRow &row :
         {TextRow{R"({"SnapshotPath":"C:/snap"})", QStringLiteral("C:/snap")},
          TextRow{R"({"SnapshotPath":5})", QString()}, TextRow{R"({"SnapshotPath":null})", QString()},
          TextRow{R"({"SnapshotPath":["x"]})", QString()},
          TextRow{"{\"SnapshotPath\":\"\\u00fc\xE4\xB8\xAD\"}", QString::fromUtf8("\xC3\xBC\xE4\xB8\xAD")},
          TextRow{R"({"RecordPath":"x"})", QStringLiteral("kept")}}) {
        SystemPathConfig path;
        path.SnapshotPath = QStringLiteral("kept");
        EXPECT_TRUE(decode(QString::fromUtf8(row.text), path));
        EXPECT_EQ(path.SnapshotPath, row.expected) << row.text;
    }
}

TEST(ConfigCodecDecode, TextsThatAreNoObjectChangeNothing)
{
    // Several texts hold a good PatrolInterval before the error, for example the one with a
    // trailing comma. The whole text must be refused, so the 3 may not reach the record.
    for (const char *text : {"", "[]", "5", "\"x\"", "null", "{", "{\"PatrolInterval\":3", "{} trailing",
                             "{\"PatrolInterval\":3}}", "\xFF\xFE", "{\"PatrolInterval\":3,}"}) {
        SystemConfig config;
        config.time.PatrolInterval = 99;
        config.stateHint.HintPosition = 3;
        // For an object without this key the two-record decoder sets false, so true must survive
        // here because the text is no object at all.
        config.others.ShowAlarmHint = true;
        RecordSchedule schedule;
        schedule.diskConfig.Disks.insert(QStringLiteral("C:/"), true);
        schedule.timeConfig.Monday = {{1, 2}};
        DeviceAdvanced advanced;
        // Likewise the rule that a missing MIRVPVersion reads 1 applies to objects only; the 5 has
        // to stay.
        advanced.MIRVPVersion = 5;
        // Whole copies are compared afterwards, so a change to a field not set above is caught as
        // well.
        const SystemConfig configBefore = config;
        const RecordSchedule scheduleBefore = schedule;
        const DeviceAdvanced advancedBefore = advanced;

        const QString input = QString::fromUtf8(text);
        // The decoders return true even here: the result does not tell the caller whether the text
        // was usable.
        EXPECT_TRUE(decode(input, config.time)) << text;
        EXPECT_TRUE(decode(input, config.stateHint, config.others)) << text;
        EXPECT_TRUE(decode(input, schedule.diskConfig)) << text;
        EXPECT_TRUE(decode(input, schedule.timeConfig)) << text;
        EXPECT_TRUE(decode(input, advanced)) << text;
        GroupOpState group;
        EXPECT_TRUE(decode(input, group)) << text;
        EXPECT_EQ(config, configBefore) << text;
        EXPECT_EQ(schedule, scheduleBefore) << text;
        EXPECT_EQ(advanced, advancedBefore) << text;
    }
}

TEST(ConfigCodecDecode, ColumnRules)
{
    // A missing MIRVPVersion reads 1; any other missing key keeps its field.
    DeviceAdvanced advanced;
    advanced.MIRVPVersion = 7;
    advanced.LensCount = 4;
    EXPECT_TRUE(decode(QStringLiteral(R"({"ChannelCount":8})"), advanced));
    EXPECT_EQ(advanced.MIRVPVersion, 1);
    EXPECT_EQ(advanced.LensCount, 4);
    EXPECT_EQ(advanced.ChannelCount, 8);
    EXPECT_TRUE(decode(QStringLiteral(R"({"mirvpversion":3})"), advanced));
    EXPECT_EQ(advanced.MIRVPVersion, 3);

    // StateHintConfig then OthersConfig, neither holding ShowAlarmHint: false.
    SystemConfig config;
    // The default has to be true, otherwise the false expected below would prove nothing.
    ASSERT_TRUE(config.others.ShowAlarmHint);
    // The two-record decoder writes ShowAlarmHint on each object, with false when the key is
    // missing. It therefore has to run before the OthersConfig decoder; in the other order it
    // would replace the value read from that column.
    decode(QStringLiteral(R"({"HintPosition":2})"), config.stateHint, config.others);
    decode(QStringLiteral(R"({"AlarmPopup":true})"), config.others);
    EXPECT_FALSE(config.others.ShowAlarmHint);
    EXPECT_TRUE(config.others.AlarmPopup);
    EXPECT_EQ(config.stateHint.HintPosition, 2);
    // A StateHintConfig value is overridden by the OthersConfig one.
    decode(QStringLiteral(R"({"HintPosition":0,"ShowAlarmHint":true})"), config.stateHint, config.others);
    EXPECT_TRUE(config.others.ShowAlarmHint);
    decode(QStringLiteral(R"({"ShowAlarmHint":false})"), config.others);
    EXPECT_FALSE(config.others.ShowAlarmHint);

    // InRecord is memory only, also when a text names it.
    DeviceOpState state;
    state.InRecord = true;
    // The text says false while the field holds true, so reading the key would show.
    decode(QStringLiteral(R"({"InRecord":false,"PreviewWindowId":12,"inpreview":true})"), state);
    EXPECT_TRUE(state.InRecord);
    EXPECT_TRUE(state.InPreview);
    EXPECT_EQ(state.PreviewWindowId, 12);
}

TEST(ConfigCodecDecode, DisksJoinTheMap)
{
    RecordDiskConfig disk;
    disk.Disks.insert(QStringLiteral("E:/"), true);
    disk.Disks.insert(QStringLiteral("C:/"), true);
    // An element counts only if it is an object with a non-empty string as DiskName, so the empty,
    // missing and numeric names, the 3 and the bare "D:/" are skipped. D:/ still gets in through
    // the object after it, whose key is in lower case.
    EXPECT_TRUE(decode(QStringLiteral(R"({"CurDisk":"C:/","Disks":[)"
                                      R"({"DiskName":"C:/","Enable":true},{"DiskName":"C:/","Enable":false},)"
                                      R"({"DiskName":"","Enable":true},{"Enable":true},{"DiskName":7,"Enable":true},)"
                                      R"(3,"D:/",{"diskname":"D:/"},{"DiskName":"F:/","Enable":1}]})"),
                       disk));
    QMap<QString, bool> expected;
    expected.insert(QStringLiteral("C:/"), false);  // the later element wins
    expected.insert(QStringLiteral("D:/"), false);  // Enable missing
    expected.insert(QStringLiteral("E:/"), true);   // not in the text: stays
    expected.insert(QStringLiteral("F:/"), false);  // Enable not true
    EXPECT_EQ(disk.Disks, expected);
    EXPECT_EQ(disk.CurDisk, QStringLiteral("C:/"));

    // Disks has to be an array. A single object in its place adds nothing, so G:/ does not appear,
    // and the entries already in the map stay.
    EXPECT_TRUE(decode(QStringLiteral(R"({"Disks":{"DiskName":"G:/"}})"), disk));
    EXPECT_EQ(disk.Disks, expected);
}

TEST(ConfigCodecDecode, TimeSpansAppend)
{
    // A span needs both keys, whatever their values: on Friday the elements with only Begin or
    // only End and the bare 7 are dropped, and the one with "x" and null becomes 0 to 0. A day
    // that is no array adds nothing.
    const QString text = QStringLiteral(
        R"({"Monday":[{"Begin":0,"End":60},{"Begin":-3.7,"End":1e12}],"tuesday":[{"begin":5,"END":6}],)"
        R"("Friday":[{"Begin":1},{"End":2},7,{"Begin":"x","End":null}],"Sunday":"none"})");
    RecordTimeConfig week;
    EXPECT_TRUE(decode(text, week));
    const QList<RecordTimeSpan> monday = {{0, 60}, {-3, INT_MAX}};
    EXPECT_EQ(week.Monday, monday);
    // The extra parentheses keep the template and brace list together as one macro argument.
    EXPECT_EQ(week.Tuesday, (QList<RecordTimeSpan>{{5, 6}}));
    EXPECT_EQ(week.Friday, (QList<RecordTimeSpan>{{0, 0}}));  // both keys present, neither a number
    EXPECT_TRUE(week.Sunday.isEmpty());

    // Decoding into a record that already has spans doubles them: Monday goes from two to four. A
    // caller that wants to replace the week must start from a fresh record.
    EXPECT_TRUE(decode(text, week));
    EXPECT_EQ(week.Monday, monday + monday);
    EXPECT_EQ(week.Tuesday.size(), 2);
    EXPECT_EQ(week.Friday.size(), 2);
}

// ---- encode, decode, encode ----

namespace {

// All values come from one engine, so the order of the calls decides what each one gets, and
// adding a draw changes everything drawn after it. The same seed repeats the same values with the
// same standard library; the distributions may differ between libraries.
class RandomRecords
{
public:
    explicit RandomRecords(unsigned seed) : engine(seed) {}

    int number()
    {
        // A quarter of the draws are the int limits, a quarter are from -1000 to 1999, and half
        // come from the full range. The cast comes before the subtraction because an unsigned 5 -
        // 1000 would wrap.
        switch (pick(4)) {
        case 0: return pick(2) ? INT_MAX : INT_MIN;
        case 1: return int(pick(3000)) - 1000;
        default: return std::uniform_int_distribution<int>(INT_MIN, INT_MAX)(engine);
        }
    }
    bool flag() { return pick(2) == 1; }

    // Any code point but NUL and lone surrogates: ASCII with the characters
    // JSON must escape, other BMP text and characters beyond it.
    QString text()
    {
        QString out;
        // From 0 to 11 characters, so empty texts occur too.
        const int length = int(pick(12));
        for (int i = 0; i < length; ++i) {
            char32_t c = 0;
            switch (pick(4)) {
            case 0: c = char32_t(1 + pick(127)); break;
            // The literal holds eight characters, so pick(8) cannot reach its terminating NUL.
            case 1: c = U"\"\\/\b\f\n\r\t"[pick(8)]; break;
            // Runs from U+0080 to U+D7FF and stops just below the surrogates.
            case 2: c = char32_t(0x80 + pick(0xD800 - 0x80)); break;
            // Runs from U+10000 to U+10FFFF, the last code point; fromUcs4 turns each of these
            // into a surrogate pair.
            default: c = char32_t(0x10000 + pick(0x100000)); break;
            }
            out += QString::fromUcs4(&c, 1);
        }
        return out;
    }

    // Gives 0 to n - 1. n must be at least 1, because for 0 the upper bound wraps to the largest
    // unsigned value.
    unsigned pick(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(engine); }

private:
    std::mt19937 engine;
};

// Encodes, decodes into a fresh record, encodes again: the same bytes, and
// the same record.
template <class Record>
void expectStable(const Record &record, int seed)
{
    QString first;
    ASSERT_TRUE(encode(record, first));
    // Has to be fresh: spans are appended and disks join the map, so a filled record would not
    // come back equal.
    Record back;
    EXPECT_TRUE(decode(first, back));
    QString second;
    ASSERT_TRUE(encode(back, second));
    EXPECT_EQ(first.toUtf8(), second.toUtf8()) << "seed " << seed;
    // Equal texts are not enough: a field that the encoder left out would be missing from both
    // texts, and only the comparison of the records shows the loss.
    EXPECT_TRUE(back == record) << "seed " << seed << ": " << first.toStdString();
}

}  // namespace

TEST(ConfigCodecRoundTrip, SeededRandomRecords)
{
    for (int seed = 1; seed <= 300; ++seed) {
        // A new generator for each seed, so a failing seed can be run alone and gives the same
        // records.
        RandomRecords r{unsigned(seed)};
        // Braces evaluate their items from left to right, unlike the arguments of a function call,
        // so each field gets the same draw in every build.
        expectStable(SystemBasicConfig{r.flag(), r.flag(), r.flag(), r.flag(), r.flag(), r.flag()}, seed);
        expectStable(SystemPathConfig{r.text(), r.text(), r.text()}, seed);
        expectStable(SystemTimeConfig{r.number(), r.number(), r.number()}, seed);
        expectStable(SystemSyncTimeConfig{r.flag(), r.number(), r.number()}, seed);
        expectStable(SystemOthersConfig{r.flag(), r.flag()}, seed);
        expectStable(BackupGlobalVideo{r.text(), r.number()}, seed);
        expectStable(BackupGlobalOperation{r.flag()}, seed);
        expectStable(PatrolPara{r.number(), r.text()}, seed);
        expectStable(RecordScheduleOthers{r.flag()}, seed);
        expectStable(RecordFileConfig{r.number(), r.number(), r.flag()}, seed);
        expectStable(DeviceAdvanced{r.number(), r.number(), r.number(), r.number(), r.number(), r.number(),
                                    r.number(), r.number()},
                     seed);
        // InRecord is fixed at false because it is not written to the text; a random true would be
        // lost on the way back.
        expectStable(DeviceOpState{r.flag(), false, r.flag(), r.number(), r.number()}, seed);

        RecordDiskConfig disk{r.number(), r.text(), {}};
        // pick runs once, as the start value, and gives 0 to 4 disks.
        for (unsigned i = r.pick(5); i > 0; --i) {
            const QString name = r.text();
            // The decoder skips disks without a name, so an empty one would not survive the round
            // trip.
            if (!name.isEmpty()) {
                disk.Disks.insert(name, r.flag());
            }
        }
        expectStable(disk, seed);

        RecordTimeConfig week;
        // The list holds pointers so that the spans are added to week itself and not to copies of
        // its days.
        for (QList<RecordTimeSpan> *day : {&week.Monday, &week.Tuesday, &week.Wednesday, &week.Thursday,
                                           &week.Friday, &week.Saturday, &week.Sunday}) {
            for (unsigned i = r.pick(4); i > 0; --i) {
                // Begin may be larger than End: the codec stores spans as they are and does not
                // check their order.
                day->append(RecordTimeSpan{r.number(), r.number()});
            }
        }
        expectStable(week, seed);

        // The state hint reads back through its two-record decoder.
        const SystemStateHintConfig hint{r.number()};
        QString first;
        ASSERT_TRUE(encode(hint, first));
        SystemStateHintConfig hintBack;
        SystemOthersConfig others;
        decode(first, hintBack, others);
        QString second;
        encode(hintBack, second);
        EXPECT_EQ(first, second) << "seed " << seed;
        EXPECT_EQ(hintBack.HintPosition, hint.HintPosition);
        // The field starts as true, and the hint's text has no such key, so the decoder must have
        // set it to false.
        EXPECT_FALSE(others.ShowAlarmHint);
    }
}
