#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/hotkeys.h"

// What a desktop backend provides to the platform's shared models, and what the shared models
// provide to the backend. Only platform/ includes this header.
namespace platform::backend {

// One desktop backend: the functions the shared models call. Each backend fills one table; the
// functions of dispatch.h belong to the backend's library besides.
struct DesktopBackend {
    // Dispatches events on the main thread until the loop is ended.
    void (*runEventLoop)();
    // Ends the process with `status` after the application has been told it will terminate.
    // Does not return.
    void (*exitProcess)(int status);
    void (*activationPolicyChanged)(ActivationPolicy policy);
    // The backend decides whether the item gets a button and mirrors it while it lives.
    std::shared_ptr<StatusItem> (*makeStatusItem)(double length);
    // Called when a window is made and when it is destroyed.
    void (*windowCreated)(Window& window);
    void (*windowDestroyed)(Window& window);
    std::shared_ptr<Image> (*systemSymbolImage)(const std::string& name,
                                                const std::string& accessibilityDescription);
    std::optional<Screen> (*mainScreen)();
    std::vector<Screen> (*screens)();
    // Grabs the key combination system-wide; false when it cannot be had (another program holds
    // it, or the desktop offers no global keys).
    bool (*grabHotKey)(std::uint32_t keyCode, std::uint32_t modifiers);
};

// The desktop backend of this process. Defined once per program, by the code that chooses among
// the backends it links; the first call makes the choice, on the main thread.
const DesktopBackend& desktop();

// Implemented by the shared event manager, for the backend.

// Sends a hot-key-pressed event for every registered hot key with this combination. Main thread.
void deliverHotKeyPressed(std::uint32_t keyCode, std::uint32_t modifiers);
// Sends a hot-key-pressed event for every combination the application has asked to register,
// whether or not the desktop granted it: the hot key's action reached another way (a launcher's
// action, a command). Main thread.
void deliverRequestedHotKeysPressed();
// Sends a hot-key-pressed event carrying `id`, registered or not, to the application target's
// handlers; returns eventNotHandledErr when none of them handled it. Main thread.
OSStatus deliverHotKeyEvent(EventHotKeyID id);

// Forgets every notification observer, event handler, registered hot key, the application's
// delegate and the process arguments, as a new process would start. For the headless platform.
void resetSharedState();

// The value of `key` in the program's embedded property list, when it is a string.
std::optional<std::string> infoDictionaryString(const std::string& key);

}  // namespace platform::backend
