/*
 * Shrinks a window's size and its minimum size to the available extent, one dimension at a time;
 * an available extent of zero or less leaves the wanted value unchanged.
 */
#include "app/shell/window_fit.hpp"

#include <algorithm>

namespace morvale::app {

namespace {

int fitted(int wanted, int available) {
  return available > 0 ? std::min(wanted, available) : wanted;
}

}  // namespace

WindowSizes fit_window(Extent wanted, Extent minimum, Extent available) {
  return WindowSizes{
      .size = {fitted(wanted.width, available.width), fitted(wanted.height, available.height)},
      .minimum = {fitted(minimum.width, available.width),
                  fitted(minimum.height, available.height)}};
}

}  // namespace morvale::app
