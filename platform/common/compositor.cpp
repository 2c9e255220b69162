/*
 * Draws a window or view in two steps. compose collects the view's drawing layers into a Picture,
 * dropping preview layers with no frame and layers that let nothing through, and records per row
 * the columns any pass may reach. draw then paints the background and each pass over chosen rows.
 * State keeps the coverage cache across pictures and the last window picture's size and reach, so
 * updateWindow rewrites only the rows and columns either picture reaches.
 */
#include "platform/common/compositor.h"

#include <algorithm>
#include <cmath>

#include "platform/common/compositor_bands.h"
#include "platform/common/compositor_coverage.h"
#include "platform/common/compositor_frame.h"
#include "platform/common/compositor_generic.h"
#include "platform/common/compositor_kernels.h"
#include "platform/common/compositor_pixels.h"
#include "platform/common/compositor_scene.h"
#include "platform/common/compositor_video.h"

namespace platform {

using compositing::AxisAlignedVideo;
using compositing::Span;

namespace {

// A negative height gives no rows; width 4 and height 2 give two spans {0, 4}.
std::vector<Span> wholeRows(int width, int height) {
    return std::vector<Span>(std::size_t(std::max(height, 0)), Span{0, width});
}

// One drawing layer of a picture, with the frame it shows held for the picture's lifetime.
struct Pass {
    compositing::DrawItem item;
    std::shared_ptr<const VideoFrame> frame;
    const CaptureVideoPreviewLayer* preview = nullptr;
    const compositing::CoverageMap* coverage = nullptr;
    // Set only for a preview with a frame whose transform to the canvas is axis-aligned; such a
    // pass goes to the row kernel, and others are drawn pixel by pixel.
    bool axisAlignedVideo = false;
    // Where the frame lands inside the item after the video gravity; read only when
    // axisAlignedVideo is set.
    Rect placed;
};

}  // namespace

// What a window or view shows at one moment, ready to draw on a canvas of a given size.
struct Compositor::Picture {
    Color background;
    std::vector<Pass> passes;
    // Per row, the columns that may not end up transparent.
    std::vector<Span> reach;
};

struct Compositor::State {
    compositing::CoverageCache coverage;
    AxisAlignedVideo video{compositing::rowKernels()};
    // The last picture drawn by renderWindow or updateWindow: its size, and what it reaches.
    bool shown = false;
    int width = 0;
    int height = 0;
    std::vector<Span> reach;

    // The size and reach are all that updateWindow needs from the last picture to plan its next
    // rows.
    void remember(const Picture& picture, int w, int h) {
        shown = true;
        width = w;
        height = h;
        reach = picture.reach;
    }
};

Compositor::Compositor() : state_(std::make_unique<State>()) {}
Compositor::~Compositor() = default;

Compositor::Picture Compositor::compose(const View* view, Color background, int width, int height) {
    Picture picture;
    picture.background = background;
    // Rows start out reaching nothing; any background alpha above zero reaches every column.
    picture.reach.assign(std::size_t(std::max(height, 0)), Span{});
    if (background.alpha > 0)
        picture.reach = wholeRows(width, height);
    state_->coverage.beginPicture();
    auto items = view ? compositing::collectDrawItems(*view) : std::vector<compositing::DrawItem>{};
    for (auto& item : items) {
        Pass pass;
        pass.preview = dynamic_cast<const CaptureVideoPreviewLayer*>(item.layer);
        if (pass.preview) {
            pass.frame = compositing::shownFrame(*pass.preview);
            // A preview with no frame to show is left out, drawing nothing and reaching nothing.
            if (!pass.frame)
                continue;
        }
        pass.coverage = &state_->coverage.coverageOf(item, width, height);
        if (pass.coverage->empty())
            continue;
        // Everything the coverage lets through, within the frame where a frame is drawn by rows.
        Span columns{0, width}, rows{0, height};
        if (pass.frame && item.toCanvas.axisAligned()) {
            pass.axisAlignedVideo = true;
            pass.placed = compositing::gravityRect(pass.preview->videoGravity(), pass.frame->width,
                                                   pass.frame->height, item.width, item.height);
            const auto reach =
                AxisAlignedVideo::reachOf(item, *pass.frame, pass.placed, width, height);
            columns = reach.columns;
            rows = reach.rows;
        }
        const auto& spans = pass.coverage->spans;
        // Row y's spans run from spans[rowBegin[y]] up to spans[rowBegin[y + 1]], so rowBegin has
        // one entry past the last row.
        for (int y = rows.x0; y < rows.x1; ++y) {
            const std::size_t begin = pass.coverage->rowBegin[y];
            const std::size_t end = pass.coverage->rowBegin[y + 1];
            if (begin == end)
                continue;
            // Only the first span's start and the last span's end count: spans {10, 20} and {40,
            // 50} with columns {0, 45} give {10, 45}.
            const Span covered{std::max(spans[begin].x0, columns.x0),
                               std::min(spans[end - 1].x1, columns.x1)};
            picture.reach[y] = hull(picture.reach[y], covered);
        }
        pass.item = std::move(item);
        picture.passes.push_back(std::move(pass));
    }
    return picture;
}

void Compositor::draw(const Picture& picture, Canvas canvas, const std::vector<Span>& rows) {
    // Until something is drawn the canvas holds stale pixels; the first camera layer can replace
    // them as it goes instead of clearing everything first.
    bool painted = false;
    if (picture.background.alpha > 0) {
        compositing::fillCanvas(canvas, picture.background, rows);
        painted = true;
    }
    for (const Pass& pass : picture.passes) {
        // Replace lets the first camera layer overwrite stale pixels directly; later layers blend
        // over what is already there.
        if (pass.axisAlignedVideo) {
            state_->video.draw(
                pass.item, *pass.frame, pass.placed, *pass.coverage, canvas, rows,
                painted ? AxisAlignedVideo::Mode::blend : AxisAlignedVideo::Mode::replace);
        } else {
            // The pixel-by-pixel path blends, so stale pixels must be cleared first.
            if (!painted)
                compositing::fillCanvas(canvas, clearColor, rows);
            compositing::drawPixelByPixel(pass.item, pass.frame.get(), *pass.coverage, canvas);
        }
        painted = true;
    }
    // With nothing drawn at all, the rows are cleared so no stale pixels remain.
    if (!painted)
        compositing::fillCanvas(canvas, clearColor, rows);
}

void Compositor::renderWhole(const View* view, Color background, Canvas canvas) {
    const Picture picture = compose(view, background, canvas.width, canvas.height);
    draw(picture, canvas, wholeRows(canvas.width, canvas.height));
}

void Compositor::renderWindow(const Window& window, Canvas canvas) {
    const Picture picture =
        compose(window.contentView().get(), window.backgroundColor(), canvas.width, canvas.height);
    draw(picture, canvas, wholeRows(canvas.width, canvas.height));
    // renderView and snapshot leave the remembered picture alone, so they do not disturb the next
    // updateWindow.
    state_->remember(picture, canvas.width, canvas.height);
}

std::vector<PixelRect> Compositor::updateWindow(
    const Window& window, int width, int height,
    const std::function<Canvas(const std::vector<PixelRect>& changing)>& begin) {
    const Picture picture =
        compose(window.contentView().get(), window.backgroundColor(), width, height);
    std::vector<Span> rows = wholeRows(width, height);
    // A partial update needs a picture shown before at this same size; otherwise every row is
    // redrawn whole. Example: an old reach of {100, 300} and a new one of {120, 320} redraw {100,
    // 320}, so columns 100 to 119, now transparent, are rewritten.
    if (state_->shown && state_->width == width && state_->height == height) {
        for (int y = 0; y < height; ++y)
            rows[y] = hull(state_->reach[y], picture.reach[y]);
    }
    const std::vector<PixelRect> changing = compositing::bandsOf(rows);
    // When no row reaches anything in either picture, begin is not called and nothing is drawn.
    if (changing.empty())
        return changing;
    const Canvas canvas = begin(changing);
    if (canvas.width != width || canvas.height != height) {
        // Not a canvas of the planned size: it gets the whole picture.
        renderWindow(window, canvas);
        return {PixelRect{0, 0, canvas.width, canvas.height}};
    }
    draw(picture, canvas, rows);
    state_->remember(picture, width, height);
    return changing;
}

void Compositor::renderView(const View& view, Canvas canvas) {
    renderWhole(&view, clearColor, canvas);
}

VideoFrame Compositor::snapshot(const Window& window) {
    VideoFrame frame;
    // One pixel per point, rounded to the nearest: a width of 1279.6 gives 1280.
    frame.width = int(std::lround(window.frame().width));
    frame.height = int(std::lround(window.frame().height));
    frame.stride = frame.width * 4;
    frame.pixels.resize(std::size_t(frame.stride) * frame.height);
    renderWhole(window.contentView().get(), window.backgroundColor(),
                {frame.pixels.data(), frame.width, frame.height, frame.stride});
    return frame;
}

}  // namespace platform
