// Bringing a top-level window to the front by title or class, as the key
// sender's {APPACTIVATE title} does. Texts are wide (16-bit code units);
// either may be null. Runs on the caller's thread and keeps no state; false
// when no window matches.
#pragma once

namespace hul::console {

// An exact match of class and title first (a null one matches any); then,
// unless both are null, the first window whose class name contains the
// class text or whose title contains the title text.
bool AppActivate(const char16_t* title, const char16_t* className);

} // namespace hul::console
