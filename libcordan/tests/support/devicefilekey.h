#pragma once
// The run's device-file key for tests that make their own settings file: a
// fresh key written as device_file_key into a user-only settings file that
// OSTREL_SETTINGS_FILE names. Register it once per test program:
//     const auto* env = ::testing::AddGlobalTestEnvironment(new DeviceFileKeyEnvironment);
// Tests with fake Drevik cameras take the key of fake_drevik::GeneratedKeys.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <cstdlib>
#include <random>

class DeviceFileKeyEnvironment : public ::testing::Environment {
public:
    // The key of this run; empty before SetUp.
    static const QByteArray& key() { return key_(); }

    void SetUp() override {
        std::random_device rd;
        QByteArray& k = key_();
        k.resize(16);
        for (char& c : k) c = static_cast<char>(rd());
        ASSERT_TRUE(dir_.isValid());
        const QString path = dir_.path() + "/settings.conf";
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("# generated for this test run\ndevice_file_key = " + k.toHex() + "\n");
        f.close();
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
        ::setenv("OSTREL_SETTINGS_FILE", QFile::encodeName(path).constData(), 1);
    }

private:
    static QByteArray& key_() {
        static QByteArray k;
        return k;
    }
    QTemporaryDir dir_;
};
