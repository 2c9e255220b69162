/*
 * Converts YUY2 rows to BGRA with AVX2, sixteen pixels per step, on x86-64 builds only; other
 * builds report no such variant. Each step repeats yuvTerm and yuvChannel lane by lane, so its
 * bytes match the portable row's, and any pixels left after the last whole step go through
 * yuy2Pixels.
 */
#include "platform/linux/camera/picture/yuy2_rows.h"

#include "platform/common/vector_variants.h"

#if TAVELIN_X86_64
#include <immintrin.h>
#endif

namespace platform::gst {

#if TAVELIN_X86_64
namespace {

// Sixteen pixels at a time: byte shuffles spread Y, Cb and Cr into 16-bit lanes, one rounding
// high multiply per term, saturating sums, then the bytes are packed and interleaved into BGRA.
TAVELIN_AVX2 void yuy2RowAvx2(const std::uint8_t* yuy2, std::uint8_t* bgra, int width,
                              const YuvMatrix& m) {
    // Byte shuffles act within each 128-bit half, so each table repeats for both halves, and each
    // half of the load holds eight pixels.
    const __m256i lumaBytes =
        _mm256_setr_epi8(0, -1, 2, -1, 4, -1, 6, -1, 8, -1, 10, -1, 12, -1, 14, -1, 0, -1, 2, -1, 4,
                         -1, 6, -1, 8, -1, 10, -1, 12, -1, 14, -1);
    const __m256i blueBytes =
        _mm256_setr_epi8(1, -1, 1, -1, 5, -1, 5, -1, 9, -1, 9, -1, 13, -1, 13, -1, 1, -1, 1, -1, 5,
                         -1, 5, -1, 9, -1, 9, -1, 13, -1, 13, -1);
    const __m256i redBytes =
        _mm256_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1, 3, -1, 3, -1,
                         7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1);
    // Eight bytes of one channel and eight of another into pairs.
    const __m256i pairs = _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15, 0,
                                           8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
    const __m256i yOffset = _mm256_set1_epi16(m.yOffset);
    const __m256i neutral = _mm256_set1_epi16(128);
    const __m256i half = _mm256_set1_epi16(16);
    const __m256i opaque = _mm256_set1_epi16(255);
    const __m256i cy = _mm256_set1_epi16(m.cy), rv = _mm256_set1_epi16(m.rv);
    const __m256i gu = _mm256_set1_epi16(m.gu), gv = _mm256_set1_epi16(m.gv);
    const __m256i bu = _mm256_set1_epi16(m.bu);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(yuy2 + 2 * x));
        // The shift by 7 still fits a signed 16-bit lane: at most 255 × 128 = 32640, at least −128
        // × 128 = −16384.
        const __m256i y =
            _mm256_slli_epi16(_mm256_sub_epi16(_mm256_shuffle_epi8(in, lumaBytes), yOffset), 7);
        const __m256i u =
            _mm256_slli_epi16(_mm256_sub_epi16(_mm256_shuffle_epi8(in, blueBytes), neutral), 7);
        const __m256i v =
            _mm256_slli_epi16(_mm256_sub_epi16(_mm256_shuffle_epi8(in, redBytes), neutral), 7);
        // _mm256_mulhrs_epi16 computes (a × b + 0x4000) >> 15, exactly as yuvTerm does, and half
        // adds the rounding half level. With limited range and cy 9539, Y 235 gives 8160 + 16 =
        // 8176, and 8176 >> 5 = 255.
        const __m256i luma = _mm256_add_epi16(_mm256_mulhrs_epi16(y, cy), half);
        const __m256i r = _mm256_srai_epi16(_mm256_adds_epi16(luma, _mm256_mulhrs_epi16(v, rv)), 5);
        const __m256i g =
            _mm256_srai_epi16(_mm256_adds_epi16(_mm256_adds_epi16(luma, _mm256_mulhrs_epi16(u, gu)),
                                                _mm256_mulhrs_epi16(v, gv)),
                              5);
        const __m256i b = _mm256_srai_epi16(_mm256_adds_epi16(luma, _mm256_mulhrs_epi16(u, bu)), 5);
        // _mm256_packus_epi16 clamps to 0–255 as yuvChannel does, and it packs per 128-bit half,
        // so each half holds eight blue bytes then eight green ones before pairs interleaves them.
        const __m256i blueGreen = _mm256_shuffle_epi8(_mm256_packus_epi16(b, g), pairs);
        const __m256i redAlpha = _mm256_shuffle_epi8(_mm256_packus_epi16(r, opaque), pairs);
        // Pixels 0-3 and 8-11, then 4-7 and 12-15.
        const __m256i low = _mm256_unpacklo_epi16(blueGreen, redAlpha);
        const __m256i high = _mm256_unpackhi_epi16(blueGreen, redAlpha);
        // Control 0x20 joins the low halves of low and high into pixels 0–7, and 0x31 joins their
        // high halves into pixels 8–15.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(bgra + 4 * x),
                            _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(bgra + 4 * x + 32),
                            _mm256_permute2x128_si256(low, high, 0x31));
    }
    // x is a multiple of 16 here, so the remainder starts on a pixel pair.
    yuy2Pixels(yuy2, bgra, x, width, m);
}

}  // namespace

Yuy2Row avx2Yuy2Row() {
    return runnableAvx2(yuy2RowAvx2);
}

#else

Yuy2Row avx2Yuy2Row() {
    return nullptr;
}

#endif

}  // namespace platform::gst
