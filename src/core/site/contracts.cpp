#include "core/site/contracts.h"

#include <algorithm>
#include <cmath>

#include "core/calendar/dates.h"
#include "core/duties/duties.h"
#include "core/site/done_key.h"
#include "core/base/error.h"

namespace core::contracts {

using json_io::Json;

namespace {

// A stored `no` is read as a whole number whatever form it was written in: older files and
// hand-edited ones hold "1" or 1.0 as well as 1. A number beyond NO_LIMIT either way (1e300 in a
// hand-edited file or a package from elsewhere) is held at the limit, so that converting it and
// counting on from it (`next_no`) stay defined.
int bounded(long double v)
{
    if (!std::isfinite(v)) {
        return 0;
    }
    return static_cast<int>(std::clamp(v, static_cast<long double>(-NO_LIMIT), static_cast<long double>(NO_LIMIT)));
}

int read_no(const Json& j)
{
    const auto it = j.find("no");
    if (it == j.end()) {
        return 0;
    }
    if (it->is_number_unsigned()) {
        return bounded(static_cast<long double>(it->get<unsigned long long>()));
    }
    if (it->is_number_integer()) {
        return bounded(static_cast<long double>(it->get<long long>()));
    }
    if (it->is_number_float()) {
        return bounded(it->get<double>());
    }
    if (it->is_string()) {
        bool ok = false;
        const QString text = json_io::qstr(it->get<std::string>()).trimmed();
        const qlonglong n = text.toLongLong(&ok);
        if (ok) {
            return bounded(static_cast<long double>(n));
        }
        const double v = text.toDouble(&ok);
        return ok ? bounded(v) : 0;
    }
    return 0;
}

// An amount written as a number by some other tool is shown as its digits.
QString read_text(const Json& j, const char* key)
{
    const auto it = j.find(key);
    if (it == j.end() || it->is_null()) {
        return {};
    }
    if (it->is_string()) {
        return json_io::qstr(it->get<std::string>());
    }
    if (it->is_number()) {
        return json_io::qstr(it->dump());
    }
    return {};
}

// The pending changes of one stored array, each with the index of its element, so that the
// flag is set on exactly that element and nothing else in the array is rewritten.
struct IndexedEntry
{
    std::size_t index;
    ContractEntry entry;
};

std::vector<IndexedEntry> pending_in(const Json& array)
{
    std::vector<IndexedEntry> out;
    if (!array.is_array()) {
        return out;
    }
    for (std::size_t i = 0; i < array.size(); ++i) {
        if (!array[i].is_object()) {
            continue;
        }
        ContractEntry e = entry_from_json(array[i]);
        if (e.no >= 1 && !e.is_registered() && date_of(e)) {
            out.push_back({i, std::move(e)});
        }
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const IndexedEntry& a, const IndexedEntry& b) { return a.entry.no < b.entry.no; });
    return out;
}

QString group_thousands(const QString& digits)
{
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) {
            out += QLatin1Char(',');
        }
        out += digits[i];
    }
    return out;
}

} // namespace

ContractEntry entry_from_json(const Json& j)
{
    ContractEntry e;
    if (!j.is_object()) {
        return e;
    }
    e.no = read_no(j);
    e.date = read_text(j, "date");
    e.amount = read_text(j, "amount");
    e.end = read_text(j, "end");
    e.reason = read_text(j, "reason");
    if (const auto it = j.find("registered"); it != j.end() && it->is_boolean()) {
        e.registered = it->get<bool>();
    }
    for (auto it = j.begin(); it != j.end(); ++it) {
        static const std::array<std::string, 6> known = {"no", "date", "amount", "end", "reason", "registered"};
        if (std::find(known.begin(), known.end(), it.key()) == known.end()) {
            e.extra[it.key()] = it.value();
        }
    }
    // A `registered` that is not a boolean is not ours to interpret; keep it as it was.
    if (const auto it = j.find("registered"); it != j.end() && !it->is_boolean()) {
        e.extra["registered"] = *it;
    }
    return e;
}

Json entry_to_json(const ContractEntry& e)
{
    Json j = Json::object();
    j["no"] = e.no;
    j["date"] = json_io::utf8(e.date);
    j["amount"] = json_io::utf8(e.amount);
    j["end"] = json_io::utf8(e.end);
    j["reason"] = json_io::utf8(e.reason);
    if (e.registered) {
        j["registered"] = *e.registered;
    }
    if (e.extra.is_object()) {
        for (auto it = e.extra.begin(); it != e.extra.end(); ++it) {
            if (!j.contains(it.key())) {
                j[it.key()] = it.value();
            }
        }
    }
    return j;
}

History from_json(const Json& array)
{
    History out;
    if (!array.is_array()) {
        return out;
    }
    for (const Json& j : array) {
        if (j.is_object()) {
            out.push_back(entry_from_json(j));
        }
    }
    return out;
}

Json to_json(const History& history)
{
    Json out = Json::array();
    for (const ContractEntry& e : history) {
        out.push_back(entry_to_json(e));
    }
    return out;
}

QString label(int no)
{
    if (no == 0) {
        return QStringLiteral("당초");
    }
    return QStringLiteral("변경 %1차").arg(no);
}

History sort(const History& history)
{
    History out = history;
    std::stable_sort(out.begin(), out.end(),
                     [](const ContractEntry& a, const ContractEntry& b) { return a.no < b.no; });
    return out;
}

int next_no(const History& history)
{
    if (history.empty()) {
        return 0;
    }
    int highest = history.front().no;
    for (const ContractEntry& e : history) {
        highest = std::max(highest, e.no);
    }
    return highest + 1;
}

std::optional<QDate> latest_end(const History& history)
{
    const History sorted = sort(history);
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
        if (const std::optional<QDate> d = end_of(*it)) {
            return d;
        }
    }
    return std::nullopt;
}

std::optional<QDate> original_date(const History& history)
{
    for (const ContractEntry& e : history) {
        if (e.no == 0) {
            return date_of(e);
        }
    }
    return std::nullopt;
}

History pending_changes(const History& history)
{
    History out;
    for (const ContractEntry& e : sort(history)) {
        if (e.no >= 1 && !e.is_registered() && date_of(e)) {
            out.push_back(e);
        }
    }
    return out;
}

std::vector<PendingChange> all_pending(const Site& site)
{
    std::vector<PendingChange> out;
    for (const Work& w : site.works) {
        for (ContractEntry& e : pending_changes(from_json(w.contracts))) {
            out.push_back({&w, std::move(e)});
        }
    }
    return out;
}

QDate old_cutoff(const QDate& today)
{
    return today.addDays(-30);
}

std::vector<PendingChange> old_pending(const Site& site, const QDate& today)
{
    const QDate cutoff = old_cutoff(today);
    std::vector<PendingChange> out;
    for (PendingChange& p : all_pending(site)) {
        if (*date_of(p.entry) < cutoff) {
            out.push_back(std::move(p));
        }
    }
    return out;
}

std::vector<RegisteredChange> register_changes(
    Store& store, Site& site, const CatalogIndex& catalog, const QDate& today, const std::optional<QDate>& cutoff)
{
    std::vector<RegisteredChange> result;
    const TaskDef* change_task = catalog.value(CHANGE_TASK, nullptr);
    if (change_task == nullptr) {
        return result;
    }
    if (all_pending(site).empty()) {
        return result; // nothing to write
    }

    // One transaction: the changes, their follow-ups and the flags are written together, or,
    // when the save fails, none of them stays in memory.
    store.transaction([&] {
        // Indexing rather than iterators: add_event appends to site.events only, but the works are
        // reached by position so that nothing here depends on that.
        for (std::size_t wi = 0; wi < site.works.size(); ++wi) {
            const std::vector<IndexedEntry> pending = pending_in(site.works[wi].contracts);
            for (const IndexedEntry& p : pending) {
                const Work& work = site.works[wi];
                const QDate day = *date_of(p.entry);
                const QString change_label = label(p.entry.no);
                QString memo = change_label + QStringLiteral(" 변경계약");
                if (!p.entry.reason.isEmpty()) {
                    memo += QStringLiteral(" (") + p.entry.reason + QLatin1Char(')');
                }
                const QString work_id = work.id;
                const QString work_name = work.name;

                // The change itself is done on its date; its follow-ups count from that date.
                const std::vector<duties::RegisteredEvent> events
                    = duties::register_event(store, site, catalog, *change_task, day, today, memo, work_id);
                store.mark_done(site, done_key::event(events.front().event_id), day,
                                memo + QStringLiteral(" — 계약 이력에서 자동 완료"));
                QStringList titles;
                for (std::size_t i = 1; i < events.size(); ++i) {
                    if (cutoff && day < *cutoff) {
                        store.mark_done(site, done_key::event(events[i].event_id), day,
                                        memo + QStringLiteral(" — 지난 변경계약 이력이라 완료로 기록"));
                    }
                    titles << events[i].task->title;
                }

                site.works[wi].contracts[p.index]["registered"] = true;
                result.push_back({work_name, change_label, day, titles});
            }
        }
    });
    return result;
}

QString old_changes_text(const std::vector<PendingChange>& changes)
{
    QStringList lines;
    for (const PendingChange& p : changes) {
        lines << QStringLiteral("  · %1 %2 (%3)")
                     .arg(p.work != nullptr ? p.work->name : QString(), label(p.entry.no), p.entry.date);
    }
    return QStringLiteral("이미 지난 변경계약이 있습니다:\n") + lines.join(QLatin1Char('\n'))
        + QStringLiteral("\n\n이 변경계약들의 후속 업무(하도급 변경 통보·비산먼지 등)도 이미 처리한 것으로 보고 완료로 "
                         "기록할까요?\n(아니오 → 할 일로 등록돼 '기한 지남'으로 보입니다)");
}

QString registered_text(const std::vector<RegisteredChange>& changes)
{
    QStringList blocks;
    for (const RegisteredChange& c : changes) {
        const QString name = c.work_name.isEmpty() ? QStringLiteral("공사") : c.work_name;
        blocks << QStringLiteral("■ %1 %2 (%3)\n'도급 변경계약 체결' → 완료 목록\n후속 업무 %4건 등록")
                      .arg(name, c.label, dates::fmt(c.date))
                      .arg(c.companions.size());
    }
    return blocks.join(QStringLiteral("\n\n"))
        + QStringLiteral("\n\n(하도급 변경 통보·비산먼지·특정공사 변경신고 등 — 해당 없으면 확인 후 완료 처리)");
}

QString normalise_amount(const QString& text)
{
    QString rest = text.trimmed();
    rest.remove(QLatin1Char(',')).remove(QStringLiteral("원"));
    if (rest.isEmpty()) {
        return {};
    }
    QString digits;
    for (const char32_t c : rest.toUcs4()) {
        if (!QChar::isDigit(c)) {
            throw Error(Error::Kind::Input, MSG_AMOUNT_DIGITS);
        }
        digits += QChar(static_cast<char16_t>(u'0' + QChar::digitValue(c)));
    }
    // Written as a number: leading zeros go, a lone zero stays.
    qsizetype first = 0;
    while (first < digits.size() - 1 && digits[first] == u'0') {
        ++first;
    }
    return group_thousands(digits.mid(first));
}

bool has_entry(const History& working, int no)
{
    return std::any_of(working.begin(), working.end(), [no](const ContractEntry& e) { return e.no == no; });
}

bool is_last(const History& working, int no)
{
    return has_entry(working, no) && next_no(working) == no + 1;
}

void remove_entry(History& working, int no)
{
    // One entry only: a hand-edited history may hold two of the same number, and removing the
    // line the user chose must not take the other with it.
    const auto it = std::find_if(working.rbegin(), working.rend(), [no](const ContractEntry& e) { return e.no == no; });
    if (it != working.rend()) {
        working.erase(std::next(it).base());
    }
}

void put_entry(History& working, int no, const EditLine& line)
{
    const std::optional<QDate> date = dates::parse_date(line.date);
    const std::optional<QDate> end = dates::parse_date(line.end);
    if (!date) {
        throw Error(Error::Kind::Input, MSG_DATE_MISSING);
    }
    const QString amount = normalise_amount(line.amount);

    auto it = std::find_if(working.begin(), working.end(), [no](const ContractEntry& e) { return e.no == no; });
    if (it == working.end()) {
        ContractEntry fresh;
        fresh.no = no;
        working.push_back(fresh);
        it = working.end() - 1;
    }
    it->date = dates::iso(date);
    it->amount = amount;
    it->end = dates::iso(end);
    it->reason = no == 0 ? QString() : line.reason.trimmed();
}

EditLine new_line(int no, const QString& default_end)
{
    EditLine line;
    line.end = no == 0 ? default_end : QString();
    line.reason = no == 0 ? QString() : QStringLiteral("설계변경");
    return line;
}

EditLine line_of(const ContractEntry& e)
{
    return {e.date, e.amount, e.end, e.reason};
}

QString row_label(const ContractEntry& e)
{
    return e.is_registered() ? label(e.no) + QStringLiteral("  ✔반영") : label(e.no);
}

} // namespace core::contracts

namespace core {

History ContractList::entries() const
{
    return edited ? *edited : contracts::from_json(stored);
}

json_io::Json ContractList::to_json() const
{
    if (edited) {
        return contracts::to_json(*edited);
    }
    return stored.is_array() ? stored : json_io::Json::array();
}

} // namespace core
