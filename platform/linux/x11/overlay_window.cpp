#include "platform/linux/x11/overlay_window.h"

#include <unistd.h>

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "platform/common/launch_timeline.h"
#include "platform/linux/application/qt_application.h"
#include "platform/linux/visibility/overlay_visibility.h"
#include "platform/linux/x11/compositor_watch.h"
#include "platform/linux/x11/stacking_watch.h"
#include "platform/linux/xcb/x11_properties.h"
#include "platform/linux/xcb/xcb_events.h"

namespace platform::linux_desktop::x11 {

namespace {

// Points are the screen's device pixels on X11 (see screens.h).
QRect pixelRect(Rect frame) {
    return QRect(int(std::lround(frame.x)), int(std::lround(frame.y)),
                 std::max(1, int(std::lround(frame.width))),
                 std::max(1, int(std::lround(frame.height))));
}

const xcb_screen_t* ourScreen() {
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(xcbConnection()));
    for (; roots.rem > 0; xcb_screen_next(&roots)) {
        if (roots.data->root == rootWindow())
            return roots.data;
    }
    return nullptr;
}

// A 32-bit TrueColor visual: the one that carries alpha to a compositing manager.
xcb_visualid_t argbVisual() {
    const xcb_screen_t* screen = ourScreen();
    if (!screen)
        return XCB_NONE;
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem > 0;
         xcb_depth_next(&depths)) {
        if (depths.data->depth != 32)
            continue;
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0;
             xcb_visualtype_next(&visuals)) {
            if (visuals.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR)
                return visuals.data->visual_id;
        }
    }
    return XCB_NONE;
}

void setStringProperty(xcb_window_t window, xcb_atom_t name, xcb_atom_t type,
                       const std::string& value) {
    xcb_change_property(xcbConnection(), XCB_PROP_MODE_REPLACE, window, name, type, 8,
                        std::uint32_t(value.size()), value.data());
}

}  // namespace

OverlayWindow::OverlayWindow(platform::Window& model)
    : model_(model), frames_([this] { frameArrived(); }) {
    create();

    modelChanges_ = model_.addChangeHandler([this] { modelChanged(); });
    // At once, not with the next update: a compositor that lets go of the screen would show
    // the window raw, black where it is transparent.
    onCompositorChange([guard = QPointer<OverlayWindow>(this)](bool) {
        if (guard) {
            guard->applyModel();
            guard->updateMapping();
        }
    });
    onTopLevelRestacked([guard = QPointer<OverlayWindow>(this)](xcb_window_t window) {
        if (guard && window != guard->window_)
            guard->keepOnTop();
    });
    addXcbEventListener([guard = QPointer<OverlayWindow>(this)](const xcb_generic_event_t& event) {
        return guard && guard->handle(event);
    });
    modelChanged();
}

OverlayWindow::~OverlayWindow() {
    modelChanges_.reset();
    painter_.reset();
    auto* connection = xcbConnection();
    if (window_ != XCB_WINDOW_NONE)
        xcb_destroy_window(connection, window_);
    if (colormap_ != XCB_NONE)
        xcb_free_colormap(connection, colormap_);
    xcb_flush(connection);
}

void OverlayWindow::create() {
    const xcb_visualid_t visual = argbVisual();
    if (visual == XCB_NONE)
        return;
    auto* connection = xcbConnection();
    colormap_ = xcb_generate_id(connection);
    xcb_create_colormap(connection, XCB_COLORMAP_ALLOC_NONE, colormap_, rootWindow(), visual);
    window_ = xcb_generate_id(connection);
    geometry_ = pixelRect(model_.frame());
    // A transparent background: a compositor that shows the window before its first picture
    // arrives shows nothing, rather than a copy of the screen the X server would fill a window
    // without background with.
    const std::uint32_t values[] = {0, 0, 1, XCB_EVENT_MASK_EXPOSURE, colormap_};
    xcb_create_window(connection, 32, window_, rootWindow(), std::int16_t(geometry_.x()),
                      std::int16_t(geometry_.y()), std::uint16_t(geometry_.width()),
                      std::uint16_t(geometry_.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT |
                          XCB_CW_EVENT_MASK | XCB_CW_COLORMAP,
                      values);
    setStringProperty(window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, "Tavelin");
    setStringProperty(window_, atom("_NET_WM_NAME"), atom("UTF8_STRING"), "Tavelin");
    setStringProperty(window_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING,
                      std::string("tavelin\0Tavelin\0", 16));
    setCardinalProperty(window_, "_NET_WM_PID", std::uint32_t(getpid()));
    setAtomListProperty(window_, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_UTILITY"});
    properties_ = std::make_unique<DesktopProperties>(window_);
    painter_ = std::make_unique<OverlayPainter>(window_);
    guardAgainstRawShowing(window_);
    // While the camera starts: its first frame then waits for nothing but the drawing.
    QTimer::singleShot(0, this,
                       [this] { painter_->prepare(geometry_.width(), geometry_.height()); });
}

void OverlayWindow::modelChanged() {
    modelStale_ = true;
    // Whatever changed may show in the picture; the compositor draws only what did.
    redrawWanted_ = true;
    scheduleUpdate();
}

void OverlayWindow::frameArrived() {
    // An unmapped window is drawn whole when it is mapped, which may have waited for this frame.
    if (mapped_)
        redrawWanted_ = true;
    else
        mappingStale_ = true;
    scheduleUpdate();
}

void OverlayWindow::scheduleUpdate() {
    if (updateScheduled_ || window_ == XCB_WINDOW_NONE)
        return;
    updateScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        updateScheduled_ = false;
        update();
    });
}

void OverlayWindow::update() {
    const bool mappingChanged = modelStale_ || mappingStale_;
    mappingStale_ = false;
    applyModel();
    const bool drewWhole = mappingChanged && updateMapping();
    if (redrawWanted_ && !drewWhole)
        draw(false);
    redrawWanted_ = false;
}

void OverlayWindow::applyModel() {
    if (!modelStale_ || window_ == XCB_WINDOW_NONE)
        return;
    modelStale_ = false;
    const QRect wanted = pixelRect(model_.frame());
    if (geometry_ != wanted) {
        geometry_ = wanted;
        const std::uint32_t values[] = {std::uint32_t(wanted.x()), std::uint32_t(wanted.y()),
                                        std::uint32_t(wanted.width()),
                                        std::uint32_t(wanted.height())};
        xcb_configure_window(xcbConnection(), window_,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT,
                             values);
    }
    properties_->apply(model_);
    frames_.watch(model_);
}

bool OverlayWindow::updateMapping() {
    auto* connection = xcbConnection();
    if (window_ == XCB_WINDOW_NONE)
        return false;
    const bool wanted = model_.isVisible();
    // The compositor may have let go of the screen with its news not read yet, and a window
    // mapped then shows raw. Asked before the map, while the X server has nothing of ours to do,
    // the answer comes at once; asked after it, it waits for the server to map the window.
    if (wanted && !mapped_ && compositorDrawing() && frames_.hasPicture())
        confirmCompositorDrawing();
    const bool composited = compositorDrawing();
    setOverlayWanted(wanted);
    // Mapped with its first picture, never empty before its camera has sent anything.
    const bool map = wanted && composited && (mapped_ || frames_.hasPicture());
    const bool changed = map != mapped_;
    if (changed) {
        mapped_ = map;
        if (map) {
            xcb_map_window(connection, window_);
            markLaunchPhase(LaunchPhase::overlayMapped);
            raise();
        } else {
            xcb_unmap_window(connection, window_);
        }
    }
    // Pictures travel over a connection of their own: the window's new size and mapping reach
    // the X server before the next one.
    xcb_flush(connection);
    if (!changed || !map)
        return false;
    // Into the window's own pixmap: the compositor shows the picture with the window.
    paint(true);
    return true;
}

bool OverlayWindow::handle(const xcb_generic_event_t& event) {
    if ((event.response_type & 0x7f) != XCB_EXPOSE)
        return false;
    const auto& expose = reinterpret_cast<const xcb_expose_event_t&>(event);
    if (expose.window != window_)
        return false;
    // A mapped window is exposed when the compositor stops redirecting it: the screen would
    // show it raw from now on, so it leaves the screen before drawing anything.
    if (expose.count == 0)
        draw(true);
    return true;
}

void OverlayWindow::draw(bool showWhole) {
    // The compositor may have let go of the screen since the last picture, and its Expose not
    // be read yet: a picture sent now would reach the screen raw.
    if (!mapped_ || !confirmCompositorDrawing())
        return;
    paint(showWhole);
}

void OverlayWindow::paint(bool showWhole) {
    painter_->paint(model_, geometry_.width(), geometry_.height(), showWhole);
    if (frames_.frameReady())
        markLaunchPhase(LaunchPhase::firstFrameDrawn);
}

void OverlayWindow::raise() {
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(xcbConnection(), window_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
}

void OverlayWindow::keepOnTop() {
    if (!mapped_ || !staysOnTop(model_) || !coveredByAnotherWindow(window_))
        return;
    // Another program that also insists on the top would raise itself in reply; a pause between
    // our raises keeps that from becoming a busy loop.
    constexpr qint64 pauseMs = 100;
    if (lastRaise_.isValid() && lastRaise_.elapsed() < pauseMs) {
        if (!raiseScheduled_) {
            raiseScheduled_ = true;
            QTimer::singleShot(pauseMs - lastRaise_.elapsed(), this, [this] {
                raiseScheduled_ = false;
                keepOnTop();
            });
        }
        return;
    }
    lastRaise_.start();
    raise();
    xcb_flush(xcbConnection());
}

}  // namespace platform::linux_desktop::x11
