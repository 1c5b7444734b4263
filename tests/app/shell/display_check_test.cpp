// Which platform plugins Qt will try, read from QT_QPA_PLATFORM as Qt reads it.
#include "app/shell/display_check.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvale::app {
namespace {

TEST(DisplayCheck, PlatformsComeFromTheVariableInItsOrderWithoutOptions) {
  const struct {
    const char* value;
    std::vector<std::string> platforms;
  } cases[] = {
      {"", {"xcb"}},  // this Qt's default on Linux
      {"xcb", {"xcb"}},
      {"wayland;xcb", {"wayland", "xcb"}},
      {"wayland-egl", {"wayland-egl"}},
      {"offscreen", {"offscreen"}},
      {"xcb:display=:3", {"xcb"}},
      {"vnc:size=800x600;xcb", {"vnc", "xcb"}},
      {";;", {"xcb"}},
      {"wayland;", {"wayland"}},
  };
  for (const auto& c : cases) EXPECT_EQ(platforms_to_try(c.value), c.platforms) << c.value;
}

}  // namespace
}  // namespace morvale::app