#include "ostrel/startuptask.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "ostrel/desktopexec.h"

namespace ostrel::autostart {

namespace fs = std::filesystem;

namespace {

std::string absoluteEnv(const char *name)
{
    const char *value = std::getenv(name);
    return value && value[0] == '/' ? std::string(value) : std::string();
}

std::string configHome()
{
    const std::string xdg = absoluteEnv("XDG_CONFIG_HOME");
    if (!xdg.empty()) {
        return xdg;
    }
    const std::string home = absoluteEnv("HOME");
    return home.empty() ? std::string() : home + "/.config";
}

}  // namespace

StartupTask::StartupTask(std::string name) : name(std::move(name)) {}

std::string StartupTask::entryPath() const
{
    const std::string base = configHome();
    return base.empty() ? std::string() : base + "/autostart/" + name + "_StartupTask.desktop";
}

bool StartupTask::exists() const
{
    const std::string path = entryPath();
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

bool StartupTask::create(const std::string &program)
{
    lastError.clear();
    const std::string path = entryPath();
    if (path.empty()) {
        lastError = "neither XDG_CONFIG_HOME nor HOME is an absolute folder";
        return false;
    }
    const fs::path folder = fs::path(path).parent_path();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        lastError = folder.string() + ": " + ec.message();
        return false;
    }
    // Written beside the entry and renamed over it, so a reader at logon
    // never sees half an entry.
    const std::string temp = path + ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << "[Desktop Entry]\n"
            << "Type=Application\n"
            << "Name=" << name << "\n"
            << "Exec=" << execValueFor(program) << "\n"
            << "Terminal=false\n";
        out.close();
        if (!out) {
            lastError = temp + ": " + std::strerror(errno);
            std::remove(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        lastError = path + ": " + std::strerror(errno);
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

bool StartupTask::remove()
{
    lastError.clear();
    const std::string path = entryPath();
    if (path.empty()) {
        return true;
    }
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        lastError = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace ostrel::autostart
