#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/camera.h"
#include "platform/geometry.h"

namespace platform {

// x' = a*x + c*y + tx, y' = b*x + d*y + ty; applied about the layer's centre.
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    bool operator==(const AffineTransform&) const = default;
};

AffineTransform affineTransformMakeScale(double sx, double sy);

struct Color {
    double red = 0, green = 0, blue = 0, alpha = 0;
    bool operator==(const Color&) const = default;
};

Color colorCreateGenericGray(double gray, double alpha);

// A node of the layer tree that a window's content is drawn from. Main thread only.
class Layer {
public:
    Layer() = default;
    virtual ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    Rect frame() const { return frame_; }
    void setFrame(Rect frame);
    float opacity() const { return opacity_; }
    void setOpacity(float opacity);
    AffineTransform affineTransform() const { return transform_; }
    void setAffineTransform(AffineTransform transform);
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool masks);
    const std::shared_ptr<Layer>& mask() const { return mask_; }
    void setMask(std::shared_ptr<Layer> mask);
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
    void addSublayer(std::shared_ptr<Layer> layer);

    // Called after any change in this layer's tree (sublayers and masks included); only the
    // root's handler is called.
    void setTreeChangedHandler(std::function<void()> handler);

protected:
    void changed();

private:
    Layer* parent_ = nullptr;
    std::function<void()> treeChanged_;
    Rect frame_;
    float opacity_ = 1.0f;
    AffineTransform transform_;
    bool masksToBounds_ = false;
    std::shared_ptr<Layer> mask_;
    std::vector<std::shared_ptr<Layer>> sublayers_;
};

enum class GradientType { axial, radial };

// Points are in the layer's unit space: (0, 0) one corner, (1, 1) the opposite one. A radial
// gradient is an ellipse centred on the start point with radii |end - start| along each axis.
class GradientLayer : public Layer {
public:
    GradientType type() const { return type_; }
    void setType(GradientType type);
    Point startPoint() const { return start_; }
    void setStartPoint(Point point);
    Point endPoint() const { return end_; }
    void setEndPoint(Point point);
    const std::vector<double>& locations() const { return locations_; }
    void setLocations(std::vector<double> locations);
    const std::vector<Color>& colors() const { return colors_; }
    void setColors(std::vector<Color> colors);

private:
    GradientType type_ = GradientType::axial;
    Point start_{0.5, 0.0};
    Point end_{0.5, 1.0};
    std::vector<double> locations_;
    std::vector<Color> colors_;
};

enum class VideoGravity { resize, resizeAspect, resizeAspectFill };

// Shows the session's newest frame while the session runs.
class CaptureVideoPreviewLayer : public Layer {
public:
    explicit CaptureVideoPreviewLayer(std::shared_ptr<CaptureSession> session);
    const std::shared_ptr<CaptureSession>& session() const { return session_; }
    VideoGravity videoGravity() const { return gravity_; }
    void setVideoGravity(VideoGravity gravity);

private:
    std::shared_ptr<CaptureSession> session_;
    VideoGravity gravity_ = VideoGravity::resizeAspect;
};

}  // namespace platform
