#include "platform/linux/x11/overlay_window.h"

#include <xcb/shape.h>

#include <QExposeEvent>
#include <QPointer>
#include <QSurfaceFormat>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "platform/linux/qt_application.h"
#include "platform/linux/tray/tray_conditions.h"
#include "platform/linux/x11/compositor_watch.h"
#include "platform/linux/x11/stacking_watch.h"
#include "platform/linux/x11/x11_properties.h"

namespace platform::linux_desktop {

namespace {

// Windows at or above this level stay above ordinary windows.
constexpr int floatingLevel = 3;

QRect pixelRect(Rect frame) {
    return QRect(int(std::lround(frame.x)), int(std::lround(frame.y)),
                 std::max(1, int(std::lround(frame.width))),
                 std::max(1, int(std::lround(frame.height))));
}

}  // namespace

OverlayWindow::OverlayWindow(platform::Window& model)
    : model_(model), painter_(*this), frames_([this] { scheduleDraw(); }) {
    setSurfaceType(QSurface::RasterSurface);
    QSurfaceFormat format;
    format.setAlphaBufferSize(8);
    setFormat(format);
    setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
             Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus);
    setGeometry(pixelRect(model_.frame()));
    create();

    model_.setChangeHandler([this] { modelChanged(); });
    onCompositorChange([guard = QPointer<OverlayWindow>(this)](bool) {
        if (guard)
            guard->updateMapping();
    });
    onTopLevelRestacked([guard = QPointer<OverlayWindow>(this)](xcb_window_t window) {
        if (guard && window != guard->winId())
            guard->keepOnTop();
    });
    modelChanged();
}

OverlayWindow::~OverlayWindow() {
    model_.setChangeHandler(nullptr);
}

void OverlayWindow::modelChanged() {
    const QRect wanted = pixelRect(model_.frame());
    if (geometry() != wanted)
        setGeometry(wanted);
    // Before the window is first mapped too, so no click ever lands on it.
    applyDesktopProperties();
    frames_.watch(model_);
    updateMapping();
    scheduleDraw();
}

void OverlayWindow::updateMapping() {
    const bool wanted = model_.isVisible();
    const bool composited = compositorRunning();
    reportCompositorMissing(!composited, wanted);
    const bool map = wanted && composited;
    if (map == mapped_)
        return;
    mapped_ = map;
    if (map) {
        show();
        applyDesktopProperties();
        raise();
    } else {
        hide();
    }
}

void OverlayWindow::applyDesktopProperties() {
    // Qt writes its own view of the window state each time it maps the window; ours goes on top
    // of it, so this runs after every mapping as well.
    const xcb_window_t window = winId();
    const auto behavior = model_.collectionBehavior();
    std::vector<std::string> states;
    if (model_.level() >= floatingLevel)
        states.push_back("_NET_WM_STATE_ABOVE");
    if (behavior & windowCollectionBehaviorCanJoinAllSpaces) {
        states.push_back("_NET_WM_STATE_STICKY");
        setCardinalProperty(window, "_NET_WM_DESKTOP", 0xFFFFFFFF);
    }
    if (behavior & windowCollectionBehaviorIgnoresCycle) {
        states.push_back("_NET_WM_STATE_SKIP_TASKBAR");
        states.push_back("_NET_WM_STATE_SKIP_PAGER");
    }
    setAtomListProperty(window, "_NET_WM_STATE", states);

    // An empty input shape lets every click through to the window beneath, even under window
    // managers that reparent or decorate.
    auto* connection = xcbConnection();
    if (model_.ignoresMouseEvents()) {
        xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT,
                             XCB_CLIP_ORDERING_UNSORTED, window, 0, 0, 0, nullptr);
    } else {
        xcb_shape_mask(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, window, 0, 0,
                       XCB_PIXMAP_NONE);
    }
    xcb_flush(connection);
}

void OverlayWindow::scheduleDraw() {
    if (mapped_)
        requestUpdate();
}

void OverlayWindow::exposeEvent(QExposeEvent*) {
    if (isExposed())
        draw(true);
}

bool OverlayWindow::event(QEvent* event) {
    if (event->type() == QEvent::UpdateRequest) {
        draw(false);
        return true;
    }
    return QWindow::event(event);
}

void OverlayWindow::draw(bool showWhole) {
    if (mapped_ && isExposed())
        painter_.paint(model_, showWhole);
}

void OverlayWindow::keepOnTop() {
    if (!mapped_ || model_.level() < floatingLevel || !coveredByAnotherWindow(winId()))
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
}

}  // namespace platform::linux_desktop
