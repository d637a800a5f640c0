/*
 * Works out the centred position from the window's present size, checks it against the screen, and
 * moves the window before showing it.
 */
#include "ui/center_window.h"

void CenterWindow(platform::WindowHandle window, bool show) {
  const platform::Rect outer = platform::WindowRect(window);
  const int width = outer.right - outer.left;
  const int height = outer.bottom - outer.top;
  const int screen_width = platform::ScreenWidth();
  const int screen_height = platform::ScreenHeight();

  platform::WindowHandle parent = platform::ParentOf(window);
  const platform::Rect area =
      parent != nullptr ? platform::ClientRectOnScreen(parent) : platform::Rect{0, 0, screen_width, screen_height};
  int x = area.left + (area.right - area.left) / 2 - width / 2;
  int y = area.top + (area.bottom - area.top) / 2 - height / 2;
  // One edge off the screen recentres both axes: width 400 over a client area from 0 to 200 gives
  // x = -100, and on a 1024-wide screen x becomes 312.
  if (x < 0 || y < 0 || x + width > screen_width || y + height > screen_height) {
    x = (screen_width - width) / 2;
    y = (screen_height - height) / 2;
  }
  platform::MoveWindow(window, x, y, width, height, false);
  if (show) {
    platform::ShowWindow(window, true);
    platform::UpdateWindow(window);
  }
}
