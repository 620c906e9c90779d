// Where the user's files go: the XDG rules for data, HOME for configuration, the working folder
// without a home.
#include "files/user_dirs.hpp"
#include "tests/test_support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace {

// Sets (or, with nullopt, unsets) a variable for the test's lifetime.
class EnvScope {
public:
    // The old value is copied into a string because the pointer from getenv may stop being valid
    // once setenv or unsetenv runs. A variable that was not set leaves old_ empty, which is kept
    // apart from one set to an empty text.
    EnvScope(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    // An empty old_ means the variable did not exist before, so it is removed again rather than
    // set to an empty text.
    ~EnvScope() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the callers here pass
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(UserDirs, DataFollowsTheXdgRulesAndConfigurationTheHome) {
    const ScratchDir dir;
    // The home is the scratch folder, so the folders created by the calls below disappear with it.
    const std::string home = dir.path().string();
    const std::string xdg = home + "/xdg";
    struct Case {
        const char* what;
        std::optional<std::string> home, xdg_data;
        std::string data, config;
    };
    const Case cases[] = {
        {"XDG_DATA_HOME set", home, xdg, xdg + "/sorvena/f", home + "/.config/sorvena/f"},
        {"XDG_DATA_HOME unset", home, std::nullopt, home + "/.local/share/sorvena/f",
         home + "/.config/sorvena/f"},
        {"a relative XDG_DATA_HOME is ignored", home, std::string("rel"),
         home + "/.local/share/sorvena/f", home + "/.config/sorvena/f"},
        {"no home", std::nullopt, std::nullopt, "./fallback", "./fallback"},
        {"no home, XDG_DATA_HOME set", std::nullopt, xdg, xdg + "/sorvena/f", "./fallback"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both scopes live for one pass of the loop, so each case starts from the process's real
        // environment and the next one inherits nothing from it.
        const EnvScope home_scope("HOME", c.home);
        const EnvScope xdg_scope("XDG_DATA_HOME", c.xdg_data);
        const std::string data = user_data_file("f", "./fallback");
        const std::string config = user_config_file("f", "./fallback");
        EXPECT_EQ(data, c.data);
        EXPECT_EQ(config, c.config);
        // The folders are made, so the file can be written at once.
        for (const std::string& path : {data, config}) {
            // The fallback is returned as it stands, and its parent is the working folder, which
            // exists anyway, so there is nothing to check.
            if (path != "./fallback") {
                EXPECT_TRUE(
                    std::filesystem::is_directory(std::filesystem::path(path).parent_path()));
            }
        }
    }
}

} // namespace
