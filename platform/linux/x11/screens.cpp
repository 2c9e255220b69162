/*
 * Lists the X screens as rectangles in the X server's device pixels and posts a notification when
 * their layout changes. Each call asks RandR for the server's monitors and matches each Qt screen
 * to one by its top-left corner, falling back to undoing Qt's scale. mainScreen picks the screen
 * holding the active window's centre, read from the window manager's _NET_ACTIVE_WINDOW, and the
 * primary screen otherwise. watchScreens hooks every present and future screen so that any
 * geometry change posts the screen-parameters notification.
 */
#include "platform/linux/x11/screens.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "platform/linux/application/event_loop.h"
#include "platform/linux/application/qt_application.h"
#include "platform/linux/xcb/x11_properties.h"

namespace platform::linux_desktop::x11 {

namespace {

// The monitors the X server reports, in device pixels.
std::vector<QRect> monitors() {
    auto* connection = xcbConnection();
    std::vector<QRect> found;
    const auto* randr = xcb_get_extension_data(connection, &xcb_randr_id);
    // Without RandR, or without a reply, no monitor is known and every screen falls back to
    // scaling.
    if (!randr || !randr->present)
        return found;
    auto* reply = xcb_randr_get_monitors_reply(
        connection, xcb_randr_get_monitors(connection, rootWindow(), 1), nullptr);
    if (!reply)
        return found;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply); it.rem > 0;
         xcb_randr_monitor_info_next(&it))
        found.emplace_back(it.data->x, it.data->y, it.data->width, it.data->height);
    std::free(reply);
    return found;
}

// A screen's rectangle in the X server's device pixels. Qt scales a screen's size by its device
// pixel ratio (QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS, Xft.dpi) but keeps its top-left corner
// in device pixels, which tells the X server's monitor that it is; without one there, the size
// is scaled back.
QRect devicePixels(const QScreen& screen, const std::vector<QRect>& monitors) {
    const QRect g = screen.geometry();
    for (const QRect& monitor : monitors) {
        if (monitor.topLeft() == g.topLeft())
            return monitor;
    }
    // For example, a screen Qt reports as 1280 by 720 at ratio 1.5 comes back as 1920 by 1080.
    const double ratio = screen.devicePixelRatio();
    return QRect(g.topLeft(),
                 QSize(int(std::lround(g.width() * ratio)), int(std::lround(g.height() * ratio))));
}

Screen toScreen(const QRect& g) {
    return {Rect{double(g.x()), double(g.y()), double(g.width()), double(g.height())}};
}

// The centre of the window the window manager calls active.
std::optional<QPoint> activeWindowCentre() {
    const auto active = readProperty32(rootWindow(), "_NET_ACTIVE_WINDOW");
    if (active.empty() || active.front() == XCB_WINDOW_NONE)
        return std::nullopt;
    auto* connection = xcbConnection();
    const xcb_window_t window = active.front();
    auto* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    auto* origin = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, rootWindow(), 0, 0), nullptr);
    std::optional<QPoint> centre;
    if (geometry && origin)
        centre = QPoint(origin->dst_x + geometry->width / 2, origin->dst_y + geometry->height / 2);
    std::free(geometry);
    std::free(origin);
    return centre;
}

void watch(QScreen* screen) {
    QObject::connect(screen, &QScreen::geometryChanged, postScreenParametersChanged);
}

}  // namespace

void watchScreens() {
    auto* app = qGuiApp;
    for (auto* screen : QGuiApplication::screens())
        watch(screen);
    QObject::connect(app, &QGuiApplication::screenAdded, [](QScreen* screen) {
        // A new screen is watched before the notification is posted, so its own later moves post
        // too.
        watch(screen);
        postScreenParametersChanged();
    });
    QObject::connect(app, &QGuiApplication::screenRemoved, postScreenParametersChanged);
    QObject::connect(app, &QGuiApplication::primaryScreenChanged, postScreenParametersChanged);
}

std::vector<Screen> screens() {
    linux_desktop::application();
    const auto reported = monitors();
    std::vector<Screen> result;
    auto* primary = QGuiApplication::primaryScreen();
    if (primary)
        result.push_back(toScreen(devicePixels(*primary, reported)));
    // The primary was already added, so it is skipped here to appear only once.
    for (auto* screen : QGuiApplication::screens()) {
        if (screen != primary)
            result.push_back(toScreen(devicePixels(*screen, reported)));
    }
    return result;
}

std::optional<Screen> mainScreen() {
    linux_desktop::application();
    const auto reported = monitors();
    if (const auto centre = activeWindowCentre()) {
        // The first screen in Qt's order whose rectangle holds the centre wins; if none holds it,
        // the primary screen is used.
        for (auto* screen : QGuiApplication::screens()) {
            const QRect rect = devicePixels(*screen, reported);
            if (rect.contains(*centre))
                return toScreen(rect);
        }
    }
    if (auto* primary = QGuiApplication::primaryScreen())
        return toScreen(devicePixels(*primary, reported));
    return std::nullopt;
}

}  // namespace platform::linux_desktop::x11
