#pragma once
// The window's opening size on a screen that may be smaller than the window wants.

namespace morvale::app {

struct Extent {
  int width = 0;
  int height = 0;
  bool operator==(const Extent&) const = default;
};

struct WindowSizes {
  Extent size;     // the inner size the window opens at
  Extent minimum;  // the smallest inner size it may be given
  bool operator==(const WindowSizes&) const = default;
};

// Each side is the wanted one, at most the available one; the minimum likewise holds where it
// fits. An available side of 0 or less (no screen known) leaves the wanted sizes as they are.
WindowSizes fit_window(Extent wanted, Extent minimum, Extent available);

}  // namespace morvale::app
