/*
 * Converts YUY2 rows to BGRA with AVX-512, thirty-two pixels per step, where the processor reports
 * both AVX512F and AVX512BW; other builds and processors get null. The arithmetic matches the AVX2
 * and portable rows, and leftover pixels go through yuy2Pixels.
 */
#include "platform/linux/camera/yuy2_rows.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace platform::gst {

#if defined(__x86_64__)
namespace {

// A byte shuffle of the AVX2 row, the same in each of the four 128-bit lanes.
#define TAVELIN_LANES(...) _mm512_set_epi8(__VA_ARGS__, __VA_ARGS__, __VA_ARGS__, __VA_ARGS__)

// The AVX2 row's arithmetic (see yuy2_rows_avx2.cpp) on thirty-two pixels at a time.
__attribute__((target("avx512f,avx512bw"))) void yuy2RowAvx512(const std::uint8_t* yuy2,
                                                               std::uint8_t* bgra, int width,
                                                               const YuvMatrix& m) {
    // _mm512_set_epi8 lists bytes from the highest down, so each table reads in reverse of the
    // setr tables in the AVX2 row. Shuffles stay inside each of the four 128-bit lanes of eight
    // pixels.
    const __m512i lumaBytes =
        TAVELIN_LANES(-1, 14, -1, 12, -1, 10, -1, 8, -1, 6, -1, 4, -1, 2, -1, 0);
    const __m512i blueBytes =
        TAVELIN_LANES(-1, 13, -1, 13, -1, 9, -1, 9, -1, 5, -1, 5, -1, 1, -1, 1);
    const __m512i redBytes =
        TAVELIN_LANES(-1, 15, -1, 15, -1, 11, -1, 11, -1, 7, -1, 7, -1, 3, -1, 3);
    const __m512i pairs = TAVELIN_LANES(15, 7, 14, 6, 13, 5, 12, 4, 11, 3, 10, 2, 9, 1, 8, 0);
    // Pixels 0-15, then 16-31, from the low and high unpacked halves (lane k of each holds
    // pixels 8k to 8k + 3 and 8k + 4 to 8k + 7).
    const __m512i firstHalf = _mm512_set_epi64(11, 10, 3, 2, 9, 8, 1, 0);
    const __m512i secondHalf = _mm512_set_epi64(15, 14, 7, 6, 13, 12, 5, 4);
    const __m512i yOffset = _mm512_set1_epi16(m.yOffset);
    const __m512i neutral = _mm512_set1_epi16(128);
    const __m512i half = _mm512_set1_epi16(16);
    const __m512i opaque = _mm512_set1_epi16(255);
    const __m512i cy = _mm512_set1_epi16(m.cy), rv = _mm512_set1_epi16(m.rv);
    const __m512i gu = _mm512_set1_epi16(m.gu), gv = _mm512_set1_epi16(m.gv);
    const __m512i bu = _mm512_set1_epi16(m.bu);
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        // This loads sixty-four bytes, thirty-two pixels; the loop condition keeps the load inside
        // the row.
        const __m512i in = _mm512_loadu_si512(yuy2 + 2 * x);
        const __m512i y =
            _mm512_slli_epi16(_mm512_sub_epi16(_mm512_shuffle_epi8(in, lumaBytes), yOffset), 7);
        const __m512i u =
            _mm512_slli_epi16(_mm512_sub_epi16(_mm512_shuffle_epi8(in, blueBytes), neutral), 7);
        const __m512i v =
            _mm512_slli_epi16(_mm512_sub_epi16(_mm512_shuffle_epi8(in, redBytes), neutral), 7);
        // The same rounding high multiply and half level as yuvTerm and yuvChannel, so the bytes
        // equal the portable row's.
        const __m512i luma = _mm512_add_epi16(_mm512_mulhrs_epi16(y, cy), half);
        const __m512i r = _mm512_srai_epi16(_mm512_adds_epi16(luma, _mm512_mulhrs_epi16(v, rv)), 5);
        const __m512i g =
            _mm512_srai_epi16(_mm512_adds_epi16(_mm512_adds_epi16(luma, _mm512_mulhrs_epi16(u, gu)),
                                                _mm512_mulhrs_epi16(v, gv)),
                              5);
        const __m512i b = _mm512_srai_epi16(_mm512_adds_epi16(luma, _mm512_mulhrs_epi16(u, bu)), 5);
        const __m512i blueGreen = _mm512_shuffle_epi8(_mm512_packus_epi16(b, g), pairs);
        const __m512i redAlpha = _mm512_shuffle_epi8(_mm512_packus_epi16(r, opaque), pairs);
        const __m512i low = _mm512_unpacklo_epi16(blueGreen, redAlpha);
        const __m512i high = _mm512_unpackhi_epi16(blueGreen, redAlpha);
        // Indices 0–7 pick 64-bit elements of low and 8–15 pick those of high. firstHalf, read
        // from its lowest element up as 0, 1, 8, 9, 2, 3, 10, 11, gives pixels 0–3, 4–7, 8–11 and
        // 12–15.
        _mm512_storeu_si512(bgra + 4 * x, _mm512_permutex2var_epi64(low, firstHalf, high));
        _mm512_storeu_si512(bgra + 4 * x + 64, _mm512_permutex2var_epi64(low, secondHalf, high));
    }
    // x is a multiple of 32 here, so the remaining pixels start on a pair.
    yuy2Pixels(yuy2, bgra, x, width, m);
}

#undef TAVELIN_LANES

}  // namespace

Yuy2Row avx512Yuy2Row() {
    // Checked once, at the first call; the byte and word instructions of this row need AVX512BW as
    // well as AVX512F.
    static const bool supported =
        __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return supported ? yuy2RowAvx512 : nullptr;
}

#else

Yuy2Row avx512Yuy2Row() {
    return nullptr;
}

#endif

}  // namespace platform::gst
