/*
 * Turns a camera mode into the one fixed format a PipeWire stream asks for, and copies each
 * PipeWire frame into a GStreamer buffer. For MJPEG, or for a raw mode whose caps yield no video
 * info, the first data block is copied whole. For any other raw mode, each plane is copied row by
 * row at GStreamer's stride and plane offset, taken either from one block per plane or from planes
 * packed one after another in the first block. A frame that comes up short anywhere yields no
 * buffer.
 */
#include "platform/linux/camera/capture/pipewire_video_format.h"

#include <spa/debug/types.h>
#include <spa/param/video/format-utils.h>
#include <spa/param/video/type-info.h>

#include <algorithm>
#include <cstring>

#include "platform/linux/camera/capture/camera_caps.h"

namespace platform::gst {
namespace {

// GStreamer and PipeWire name their pixel formats alike ("YUY2", "NV12", "BGRx"); PipeWire's own
// table of names is the map between the two.
std::uint32_t spaVideoFormat(const std::string& name) {
    // SPA_ID_INVALID when PipeWire's table has no format of that name.
    return spa_debug_type_find_type_short(spa_type_video_format, name.c_str());
}

// The part of a data block that holds this frame, or an empty span when it is not in memory.
struct Bytes {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::int32_t stride = 0;
};

Bytes bytesOf(const spa_data& block) {
    if (!block.data || !block.chunk || (block.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED)) {
        return {};
    }
    // Offset and size are clamped to the mapped block. With maxsize 1000, offset 100 and chunk
    // size 950, 900 bytes are used; an offset of 1200 leaves zero bytes.
    const std::size_t offset = std::min<std::size_t>(block.chunk->offset, block.maxsize);
    const std::size_t size = std::min<std::size_t>(block.chunk->size, block.maxsize - offset);
    return {static_cast<const std::uint8_t*>(block.data) + offset, size, block.chunk->stride};
}

// Rows of `plane`: those of its first component, which may be subsampled.
int planeRows(const GstVideoInfo& info, unsigned plane) {
    // Zero when no component lives in the plane, which makes copyPlanes reject the frame. For I420
    // at 480 rows, plane 1 has 240 rows.
    for (unsigned component = 0; component < GST_VIDEO_INFO_N_COMPONENTS(&info); ++component) {
        if (static_cast<unsigned>(GST_VIDEO_INFO_COMP_PLANE(&info, component)) == plane) {
            return GST_VIDEO_INFO_COMP_HEIGHT(&info, component);
        }
    }
    return 0;
}

}  // namespace

const spa_pod* pipewireFormat(spa_pod_builder* builder, const CameraMode& mode) {
    spa_rectangle size = SPA_RECTANGLE(static_cast<std::uint32_t>(mode.width),
                                       static_cast<std::uint32_t>(mode.height));
    spa_fraction rate = SPA_FRACTION(static_cast<std::uint32_t>(mode.rateNumerator),
                                     static_cast<std::uint32_t>(mode.rateDenominator));
    if (mode.encoding == CameraMode::Encoding::mjpeg) {
        return static_cast<const spa_pod*>(spa_pod_builder_add_object(
            builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
            SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
            SPA_POD_Id(SPA_MEDIA_SUBTYPE_mjpg), SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size),
            SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate)));
    }
    // MJPEG needs no pixel format, so only raw modes can fail here.
    const std::uint32_t format = spaVideoFormat(mode.format);
    if (format == SPA_ID_INVALID) {
        return nullptr;
    }
    return static_cast<const spa_pod*>(spa_pod_builder_add_object(
        builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
        SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format, SPA_POD_Id(format),
        SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size), SPA_FORMAT_VIDEO_framerate,
        SPA_POD_Fraction(&rate)));
}

bool pipewireCarries(const CameraMode& mode) {
    if (mode.encoding == CameraMode::Encoding::mjpeg) {
        return true;
    }
    // Both libraries must know the name: GStreamer for the caps, PipeWire for the stream's format.
    GstVideoFormat format = gst_video_format_from_string(mode.format.c_str());
    return format != GST_VIDEO_FORMAT_UNKNOWN && spaVideoFormat(mode.format) != SPA_ID_INVALID;
}

PipeWireFrameCopier::PipeWireFrameCopier(const CameraMode& mode) {
    if (mode.encoding == CameraMode::Encoding::mjpeg) {
        return;
    }
    GstVideoInfo info;
    MiniObjectPtr<GstCaps> caps = capsFor(mode);
    // Left unset on failure, so copy falls back to copying the first block whole.
    if (caps && gst_video_info_from_caps(&info, caps.get())) {
        raw_ = info;
    }
}

GstBuffer* PipeWireFrameCopier::copy(const spa_buffer& frame) const {
    if (frame.n_datas == 0) {
        return nullptr;
    }
    if (raw_) {
        return copyPlanes(frame);
    }
    const Bytes picture = bytesOf(frame.datas[0]);
    if (picture.size == 0) {
        return nullptr;
    }
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, picture.size, nullptr);
    gst_buffer_fill(buffer, 0, picture.data, picture.size);
    return buffer;
}

// A camera sends each plane in a data block of its own, or all planes one after the other in the
// first block, each plane's rows as wide against the first plane's as GStreamer makes them.
GstBuffer* PipeWireFrameCopier::copyPlanes(const spa_buffer& frame) const {
    const GstVideoInfo& info = *raw_;
    const unsigned planes = GST_VIDEO_INFO_N_PLANES(&info);
    // When there are fewer blocks than planes, every plane is read from the first block.
    const bool blockPerPlane = frame.n_datas >= planes;
    const Bytes first = bytesOf(frame.datas[0]);
    const std::int64_t firstStride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
    // A block that reports no stride is taken to use GStreamer's.
    const std::int64_t firstSourceStride = first.stride > 0 ? first.stride : firstStride;
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&info), nullptr);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    bool whole = true;
    std::size_t packedOffset = 0;
    for (unsigned plane = 0; whole && plane < planes; ++plane) {
        const std::int32_t stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, plane);
        const int rows = planeRows(info, plane);
        Bytes source;
        if (blockPerPlane) {
            source = bytesOf(frame.datas[plane]);
            if (source.stride <= 0) {
                source.stride = stride;
            }
        } else {
            // Each packed plane's stride is scaled by the ratio between the first plane's two
            // strides. For I420 at 640 wide, GStreamer's strides are 640, 320 and 320; if the
            // camera's first stride is 704, each chroma stride becomes 352.
            source.stride = static_cast<std::int32_t>(firstSourceStride * stride / firstStride);
            if (first.data && packedOffset <= first.size) {
                source.data = first.data + packedOffset;
                source.size = first.size - packedOffset;
            }
            // Planes follow one another with no gap. In that example, U starts at 704×480 = 337920
            // and V at 337920 + 352×240 = 422400.
            packedOffset += static_cast<std::size_t>(source.stride) * rows;
        }
        // Only the narrower row is copied, so padding on either side is neither read nor written.
        const std::size_t rowBytes = std::min(stride, source.stride);
        // The last row needs only rowBytes, not a whole stride. The first plane that fails ends
        // the loop.
        whole = source.data && rows > 0 &&
                source.size >= static_cast<std::size_t>(source.stride) * (rows - 1) + rowBytes;
        std::uint8_t* target = map.data + GST_VIDEO_INFO_PLANE_OFFSET(&info, plane);
        for (int row = 0; whole && row < rows; ++row) {
            std::memcpy(target + static_cast<std::size_t>(row) * stride,
                        source.data + static_cast<std::size_t>(row) * source.stride, rowBytes);
        }
    }
    gst_buffer_unmap(buffer, &map);
    // A buffer partly written before a short plane is dropped rather than delivered.
    if (!whole) {
        gst_buffer_unref(buffer);
        return nullptr;
    }
    return buffer;
}

}  // namespace platform::gst
