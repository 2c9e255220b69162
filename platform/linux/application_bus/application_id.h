#pragma once

// The program's name on the session bus: the application id its desktop entry is named after,
// and the object path made from it, where the desktop's launchers and key bindings reach it.
namespace platform::linux_desktop {

inline constexpr const char* applicationId = "org.tavelin.Tavelin";
inline constexpr const char* applicationObjectPath = "/org/tavelin/Tavelin";
inline constexpr const char* applicationInterface = "org.freedesktop.Application";

}  // namespace platform::linux_desktop
