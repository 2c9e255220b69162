/*
 * Chooses the camera path's row kernels: fastestVariant picks between the portable set and the
 * AVX2 set, which is null without AVX2.
 */
#include "platform/compositor/row_kernels.h"

#include "platform/common/vector_variants.h"

namespace platform::compositing {
namespace {

void blendRowsPortable(const std::uint8_t* row0, const std::uint8_t* row1, unsigned weight,
                       std::uint8_t* out, int from, int to) {
    // Indices are bytes, four per pixel, so pixels [from, to) are bytes [4 * from, 4 * to).
    for (int i = 4 * from; i < 4 * to; ++i)
        out[i] = blendChannel(row0[i], row1[i], weight);
}

}  // namespace

const RowKernels& portableRowKernels() {
    static const RowKernels kernels{blendRowsPortable, resamplePixels};
    return kernels;
}

const RowKernels& rowKernels() {
    return *fastestVariant(&portableRowKernels(), avx2RowKernels());
}

}  // namespace platform::compositing
