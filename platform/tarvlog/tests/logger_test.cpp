// Routing by category, levels, the message forms, the clock, ownership and
// concurrent writers.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tarvlog/captureappender.h"
#include "tarvlog/logger.h"

namespace {

QDateTime fixed() { return QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5, 6)); }

// File, line and function recorded here are those of this helper, not of the calling test, so
// tests that check a line number build the message themselves. A null category is allowed and
// stands for none.
void say(Logger& logger, const char* category, const QString& text, Logger::LogLevel level = Logger::Info) {
    CuteMessageLogger(&logger, level, __FILE__, __LINE__, Q_FUNC_INFO, category).write(text);
}

// A category that has its own appender goes there and not to the general one. A null category, an
// empty one, and one without an appender, such as "ota", all fall to the general appender.
TEST(Logger, CategoryAppendersReceiveOnlyTheirCategory) {
    Logger logger;
    // The logger owns what is registered, so these raw pointers stay usable as long as it lives
    // and are not deleted here.
    auto* general = new CaptureAppender;
    auto* cordan = new CaptureAppender;
    auto* meltr = new CaptureAppender;
    logger.registerAppender(general);
    logger.registerCategoryAppender("cordan", cordan);
    logger.registerCategoryAppender("meltr", meltr);

    say(logger, "cordan", "c1");
    say(logger, "meltr", "m1");
    say(logger, nullptr, "plain");
    say(logger, "", "empty category");
    say(logger, "ota", "no own appender");

    EXPECT_EQ(cordan->messages(), QStringList({"c1"}));
    EXPECT_EQ(meltr->messages(), QStringList({"m1"}));
    EXPECT_EQ(general->messages(), QStringList({"plain", "empty category", "no own appender"}));
}

// The same object sits in three registrations, yet "a" must appear once. The message "b" has no
// category and arrives by the general registration.
TEST(Logger, OneAppenderForCategoryAndGeneralWritesEachMessageOnce) {
    Logger logger;
    auto* file = new CaptureAppender;
    logger.registerCategoryAppender("cordan", file);
    logger.registerCategoryAppender("cordan", file);  // twice on purpose
    logger.registerAppender(file);
    say(logger, "cordan", "a");
    say(logger, nullptr, "b");
    EXPECT_EQ(file->messages(), QStringList({"a", "b"}));
}

// The threshold includes its own level: at Info, four of the six levels pass. An appender whose
// level was not set receives all six, Trace included.
TEST(Logger, DetailsLevelDropsLowerLevels) {
    Logger logger;
    auto* info = new CaptureAppender;
    info->setDetailsLevel(Logger::Info);
    auto* all = new CaptureAppender;
    logger.registerAppender(info);
    logger.registerAppender(all);
    // Each message carries its level's name as text, so the captured list shows directly which
    // levels got through.
    for (int l = Logger::Trace; l <= Logger::Fatal; ++l)
        say(logger, nullptr, Logger::levelToString(Logger::LogLevel(l)), Logger::LogLevel(l));
    EXPECT_EQ(info->messages(), QStringList({"Info", "Warning", "Error", "Fatal"}));
    EXPECT_EQ(all->messages().size(), 6);
    // The level can also be given by name, here in lower case.
    info->setDetailsLevel("error");
    EXPECT_EQ(info->detailsLevel(), Logger::Error);
}

TEST(Logger, MessageForms) {
    Logger logger;
    auto* cap = new CaptureAppender;
    logger.registerAppender(cap);
    int x = 42;
    {
        // Streamed items are joined by one space, strings and byte arrays appear without quotes,
        // and a bool is written as a word.
        CuteMessageLogger(&logger, Logger::Info, "f.cpp", 1, "fn", "cordan").write()
            << "(dvastt)" << QString("index=%1, size=%2").arg(5).arg(2) << x << QByteArray("raw") << true;
    }
    // This form takes a printf format; the null pointer is expected as 0x0.
    CuteMessageLogger(&logger, Logger::Info, "f.cpp", 2, "fn").write("%s --> %d %p", "10.0.0.1", 7, static_cast<void*>(nullptr));
    CuteMessageLogger(&logger, Logger::Info, "f.cpp", 3, "fn").write(QStringLiteral("as text"));
    // The space that ends the text belongs to the message and must survive, while no joining space
    // may be added after the last item.
    CuteMessageLogger(&logger, Logger::Info, "f.cpp", 4, "fn").write() << "ends with space ";
    CuteMessageLogger unused(&logger, Logger::Info, "f.cpp", 5, "fn");  // never written: no line

    const QStringList m = cap->messages();
    // A wrong count ends the test here, before m[0] to m[3] are indexed.
    ASSERT_EQ(m.size(), 4);
    EXPECT_EQ(m[0], "(dvastt) index=5, size=2 42 raw true");
    EXPECT_EQ(m[1], "10.0.0.1 --> 7 0x0");
    EXPECT_EQ(m[2], "as text");
    EXPECT_EQ(m[3], "ends with space ");
    EXPECT_EQ(cap->lines()[0].category, "cordan");
    EXPECT_EQ(cap->lines()[1].line, 2);
}

TEST(Logger, ClockIsInjectable) {
    Logger logger;
    auto* cap = new CaptureAppender;
    cap->setFormat("%{time}{yyyy-MM-dd HH:mm:ss.zzz} %{message}");
    logger.registerAppender(cap);
    // The clock is any callable that returns a QDateTime; the appender's time text then comes from
    // it and not from the system.
    logger.setClock(fixed);
    say(logger, nullptr, "stamped");
    EXPECT_EQ(cap->lines().at(0).text, "2030-01-02 03:04:05.006 stamped");
    // An empty function restores the system clock. The check after it allows under five seconds,
    // because the two times are read one after the other.
    logger.setClock({});
    EXPECT_LT(qAbs(logger.now().secsTo(QDateTime::currentDateTime())), 5);
}

// The destruction count lives outside the object, by reference, so that it can still be read once
// the appender is gone.
class CountingAppender : public AbstractAppender {
public:
    explicit CountingAppender(std::atomic<int>& destroyed) : destroyed_(destroyed) {}
    ~CountingAppender() override { ++destroyed_; }
    int written = 0;

protected:
    void append(const QDateTime&, Logger::LogLevel, const char*, int, const char*, const QString&,
                const QString&) override {
        ++written;
    }

private:
    std::atomic<int>& destroyed_;
};

// "one" reaches both appenders and "two" only the one still registered, which gives 1 for the
// removed appender and 2 for the kept one.
TEST(Logger, OwnsRegisteredAppendersAndHandsBackRemovedOnes) {
    std::atomic<int> destroyed{0};
    auto* kept = new CountingAppender(destroyed);
    auto* removed = new CountingAppender(destroyed);
    {
        // The logger ends with this block, so the count read after it shows what its destructor
        // deleted. The written counts must be read inside, while the kept appender still exists.
        Logger logger;
        logger.registerAppender(kept);
        logger.registerCategoryAppender("main", kept);
        logger.registerCategoryAppender("main", removed);
        say(logger, "main", "one");
        // Removal hands ownership back: from here on the test must delete the appender itself.
        logger.removeAppender(removed);
        say(logger, "main", "two");
        EXPECT_EQ(removed->written, 1);
        EXPECT_EQ(kept->written, 2);
    }
    EXPECT_EQ(destroyed.load(), 1);  // kept, once, despite two registrations
    delete removed;
    EXPECT_EQ(destroyed.load(), 2);
}

TEST(Logger, GlobalMacrosAndScopedCapture) {
    // The capture works on the logger behind the global macros. Naming "cordan" makes it receive
    // that category along with the general messages.
    ScopedLogCapture capture({"cordan"});
    // The logging statement must stay on the very next line. Anything put between the two, even a
    // comment, makes the line check fail.
    const int line = __LINE__ + 1;
    LOG_CWARNING("cordan") << "(avpktque)" << "wait sem object err" << 3;
    LOG_INFO("plain %d", 1);
    LOG_ERROR() << "streamed";
    const auto lines = capture->lines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].message, "(avpktque) wait sem object err 3");
    EXPECT_EQ(lines[0].level, Logger::Warning);
    EXPECT_EQ(lines[0].category, "cordan");
    EXPECT_EQ(lines[0].line, line);
    EXPECT_EQ(lines[1].message, "plain 1");
    EXPECT_EQ(lines[2].level, Logger::Error);
    // The single matching line is a Warning, so it counts when Warning is asked for and not when
    // Error is.
    EXPECT_EQ(capture->count("sem object", Logger::Warning), 1);
    EXPECT_EQ(capture->count("sem object", Logger::Error), 0);
}

// The failed check writes a Fatal line and execution goes on to the next statement; the check that
// holds writes nothing. The text quotes the tested expression, so the variable's name is part of
// the expected message.
TEST(Logger, AFailedAssertionWritesOneFatalLineAndCarriesOn) {
    ScopedLogCapture capture;
    int* m_avQueue = nullptr;
    int value = 1;
    int* m_pCodec = &value;
    // As above, the failing assertion has to follow on the next line.
    const int line = __LINE__ + 1;
    LOG_ASSERT(m_avQueue);
    LOG_ASSERT(m_pCodec);
    const auto lines = capture->lines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].message, "ASSERT: \"m_avQueue\"");
    EXPECT_EQ(lines[0].level, Logger::Fatal);
    EXPECT_EQ(lines[0].line, line);
}

TEST(Logger, ConcurrentWritersLoseNothingAndKeepTheirOrder) {
    Logger logger;
    auto* cap = new CaptureAppender;
    logger.registerAppender(cap);
    // Writers alternate between "cordan" and no category, so their messages reach the appender by
    // two routes. Registering it for both lets the test check the order across them.
    logger.registerCategoryAppender("cordan", cap);
    constexpr int kThreads = 8;
    constexpr int kEach = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while threads start. The rest is
        // captured by reference, which holds since the threads are joined before those variables
        // end.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                CuteMessageLogger(&logger, Logger::Info, "f", i, "fn", (i & 1) ? "cordan" : nullptr).write()
                    << t << i;
        });
    }
    // Registration changes while writers run must be safe too.
    for (int i = 0; i < 50; ++i) {
        // No writer uses "meltr", so these appenders receive nothing; they only make the
        // registration lists change during the writes. Each is removed before it is deleted, or
        // the logger would keep a dangling pointer.
        auto* extra = new CaptureAppender;
        logger.registerCategoryAppender("meltr", extra);
        logger.removeAppender(extra);
        delete extra;
    }
    // Joining comes before the lines are read and before the vector is destroyed; destroying a
    // joinable std::thread ends the program.
    for (auto& th : threads) th.join();

    const auto lines = cap->lines();
    ASSERT_EQ(lines.size(), kThreads * kEach);
    // next[t] is the index expected next from thread t. Lines of different threads may mix freely,
    // but after "3 16" the next line that starts with 3 must be "3 17". With the total of 16000
    // this rules out lost, repeated and swapped lines.
    std::vector<int> next(kThreads, 0);
    for (const auto& l : lines) {
        const QStringList parts = l.message.split(' ');
        ASSERT_EQ(parts.size(), 2);
        const int t = parts[0].toInt();
        EXPECT_EQ(parts[1].toInt(), next[t]++);
    }
}

}  // namespace
