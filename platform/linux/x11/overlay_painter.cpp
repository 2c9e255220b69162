#include "platform/linux/x11/overlay_painter.h"

#include <QPainter>
#include <QRegion>
#include <algorithm>

namespace platform::linux_desktop {

OverlayPainter::OverlayPainter(QWindow& window) : window_(window), store_(&window) {}

void OverlayPainter::paint(const platform::Window& model, bool showWhole) {
    const QSize size = window_.size();
    const auto window = xcb_window_t(window_.winId());
    if (!sharingFailed_ &&
        (!shared_ || shared_->window() != window || shared_->width() != size.width() ||
         shared_->height() != size.height())) {
        shared_ = SharedImage::create(window, size.width(), size.height());
        sharingFailed_ = !shared_;
    }
    if (shared_)
        paintShared(model, showWhole);
    else
        paintThroughQt(model, showWhole);
}

void OverlayPainter::paintShared(const platform::Window& model, bool showWhole) {
    const int width = shared_->width(), height = shared_->height();
    const auto drawn = compositor_.updateWindow(
        model, width, height, [&](const std::vector<PixelRect>&) { return shared_->canvas(); });
    int top = height, bottom = 0;
    for (const PixelRect& r : drawn) {
        top = std::min(top, r.y);
        bottom = std::max(bottom, r.y + r.height);
    }
    // Sent as whole rows: the X server copies and composites whole rows of a window much
    // faster than the same rows cut to the ellipse, which costs it more than the whole window.
    if (showWhole)
        shared_->show(0, height);
    else
        shared_->show(top, bottom);
}

void OverlayPainter::paintThroughQt(const platform::Window& model, bool showWhole) {
    const QRect area(QPoint(0, 0), window_.size());
    if (store_.size() != area.size())
        store_.resize(area.size());
    QRegion changed;
    bool direct = true;
    const auto drawn = compositor_.updateWindow(
        model, area.width(), area.height(), [&](const std::vector<PixelRect>& changing) {
            for (const PixelRect& r : changing)
                changed += QRect(r.x, r.y, r.width, r.height);
            store_.beginPaint(changed);
            auto* image = dynamic_cast<QImage*>(store_.paintDevice());
            direct = image && image->format() == QImage::Format_ARGB32_Premultiplied;
            if (!direct && pixels_.size() != area.size()) {
                // A backing store of another pixel format: the picture is kept here and drawn
                // through a painter.
                pixels_ = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
                pixels_.fill(Qt::transparent);
            }
            QImage& target = direct ? *image : pixels_;
            return Canvas{target.bits(), target.width(), target.height(),
                          int(target.bytesPerLine())};
        });
    if (!drawn.empty()) {
        if (!direct) {
            QPainter painter(store_.paintDevice());
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.setClipRegion(changed);
            painter.drawImage(0, 0, pixels_);
        }
        store_.endPaint();
    }
    const QRect rows = changed.boundingRect();
    const QRect shown = showWhole ? area : QRect(0, rows.top(), area.width(), rows.height());
    if (!shown.isEmpty())
        store_.flush(shown);
}

}  // namespace platform::linux_desktop
