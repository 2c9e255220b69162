#pragma once

#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QObject>
#include <QRect>
#include <memory>

#include "platform/desktop.h"
#include "platform/linux/overlay/frame_watch.h"
#include "platform/linux/x11/desktop_properties.h"
#include "platform/linux/x11/overlay_painter.h"

namespace platform::linux_desktop::x11 {

// Shows a platform window on the X screen: a translucent (ARGB) override-redirect window whose
// pixels the reference compositor draws from the window's layer tree. It is mapped while the
// model is visible and a compositing manager draws the screen: without one, its transparent
// pixels would be black. It is mapped only once its camera has sent a frame, so its first picture
// on the screen has the camera in it.
//
// A single change of the system's (a sync, an opacity step) reaches the model as several
// changes in a row, and camera frames arrive between them: all that happened in one turn of the
// event loop becomes one update at the end of it. The update writes the window's properties
// (geometry, mapping, stacking, desktop, input shape) only where they differ from what the X
// server has, and redraws only what the picture changed, and only while mapped.
//
// A window of our own on Qt's connection, not a QWindow: Qt would scale its size and position by
// its device pixel ratio (QT_SCALE_FACTOR, Xft.dpi), while the window is placed in the screen's
// device pixels, one per point, and its picture drawn one pixel per point. Qt then has no say in
// when it is mapped either.
class OverlayWindow : public QObject {
public:
    explicit OverlayWindow(platform::Window& model);
    ~OverlayWindow() override;

private:
    void create();
    void modelChanged();
    void frameArrived();
    void scheduleUpdate();
    void update();
    // Brings the window's properties up to the model, where a model change asks for it.
    void applyModel();
    // Maps or unmaps the window as the model and the compositor ask, once there is a picture to
    // show; true when it mapped it (and drew all of it).
    bool updateMapping();
    // While mapped and the compositor still draws: see OverlayPainter::paint.
    void draw(bool showWhole);
    // The same, the compositor known to draw.
    void paint(bool showWhole);
    void keepOnTop();
    void raise();
    bool handle(const xcb_generic_event_t& event);

    platform::Window& model_;
    platform::Observable::Subscription modelChanges_;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    xcb_colormap_t colormap_ = XCB_NONE;
    // In device pixels, as last written.
    QRect geometry_;
    std::unique_ptr<DesktopProperties> properties_;
    std::unique_ptr<OverlayPainter> painter_;
    FrameWatch frames_;
    bool mapped_ = false;
    bool updateScheduled_ = false;
    bool modelStale_ = false;
    // A frame came while unmapped: the window may be mapped now.
    bool mappingStale_ = false;
    bool redrawWanted_ = false;
    QElapsedTimer lastRaise_;
    bool raiseScheduled_ = false;
};

}  // namespace platform::linux_desktop::x11
