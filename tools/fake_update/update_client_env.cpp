/*
 * Points the client's settings and cache at a temporary folder through environment variables, then
 * writes the settings on request. The constructor must run before the client reads those
 * variables, and configure before a test relies on the new settings. The variables belong to the
 * whole process, so two live objects would overwrite each other's.
 */
#include "update_client_env.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ostrel/settings.h"

namespace fake_update {

UpdateClientEnv::UpdateClientEnv() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/ostrel_update_XXXXXX";
    // On failure root_ stays empty, which ok() reports and the destructor uses to skip its
    // cleanup.
    if (!::mkdtemp(pattern.data())) return;
    root_ = pattern;
    {
        std::ofstream script(installer());
        script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << marker() << "'\n";
    }
    ::chmod(installer().c_str(), 0700);
    ::setenv("XDG_CACHE_HOME", (root_ + "/cache").c_str(), 1);
    ::setenv("OSTREL_SETTINGS_FILE", (root_ + "/settings.conf").c_str(), 1);
}

UpdateClientEnv::~UpdateClientEnv() {
    if (root_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
    ::unsetenv("OSTREL_SETTINGS_FILE");
    // Reloaded after the variable is gone, so the settings no longer come from the deleted folder.
    ostrel::settings::reloadGlobal();
}

bool UpdateClientEnv::configure(const std::string& serviceUrl, const std::string& keyHex, const std::string& caFile,
                                const std::string& installerPath) {
    const std::string path = root_ + "/settings.conf";
    {
        std::ofstream out(path, std::ios::trunc);
        out << "ota_service_url = " << serviceUrl << "\n";
        // An empty key leaves the setting out altogether instead of writing an empty value.
        if (!keyHex.empty()) out << "ota_manifest_key = " << keyHex << "\n";
        out << "ota_ca_file = " << caFile << "\n";
        out << "ota_installer = " << installerPath << "\n";
        if (!out) return false;
    }
    ::chmod(path.c_str(), 0600);
    ostrel::settings::reloadGlobal();
    return true;
}

}  // namespace fake_update
