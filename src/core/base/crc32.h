// The CRC-32 of zip archives (and of zlib and PNG: the reflected polynomial 0xEDB88320), as
// zlib's crc32() gives it, but several times faster on processors with a carry-less multiply:
// the export of a site package takes the CRC of every byte it stores, and zlib's table walk was
// the larger part of its time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace core::crc32 {

// The CRC of `size` bytes at `data` continued from `crc`, the CRC of the bytes before them (0 for
// none): update(update(0, a), b) is the CRC of a followed by b.
std::uint32_t update(std::uint32_t crc, const void* data, std::size_t size);

// The same, through zlib alone: what update() must equal, and what it falls back on.
std::uint32_t update_portable(std::uint32_t crc, const void* data, std::size_t size);

// The ways update() can take; it takes the widest this processor has. Tests check every way the
// processor has against zlib, so the narrower folds stay right on a machine that would not use them.
enum class Way
{
    Portable,
    Fold128,
    Fold512
};
bool has(Way way);
// update() by `way`, which has(way) must allow.
std::uint32_t update(Way way, std::uint32_t crc, const void* data, std::size_t size);

} // namespace core::crc32
