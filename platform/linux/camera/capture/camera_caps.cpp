/*
 * Translates between GStreamer caps and CameraMode values in both directions. cameraModes walks
 * each structure of the caps and keeps only raw video and JPEG ones. It expands every format,
 * width, height and rate a structure allows into one mode apiece, reducing any range to a single
 * value through nearestInt and nearestRate. capsFor goes the other way, building fixed caps for
 * one chosen mode so that a filter can ask the camera for exactly it.
 */
#include "platform/linux/camera/capture/camera_caps.h"

#include <string_view>

namespace platform::gst {
namespace {

constexpr std::string_view rawVideo = "video/x-raw";
constexpr std::string_view jpegImage = "image/jpeg";

// The values a field allows: each of a list, or the one given.
std::vector<const GValue*> choices(const GValue* value) {
    std::vector<const GValue*> values;
    // A missing field yields no choices, so the loops in addModes over it add no mode at all.
    if (!value) {
        return values;
    }
    if (GST_VALUE_HOLDS_LIST(value)) {
        for (guint i = 0; i < gst_value_list_get_size(value); ++i) {
            values.push_back(gst_value_list_get_value(value, i));
        }
    } else {
        values.push_back(value);
    }
    return values;
}

// Worked example: a width range [320, 1920] with 1280 wanted gives 1280, and [160, 640] gives 640.
// Anything that is neither an int nor an int range gives 0, which chooseCameraMode later rejects
// as unusable.
int nearestInt(const GValue* value, int wanted) {
    if (G_VALUE_HOLDS_INT(value)) {
        return g_value_get_int(value);
    }
    if (GST_VALUE_HOLDS_INT_RANGE(value)) {
        return CLAMP(wanted, gst_value_get_int_range_min(value),
                     gst_value_get_int_range_max(value));
    }
    return 0;
}

// The rate as a fraction; a range gives 30/1 where it allows that, else its nearer end.
std::pair<int, int> nearestRate(const GValue* value) {
    if (GST_VALUE_HOLDS_FRACTION(value)) {
        return {gst_value_get_fraction_numerator(value), gst_value_get_fraction_denominator(value)};
    }
    if (GST_VALUE_HOLDS_FRACTION_RANGE(value)) {
        const GValue* low = gst_value_get_fraction_range_min(value);
        const GValue* high = gst_value_get_fraction_range_max(value);
        // The wanted rate is built as a fraction GValue so gst_value_compare can weigh it against
        // the range ends; it is unset before returning. Example: a range [5/1, 15/1] has 30/1
        // above its top, so 15/1 is picked.
        GValue wanted = G_VALUE_INIT;
        g_value_init(&wanted, GST_TYPE_FRACTION);
        gst_value_set_fraction(&wanted, fastestWantedRate, 1);
        const GValue* pick = &wanted;
        if (gst_value_compare(&wanted, low) == GST_VALUE_LESS_THAN) {
            pick = low;
        } else if (gst_value_compare(&wanted, high) == GST_VALUE_GREATER_THAN) {
            pick = high;
        }
        std::pair<int, int> rate{gst_value_get_fraction_numerator(pick),
                                 gst_value_get_fraction_denominator(pick)};
        g_value_unset(&wanted);
        return rate;
    }
    // A zero numerator makes the mode unusable in chooseCameraMode, so an odd rate field never
    // wins.
    return {0, 1};
}

void addModes(const GstStructure* structure, std::vector<CameraMode>& modes) {
    const std::string_view name = gst_structure_get_name(structure);
    CameraMode mode;
    // One null entry lets the format loop run once for MJPEG, leaving mode.format empty.
    std::vector<const GValue*> formats{nullptr};
    if (name == jpegImage) {
        mode.encoding = CameraMode::Encoding::mjpeg;
    } else if (name == rawVideo) {
        formats = choices(gst_structure_get_value(structure, "format"));
    } else {
        // Any other media type, such as H.264, contributes no modes.
        return;
    }
    const auto widths = choices(gst_structure_get_value(structure, "width"));
    const auto heights = choices(gst_structure_get_value(structure, "height"));
    const auto rates = choices(gst_structure_get_value(structure, "framerate"));
    // One mode object is reused across iterations; every field a pass sets is assigned before each
    // push. Example: formats {YUY2, NV12}, width {640}, height {480} and rates {30/1, 15/1} give
    // four modes.
    for (const GValue* format : formats) {
        if (format) {
            if (!G_VALUE_HOLDS_STRING(format)) {
                continue;
            }
            mode.format = g_value_get_string(format);
        }
        // V4L2 lists sizes as structures of their own, each with its rates; a list of widths
        // beside a list of heights pairs each with each, as caps intersection would.
        for (const GValue* width : widths) {
            for (const GValue* height : heights) {
                for (const GValue* rate : rates) {
                    mode.width = nearestInt(width, largestWantedWidth);
                    mode.height = nearestInt(height, largestWantedHeight);
                    std::tie(mode.rateNumerator, mode.rateDenominator) = nearestRate(rate);
                    modes.push_back(mode);
                }
            }
        }
    }
}

}  // namespace

std::vector<CameraMode> cameraModes(const GstCaps* caps) {
    std::vector<CameraMode> modes;
    // ANY caps name no concrete format or size, so nothing is listed rather than guessed.
    if (!caps || gst_caps_is_any(caps)) {
        return modes;
    }
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        addModes(gst_caps_get_structure(caps, i), modes);
    }
    return modes;
}

MiniObjectPtr<GstCaps> capsFor(const CameraMode& mode) {
    // Only raw caps carry a format field; MJPEG caps are identified by their media type alone.
    GstCaps* caps = mode.encoding == CameraMode::Encoding::mjpeg
                        ? gst_caps_new_simple(jpegImage.data(), nullptr, nullptr)
                        : gst_caps_new_simple(rawVideo.data(), "format", G_TYPE_STRING,
                                              mode.format.c_str(), nullptr);
    gst_caps_set_simple(caps, "width", G_TYPE_INT, mode.width, "height", G_TYPE_INT, mode.height,
                        "framerate", GST_TYPE_FRACTION, mode.rateNumerator, mode.rateDenominator,
                        nullptr);
    return MiniObjectPtr<GstCaps>(caps);
}

}  // namespace platform::gst
