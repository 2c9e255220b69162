/*
 * Row blending and span resampling for x86-64 CPUs with AVX-512F and AVX-512BW, sixteen pixels per
 * step. Leftover pixels go through blendChannel or resamplePixels, and other targets get no
 * kernels.
 */
#include "platform/common/compositor_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <algorithm>
#endif

namespace platform::compositing {

#if defined(__x86_64__)
namespace {

#define TAVELIN_AVX512 __attribute__((target("avx512f,avx512bw")))

// The AVX2 kernels' arithmetic on sixteen pixels at a time; see compositor_kernels_avx2.cpp.
TAVELIN_AVX512 void blendRowsAvx512(const std::uint8_t* row0, const std::uint8_t* row1,
                                    unsigned weight, std::uint8_t* out, int from, int to) {
    // Each 16-bit lane holds the byte pair (64 - weight, weight), so maddubs on interleaved
    // row0/row1 bytes gives row0 * (64 - weight) + row1 * weight. Adding 32 and shifting by 6
    // rounds that back to a byte. Both bytes stay in signed-byte range for weights 0...64.
    const __m512i weights = _mm512_set1_epi16(short((weight << 8) | (64 - weight)));
    const __m512i half = _mm512_set1_epi16(32);
    int i = from;
    for (; i + 16 <= to; i += 16) {
        const __m512i a = _mm512_loadu_si512(row0 + 4 * i);
        const __m512i b = _mm512_loadu_si512(row1 + 4 * i);
        const __m512i low = _mm512_srli_epi16(
            _mm512_add_epi16(_mm512_maddubs_epi16(_mm512_unpacklo_epi8(a, b), weights), half), 6);
        const __m512i high = _mm512_srli_epi16(
            _mm512_add_epi16(_mm512_maddubs_epi16(_mm512_unpackhi_epi8(a, b), weights), half), 6);
        _mm512_storeu_si512(out + 4 * i, _mm512_packus_epi16(low, high));
    }
    // The last fewer than sixteen pixels are blended byte by byte.
    for (int k = 4 * i; k < 4 * to; ++k)
        out[k] = blendChannel(row0[k], row1[k], weight);
}

// Each 128-bit lane k of the unpacked halves holds pixels 4k, 4k + 1 (low) and 4k + 2, 4k + 3
// (high); the factors and weights are spread in that order.
TAVELIN_AVX512 void resampleSpanAvx512(const std::uint8_t* blended, const ColumnTaps& taps,
                                       const std::uint8_t* factors, std::uint8_t* out, int x0,
                                       int x1) {
    const __m512i half = _mm512_set1_epi16(128);
    const __m512i spreadLow =
        _mm512_set_epi8(13, 13, 13, 13, 13, 13, 13, 13, 12, 12, 12, 12, 12, 12, 12, 12, 9, 9, 9, 9,
                        9, 9, 9, 9, 8, 8, 8, 8, 8, 8, 8, 8, 5, 5, 5, 5, 5, 5, 5, 5, 4, 4, 4, 4, 4,
                        4, 4, 4, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m512i spreadHigh =
        _mm512_set_epi8(15, 15, 15, 15, 15, 15, 15, 15, 14, 14, 14, 14, 14, 14, 14, 14, 11, 11, 11,
                        11, 11, 11, 11, 11, 10, 10, 10, 10, 10, 10, 10, 10, 7, 7, 7, 7, 7, 7, 7, 7,
                        6, 6, 6, 6, 6, 6, 6, 6, 3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2);
    // Masked forms with every lane on: GCC 12 takes the unmasked ones' undefined source operand
    // for an uninitialised variable.
    const __mmask16 all = 0xFFFF;
    const __mmask8 allWide = 0xFF;
    const std::int32_t* left = taps.left.data();
    const std::uint8_t* weights = taps.weights.data();
    int x = x0;
    for (; x + 16 <= x1; x += 16) {
        // One 64-byte load covers sixteen pixels from base, so the fast path runs only when the
        // first and last left taps are at most 15 apart; otherwise these sixteen pixels go through
        // resamplePixels.
        const std::int32_t base = std::min(left[x], left[x + 15]);
        if (std::max(left[x], left[x + 15]) - base > 15) {
            resamplePixels(blended, taps, factors, out, x, x + 16);
            continue;
        }
        // The offsets pick each output pixel's left source pixel from the load at base, and the
        // same offsets on the load at base + 1 pick its right neighbour.
        const __m512i offsets =
            _mm512_sub_epi32(_mm512_loadu_si512(left + x), _mm512_set1_epi32(base));
        const __m512i a =
            _mm512_maskz_permutexvar_epi32(all, offsets, _mm512_loadu_si512(blended + 4 * base));
        const __m512i b = _mm512_maskz_permutexvar_epi32(
            all, offsets, _mm512_loadu_si512(blended + 4 * (base + 1)));
        // Eight weight bytes per output pixel: w0 holds pixels x...x + 7 and w1 holds x + 8...x +
        // 15; the lane shuffles regroup them into the unpacked halves' order.
        const __m512i w0 = _mm512_loadu_si512(weights + 8 * x);
        const __m512i w1 = _mm512_loadu_si512(weights + 8 * x + 64);
        __m512i low = _mm512_maddubs_epi16(_mm512_unpacklo_epi8(a, b),
                                           _mm512_maskz_shuffle_i64x2(allWide, w0, w1, 0x88));
        __m512i high = _mm512_maddubs_epi16(_mm512_unpackhi_epi8(a, b),
                                            _mm512_maskz_shuffle_i64x2(allWide, w0, w1, 0xDD));
        // The sixteen coverage factors are copied into every 128-bit lane, and the spread shuffles
        // pick each pixel's own factor from there.
        const __m512i f = _mm512_maskz_broadcast_i32x4(
            all, _mm_loadu_si128(reinterpret_cast<const __m128i*>(factors + x)));
        // A high-half multiply scales the weighted sums by the factor, then adding 128 and
        // shifting by 8 rounds; packus saturates to bytes.
        low = _mm512_srli_epi16(
            _mm512_add_epi16(
                _mm512_mulhi_epu16(_mm512_slli_epi16(low, 2), _mm512_shuffle_epi8(f, spreadLow)),
                half),
            8);
        high = _mm512_srli_epi16(
            _mm512_add_epi16(
                _mm512_mulhi_epu16(_mm512_slli_epi16(high, 2), _mm512_shuffle_epi8(f, spreadHigh)),
                half),
            8);
        _mm512_storeu_si512(out + 4 * x, _mm512_packus_epi16(low, high));
    }
    // Pixels left after the last full group of sixteen.
    resamplePixels(blended, taps, factors, out, x, x1);
}

}  // namespace

// The CPU check runs once; a CPU without either extension gets null, so rowKernels falls back.
const RowKernels* avx512RowKernels() {
    static const RowKernels kernels{blendRowsAvx512, resampleSpanAvx512};
    static const bool supported =
        __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return supported ? &kernels : nullptr;
}

#else

const RowKernels* avx512RowKernels() {
    return nullptr;
}

#endif

}  // namespace platform::compositing
