// The personal library (내 자료함): copies of documents kept for good on this computer, one folder
// per site in USER_DIR/내자료 with the list 목록.json, each tied to duties; and the shared library
// (공유 자료), a list of documents on the vendor's web server fetched at most once a day, whose
// documents are downloaded once when opened and read from USER_DIR/공유자료 afterwards.
#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

#include "core/base/json_io.h"
#include "core/catalog/catalog.h"

namespace core::library {

using Json = json_io::Json;

// clang-format off
inline const QString LIB_DIR_NAME     = QStringLiteral("내자료");
inline const QString LIST_NAME        = QStringLiteral("목록.json");
inline const QString SHARED_DIR_NAME  = QStringLiteral("공유자료");
// The shared library's folder on the vendor's server, and its list there.
inline const QString SHARED_BASE_PATH = QStringLiteral("/downloads/공유자료/");
inline const QString SHARED_LIST_NAME = QStringLiteral("목록.json");
// The site of documents kept while no site is chosen, and the folder of a name that leaves nothing.
inline const QString COMMON_SITE      = QStringLiteral("공통");
inline const QString USER_AGENT       = QStringLiteral("Hangyeol");
inline constexpr int LIST_TIMEOUT_S   = 10;
inline constexpr int DOC_TIMEOUT_S    = 60;
// clang-format on

// One kept document, as the list file holds it.
struct LibraryItem
{
    QString id; // 10 lowercase hexadecimal digits
    QString file; // the kept copy relative to LIB_DIR, "/" between the folder and the name
    QString title;
    QString site; // the site it was kept for ("공통" without one)
    QStringList tasks; // duty ids, ascending, each once
    QString added; // YYYY-MM-DD
    bool share = false; // marked as a candidate for the shared library
    Json extra = Json::object(); // members this program does not know, written back unchanged

    bool operator==(const LibraryItem&) const = default;
};
using Items = std::vector<LibraryItem>;

// One entry of the vendor's shared list.
struct SharedItem
{
    QString title;
    QString file; // below the shared folder on the server, "/" between components
    QStringList tasks;

    bool operator==(const SharedItem&) const = default;
};
using SharedItems = std::vector<SharedItem>;

LibraryItem item_from_json(const Json& j);
Json item_to_json(const LibraryItem& item);

// USER_DIR/내자료, its list file, and USER_DIR/공유자료.
QString lib_dir();
QString list_path();
QString shared_cache();

// The library folder of a site: its name with \ / : * ? " < > | made "_" and surrounding blanks
// removed; "공통" when nothing is left. A name of dots alone has them made "_", so that it names a
// folder inside LIB_DIR.
QString folder_name(const QString& site_name);

// The items of the list file whose kept copy exists. A missing or unreadable list, or one that is
// not a JSON array, is an empty library.
Items load();
// Writes the list (".tmp", then one rename). A list file that could not be read is first kept
// beside it as "목록.json.broken", so that its entries are not lost; when that copy cannot be made
// the list is left alone and Error(Io) is thrown. Throws Error(Io) when the list cannot be written.
void _save(const Items& items);

// The full path of an item's kept copy. The `file` passes zip::safe_components, so whatever the
// list holds, the path lies inside LIB_DIR.
QString path_of(const LibraryItem& item);

// Keeps the file `src` for a site. Already kept (same site, a copy of the same file name and
// size): the new duty ids are added to that item. Otherwise the file is copied (with its time)
// into the site's folder under its name, or "{stem} ({n}){ext}" when that is taken, and a new item
// is appended. Returns the item and whether it is new. Throws Error(Io) when `src` cannot be read
// or the copy or the list cannot be written; the list is then as it was.
std::pair<LibraryItem, bool>
add(const QString& src, const QString& site_name, const QStringList& tasks, const QString& title, const QDate& today);

// The members `update` may set; absent ones stay.
struct Fields
{
    std::optional<QString> title;
    std::optional<QStringList> tasks; // stored sorted, each once
    std::optional<bool> share;
};
// Sets the given members on every item with that id and saves (also when none has it).
void update(const QString& item_id, const Fields& fields);
// Leaves every item with that id out of the list and deletes its kept copy (a copy that cannot be
// deleted stays on the disk).
void remove(const QString& item_id);

// `ids` and `more` as one list, ascending, each once.
QStringList union_ids(const QStringList& ids, const QStringList& more);

// Whether a non-empty keyword, white space removed, occurs in the title with its white space
// removed.
bool _match(const QString& title, const QStringList& keywords);
// The items that fit a duty (its id among their tasks, or a keyword in their title), in order.
Items for_task(const TaskDef& task, const Items& items);
SharedItems shared_for_task(const TaskDef& task, const SharedItems& items);
// The items kept for the site of that name.
Items site_items(const QString& site_name);

// Merges items of a site package into the library. `files` maps an entry's `file` (as given, or
// as its safe components joined by "/") to the local file that holds its document. Entries without a file, and those
// whose (site, file name) is already in the library, are skipped. Each other one is copied to LIB_DIR joined with the
// safe components of its `file`; a file of the same size there is taken as this document, one of another size is left
// to its owner and the copy takes the first "{stem} ({n}){ext}" that is free or holds the same size (so a second import
// of a package adds nothing). The entry is appended with its members as given, except `file`, which names where the
// copy lies, and `id`, which is new when the list already holds it. Returns the files it wrote. Throws Error(Io); the
// list and the library folder are then as they were.
QStringList import_items(const Items& entries, const QHash<QString, QString>& files);

// Downloads one address: a GET with the User-Agent "Hangyeol", the path percent-encoded as UTF-8
// ("/" and unreserved characters kept). Runs the request on a thread of its own and waits, so a
// window thread that calls it runs no nested event loop. Throws Error(Network) on a failure,
// an HTTP error or the time-out.
QByteArray _get(const QString& url, int timeout_s = LIST_TIMEOUT_S);
using Getter = std::function<QByteArray(const QString& url, int timeout_s)>;

// The shared folder on the vendor's host ("https" when the host names no scheme), ending in "/";
// empty when the host is empty.
QString shared_base(const QString& vendor_host);

// The shared list, and the failure of its fetch (empty when it was fetched or none was tried).
struct SharedList
{
    SharedItems items;
    QString error;
};
// The shared list of the vendor's host: fetched at most once per calendar day and host in a run;
// a failed fetch gives an empty list that is kept for the rest of that day too. Entries that are
// not objects, or whose `file` is missing, empty or holds "..", are left out. An empty host gives
// an empty list without asking anyone. Never throws; may be called from any thread.
SharedList shared_list(const QString& vendor_host, const QDate& today, const Getter& getter = _get);

// The local copy of a shared document: USER_DIR/공유자료 joined with the safe components of its
// `file`, downloaded (60 s) the first time only, through ".tmp" and one rename. Throws
// Error(Network) for a failed download and Error(Io)/Error(Format) for a file that cannot be
// written or a `file` that names nothing; nothing is written at the local path then.
QString fetch_shared(const SharedItem& item, const QString& vendor_host, const Getter& getter = _get);

// --- Keeping documents from the windows --------------------------------------------------------

// The duty ids a kept document is tied to: the one `suggest` gives for its title, otherwise those
// of the first three catalogue duties with keywords that the title matches.
QStringList keep_task_ids(const QString& title, const Catalog& catalog);

struct KeepPair
{
    QString path;
    QString title; // may be empty: the file name is used
};
struct KeepResult
{
    int added = 0; // newly kept
    int same = 0; // already kept
    std::optional<QString> error; // the failure that stopped it; the ones kept before stay kept
};
// Keeps each (path, title) in order for the site of that name (empty: "공통"); stops at the first
// failure.
KeepResult
keep_docs(const QString& site_name, const std::vector<KeepPair>& pairs, const Catalog& catalog, const QDate& today);
// The summary shown after keeping.
QString keep_summary(int added, int same);

// --- What the library window shows -----------------------------------------------------------

// The items in the window's order: by (site, added), descending; equal ones in list order.
Items view_order(Items items);
// The duties of an item for its row: the first 14 characters of the title of each id the
// catalogue holds, joined by ", ".
QString tasks_text(const QStringList& tasks, const CatalogIndex& catalog);
// The id in a text typed or chosen in the duty drop-down ("E07  시공계획서 검토"): the text up to
// its first blank, when the catalogue holds it.
std::optional<QString> typed_task_id(const QString& text, const CatalogIndex& catalog);
// The choice of the drop-down for a duty: its id, two blanks and its title.
QString task_choice(const TaskDef& task);

} // namespace core::library
