// The factory page through a whole agent: GET renders the installed
// "index.html" from the configured views folder when automatic rendering is
// on, and answers an empty 200 otherwise; POST does nothing; other methods
// 405; factory mode changes nothing, and a "views" folder in the working
// directory is never read.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "controller/httpc/factorypage.h"
#include "httpc_fixture.h"

namespace pellwin::httpc_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRoute = "/v3/factory/index";
// The Chinese text and the final newline show that the page is sent byte for byte.
constexpr const char* kPage = "<html><body>factory 工厂 page</body></html>\n";

// A folder of its own for the test's views, gone at the end.
struct Folder {
    Folder() {
        // mkdtemp writes the generated name into this array, so it cannot be a string literal. On
        // failure the path stays empty and the destructor removes nothing.
        char tmpl[] = "/tmp/pellwin-views-XXXXXX";
        path = ::mkdtemp(tmpl) ? tmpl : "";
    }
    ~Folder() {
        // The error code overload reports a failed removal here instead of throwing out of a
        // destructor.
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
    // The name may contain a subfolder, but that folder must already exist because a file stream
    // creates none. The temporary stream is closed at the end of the statement, so the text is on
    // disk when this returns.
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(path + "/" + name, std::ios::binary) << text;
    }
    std::string path;
};

testsupport::AgentOptions withPage(bool autorender, const std::string& views, bool factory = false) {
    testsupport::AgentOptions o;
    o.autorender = autorender;
    o.viewsDir = views;
    o.factory = factory;
    // The factory route is added by the test through this hook, with the real controller behind
    // it.
    o.moreRoutes = [](httpserver::Server& s) {
        s.Routes().Add(kRoute, httpserver::Make<controller::httpc::FactoryController>(), "FactoryController");
    };
    return o;
}

TEST(FactoryPage, RenderedFromTheViewsFolderWhenOn) {
    Folder views;
    views.write("index.html", kPage);
    // Both modes run the same checks on a new agent, so any difference that factory mode made
    // would fail the second pass.
    for (bool factory : {false, true}) {
        SCOPED_TRACE(factory ? "factory mode" : "normal mode");
        AgentUnderTest agent(withPage(true, views.path, factory));
        ASSERT_TRUE(agent.Started()) << agent.StartError();
        auto get = agent.Call("GET", kRoute);
        ASSERT_TRUE(get.ok()) << get.error().text();
        EXPECT_EQ(get.value().status, 200);
        EXPECT_EQ(get.value().Header("content-type"), "text/html; charset=utf-8");
        EXPECT_EQ(get.value().body, kPage);
        auto post = agent.Call("POST", kRoute, R"({"anything":1})");
        ASSERT_TRUE(post.ok());
        EXPECT_EQ(post.value().status, 200);
        EXPECT_EQ(post.value().body, "") << "POST renders nothing";
        auto put = agent.Call("PUT", kRoute, "x");
        ASSERT_TRUE(put.ok());
        EXPECT_EQ(put.value().status, 405);
        EXPECT_EQ(put.value().body, "Method Not Allowed");
    }
}

TEST(FactoryPage, EmptyWithoutATemplateOrWithRenderingOff) {
    Folder views;
    Folder empty;
    views.write("index.html", kPage);
    // Each row takes away one of the two things a page needs: the first has rendering on but no
    // index.html, the second has the file but rendering off. Both must answer 200 with an empty
    // body, not an error.
    const struct {
        const char* name;
        bool autorender;
        std::string folder;
    } cases[] = {{"no template", true, empty.path}, {"rendering off", false, views.path}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AgentUnderTest agent(withPage(c.autorender, c.folder));
        ASSERT_TRUE(agent.Started()) << agent.StartError();
        for (const char* method : {"GET", "POST"}) {
            auto a = agent.Call(method, kRoute);
            ASSERT_TRUE(a.ok());
            EXPECT_EQ(a.value().status, 200) << method;
            EXPECT_EQ(a.value().body, "") << method;
        }
    }
}

TEST(FactoryPage, AViewsFolderInTheWorkingDirectoryIsNotRead) {
    Folder cwd;
    // The subfolder is created first because write cannot create it.
    fs::create_directory(cwd.path + "/views");
    cwd.write("views/index.html", kPage);
    const fs::path before = fs::current_path();
    // The agent is started after the change, so a relative "views" would resolve to the folder
    // holding the page and the body would not be empty.
    fs::current_path(cwd.path);
    {
        // The empty folder name leaves the agent on its default. The inner block ends the agent
        // before the working directory is changed back.
        AgentUnderTest agent(withPage(true, ""));
        ASSERT_TRUE(agent.Started()) << agent.StartError();
        auto a = agent.Call("GET", kRoute);
        ASSERT_TRUE(a.ok());
        EXPECT_EQ(a.value().status, 200);
        EXPECT_EQ(a.value().body, "") << "the default views folder is under the program's, not the working one";
    }
    fs::current_path(before);
}

}  // namespace
}  // namespace pellwin::httpc_test
