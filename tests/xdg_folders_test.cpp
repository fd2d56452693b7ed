// The user's folders by the XDG base directory rules: the program's cache,
// configuration and state folders from their variables, else from the home
// folder, which comes from HOME, else from the password database.
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <string>

#include "kernel/paths.h"

namespace {

// The variables the folders read, set (or, for a null value, unset) for
// the scope, and put back as they were at its end.
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(const std::map<std::string, const char*>& values) {
    for (const auto& [name, value] : values) {
      const char* old = getenv(name.c_str());
      saved_.emplace(name, old ? std::optional<std::string>(old) : std::nullopt);
      if (value)
        setenv(name.c_str(), value, 1);
      else
        unsetenv(name.c_str());
    }
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// The home folder the password database gives the user running the test.
std::string DatabaseHome() {
  const struct passwd* entry = getpwuid(getuid());
  return entry && entry->pw_dir ? entry->pw_dir : "";
}

TEST(XdgFolders, EachFolderComesFromItsVariableElseFromHome) {
  struct Case {
    const char* name;
    const char* home;    // HOME; null unset
    const char* config;  // XDG_CONFIG_HOME
    const char* cache;   // XDG_CACHE_HOME
    const char* state;   // XDG_STATE_HOME
    std::string configFolder, cacheFolder, stateFolder;
  };
  const std::string database = DatabaseHome();
  ASSERT_FALSE(database.empty()) << "the test's user has no home folder in the password database";
  const Case cases[] = {
      {"the variables", "/home/u", "/x/config", "/x/cache", "/x/state", "/x/config", "/x/cache/tarnel",
       "/x/state/tarnel"},
      {"unset: the defaults under HOME", "/home/u", nullptr, nullptr, nullptr, "/home/u/.config",
       "/home/u/.cache/tarnel", "/home/u/.local/state/tarnel"},
      {"empty: the defaults", "/home/u", "", "", "", "/home/u/.config", "/home/u/.cache/tarnel",
       "/home/u/.local/state/tarnel"},
      {"relative: ignored", "/home/u", "x/config", "./cache", "state", "/home/u/.config",
       "/home/u/.cache/tarnel", "/home/u/.local/state/tarnel"},
      {"one variable of three", "/home/u", nullptr, "/x/cache", nullptr, "/home/u/.config", "/x/cache/tarnel",
       "/home/u/.local/state/tarnel"},
      {"no HOME: the password database's home", nullptr, nullptr, nullptr, nullptr, database + "/.config",
       database + "/.cache/tarnel", database + "/.local/state/tarnel"},
      {"a relative HOME: the password database's home", "home/u", nullptr, nullptr, nullptr,
       database + "/.config", database + "/.cache/tarnel", database + "/.local/state/tarnel"},
      {"no HOME, the variables", nullptr, "/x/config", "/x/cache", "/x/state", "/x/config", "/x/cache/tarnel",
       "/x/state/tarnel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnvironment environment({{"HOME", c.home},
                                   {"XDG_CONFIG_HOME", c.config},
                                   {"XDG_CACHE_HOME", c.cache},
                                   {"XDG_STATE_HOME", c.state}});
    EXPECT_EQ(kernel::ConfigFolder(), c.configFolder);
    EXPECT_EQ(kernel::CacheFolder(), c.cacheFolder);
    EXPECT_EQ(kernel::StateFolder(), c.stateFolder);
  }
}

// The data folder, which the font cache's stamps follow as fontconfig
// reads it, keeps the same rules.
TEST(XdgFolders, TheDataFolderKeepsTheRules) {
  {
    ScopedEnvironment environment({{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/x/data"}});
    EXPECT_EQ(kernel::XdgBaseFolder(kernel::XdgBase::kData), "/x/data");
  }
  ScopedEnvironment environment({{"HOME", "/home/u"}, {"XDG_DATA_HOME", "data"}});
  EXPECT_EQ(kernel::XdgBaseFolder(kernel::XdgBase::kData), "/home/u/.local/share");
  EXPECT_EQ(kernel::HomeFolder(), "/home/u");
}

}  // namespace
