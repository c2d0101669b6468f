// Where the shell puts a dialog on a monitor: plain arithmetic, free of Win32
// types, so that the native tests check it.
#pragma once

namespace shell {

struct MonitorArea {
    int Left, Top, Right, Bottom;  // as the system gives a monitor's rectangle
};

struct Origin {
    int Left, Top;
    bool operator==(const Origin&) const = default;
};

// Centred across the monitor, with a third of the free height above the
// dialog and two thirds below it, as dialogs placed a third of the way down
// are; a dialog taller than the monitor starts at its top, never above it.
constexpr Origin ThirdOfTheWayDown(const MonitorArea& monitor, int width, int height) {
    int left = monitor.Left + (monitor.Right - monitor.Left - width) / 2;
    int top = monitor.Top + (monitor.Bottom - monitor.Top - height) / 3;
    return {left, top < monitor.Top ? monitor.Top : top};
}

}  // namespace shell
