#pragma once

#include <QImage>
#include <memory>

#include "platform/desktop.h"

// The platform's images hold premultiplied BGRA bytes: on a little-endian machine that is
// Qt's premultiplied ARGB32.
namespace platform::linux_desktop {

QImage toQImage(const Image& image);
std::shared_ptr<Image> toImage(const QImage& image);

}  // namespace platform::linux_desktop
