/*
 * Windows register with the desktop backend for their whole life: the constructor announces the
 * window and the destructor withdraws it. Every setter stores its value and calls changed(). The
 * content view is kept at the frame's size with its origin at zero, and its own changes are
 * forwarded as changes of the window.
 */
#include "platform/backend.h"
#include "platform/desktop.h"

namespace platform {

Window::Window(Rect contentRect, std::uint64_t styleMask, BackingStoreType backing, bool defer)
    : frame_(contentRect), styleMask_(styleMask), backing_(backing), defer_(defer) {
    backend::desktop().windowCreated(*this);
}

Window::~Window() {
    // The content view's subscription is dropped first, so a change during teardown no longer
    // reaches this window.
    contentViewChanges_.reset();
    backend::desktop().windowDestroyed(*this);
}

void Window::setFrame(Rect frame, bool /*display*/) {
    // The frame is stored as given; the display flag is ignored.
    frame_ = frame;
    // Borderless windows only: the content fills the whole frame.
    if (contentView_)
        contentView_->setFrame({0, 0, frame.width, frame.height});
    changed();
}

void Window::setOpaque(bool opaque) {
    opaque_ = opaque;
    changed();
}

void Window::setBackgroundColor(Color color) {
    background_ = color;
    changed();
}

void Window::setHasShadow(bool shadow) {
    shadow_ = shadow;
    changed();
}

void Window::setLevel(int level) {
    level_ = level;
    changed();
}

void Window::setIgnoresMouseEvents(bool ignores) {
    ignoresMouse_ = ignores;
    changed();
}

void Window::setCollectionBehavior(std::uint64_t behavior) {
    collectionBehavior_ = behavior;
    changed();
}

void Window::setReleasedWhenClosed(bool released) {
    releasedWhenClosed_ = released;
    changed();
}

void Window::setContentView(std::shared_ptr<View> view) {
    // The previous view's subscription is dropped before the swap, so it stops reaching this
    // window.
    contentViewChanges_.reset();
    contentView_ = std::move(view);
    if (contentView_) {
        contentViewChanges_ = contentView_->addChangeHandler([this] { changed(); });
        // A window frame of (50,50,200,100) gives the view (0,0,200,100). The view's own change
        // reaches the window through the handler just added, and the window then reports once more
        // below.
        contentView_->setFrame({0, 0, frame_.width, frame_.height});
    }
    changed();
}

void Window::orderFrontRegardless() {
    visible_ = true;
    changed();
}

void Window::orderOut() {
    visible_ = false;
    changed();
}

}  // namespace platform
