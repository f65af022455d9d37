/*
 * Looks for a top-level window, first by exact class and title, then by substring of class name or
 * title over the enumerated windows, and activates the first match.
 */
#include "runtime/app_activate.h"

#include <string>

#include "platform/desktop/desktop.h"

namespace hul::console {

namespace {

constexpr size_t kMaxWindowText = 600;

// Always true, so a match counts as success whatever the window calls do.
bool Activate(win::HWND window) {
    win::SendSysCommand(window, win::SC_HOTKEY);
    win::SendSysCommand(window, win::SC_RESTORE);
    win::ShowWindow(window, win::SW_SHOW);
    win::SetForegroundWindow(window);
    win::SetFocus(window);
    return true;
}

} // namespace

bool AppActivate(const char16_t* title, const char16_t* className) {
    if (win::HWND window = win::FindWindow(className, title))
        return Activate(window);
    // With both texts null the loop could match nothing, so a miss ends here.
    if (!title && !className)
        return false;
    for (win::HWND window : win::EnumWindows()) {
        // Within each window the class test comes before the title test; windows are taken in
        // enumeration order.
        if (className && win::GetClassName(window, kMaxWindowText).find(className) != std::u16string::npos)
            return Activate(window);
        if (title && win::GetWindowText(window, kMaxWindowText).find(title) != std::u16string::npos)
            return Activate(window);
    }
    return false;
}

} // namespace hul::console
