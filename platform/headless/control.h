#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/camera.h"
#include "platform/desktop.h"
#include "platform/hotkeys.h"

// How tests play the user and the operating system on the headless platform. The main thread is
// whichever thread drives the main queue (runUntilIdle or the application's run loop).
namespace platform::headless {

// Back to a fresh machine: queues emptied and released, default camera and screens, no windows
// or status items remembered, no hot keys, status 0, application without delegate.
void reset();

// --- queues ---
// Runs main-queue jobs on the calling thread until the queue is empty and every background job
// and framework callback already under way has finished and been re-posted.
void runUntilIdle();
// While held, the user-initiated queue accepts jobs but runs none.
void holdBackgroundQueue();
void releaseBackgroundQueue();
std::size_t pendingBackgroundJobs();
// Makes the application's run loop return once the main queue is idle.
void stopRunLoopWhenIdle();
// Posts a job for the run loop, as the user's next input.
void postUserInput(std::function<void()> input);
// What Application::terminate does after the delegate: by default it ends the process.
void setExitHandler(std::function<void(int status)> handler);

// --- camera ---
void setAuthorizationStatus(int status);
// The user's answer to the permission prompt; the completion gets it on another thread.
void setAccessAnswer(bool granted);
// The usage text shown by each prompt so far.
std::vector<std::string> permissionPromptsShown();
// Attaches a camera that becomes the default device, or removes it (name empty).
void attachCamera(const std::string& localizedName);
void detachCamera();
void setInputCreationFails(bool fails);
void setSessionRefusesInput(bool refuses);
// Another application opens (true) or closes (false) the camera; observers hear it on another
// thread.
void setCameraInUseByAnotherApplication(bool inUse);
// The frame every running session delivers: premultiplied BGRA.
void setCameraFrame(VideoFrame frame);
// A 64x48 test image with no symmetry, so a mirror shows.
VideoFrame asymmetricTestFrame(int width = 64, int height = 48);
// The sessions made so far, oldest first.
std::vector<std::shared_ptr<CaptureSession>> sessions();

// --- desktop ---
void setStatusBarHasButtons(bool has);
std::vector<std::shared_ptr<StatusItem>> statusItems();
std::vector<Window*> windows();
// Symbols the platform knows; by default "camera.on.rectangle.fill" and
// "camera.badge.exclamationmark".
void setKnownSystemSymbols(std::vector<std::string> names);
// Screens in order, the first being the primary; `mainIndex` empty means no main screen. Posts
// the screen-parameters notification on the main queue.
void setScreens(std::vector<Rect> frames, std::optional<std::size_t> mainIndex);
ActivationPolicy activationPolicy();

// --- hot keys ---
// Another program holds this combination: registering it fails.
void occupyHotKey(std::uint32_t keyCode, std::uint32_t modifiers);
void pressKeys(std::uint32_t keyCode, std::uint32_t modifiers);
// Sends a hot-key-pressed event carrying `id` straight to the application target's handlers and
// returns what they answered.
OSStatus sendHotKeyEvent(EventHotKeyID id);

}  // namespace platform::headless
