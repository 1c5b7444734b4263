#include "app/shell/run_shell.hpp"

namespace morvale {

std::expected<void, std::string> run_shell(int, char**) {
  return std::unexpected(std::string("the window is not built yet"));
}

}  // namespace morvale
