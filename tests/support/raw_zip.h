// For tests: a zip archive written byte by byte, so that a test decides exactly what the stored
// name bytes and the flags are (code page 949 names with the UTF-8 flag clear, broken data,
// hostile names), independently of the program's own writer.
#pragma once

#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringEncoder>

#include "support/files.h"

namespace support {

struct RawEntry
{
    QByteArray name; // stored as is
    QByteArray data; // stored without compression
    quint16 flag = 0;
    bool bad_crc = false; // store a wrong CRC, as a damaged archive would
    QByteArray extra = {}; // the extra field, stored in both headers
};

// A name as Korean Windows stores it without the UTF-8 flag: code page 949 (Qt's encoder).
inline QByteArray cp949(const QString& text)
{
    QStringEncoder enc("windows-949");
    return enc.isValid() ? QByteArray(enc.encode(text)) : QByteArray();
}

// An entry whose name is stored in code page 949 with the UTF-8 flag clear.
inline RawEntry cp949_entry(const QString& name, const QByteArray& data = "pdf")
{
    return {cp949(name), data};
}

inline quint32 crc32(const QByteArray& data)
{
    quint32 c = 0xFFFFFFFFu;
    for (const char ch : data) {
        c ^= static_cast<unsigned char>(ch);
        for (int k = 0; k < 8; ++k) {
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
    }
    return ~c;
}

namespace raw_zip_detail {

inline void put16(QByteArray& out, quint32 v)
{
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>((v >> 8) & 0xFF));
}

inline void put32(QByteArray& out, quint32 v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

} // namespace raw_zip_detail

// An Info-ZIP "Unicode Path" extra field (0x7075) for an entry stored as `raw`: the version, the
// CRC-32 of `raw` (changed by `crc_xor`, as after a rename that left the field stale), the name.
inline QByteArray
unicode_path_field(const QByteArray& raw, const QByteArray& utf8, int version = 1, quint32 crc_xor = 0)
{
    using namespace raw_zip_detail;
    QByteArray out;
    put16(out, 0x7075);
    put16(out, static_cast<quint32>(5 + utf8.size()));
    out.append(static_cast<char>(version));
    put32(out, crc32(raw) ^ crc_xor);
    return out + utf8;
}

// The bytes of a zip archive with these entries, in this order (no Zip64: small tests only).
// Every entry carries the time 2024-03-05 10:20:30 local time.
inline QByteArray raw_zip(const std::vector<RawEntry>& entries)
{
    using namespace raw_zip_detail;
    const quint32 dos = ((2024u - 1980u) << 25) | (3u << 21) | (5u << 16) | (10u << 11) | (20u << 5) | 15u;
    QByteArray out;
    QByteArray central;
    for (const RawEntry& e : entries) {
        const quint32 offset = static_cast<quint32>(out.size());
        const quint32 crc = crc32(e.data) ^ (e.bad_crc ? 0x5A5A5A5Au : 0u);
        const auto size = static_cast<quint32>(e.data.size());
        put32(out, 0x04034b50);
        put16(out, 10);
        put16(out, e.flag);
        put16(out, 0);
        put32(out, dos);
        put32(out, crc);
        put32(out, size);
        put32(out, size);
        put16(out, static_cast<quint32>(e.name.size()));
        put16(out, static_cast<quint32>(e.extra.size()));
        out += e.name;
        out += e.extra;
        out += e.data;

        put32(central, 0x02014b50);
        put16(central, 20);
        put16(central, 10);
        put16(central, e.flag);
        put16(central, 0);
        put32(central, dos);
        put32(central, crc);
        put32(central, size);
        put32(central, size);
        put16(central, static_cast<quint32>(e.name.size()));
        put16(central, static_cast<quint32>(e.extra.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, e.name.endsWith('/') ? 0x10 : 0);
        put32(central, offset);
        central += e.name;
        central += e.extra;
    }
    const auto cd_offset = static_cast<quint32>(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<quint32>(entries.size()));
    put16(out, static_cast<quint32>(entries.size()));
    put32(out, static_cast<quint32>(central.size()));
    put32(out, cd_offset);
    put16(out, 0);
    return out;
}

[[nodiscard]] inline bool write_raw_zip(const QString& path, const std::vector<RawEntry>& entries)
{
    return write_file(path, raw_zip(entries));
}

} // namespace support
