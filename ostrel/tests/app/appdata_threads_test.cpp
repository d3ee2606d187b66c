// ctest-labels: tsan
// Workers copy the shared records out while the GUI thread replaces them: no
// reader ever sees a half-written record.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "app/appdata.h"

TEST(AppDataThreads, ReadersSeeWholeRecords)
{
    constexpr int kWrites = 2000;
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    SystemConfig start;
    start.time.SaveInterval = start.time.PatrolInterval;
    start.path.RecordPath = QString::number(start.time.PatrolInterval);
    AppData::setSystemConfig(start);
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&] {
            while (!done.load()) {
                // Every write keeps these fields in step; a torn copy breaks it.
                const SystemConfig config = AppData::systemConfig();
                if (config.time.PatrolInterval != config.time.SaveInterval ||
                    config.path.RecordPath != QString::number(config.time.PatrolInterval)) {
                    ++torn;
                }
                const LocalUser user = AppData::localUser();
                if (user.UserName != user.Password) {
                    ++torn;
                }
                const PlatformUser account = AppData::platformUser();
                if (account.UserName != account.LoginRsp.accessToken ||
                    account.Region.CountryNum != account.LoginRsp.expiresAt) {
                    ++torn;
                }
                if (AppData::reconnectInterval() < 0 || AppData::LoginMethod.load() < 0) {
                    ++torn;
                }
            }
        });
    }
    std::thread writer([&] {
        for (int i = 0; i < kWrites; ++i) {
            SystemConfig config;
            config.time.PatrolInterval = i;
            config.time.SaveInterval = i;
            config.path.RecordPath = QString::number(i);
            AppData::setSystemConfig(config);
            LocalUser user;
            user.UserName = QStringLiteral("user%1").arg(i);
            user.Password = user.UserName;
            AppData::setLocalUser(user);
            PlatformUser account;
            account.UserName = QStringLiteral("cloud%1").arg(i);
            account.LoginRsp.accessToken = account.UserName;
            account.LoginRsp.expiresAt = i;
            account.Region.CountryNum = i;
            AppData::setPlatformUser(account);
            AppData::LoginMethod = i % 2;
        }
        done = true;
    });
    writer.join();
    for (auto &reader : readers) {
        reader.join();
    }
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(AppData::systemConfig().time.PatrolInterval, kWrites - 1);
    EXPECT_EQ(AppData::platformUser().Region.CountryNum, kWrites - 1);
    AppData::setSystemConfig(SystemConfig());
    AppData::setLocalUser(LocalUser());
    AppData::setPlatformUser(PlatformUser());
    AppData::LoginMethod = 0;
}
