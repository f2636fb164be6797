// Zip archives: a listing read over minizip from the central directory alone (Zip64 included),
// names decoded per entry, one entry streamed out in chunks, an archive unpacked without any entry
// leaving its folder, and a writer of its own (stored entries copied in large blocks with their
// CRC, UTF-8 names) that can also copy entries of another archive exactly as stored.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace core::zip {

// Entries are read and written in pieces of this size.
inline constexpr qint64 CHUNK = 1048576;
// General-purpose flag bit 11: the stored name (and comment) is UTF-8.
inline constexpr quint16 FLAG_UTF8 = 0x0800;

// One record of the archive's central directory.
struct Entry
{
    QByteArray raw_name; // the name bytes as stored: what a look-up by stored name compares
    QString name; // the decoded name (decode_name), used for everything shown and parsed
    quint16 flag = 0; // general-purpose flags
    quint16 method = 0; // 0 stored, 8 deflate
    quint32 crc = 0;
    quint64 size = 0; // uncompressed bytes
    quint64 compressed_size = 0;
    QDateTime mtime; // the entry's modification time; invalid when it carries none
    quint32 dos_time = 0; // the stored MS-DOS date and time, as written
    quint16 version_made_by = 0;
    quint16 internal_attr = 0;
    quint32 external_attr = 0;
    // Where the record lies in the directory of the archive it was listed from.
    quint64 cd_pos = 0;
    quint64 cd_index = 0;
    // Where the entry's local header lies; read from the Zip64 field when the directory needs it.
    quint64 local_offset = 0;
    // The directory gives a size or the offset in its Zip64 field, which the system's minizip does
    // not read: the reader then reads the entry itself.
    bool zip64 = false;

    // A folder entry: its name ends with a slash (or the backslash older Windows tools wrote).
    bool is_dir() const;
    bool encrypted() const
    {
        return (flag & 1) != 0;
    }
};

// The entry name from its stored bytes: UTF-8 when flag bit 11 is set (and the bytes are UTF-8);
// with the bit clear, the name of a Unicode Path extra field (0x7075, version 1) whose CRC matches
// the stored bytes and that is UTF-8; otherwise code page 949 when the bytes are a plausible text
// in it, else code page 437. `extra` is the entry's extra field of the central directory.
QString decode_name(QByteArrayView raw, quint16 flag, QByteArrayView extra = {});

// The components of a path taken from outside (an entry name, a chosen file's dating path) that
// may be joined below a target folder: backslashes count as "/", a drive designator (a letter and
// a colon) at the start of a component is removed, and components that are then empty, "." or
// ".." are dropped. Empty when nothing is left.
QStringList safe_components(const QString& path);

// An open archive with its listing. Not shared between threads: each thread opens its own.
class Reader
{
public:
    // Opens the archive and reads its central directory; no entry data is read. Throws
    // Error(Io) when the file cannot be opened, Error(Format) when it is no readable zip archive.
    explicit Reader(const QString& path);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    const QString& path() const;
    // The entries in the order of the central directory.
    const std::vector<Entry>& entries() const;
    // The first entry whose stored name is exactly `raw_name`, or null.
    const Entry* find(QByteArrayView raw_name) const;

    // Streams the entry's bytes to `sink` in pieces of at most CHUNK bytes and checks the CRC.
    // Throws Error(Format) for a damaged, encrypted or unsupported entry, and passes on what
    // `sink` throws.
    void read(const Entry& entry, const std::function<void(QByteArrayView)>& sink);
    // The entry's bytes in memory; throws as read().
    QByteArray read_all(const Entry& entry);
    // Writes the entry to `target` (through a temporary file renamed over it when complete, so a
    // failed extraction leaves no partial file) and gives it the entry's time. With `sync` the file
    // reaches the disk before the rename; without it (many files unpacked from an archive that
    // stays, as a site import does) the system writes it back in its own time, which spares a wait
    // per file. Throws Error(Io) or Error(Format).
    void extract(const Entry& entry, const QString& target, bool sync = true);

    // The entry's compressed bytes exactly as stored, in pieces (Writer::copy_raw uses it).
    void read_raw(const Entry& entry, const std::function<void(QByteArrayView)>& sink);
    // The entry's extra field of its local header, as stored.
    QByteArray local_extra(const Entry& entry);
    // The entry's extra field in the central directory, as stored.
    QByteArray central_extra(const Entry& entry);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// Unpacks every entry of `archive` below `folder` (created when missing), in archive order.
// Names pass safe_components, so no entry is written outside the folder; folder entries make
// folders, and entries whose name leaves nothing are skipped. Files get their entry's time.
// `progress(done, total)` follows each file entry. Throws Error(Io) or Error(Format); files
// written before a failure stay.
void unpack(const QString& archive, const QString& folder, const std::function<void(int, int)>& progress = {});

// Writes a new archive to `path` + ".tmp" and renames it over `path` when finished, so the
// target is either the old file or the whole new one. Entries are written one at a time, which
// lets the caller report progress per file; Zip64 records are used where sizes, offsets or the
// entry count need them.
class Writer
{
public:
    // Creates `path` + ".tmp" (and its folder). Throws Error(Io).
    explicit Writer(const QString& path);
    // Without finish() the temporary file is removed and `path` stays as it was.
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // A stored entry with the bytes of the file `source`, read in CHUNK pieces, and its
    // modification time. Names are UTF-8 with flag bit 11 set when they are not plain ASCII.
    void add_file(const QString& name, const QString& source);
    // An entry with the given bytes and time; stored, or compressed with Deflate.
    void add_bytes(const QString& name, QByteArrayView data, const QDateTime& mtime, bool deflate = false);
    // A folder entry; a "/" is appended to the name when missing.
    void add_folder(const QString& name, const QDateTime& mtime);
    // The entry of another archive exactly as stored there: name bytes, compressed data, CRC,
    // time, attributes and extra fields (its Zip64 fields are rewritten as this archive needs).
    void copy_raw(Reader& from, const Entry& entry);

    // Writes the central directory, flushes the file to the disk and renames it over `path`.
    // Throws Error(Io); the target then stays as it was.
    void finish();

    // Entries written so far.
    qint64 count() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace core::zip
