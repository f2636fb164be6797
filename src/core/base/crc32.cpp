#include "core/base/crc32.h"

#include <zlib.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define HANGYEOL_CRC32_CLMUL 1
// The 512-bit form is left out on Windows: GCC there does not align the stack for the 64-byte
// registers it may spill, which would crash instead of being slow.
#if !defined(_WIN32)
#define HANGYEOL_CRC32_WIDE 1
#endif
#endif

namespace core::crc32 {

std::uint32_t update_portable(std::uint32_t crc, const void* data, std::size_t size)
{
    return static_cast<std::uint32_t>(crc32_z(crc, static_cast<const Bytef*>(data), static_cast<z_size_t>(size)));
}

#ifdef HANGYEOL_CRC32_CLMUL

namespace {

// Folding with the carry-less multiply (Gopal et al., "Fast CRC Computation for Generic
// Polynomials Using PCLMULQDQ Instruction", Intel 2009), in the bit-reflected form the zip CRC
// uses. Several 128-bit lanes are folded forward side by side, so their multiplies overlap; the
// lanes are then folded into one, reduced to 64 bits and brought to 32 bits by Barrett reduction.
// Carrying a lane D bits forward multiplies its low half by x^(D+32) mod P and its high half by
// x^(D-32) mod P (P = 0x104C11DB7), each bit-reflected and shifted left by one as the reflected
// multiply needs; the pairs below are {x^(D+32), x^(D-32)}.
constexpr std::uint64_t K128[2] = {0x01751997d0ull, 0x00ccaa009eull};
constexpr std::uint64_t K256[2] = {0x00f1da05aaull, 0x015a546366ull};
constexpr std::uint64_t K384[2] = {0x003db1ecdcull, 0x0174359406ull};
constexpr std::uint64_t K512[2] = {0x0154442bd4ull, 0x01c6e41596ull};
constexpr std::uint64_t K2048[2] = {0x011542778aull, 0x01322d1430ull};
// x^64 mod P: the last 96 bits into 64.
constexpr std::uint64_t K64 = 0x0163cd6124ull;
// P itself and floor(x^64 / P), for the Barrett step.
constexpr std::uint64_t BARRETT[2] = {0x01db710641ull, 0x01f7011641ull};

#define CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

CLMUL_TARGET inline __m128i load(const unsigned char* at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

CLMUL_TARGET inline __m128i pair(const std::uint64_t (&k)[2])
{
    return _mm_set_epi64x(static_cast<long long>(k[1]), static_cast<long long>(k[0]));
}

// One lane carried forward by the distance of the constants `k` and joined with `next`.
CLMUL_TARGET inline __m128i forward(__m128i lane, __m128i k, __m128i next)
{
    const __m128i lo = _mm_clmulepi64_si128(lane, k, 0x00);
    const __m128i hi = _mm_clmulepi64_si128(lane, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(hi, lo), next);
}

// The rest after the wide folds: `x` holds the 128 bits before `p`; `size` is a multiple of 16.
// Gives the inner register.
CLMUL_TARGET std::uint32_t finish(__m128i x, const unsigned char* p, std::size_t size)
{
    __m128i k = pair(K128);
    for (; size >= 16; p += 16, size -= 16) {
        x = forward(x, k, load(p));
    }
    // 128 bits to 96, then to 64.
    const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
    x = _mm_xor_si128(_mm_srli_si128(x, 8), _mm_clmulepi64_si128(x, k, 0x10));
    k = _mm_set_epi64x(0, static_cast<long long>(K64));
    x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low32), k, 0x00), _mm_srli_si128(x, 4));
    // Barrett reduction to 32 bits.
    k = pair(BARRETT);
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, low32), k, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), k, 0x00);
    x = _mm_xor_si128(x, t);
    return static_cast<std::uint32_t>(_mm_extract_epi32(x, 1));
}

// Four 128-bit lanes, 64 bytes a step. `crc` is the inner register (zlib's value inverted);
// `size` is at least 64 and a multiple of 16.
CLMUL_TARGET std::uint32_t fold(std::uint32_t crc, const unsigned char* p, std::size_t size)
{
    __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = load(p + 16);
    __m128i x3 = load(p + 32);
    __m128i x4 = load(p + 48);
    p += 64;
    size -= 64;
    const __m128i k = pair(K512);
    for (; size >= 64; p += 64, size -= 64) {
        x1 = forward(x1, k, load(p));
        x2 = forward(x2, k, load(p + 16));
        x3 = forward(x3, k, load(p + 32));
        x4 = forward(x4, k, load(p + 48));
    }
    const __m128i k128 = pair(K128);
    x1 = forward(x1, k128, x2);
    x1 = forward(x1, k128, x3);
    x1 = forward(x1, k128, x4);
    return finish(x1, p, size);
}

bool has_clmul()
{
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    }();
    return yes;
}

#ifdef HANGYEOL_CRC32_WIDE

#define WIDE_TARGET __attribute__((target("avx512f,vpclmulqdq,pclmul,sse4.1")))

WIDE_TARGET inline __m512i load_wide(const unsigned char* at)
{
    return _mm512_loadu_si512(at);
}

// The masked forms of broadcast and extract: the plain ones start from an undefined register,
// which GCC 12 reports as a use of an uninitialised value.
WIDE_TARGET inline __m512i everywhere(__m128i lane)
{
    return _mm512_maskz_broadcast_i32x4(0xFFFF, lane);
}

template <int N> WIDE_TARGET inline __m128i lane(__m512i lanes)
{
    return _mm512_maskz_extracti32x4_epi32(0xF, lanes, N);
}

WIDE_TARGET inline __m512i forward_wide(__m512i lanes, __m512i k, __m512i next)
{
    const __m512i lo = _mm512_clmulepi64_epi128(lanes, k, 0x00);
    const __m512i hi = _mm512_clmulepi64_epi128(lanes, k, 0x11);
    return _mm512_ternarylogic_epi64(lo, hi, next, 0x96); // lo ^ hi ^ next
}

// Sixteen 128-bit lanes in four 512-bit registers, 256 bytes a step: where the processor has the
// 512-bit carry-less multiply, several times the speed of fold(). `size` is at least 256 and a
// multiple of 16.
WIDE_TARGET std::uint32_t fold_wide(std::uint32_t crc, const unsigned char* p, std::size_t size)
{
    __m512i x1 = _mm512_xor_si512(load_wide(p), _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(crc))));
    __m512i x2 = load_wide(p + 64);
    __m512i x3 = load_wide(p + 128);
    __m512i x4 = load_wide(p + 192);
    p += 256;
    size -= 256;
    const __m512i k2048 = everywhere(pair(K2048));
    for (; size >= 256; p += 256, size -= 256) {
        x1 = forward_wide(x1, k2048, load_wide(p));
        x2 = forward_wide(x2, k2048, load_wide(p + 64));
        x3 = forward_wide(x3, k2048, load_wide(p + 128));
        x4 = forward_wide(x4, k2048, load_wide(p + 192));
    }
    const __m512i k512 = everywhere(pair(K512));
    x1 = forward_wide(x1, k512, x2);
    x1 = forward_wide(x1, k512, x3);
    x1 = forward_wide(x1, k512, x4);
    for (; size >= 64; p += 64, size -= 64) {
        x1 = forward_wide(x1, k512, load_wide(p));
    }
    // The register's four lanes lie 48, 32 and 16 bytes before its last one: carried onto it.
    const __m512i spread = _mm512_set_epi64(0, 0, static_cast<long long>(K128[1]), static_cast<long long>(K128[0]),
                                            static_cast<long long>(K256[1]), static_cast<long long>(K256[0]),
                                            static_cast<long long>(K384[1]), static_cast<long long>(K384[0]));
    const __m512i carried
        = _mm512_xor_si512(_mm512_clmulepi64_epi128(x1, spread, 0x00), _mm512_clmulepi64_epi128(x1, spread, 0x11));
    const __m128i x = _mm_xor_si128(_mm_xor_si128(lane<0>(carried), lane<1>(carried)),
                                    _mm_xor_si128(lane<2>(carried), lane<3>(x1)));
    return finish(x, p, size);
}

bool has_wide()
{
    static const bool yes = [] {
        __builtin_cpu_init();
        return has_clmul() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq");
    }();
    return yes;
}

#endif

} // namespace

bool has(Way way)
{
    switch (way) {
    case Way::Portable:
        return true;
    case Way::Fold128:
        return has_clmul();
    case Way::Fold512:
#ifdef HANGYEOL_CRC32_WIDE
        return has_wide();
#else
        return false;
#endif
    }
    return false;
}

std::uint32_t update(Way way, std::uint32_t crc, const void* data, std::size_t size)
{
    const auto* p = static_cast<const unsigned char*>(data);
    if (size >= 64 && way != Way::Portable) {
        const std::size_t bulk = size & ~std::size_t(15);
#ifdef HANGYEOL_CRC32_WIDE
        crc = ~(way == Way::Fold512 && bulk >= 256 ? fold_wide(~crc, p, bulk) : fold(~crc, p, bulk));
#else
        crc = ~fold(~crc, p, bulk);
#endif
        p += bulk;
        size -= bulk;
    }
    return update_portable(crc, p, size);
}

std::uint32_t update(std::uint32_t crc, const void* data, std::size_t size)
{
    static const Way best = has(Way::Fold512) ? Way::Fold512 : has(Way::Fold128) ? Way::Fold128 : Way::Portable;
    return update(best, crc, data, size);
}

#else

bool has(Way way)
{
    return way == Way::Portable;
}

std::uint32_t update(Way, std::uint32_t crc, const void* data, std::size_t size)
{
    return update_portable(crc, data, size);
}

std::uint32_t update(std::uint32_t crc, const void* data, std::size_t size)
{
    return update_portable(crc, data, size);
}

#endif

} // namespace core::crc32
