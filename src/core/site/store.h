// The site data file 현장데이터.json and its records. The Store loads it once, hands out the
// stored records themselves, and writes the whole file after every change.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include <QDate>
#include <QHash>
#include <QString>

#include "core/base/json_io.h"

class QThreadPool;

namespace core {

using Json = json_io::Json;

// The texts of a data file that could neither be read nor kept aside (Store::load_problem), with
// %1 the file and %2 the reason, and of a save refused for that (%1 the file).
extern const QString LOAD_PROBLEM;
extern const QString SAVE_REFUSED;

// Completion record of one duty instance.
struct DoneRecord
{
    QString date; // ISO text as entered
    QString memo;
    Json extra = Json::object(); // members this program does not know, written back unchanged

    bool operator==(const DoneRecord&) const = default;
};

// The `done` object: key to record, in stored order, with a hash for the planner's look-ups.
class DoneMap
{
public:
    using Entry = std::pair<QString, DoneRecord>;

    const std::vector<Entry>& entries() const
    {
        return entries_;
    }
    bool empty() const
    {
        return entries_.empty();
    }
    qsizetype size() const
    {
        return static_cast<qsizetype>(entries_.size());
    }
    const DoneRecord* find(const QString& key) const;
    // Replaces an earlier record in its place, or appends a new key at the end.
    void set(const QString& key, DoneRecord rec);
    bool remove(const QString& key);

    // The completion rule: the key itself, or the part before its first "#".
    bool is_done(const QString& key) const;
    // The record of a key by the same rule (exact key first), or null.
    const DoneRecord* record_for(const QString& key) const;

    bool operator==(const DoneMap& o) const
    {
        return entries_ == o.entries_;
    }

private:
    void reindex();
    std::vector<Entry> entries_;
    QHash<QString, qsizetype> index_;
};

struct EventRecord
{
    QString id;
    QString task_id;
    std::optional<QDate> base;
    QString memo;
    std::optional<QDate> created;
    QString work; // written only when not empty
    std::optional<QString> doc; // present only for events registered from a document
    Json extra = Json::object();

    bool operator==(const EventRecord&) const = default;
};

struct Work
{
    QString id;
    QString name;
    QString company;
    std::optional<QDate> start;
    std::optional<QDate> end;
    Json contracts = Json::array(); // contract entries (kept as stored until they get their own type)
    Json extra = Json::object();

    bool operator==(const Work&) const = default;
};

struct Site
{
    QString id;
    QString name;
    QString client;
    std::optional<QDate> svc_start; // stored as empty text when absent
    std::optional<QDate> svc_end;
    Json svc_contracts = Json::array();
    std::vector<Work> works;
    QString company;
    std::optional<QDate> start;
    std::optional<QDate> end;
    bool pps = false;
    bool show_past = false;
    bool notify = true;
    QString recv_source;
    QString send_source;
    QString doc_root;
    std::optional<QDate> created;
    DoneMap done;
    std::vector<EventRecord> events;
    std::optional<Json> progress; // work id to progress data, absent until first used
    std::optional<Json> es; // work id to escalation inputs, absent until first used
    std::optional<Json> imported; // present on a site that came from a site package
    Json extra = Json::object();
    // Entries of `works`, `events` and `done` that are no records (a number among the works, a
    // text as a completion): by member name, an array of [records before it, entry] pairs (for
    // `done`: [records before it, key, value]), written back in their places.
    Json foreign = Json::object();

    bool operator==(const Site&) const = default;
};

// Record <-> JSON. Unknown members travel in `extra` and are written after the known ones. A known
// member of another type than the program reads (a number as a name, "Y" for a switch, a text
// for a list) waits in `extra` too and is written back unchanged as long as the record still
// holds the default the program read in its place.
Site site_from_json(const Json& j);
Json site_to_json(const Site& s);
Work work_from_json(const Json& j);
Json work_to_json(const Work& w);
EventRecord event_from_json(const Json& j);
Json event_to_json(const EventRecord& e);

// A new random id: the first `digits` lowercase hexadecimal digits of a version-4 UUID.
QString new_id(int digits);

// The text of a data file whose JSON is not the shape of one (%1 the file).
extern const QString DATA_FORMAT_ERROR;

// What the site data file holds, as read: the current site, the sites, the entries of `sites`
// that are no site (as [sites before it, entry] pairs) and the unknown members.
struct StoredDocument
{
    std::optional<QString> current;
    std::vector<Site> sites;
    Json foreign_sites = Json::array();
    Json extra = Json::object();
};

// Reads the data file at `path` and changes nothing on disk. Throws Error(Io) when it cannot be
// read, and Error(Format) when it is no data file: not JSON, nested deeper than
// json_io::MAX_DEPTH, not an object, or a `sites` member that is neither an array nor null.
StoredDocument read_document(const QString& path, QThreadPool* pool = nullptr);

// The two ways read_document parses a data file's text (`shown` names the file in the messages of
// its errors). Both give the same document or throw the same Format error. The first parses each
// site on the thread pool and the other members in one small parse; it declines (absent) a text
// it cannot split safely: no single object, a key written with escapes (it might read "sites"),
// no "sites" member or one that is neither an array nor null. `pool`: where the sites are parsed
// (the global pool when null), also for read_document.
std::optional<StoredDocument>
parse_document_split(const QByteArray& bytes, const QString& shown, QThreadPool* pool = nullptr);
StoredDocument parse_document_whole(const QByteArray& bytes, const QString& shown);

// The data file read on a thread of its own ahead of the Store that takes it: the program starts
// reading while the window system is still being set up. The Store then holds exactly what its
// own load would have read, errors included (they surface when the Store takes the read).
class EarlyRead
{
public:
    EarlyRead(); // nothing read ahead
    EarlyRead(EarlyRead&&) noexcept;
    EarlyRead& operator=(EarlyRead&&) noexcept;
    // Waits for a read still under way.
    ~EarlyRead();
    // Starts reading `path` (empty: 현장데이터.json in USER_DIR).
    static EarlyRead start(QString path = {});

private:
    friend class Store;
    static constexpr int EARLY_READ_THREADS = 4;
    QString path_;
    std::unique_ptr<QThreadPool> pool_;
    // Absent when there was no file. Declared after the pool: it is gone first, waiting for the
    // read that uses the pool.
    std::future<std::optional<StoredDocument>> result_;
};

// Every change of the stored records goes through `Store::transaction`: the change is made in
// memory, the file is saved once, and when either fails memory is put back as it was before and
// the error goes on to the caller. The change operations below are transactions of their own,
// and inside a larger one they are part of it, so a batch (a contract change with its follow-ups,
// an event with its companions) writes the file once.
class Store
{
public:
    // Loads the file at `path` (default 현장데이터.json in USER_DIR).
    explicit Store(QString path = {});
    // Takes the document from `early` when it reads the same file, else loads it itself.
    Store(QString path, EarlyRead early);

    // Reads the file; an unreadable or invalid one (also one nested deeper than
    // json_io::MAX_DEPTH) is kept as ".broken" and the store starts empty. When even that copy
    // cannot be made, the file is left as it is, load_problem() says why, and save() refuses to
    // replace it.
    void load();
    // Writes the whole document as memory holds it (".tmp", then ".bak" of the old file through
    // its own temporary copy, then one rename). Throws Error(Io) with a Korean text naming the
    // file and the system's reason; the file on disk and its ".bak" stay as they were and nothing
    // the save wrote remains. Changes use `transaction`, which calls this.
    void save();

    // Why the file could not be read nor kept aside at load; the program must tell the user
    // before anything is saved. Absent when the load went well.
    const std::optional<QString>& load_problem() const
    {
        return load_problem_;
    }

    // Runs `change` over the stored records, then saves. When `change` or the save throws, every
    // record is put back as it was before, each site at its own address (pointers to sites stay
    // valid, also to one the change removed), and the exception is raised again. Inside another transaction it only
    // runs `change`: the outermost one saves and restores. Returns what `change` returns.
    template <typename Change> decltype(auto) transaction(Change&& change);

    const QString& path() const
    {
        return path_;
    }
    std::vector<std::unique_ptr<Site>>& sites()
    {
        return sites_;
    }
    const std::vector<std::unique_ptr<Site>>& sites() const
    {
        return sites_;
    }
    const std::optional<QString>& current() const
    {
        return current_;
    }

    Site* current_site();
    Site* find(const QString& site_id);
    void set_current(const QString& site_id);
    // Adds a new site (no id) or replaces the stored one with that id; makes it current; saves.
    // Returns the stored record, or null when the id names no stored site (nothing is added then).
    Site* upsert_site(const Site& site, const QDate& today);
    void delete_site(const QString& site_id);
    EventRecord& add_event(Site& site,
                           const QString& task_id,
                           const QDate& base,
                           const QDate& today,
                           const QString& memo = {},
                           const QString& work = {});
    void delete_event(Site& site, const QString& event_id);
    void mark_done(Site& site, const QString& key, const QDate& date, const QString& memo = {});
    void undo_done(Site& site, const QString& key);

private:
    // What a failed transaction puts back: each site's address with a copy of its record.
    struct Snapshot
    {
        std::optional<QString> current;
        std::vector<std::pair<const Site*, Site>> sites;
        Json extra;
    };
    // Holds what `read` gives (absent: no file), or keeps an unusable file aside as load() says.
    void adopt(const std::function<std::optional<StoredDocument>()>& read);
    Snapshot snapshot() const;
    void restore(Snapshot&& before);
    void commit();

    QString path_;
    std::optional<QString> current_;
    std::vector<std::unique_ptr<Site>> sites_;
    Json extra_ = Json::object();
    // Entries of `sites` that are no site objects, as [sites before it, entry] pairs.
    Json foreign_sites_ = Json::array();
    std::optional<QString> load_problem_;
    int depth_ = 0; // transactions under way, nested
    // Sites removed by the transaction under way, kept until it is saved, so that a rollback
    // gives them back at their address.
    std::vector<std::unique_ptr<Site>> removed_;
};

template <typename Change> decltype(auto) Store::transaction(Change&& change)
{
    if (depth_ > 0) {
        return std::forward<Change>(change)();
    }
    Snapshot before = snapshot();
    ++depth_;
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Change>>) {
            std::forward<Change>(change)();
            --depth_;
            commit();
        } else {
            decltype(auto) result = std::forward<Change>(change)();
            --depth_;
            commit();
            return result;
        }
    } catch (...) {
        depth_ = 0;
        restore(std::move(before));
        throw;
    }
}

} // namespace core
