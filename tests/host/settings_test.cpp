/*
 * Checks where host::defaultDataDir looks for a base folder: XDG_DATA_HOME first, then HOME, then
 * the account's entry in the password database, with an empty string when none of them serves.
 */
#include "host/settings.hpp"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {
// Sets or unsets an environment variable for one scope.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : name_(name) {
        // The old value is copied before the environment changes, because the pointer from getenv
        // may not stay valid after setenv or unsetenv.
        if (const char* v = std::getenv(name)) old_ = v;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~EnvVar() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
private:
    // Kept as a pointer, so the name must outlive the guard; string literals do.
    const char* name_;
    std::optional<std::string> old_;
};
}

TEST(Settings, TheDataFolderIsTheUsersOwnEvenWithoutHomeOrXdgDataHome) {
    {
        EnvVar xdg("XDG_DATA_HOME", "/x/data");
        EXPECT_EQ(host::defaultDataDir(), "/x/data/ride-module");
    }
    {
        EnvVar xdg("XDG_DATA_HOME", nullptr);
        EnvVar home("HOME", "/h/me");
        EXPECT_EQ(host::defaultDataDir(), "/h/me/.local/share/ride-module");
    }
    EnvVar xdg("XDG_DATA_HOME", nullptr);
    EnvVar home("HOME", nullptr);
    // Never the working folder: the account's home, or nothing (and the module refuses to start).
    const std::string dir = host::defaultDataDir();
    EXPECT_NE(dir.rfind("./", 0), 0u) << dir;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && std::string(pw->pw_dir) != "/")
        EXPECT_EQ(dir, std::string(pw->pw_dir) + "/.local/share/ride-module");
    else
        EXPECT_EQ(dir, "");
}
