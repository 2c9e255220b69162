#include "overlay/tavel_view.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The vignette's stops: white throughout, only the alpha (what the mask lets through) falls off,
// to nothing from 85 % of the radius outwards.
struct Stop {
    double location;
    double alpha;
};
constexpr Stop vignetteStops[] = {{0.05, 1.0}, {0.4, 0.9}, {0.65, 0.45}, {0.85, 0.0}, {1.0, 0.0}};

}  // namespace

// The layers exist before the view itself, so that the view starts out layer-backed around them.
TavelView::Layers TavelView::makeLayers(std::shared_ptr<platform::CaptureSession> session) {
    auto vignette = std::make_shared<platform::GradientLayer>();
    auto preview = std::make_shared<platform::CaptureVideoPreviewLayer>(std::move(session));
    return {std::move(vignette), std::move(preview)};
}

TavelView::TavelView(std::shared_ptr<platform::CaptureSession> session)
    : TavelView(makeLayers(std::move(session))) {}

TavelView::TavelView(Layers layers)
    : View(platform::Rect{0, 0, 0, 0}),
      previewLayer_(std::move(layers.preview)),
      vignette_(std::move(layers.vignette)) {
    setWantsLayer(true);
    if (layer())
        layer()->setMasksToBounds(true);
    previewLayer_->setVideoGravity(platform::VideoGravity::resizeAspectFill);
    // Hidden until the controller shows the overlay.
    previewLayer_->setOpacity(0);
    previewLayer_->setMask(vignette_);
    if (layer())
        layer()->addSublayer(previewLayer_);

    vignette_->setType(platform::GradientType::radial);
    vignette_->setStartPoint({0.5, 0.5});
    vignette_->setEndPoint({1.0, 1.0});
    std::vector<double> locations;
    std::vector<platform::Color> colors;
    for (const Stop& stop : vignetteStops) {
        locations.push_back(stop.location);
        colors.push_back(platform::colorCreateGenericGray(1.0, stop.alpha));
    }
    vignette_->setLocations(std::move(locations));
    vignette_->setColors(std::move(colors));
}

TavelView::TavelView(const platform::Coder&) : View(platform::Rect{}) {
    std::fprintf(stderr, "Fatal error: Tavelin is not nib-initialized: file %s, line %d\n",
                 __FILE__, __LINE__);
    std::abort();
}

void TavelView::layout() {
    View::layout();
    previewLayer_->setFrame(bounds());
    // Set, not combined: however often layout runs, the image is mirrored exactly once.
    previewLayer_->setAffineTransform(platform::affineTransformMakeScale(-1, 1));
    vignette_->setFrame(bounds());
}
