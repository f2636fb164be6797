// A site handed over as one zip file, the site package: its whole record in the manifest
// 한결현장_현장.json, its inboxes, library documents and workbook copy and, on request, copies of its
// shared document folder and earlier locations, all stored uncompressed with UTF-8 names. Import
// adds the site or replaces the one of the same identity, and points its document locations at
// the unpacked copies in USER_DIR/현장자료. Nothing taken from a package is written outside its
// target folder.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include "core/documents/library.h"
#include "core/site/store.h"

namespace core::transfer {

// clang-format off
inline constexpr int FORMAT               = 1;
inline const QString MANIFEST             = QStringLiteral("한결현장_현장.json");
inline const QString IMPORTED_DIR         = QStringLiteral("현장자료");
inline const QString ORIGINALS            = QStringLiteral("원본");
inline const QString LIBRARY_TOP          = QStringLiteral("내자료");
inline const QString FORMS_TOP            = QStringLiteral("서식");
inline const QString BOOK_ENTRY           = QStringLiteral("서식/공무양식.xlsx");
inline const QString ROOT_FOLDER          = QStringLiteral("현장폴더");
inline const QString NOT_A_PACKAGE        = QStringLiteral("한결현장 현장 자료 파일이 아닙니다.");
// clang-format on

// One file of a package: where it goes in the archive and where it is read from.
struct PlannedFile
{
    QString archive_path;
    QString source;
    qint64 size = 0;

    bool operator==(const PlannedFile&) const = default;
};
using Plan = std::vector<PlannedFile>;

// The manifest entry.
struct PackageManifest
{
    int format = FORMAT;
    QString exported; // local time of the export, YYYY-MM-DDTHH:MM:SS
    Json site = Json::object(); // the whole site record as stored at export
    library::Items library;
    QString doc_root; // archive folder of the site document folder's copy, or empty
    QStringList recv_source; // archive paths of the received locations
    QStringList send_source;
    Json extra = Json::object(); // members this program does not know
};
Json manifest_to_json(const PackageManifest& m);

// The locations of a site member such as recv_source: its pieces split at ";", trimmed, empty
// ones dropped, and only those that exist.
QStringList existing_locations(const QString& sources);
// USER_DIR/서식/{site folder name}_공무양식.xlsx.
QString workbook_path(const QString& site_name);
// USER_DIR/현장자료/{site folder name}.
QString imported_dir(const QString& site_name);

// The files of a package in entry order: both inboxes, the site's library items, the workbook
// and, with `include_sources`, the site document folder and the received and sent locations.
Plan plan_export(const Site& site, bool include_sources = true);
qint64 export_size(const Site& site, bool include_sources = true);

// Called after each file (and, for an import, each entry unpacked): done of total.
using Progress = std::function<void(qint64 done, qint64 total)>;

// Writes the package to `out_path` (".tmp" then one rename; the target is untouched on failure
// and no ".tmp" is left): the manifest first, stamped `now`, then each planned file with its time.
// Returns the number of files. Throws Error(Io) when a planned file cannot be read or the
// package cannot be written.
int export_site(
    const Site& site, const QString& out_path, bool include_sources, const Progress& progress, const QDateTime& now);

// The manifest of a package. Throws Error: the archive reader's for a file that is no zip,
// Error(Format) NOT_A_PACKAGE without the manifest entry, Error(Format) for a manifest that is no
// JSON object or holds no site.
PackageManifest read_manifest(const QString& path);
// Throws Error(Format) with a message that says so when the package was written in a format
// newer than this program knows.
void check_format(const PackageManifest& m);

enum class Mode
{
    Add,
    Replace,
};

// A stored site as the import compares it.
struct StoredSite
{
    QString id;
    QString name;
};
std::vector<StoredSite> stored_sites(const Store& store);

// The identity the package's site takes: in Replace mode with its id stored, its own id and name
// (and the stored sites of that id go); otherwise, when its id is stored or its name (or the
// folder its name gives) is taken, a new id and "{name} (가져옴 MM-DD)", numbered " (2)", " (3)"
// ... while that is taken too; otherwise its own id and name.
struct Identity
{
    QString id;
    QString name;
    bool replace = false;
};
Identity import_identity(
    const QString& id, const QString& name, const std::vector<StoredSite>& stored, Mode mode, const QDate& today);

class Journal;

// A package unpacked, ready to be stored. Until `commit_import` succeeds the files it placed are
// its own: dropping it (or a failed commit) puts the folders and the library back as they were.
struct PreparedImport
{
    Site site; // final id, name, locations and `imported`
    bool replace = false;
    PackageManifest manifest;
    QStringList placed; // every file written, relative to USER_DIR, "/" separated, in order
    std::shared_ptr<Journal> journal;
};

// Import steps 1 to 7: reads the package, fixes identity and targets from `stored`, unpacks the
// entries (an entry whose target holds a file of the same size is not unpacked again), rewrites
// the locations, merges the library items and sets `imported`. Reads no store and changes none,
// so it may run on any thread. Throws Error; the folders and the library are then as they were.
PreparedImport unpack_site(const QString& path,
                           const std::vector<StoredSite>& stored,
                           Mode mode,
                           const Progress& progress,
                           const QDate& today);
// The last step, on the store's thread: in Replace mode the stored sites of the id go, the site is
// appended, made current and saved, in one transaction. Returns the stored record. On failure the
// store is as before, the unpacked files are removed again and the error is passed on.
Site* commit_import(Store& store, PreparedImport& prepared);

// Both steps at once (the command-line tool).
Site* import_site(const QString& path, Store& store, Mode mode, const Progress& progress, const QDate& today);

// --- What the export and import windows ask and say ------------------------------------------------

struct ExportSizes
{
    qint64 all = 0; // with the earlier locations
    qint64 minimal = 0; // without them
};
ExportSizes export_sizes(const Site& site);
// Whether the earlier locations add more than 1 MB (1,000,000 bytes), so the user is asked.
bool ask_about_sources(const ExportSizes& sizes);
QString sources_question(const ExportSizes& sizes);
// "한결현장_{safe name}_{YYYYMMDD}.zip".
QString package_name(const QString& site_name, const QDate& today);
// The chosen path, with ".zip" added when it names no extension.
QString with_zip_extension(const QString& path);
QString export_done(const QString& site_name, int files, const QString& path);
QString same_site_question(const QString& name, const QString& exported);
QString import_done(const QString& name, const QString& exported);

} // namespace core::transfer
