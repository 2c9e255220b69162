#pragma once

#include "platform/backend.h"
#include "platform/headless/work_queues.h"

// Shared by the headless desktop's desktop_*.cpp files only.
namespace platform::headless::desktop_detail {

// The user-initiated queue. Never destroyed.
SerialQueue& userInitiatedQueue();
// The calling thread becomes the main thread.
void becomeMainThread();
// Drops the main-queue jobs not yet run; true when there were any.
bool discardMainJobs();
void clearStopRequest();

// The functions of the headless desktop's backend table.
void runEventLoop();
void exitProcess(int status);
void activationPolicyChanged(ActivationPolicy policy);
std::shared_ptr<StatusItem> makeStatusItem(double length);
void windowCreated(Window& window);
void windowDestroyed(Window& window);
std::shared_ptr<Image> systemSymbolImage(const std::string& name,
                                         const std::string& accessibilityDescription);
std::optional<Screen> mainScreen();
std::vector<Screen> screens();
bool grabHotKey(std::uint32_t keyCode, std::uint32_t modifiers);

}  // namespace platform::headless::desktop_detail
