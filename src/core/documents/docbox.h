// The document inbox: how a site's official letters (공문) are named, dated, listed and opened in
// folders and zip files, which catalogue duty a title proposes, the site's own inbox folders, the
// one way chosen files are read for copying, and the folder operations of the document box
// (one level for browsing, a name search, copying in, the folders named for received and sent
// letters). Everything here is synchronous, opens no window and may run on any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <QStringList>

namespace core::docbox {

// clang-format off
// The document extensions, compared with the lower-cased name.
inline const QStringList EXTS = {QStringLiteral(".pdf"), QStringLiteral(".hwp"), QStringLiteral(".hwpx"), QStringLiteral(".doc"), QStringLiteral(".docx"), QStringLiteral(".xls"),
                                 QStringLiteral(".xlsx"), QStringLiteral(".jpg"), QStringLiteral(".png")};
// System files that never count as files of a site (lower-cased names).
inline const QStringList SKIP_NAMES = {QStringLiteral(".ds_store"), QStringLiteral("thumbs.db"), QStringLiteral("desktop.ini")};
// The two kinds of inbox.
inline const QString KIND_RECEIVED = QStringLiteral("접수문서");
inline const QString KIND_SENT = QStringLiteral("발송문서");
// The viewing folder for opened zip members, in USER_DIR.
inline const QString VIEW_DIR = QStringLiteral("접수문서_열람");
// clang-format on

// One listed document. Entries made by _parse hold rel, title and date; the other members are
// filled where the listing says so and stay empty (mtime 0) elsewhere.
struct DocEntry
{
    QString rel; // path relative to where it was found ("/" inside a zip, the platform's separator in a folder)
    QString title; // file name without folders and last extension, a leading numbering removed
    std::optional<QDate> date; // read from the names, or absent
    QByteArray member; // entries of index over a zip: the member's name as stored, for extraction
    QString name; // file name with extension (folder listings, searches, the whole-tree index)
    QString path; // full path of the file
    double mtime = 0; // modification time, seconds since the epoch
    QString folder; // the folder holding it, relative to the searched folder ("." for that folder)
    QString zip; // a zip member listed by the document box: the zip's path (`member` and `rel` name it)

    bool operator==(const DocEntry&) const = default;
};

using DocList = std::vector<DocEntry>;

// --- Names ---------------------------------------------------------------------------------

// `text` with each character that a file name cannot hold (\ / : * ? " < > |) replaced by "_".
QString safe_file_name(const QString& text);
// The folder name of a site: its name made safe, or "현장" when the name is empty; a name of dots
// and blanks alone has each made "_", so that it names a folder of its own.
QString site_folder_name(const QString& site_name);

// The path form in which paths are compared and keyed: absolute, "." and ".." resolved, no
// trailing separator. On Windows (`windows`) letters are lower-cased and separators are
// backslashes, as its file system ignores case; elsewhere the case is kept and "/" separates.
QString path_form(const QString& path, bool windows);
QString path_form(const QString& path);

// Whether the name (its last component) has a document extension.
bool has_doc_ext(const QString& name);
// Whether a file counts (Part of every copy and of the shared-folder index): never a name that
// starts with "~$" or a system name; with `all_files` every other file, otherwise only documents.
bool _is_doc(const QString& name, bool all_files);

// The document record of a relative path or file name: its title and the date read from the
// names (a day date in parentheses of the file name, else the first year.month of the whole
// path). Never fails.
DocEntry _parse(const QString& rel);
// The date part of _parse alone (no title is made): what the whole-tree index keeps per file.
std::optional<QDate> date_of(const QString& rel);
// The title part of _parse alone.
QString title_of(const QString& rel);

// The catalogue duty that a title (or file name) proposes, or absent: none for titles of
// approvals, results, replies and returns, otherwise the first matching entry of the table.
std::optional<QString> suggest(const QString& title);

// Natural order of names: digit runs by their value, the text between them by code point.
bool natural_less(const QString& a, const QString& b);

// Code-point order of two texts (QString's own order is that of UTF-16 units).
int compare_code_points(const QString& a, const QString& b);

// --- Listing and opening ------------------------------------------------------------------

// The site's inbox folder of a kind (received by default): USER_DIR/kind/site folder name.
// Not created here.
QString inbox_dir(const QString& site_name, const QString& kind = KIND_RECEIVED);

// Whether a location names a zip file (by its name, in any case).
bool is_zip_path(const QString& path);

// The documents of a folder (walked whole, hidden folders included) or of a zip file (its
// directory only), newest first, undated last, equal dates by `rel` descending. An empty or
// missing location gives an empty list. Lists are kept for the run under (location, stamp) and
// handed out again while the location is unchanged; callers treat them as read-only. Throws
// Error(Format) for a .zip that cannot be read as an archive.
std::shared_ptr<const DocList> index(const QString& source);

// A path the shell can open for an entry of index(source): for a folder the source joined with
// `rel` (not checked); for a zip a viewing copy of the member, extracted once into a folder of
// its own (one per archive and member, so members of the same name never show each other) and
// reused while the archive is unchanged. Throws Error for archive and write failures.
QString open_path(const QString& source, const DocEntry& entry);

// One file to be copied: a plain file or a member of a chosen zip.
struct DocItem
{
    QString name; // its file name
    QString dating; // the path that names and dates it: the whole member name, or the file name
    quint64 size = 0;
    // Streams the item's bytes to the sink in pieces; only valid while the item is being visited.
    std::function<void(const std::function<void(QByteArrayView)>&)> read;
    // The item's modification time, when known.
    std::optional<double> mtime;
};

// Visits the files of chosen paths in order: a chosen .zip is expanded into its members (in
// archive order; folders and members that do not count skipped; a zip inside it is a plain
// file), any other path that counts is itself one item. Each item is read, if at all, during
// its visit. Throws Error for an unreadable archive or file.
void _iter_docs(const QStringList& paths, bool all_files, const std::function<void(const DocItem&)>& visit);

// The number of items a copy of the chosen paths handles (every file that counts, zip members
// one by one).
int count_all(const QStringList& paths);

// --- Folder operations of the document box ---------------------------------------------------

struct FolderList
{
    QStringList subs; // subfolder names in natural order
    DocList docs; // counted files, newest first
};

// One level of a folder for browsing: subfolders (not those starting with "." or "~$") and the
// files that count, each with path, name and mtime. An unreadable folder gives empty lists.
FolderList list_dir(const QString& folder);

// Files below `folder` whose name, ASCII spaces removed and lower-cased, holds the keyword made
// the same way (an empty keyword holds for every file), with `folder` set; in walk order (a
// folder's files, then its subfolders in turn), at most `limit` of them.
DocList search_tree(const QString& folder, const QString& keyword, int limit = 1000);

// _parse of a file's name: its title and date before it is copied.
DocEntry peek(const QString& path);

struct CopyResult
{
    QStringList added; // full paths written, in order
    int skipped = 0; // items already present (same name, or a numbered name, of the same size)
    QStringList present; // full paths of the files that the skipped items were found as, in order
};

// Copies chosen files and the members of chosen zips (one level deep) into `folder`: a zip's
// folders are rebuilt below it, nothing lands outside it whatever the names hold, and an item
// already present is skipped. `progress(i)` is called before the i-th item (from 1). Throws
// Error on file errors; what was written before stays.
CopyResult copy_into(const QString& folder, const QStringList& paths, const std::function<void(int)>& progress = {});

// Folders below `root` (to `depth` levels) whose names hold `word`; a collected folder is not
// looked into. Sorted by name at each level, in the order found.
QStringList find_named_folders(const QString& root, const QString& word, int depth = 2);

// --- Shared with the shared-folder index ------------------------------------------------------

// Whether a folder of that name is entered by browsing, searches and the index (not one that
// starts with "." or "~$").
bool is_entered(const QString& folder_name);

// The platform's separator for joined paths.
QChar separator();
// `parent` joined with `name` by the platform's separator (none added after a trailing one).
QString join(const QString& parent, const QString& name);

// One folder as read from the file system.
struct FolderRead
{
    struct File
    {
        QString name;
        double mtime = 0;
    };
    QStringList dirs; // subfolders (symbolic links to folders are not entered)
    std::vector<File> files; // files, with their times when asked for
};

// A folder's own modification time, or absent when it cannot be read (or is no folder).
std::optional<double> folder_mtime(const QString& path);
// The entries of one folder in listing order; absent when it cannot be listed. Files whose time
// cannot be read are passed over when `with_times` is set.
std::optional<FolderRead> read_folder(const QString& path, bool with_times);

} // namespace core::docbox
