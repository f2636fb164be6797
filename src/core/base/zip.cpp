#include "core/base/zip.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <unzip.h>
#include <zip.h>
#include <zlib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "core/base/codepage.h"
#include "core/base/error.h"
#include "core/base/json_io.h"

namespace core::zip {

namespace {

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// ---------------------------------------------------------------------------------------------
// File access for minizip through QFile, so that paths are Unicode on every platform. minizip
// reads its headers a few bytes at a time and writes them field by field; both go through
// buffers here, with seeks inside the read buffer served from it.

constexpr qint64 READ_BUFFER = 65536;
constexpr qint64 WRITE_BUFFER = CHUNK;
// Pieces of at least this size (minizip hands entry data over in 64 KiB) are not buffered.
constexpr qint64 DIRECT_WRITE = 65536;

struct Io
{
    QString error; // the last file error, for the message
};

struct Stream
{
    QFile file;
    qint64 pos = 0; // the position minizip sees
    qint64 file_pos = 0; // where the file itself stands
    QByteArray rbuf;
    qint64 rstart = 0;
    qint64 rlen = 0;
    QByteArray wbuf;
    qint64 wstart = 0;
    bool writing = false;
    bool failed = false;
};

bool place(Stream* s, qint64 at)
{
    if (s->file_pos != at) {
        if (!s->file.seek(at)) {
            return false;
        }
        s->file_pos = at;
    }
    return true;
}

bool flush_writes(Io* io, Stream* s)
{
    if (s->wbuf.isEmpty()) {
        return true;
    }
    if (!place(s, s->wstart) || s->file.write(s->wbuf) != s->wbuf.size()) {
        io->error = s->file.errorString();
        s->failed = true;
        return false;
    }
    s->file_pos = s->wstart + s->wbuf.size();
    s->wbuf.clear();
    return true;
}

voidpf ZCALLBACK io_open(voidpf opaque, const void* filename, int mode)
{
    auto* io = static_cast<Io*>(opaque);
    auto s = std::make_unique<Stream>();
    s->file.setFileName(*static_cast<const QString*>(filename));
    QIODevice::OpenMode how = QIODevice::Unbuffered;
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) == ZLIB_FILEFUNC_MODE_READ) {
        how |= QIODevice::ReadOnly;
    } else if (mode & ZLIB_FILEFUNC_MODE_CREATE) {
        how |= QIODevice::WriteOnly | QIODevice::Truncate;
        s->writing = true;
    } else {
        how |= QIODevice::ReadWrite;
        s->writing = true;
    }
    if (!s->file.open(how)) {
        io->error = s->file.errorString();
        return nullptr;
    }
    s->rbuf.resize(READ_BUFFER);
    return s.release();
}

uLong ZCALLBACK io_read(voidpf opaque, voidpf stream, void* buf, uLong size)
{
    auto* io = static_cast<Io*>(opaque);
    auto* s = static_cast<Stream*>(stream);
    if (!flush_writes(io, s)) {
        return 0;
    }
    char* out = static_cast<char*>(buf);
    qint64 want = static_cast<qint64>(size);
    qint64 done = 0;
    while (want > 0) {
        if (s->pos >= s->rstart && s->pos < s->rstart + s->rlen) {
            const qint64 n = std::min(want, s->rstart + s->rlen - s->pos);
            std::memcpy(out + done, s->rbuf.constData() + (s->pos - s->rstart), static_cast<size_t>(n));
            s->pos += n;
            done += n;
            want -= n;
            continue;
        }
        if (!place(s, s->pos)) {
            io->error = s->file.errorString();
            s->failed = true;
            break;
        }
        if (want >= READ_BUFFER) {
            // Entry data in large pieces goes straight to the caller.
            const qint64 got = s->file.read(out + done, want);
            if (got < 0) {
                io->error = s->file.errorString();
                s->failed = true;
                break;
            }
            s->file_pos += got;
            s->pos += got;
            done += got;
            break;
        }
        const qint64 got = s->file.read(s->rbuf.data(), READ_BUFFER);
        if (got < 0) {
            io->error = s->file.errorString();
            s->failed = true;
            break;
        }
        s->file_pos += got;
        s->rstart = s->pos;
        s->rlen = got;
        if (got == 0) {
            break;
        }
    }
    return static_cast<uLong>(done);
}

uLong ZCALLBACK io_write(voidpf opaque, voidpf stream, const void* buf, uLong size)
{
    auto* io = static_cast<Io*>(opaque);
    auto* s = static_cast<Stream*>(stream);
    const auto n = static_cast<qint64>(size);
    const qint64 wend = s->wstart + s->wbuf.size();
    if (!s->wbuf.isEmpty() && s->pos >= s->wstart && s->pos + n <= wend) {
        // minizip goes back to put the CRC and sizes into the local header of the entry it has
        // just closed; for a small entry that header is still here.
        std::memcpy(s->wbuf.data() + (s->pos - s->wstart), buf, static_cast<size_t>(n));
        s->pos += n;
        return size;
    }
    if (!s->wbuf.isEmpty() && s->pos != wend && !flush_writes(io, s)) {
        return 0;
    }
    s->rlen = 0;
    if (s->wbuf.isEmpty() && n >= DIRECT_WRITE) {
        // Entry data in large pieces goes straight to the file: copying it into the buffer first
        // would cost as much as the CRC of the data.
        if (!place(s, s->pos) || s->file.write(static_cast<const char*>(buf), n) != n) {
            io->error = s->file.errorString();
            s->failed = true;
            return 0;
        }
        s->file_pos = s->pos + n;
        s->pos += n;
        return size;
    }
    if (s->wbuf.isEmpty()) {
        s->wstart = s->pos;
    }
    s->wbuf.append(static_cast<const char*>(buf), static_cast<qsizetype>(size));
    s->pos += static_cast<qint64>(size);
    if (s->wbuf.size() >= WRITE_BUFFER && !flush_writes(io, s)) {
        return 0;
    }
    return size;
}

ZPOS64_T ZCALLBACK io_tell(voidpf, voidpf stream)
{
    return static_cast<ZPOS64_T>(static_cast<Stream*>(stream)->pos);
}

long ZCALLBACK io_seek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* s = static_cast<Stream*>(stream);
    const auto off = static_cast<qint64>(offset);
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
        s->pos = off;
        break;
    case ZLIB_FILEFUNC_SEEK_CUR:
        s->pos += off;
        break;
    case ZLIB_FILEFUNC_SEEK_END:
        s->pos = std::max(s->file.size(), s->wstart + s->wbuf.size()) + off;
        break;
    default:
        return -1;
    }
    return s->pos < 0 ? -1 : 0;
}

int ZCALLBACK io_close(voidpf opaque, voidpf stream)
{
    auto* io = static_cast<Io*>(opaque);
    std::unique_ptr<Stream> s(static_cast<Stream*>(stream));
    bool ok = flush_writes(io, s.get());
    if (ok && s->writing && !json_io::sync_to_disk(s->file)) {
        io->error = s->file.errorString();
        ok = false;
    }
    s->file.close();
    return ok && !s->failed ? 0 : -1;
}

int ZCALLBACK io_error(voidpf, voidpf stream)
{
    return static_cast<Stream*>(stream)->failed ? 1 : 0;
}

zlib_filefunc64_def file_functions(Io* io)
{
    zlib_filefunc64_def f{};
    f.zopen64_file = io_open;
    f.zread_file = io_read;
    f.zwrite_file = io_write;
    f.ztell64_file = io_tell;
    f.zseek64_file = io_seek;
    f.zclose_file = io_close;
    f.zerror_file = io_error;
    f.opaque = io;
    return f;
}

// ---------------------------------------------------------------------------------------------
// Times and extra fields.

constexpr quint16 EXTRA_ZIP64 = 0x0001;
constexpr quint16 EXTRA_TIME = 0x5455; // "UT": the modification time in seconds since the epoch

quint16 le16(const char* p)
{
    return static_cast<quint16>(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8));
}

quint32 le32(const char* p)
{
    return static_cast<quint32>(le16(p)) | (static_cast<quint32>(le16(p + 2)) << 16);
}

quint64 le64(const char* p)
{
    return static_cast<quint64>(le32(p)) | (static_cast<quint64>(le32(p + 4)) << 32);
}

// Whether an extra field holds a Zip64 block (an offset beyond 4 GiB is only told there).
bool has_zip64_field(const char* extra, qsizetype len)
{
    for (qsizetype at = 0; at + 4 <= len;) {
        if (le16(extra + at) == 0x0001) {
            return true;
        }
        at += 4 + le16(extra + at + 2);
    }
    return false;
}

// The MS-DOS time of the archive format is local time in two-second steps from 1980 on.
QDateTime from_dos(quint32 dos)
{
    const int day = static_cast<int>((dos >> 16) & 0x1F);
    const int month = static_cast<int>((dos >> 21) & 0x0F);
    const int year = static_cast<int>((dos >> 25) & 0x7F) + 1980;
    const QDate date(year, month, day);
    const QTime time(static_cast<int>((dos >> 11) & 0x1F), static_cast<int>((dos >> 5) & 0x3F),
                     static_cast<int>(dos & 0x1F) * 2);
    if (!date.isValid() || !time.isValid()) {
        return {};
    }
    return QDateTime(date, time);
}

quint32 to_dos(const QDateTime& when)
{
    const quint32 earliest = (1u << 21) | (1u << 16); // 1980-01-01 00:00
    if (!when.isValid()) {
        return earliest;
    }
    const QDateTime local = when.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    if (d.year() < 1980) {
        return earliest;
    }
    if (d.year() > 2107) {
        return (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
    }
    return (static_cast<quint32>(d.year() - 1980) << 25) | (static_cast<quint32>(d.month()) << 21)
        | (static_cast<quint32>(d.day()) << 16) | (static_cast<quint32>(t.hour()) << 11)
        | (static_cast<quint32>(t.minute()) << 5) | static_cast<quint32>(t.second() / 2);
}

// The time field for both headers: flags (modification time present) and the time itself. An
// archive keeps the exact second this way, where the MS-DOS field keeps two-second steps in
// whatever zone the writer had.
QByteArray time_extra(const QDateTime& when)
{
    if (!when.isValid()) {
        return {};
    }
    const qint64 secs = when.toSecsSinceEpoch();
    if (secs < 0 || secs > std::numeric_limits<qint32>::max()) {
        return {};
    }
    const auto v = static_cast<quint32>(secs);
    const char bytes[9] = {
        static_cast<char>(EXTRA_TIME & 0xFF),
        static_cast<char>(EXTRA_TIME >> 8),
        5,
        0,
        1,
        static_cast<char>(v & 0xFF),
        static_cast<char>((v >> 8) & 0xFF),
        static_cast<char>((v >> 16) & 0xFF),
        static_cast<char>((v >> 24) & 0xFF),
    };
    return QByteArray(bytes, sizeof bytes);
}

// The modification time of a central "UT" field, when the extra field holds one.
QDateTime time_from_extra(const char* extra, qsizetype size)
{
    qsizetype at = 0;
    while (at + 4 <= size) {
        const quint16 id = le16(extra + at);
        const quint16 len = le16(extra + at + 2);
        if (at + 4 + len > size) {
            break;
        }
        if (id == EXTRA_TIME && len >= 5 && (extra[at + 4] & 1)) {
            const auto secs = static_cast<qint32>(le32(extra + at + 5));
            return QDateTime::fromSecsSinceEpoch(secs);
        }
        at += 4 + len;
    }
    return {};
}

// The extra field without its Zip64 block, which the writer makes anew for its own offsets.
QByteArray without_zip64(const QByteArray& extra)
{
    QByteArray out;
    qsizetype at = 0;
    while (at + 4 <= extra.size()) {
        const quint16 id = le16(extra.constData() + at);
        const quint16 len = le16(extra.constData() + at + 2);
        if (at + 4 + len > extra.size()) {
            break;
        }
        if (id != EXTRA_ZIP64) {
            out.append(extra.constData() + at, 4 + len);
        }
        at += 4 + len;
    }
    return out;
}

bool is_ascii(const QByteArray& bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool is_drive(const QString& part)
{
    return part.size() >= 2 && part[1] == QLatin1Char(':') && part[0].unicode() < 0x80 && part[0].isLetter();
}

// Entries whose data is above this size get Zip64 fields in their local header from the start;
// minizip cannot add them afterwards.
constexpr quint64 ZIP64_FROM = 0xFFFFFFFFull - static_cast<quint64>(CHUNK);

// An archive without entries is its end record alone, at offset 0, which minizip takes for "no end
// record found". Such a file is a valid, empty archive.
bool is_bare_end_record(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() < 22 || f.size() > 22 + 65535) {
        return false;
    }
    const QByteArray head = f.read(22);
    return head.startsWith("PK\x05\x06") && le16(head.constData() + 8) == 0 && le16(head.constData() + 10) == 0
        && le16(head.constData() + 20) == f.size() - 22;
}

void put_le(QByteArray& out, quint64 v, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}

// minizip writes the Zip64 end records only when the directory starts beyond 4 GiB, not when
// there are 65,535 entries or more; its end record then claims 0xFFFF entries and readers that
// follow the format refuse the archive. This puts the two records in before the end record of
// the finished file, which minizip wrote without a comment.
bool add_zip64_end(const QString& file, quint64 count, QString& why)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadWrite) || f.size() < 22 + 20) {
        why = f.errorString();
        return false;
    }
    const qint64 end_at = f.size() - 22;
    if (!f.seek(end_at - 20)) {
        why = f.errorString();
        return false;
    }
    const QByteArray tail = f.read(42);
    if (tail.size() != 42 || !tail.sliced(20).startsWith("PK\x05\x06")) {
        why = QStringLiteral("끝 레코드가 없습니다");
        return false;
    }
    if (tail.startsWith("PK\x06\x07")) {
        return true; // minizip wrote them itself
    }
    const QByteArray end = tail.sliced(20);
    const quint64 cd_size = le32(end.constData() + 12);
    const quint64 cd_offset = le32(end.constData() + 16);
    QByteArray out;
    put_le(out, 0x06064b50, 4);
    put_le(out, 44, 8); // the size of the rest of this record
    put_le(out, 45, 2); // made by: format version 4.5
    put_le(out, 45, 2); // needed to extract
    put_le(out, 0, 4);
    put_le(out, 0, 4);
    put_le(out, count, 8);
    put_le(out, count, 8);
    put_le(out, cd_size, 8);
    put_le(out, cd_offset, 8);
    put_le(out, 0x07064b50, 4);
    put_le(out, 0, 4);
    put_le(out, static_cast<quint64>(end_at), 8);
    put_le(out, 1, 4);
    out += end;
    if (!f.seek(end_at) || f.write(out) != out.size() || !json_io::sync_to_disk(f)) {
        why = f.errorString();
        return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------

bool Entry::is_dir() const
{
    return name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'));
}

QString decode_name(QByteArrayView raw, quint16 flag)
{
    if (flag & FLAG_UTF8) {
        // A writer that sets the flag over other bytes is broken; the legacy rule still reads them.
        if (std::optional<QString> utf8 = codepage::from_utf8(raw)) {
            return *utf8;
        }
    }
    if (std::optional<QString> korean = codepage::from_cp949(raw)) {
        return *korean;
    }
    return codepage::from_cp437(raw);
}

QStringList safe_components(const QString& path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList out;
    for (QString part : p.split(QLatin1Char('/'))) {
        if (is_drive(part)) {
            part.remove(0, 2);
        }
        // Windows drops trailing dots and blanks from a name, so ".. " or "..." would climb out
        // of the folder there just as ".." does.
        const bool dots_only = std::all_of(part.begin(), part.end(),
                                           [](QChar c) { return c == QLatin1Char('.') || c == QLatin1Char(' '); });
        if (dots_only) {
            continue;
        }
        out << part;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------

struct Reader::Impl
{
    QString path;
    QFile raw; // the archive for the entries read without minizip, opened when first needed
    Io io;
    zlib_filefunc64_def funcs{};
    unzFile uf = nullptr;
    std::vector<Entry> entries;

    ~Impl()
    {
        if (uf) {
            unzClose(uf);
        }
    }

    [[noreturn]] void damaged(const Entry* e = nullptr) const
    {
        if (e) {
            throw Error(Error::Kind::Format,
                        QStringLiteral("zip 파일의 항목을 읽을 수 없습니다(손상되었습니다): %1 - %2")
                            .arg(native(path), e->name));
        }
        throw Error(
            Error::Kind::Format,
            QStringLiteral("zip 파일을 읽을 수 없습니다(zip 형식이 아니거나 손상되었습니다): %1").arg(native(path)));
    }

    void go_to(const Entry& e)
    {
        unz64_file_pos pos{e.cd_pos, e.cd_index};
        if (unzGoToFilePos64(uf, &pos) != UNZ_OK) {
            damaged(&e);
        }
    }

    void check_readable(const Entry& e) const
    {
        if (e.encrypted()) {
            throw Error(Error::Kind::Format,
                        QStringLiteral("암호가 걸린 zip 항목은 열 수 없습니다: %1 - %2").arg(native(path), e.name));
        }
        if (e.method != 0 && e.method != Z_DEFLATED) {
            throw Error(Error::Kind::Format,
                        QStringLiteral("지원하지 않는 압축 방식(%1)의 zip 항목입니다: %2 - %3")
                            .arg(e.method)
                            .arg(native(path), e.name));
        }
    }

    // The central record at `pos`: the fields that a Zip64 field stands in for, taken from the
    // extra field when they are 0xFFFFFFFF. Leaves the entry as it is when the record is not there.
    void zip64_fields(Entry& e, quint64 pos, const char* extra, qsizetype extra_len)
    {
        QFile& f = raw_file();
        char rec[46];
        if (!f.seek(static_cast<qint64>(pos)) || f.read(rec, 46) != 46 || le32(rec) != 0x02014b50) {
            return;
        }
        const quint32 csize = le32(rec + 20);
        const quint32 usize = le32(rec + 24);
        const quint32 offset = le32(rec + 42);
        e.local_offset = offset;
        if (csize != 0xFFFFFFFFu && usize != 0xFFFFFFFFu && offset != 0xFFFFFFFFu) {
            return;
        }
        for (qsizetype at = 0; at + 4 <= extra_len;) {
            const quint16 id = le16(extra + at);
            const quint16 len = le16(extra + at + 2);
            if (at + 4 + len > extra_len) {
                break;
            }
            if (id == 0x0001) {
                const char* p = extra + at + 4;
                const char* end = p + len;
                if (usize == 0xFFFFFFFFu && p + 8 <= end) {
                    e.size = le64(p);
                    p += 8;
                }
                if (csize == 0xFFFFFFFFu && p + 8 <= end) {
                    e.compressed_size = le64(p);
                    p += 8;
                }
                if (offset == 0xFFFFFFFFu && p + 8 <= end) {
                    e.local_offset = le64(p);
                }
                e.zip64 = true;
                return;
            }
            at += 4 + len;
        }
    }

    QFile& raw_file()
    {
        if (!raw.isOpen() && !raw.open(QIODevice::ReadOnly)) {
            damaged();
        }
        return raw;
    }

    // Where the entry's data starts, after its local header; its local extra field into `extra`.
    quint64 data_start(const Entry& e, QByteArray* extra = nullptr)
    {
        QFile& f = raw_file();
        char head[30];
        if (!f.seek(static_cast<qint64>(e.local_offset)) || f.read(head, 30) != 30 || le32(head) != 0x04034b50) {
            damaged(&e);
        }
        const quint16 name_len = le16(head + 26);
        const quint16 extra_len = le16(head + 28);
        if (extra) {
            if (!f.seek(static_cast<qint64>(e.local_offset) + 30 + name_len)) {
                damaged(&e);
            }
            *extra = f.read(extra_len);
            if (extra->size() != extra_len) {
                damaged(&e);
            }
        }
        return e.local_offset + 30 + name_len + extra_len;
    }

    // Reads an entry that minizip cannot place straight from the file: its stored bytes as they
    // are (`as_stored`), or its data inflated when needed, checked against its size and CRC.
    void pump_direct(const Entry& e, const std::function<void(QByteArrayView)>& sink, bool as_stored)
    {
        QFile& f = raw_file();
        if (!f.seek(static_cast<qint64>(data_start(e)))) {
            damaged(&e);
        }
        const bool inflating = !as_stored && e.method == Z_DEFLATED;
        z_stream z{};
        if (inflating && inflateInit2(&z, -MAX_WBITS) != Z_OK) {
            damaged(&e);
        }
        struct End
        {
            z_stream* z;
            bool on;
            ~End()
            {
                if (on) {
                    inflateEnd(z);
                }
            }
        } end{&z, inflating};
        QByteArray in(CHUNK, Qt::Uninitialized);
        QByteArray out(CHUNK, Qt::Uninitialized);
        uLong crc = crc32(0L, Z_NULL, 0);
        quint64 produced = 0;
        const auto give = [&](const char* data, qint64 n) {
            crc = crc32_z(crc, reinterpret_cast<const Bytef*>(data), static_cast<z_size_t>(n));
            produced += static_cast<quint64>(n);
            sink(QByteArrayView(data, n));
        };
        bool stream_end = false;
        for (quint64 left = e.compressed_size; left > 0;) {
            const qint64 want = static_cast<qint64>(std::min<quint64>(left, static_cast<quint64>(CHUNK)));
            const qint64 got = f.read(in.data(), want);
            if (got <= 0) {
                damaged(&e);
            }
            left -= static_cast<quint64>(got);
            if (!inflating) {
                give(in.constData(), got);
                continue;
            }
            z.next_in = reinterpret_cast<Bytef*>(in.data());
            z.avail_in = static_cast<uInt>(got);
            while (z.avail_in > 0 && !stream_end) {
                z.next_out = reinterpret_cast<Bytef*>(out.data());
                z.avail_out = static_cast<uInt>(out.size());
                const int r = inflate(&z, Z_NO_FLUSH);
                if (r != Z_OK && r != Z_STREAM_END) {
                    damaged(&e);
                }
                give(out.constData(), out.size() - static_cast<qint64>(z.avail_out));
                stream_end = r == Z_STREAM_END;
            }
        }
        if (!as_stored && (produced != e.size || static_cast<quint32>(crc) != e.crc)) {
            damaged(&e);
        }
    }

    // Reads the open current entry to its end in CHUNK pieces; closes it in every case.
    void pump(const Entry& e, const std::function<void(QByteArrayView)>& sink)
    {
        struct Close
        {
            unzFile uf;
            bool open = true;
            ~Close()
            {
                if (open) {
                    unzCloseCurrentFile(uf);
                }
            }
        } guard{uf};
        QByteArray buf(CHUNK, Qt::Uninitialized);
        for (;;) {
            const int n = unzReadCurrentFile(uf, buf.data(), static_cast<unsigned>(buf.size()));
            if (n < 0) {
                damaged(&e);
            }
            if (n == 0) {
                break;
            }
            sink(QByteArrayView(buf.constData(), n));
        }
        guard.open = false;
        if (unzCloseCurrentFile(uf) != UNZ_OK) {
            damaged(&e);
        }
    }
};

Reader::Reader(const QString& path)
    : d_(std::make_unique<Impl>())
{
    d_->path = path;
    d_->funcs = file_functions(&d_->io);
    d_->uf = unzOpen2_64(&d_->path, &d_->funcs);
    if (!d_->uf) {
        if (is_bare_end_record(path)) {
            return;
        }
        if (!d_->io.error.isEmpty()) {
            throw Error(Error::Kind::Io,
                        QStringLiteral("파일을 열 수 없습니다: %1 (%2)").arg(native(path), d_->io.error));
        }
        d_->damaged();
    }
    unz_global_info64 gi{};
    if (unzGetGlobalInfo64(d_->uf, &gi) != UNZ_OK) {
        d_->damaged();
    }
    if (gi.number_entry == 0) {
        return;
    }
    // The count comes from the file; reserve no more than a sane amount up front.
    d_->entries.reserve(static_cast<size_t>(std::min<ZPOS64_T>(gi.number_entry, 1u << 20)));
    // A stored name or extra field is at most 65,535 bytes.
    std::vector<char> name(65536);
    std::vector<char> extra(65536);
    if (unzGoToFirstFile(d_->uf) != UNZ_OK) {
        d_->damaged();
    }
    for (ZPOS64_T i = 0;; ++i) {
        unz_file_info64 fi{};
        if (unzGetCurrentFileInfo64(d_->uf, &fi, name.data(), static_cast<uLong>(name.size()), extra.data(),
                                    static_cast<uLong>(extra.size()), nullptr, 0)
            != UNZ_OK) {
            d_->damaged();
        }
        unz64_file_pos pos{};
        unzGetFilePos64(d_->uf, &pos);
        Entry e;
        e.raw_name = QByteArray(name.data(), static_cast<qsizetype>(std::min<uLong>(fi.size_filename, 65535)));
        e.flag = static_cast<quint16>(fi.flag);
        e.name = decode_name(e.raw_name, e.flag);
        e.method = static_cast<quint16>(fi.compression_method);
        e.crc = static_cast<quint32>(fi.crc);
        e.size = fi.uncompressed_size;
        e.compressed_size = fi.compressed_size;
        e.dos_time = static_cast<quint32>(fi.dosDate);
        e.version_made_by = static_cast<quint16>(fi.version);
        e.internal_attr = static_cast<quint16>(fi.internal_fa);
        e.external_attr = static_cast<quint32>(fi.external_fa);
        e.mtime = time_from_extra(extra.data(), static_cast<qsizetype>(std::min<uLong>(fi.size_file_extra, 65535)));
        if (!e.mtime.isValid()) {
            e.mtime = from_dos(e.dos_time);
        }
        e.cd_pos = pos.pos_in_zip_directory;
        e.cd_index = pos.num_of_file;
        if (fi.uncompressed_size == 0xFFFFFFFFu || fi.compressed_size == 0xFFFFFFFFu
            || has_zip64_field(extra.data(), static_cast<qsizetype>(std::min<uLong>(fi.size_file_extra, 65535)))) {
            if (d_->raw.fileName().isEmpty()) {
                d_->raw.setFileName(path);
            }
            d_->zip64_fields(e, pos.pos_in_zip_directory, extra.data(),
                             static_cast<qsizetype>(std::min<uLong>(fi.size_file_extra, 65535)));
        }
        d_->entries.push_back(std::move(e));
        // The count 0xFFFF means "more, see the Zip64 record", which some writers never add; then
        // the directory simply runs until the next record is no entry.
        const bool open_count = gi.number_entry == 0xFFFF;
        if (i + 1 == gi.number_entry && !open_count) {
            break;
        }
        const int next = unzGoToNextFile(d_->uf);
        if (next == UNZ_END_OF_LIST_OF_FILE || (next != UNZ_OK && open_count && i + 1 >= 0xFFFF)) {
            break;
        }
        if (next != UNZ_OK) {
            d_->damaged();
        }
    }
}

Reader::~Reader() = default;

const QString& Reader::path() const
{
    return d_->path;
}

const std::vector<Entry>& Reader::entries() const
{
    return d_->entries;
}

const Entry* Reader::find(QByteArrayView raw_name) const
{
    for (const Entry& e : d_->entries) {
        if (e.raw_name == raw_name) {
            return &e;
        }
    }
    return nullptr;
}

void Reader::read(const Entry& entry, const std::function<void(QByteArrayView)>& sink)
{
    d_->check_readable(entry);
    if (entry.zip64) {
        d_->pump_direct(entry, sink, false);
        return;
    }
    d_->go_to(entry);
    if (unzOpenCurrentFile(d_->uf) != UNZ_OK) {
        d_->damaged(&entry);
    }
    d_->pump(entry, sink);
}

QByteArray Reader::read_all(const Entry& entry)
{
    QByteArray out;
    // The stored size is the file's claim; do not let it reserve more than a little.
    out.reserve(static_cast<qsizetype>(std::min<quint64>(entry.size, 64u << 20)));
    read(entry, [&out](QByteArrayView piece) { out.append(piece); });
    return out;
}

void Reader::extract(const Entry& entry, const QString& target, bool sync)
{
    if (!sync) {
        // A unique name beside the target, so that two extractions never share one.
        const QString tmp = target + QStringLiteral(".%1.tmp").arg(quintptr(this), 0, 16);
        QFile f(tmp);
        const auto failed = [&f, &target]() {
            return Error(Error::Kind::Io,
                         QStringLiteral("파일을 저장할 수 없습니다: %1 (%2)").arg(native(target), f.errorString()));
        };
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            throw failed();
        }
        try {
            read(entry, [&f, &failed](QByteArrayView piece) {
                if (f.write(piece.data(), piece.size()) != piece.size()) {
                    throw failed();
                }
            });
            if (!f.flush()) {
                throw failed();
            }
            if (entry.mtime.isValid()) {
                f.setFileTime(entry.mtime, QFileDevice::FileModificationTime);
            }
            f.close();
            json_io::replace_file(tmp, target);
        } catch (...) {
            f.close();
            QFile::remove(tmp);
            throw;
        }
        return;
    }
    // A temporary file of a unique name beside the target, renamed over it once complete.
    QSaveFile f(target);
    const auto failed = [&f, &target]() {
        return Error(Error::Kind::Io,
                     QStringLiteral("파일을 저장할 수 없습니다: %1 (%2)").arg(native(target), f.errorString()));
    };
    if (!f.open(QIODevice::WriteOnly)) {
        throw failed();
    }
    read(entry, [&f, &failed](QByteArrayView piece) {
        if (f.write(piece.data(), piece.size()) != piece.size()) {
            throw failed();
        }
    });
    if (!f.flush()) {
        throw failed();
    }
    if (entry.mtime.isValid()) {
        f.setFileTime(entry.mtime, QFileDevice::FileModificationTime);
    }
    if (!f.commit()) {
        throw failed();
    }
}

void Reader::read_raw(const Entry& entry, const std::function<void(QByteArrayView)>& sink)
{
    if (entry.zip64) {
        d_->pump_direct(entry, sink, true);
        return;
    }
    d_->go_to(entry);
    int method = 0;
    int level = 0;
    if (unzOpenCurrentFile2(d_->uf, &method, &level, 1) != UNZ_OK) {
        d_->damaged(&entry);
    }
    d_->pump(entry, sink);
}

QByteArray Reader::local_extra(const Entry& entry)
{
    if (entry.zip64) {
        QByteArray out;
        d_->data_start(entry, &out);
        return out;
    }
    d_->go_to(entry);
    int method = 0;
    int level = 0;
    if (unzOpenCurrentFile2(d_->uf, &method, &level, 1) != UNZ_OK) {
        d_->damaged(&entry);
    }
    const int size = unzGetLocalExtrafield(d_->uf, nullptr, 0);
    QByteArray out;
    if (size > 0) {
        out.resize(size);
        if (unzGetLocalExtrafield(d_->uf, out.data(), static_cast<unsigned>(size)) != size) {
            unzCloseCurrentFile(d_->uf);
            d_->damaged(&entry);
        }
    }
    unzCloseCurrentFile(d_->uf);
    return out;
}

QByteArray Reader::central_extra(const Entry& entry)
{
    d_->go_to(entry);
    unz_file_info64 fi{};
    if (unzGetCurrentFileInfo64(d_->uf, &fi, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        d_->damaged(&entry);
    }
    QByteArray out(static_cast<qsizetype>(fi.size_file_extra), Qt::Uninitialized);
    if (!out.isEmpty()
        && unzGetCurrentFileInfo64(d_->uf, &fi, nullptr, 0, out.data(), static_cast<uLong>(out.size()), nullptr, 0)
            != UNZ_OK) {
        d_->damaged(&entry);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------

void unpack(const QString& archive, const QString& folder, const std::function<void(int, int)>& progress)
{
    Reader reader(archive);
    struct Item
    {
        const Entry* entry;
        QString rel;
    };
    std::vector<Item> files;
    std::vector<QString> folders;
    for (const Entry& e : reader.entries()) {
        const QStringList parts = safe_components(e.name);
        if (parts.isEmpty()) {
            continue;
        }
        if (e.is_dir()) {
            folders.push_back(parts.join(QLatin1Char('/')));
        } else {
            files.push_back({&e, parts.join(QLatin1Char('/'))});
        }
    }
    const auto make = [](const QString& dir) {
        if (!QDir().mkpath(dir)) {
            throw Error(Error::Kind::Io, QStringLiteral("폴더를 만들 수 없습니다: %1").arg(native(dir)));
        }
    };
    make(folder);
    for (const QString& rel : folders) {
        make(folder + QLatin1Char('/') + rel);
    }
    const int total = static_cast<int>(files.size());
    int done = 0;
    for (const Item& item : files) {
        const QString target = folder + QLatin1Char('/') + item.rel;
        make(QFileInfo(target).absolutePath());
        reader.extract(*item.entry, target);
        ++done;
        if (progress) {
            progress(done, total);
        }
    }
}

// ---------------------------------------------------------------------------------------------

struct Writer::Impl
{
    QString path;
    QString tmp;
    Io io;
    zlib_filefunc64_def funcs{};
    zipFile zf = nullptr;
    bool broken = false;
    bool finished = false;
    qint64 count = 0;

    [[noreturn]] void fail(const QString& why = {})
    {
        broken = true;
        const QString reason = !why.isEmpty() ? why : !io.error.isEmpty() ? io.error : QStringLiteral("쓰기 오류");
        throw Error(Error::Kind::Io,
                    QStringLiteral("zip 파일을 저장할 수 없습니다: %1 (%2)").arg(native(path), reason));
    }

    void usable()
    {
        if (broken || finished || !zf) {
            fail(QStringLiteral("앞선 오류로 기록을 멈췄습니다"));
        }
    }

    void open_entry(const QByteArray& name,
                    quint32 dos_time,
                    quint16 internal_attr,
                    quint32 external_attr,
                    const QByteArray& local_extra,
                    const QByteArray& central_extra,
                    int method,
                    int level,
                    bool raw,
                    quint16 version_made_by,
                    quint16 flag,
                    bool zip64)
    {
        if (name.isEmpty() || name.contains('\0')) {
            broken = true;
            throw Error(Error::Kind::Input,
                        QStringLiteral("zip 항목의 이름이 올바르지 않습니다: %1").arg(native(path)));
        }
        zip_fileinfo zi{};
        zi.dosDate = dos_time;
        zi.internal_fa = internal_attr;
        zi.external_fa = external_attr;
        const int r = zipOpenNewFileInZip4_64(
            zf, name.constData(), &zi, local_extra.isEmpty() ? nullptr : local_extra.constData(),
            static_cast<uInt>(local_extra.size()), central_extra.isEmpty() ? nullptr : central_extra.constData(),
            static_cast<uInt>(central_extra.size()), nullptr, method, level, raw ? 1 : 0, -MAX_WBITS, 8,
            Z_DEFAULT_STRATEGY, nullptr, 0, version_made_by, flag, zip64 ? 1 : 0);
        if (r != ZIP_OK) {
            fail();
        }
    }

    void write(QByteArrayView piece)
    {
        if (!piece.isEmpty() && zipWriteInFileInZip(zf, piece.data(), static_cast<unsigned>(piece.size())) != ZIP_OK) {
            fail();
        }
    }

    void close_entry()
    {
        if (zipCloseFileInZip(zf) != ZIP_OK) {
            fail();
        }
        ++count;
    }

    void add(const QString& name, const QDateTime& mtime, bool folder, quint64 size, bool deflate)
    {
        usable();
        const QByteArray bytes = name.toUtf8();
        const QByteArray extra = time_extra(mtime);
        open_entry(bytes, to_dos(mtime), 0, folder ? 0x10u : 0u, extra, extra, deflate ? Z_DEFLATED : 0,
                   deflate ? Z_DEFAULT_COMPRESSION : 0, false, 0, is_ascii(bytes) ? 0 : FLAG_UTF8, size >= ZIP64_FROM);
    }
};

Writer::Writer(const QString& path)
    : d_(std::make_unique<Impl>())
{
    d_->path = path;
    d_->tmp = path + QStringLiteral(".tmp");
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir)) {
        throw Error(Error::Kind::Io, QStringLiteral("폴더를 만들 수 없습니다: %1").arg(native(dir)));
    }
    d_->funcs = file_functions(&d_->io);
    d_->zf = zipOpen2_64(&d_->tmp, APPEND_STATUS_CREATE, nullptr, &d_->funcs);
    if (!d_->zf) {
        throw Error(Error::Kind::Io,
                    QStringLiteral("zip 파일을 만들 수 없습니다: %1 (%2)").arg(native(path), d_->io.error));
    }
}

Writer::~Writer()
{
    if (d_->zf) {
        zipClose(d_->zf, nullptr);
        d_->zf = nullptr;
    }
    if (!d_->finished) {
        QFile::remove(d_->tmp);
    }
}

void Writer::add_file(const QString& name, const QString& source)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        d_->broken = true;
        throw Error(Error::Kind::Io,
                    QStringLiteral("파일을 읽을 수 없습니다: %1 (%2)").arg(native(source), in.errorString()));
    }
    const QDateTime mtime = in.fileTime(QFileDevice::FileModificationTime);
    d_->add(name, mtime, false, static_cast<quint64>(std::max<qint64>(in.size(), 0)), false);
    QByteArray buf(CHUNK, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buf.data(), buf.size());
        if (n < 0) {
            d_->broken = true;
            throw Error(Error::Kind::Io,
                        QStringLiteral("파일을 읽을 수 없습니다: %1 (%2)").arg(native(source), in.errorString()));
        }
        if (n == 0) {
            break;
        }
        d_->write(QByteArrayView(buf.constData(), n));
    }
    d_->close_entry();
}

void Writer::add_bytes(const QString& name, QByteArrayView data, const QDateTime& mtime, bool deflate)
{
    d_->add(name, mtime, false, static_cast<quint64>(data.size()), deflate);
    for (qsizetype at = 0; at < data.size(); at += CHUNK) {
        d_->write(data.sliced(at, std::min<qsizetype>(CHUNK, data.size() - at)));
    }
    d_->close_entry();
}

void Writer::add_folder(const QString& name, const QDateTime& mtime)
{
    const QString n = name.endsWith(QLatin1Char('/')) ? name : name + QLatin1Char('/');
    d_->add(n, mtime, true, 0, false);
    d_->close_entry();
}

void Writer::copy_raw(Reader& from, const Entry& entry)
{
    d_->usable();
    if (entry.encrypted() || (entry.method != 0 && entry.method != Z_DEFLATED)) {
        throw Error(
            Error::Kind::Format,
            QStringLiteral("이 zip 항목은 옮길 수 없습니다(암호 또는 지원하지 않는 압축 방식): %1").arg(entry.name));
    }
    const QByteArray local = without_zip64(from.local_extra(entry));
    const QByteArray central = without_zip64(from.central_extra(entry));
    // minizip derives flag bits 1 and 2 from the level; give it back the level they stood for.
    static constexpr int LEVEL_OF_BITS[4] = {Z_DEFAULT_COMPRESSION, 9, 2, 1};
    const int level = entry.method == Z_DEFLATED ? LEVEL_OF_BITS[(entry.flag >> 1) & 3] : 0;
    const bool zip64 = entry.size >= ZIP64_FROM || entry.compressed_size >= ZIP64_FROM;
    // The sizes go into the local header, so no data descriptor (bit 3) follows the data.
    d_->open_entry(entry.raw_name, entry.dos_time, entry.internal_attr, entry.external_attr, local, central,
                   entry.method, level, true, entry.version_made_by, entry.flag & FLAG_UTF8, zip64);
    from.read_raw(entry, [this](QByteArrayView piece) { d_->write(piece); });
    if (zipCloseFileInZipRaw64(d_->zf, entry.size, entry.crc) != ZIP_OK) {
        d_->fail();
    }
    ++d_->count;
}

void Writer::finish()
{
    d_->usable();
    const int r = zipClose(d_->zf, nullptr);
    d_->zf = nullptr;
    if (r != ZIP_OK) {
        d_->fail();
    }
    QString why;
    if (d_->count >= 0xFFFF && !add_zip64_end(d_->tmp, static_cast<quint64>(d_->count), why)) {
        d_->fail(why);
    }
    d_->finished = true;
    try {
        json_io::replace_file(d_->tmp, d_->path);
    } catch (...) {
        d_->finished = false;
        throw;
    }
}

qint64 Writer::count() const
{
    return d_->count;
}

} // namespace core::zip
