#include "core/base/zip.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <unzip.h>
#include <zlib.h>

#ifdef __linux__
#include <fcntl.h>
#endif

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "core/base/codepage.h"
#include "core/base/crc32.h"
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
// Info-ZIP's "Unicode Path" (version 1, CRC-32 of the stored name, the name in UTF-8): written by
// zip on Linux and others that store UTF-8 names with flag bit 11 clear.
constexpr quint16 EXTRA_UNICODE_PATH = 0x7075;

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

// Entries whose data is above this size get Zip64 fields in their local header from the start: a
// header written before the data cannot be widened afterwards.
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

// The name of a Unicode Path field, only when it still belongs to the stored name (its CRC
// matches: a tool that renamed the entry without updating the field leaves a stale one) and is
// UTF-8.
std::optional<QString> unicode_path(QByteArrayView raw, QByteArrayView extra)
{
    qsizetype at = 0;
    while (at + 4 <= extra.size()) {
        const quint16 id = le16(extra.data() + at);
        const quint16 len = le16(extra.data() + at + 2);
        if (at + 4 + len > extra.size()) {
            break;
        }
        if (id == EXTRA_UNICODE_PATH && len >= 5 && extra[at + 4] == 1) {
            const quint32 crc = crc32::update(0, raw.data(), static_cast<std::size_t>(raw.size()));
            if (le32(extra.data() + at + 5) != crc) {
                return std::nullopt;
            }
            std::optional<QString> name = codepage::from_utf8(extra.sliced(at + 9, len - 5));
            if (!name || name->isEmpty()) {
                return std::nullopt;
            }
            return name;
        }
        at += 4 + len;
    }
    return std::nullopt;
}

} // namespace

// ---------------------------------------------------------------------------------------------

bool Entry::is_dir() const
{
    return name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'));
}

QString decode_name(QByteArrayView raw, quint16 flag, QByteArrayView extra)
{
    if (!(flag & FLAG_UTF8)) {
        if (std::optional<QString> unicode = unicode_path(raw, extra)) {
            return *unicode;
        }
    }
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
        quint32 crc = 0;
        quint64 produced = 0;
        const auto give = [&](const char* data, qint64 n) {
            crc = crc32::update(crc, data, static_cast<std::size_t>(n));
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
        if (!as_stored && (produced != e.size || crc != e.crc)) {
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
        e.name = decode_name(
            e.raw_name, e.flag,
            QByteArrayView(extra.data(), static_cast<qsizetype>(std::min<uLong>(fi.size_file_extra, 65535))));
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
    const auto failed = [&target](const QFileDevice& f) {
        return Error(Error::Kind::Io,
                     QStringLiteral("파일을 저장할 수 없습니다: %1 (%2)").arg(native(target), f.errorString()));
    };
    // Writes the member into the open file `f` and gives it the member's time.
    const auto fill = [this, &entry, &failed](QFileDevice& f) {
        read(entry, [&f, &failed](QByteArrayView piece) {
            if (f.write(piece.data(), piece.size()) != piece.size()) {
                throw failed(f);
            }
        });
        if (!f.flush()) {
            throw failed(f);
        }
        if (entry.mtime.isValid()) {
            f.setFileTime(entry.mtime, QFileDevice::FileModificationTime);
        }
    };
    if (!sync) {
        // A unique name beside the target, so that two extractions never share one.
        const QString tmp = target + QStringLiteral(".%1.tmp").arg(quintptr(this), 0, 16);
        QFile f(tmp);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            throw failed(f);
        }
        try {
            fill(f);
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
    if (!f.open(QIODevice::WriteOnly)) {
        throw failed(f);
    }
    fill(f);
    if (!f.commit()) {
        throw failed(f);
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
    // Where an entry's header lies and what its central record will need.
    struct Open
    {
        quint64 header_at = 0;
        QByteArray name;
        quint16 flag = 0;
        quint16 method = 0;
        quint32 dos_time = 0;
        quint16 version_made_by = 0;
        quint16 internal_attr = 0;
        quint32 external_attr = 0;
        QByteArray central_extra;
        bool zip64_local = false; // the local header carries a Zip64 field for both sizes
    };

    QString path;
    QString tmp;
    QFile file;
    quint64 pos = 0; // the archive's length so far, buffered bytes included
    QByteArray out; // small writes (headers, small entries) gathered before they reach the file
    QByteArray central; // the central directory records so far
    QByteArray data; // one CHUNK of a source file
    bool broken = false;
    bool finished = false;
    qint64 count = 0;
    quint64 handed_over = 0; // how much of the file's start has been handed to the disk's write-back

    [[noreturn]] void fail(const QString& why = {})
    {
        broken = true;
        const QString reason = !why.isEmpty() ? why
            : !file.errorString().isEmpty()   ? file.errorString()
                                              : QStringLiteral("쓰기 오류");
        throw Error(Error::Kind::Io,
                    QStringLiteral("zip 파일을 저장할 수 없습니다: %1 (%2)").arg(native(path), reason));
    }

    void usable()
    {
        if (broken || finished || !file.isOpen()) {
            fail(QStringLiteral("앞선 오류로 기록을 멈췄습니다"));
        }
    }

    void write_file(const char* bytes, qint64 n)
    {
        if (file.write(bytes, n) != n) {
            fail();
        }
    }

    // The archive reaches the disk before it replaces the target (finish()). Handing the written
    // part to the disk in steps while the rest is still being copied lets that final sync wait
    // for the last step alone, where it would otherwise wait for the whole package. Only a start:
    // the call does not wait, and the final sync is what makes the archive durable.
    void start_writeback()
    {
#ifdef __linux__
        constexpr quint64 STEP = 8 * static_cast<quint64>(CHUNK);
        const quint64 in_file = pos - static_cast<quint64>(out.size());
        if (in_file - handed_over >= STEP) {
            // A failure here costs only the overlap; the final sync reports real write errors.
            (void)::sync_file_range(file.handle(), static_cast<off64_t>(handed_over),
                                    static_cast<off64_t>(in_file - handed_over), SYNC_FILE_RANGE_WRITE);
            handed_over = in_file;
        }
#endif
    }

    void flush()
    {
        if (!out.isEmpty()) {
            write_file(out.constData(), out.size());
            out.clear();
        }
    }

    // Appends to the archive. Entry data in large pieces goes straight to the file: gathering it
    // first would copy every byte once more.
    void put(QByteArrayView bytes)
    {
        if (bytes.size() >= DIRECT_WRITE) {
            flush();
            write_file(bytes.data(), bytes.size());
        } else {
            out.append(bytes.data(), bytes.size());
            if (out.size() >= WRITE_BUFFER) {
                flush();
            }
        }
        pos += static_cast<quint64>(bytes.size());
        start_writeback();
    }

    // Overwrites bytes already put at `at`. A header is put in one piece, so it lies either wholly
    // in the buffer or wholly in the file.
    void patch(quint64 at, const QByteArray& bytes)
    {
        const quint64 buffered_from = pos - static_cast<quint64>(out.size());
        if (at >= buffered_from) {
            std::memcpy(out.data() + (at - buffered_from), bytes.constData(), static_cast<size_t>(bytes.size()));
            return;
        }
        flush();
        if (!file.seek(static_cast<qint64>(at))) {
            fail();
        }
        write_file(bytes.constData(), bytes.size());
        if (!file.seek(static_cast<qint64>(pos))) {
            fail();
        }
    }

    // Writes the local header of a new entry; its CRC and sizes follow in end_entry().
    Open begin(const QByteArray& name,
               quint32 dos_time,
               quint16 internal_attr,
               quint32 external_attr,
               const QByteArray& local_extra,
               const QByteArray& central_extra,
               quint16 method,
               quint16 flag,
               quint16 version_made_by,
               bool zip64_local)
    {
        usable();
        if (name.isEmpty() || name.contains('\0') || name.size() > 0xFFFF) {
            broken = true;
            throw Error(Error::Kind::Input,
                        QStringLiteral("zip 항목의 이름이 올바르지 않습니다: %1").arg(native(path)));
        }
        Open o;
        o.header_at = pos;
        o.name = name;
        o.flag = flag;
        o.method = method;
        o.dos_time = dos_time;
        o.version_made_by = version_made_by;
        o.internal_attr = internal_attr;
        o.external_attr = external_attr;
        o.central_extra = central_extra;
        o.zip64_local = zip64_local;
        const qsizetype extra_len = local_extra.size() + (zip64_local ? 20 : 0);
        if (extra_len > 0xFFFF || central_extra.size() + 28 > 0xFFFF) {
            broken = true;
            throw Error(Error::Kind::Input, QStringLiteral("zip 항목의 부가 정보가 너무 깁니다: %1").arg(native(path)));
        }
        QByteArray h;
        h.reserve(30 + name.size() + extra_len);
        put_le(h, 0x04034b50, 4);
        put_le(h, zip64_local ? 45 : 20, 2); // needed to extract: 4.5 for Zip64, else 2.0
        put_le(h, flag, 2);
        put_le(h, method, 2);
        put_le(h, dos_time, 4);
        put_le(h, 0, 4); // CRC, set when the data is written
        put_le(h, zip64_local ? 0xFFFFFFFFu : 0u, 4);
        put_le(h, zip64_local ? 0xFFFFFFFFu : 0u, 4);
        put_le(h, static_cast<quint64>(name.size()), 2);
        put_le(h, static_cast<quint64>(extra_len), 2);
        h += name;
        if (zip64_local) {
            put_le(h, EXTRA_ZIP64, 2);
            put_le(h, 16, 2);
            put_le(h, 0, 8);
            put_le(h, 0, 8);
        }
        h += local_extra;
        put(h);
        return o;
    }

    // Puts the CRC and sizes into the entry's local header and adds its central record.
    void end_entry(const Open& o, quint32 crc, quint64 size, quint64 compressed)
    {
        constexpr quint64 MAX32 = 0xFFFFFFFFull;
        if (!o.zip64_local && (size >= MAX32 || compressed >= MAX32)) {
            // Only a file that grew while it was read gets here: its header has no room for the size.
            fail(QStringLiteral("파일이 읽는 중에 4 GiB를 넘게 커졌습니다: %1").arg(QString::fromUtf8(o.name)));
        }
        QByteArray fields;
        put_le(fields, crc, 4);
        put_le(fields, o.zip64_local ? MAX32 : compressed, 4);
        put_le(fields, o.zip64_local ? MAX32 : size, 4);
        patch(o.header_at + 14, fields);
        if (o.zip64_local) {
            QByteArray sizes;
            put_le(sizes, size, 8);
            put_le(sizes, compressed, 8);
            patch(o.header_at + 30 + static_cast<quint64>(o.name.size()) + 4, sizes);
        }

        // The central record gives in its Zip64 field exactly the values that do not fit.
        QByteArray zip64;
        if (size >= MAX32) {
            put_le(zip64, size, 8);
        }
        if (compressed >= MAX32) {
            put_le(zip64, compressed, 8);
        }
        if (o.header_at >= MAX32) {
            put_le(zip64, o.header_at, 8);
        }
        QByteArray extra;
        if (!zip64.isEmpty()) {
            put_le(extra, EXTRA_ZIP64, 2);
            put_le(extra, static_cast<quint64>(zip64.size()), 2);
            extra += zip64;
        }
        extra += o.central_extra;
        const bool needs_45 = o.zip64_local || !zip64.isEmpty();
        put_le(central, 0x02014b50, 4);
        put_le(central, o.version_made_by, 2);
        put_le(central, needs_45 ? 45 : 20, 2);
        put_le(central, o.flag, 2);
        put_le(central, o.method, 2);
        put_le(central, o.dos_time, 4);
        put_le(central, crc, 4);
        put_le(central, std::min(compressed, MAX32), 4);
        put_le(central, std::min(size, MAX32), 4);
        put_le(central, static_cast<quint64>(o.name.size()), 2);
        put_le(central, static_cast<quint64>(extra.size()), 2);
        put_le(central, 0, 2); // comment
        put_le(central, 0, 2); // disk
        put_le(central, o.internal_attr, 2);
        put_le(central, o.external_attr, 4);
        put_le(central, std::min(o.header_at, MAX32), 4);
        central += o.name;
        central += extra;
        ++count;
    }

    // Entries are marked as made on Unix, with the modes unzip gives them: Info-ZIP's unzip takes
    // the name of an entry made on MS-DOS without an extra field for code page 437 whatever its
    // UTF-8 flag says, and a file dated before 1970 or after 2038 carries no time field.
    Open begin_own(const QString& name, const QDateTime& mtime, bool folder, quint16 method, bool zip64_local)
    {
        constexpr quint16 MADE_ON_UNIX = (3 << 8) | 20;
        const quint32 attributes = folder ? (0040755u << 16) | 0x10u : 0100644u << 16;
        const QByteArray bytes = name.toUtf8();
        const QByteArray extra = time_extra(mtime);
        return begin(bytes, to_dos(mtime), 0, attributes, extra, extra, method, is_ascii(bytes) ? 0 : FLAG_UTF8,
                     MADE_ON_UNIX, zip64_local);
    }

    // The central directory and the end records, with the Zip64 ones when the entry count, the
    // directory's size or its offset need them.
    void write_directory()
    {
        constexpr quint64 MAX32 = 0xFFFFFFFFull;
        const quint64 cd_at = pos;
        const auto cd_size = static_cast<quint64>(central.size());
        const auto n = static_cast<quint64>(count);
        flush();
        for (qsizetype at = 0; at < central.size(); at += CHUNK) {
            put(QByteArrayView(central).sliced(at, std::min<qsizetype>(CHUNK, central.size() - at)));
        }
        QByteArray end;
        if (n >= 0xFFFF || cd_at >= MAX32 || cd_size >= MAX32) {
            const quint64 end64_at = pos;
            put_le(end, 0x06064b50, 4);
            put_le(end, 44, 8); // the size of the rest of this record
            put_le(end, 45, 2); // made by: format version 4.5
            put_le(end, 45, 2); // needed to extract
            put_le(end, 0, 4);
            put_le(end, 0, 4);
            put_le(end, n, 8);
            put_le(end, n, 8);
            put_le(end, cd_size, 8);
            put_le(end, cd_at, 8);
            put_le(end, 0x07064b50, 4);
            put_le(end, 0, 4);
            put_le(end, end64_at, 8);
            put_le(end, 1, 4);
        }
        put_le(end, 0x06054b50, 4);
        put_le(end, 0, 2);
        put_le(end, 0, 2);
        put_le(end, std::min<quint64>(n, 0xFFFF), 2);
        put_le(end, std::min<quint64>(n, 0xFFFF), 2);
        put_le(end, std::min(cd_size, MAX32), 4);
        put_le(end, std::min(cd_at, MAX32), 4);
        put_le(end, 0, 2); // comment
        put(end);
        flush();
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
    d_->file.setFileName(d_->tmp);
    if (!d_->file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        throw Error(Error::Kind::Io,
                    QStringLiteral("zip 파일을 만들 수 없습니다: %1 (%2)").arg(native(path), d_->file.errorString()));
    }
}

Writer::~Writer()
{
    if (d_->file.isOpen()) {
        d_->file.close();
    }
    if (!d_->finished) {
        QFile::remove(d_->tmp);
    }
}

void Writer::add_file(const QString& name, const QString& source)
{
    d_->usable();
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        d_->broken = true;
        throw Error(Error::Kind::Io,
                    QStringLiteral("파일을 읽을 수 없습니다: %1 (%2)").arg(native(source), in.errorString()));
    }
    const QDateTime mtime = in.fileTime(QFileDevice::FileModificationTime);
    const auto expected = static_cast<quint64>(std::max<qint64>(in.size(), 0));
    // A file close to 4 GiB gets the Zip64 field up front, in case it grows while it is read.
    const Impl::Open o = d_->begin_own(name, mtime, false, 0, expected >= ZIP64_FROM);
    if (d_->data.size() != CHUNK) {
        d_->data.resize(CHUNK);
    }
    quint32 crc = 0;
    quint64 size = 0;
    for (;;) {
        const qint64 n = in.read(d_->data.data(), CHUNK);
        if (n < 0) {
            d_->broken = true;
            throw Error(Error::Kind::Io,
                        QStringLiteral("파일을 읽을 수 없습니다: %1 (%2)").arg(native(source), in.errorString()));
        }
        if (n == 0) {
            break;
        }
        crc = crc32::update(crc, d_->data.constData(), static_cast<std::size_t>(n));
        d_->put(QByteArrayView(d_->data.constData(), n));
        size += static_cast<quint64>(n);
    }
    d_->end_entry(o, crc, size, size);
}

void Writer::add_bytes(const QString& name, QByteArrayView data, const QDateTime& mtime, bool deflate)
{
    const auto size = static_cast<quint64>(data.size());
    const quint32 crc = crc32::update(0, data.data(), static_cast<std::size_t>(size));
    if (!deflate) {
        const Impl::Open o = d_->begin_own(name, mtime, false, 0, size >= ZIP64_FROM);
        for (qsizetype at = 0; at < data.size(); at += CHUNK) {
            d_->put(data.sliced(at, std::min<qsizetype>(CHUNK, data.size() - at)));
        }
        d_->end_entry(o, crc, size, size);
        return;
    }
    // Compressed data of text kept in memory stays far below 4 GiB; a Zip64 field is only put in
    // when the input itself comes near it.
    const Impl::Open o = d_->begin_own(name, mtime, false, Z_DEFLATED, size >= ZIP64_FROM);
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        d_->fail(QStringLiteral("압축을 시작할 수 없습니다"));
    }
    std::unique_ptr<z_stream, int (*)(z_stream*)> closer(&z, deflateEnd);
    QByteArray buf(CHUNK, Qt::Uninitialized);
    quint64 compressed = 0;
    qsizetype at = 0;
    int r = Z_OK;
    do {
        const qsizetype take = std::min<qsizetype>(CHUNK, data.size() - at);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + at));
        z.avail_in = static_cast<uInt>(take);
        at += take;
        const int how = at >= data.size() ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = reinterpret_cast<Bytef*>(buf.data());
            z.avail_out = static_cast<uInt>(buf.size());
            r = ::deflate(&z, how);
            if (r == Z_STREAM_ERROR) {
                d_->fail(QStringLiteral("압축 오류"));
            }
            const qsizetype made = buf.size() - static_cast<qsizetype>(z.avail_out);
            d_->put(QByteArrayView(buf.constData(), made));
            compressed += static_cast<quint64>(made);
        } while (z.avail_out == 0);
    } while (at < data.size());
    if (r != Z_STREAM_END) {
        d_->fail(QStringLiteral("압축 오류"));
    }
    d_->end_entry(o, crc, size, compressed);
}

void Writer::add_folder(const QString& name, const QDateTime& mtime)
{
    const QString n = name.endsWith(QLatin1Char('/')) ? name : name + QLatin1Char('/');
    const Impl::Open o = d_->begin_own(n, mtime, true, 0, false);
    d_->end_entry(o, 0, 0, 0);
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
    const bool zip64 = entry.size >= 0xFFFFFFFFull || entry.compressed_size >= 0xFFFFFFFFull;
    // The sizes go into the local header, so no data descriptor (bit 3) follows the data; the
    // compression option bits and the UTF-8 bit stay as they were.
    const Impl::Open o
        = d_->begin(entry.raw_name, entry.dos_time, entry.internal_attr, entry.external_attr, local, central,
                    entry.method, entry.flag & (0x0006 | FLAG_UTF8), entry.version_made_by, zip64);
    quint64 copied = 0;
    from.read_raw(entry, [this, &copied](QByteArrayView piece) {
        d_->put(piece);
        copied += static_cast<quint64>(piece.size());
    });
    if (copied != entry.compressed_size) {
        d_->fail(QStringLiteral("옮긴 항목의 크기가 맞지 않습니다: %1").arg(entry.name));
    }
    d_->end_entry(o, entry.crc, entry.size, copied);
}

void Writer::finish()
{
    d_->usable();
    d_->write_directory();
    if (!json_io::sync_to_disk(d_->file)) {
        d_->fail();
    }
    d_->file.close();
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
