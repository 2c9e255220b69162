/*
 * Derives the fixed-point coefficients that the YUY2 row converters use, either from luma weights
 * and range or from a GStreamer format's colorimetry.
 */
#include "platform/linux/camera/picture/yuv_matrix.h"

#include <cmath>

namespace platform::gst {
namespace {

std::int16_t fixed(double value) {
    return static_cast<std::int16_t>(std::lround(value * 8192));
}

}  // namespace

YuvMatrix YuvMatrix::of(double kr, double kb, int yOffset, int yScale, int cScale) {
    const double kg = 1 - kr - kb;
    // These are output levels per input level. Limited-range BT.601 has yScale 219 and cScale 224,
    // so cy = fixed(1.1644) = 9539 and rv = fixed(1.402 × 1.1384) = 13075.
    const double luma = 255.0 / yScale, chroma = 255.0 / cScale;
    YuvMatrix m;
    m.yOffset = static_cast<std::int16_t>(yOffset);
    m.cy = fixed(luma);
    m.rv = fixed(2 * (1 - kr) * chroma);
    m.gu = fixed(-2 * kb * (1 - kb) / kg * chroma);
    m.gv = fixed(-2 * kr * (1 - kr) / kg * chroma);
    m.bu = fixed(2 * (1 - kb) * chroma);
    return m;
}

YuvMatrix yuvMatrixOf(const GstVideoInfo& info) {
    gdouble kr = 0.299, kb = 0.114;
    gst_video_color_matrix_get_Kr_Kb(info.colorimetry.matrix, &kr, &kb);
    gint offset[GST_VIDEO_MAX_COMPONENTS] = {};
    gint scale[GST_VIDEO_MAX_COMPONENTS] = {};
    // Component 0 is Y and component 1 is Cb, and Cr shares Cb's scale.
    gst_video_color_range_offsets(info.colorimetry.range, info.finfo, offset, scale);
    return YuvMatrix::of(kr, kb, offset[0], scale[0], scale[1]);
}

}  // namespace platform::gst
