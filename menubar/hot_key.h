#pragma once

#include "platform/hotkeys.h"

// Receives hot-key presses; `userData` is the controller, not owned.
platform::OSStatus hotKeyHandler(platform::EventHandlerCallRef nextHandler,
                                 platform::EventRef event, void* userData);
