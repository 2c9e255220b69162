/*
 * Provides the portable YUY2 row and picks, once, the fastest row this processor runs: AVX-512
 * first, then AVX2, then portable.
 */
#include "platform/linux/camera/yuy2_rows.h"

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
    // Being static, the choice queries the processor only on the first call.
    static const Yuy2Row best = avx512Yuy2Row() ? avx512Yuy2Row()
                                : avx2Yuy2Row() ? avx2Yuy2Row()
                                                : portableYuy2Row();
    return best;
}

}  // namespace platform::gst
