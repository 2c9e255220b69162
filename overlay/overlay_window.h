#pragma once

#include <memory>

#include "overlay/tavel_view.h"
#include "platform/desktop.h"
#include "platform/geometry.h"

// The window that carries the view over a whole screen: borderless, transparent where the view
// is, above ordinary, floating and menu windows, on every desktop and beside full-screen
// applications, and deaf to the mouse so every click reaches the application underneath. It is
// returned not yet shown; the controller orders it in and out.
std::shared_ptr<platform::Window> makeOverlayWindow(platform::Rect contentRect,
                                                    std::shared_ptr<TavelView> view);
