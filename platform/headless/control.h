#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/camera.h"
#include "platform/desktop.h"
#include "platform/hotkeys.h"

// How tests play the user and the operating system on the headless platform. The main thread is
// whichever thread drives the main queue (runUntilIdle or the application's run loop); before
// either has run, and after reset(), it is the thread that called reset() or, before that, the
// process's initial thread. Tests call everything here from the main thread unless stated.
//
// Threads: the user-initiated queue is one real worker thread. Framework callbacks (access
// answers, busy notifications, new-frame handler calls) run in order on one camera callback
// thread, never the main thread.
//
// Death tests run in gtest's threadsafe style (GTEST_FLAG_SET(death_test_style, "threadsafe")):
// the child of the default style's fork would have none of these threads.
namespace platform::headless {

// Back to a fresh machine: queues emptied and released, default camera and screens, no windows
// or status items remembered, no hot keys, status 0, application without delegate.
//
// In detail: background jobs not yet started are dropped (one running finishes first), framework
// callbacks already posted run to the end, then main-queue jobs are dropped; the shared models are
// reset (backend::resetSharedState: notification observers, event handlers, hot keys, delegate,
// process arguments) and the activation policy is regular again. Camera: as resetCamera().
// Desktop: one 1920x1080 screen at (0, 0) that is main; status items get buttons; no occupied hot
// keys; the default exit handler; no pending stopRunLoopWhenIdle.
void reset();

// --- queues ---
// Runs main-queue jobs on the calling thread until the queue is empty and every background job
// and framework callback already under way has finished and been re-posted.
// Jobs waiting on a held user-initiated queue are not under way: they do not keep this waiting.
// User inputs (postUserInput) are delivered too, each at an idle point.
// An exception thrown by a job (ProcessExited, say) leaves through this call; the rest of the
// queue stays for the next call.
void runUntilIdle();
// While held, the user-initiated queue accepts jobs but runs none (a job already running
// finishes). A dispatch that waits for its job on a held queue waits until another thread
// releases it.
void holdBackgroundQueue();
// May be called from any thread.
void releaseBackgroundQueue();
std::size_t pendingBackgroundJobs();
// Makes the application's run loop return once the main queue is idle (in the sense of
// runUntilIdle, with no user input left). May be called before the loop runs, from a job, or from
// any thread; it is used up by the loop it ends.
void stopRunLoopWhenIdle();
// Posts a job for the run loop, as the user's next input. Any thread. The user is slow: inputs
// are delivered one at a time, in order, each only once the platform is idle (main queue empty,
// nothing under way), by runUntilIdle and the application's run loop alike.
void postUserInput(std::function<void()> input);
// What Application::terminate does after the delegate: by default it ends the process (standard
// streams flushed, then std::exit(status)), which gtest death tests observe (EXPECT_EXIT ...
// ExitedWithCode(0)). A handler set here is called with the status; when it returns, the
// process "ends" by throwing ProcessExited, which leaves through terminate(), the menu action or
// main-queue job that called it, and runUntilIdle() or the application's run loop.
void setExitHandler(std::function<void(int status)> handler);

// Thrown when the exit handler returns instead of ending the process.
class ProcessExited : public std::runtime_error {
public:
    explicit ProcessExited(int status)
        : std::runtime_error("the process exited with status " + std::to_string(status)),
          status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

// --- camera ---
// Defaults (after reset): status 0 (not determined) and no answer from the user yet, one camera
// named defaultCameraName attached and free, input creation and addInput succeed, the frame is
// asymmetricTestFrame(), no sessions.
inline constexpr const char* defaultCameraName = "Headless Camera";
// Only the camera's state, for a build that pairs another desktop backend with this camera.
// Waits for the framework callbacks already posted; forgets the sessions.
void resetCamera();

void setAuthorizationStatus(int status);
// The user's answer to the permission prompt; the completion gets it on another thread.
// A request shows the prompt only while the status is 0 (not determined); requests made while it
// is on screen share it. The user answers with the answer set here: at once when one is set, else
// when this is called (until then the prompt stays on screen, and runUntilIdle does not wait for
// it). The answer sets the status to 3 or 2 just before the completion runs. A request while the
// status is not 0 shows no prompt: the completion gets true when the status is 3, false else.
// The prompt's text is the property list's NSCameraUsageDescription; without one the process
// aborts, as on the real platform.
void setAccessAnswer(bool granted);
// Whether a permission prompt is on screen, waiting for the user.
bool permissionPromptOnScreen();
// The usage text shown by each prompt so far.
std::vector<std::string> permissionPromptsShown();
// Attaches a camera that becomes the default device, or removes it (name empty). A new camera is
// free; the previous device object stays disconnected (inputs for it can no longer be made, and
// sessions using it deliver no frames), and its observers hear nothing more.
void attachCamera(const std::string& localizedName);
void detachCamera();
// Device input creation fails (with a default error text, or `errorText`). Input creation also
// fails, truthfully, for a disconnected device and while the status is not 3 (authorized).
void setInputCreationFails(bool fails, std::string errorText = {});
// canAddInput answers false (and addInput then adds nothing). A session also refuses an input of
// a disconnected device and a second input of the same device.
void setSessionRefusesInput(bool refuses);
// startRunning blocks, as a camera library stuck in its start does, until set back to false
// (reset() does that first). Everything else the session does goes on meanwhile.
void setSessionStartHangs(bool hangs);
// Another application opens (true) or closes (false) the camera; observers hear it on another
// thread. Only a real change is heard; without a camera attached nothing happens.
void setCameraInUseByAnotherApplication(bool inUse);
// The frame every running session delivers: premultiplied BGRA. Sessions that are running and
// have a connected input take it as their latest frame and call their new-frame handler (on the
// callback thread) at once; a session does the same when it starts.
void setCameraFrame(VideoFrame frame);
// A 64x48 test image with no symmetry, so a mirror shows: opaque, red rising left to right,
// green rising top to bottom, blue 0, and a pure blue block in the top-left quarter
// (x in [w/8, w/4), y in [h/8, h/4)).
VideoFrame asymmetricTestFrame(int width = 64, int height = 48);
// Waits until the framework callbacks already posted (access answers, busy notifications,
// new-frame calls) have run; what they posted to the main queue stays there. Any thread but the
// callback thread.
void waitForCameraCallbacks();
// The sessions made so far, oldest first.
std::vector<std::shared_ptr<CaptureSession>> sessions();
// A headless session's preset (absent until set).
std::optional<SessionPreset> sessionPreset(const CaptureSession& session);
// Observations of the current camera's busy property whose token is still held.
std::size_t cameraObserverCount();

// --- desktop ---
// Whether status items get a button; items made before keep theirs.
void setStatusBarHasButtons(bool has);
std::vector<std::shared_ptr<StatusItem>> statusItems();
// Live windows, oldest first.
std::vector<Window*> windows();
// The symbols the platform knows are "camera.on.rectangle.fill" and
// "camera.badge.exclamationmark": each a 16x16 template image with the symbol's name and
// description set and some opaque pixels (different names, different pixels).
// Screens in order, the first being the primary; `mainIndex` empty means no main screen. Posts
// the screen-parameters notification on the main queue.
void setScreens(std::vector<Rect> frames, std::optional<std::size_t> mainIndex);
// The last policy the application set (regular after reset).
ActivationPolicy activationPolicy();

// --- hot keys ---
// Another program holds this combination: registering it fails.
void occupyHotKey(std::uint32_t keyCode, std::uint32_t modifiers);
// The user presses the combination. Delivered synchronously through the event manager on the
// calling thread, which must be the main thread (in tests: the test's own thread). A combination
// occupied by another program reaches that program, not this one.
void pressKeys(std::uint32_t keyCode, std::uint32_t modifiers);
// The hot key's action reached another way than the keyboard (the desktop's application actions):
// a press of every combination the program asked for, whether or not registering it succeeded.
void pressRequestedHotKeys();
// Sends a hot-key-pressed event carrying `id` straight to the application target's handlers and
// returns what they answered.
OSStatus sendHotKeyEvent(EventHotKeyID id);

}  // namespace platform::headless
