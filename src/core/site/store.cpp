#include "core/site/store.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <optional>

#include <QDir>
#include <QFileInfo>
#include <QUuid>
#include <QtConcurrent>

#include "core/base/error.h"
#include "core/base/json_scan.h"
#include "core/base/paths.h"
#include "core/site/done_key.h"

namespace core {

const QString DATA_FORMAT_ERROR = QStringLiteral("현장데이터 형식이 올바르지 않습니다: %1");
namespace {
const QString NOT_JSON_FILE = QStringLiteral("JSON 형식이 올바르지 않습니다: %1");
} // namespace
const QString LOAD_PROBLEM = QStringLiteral(
    "현장 자료 파일을 읽을 수 없고, 그 내용을 따로 보관할 사본(.broken)도 만들지 못했습니다.\n"
    "원본 파일은 손대지 않고 그대로 두었으며, 원본을 덮어쓰지 않도록 이번 실행에서는 변경 내용을 "
    "저장하지 않습니다. 디스크 공간과 폴더 권한을 확인한 뒤 프로그램을 다시 시작하세요.\n\n파일: %1\n이유: %2");
const QString SAVE_REFUSED = QStringLiteral(
    "현장 자료 파일을 읽지 못한 채 시작해, 원본을 지키려고 저장하지 않았습니다. 프로그램을 다시 시작하세요: %1");

using json_io::qstr;
using json_io::str;
using json_io::utf8;

namespace {

std::optional<QDate> date_member(const Json& j, const char* key)
{
    const QString s = str(j, key).trimmed();
    if (s.isEmpty()) {
        return std::nullopt;
    }
    const QDate d = QDate::fromString(s, Qt::ISODate);
    if (!d.isValid()) {
        return std::nullopt;
    }
    return d;
}

std::string iso(const std::optional<QDate>& d)
{
    return d ? utf8(d->toString(Qt::ISODate)) : std::string();
}

// A date member that is present but no ISO date is absent for the program, yet it is what the
// user had (typed by hand, or from another program): it waits in `extra` under its own key so
// that the next save writes it back in its place. Text of blanks only is kept too: it reads as no
// date, but the save must not quietly turn it into the empty text. A text that reads as a date
// without being its ISO form (" 2026-03-02", "2026-03-02T09:00") is kept the same way, and written
// back as long as the record still holds the date read from it.
void keep_unread_date(const Json& j, const char* key, const std::optional<QDate>& read, Json& extra)
{
    if (!j.is_object()) {
        return;
    }
    const auto it = j.find(key);
    if (it == j.end() || it->is_null() || (it->is_string() && it->get_ref<const std::string&>().empty())) {
        return;
    }
    if (read && it->is_string() && it->get_ref<const std::string&>() == iso(read)) {
        return;
    }
    extra[key] = *it;
}

// Writes a date member: the stored text when it still reads as the record's date, else the date
// when there is one; without a date the unread text kept at load (a readable one was taken away
// since), else (for members always written) the empty text.
void put_date(Json& out, const char* key, const std::optional<QDate>& d, const Json& extra, bool always)
{
    const auto it = extra.find(key);
    const std::optional<QDate> kept_date = it != extra.end() ? date_member(extra, key) : std::nullopt;
    if (d) {
        out[key] = kept_date == d ? *it : Json(iso(d));
    } else if (it != extra.end() && !kept_date) {
        out[key] = *it;
    } else if (always) {
        out[key] = "";
    }
}

// Members not named in `known` go to `extra`, in their stored order.
Json extra_members(const Json& j, std::initializer_list<const char*> known)
{
    Json extra = Json::object();
    if (!j.is_object()) {
        return extra;
    }
    for (auto it = j.begin(); it != j.end(); ++it) {
        const bool is_known = std::any_of(known.begin(), known.end(), [&](const char* k) { return it.key() == k; });
        if (!is_known) {
            extra[it.key()] = it.value();
        }
    }
    return extra;
}

void append_extra(Json& out, const Json& extra)
{
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        if (!out.contains(it.key())) {
            out[it.key()] = it.value();
        }
    }
}

// The JSON type the program reads a member as.
enum class Want
{
    Text,
    Boolean,
    Array,
    Object,
};

bool has_type(const Json& v, Want want)
{
    switch (want) {
    case Want::Text:
        return v.is_string();
    case Want::Boolean:
        return v.is_boolean();
    case Want::Array:
        return v.is_array();
    case Want::Object:
        return v.is_object();
    }
    return false;
}

// A member that is present with another type than the program reads it as: the program goes on
// with the default, and the value as it was waits in `extra` under its own key for the next save.
void keep_wrong_type(const Json& j, std::initializer_list<const char*> keys, Want want, Json& extra)
{
    if (!j.is_object()) {
        return;
    }
    for (const char* key : keys) {
        const auto it = j.find(key);
        if (it != j.end() && !has_type(*it, want)) {
            extra[key] = *it;
        }
    }
}

// Writes a member: the record's value, or the value kept at load while the record still holds
// the default that was read in its place.
void put_kept(Json& out, const char* key, Json value, bool is_default, const Json& extra)
{
    if (is_default) {
        if (const auto it = extra.find(key); it != extra.end()) {
            out[key] = *it;
            return;
        }
    }
    out[key] = std::move(value);
}

void put_text(Json& out, const char* key, const QString& value, const Json& extra)
{
    put_kept(out, key, utf8(value), value.isEmpty(), extra);
}

void put_bool(Json& out, const char* key, bool value, bool fallback, const Json& extra)
{
    put_kept(out, key, value, value == fallback, extra);
}

void put_array(Json& out, const char* key, const Json& value, const Json& extra)
{
    const Json array = value.is_array() ? value : Json::array();
    put_kept(out, key, array, array.empty(), extra);
}

// The entries of a record array: the records to read (objects, as pointers into `array`), and the
// others with the number of records before each, for `foreign`.
std::vector<const Json*> records_of(const Json& array, Json& foreign_out)
{
    std::vector<const Json*> records;
    foreign_out = Json::array();
    for (const Json& entry : array) {
        if (entry.is_object()) {
            records.push_back(&entry);
        } else {
            foreign_out.push_back(Json::array({records.size(), entry}));
        }
    }
    return records;
}

// The records written with the foreign entries back in their places.
Json with_foreign(std::vector<Json> records, const Json& foreign)
{
    Json out = Json::array();
    size_t next = 0;
    const auto before = [&foreign](size_t k) { return foreign[k][0].get<size_t>(); };
    const size_t n_foreign = foreign.is_array() ? foreign.size() : 0;
    for (size_t i = 0; i < records.size(); ++i) {
        while (next < n_foreign && before(next) <= i) {
            out.push_back(foreign[next++][1]);
        }
        out.push_back(std::move(records[i]));
    }
    while (next < n_foreign) {
        out.push_back(foreign[next++][1]);
    }
    return out;
}

Json array_member(const Json& j, const char* key)
{
    const auto it = j.find(key);
    if (it != j.end() && it->is_array()) {
        return *it;
    }
    return Json::array();
}

std::optional<Json> object_member(const Json& j, const char* key)
{
    const auto it = j.find(key);
    if (it != j.end() && !it->is_null()) {
        return *it;
    }
    return std::nullopt;
}

DoneRecord done_from_json(const Json& j)
{
    DoneRecord r;
    r.date = str(j, "date");
    r.memo = str(j, "memo");
    r.extra = extra_members(j, {"date", "memo"});
    keep_wrong_type(j, {"date", "memo"}, Want::Text, r.extra);
    return r;
}

Json done_to_json(const DoneRecord& r)
{
    Json j = Json::object();
    put_text(j, "date", r.date, r.extra);
    put_text(j, "memo", r.memo, r.extra);
    append_extra(j, r.extra);
    return j;
}

} // namespace

// ---- DoneMap ----------------------------------------------------------------------------------

const DoneRecord* DoneMap::find(const QString& key) const
{
    const auto it = index_.constFind(key);
    return it == index_.constEnd() ? nullptr : &entries_[static_cast<size_t>(*it)].second;
}

void DoneMap::set(const QString& key, DoneRecord rec)
{
    const auto it = index_.constFind(key);
    if (it != index_.constEnd()) {
        entries_[static_cast<size_t>(*it)].second = std::move(rec);
        return;
    }
    index_.insert(key, static_cast<qsizetype>(entries_.size()));
    entries_.emplace_back(key, std::move(rec));
}

bool DoneMap::remove(const QString& key)
{
    const auto it = index_.constFind(key);
    if (it == index_.constEnd()) {
        return false;
    }
    entries_.erase(entries_.begin() + *it);
    reindex();
    return true;
}

bool DoneMap::is_done(const QString& key) const
{
    return record_for(key) != nullptr;
}

const DoneRecord* DoneMap::record_for(const QString& key) const
{
    if (entries_.empty()) {
        return nullptr;
    }
    if (const DoneRecord* r = find(key)) {
        return r;
    }
    // The part before "#" is looked up in place: this runs for every instance the planner forms.
    const QStringView whole = done_key::site_wide_view(key);
    return whole.size() == key.size() ? nullptr : find(QString::fromRawData(whole.data(), whole.size()));
}

void DoneMap::reindex()
{
    index_.clear();
    for (size_t i = 0; i < entries_.size(); ++i) {
        index_.insert(entries_[i].first, static_cast<qsizetype>(i));
    }
}

// ---- records <-> JSON -------------------------------------------------------------------------

Work work_from_json(const Json& j)
{
    Work w;
    w.id = str(j, "id");
    w.name = str(j, "name");
    w.company = str(j, "company");
    w.start = date_member(j, "start");
    w.end = date_member(j, "end");
    w.contracts = array_member(j, "contracts");
    w.extra = extra_members(j, {"id", "name", "company", "start", "end", "contracts"});
    keep_wrong_type(j, {"id", "name", "company"}, Want::Text, w.extra);
    keep_wrong_type(j, {"contracts"}, Want::Array, w.extra);
    keep_unread_date(j, "start", w.start, w.extra);
    keep_unread_date(j, "end", w.end, w.extra);
    return w;
}

Json work_to_json(const Work& w)
{
    Json j = Json::object();
    put_text(j, "id", w.id, w.extra);
    put_text(j, "name", w.name, w.extra);
    put_text(j, "company", w.company, w.extra);
    put_date(j, "start", w.start, w.extra, true);
    put_date(j, "end", w.end, w.extra, true);
    put_array(j, "contracts", w.contracts, w.extra);
    append_extra(j, w.extra);
    return j;
}

EventRecord event_from_json(const Json& j)
{
    EventRecord e;
    e.id = str(j, "id");
    e.task_id = str(j, "task_id");
    e.base = date_member(j, "base");
    e.memo = str(j, "memo");
    e.created = date_member(j, "created");
    e.work = str(j, "work");
    if (j.is_object() && j.contains("doc") && j["doc"].is_string()) {
        e.doc = str(j, "doc");
    }
    e.extra = extra_members(j, {"id", "task_id", "base", "memo", "created", "work", "doc"});
    keep_wrong_type(j, {"id", "task_id", "memo", "work", "doc"}, Want::Text, e.extra);
    keep_unread_date(j, "base", e.base, e.extra);
    keep_unread_date(j, "created", e.created, e.extra);
    return e;
}

Json event_to_json(const EventRecord& e)
{
    Json j = Json::object();
    put_text(j, "id", e.id, e.extra);
    put_text(j, "task_id", e.task_id, e.extra);
    put_date(j, "base", e.base, e.extra, true);
    put_text(j, "memo", e.memo, e.extra);
    put_date(j, "created", e.created, e.extra, true);
    if (!e.work.isEmpty() || e.extra.contains("work")) {
        put_text(j, "work", e.work, e.extra);
    }
    if (e.doc) {
        j["doc"] = utf8(*e.doc);
    } else if (const auto it = e.extra.find("doc"); it != e.extra.end()) {
        j["doc"] = *it;
    }
    append_extra(j, e.extra);
    return j;
}

Site site_from_json(const Json& j)
{
    Site s;
    s.id = str(j, "id");
    s.name = str(j, "name");
    s.client = str(j, "client");
    s.svc_start = date_member(j, "svc_start");
    s.svc_end = date_member(j, "svc_end");
    s.svc_contracts = array_member(j, "svc_contracts");
    Json foreign;
    const Json works = array_member(j, "works");
    for (const Json* w : records_of(works, foreign)) {
        s.works.push_back(work_from_json(*w));
    }
    if (!foreign.empty()) {
        s.foreign["works"] = std::move(foreign);
    }
    s.company = str(j, "company");
    s.start = date_member(j, "start");
    s.end = date_member(j, "end");
    s.pps = json_io::boolean(j, "pps", false);
    s.show_past = json_io::boolean(j, "show_past", false);
    s.notify = json_io::boolean(j, "notify", true);
    s.recv_source = str(j, "recv_source");
    s.send_source = str(j, "send_source");
    s.doc_root = str(j, "doc_root");
    s.created = date_member(j, "created");
    if (const auto it = j.find("done"); it != j.end() && it->is_object()) {
        Json foreign_done = Json::array();
        for (auto d = it->begin(); d != it->end(); ++d) {
            if (d->is_object()) {
                s.done.set(qstr(d.key()), done_from_json(d.value()));
            } else {
                foreign_done.push_back(Json::array({s.done.size(), d.key(), d.value()}));
            }
        }
        if (!foreign_done.empty()) {
            s.foreign["done"] = std::move(foreign_done);
        }
    }
    const Json events = array_member(j, "events");
    for (const Json* e : records_of(events, foreign)) {
        s.events.push_back(event_from_json(*e));
    }
    if (!foreign.empty()) {
        s.foreign["events"] = std::move(foreign);
    }
    s.progress = object_member(j, "progress");
    s.es = object_member(j, "es");
    s.imported = object_member(j, "imported");
    s.extra = extra_members(j, {"id",     "name",        "client",      "svc_start", "svc_end", "svc_contracts",
                                "works",  "company",     "start",       "end",       "pps",     "show_past",
                                "notify", "recv_source", "send_source", "doc_root",  "created", "done",
                                "events", "progress",    "es",          "imported"});
    keep_wrong_type(j, {"id", "name", "client", "company", "recv_source", "send_source", "doc_root"}, Want::Text,
                    s.extra);
    keep_wrong_type(j, {"pps", "show_past", "notify"}, Want::Boolean, s.extra);
    keep_wrong_type(j, {"svc_contracts", "works", "events"}, Want::Array, s.extra);
    keep_wrong_type(j, {"done"}, Want::Object, s.extra);
    keep_unread_date(j, "svc_start", s.svc_start, s.extra);
    keep_unread_date(j, "svc_end", s.svc_end, s.extra);
    keep_unread_date(j, "start", s.start, s.extra);
    keep_unread_date(j, "end", s.end, s.extra);
    keep_unread_date(j, "created", s.created, s.extra);
    return s;
}

Json site_to_json(const Site& s)
{
    Json j = Json::object();
    put_text(j, "id", s.id, s.extra);
    put_text(j, "name", s.name, s.extra);
    put_text(j, "client", s.client, s.extra);
    put_date(j, "svc_start", s.svc_start, s.extra, true);
    put_date(j, "svc_end", s.svc_end, s.extra, true);
    put_array(j, "svc_contracts", s.svc_contracts, s.extra);
    const Json none = Json::array();
    const auto foreign = [&s, &none](const char* key) -> const Json& {
        const auto it = s.foreign.find(key);
        return it != s.foreign.end() && it->is_array() ? *it : none;
    };
    std::vector<Json> works;
    for (const Work& w : s.works) {
        works.push_back(work_to_json(w));
    }
    put_array(j, "works", with_foreign(std::move(works), foreign("works")), s.extra);
    put_text(j, "company", s.company, s.extra);
    put_date(j, "start", s.start, s.extra, false);
    put_date(j, "end", s.end, s.extra, false);
    put_bool(j, "pps", s.pps, false, s.extra);
    put_bool(j, "show_past", s.show_past, false, s.extra);
    put_bool(j, "notify", s.notify, true, s.extra);
    put_text(j, "recv_source", s.recv_source, s.extra);
    put_text(j, "send_source", s.send_source, s.extra);
    put_text(j, "doc_root", s.doc_root, s.extra);
    put_date(j, "created", s.created, s.extra, false);
    Json done = Json::object();
    const Json& foreign_done = foreign("done");
    size_t next = 0;
    const auto put_foreign_done = [&](size_t records_before) {
        while (next < foreign_done.size() && foreign_done[next][0].get<size_t>() <= records_before) {
            const Json& f = foreign_done[next++];
            const std::string key = f[1].get<std::string>();
            if (!done.contains(key) && !s.done.find(qstr(key))) {
                done[key] = f[2];
            }
        }
    };
    size_t i = 0;
    for (const auto& [key, rec] : s.done.entries()) {
        put_foreign_done(i++);
        done[utf8(key)] = done_to_json(rec);
    }
    put_foreign_done(std::numeric_limits<size_t>::max());
    put_kept(j, "done", std::move(done), s.done.empty() && foreign_done.empty(), s.extra);
    std::vector<Json> events;
    for (const EventRecord& e : s.events) {
        events.push_back(event_to_json(e));
    }
    put_array(j, "events", with_foreign(std::move(events), foreign("events")), s.extra);
    if (s.progress) {
        j["progress"] = *s.progress;
    }
    if (s.es) {
        j["es"] = *s.es;
    }
    if (s.imported) {
        j["imported"] = *s.imported;
    }
    append_extra(j, s.extra);
    return j;
}

QString new_id(int digits)
{
    return QUuid::createUuid().toString(QUuid::Id128).left(digits);
}

// ---- Store ------------------------------------------------------------------------------------

namespace {

QString data_file_path(QString path)
{
    return path.isEmpty() ? paths::user_file(QStringLiteral("현장데이터.json")) : std::move(path);
}

std::optional<StoredDocument> read_existing(const QString& path, QThreadPool* pool = nullptr)
{
    if (!QFileInfo::exists(path)) {
        return std::nullopt;
    }
    return read_document(path, pool);
}

} // namespace

EarlyRead EarlyRead::start(QString path)
{
    EarlyRead early;
    early.path_ = data_file_path(std::move(path));
    // A pool of its own, made here: Qt takes the first thread that makes an object of its own
    // for the main thread, which must be the caller, not the reading thread. A few threads
    // read the sites about as fast as all cores, and more would slow the window system's
    // start beside it (they all map memory of the one process).
    early.pool_ = std::make_unique<QThreadPool>();
    early.pool_->setMaxThreadCount(std::min(EARLY_READ_THREADS, QThread::idealThreadCount()));
    early.result_ = std::async(std::launch::async,
                               [path = early.path_, pool = early.pool_.get()] { return read_existing(path, pool); });
    return early;
}

EarlyRead::EarlyRead() = default;
EarlyRead::EarlyRead(EarlyRead&&) noexcept = default;
EarlyRead& EarlyRead::operator=(EarlyRead&&) noexcept = default;
EarlyRead::~EarlyRead() = default;

Store::Store(QString path)
    : path_(data_file_path(std::move(path)))
{
    load();
}

Store::Store(QString path, EarlyRead early)
    : path_(data_file_path(std::move(path)))
{
    if (early.result_.valid() && early.path_ == path_) {
        adopt([&early] { return early.result_.get(); });
    } else {
        load();
    }
}

namespace {

// The current site and the unknown members of the document's top level.
void read_top(const Json& doc, StoredDocument& out)
{
    if (const auto it = doc.find("current"); it != doc.end() && it->is_string()) {
        out.current = qstr(it->get<std::string>());
    }
    out.extra = extra_members(doc, {"version", "current", "sites"});
    if (const auto it = doc.find("current"); it != doc.end() && !it->is_string() && !it->is_null()) {
        out.extra["current"] = *it;
    }
}

// Copying and writing a document recurse once per level: deeper files are not readable.
void refuse_deep(const QByteArray& bytes, const QString& shown)
{
    if (json_io::nesting_depth(bytes) > json_io::MAX_DEPTH) {
        throw Error(Error::Kind::Format, NOT_JSON_FILE.arg(shown));
    }
}

} // namespace

StoredDocument parse_document_whole(const QByteArray& bytes, const QString& shown)
{
    refuse_deep(bytes, shown);
    StoredDocument out;
    // Every "sites" member of the text: a JSON object keeps only the last of a repeated key, and
    // dropping the sites of the others would lose them at the next save.
    std::vector<Json> sites_members;
    const Json::parser_callback_t keep_sites
        = [&sites_members, key = std::string()](int depth, Json::parse_event_t event, Json& parsed) mutable {
              if (depth == 1 && event == Json::parse_event_t::key) {
                  key = parsed.get<std::string>();
              } else if (depth == 1 && key == "sites"
                         && (event == Json::parse_event_t::value || event == Json::parse_event_t::array_end
                             || event == Json::parse_event_t::object_end)) {
                  sites_members.push_back(parsed);
              }
              return true;
          };
    const Json doc = Json::parse(bytes.constBegin(), bytes.constEnd(), keep_sites, false);
    if (doc.is_discarded()) {
        throw Error(Error::Kind::Format, NOT_JSON_FILE.arg(shown));
    }
    // A document that parses but is not the expected shape cannot be used either.
    if (!doc.is_object() || !std::all_of(sites_members.begin(), sites_members.end(), [](const Json& m) {
            return m.is_array() || m.is_null();
        })) {
        throw Error(Error::Kind::Format, DATA_FORMAT_ERROR.arg(shown));
    }
    size_t read = 0;
    for (const Json& member : sites_members) {
        if (!member.is_array()) {
            continue;
        }
        for (const Json& s : member) {
            if (s.is_object()) {
                out.sites.push_back(site_from_json(s));
                ++read;
            } else {
                out.foreign_sites.push_back(Json::array({read, s}));
            }
        }
    }
    read_top(doc, out);
    return out;
}

std::optional<StoredDocument> parse_document_split(const QByteArray& bytes, const QString& shown, QThreadPool* pool)
{
    refuse_deep(bytes, shown);
    const std::optional<std::vector<json_scan::Member>> members = json_scan::object_members(bytes);
    if (!members) {
        return std::nullopt;
    }
    std::vector<json_scan::Span> pieces;
    QByteArray rest;
    rest.reserve(bytes.size() / 8 + 64);
    qsizetype copied = 0;
    bool any_sites = false;
    for (const json_scan::Member& m : *members) {
        if (m.raw_key.find('\\') != std::string::npos) {
            return std::nullopt;
        }
        if (m.raw_key != "sites") {
            continue;
        }
        const QByteArrayView value = QByteArrayView(bytes).sliced(m.value.from, m.value.to - m.value.from);
        if (value.startsWith('[')) {
            const std::optional<std::vector<json_scan::Span>> elements = json_scan::array_elements(bytes, m.value);
            if (!elements) {
                return std::nullopt;
            }
            pieces.insert(pieces.end(), elements->begin(), elements->end());
        } else if (value != "null") {
            return std::nullopt;
        }
        any_sites = true;
        // The rest of the document keeps the member, its value replaced by null.
        rest.append(bytes.constData() + copied, m.value.from - copied);
        rest.append("null");
        copied = m.value.to;
    }
    if (!any_sites) {
        return std::nullopt; // nothing to share out: one parse is as good
    }
    rest.append(bytes.constData() + copied, bytes.size() - copied);

    struct Parsed
    {
        bool json = false;
        std::optional<Site> site;
        Json other;
        std::exception_ptr error;
    };
    QList<Parsed> parsed = QtConcurrent::blockingMapped(
        pool != nullptr ? pool : QThreadPool::globalInstance(), QList<json_scan::Span>(pieces.begin(), pieces.end()),
        [&bytes](const json_scan::Span& p) -> Parsed {
            Parsed r;
            try {
                Json j = Json::parse(bytes.constData() + p.from, bytes.constData() + p.to, nullptr, false);
                if (j.is_discarded()) {
                    return r;
                }
                r.json = true;
                if (j.is_object()) {
                    r.site = site_from_json(j);
                } else {
                    r.other = std::move(j);
                }
            } catch (...) {
                r.error = std::current_exception();
            }
            return r;
        });
    const Json doc = Json::parse(rest.constBegin(), rest.constEnd(), nullptr, false);
    // The whole parse fails on any part that is not JSON before it reads a single site.
    if (doc.is_discarded()
        || !std::all_of(parsed.begin(), parsed.end(), [](const Parsed& p) { return p.json || p.error; })) {
        throw Error(Error::Kind::Format, NOT_JSON_FILE.arg(shown));
    }
    StoredDocument out;
    size_t read = 0;
    for (Parsed& p : parsed) {
        if (p.error) {
            std::rethrow_exception(p.error);
        }
        if (p.site) {
            out.sites.push_back(std::move(*p.site));
            ++read;
        } else {
            out.foreign_sites.push_back(Json::array({read, std::move(p.other)}));
        }
    }
    read_top(doc, out);
    return out;
}

StoredDocument read_document(const QString& path, QThreadPool* pool)
{
    const QByteArray bytes = json_io::read_bytes(path);
    const QString shown = QDir::toNativeSeparators(path);
    if (std::optional<StoredDocument> split = parse_document_split(bytes, shown, pool)) {
        return std::move(*split);
    }
    return parse_document_whole(bytes, shown);
}

void Store::load()
{
    adopt([this] { return read_existing(path_); });
}

void Store::adopt(const std::function<std::optional<StoredDocument>()>& read)
{
    current_.reset();
    sites_.clear();
    extra_ = Json::object();
    foreign_sites_ = Json::array();
    load_problem_.reset();
    std::optional<StoredDocument> doc;
    try {
        doc = read();
    } catch (const Error&) {
        // Keeping a copy of what cannot be used is the only way not to lose what the user had.
        try {
            json_io::copy_atomic(path_, path_ + QStringLiteral(".broken"));
        } catch (const Error& e) {
            // Without a copy the file itself is the only place the user's data is: it stays as
            // it is, and nothing may be saved over it in this run.
            load_problem_ = LOAD_PROBLEM.arg(QDir::toNativeSeparators(path_), e.text());
        }
        return;
    }
    if (!doc) {
        return;
    }
    current_ = std::move(doc->current);
    for (Site& s : doc->sites) {
        sites_.push_back(std::make_unique<Site>(std::move(s)));
    }
    foreign_sites_ = std::move(doc->foreign_sites);
    extra_ = std::move(doc->extra);
}

void Store::save()
{
    if (load_problem_) {
        throw Error(Error::Kind::Io, SAVE_REFUSED.arg(QDir::toNativeSeparators(path_)));
    }
    Json doc = Json::object();
    doc["version"] = 1; // the only version there is; never checked on load
    if (current_) {
        doc["current"] = utf8(*current_);
    } else {
        put_kept(doc, "current", nullptr, true, extra_);
    }
    std::vector<Json> sites;
    for (const auto& s : sites_) {
        sites.push_back(site_to_json(*s));
    }
    doc["sites"] = with_foreign(std::move(sites), foreign_sites_);
    append_extra(doc, extra_);

    const QByteArray bytes = json_io::dump(doc, 1);
    json_io::write_atomic(path_, bytes, [this] {
        if (QFileInfo::exists(path_)) {
            // Through its own temporary copy: a save cut short never leaves a ".bak" cut short.
            json_io::copy_atomic(path_, path_ + QStringLiteral(".bak"));
        }
    });
}

Store::Snapshot Store::snapshot() const
{
    Snapshot out;
    out.current = current_;
    out.extra = extra_;
    out.sites.reserve(sites_.size());
    for (const auto& s : sites_) {
        out.sites.emplace_back(s.get(), *s);
    }
    return out;
}

void Store::commit()
{
    save();
    removed_.clear();
}

void Store::restore(Snapshot&& before)
{
    const auto take = [](std::vector<std::unique_ptr<Site>>& from, const Site* address) -> std::unique_ptr<Site> {
        const auto it = std::find_if(from.begin(), from.end(), [&](const auto& s) { return s.get() == address; });
        if (it == from.end()) {
            return nullptr;
        }
        std::unique_ptr<Site> found = std::move(*it);
        from.erase(it);
        return found;
    };
    std::vector<std::unique_ptr<Site>> restored;
    restored.reserve(before.sites.size());
    for (auto& [address, record] : before.sites) {
        std::unique_ptr<Site> site = take(sites_, address);
        if (!site) {
            site = take(removed_, address);
        }
        if (!site) {
            site = std::make_unique<Site>(); // dropped through sites() itself: back as a new record
        }
        *site = std::move(record);
        restored.push_back(std::move(site));
    }
    sites_ = std::move(restored); // sites the change added end here
    removed_.clear();
    current_ = std::move(before.current);
    extra_ = std::move(before.extra);
}

Site* Store::find(const QString& site_id)
{
    for (const auto& s : sites_) {
        if (s->id == site_id) {
            return s.get();
        }
    }
    return nullptr;
}

Site* Store::current_site()
{
    if (current_) {
        if (Site* s = find(*current_)) {
            return s;
        }
    }
    return sites_.empty() ? nullptr : sites_.front().get();
}

void Store::set_current(const QString& site_id)
{
    transaction([&] { current_ = site_id; });
}

Site* Store::upsert_site(const Site& site, const QDate& today)
{
    return transaction([&]() -> Site* {
        Site* stored = nullptr;
        if (site.id.isEmpty()) {
            auto fresh = std::make_unique<Site>(site);
            fresh->id = new_id(8);
            if (!fresh->created) {
                fresh->created = today;
            }
            stored = fresh.get();
            sites_.push_back(std::move(fresh));
        } else {
            for (const auto& s : sites_) {
                if (s->id == site.id) {
                    *s = site;
                    if (!stored) {
                        stored = s.get();
                    }
                }
            }
        }
        current_ = stored ? stored->id : site.id;
        return stored;
    });
}

void Store::delete_site(const QString& site_id)
{
    transaction([&] {
        const bool was_current = current_ && *current_ == site_id;
        const auto gone
            = std::stable_partition(sites_.begin(), sites_.end(), [&](const auto& s) { return s->id != site_id; });
        std::move(gone, sites_.end(), std::back_inserter(removed_));
        sites_.erase(gone, sites_.end());
        if (was_current) {
            if (sites_.empty()) {
                current_.reset();
            } else {
                current_ = sites_.front()->id;
            }
        }
    });
}

EventRecord& Store::add_event(
    Site& site, const QString& task_id, const QDate& base, const QDate& today, const QString& memo, const QString& work)
{
    EventRecord e;
    e.id = new_id(10);
    e.task_id = task_id;
    e.base = base;
    e.memo = memo;
    e.created = today;
    e.work = work;
    return transaction([&]() -> EventRecord& {
        site.events.push_back(std::move(e));
        return site.events.back();
    });
}

void Store::delete_event(Site& site, const QString& event_id)
{
    transaction([&] {
        site.events.erase(std::remove_if(site.events.begin(), site.events.end(),
                                         [&](const EventRecord& e) { return e.id == event_id; }),
                          site.events.end());
        site.done.remove(done_key::event(event_id));
    });
}

void Store::mark_done(Site& site, const QString& key, const QDate& date, const QString& memo)
{
    DoneRecord rec;
    rec.date = date.toString(Qt::ISODate);
    rec.memo = memo;
    transaction([&] { site.done.set(key, std::move(rec)); });
}

void Store::undo_done(Site& site, const QString& key)
{
    transaction([&] { site.done.remove(key); });
}

} // namespace core
