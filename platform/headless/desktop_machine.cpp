// The headless desktop: application, status bar, windows, symbols, screens, hot keys and the end
// of the process, plus reset() for the whole machine.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <utility>

#include "platform/backend.h"
#include "platform/dispatch.h"
#include "platform/headless/control.h"
#include "platform/headless/desktop_internal.h"

namespace platform {

namespace {

// What reset() goes back to.
struct DesktopState {
    // Read by exitProcess under the lock and called without it.
    std::function<void(int)> exitHandler;  // empty: end the process
    bool statusBarHasButtons = true;
    std::vector<std::shared_ptr<StatusItem>> statusItems;
    std::vector<Window*> windows;
    std::vector<Rect> screens{{0, 0, 1920, 1080}};
    // An index into `screens`. One that is out of range means no main screen, as does an empty
    // one.
    std::optional<std::size_t> mainIndex = 0;
    ActivationPolicy policy = ActivationPolicy::regular;
    // Exact (keyCode, modifiers) pairs; the same pair may appear more than once.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> occupiedHotKeys;
};

struct DesktopMachine : DesktopState {
    std::mutex mutex;
};

DesktopMachine& desktop() {
    static auto* machine = new DesktopMachine;  // never destroyed: windows may outlive main()
    return *machine;
}

bool occupied(std::uint32_t keyCode, std::uint32_t modifiers) {
    auto& machine = desktop();
    std::lock_guard lock(machine.mutex);
    const auto& keys = machine.occupiedHotKeys;
    return std::find(keys.begin(), keys.end(), std::pair{keyCode, modifiers}) != keys.end();
}

// A 16x16 glyph: an opaque frame and a pattern of cells drawn from the name.
std::vector<std::uint8_t> symbolPixels(const std::string& name) {
    constexpr int size = 16;
    // Only the low 16 bits of the hash are used, one per cell.
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (unsigned char c : name)
        hash = (hash ^ c) * 16777619u;
    std::vector<std::uint8_t> pixels(size * size * 4, 0);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // The frame is the one-pixel border. The ring at 1 and 14 stays transparent.
            const bool frame = x == 0 || y == 0 || x == size - 1 || y == size - 1;
            const bool inside = x >= 2 && x < 14 && y >= 2 && y < 14;
            // The inside 12x12 area is a 4x4 grid of 3x3 cells, and each cell's bit is row*4+col.
            // For example, x=5, y=8 gives row (8-2)/3=2 and column (5-2)/3=1, which is bit 9.
            const bool cell = inside && ((hash >> ((y - 2) / 3 * 4 + (x - 2) / 3)) & 1u);
            if (frame || cell)
                pixels[std::size_t(y * size + x) * 4 + 3] = 255;  // opaque black, premultiplied
        }
    }
    return pixels;
}

}  // namespace

namespace headless::desktop_detail {

namespace {

// The handler is copied under the lock and called without it, so it may call back into the
// desktop. This function never returns normally: it either exits or throws ProcessExited once the
// handler returns.
void exitProcess(int status) {
    std::function<void(int)> handler;
    {
        auto& machine = desktop();
        std::lock_guard lock(machine.mutex);
        handler = machine.exitHandler;
    }
    if (!handler) {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        std::exit(status);
    }
    handler(status);
    throw headless::ProcessExited(status);
}

void activationPolicyChanged(ActivationPolicy policy) {
    auto& machine = desktop();
    std::lock_guard lock(machine.mutex);
    machine.policy = policy;
}

std::shared_ptr<StatusItem> makeStatusItem(double length) {
    auto& machine = desktop();
    std::lock_guard lock(machine.mutex);
    // The button choice is fixed when the item is made, so a later setStatusBarHasButtons leaves
    // it as it is.
    auto item = std::make_shared<StatusItem>(length, machine.statusBarHasButtons);
    machine.statusItems.push_back(item);
    return item;
}

void windowCreated(Window& window) {
    auto& machine = desktop();
    std::lock_guard lock(machine.mutex);
    machine.windows.push_back(&window);
}

void windowDestroyed(Window& window) {
    auto& machine = desktop();
    std::lock_guard lock(machine.mutex);
    // Removes by address; a window that was never recorded leaves the list unchanged.
    std::erase(machine.windows, &window);
}

std::shared_ptr<Image> systemSymbolImage(const std::string& name,
                                         const std::string& accessibilityDescription) {
    // Any other name gives no image.
    if (name != "camera.on.rectangle.fill" && name != "camera.badge.exclamationmark")
        return nullptr;
    auto image = std::make_shared<Image>(16, 16, symbolPixels(name));
    image->setTemplate(true);  // system symbols are template images
    image->setSymbol(name, accessibilityDescription);
    return image;
}

std::optional<Screen> mainScreen() {
    auto& machine = desktop();
    std::lock_guard lock(machine.mutex);
    if (!machine.mainIndex || *machine.mainIndex >= machine.screens.size())
        return std::nullopt;
    return Screen{machine.screens[*machine.mainIndex]};
}

std::vector<Screen> screens() {
    auto& machine = desktop();
    std::lock_guard lock(machine.mutex);
    std::vector<Screen> all;
    for (const auto& frame : machine.screens)
        all.push_back(Screen{frame});
    return all;
}

// Only occupied combinations fail. A successful grab records nothing, so the same combination can
// be grabbed again.
bool grabHotKey(std::uint32_t keyCode, std::uint32_t modifiers) {
    return !occupied(keyCode, modifiers);
}

}  // namespace

const backend::DesktopBackend& backendTable() {
    static const backend::DesktopBackend table{
        .runEventLoop = runEventLoop,
        .exitProcess = exitProcess,
        .activationPolicyChanged = activationPolicyChanged,
        .makeStatusItem = makeStatusItem,
        .windowCreated = windowCreated,
        .windowDestroyed = windowDestroyed,
        .systemSymbolImage = systemSymbolImage,
        .mainScreen = mainScreen,
        .screens = screens,
        .grabHotKey = grabHotKey,
    };
    return table;
}

}  // namespace headless::desktop_detail

namespace headless {

void reset() {
    using namespace desktop_detail;
    // The calling thread becomes the main thread before anything is dropped, so main-queue work
    // from here on belongs to it.
    becomeMainThread();
    // A start stuck in the camera would keep the queue busy for ever.
    setSessionStartHangs(false);
    auto& background = userInitiatedQueue();
    // Quiet every thread, then drop what is left; dropping may release objects that post again.
    bool dropped;
    // The loop repeats until a pass finds no main-queue jobs in either discard and no pending
    // background jobs. Destructors run by dropping or resetting may post new jobs.
    do {
        background.discardPendingAndWait();
        background.release();
        workQueues().waitUntilQuiet();
        dropped = discardMainJobs();
        // This sits between the two discards, so jobs posted while the shared models are reset are
        // caught by the second one.
        backend::resetSharedState();
        dropped = discardMainJobs() || dropped || background.pending() > 0;
    } while (dropped);
    Application::sharedApplication().setActivationPolicy(ActivationPolicy::regular);
    // The camera is reset after the queues are quiet, and the camera's own reset also waits for
    // its posted callbacks.
    resetCamera();
    clearStopRequest();

    // Released after the lock is given back: items and handlers may own anything.
    DesktopState previous;
    auto& machine = desktop();
    std::lock_guard lock(machine.mutex);
    // The swap moves only the DesktopState part and leaves the mutex alone. `previous` is
    // destroyed after `lock`, since it was declared first.
    std::swap(static_cast<DesktopState&>(machine), previous);
}

void setExitHandler(std::function<void(int status)> handler) {
    auto& machine = desktop();
    std::lock_guard lock(machine.mutex);
    machine.exitHandler = std::move(handler);
}

void setStatusBarHasButtons(bool has) {
    auto& machine = desktop();
    std::lock_guard lock(machine.mutex);
    machine.statusBarHasButtons = has;
}

std::vector<std::shared_ptr<StatusItem>> statusItems() {
    auto& machine = desktop();
    std::lock_guard lock(machine.mutex);
    return machine.statusItems;
}

std::vector<Window*> windows() {
    auto& machine = desktop();
    std::lock_guard lock(machine.mutex);
    return machine.windows;
}

void setScreens(std::vector<Rect> frames, std::optional<std::size_t> mainIndex) {
    {
        auto& machine = desktop();
        std::lock_guard lock(machine.mutex);
        machine.screens = std::move(frames);
        machine.mainIndex = mainIndex;
    }
    // The notification is posted on the main queue, so observers see it only when that queue runs,
    // by then with the new screens in place.
    dispatchMainAsync([] {
        NotificationCenter::defaultCenter().post(applicationDidChangeScreenParametersNotification);
    });
}

ActivationPolicy activationPolicy() {
    auto& machine = desktop();
    std::lock_guard lock(machine.mutex);
    return machine.policy;
}

void occupyHotKey(std::uint32_t keyCode, std::uint32_t modifiers) {
    auto& machine = desktop();
    std::lock_guard lock(machine.mutex);
    machine.occupiedHotKeys.emplace_back(keyCode, modifiers);
}

void pressKeys(std::uint32_t keyCode, std::uint32_t modifiers) {
    // An occupied combination reaches no handler of this program.
    if (occupied(keyCode, modifiers))
        return;  // the program holding the combination gets the press
    backend::deliverHotKeyPressed(keyCode, modifiers);
}

void pressRequestedHotKeys() {
    backend::deliverRequestedHotKeysPressed();
}

OSStatus sendHotKeyEvent(EventHotKeyID id) {
    return backend::deliverHotKeyEvent(id);
}

}  // namespace headless
}  // namespace platform
