// Reading and writing the program's JSON files: member order kept, Hangul written as is,
// and files that matter replaced atomically.
#pragma once

#include <functional>

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <QStringList>

namespace core::json_io {

using Json = nlohmann::ordered_json;

// The deepest nesting of arrays and objects any file of the program may hold. The program's own
// documents nest less than ten levels; copying and writing a document recurse once per level, so
// a file nested deeper than this is refused as not readable instead of overflowing the stack.
inline constexpr int MAX_DEPTH = 100;

// The nesting depth of JSON text (0 for a bare value), counted without recursion; it stops
// counting at limit + 1.
int nesting_depth(const QByteArray& text, int limit = MAX_DEPTH);

// Parses UTF-8 JSON text; throws Error(Format) when it is not valid JSON or nests deeper than
// MAX_DEPTH.
Json parse(const QByteArray& text);

// The bytes of a file; throws Error(Io) naming it and the system's reason.
QByteArray read_bytes(const QString& path);

// Reads and parses a file; throws Error(Io) when it cannot be read, Error(Format) when it is not
// JSON or nests deeper than MAX_DEPTH.
Json read_file(const QString& path);

// Reads a small JSON object file that the program may always start over (settings, the reminder
// record): an empty object when the file is missing, unreadable, not JSON or not an object.
Json read_object_or_empty(const QString& path);

// The text of a document: indent < 0 writes it on one line, otherwise that many spaces per level.
QByteArray dump(const Json& doc, int indent);

// Writes bytes to path + ".tmp", flushes it to disk and renames it over path in one step, then
// flushes the folder where the platform allows. `before_replace` runs after the temporary file is
// complete and before the rename (the site store keeps its ".bak" copy there). Throws Error(Io)
// naming the file and the system's reason ("No space left on device"); the old file stays intact
// and the temporary file is removed.
void write_atomic(const QString& path, const QByteArray& bytes, const std::function<void()>& before_replace = {});

// Who may read a file written by write_atomic: the folder's usual rights, or (for a file holding
// a secret) its owner alone on systems with POSIX rights; Windows keeps the folder's rights.
enum class Access
{
    Default,
    OwnerOnly,
};
void write_atomic(const QString& path,
                  const QByteArray& bytes,
                  Access access,
                  const std::function<void()>& before_replace = {});

// Replaces `to` by a copy of `from` (keeping its modification time) through to + ".tmp" and one
// rename, so that `to` is never seen cut short: it is the old copy or the whole new one. Throws
// Error(Io) naming `to` and the system's reason; the temporary copy is removed.
void copy_atomic(const QString& from, const QString& to);

// Pushes the entries of a folder (names just renamed into it) to the disk. POSIX only; elsewhere,
// and when the system refuses, nothing happens.
void sync_folder(const QString& folder);

// Pushes an open file's data to the disk, so that a rename never exposes an empty file after a
// crash. False when the system refuses.
bool sync_to_disk(QFileDevice& file);

// Renames the complete file `tmp` over `path` in one replacing step. Throws Error(Io) naming `path`.
void replace_file(const QString& tmp, const QString& path);

// Copies a file over `to`, keeping its modification time. Throws Error(Io).
void copy_keeping_times(const QString& from, const QString& to);

// Text member of an object, or `fallback` when absent or not text.
QString str(const Json& obj, const char* key, const QString& fallback = {});
// The texts of an array (other values skipped); empty for anything that is no array.
QStringList texts(const Json& array);
// An array of the texts.
Json text_array(const QStringList& list);
// Boolean member, or `fallback` when absent or not a boolean.
bool boolean(const Json& obj, const char* key, bool fallback);

inline std::string utf8(const QString& s)
{
    return s.toStdString();
}
inline QString qstr(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace core::json_io
