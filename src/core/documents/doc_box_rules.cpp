#include "core/documents/doc_box_rules.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QVarLengthArray>

#include "core/calendar/dates.h"
#include "core/duties/duties.h"
#include "core/platform/shell.h"

namespace core::doc_box {

namespace {

// clang-format off
const QString STATUS_LINE    = QStringLiteral("%1  —  문서 %2건");
const QString MORE_ROWS      = QStringLiteral(" (앞 3,000건만 표시)");
const QString SUBFOLDERS     = QStringLiteral("  ·  하위 폴더 %1개 — 왼쪽에서 펼쳐 보세요");
const QString WAITING        = QStringLiteral("검색 준비 중… 파일 %1개 읽음 — 준비되면 결과가 자동으로 뜹니다");
const QString NO_CONNECTION  = QStringLiteral("현장 문서 폴더에 연결할 수 없습니다: %1 — 네트워크 연결을 확인해주세요.");
const QString SEARCHED       = QStringLiteral("'%1' 검색 — %2 아래");
const QString SEARCHED_ALL   = QStringLiteral("%1 — 하위 폴더까지 전체, 최신순");
const QString PUT_ADDED      = QStringLiteral("%1개를 넣었습니다.");
const QString PUT_SKIPPED    = QStringLiteral("\n이미 있는 같은 파일 %1개는 건너뛰었습니다.");
const QString PUT_QUESTION   = QStringLiteral("파일을 아래 폴더에 복사합니다 (압축파일은 풀어서 안의 폴더 구조대로).\n\n%1\n\n원본 파일은 그대로 둡니다. 진행할까요?");
const QString PUT_DIALOG     = QStringLiteral("'%1' 폴더에 넣을 파일 (여러 개·압축파일 가능)");
// clang-format on

// A path in a form that can be compared by prefix without touching the disk: separators as "/",
// no trailing one, letters lower-cased on Windows. Paths of the index and of the tree are both
// formed from the same document folder by joining names, so this is enough to compare them.
QString key_form(const QString& path, bool windows)
{
    QString k = path;
    k.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (k.size() > 1 && k.endsWith(QLatin1Char('/'))) {
        k.chop(1);
    }
    return windows ? k.toLower() : k;
}

// The keyword as names are compared with it.
QString compact(const QString& text)
{
    QString s = text;
    s.remove(QLatin1Char(' '));
    return s.toLower();
}

// The local calendar day (julian) of a time, with the zone's offset looked up once per hour of
// time: a search may sort hundreds of thousands of undated files.
qint64 local_day(double mtime)
{
    thread_local QHash<qint64, int> offsets;
    const auto secs = static_cast<qint64>(std::floor(mtime));
    const qint64 hour = secs >= 0 ? secs / 3600 : (secs - 3599) / 3600;
    auto it = offsets.constFind(hour);
    if (it == offsets.cend()) {
        if (offsets.size() > 100000) {
            offsets.clear();
        }
        it = offsets.insert(hour, QDateTime::fromSecsSinceEpoch(hour * 3600).offsetFromUtc());
    }
    const qint64 local = secs + *it;
    const qint64 days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    return days + 2440588; // the julian day of 1970-01-01
}

qint64 sort_day(const std::optional<QDate>& date, double mtime)
{
    if (date) {
        return date->toJulianDay();
    }
    return local_day(mtime);
}

// One UTF-16 unit of a name folded as names are compared. A search runs this over every name of
// the index: ASCII and Hangul syllables (most of what names hold) are folded here, the rest by
// the full case tables.
inline char16_t fold(char16_t u)
{
    if (u < 0x80) {
        return u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u;
    }
    if (u >= 0xAC00 && u <= 0xD7A3) {
        return u;
    }
    return QChar(u).toLower().unicode();
}

// Whether `key` (already without blanks and lower-cased) occurs in `name` once its blanks are
// left out and it is lower-cased; matched in place, without a folded copy of the name.
bool compact_contains(const QString& name, const QString& key)
{
    const qsizetype m = key.size();
    if (m == 0) {
        return true;
    }
    const char16_t* s = reinterpret_cast<const char16_t*>(name.constData());
    const char16_t* k = reinterpret_cast<const char16_t*>(key.constData());
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (s[i] == u' ' || fold(s[i]) != k[0]) {
            continue;
        }
        qsizetype j = 1;
        qsizetype p = i + 1;
        while (j < m) {
            while (p < n && s[p] == u' ') {
                ++p;
            }
            if (p == n) {
                return false; // the rest of the name is too short for any later start too
            }
            if (fold(s[p]) != k[j]) {
                break;
            }
            ++j;
            ++p;
        }
        if (j == m) {
            return true;
        }
    }
    return false;
}

// `dir` relative to the searched folder, whose key form is `folder_key`: "." for the folder.
QString relative_folder(const QString& dir, const QString& folder_key)
{
    QString rel = dir.mid(folder_key.size());
    while (rel.startsWith(QLatin1Char('/')) || rel.startsWith(QLatin1Char('\\'))) {
        rel.remove(0, 1);
    }
    while (rel.endsWith(QLatin1Char('/')) || rel.endsWith(QLatin1Char('\\'))) {
        rel.chop(1);
    }
    return rel.isEmpty() ? QStringLiteral(".") : rel;
}

Found finish(DocList hits)
{
    Found f;
    f.total = static_cast<qint64>(hits.size());
    sort_newest(hits);
    if (hits.size() > static_cast<size_t>(MAX_ROWS)) {
        hits.resize(MAX_ROWS);
    }
    f.shown = std::move(hits);
    return f;
}

} // namespace

Places gather(const Site& site)
{
    Places p;
    p.root_dir = site.doc_root.trimmed();
    p.has_root = !p.root_dir.isEmpty() && QFileInfo(p.root_dir).isDir();
    p.recv_inbox = docbox::inbox_dir(site.name, docbox::KIND_RECEIVED);
    p.send_inbox = docbox::inbox_dir(site.name, docbox::KIND_SENT);
    QDir().mkpath(p.recv_inbox);
    QDir().mkpath(p.send_inbox);
    p.locations = previous_locations(site);
    return p;
}

QStringList previous_locations(const Site& site)
{
    QStringList out;
    QStringList seen;
    for (const QString& source : {site.recv_source, site.send_source}) {
        for (const QString& piece : source.split(QLatin1Char(';'))) {
            const QString loc = piece.trimmed();
            if (loc.isEmpty() || !QFileInfo::exists(loc)) {
                continue;
            }
            const QString key = docbox::path_form(loc);
            if (!seen.contains(key)) {
                seen << key;
                out << loc;
            }
        }
    }
    return out;
}

QString window_title(const Site& site, const Places& places)
{
    QString t = QStringLiteral("📁 문서함 — ") + site.name;
    if (places.has_root) {
        t += QStringLiteral("   (") + places.root_dir + QLatin1Char(')');
    }
    return t;
}

QString last_name(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && (p.endsWith(QLatin1Char('/')) || p.endsWith(QLatin1Char('\\')))) {
        p.chop(1);
    }
    const qsizetype cut = std::max(p.lastIndexOf(QLatin1Char('/')), p.lastIndexOf(QLatin1Char('\\')));
    const QString last = cut < 0 ? p : p.mid(cut + 1);
    return last.isEmpty() ? path : last;
}

bool lies_below(const QString& folder, const Places& places)
{
    if (!places.has_root) {
        return false;
    }
    const QString f = docbox::path_form(folder);
    const QString root = docbox::path_form(places.root_dir);
    if (f == root) {
        return true;
    }
    // Whole components only: "현장자료" beside "현장" is not below it, and its documents are not in
    // the index of "현장".
    const QChar sep = platform::is_windows() ? QLatin1Char('\\') : QLatin1Char('/');
    return f.startsWith(root) && (root.endsWith(sep) || f.at(root.size()) == sep);
}

QString list_label(const QString& folder, const Places& places)
{
    if (lies_below(folder, places)) {
        const bool windows = platform::is_windows();
        const QString rel = relative_folder(folder, key_form(places.root_dir, windows));
        return rel == QLatin1String(".") ? last_name(places.root_dir) : rel;
    }
    return last_name(folder);
}

QString list_status(const QString& base, qint64 count, int subfolders)
{
    QString t = STATUS_LINE.arg(base, doc_index::group_digits(count));
    if (count > MAX_ROWS) {
        t += MORE_ROWS;
    }
    if (subfolders != 0) {
        t += SUBFOLDERS.arg(subfolders);
    }
    return t;
}

QString waiting_text(qint64 count)
{
    return WAITING.arg(doc_index::group_digits(count));
}

QString no_root_status(const Places& places)
{
    if (places.root_dir.isEmpty()) {
        return HINT_NO_ROOT;
    }
    return places.has_root ? QString() : NO_CONNECTION.arg(places.root_dir);
}

namespace {

// YYYY-MM-DD, written out directly: the list forms one for each of up to 3,000 rows.
QString iso_day(const QDate& d)
{
    const int y = d.year();
    if (y < 1 || y > 9999) {
        return d.toString(Qt::ISODate);
    }
    char16_t out[10];
    const int parts[3] = {y, d.month(), d.day()};
    out[0] = char16_t(u'0' + y / 1000);
    out[1] = char16_t(u'0' + y / 100 % 10);
    out[2] = char16_t(u'0' + y / 10 % 10);
    out[3] = char16_t(u'0' + y % 10);
    for (int i = 1; i < 3; ++i) {
        out[1 + 3 * i] = u'-';
        out[2 + 3 * i] = char16_t(u'0' + parts[i] / 10);
        out[3 + 3 * i] = char16_t(u'0' + parts[i] % 10);
    }
    return QString(reinterpret_cast<const QChar*>(out), 10);
}

} // namespace

QString date_text(const DocEntry& entry)
{
    if (entry.date) {
        return iso_day(*entry.date);
    }
    if (entry.mtime != 0) {
        return iso_day(QDate::fromJulianDay(local_day(entry.mtime)));
    }
    return {};
}

QString suggested_title(const QString& name, const CatalogIndex& catalog)
{
    const std::optional<QString> id = docbox::suggest(name);
    if (!id) {
        return {};
    }
    const TaskDef* task = catalog.value(*id, nullptr);
    return task ? task->title : QString();
}

QString suggestion_text(const QString& name, const CatalogIndex& catalog)
{
    return suggested_title(name, catalog).left(SUGGESTION_CHARS);
}

QString folder_text(const DocEntry& entry)
{
    return entry.folder == QLatin1String(".") ? QString() : entry.folder;
}

DocList zip_entries(const QString& zip, const DocList& members)
{
    DocList out;
    out.reserve(members.size());
    for (const DocEntry& m : members) {
        DocEntry e = m;
        const qsizetype cut = m.rel.lastIndexOf(QLatin1Char('/'));
        e.name = cut < 0 ? m.rel : m.rel.mid(cut + 1);
        e.folder = cut < 0 ? QString() : m.rel.left(cut);
        e.path = zip + QLatin1Char('|') + m.rel;
        e.mtime = 0;
        e.zip = zip;
        out.push_back(std::move(e));
    }
    return out;
}

bool name_matches(const QString& name, const QString& keyword)
{
    return compact_contains(name, compact(keyword));
}

void sort_newest(DocList& entries)
{
    std::vector<std::pair<qint64, size_t>> keys;
    keys.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        keys.emplace_back(sort_day(entries[i].date, entries[i].mtime), i);
    }
    std::stable_sort(keys.begin(), keys.end(), [&entries](const auto& a, const auto& b) {
        if (a.first != b.first) {
            return a.first > b.first;
        }
        return docbox::compare_code_points(entries[a.second].name, entries[b.second].name) > 0;
    });
    DocList sorted;
    sorted.reserve(entries.size());
    for (const auto& k : keys) {
        sorted.push_back(std::move(entries[k.second]));
    }
    entries = std::move(sorted);
}

Found search_index(const doc_index::DocView& docs, const QString& folder, const QString& keyword)
{
    Found found;
    if (!docs.dirs()) {
        return found;
    }
    const bool windows = platform::is_windows();
    const QString folder_key = key_form(folder, windows);
    const QString key = compact(keyword);
    struct Hit
    {
        qint64 day;
        const QString* dir;
        const doc_index::FileSnap* file;
    };
    const std::vector<doc_index::SnapshotSet::Item>& items = docs.dirs()->items();
    // The hits of the folders [from, to) of the index.
    const auto match = [&](size_t from, size_t to, std::vector<Hit>& out) {
        for (size_t i = from; i < to; ++i) {
            const auto& [dir, snap] = items[i];
            const QString dir_key = key_form(dir, windows);
            const bool inside = dir_key == folder_key
                || (dir_key.startsWith(folder_key) && dir_key.size() > folder_key.size()
                    && (dir_key[folder_key.size()] == QLatin1Char('/') || folder_key.endsWith(QLatin1Char('/'))));
            if (!inside) {
                continue;
            }
            for (const doc_index::FileSnap& f : snap->files) {
                if (compact_contains(f.name, key)) {
                    out.push_back({f.day ? f.day : local_day(f.mtime), &dir, &f});
                }
            }
        }
    };
    // One thread reads 200,000 names in some 25 ms while the window waits; a large index is
    // filtered in parts on several threads, and the parts joined in the index's order.
    const size_t parts = docs.size() < PARALLEL_FILES
        ? 1
        : std::clamp<size_t>(std::thread::hardware_concurrency(), 1, MAX_SEARCH_THREADS);
    std::vector<std::vector<Hit>> found_parts(parts);
    {
        std::vector<std::thread> threads;
        for (size_t p = 1; p < parts; ++p) {
            const size_t from = items.size() * p / parts;
            const size_t to = items.size() * (p + 1) / parts;
            try {
                threads.emplace_back([&match, &found_parts, from, to, p] { match(from, to, found_parts[p]); });
            } catch (const std::system_error&) {
                match(from, to, found_parts[p]); // no thread to be had: this one does the part
            }
        }
        match(0, items.size() / parts, found_parts[0]);
        for (std::thread& t : threads) {
            t.join();
        }
    }
    std::vector<Hit> hits = std::move(found_parts[0]);
    for (size_t p = 1; p < parts; ++p) {
        hits.insert(hits.end(), found_parts[p].begin(), found_parts[p].end());
    }
    found.total = static_cast<qint64>(hits.size());
    const auto newer = [](const Hit& a, const Hit& b) {
        if (a.day != b.day) {
            return a.day > b.day;
        }
        return docbox::compare_code_points(a.file->name, b.file->name) > 0;
    };
    // Only the rows shown are put in order and made in full.
    const size_t shown = std::min(hits.size(), static_cast<size_t>(MAX_ROWS));
    // The shown rows are picked first and only they are sorted: far fewer comparisons of names
    // than sorting all hits when a keyword finds tens of thousands.
    const auto cut = hits.begin() + static_cast<std::ptrdiff_t>(shown);
    if (cut != hits.end()) {
        std::nth_element(hits.begin(), cut, hits.end(), newer);
    }
    std::sort(hits.begin(), cut, newer);
    found.shown.reserve(shown);
    for (size_t i = 0; i < shown; ++i) {
        DocEntry e = doc_index::entry_of(*hits[i].dir, *hits[i].file);
        e.folder = relative_folder(*hits[i].dir, folder_key);
        found.shown.push_back(std::move(e));
    }
    return found;
}

Found search_list(const DocList& entries, const QString& keyword)
{
    const QString key = compact(keyword);
    DocList hits;
    for (const DocEntry& e : entries) {
        if (compact_contains(e.name, key)) {
            hits.push_back(e);
        }
    }
    return finish(std::move(hits));
}

Found search_folder(const QString& folder, const QString& keyword)
{
    return finish(docbox::search_tree(folder, keyword));
}

QString search_label(const QString& keyword, const QString& where)
{
    return keyword.isEmpty() ? SEARCHED_ALL.arg(where) : SEARCHED.arg(keyword, where);
}

Signature signature(const docbox::FolderList& list)
{
    Signature s;
    s.subs = list.subs;
    for (const DocEntry& d : list.docs) {
        s.files.emplace_back(d.name, d.mtime);
    }
    return s;
}

QString doc_title(const DocEntry& entry)
{
    const qsizetype dot = entry.name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? entry.name.left(dot) : entry.name;
}

QDate doc_date(const DocEntry& entry, const QDate& today)
{
    if (entry.date) {
        return *entry.date;
    }
    if (entry.mtime != 0) {
        return QDate::fromJulianDay(local_day(entry.mtime));
    }
    return today;
}

DocEntry file_entry(const QString& path)
{
    DocEntry e;
    const QFileInfo info(path);
    e.name = info.fileName();
    e.path = path;
    e.date = docbox::peek(path).date;
    const QDateTime t = info.lastModified();
    e.mtime = info.exists() && t.isValid() ? static_cast<double>(t.toMSecsSinceEpoch()) / 1000.0 : 0.0;
    return e;
}

QString duty_label(const TaskDef& task)
{
    return task.title + QStringLiteral("  (") + task.due_label + QLatin1Char(')');
}

QString open_label(const planner::Item& item)
{
    return dates::fmt(item.due) + QStringLiteral("  ") + item.title();
}

QString event_memo(const QString& title)
{
    return title.left(MEMO_CHARS);
}

QString done_memo(const QString& title)
{
    return QStringLiteral("문서: ") + title.left(MEMO_CHARS);
}

QString registered_text(const std::vector<const TaskDef*>& duties, const QDate& base)
{
    QString t;
    for (size_t i = 0; i < duties.size(); ++i) {
        const TaskDef& d = *duties[i];
        if (i == 0) {
            t = d.title + QStringLiteral("\n기한: ") + duties::due_text(d, base);
        } else {
            t += QStringLiteral("\n\n함께 등록: ") + d.title + QStringLiteral("\n기한: ") + duties::due_text(d, base)
                + QStringLiteral(" (") + d.due_label + QLatin1Char(')');
        }
    }
    return t;
}

QString completed_text(const planner::Item& item, const QDate& date)
{
    return item.title() + QStringLiteral("\n처리일: ") + dates::fmt(date);
}

QString put_done_text(int added, int skipped)
{
    QString t = PUT_ADDED.arg(added);
    if (skipped > 0) {
        t += PUT_SKIPPED.arg(skipped);
    }
    return t;
}

QString put_question(const QString& folder)
{
    return PUT_QUESTION.arg(QDir::toNativeSeparators(folder));
}

QString put_dialog_title(const QString& folder)
{
    return PUT_DIALOG.arg(last_name(folder));
}

} // namespace core::doc_box
