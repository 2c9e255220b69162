#pragma once

#include "platform/desktop.h"

// The application's life on the Qt event loop, shared by the Linux desktop backends.
namespace platform::linux_desktop {

void runEventLoop();
void exitProcess(int status);
void activationPolicyChanged(ActivationPolicy policy);
// Posts the screen-parameters notification once control is back in the event loop: once for a
// whole burst of screen changes.
void postScreenParametersChanged();

}  // namespace platform::linux_desktop
