/*
 * AVX2 versions of the two row kernels. The first blends two frame rows vertically with a weight
 * in 64ths. The second resamples a canvas span horizontally from that blend, then scales it by
 * per-pixel coverage factors and the opacity. Both work on eight BGRA pixels per step and pass any
 * leftover pixels to the scalar blendChannel and resamplePixels. avx2RowKernels bundles them into
 * a RowKernels table, and returns null on builds other than x86-64.
 */
#include "platform/compositor/row_kernels.h"

#include "platform/common/vector_variants.h"

#if TAVELIN_X86_64
#include <immintrin.h>

#include <algorithm>
#endif

namespace platform::compositing {

#if TAVELIN_X86_64
namespace {

// Eight pixels at a time: the two rows' bytes interleaved, then one multiply-add per channel pair.
TAVELIN_AVX2 void blendRowsAvx2(const std::uint8_t* row0, const std::uint8_t* row1, unsigned weight,
                                std::uint8_t* out, int from, int to) {
    // maddubs multiplies each unsigned byte of the interleaved (a, b) pairs by the signed bytes
    // here and sums the pair, so a gets 64 - weight and b gets weight. For weight 16, a = 100 and
    // b = 200, that is 100*48 + 200*16 = 8000; adding 32 and shifting by 6 rounds it to 125.
    const __m256i weights = _mm256_set1_epi16(short((weight << 8) | (64 - weight)));
    const __m256i half = _mm256_set1_epi16(32);
    int i = from;
    for (; i + 8 <= to; i += 8) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row0 + 4 * i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row1 + 4 * i));
        // Unpack and pack both work within each 128-bit lane, so the packed result comes back in
        // the original pixel order.
        const __m256i low = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_unpacklo_epi8(a, b), weights), half), 6);
        const __m256i high = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_unpackhi_epi8(a, b), weights), half), 6);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * i),
                            _mm256_packus_epi16(low, high));
    }
    // Up to seven leftover pixels are blended one channel at a time.
    for (int k = 4 * i; k < 4 * to; ++k)
        out[k] = blendChannel(row0[k], row1[k], weight);
}

// Eight canvas pixels at a time. Their taps lie within eight source pixels whenever the frame is
// not shrunk, so one unaligned load and a lane permute gather each side of the pairs; the weights
// are applied with a multiply-add, the factor, scaled by the opacity, with a 16-bit multiply-high.
TAVELIN_AVX2 void resampleSpanAvx2(const std::uint8_t* blended, const ColumnTaps& taps,
                                   const std::uint8_t* factors, std::uint16_t opacity,
                                   std::uint8_t* out, int x0, int x1) {
    const __m256i half = _mm256_set1_epi16(32);
    const __m256i opacities = _mm256_set1_epi16(short(opacity));
    // Each factor byte into both bytes of four 16-bit lanes (factor * 257), in the pixel order of
    // the unpacked halves: pixels 0, 1 | 4, 5 and 2, 3 | 6, 7.
    const __m256i spreadLow = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 4, 4,
                                               4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5);
    const __m256i spreadHigh = _mm256_setr_epi8(2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 6,
                                                6, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7);
    const std::int32_t* left = taps.left.data();
    const std::uint8_t* weights = taps.weights.data();
    int x = x0;
    for (; x + 8 <= x1; x += 8) {
        // The taps run one way across the columns, so the first and last bound all eight. A spread
        // over 7, as when the frame is shrunk, goes to the scalar path.
        const std::int32_t base = std::min(left[x], left[x + 7]);
        if (std::max(left[x], left[x + 7]) - base > 7) {
            resamplePixels(blended, taps, factors + (x - x0), opacity, out, x, x + 8);
            continue;
        }
        // Offsets 0..7 pick each pixel's left tap out of the window. window1 starts one pixel
        // later, so the same offsets pick the right tap. It reads up to pixel base + 8, which
        // needs room past the row's last pixel.
        const __m256i offsets =
            _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(left + x)),
                             _mm256_set1_epi32(base));
        const __m256i window0 =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blended + 4 * base));
        const __m256i window1 =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blended + 4 * (base + 1)));
        const __m256i a = _mm256_permutevar8x32_epi32(window0, offsets);
        const __m256i b = _mm256_permutevar8x32_epi32(window1, offsets);
        // There are eight weight bytes per canvas pixel. w0 holds pixels x..x+3 and w1 holds
        // x+4..x+7. The lane permutes pair pixels 0, 1 | 4, 5 and 2, 3 | 6, 7 to match the
        // unpacked halves.
        const __m256i w0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + 8 * x));
        const __m256i w1 =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + 8 * x + 32));
        __m256i low = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(a, b),
                                           _mm256_permute2x128_si256(w0, w1, 0x20));
        __m256i high = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(a, b),
                                            _mm256_permute2x128_si256(w0, w1, 0x31));
        // The eight factors are broadcast to both lanes, because the byte shuffle cannot cross
        // lanes.
        const __m256i f = _mm256_broadcastq_epi64(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(factors + (x - x0))));
        const __m256i scaledLow = _mm256_mulhi_epu16(_mm256_shuffle_epi8(f, spreadLow), opacities);
        const __m256i scaledHigh =
            _mm256_mulhi_epu16(_mm256_shuffle_epi8(f, spreadHigh), opacities);
        // The weighted sum, in 64ths, is scaled and then rounded back to a byte. For full factor
        // and opacity, the scale is 255*257*65535 >> 16 = 65534, and 16320*65534 >> 16 = 16319,
        // which gives (16319 + 32) >> 6 = 255.
        low = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mulhi_epu16(low, scaledLow), half), 6);
        high = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mulhi_epu16(high, scaledHigh), half), 6);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * x),
                            _mm256_packus_epi16(low, high));
    }
    // factors start at x0, so the remaining pixels index it from x - x0.
    resamplePixels(blended, taps, factors + (x - x0), opacity, out, x, x1);
}

}  // namespace

const RowKernels* avx2RowKernels() {
    // A static table, so the pointer stays valid for the process.
    static const RowKernels kernels{blendRowsAvx2, resampleSpanAvx2};
    return runnableAvx2(&kernels);
}

#else

// Without x86-64 there are no AVX2 kernels.
const RowKernels* avx2RowKernels() {
    return nullptr;
}

#endif

}  // namespace platform::compositing
