// What programs we start see of our environment: everything but the secrets.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>

#include "platform/core/child_env.h"

namespace plr::core {
namespace {

TEST(ChildEnvironment, LeavesOutSecretsAndKeepsTheRest) {
  ::setenv("PLR_SMTP_PASSWORD", "hunter2", 1);
  ::setenv("plr_db_passwd", "x", 1);
  ::setenv("API_SECRET_KEY", "x", 1);
  ::setenv("PLR_CHILD_ENV_PLAIN", "kept=yes", 1);
  ChildEnvironment env;
  auto has = [&](const std::string& prefix) {
    // Only a match at position 0 counts, and the prefixes asked for include the '=', so a longer
    // name with the same start cannot pass for the one meant.
    return std::any_of(env.entries().begin(), env.entries().end(),
                       [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
  };
  EXPECT_FALSE(has("PLR_SMTP_PASSWORD="));
  EXPECT_FALSE(has("plr_db_passwd="));
  EXPECT_FALSE(has("API_SECRET_KEY="));
  // The value holds an '=' itself, so an entry cut at its second one would fail here.
  EXPECT_TRUE(has("PLR_CHILD_ENV_PLAIN=kept=yes"));
  char** p = env.data();
  // The array must end in a null pointer, as exec expects, and the pointers before it must number
  // the same as the entries.
  std::size_t n = 0;
  while (p[n] != nullptr) ++n;
  EXPECT_EQ(n, env.entries().size());
  EXPECT_FALSE(IsSecretVariable("PATH"));
  EXPECT_FALSE(IsSecretVariable("XDG_ACTIVATION_TOKEN"));
  for (const char* name : {"PLR_SMTP_PASSWORD", "plr_db_passwd", "API_SECRET_KEY", "PLR_CHILD_ENV_PLAIN"})
    ::unsetenv(name);
}

}  // namespace
}  // namespace plr::core
