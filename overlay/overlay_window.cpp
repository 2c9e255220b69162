#include "overlay/overlay_window.h"

std::shared_ptr<platform::Window> makeOverlayWindow(platform::Rect contentRect,
                                                    std::shared_ptr<TavelView> view) {
    auto window =
        std::make_shared<platform::Window>(contentRect, platform::windowStyleMaskBorderless,
                                           platform::BackingStoreType::buffered, false);
    window->setOpaque(false);
    window->setBackgroundColor(platform::clearColor);
    window->setHasShadow(false);
    window->setLevel(platform::screenSaverWindowLevel);
    window->setIgnoresMouseEvents(true);
    window->setCollectionBehavior(platform::windowCollectionBehaviorCanJoinAllSpaces |
                                  platform::windowCollectionBehaviorIgnoresCycle |
                                  platform::windowCollectionBehaviorFullScreenAuxiliary);
    // The controller keeps the window for the life of the process; closing must not free it.
    window->setReleasedWhenClosed(false);
    // The view takes the content size, which lays it out.
    window->setContentView(std::move(view));
    return window;
}
