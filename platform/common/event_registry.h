#pragma once

namespace platform::backend {

// Drops every installed event handler and registered hot key, as a new process starts without.
void forgetEventHandlersAndHotKeys();

}  // namespace platform::backend
