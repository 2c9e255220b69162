#pragma once

#include <memory>

#include "platform/camera.h"
#include "platform/desktop.h"
#include "platform/layers.h"

// The overlay's only content: the camera's live image filling the view, mirrored like a looking
// glass and faded out towards the edges by a radial vignette. It draws nothing itself and never
// takes input; the controller drives it only through the preview layer's opacity.
class TavelView : public platform::View {
public:
    explicit TavelView(std::shared_ptr<platform::CaptureSession> session);
    // Views are never decoded from an archive here; asking for it is a programming error that
    // ends the process.
    explicit TavelView(const platform::Coder& coder);

    const std::shared_ptr<platform::CaptureVideoPreviewLayer>& previewLayer() const {
        return previewLayer_;
    }

    void layout() override;
    bool acceptsFirstResponder() const override { return false; }

private:
    struct Layers {
        std::shared_ptr<platform::GradientLayer> vignette;
        std::shared_ptr<platform::CaptureVideoPreviewLayer> preview;
    };
    static Layers makeLayers(std::shared_ptr<platform::CaptureSession> session);
    explicit TavelView(Layers layers);

    std::shared_ptr<platform::CaptureVideoPreviewLayer> previewLayer_;
    std::shared_ptr<platform::GradientLayer> vignette_;
};
