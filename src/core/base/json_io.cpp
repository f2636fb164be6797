#include "core/base/json_io.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/base/error.h"

namespace core::json_io {

namespace {

std::filesystem::path fs_path(const QString& p)
{
    return std::filesystem::path(p.toStdU16String());
}

QString reason(const std::error_code& ec)
{
    return QString::fromLocal8Bit(ec.message().c_str());
}

const QString CANNOT_SAVE = QStringLiteral("파일을 저장할 수 없습니다: %1 (%2)");
const QString NOT_JSON = QStringLiteral("JSON 형식이 올바르지 않습니다.");
const QString NOT_JSON_FILE = QStringLiteral("JSON 형식이 올바르지 않습니다: %1");

// Writes all of `bytes`, or fails with the system's reason. A write that stops part-way returns
// the count without an error; writing the rest again makes the system say why (a full disk, a
// file size limit).
bool write_all(QFile& f, const QByteArray& bytes, QString& why)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = f.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            why = f.errorString();
            return false;
        }
        done += n;
    }
    if (!sync_to_disk(f)) {
        why = f.errorString();
        if (f.error() == QFileDevice::NoError) {
            why = QString::fromLocal8Bit(std::generic_category().message(errno).c_str());
        }
        return false;
    }
    return true;
}

// Writes `bytes` to `tmp` and pushes it to the disk; on failure removes what it wrote and throws
// Error(Io) naming `shown`.
void write_durable(const QString& tmp, const QByteArray& bytes, const QString& shown, bool owner_only = false)
{
    QFile f(tmp);
    // Unbuffered: each write reaches the system, which then reports its own reason.
    bool opened = false;
    if (owner_only) {
        // Created with owner-only rights in the same call, so no other account can open it
        // between its creation and a later chmod; a leftover temporary of other rights goes first.
        QFile::remove(tmp);
        opened = f.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    } else {
        opened = f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
    }
    if (!opened) {
        throw Error(Error::Kind::Io, CANNOT_SAVE.arg(shown, f.errorString()));
    }
    QString why;
    const bool written = write_all(f, bytes, why);
    f.close();
    if (!written) {
        QFile::remove(tmp);
        throw Error(Error::Kind::Io, CANNOT_SAVE.arg(shown, why));
    }
}

} // namespace

int nesting_depth(const QByteArray& text, int limit)
{
    int depth = 0;
    int deepest = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            if (deepest > limit) {
                return limit + 1;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

bool sync_to_disk(QFileDevice& file)
{
    if (!file.flush()) {
        return false;
    }
    // A compile-time choice: the two C libraries name the call differently.
#ifdef _WIN32
    return ::_commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

void replace_file(const QString& tmp, const QString& path)
{
    std::error_code ec;
    std::filesystem::rename(fs_path(tmp), fs_path(path), ec);
    if (ec) {
        throw Error(
            Error::Kind::Io,
            QStringLiteral("파일을 저장할 수 없습니다: %1 (%2)").arg(QDir::toNativeSeparators(path), reason(ec)));
    }
}

Json parse(const QByteArray& text)
{
    if (nesting_depth(text) > MAX_DEPTH) {
        throw Error(Error::Kind::Format, NOT_JSON);
    }
    Json doc = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (doc.is_discarded()) {
        throw Error(Error::Kind::Format, NOT_JSON);
    }
    return doc;
}

QByteArray read_bytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        throw Error(
            Error::Kind::Io,
            QStringLiteral("파일을 읽을 수 없습니다: %1 (%2)").arg(QDir::toNativeSeparators(path), f.errorString()));
    }
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        throw Error(
            Error::Kind::Io,
            QStringLiteral("파일을 읽을 수 없습니다: %1 (%2)").arg(QDir::toNativeSeparators(path), f.errorString()));
    }
    return bytes;
}

Json read_file(const QString& path)
{
    try {
        return parse(read_bytes(path));
    } catch (const Error& e) {
        if (e.kind() != Error::Kind::Format) {
            throw;
        }
        throw Error(Error::Kind::Format, NOT_JSON_FILE.arg(QDir::toNativeSeparators(path)));
    }
}

Json read_object_or_empty(const QString& path)
{
    try {
        Json doc = parse(read_bytes(path));
        return doc.is_object() ? doc : Json::object();
    } catch (const Error&) {
        return Json::object();
    }
}

QByteArray dump(const Json& doc, int indent)
{
    // Invalid UTF-8 cannot come from QString, but a member kept from a foreign file might hold
    // it; replacing it beats refusing to save the user's data.
    const std::string s = doc.dump(indent, ' ', false, Json::error_handler_t::replace);
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

void write_atomic(const QString& path, const QByteArray& bytes, const std::function<void()>& before_replace)
{
    write_atomic(path, bytes, Access::Default, before_replace);
}

void write_atomic(const QString& path,
                  const QByteArray& bytes,
                  Access access,
                  const std::function<void()>& before_replace)
{
    const QString native = QDir::toNativeSeparators(path);
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        throw Error(Error::Kind::Io,
                    QStringLiteral("폴더를 만들 수 없습니다: %1").arg(QDir::toNativeSeparators(info.absolutePath())));
    }
    const QString tmp = path + QStringLiteral(".tmp");
    write_durable(tmp, bytes, native, access == Access::OwnerOnly);
    try {
        if (before_replace) {
            before_replace();
        }
        replace_file(tmp, path);
    } catch (...) {
        // Nothing of a failed save stays behind.
        QFile::remove(tmp);
        throw;
    }
    sync_folder(info.absolutePath());
}

void copy_atomic(const QString& from, const QString& to)
{
    const QString shown = QDir::toNativeSeparators(to);
    const QByteArray bytes = read_bytes(from);
    const QString tmp = to + QStringLiteral(".tmp");
    write_durable(tmp, bytes, shown);
    std::error_code ec;
    const auto when = std::filesystem::last_write_time(fs_path(from), ec);
    if (!ec) {
        std::filesystem::last_write_time(fs_path(tmp), when, ec);
    }
    // A copy without its time is still a copy; only its age in a file list would be wrong.
    try {
        replace_file(tmp, to);
    } catch (...) {
        QFile::remove(tmp);
        throw;
    }
}

void sync_folder(const QString& folder)
{
#ifndef _WIN32
    // Renames live in the folder's entries: without this, a power cut may still show the old names.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(folder);
#endif
}

void copy_keeping_times(const QString& from, const QString& to)
{
    std::error_code ec;
    std::filesystem::copy_file(fs_path(from), fs_path(to), std::filesystem::copy_options::overwrite_existing, ec);
    if (!ec) {
        const auto when = std::filesystem::last_write_time(fs_path(from), ec);
        if (!ec) {
            std::filesystem::last_write_time(fs_path(to), when, ec);
        }
    }
    if (ec) {
        throw Error(Error::Kind::Io,
                    QStringLiteral("파일을 복사할 수 없습니다: %1 (%2)").arg(QDir::toNativeSeparators(to), reason(ec)));
    }
}

QString str(const Json& obj, const char* key, const QString& fallback)
{
    if (!obj.is_object()) {
        return fallback;
    }
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) {
        return fallback;
    }
    return QString::fromStdString(it->get<std::string>());
}

QStringList texts(const Json& array)
{
    QStringList out;
    if (array.is_array()) {
        for (const Json& v : array) {
            if (v.is_string()) {
                out << QString::fromStdString(v.get<std::string>());
            }
        }
    }
    return out;
}

Json text_array(const QStringList& list)
{
    Json out = Json::array();
    for (const QString& s : list) {
        out.push_back(s.toStdString());
    }
    return out;
}

bool boolean(const Json& obj, const char* key, bool fallback)
{
    if (!obj.is_object()) {
        return fallback;
    }
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_boolean()) {
        return fallback;
    }
    return it->get<bool>();
}

} // namespace core::json_io
