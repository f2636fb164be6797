/*
 * Keeps copies of documents in a folder under the user's directory beside a JSON list of them, and
 * offers further documents from a list on a web host. A change to the kept items takes one lock,
 * reads the list with load, alters it in memory and hands it whole to _save. A new copy is placed
 * before the list names it, and is deleted again when the save fails. Kept and shared items are
 * matched to a duty by the same test: an attached id, or a keyword in the title. The shared list
 * is remembered in memory for a day, while fetched shared files stay on disk.
 */
#include "core/documents/library.h"

#include <algorithm>
#include <set>
#include <string>
#include <thread>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include "core/base/error.h"
#include "core/base/http.h"
#include "core/base/paths.h"
#include "core/base/zip.h"
#include "core/documents/docbox.h"
#include "core/site/store.h"

namespace core::library {

namespace {

// Every change reads the whole list and writes it back; one at a time, also when a site import
// on the runner's thread merges its items.
QRecursiveMutex& list_lock()
{
    // Recursive because add, update, remove and import_items hold it while they call _save, which
    // takes it again; a plain mutex would block its own thread there.
    static QRecursiveMutex lock;
    return lock;
}

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Gives duty ids one order without repeats, so that the stored list does not depend on the order
// of attaching: {"b", "a", "b"} becomes {"a", "b"}.
QStringList sorted_once(QStringList ids)
{
    ids.sort();
    ids.removeDuplicates();
    return ids;
}

// The file name a `file` value ends in, read as a path from outside.
QString last_name(const QString& file)
{
    const QStringList parts = zip::safe_components(file);
    return parts.isEmpty() ? QString() : parts.last();
}

// "{stem} ({n}){ext}".
QString numbered(const QString& name, int n)
{
    // Only the last dot splits the name, and a dot in first place does not count: "plan.v1.pdf"
    // with 2 gives "plan.v1 (2).pdf", but ".plan" gives ".plan (2)".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    return QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(ext);
}

// The name itself, or "{stem} ({n}){ext}" with the first n from 2, that is free in `folder`.
QString free_name(const QString& folder, const QString& name)
{
    QString candidate = name;
    for (int n = 2; QFileInfo::exists(folder + u'/' + candidate); ++n) {
        // Numbers the original name, not the last candidate: with "plan.pdf" and "plan (2).pdf"
        // taken, the result is "plan (3).pdf". The name is not reserved, so callers hold list_lock
        // until their copy is in place.
        candidate = numbered(name, n);
    }
    return candidate;
}

// Copies `src` to `target` with its time, through a temporary name beside it, so that a copy
// cut short never passes for a kept document.
void copy_in(const QString& src, const QString& target)
{
    const QString tmp = target + u'.' + new_id(6) + QStringLiteral(".tmp");
    try {
        json_io::copy_keeping_times(src, tmp);
        // The target name appears only after the whole copy has been written; a failure in either
        // step removes the temporary file and passes the error on.
        json_io::replace_file(tmp, target);
    } catch (const Error&) {
        QFile::remove(tmp);
        throw;
    }
}

// Creates missing parents too, and succeeds when the folder is already there, so callers need not
// test first.
void make_folder(const QString& folder)
{
    if (!QDir().mkpath(folder)) {
        throw Error(Error::Kind::Io, QStringLiteral("폴더를 만들 수 없습니다: ") + native(folder));
    }
}

// Whether the list file exists but cannot be used: not readable, not JSON or not an array.
bool list_unusable(const QString& path)
{
    // A list that does not exist yet is the normal first start, not damage, so the first save sets
    // nothing aside.
    if (!QFileInfo::exists(path)) {
        return false;
    }
    try {
        return !json_io::read_file(path).is_array();
    } catch (const Error&) {
        return true;
    }
}

// The one test behind for_task and shared_for_task: an id attached to the item is enough, whatever
// its title says, and without one the title must hold a keyword of the duty.
bool fits(const TaskDef& task, const QString& title, const QStringList& tasks)
{
    return tasks.contains(task.id) || _match(title, task.keywords);
}

} // namespace

// ---- Records ------------------------------------------------------------------------------------

LibraryItem item_from_json(const Json& j)
{
    LibraryItem it;
    it.id = json_io::str(j, "id");
    it.file = json_io::str(j, "file");
    it.title = json_io::str(j, "title");
    it.site = json_io::str(j, "site");
    if (const auto t = j.find("tasks"); t != j.end()) {
        it.tasks = json_io::texts(*t);
    }
    it.added = json_io::str(j, "added");
    it.share = json_io::boolean(j, "share", false);
    // Members this program does not know are kept in `extra`, and item_to_json writes them back,
    // so that reading and saving a list does not lose them.
    for (auto m = j.begin(); m != j.end(); ++m) {
        static const std::set<std::string> known = {"id", "file", "title", "site", "tasks", "added", "share"};
        if (!known.contains(m.key())) {
            it.extra[m.key()] = m.value();
        }
    }
    return it;
}

Json item_to_json(const LibraryItem& item)
{
    Json j = Json::object();
    j["id"] = json_io::utf8(item.id);
    j["file"] = json_io::utf8(item.file);
    j["title"] = json_io::utf8(item.title);
    j["site"] = json_io::utf8(item.site);
    j["tasks"] = json_io::text_array(item.tasks);
    j["added"] = json_io::utf8(item.added);
    j["share"] = item.share;
    // Written last, yet they cannot replace a member set above in an item read by item_from_json,
    // which leaves the known names out of `extra`.
    for (auto m = item.extra.begin(); m != item.extra.end(); ++m) {
        j[m.key()] = m.value();
    }
    return j;
}

// ---- Places -------------------------------------------------------------------------------------

QString lib_dir()
{
    return paths::user_dir() + u'/' + LIB_DIR_NAME;
}

QString list_path()
{
    return lib_dir() + u'/' + LIST_NAME;
}

QString shared_cache()
{
    return paths::user_dir() + u'/' + SHARED_DIR_NAME;
}

// Different sites can share a folder, as "A/B" and "A:B" both become "A_B"; items are therefore
// told apart by their `site` text, and free_name keeps their copies from meeting.
QString folder_name(const QString& site_name)
{
    QString name = docbox::safe_file_name(site_name).trimmed();
    if (name.isEmpty()) {
        return COMMON_SITE;
    }
    // A name of dots alone would mean the library folder itself or its parent: ".." becomes "__".
    if (std::all_of(name.begin(), name.end(), [](QChar c) { return c == QLatin1Char('.'); })) {
        name.fill(QLatin1Char('_'));
    }
    return name;
}

QString path_of(const LibraryItem& item)
{
    const QStringList parts = zip::safe_components(item.file);
    // Without a usable component this is the library folder itself, which is why callers that need
    // a document check for a file.
    return parts.isEmpty() ? lib_dir() : lib_dir() + u'/' + parts.join(u'/');
}

// ---- The list -----------------------------------------------------------------------------------

Items load()
{
    Json doc;
    try {
        doc = json_io::read_file(list_path());
    } catch (const Error&) {
        // A missing list and an unreadable one both look empty here; _save tells them apart before
        // it writes over anything.
        return {};
    }
    Items out;
    if (!doc.is_array()) {
        return out;
    }
    for (const Json& j : doc) {
        if (!j.is_object()) {
            continue;
        }
        LibraryItem it = item_from_json(j);
        // An entry without a kept file is passed over, so the items returned can be opened. As
        // every change saves what load returned, such an entry also leaves the list at the next
        // save.
        if (!it.file.isEmpty() && !zip::safe_components(it.file).isEmpty() && QFileInfo(path_of(it)).isFile()) {
            out.push_back(std::move(it));
        }
    }
    return out;
}

void _save(const Items& items)
{
    QMutexLocker lock(&list_lock());
    const QString path = list_path();
    make_folder(lib_dir());
    // Must come before the write below: load gave an empty list for a damaged file, so the new
    // content holds none of its entries. If the damaged file cannot be set aside, the error leaves
    // it as it was.
    if (list_unusable(path)) {
        // The entries of a damaged list still name kept copies; without this copy the new list
        // would drop them for good.
        try {
            json_io::copy_keeping_times(path, path + QStringLiteral(".broken"));
        } catch (const Error& e) {
            throw Error(Error::Kind::Io,
                        QStringLiteral("내 자료함 목록을 읽을 수 없어 따로 보관하지 못했습니다: %1\n(%2)")
                            .arg(native(path), e.text()));
        }
    }
    Json doc = Json::array();
    for (const LibraryItem& it : items) {
        doc.push_back(item_to_json(it));
    }
    // The array is built completely before the file is touched, and replaces the former list as a
    // whole.
    json_io::write_atomic(path, json_io::dump(doc, 1));
}

// Returns the item and whether it is new. The source file stays where it is; the library works
// with its own copy.
std::pair<LibraryItem, bool>
add(const QString& src, const QString& site_name, const QStringList& tasks, const QString& title, const QDate& today)
{
    QMutexLocker lock(&list_lock());
    Items items = load();
    const QFileInfo source(src);
    if (!source.isFile()) {
        throw Error(Error::Kind::Io, QStringLiteral("파일을 찾을 수 없습니다: ") + native(src));
    }
    const QString name = source.fileName();
    const qint64 size = source.size();

    for (LibraryItem& it : items) {
        if (it.site != site_name) {
            continue;
        }
        const QFileInfo kept(path_of(it));
        // The same site, file name and size count as the same document; the contents are not
        // compared. The same file kept for another site gets a copy of its own.
        if (kept.fileName() == name && kept.size() == size) {
            // A repeated add can still attach further duties; with none given the list is not
            // written. The title and the share mark of the kept item stay as they are.
            if (!tasks.isEmpty()) {
                it.tasks = union_ids(it.tasks, tasks);
                _save(items);
            }
            return {it, false};
        }
    }

    const QString folder = folder_name(site_name);
    const QString target_dir = lib_dir() + u'/' + folder;
    make_folder(target_dir);
    const QString copy_name = free_name(target_dir, name);
    const QString target = target_dir + u'/' + copy_name;
    copy_in(src, target);

    LibraryItem it;
    it.id = new_id(10);
    // Stored relative to the library folder and with "/", so that path_of finds the copy again
    // wherever the user's directory lies.
    it.file = folder + u'/' + copy_name;
    // Without a title the file name minus its last extension serves: "plan.v1.pdf" gives
    // "plan.v1".
    it.title = title.isEmpty() ? source.completeBaseName() : title;
    it.site = site_name;
    it.tasks = sorted_once(tasks);
    // Year first, as in "2024-03-05", so that view_order can compare these dates as plain text.
    it.added = today.toString(Qt::ISODate);
    it.share = false;
    items.push_back(it);
    try {
        _save(items);
    } catch (const Error&) {
        // An unlisted copy would only take room; the item never became part of the library.
        QFile::remove(target);
        throw;
    }
    return {it, true};
}

// Changes only the fields that are set; an empty title or duty list that is set does replace the
// old value. An unknown id changes no item, though the list is still written.
void update(const QString& item_id, const Fields& fields)
{
    QMutexLocker lock(&list_lock());
    Items items = load();
    for (LibraryItem& it : items) {
        if (it.id != item_id) {
            continue;
        }
        if (fields.title) {
            it.title = *fields.title;
        }
        if (fields.tasks) {
            it.tasks = sorted_once(*fields.tasks);
        }
        if (fields.share) {
            it.share = *fields.share;
        }
    }
    _save(items);
}

void remove(const QString& item_id)
{
    QMutexLocker lock(&list_lock());
    Items items = load();
    Items rest;
    QStringList gone;
    for (LibraryItem& it : items) {
        if (it.id == item_id) {
            // The path is taken here because the item itself is not carried over to `rest`.
            gone << path_of(it);
        } else {
            rest.push_back(std::move(it));
        }
    }
    // A site imported beside the one it came from can name the very copy that an item of that
    // site keeps; deleting it would take the other item with it.
    QSet<QString> still_named;
    for (const LibraryItem& it : rest) {
        // Compared as absolute paths, since two items may write the same place differently in
        // `file`.
        still_named.insert(QFileInfo(path_of(it)).absoluteFilePath());
    }
    for (const QString& path : gone) {
        if (!still_named.contains(QFileInfo(path).absoluteFilePath())) {
            QFile::remove(path);
        }
    }
    // The files go first: if this save fails, the old list still names the deleted copy, but load
    // passes over an entry whose file is gone.
    _save(rest);
}

QStringList union_ids(const QStringList& ids, const QStringList& more)
{
    return sorted_once(ids + more);
}

// ---- Fitting a duty -----------------------------------------------------------------------------

bool _match(const QString& title, const QStringList& keywords)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Blanks are removed on both sides, so the keyword "work plan" is found in "Monthly workplan"
    // and the other way round. Upper and lower case stay distinct.
    const QString t = QString(title).remove(blanks);
    for (const QString& k : keywords) {
        const QString kw = QString(k).remove(blanks);
        // Every text contains the empty text, so a keyword of blanks alone would otherwise fit
        // each title.
        if (!kw.isEmpty() && t.contains(kw)) {
            return true;
        }
    }
    return false;
}

Items for_task(const TaskDef& task, const Items& items)
{
    Items out;
    for (const LibraryItem& it : items) {
        if (fits(task, it.title, it.tasks)) {
            out.push_back(it);
        }
    }
    return out;
}

SharedItems shared_for_task(const TaskDef& task, const SharedItems& items)
{
    SharedItems out;
    for (const SharedItem& it : items) {
        if (fits(task, it.title, it.tasks)) {
            out.push_back(it);
        }
    }
    return out;
}

// Reads the list from disk at each call and compares the site name exactly, not by its folder
// name.
Items site_items(const QString& site_name)
{
    Items out;
    for (LibraryItem& it : load()) {
        if (it.site == site_name) {
            out.push_back(std::move(it));
        }
    }
    return out;
}

// ---- Merging a package's items ------------------------------------------------------------------

QStringList import_items(const Items& entries, const QHash<QString, QString>& files)
{
    QMutexLocker lock(&list_lock());
    Items items = load();
    QSet<QPair<QString, QString>> present;
    QSet<QString> ids;
    for (const LibraryItem& it : items) {
        // Site and file name together mark a document as present, so two sites may each hold a
        // "plan.pdf".
        present.insert({it.site, last_name(it.file)});
        ids.insert(it.id);
    }
    QStringList written;
    try {
        for (const LibraryItem& entry : entries) {
            QStringList parts = zip::safe_components(entry.file);
            auto source = files.constFind(entry.file);
            // The key is tried as written first, then in its cleaned form with "/" between the
            // components, as the two can differ for the same document.
            if (source == files.constEnd()) {
                source = files.constFind(parts.join(u'/'));
            }
            // An entry without a source, without a usable name or already present for its site is
            // passed over without an error.
            if (source == files.constEnd() || parts.isEmpty()
                || present.contains({entry.site, last_name(entry.file)})) {
                continue;
            }
            const QString name = parts.takeLast();
            const QString folder = parts.isEmpty() ? lib_dir() : lib_dir() + u'/' + parts.join(u'/');
            make_folder(folder);
            // A file of the source's size at the name (or at one of its numbered names) is taken
            // as this document placed before; one of another size belongs to another item, which
            // must keep it, so the copy takes the next free numbered name.
            const qint64 size = QFileInfo(*source).size();
            QString copy_name = name;
            // Example for a "plan.pdf" of 100 bytes: if the folder has one of 80 bytes, "plan
            // (2).pdf" is tried; if that is free the copy goes there, and if it holds 100 bytes it
            // is used as it stands.
            for (int n = 2;; ++n) {
                const QFileInfo at(folder + u'/' + copy_name);
                if (!at.exists()) {
                    copy_in(*source, at.filePath());
                    // Only copies made by this call are noted, so the clean-up after an error
                    // cannot delete a file that was there before.
                    written << at.filePath();
                    break;
                }
                if (at.size() == size) {
                    break;
                }
                copy_name = numbered(name, n);
            }
            if (present.contains({entry.site, copy_name})) {
                continue; // placed by an earlier import under its numbered name
            }
            LibraryItem it = entry;
            parts << copy_name;
            // Built from the cleaned components and the name really used, so the entry points at
            // the copy even when it was numbered.
            it.file = parts.join(u'/');
            // Two items with one id would change and go together; the second gets its own.
            while (it.id.isEmpty() || ids.contains(it.id)) {
                it.id = new_id(10);
            }
            ids.insert(it.id);
            items.push_back(std::move(it));
        }
        _save(items);
    } catch (const Error&) {
        // The list is saved once, after all entries, so on an error none of them is listed and
        // their copies are taken back together.
        for (const QString& w : written) {
            QFile::remove(w);
        }
        throw;
    }
    return written;
}

// ---- The shared library -------------------------------------------------------------------------

QByteArray _get(const QString& url, int timeout_s)
{
    // Only the path is encoded: a name may hold "%", "#" or "?", which are part of it.
    QString address = url;
    const qsizetype scheme_end = url.indexOf(QStringLiteral("://"));
    const qsizetype path_at = scheme_end < 0 ? -1 : url.indexOf(QLatin1Char('/'), scheme_end + 3);
    if (path_at >= 0) {
        address = url.left(path_at) + QString::fromLatin1(QUrl::toPercentEncoding(url.mid(path_at), "/"));
    }
    http::Options opt;
    opt.user_agent = USER_AGENT;
    opt.timeout_ms = timeout_s * 1000;
    opt.deadline_ms = timeout_s * 1000;
    http::Response r;
    std::thread worker([&] { r = http::get(address, opt); });
    // The caller waits here, which also keeps `address`, `opt` and `r` alive for the thread that
    // uses them by reference.
    worker.join();
    if (!r.ok()) {
        throw Error(Error::Kind::Network, r.error);
    }
    return r.body;
}

QString shared_base(const QString& vendor_host)
{
    if (vendor_host.trimmed().isEmpty()) {
        // An empty base means that no host is set; shared_list answers this with an empty list,
        // fetch_shared with an error once it needs the network.
        return {};
    }
    return http::url_on(vendor_host.trimmed(), QStringLiteral("https"), SHARED_BASE_PATH);
}

namespace {

// The last answer of shared_list with the host address and day it belongs to. There is one slot:
// another host or day replaces it. `lock` guards the other members.
struct Memo
{
    QMutex lock;
    QString base;
    QDate day;
    SharedList list;
};

Memo& memo()
{
    static Memo m;
    return m;
}

SharedItems parse_shared(const QByteArray& body)
{
    const Json doc = json_io::parse(body);
    SharedItems out;
    if (!doc.is_array()) {
        // An error rather than an empty list, so that shared_list can report a wrong answer from
        // the server instead of showing no documents.
        throw Error(Error::Kind::Format, QStringLiteral("공유 자료 목록의 형식이 올바르지 않습니다."));
    }
    for (const Json& j : doc) {
        if (!j.is_object()) {
            continue;
        }
        SharedItem it;
        it.file = json_io::str(j, "file");
        // The value later becomes part of a local path and of an address, so an entry with ".."
        // anywhere in it is dropped, even one such as "a..b.pdf".
        if (it.file.isEmpty() || it.file.contains(QStringLiteral(".."))) {
            continue;
        }
        it.title = json_io::str(j, "title");
        if (const auto t = j.find("tasks"); t != j.end()) {
            it.tasks = json_io::texts(*t);
        }
        out.push_back(std::move(it));
    }
    return out;
}

} // namespace

SharedList shared_list(const QString& vendor_host, const QDate& today, const Getter& getter)
{
    const QString base = shared_base(vendor_host);
    if (base.isEmpty()) {
        return {};
    }
    Memo& m = memo();
    // Held through the fetch: two callers on one day ask the server once.
    QMutexLocker lock(&m.lock);
    // The slot starts with an empty base, which cannot match here because an empty base has
    // already returned.
    if (m.base == base && m.day == today) {
        return m.list;
    }
    SharedList fresh;
    try {
        fresh.items = parse_shared(getter(base + SHARED_LIST_NAME, LIST_TIMEOUT_S));
    } catch (const Error& e) {
        // Failures do not leave this function; they come back as an empty list with the error
        // text.
        fresh.items.clear();
        fresh.error = e.text();
    } catch (const std::exception& e) {
        fresh.items.clear();
        fresh.error = QString::fromLocal8Bit(e.what());
    }
    // A failed answer is remembered like a good one, so the server is not asked again for this
    // host and day while the program runs.
    m.base = base;
    m.day = today;
    m.list = fresh;
    return fresh;
}

// Returns the local path of a shared document, downloading it on first use. A file already in the
// cache is returned without a host or network and is not compared with the server's.
QString fetch_shared(const SharedItem& item, const QString& vendor_host, const Getter& getter)
{
    const QStringList parts = zip::safe_components(item.file);
    if (parts.isEmpty()) {
        throw Error(Error::Kind::Format, QStringLiteral("공유 자료의 파일 이름이 없습니다."));
    }
    const QString local = shared_cache() + u'/' + parts.join(u'/');
    if (QFileInfo(local).isFile()) {
        return local;
    }
    const QString base = shared_base(vendor_host);
    if (base.isEmpty()) {
        throw Error(Error::Kind::Network, QStringLiteral("홈페이지 주소가 설정되어 있지 않습니다."));
    }
    // The bytes are fetched before the folder or file is made, so a failed download leaves nothing
    // in the cache that a later call would take for the document.
    const QByteArray body = getter(base + parts.join(u'/'), DOC_TIMEOUT_S);
    make_folder(QFileInfo(local).absolutePath());
    json_io::write_atomic(local, body);
    return local;
}

// ---- Keeping documents --------------------------------------------------------------------------

QStringList keep_task_ids(const QString& title, const Catalog& catalog)
{
    // A proposal of the catalogue table wins alone; keywords are tried only when there is none.
    if (const std::optional<QString> id = docbox::suggest(title)) {
        return {*id};
    }
    QStringList ids;
    for (const TaskDef& t : catalog) {
        if (!t.keywords.isEmpty() && _match(title, t.keywords)) {
            ids << t.id;
            // At most three duties, the first in catalogue order, so a title with common words is
            // not attached to a long row of them.
            if (ids.size() == 3) {
                break;
            }
        }
    }
    return ids;
}

KeepResult
keep_docs(const QString& site_name, const std::vector<KeepPair>& pairs, const Catalog& catalog, const QDate& today)
{
    const QString site = site_name.isEmpty() ? COMMON_SITE : site_name;
    KeepResult r;
    for (const KeepPair& p : pairs) {
        // This text serves only to find duties. add still receives the empty title and makes its
        // own from the file name without the extension.
        const QString text = p.title.isEmpty() ? QFileInfo(p.path).fileName() : p.title;
        try {
            const bool fresh = add(p.path, site, keep_task_ids(text, catalog), p.title, today).second;
            // Counts either a new item or one that was already kept; the conditional picks which
            // counter is raised.
            ++(fresh ? r.added : r.same);
        } catch (const Error& e) {
            r.error = e.text();
            // The first failure ends the run; documents kept before it stay and remain counted,
            // and the later ones are not tried.
            break;
        }
    }
    return r;
}

QString keep_summary(int added, int same)
{
    QString text = QStringLiteral("⭐ 내 자료함에 %1건 보관했습니다.").arg(added);
    if (same > 0) {
        text += QStringLiteral("\n(이미 보관된 같은 파일 %1건은 그대로 두었습니다)").arg(same);
    }
    text += QStringLiteral(
        "\n\n공유폴더가 없어지거나 현장이 끝나도 이 PC에 남고, 서식 창에서 업무별 '내 자료'로 바로 열 "
        "수 있습니다.");
    return text;
}

// ---- The library window ------------------------------------------------------------------------

Items view_order(Items items)
{
    // Sites run in descending code-point order, and within a site the latest date comes first.
    // Items of one site and day keep their list order because the sort is stable.
    std::stable_sort(items.begin(), items.end(), [](const LibraryItem& a, const LibraryItem& b) {
        if (a.site != b.site) {
            return docbox::compare_code_points(a.site, b.site) > 0;
        }
        return a.added > b.added;
    });
    return items;
}

QString tasks_text(const QStringList& tasks, const CatalogIndex& catalog)
{
    QStringList titles;
    for (const QString& id : tasks) {
        // An id that the catalogue does not hold is left out, and long titles are cut to 14
        // characters so that several fit on one line.
        if (const TaskDef* t = catalog.value(id)) {
            titles << t->title.left(14);
        }
    }
    return titles.join(QStringLiteral(", "));
}

std::optional<QString> typed_task_id(const QString& text, const CatalogIndex& catalog)
{
    const QString t = text.trimmed();
    // Takes what stands before the first blank, so both a bare id and a full line made by
    // task_choice work: "A1  Work plan" gives "A1". Text whose first word is no known id gives no
    // result.
    const qsizetype blank = t.indexOf(QRegularExpression(QStringLiteral("\\s")));
    const QString id = blank < 0 ? t : t.left(blank);
    if (id.isEmpty() || !catalog.contains(id)) {
        return std::nullopt;
    }
    return id;
}

QString task_choice(const TaskDef& task)
{
    // typed_task_id reads the id back from this text, so the id must come first, hold no blank
    // itself and be followed by one.
    return task.id + QStringLiteral("  ") + task.title;
}

} // namespace core::library
