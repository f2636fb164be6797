#include "core/base/crc32.h"

#include <zlib.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define HANGYEOL_CRC32_CLMUL 1
#endif

namespace core::crc32 {

std::uint32_t update_portable(std::uint32_t crc, const void* data, std::size_t size)
{
    return static_cast<std::uint32_t>(crc32_z(crc, static_cast<const Bytef*>(data), static_cast<z_size_t>(size)));
}

#ifdef HANGYEOL_CRC32_CLMUL

namespace {

#define CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

CLMUL_TARGET inline __m128i load(const unsigned char* at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// One lane carried 128 bits (or 512: the constants say) forward and joined with `next`.
CLMUL_TARGET inline __m128i forward(__m128i lane, __m128i k, __m128i next)
{
    const __m128i lo = _mm_clmulepi64_si128(lane, k, 0x00);
    const __m128i hi = _mm_clmulepi64_si128(lane, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(hi, lo), next);
}

// Folding with the carry-less multiply (Gopal et al., "Fast CRC Computation for Generic
// Polynomials Using PCLMULQDQ Instruction", Intel 2009), in the bit-reflected form the zip CRC
// uses. Four 128-bit lanes are folded forward 64 bytes at a time, so four multiplies run side by
// side; the lanes are then folded into one, reduced to 64 bits and brought to 32 bits by Barrett
// reduction. Each constant is a power of x modulo the polynomial P (0x104C11DB7), bit-reflected
// and shifted left by one as the reflected multiply needs:
//   x^(4*128+32) and x^(4*128-32) mod P   fold a lane 512 bits forward,
//   x^(128+32) and x^(128-32) mod P       fold 128 bits forward,
//   x^64 mod P                            fold the last 96 bits into 64,
//   P itself and floor(x^64 / P)          for the Barrett step.
// `crc` is the inner register (zlib's value inverted); `size` is at least 64 and a multiple of 16.
CLMUL_TARGET std::uint32_t fold(std::uint32_t crc, const unsigned char* p, std::size_t size)
{
    alignas(16) static const std::uint64_t k1k2[2] = {0x0154442bd4ull, 0x01c6e41596ull};
    alignas(16) static const std::uint64_t k3k4[2] = {0x01751997d0ull, 0x00ccaa009eull};
    alignas(16) static const std::uint64_t k5k0[2] = {0x0163cd6124ull, 0};
    alignas(16) static const std::uint64_t poly[2] = {0x01db710641ull, 0x01f7011641ull};

    __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = load(p + 16);
    __m128i x3 = load(p + 32);
    __m128i x4 = load(p + 48);
    p += 64;
    size -= 64;

    __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(k1k2));
    while (size >= 64) {
        x1 = forward(x1, k, load(p));
        x2 = forward(x2, k, load(p + 16));
        x3 = forward(x3, k, load(p + 32));
        x4 = forward(x4, k, load(p + 48));
        p += 64;
        size -= 64;
    }

    k = _mm_load_si128(reinterpret_cast<const __m128i*>(k3k4));
    x1 = forward(x1, k, x2);
    x1 = forward(x1, k, x3);
    x1 = forward(x1, k, x4);
    while (size >= 16) {
        x1 = forward(x1, k, load(p));
        p += 16;
        size -= 16;
    }

    // 128 bits to 96, then to 64.
    const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k, 0x10));
    k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k5k0));
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x00), _mm_srli_si128(x1, 4));

    // Barrett reduction to 32 bits.
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(poly));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), k, 0x00);
    x1 = _mm_xor_si128(x1, t);
    return static_cast<std::uint32_t>(_mm_extract_epi32(x1, 1));
}

bool has_clmul()
{
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    }();
    return yes;
}

} // namespace

bool accelerated()
{
    return has_clmul();
}

std::uint32_t update(std::uint32_t crc, const void* data, std::size_t size)
{
    const auto* p = static_cast<const unsigned char*>(data);
    if (size >= 64 && has_clmul()) {
        const std::size_t bulk = size & ~std::size_t(15);
        crc = ~fold(~crc, p, bulk);
        p += bulk;
        size -= bulk;
    }
    return update_portable(crc, p, size);
}

#else

bool accelerated()
{
    return false;
}

std::uint32_t update(std::uint32_t crc, const void* data, std::size_t size)
{
    return update_portable(crc, data, size);
}

#endif

} // namespace core::crc32
