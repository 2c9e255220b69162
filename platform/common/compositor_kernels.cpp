/*
 * Picks the row kernels on the first call: the AVX-512 set if the CPU has it, else AVX2, else the
 * portable loops, which blend every channel byte of pixels from...to.
 */
#include "platform/common/compositor_kernels.h"

namespace platform::compositing {
namespace {

void blendRowsPortable(const std::uint8_t* row0, const std::uint8_t* row1, unsigned weight,
                       std::uint8_t* out, int from, int to) {
    for (int i = 4 * from; i < 4 * to; ++i)
        out[i] = blendChannel(row0[i], row1[i], weight);
}

}  // namespace

const RowKernels& portableRowKernels() {
    static const RowKernels kernels{blendRowsPortable, resamplePixels};
    return kernels;
}

const RowKernels& rowKernels() {
    static const RowKernels& best = avx512RowKernels() ? *avx512RowKernels()
                                    : avx2RowKernels() ? *avx2RowKernels()
                                                       : portableRowKernels();
    return best;
}

}  // namespace platform::compositing
