/*
 * Wraps yuy2Pixels as the portable whole-row converter and lets fastestVariant choose between it
 * and the AVX2 row, which is null where AVX2 cannot run.
 */
#include "platform/linux/camera/picture/yuy2_rows.h"

#include "platform/common/vector_variants.h"

namespace platform::gst {
namespace {

void yuy2RowPortable(const std::uint8_t* yuy2, std::uint8_t* bgra, int width,
                     const YuvMatrix& matrix) {
    yuy2Pixels(yuy2, bgra, 0, width, matrix);
}

}  // namespace

Yuy2Row portableYuy2Row() {
    return yuy2RowPortable;
}

Yuy2Row yuy2Row() {
    return fastestVariant(portableYuy2Row(), avx2Yuy2Row());
}

}  // namespace platform::gst
