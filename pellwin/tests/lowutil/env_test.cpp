// The environment settings are read once per process, so every case runs
// the probe program in a child with an environment of its own.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace {

const char* const kControlled[] = {"debug_ids",     "ignore_mcs", "ignore_mc", "cscfg_ignoremc", "ignore_logmcs",
                                   "max_conn",      "max_idle",   "probe_list", "probe_int"};

// Runs the probe with the sanitizer and other settings of this process, the
// controlled names replaced by `vars`; returns its lines as a map.
std::map<std::string, std::string> probe(const std::map<std::string, std::string>& vars) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        bool controlled = false;
        for (const char* name : kControlled)
            if (entry.rfind(std::string(name) + "=", 0) == 0) controlled = true;
        if (!controlled) env.push_back(entry);
    }
    for (const auto& [k, v] : vars) env.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    char path[] = LOWUTIL_ENV_PROBE;
    char* argv[] = {path, nullptr};
    pid_t pid = 0;
    int rc = posix_spawn(&pid, path, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    EXPECT_EQ(rc, 0) << "cannot start " << path;
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    if (rc == 0) waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;

    std::map<std::string, std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1) {
        std::string line = out.substr(start, nl - start);
        size_t eq = line.find('=');
        lines[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return lines;
}

struct Case {
    const char* name;
    std::map<std::string, std::string> vars;
    const char* key;
    const char* want;
};

TEST(LowutilEnv, SettingsReadOnceWithTheirFloors) {
    const Case cases[] = {
        {"debug ids keep 7 characters and more", {{"debug_ids", "abc,abcdefg,abcdefgh"}}, "debug_ids",
         "2:abcdefg|abcdefgh"},
        {"debug ids unset", {}, "debug_ids", "0:"},
        {"max_conn below the floor", {{"max_conn", "5"}}, "max_conn", "20"},
        {"max_conn above the floor", {{"max_conn", "50"}}, "max_conn", "50"},
        {"max_conn not a number", {{"max_conn", "abc"}}, "max_conn", "20"},
        {"max_conn unset", {}, "max_conn", "20"},
        {"max_idle unset", {}, "max_idle", "5"},
        {"max_idle above the floor", {{"max_idle", "+9"}}, "max_idle", "9"},
        {"max_idle trailing text", {{"max_idle", "9s"}}, "max_idle", "5"},
        {"ignore_mcs then ignore_mc", {{"ignore_mcs", "a,b"}, {"ignore_mc", "c"}}, "ignore_mcs", "3:a|b|c"},
        {"ignore_mc empty still appended", {{"ignore_mcs", "a"}}, "ignore_mcs", "2:a|"},
        {"cscfg_ignoremc unset gives one empty entry", {}, "cscfg_ignoremc", "1:"},
        {"ignore_logmcs", {{"ignore_logmcs", "x,y"}}, "ignore_logmcs", "2:x|y"},
        {"string array unset", {}, "array", "0:"},
        {"string array empty", {{"probe_list", ""}}, "array", "0:"},
        {"string array with an empty middle", {{"probe_list", "a,,b"}}, "array", "3:a||b"},
        {"ignoremc list unset", {}, "ignoremc", "1:"},
        {"env int negative", {{"probe_int", "-12"}}, "int", "-12"},
        {"env int with a doubled sign", {{"probe_int", "+-1"}}, "int", "0"},
        {"env int past 64 bits", {{"probe_int", "99999999999999999999"}}, "int", "0"},
    };
    for (const Case& c : cases) {
        auto lines = probe(c.vars);
        EXPECT_EQ(lines[c.key], c.want) << c.name;
    }
}

}  // namespace
