#include "core/progress/progress.h"

#include <algorithm>
#include <cmath>
#include <charconv>

#include <QLocale>
#include <QRegularExpression>

#include "core/base/error.h"
#include "core/calendar/dates.h"

namespace core::progress {

namespace {

using json_io::qstr;
using json_io::utf8;

// clang-format off
const QString REASON_CUM   = QStringLiteral("누계 실적이 계획의 %1% (5% 이상 지연)");
const QString REASON_MON   = QStringLiteral("월간 실적이 계획의 %1% (10% 이상 지연)");
const QString NOTE_SUFFIX  = QStringLiteral(" — 월말에 확정");
const QString GAP_TEXT     = QStringLiteral("10%p 이상 지연");
// clang-format on

QString month_of(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy-MM"));
}

// to_chars rounds the exact binary value, halves to even, whatever the process locale is, so
// 97.25 shows as 97.2 as it always has.
QString formatted(double v, std::chars_format format, int precision)
{
    char buf[400];
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v, format, precision);
    return QString::fromLatin1(buf, static_cast<qsizetype>(r.ptr - buf));
}

QString one_decimal(double v)
{
    return formatted(v, std::chars_format::fixed, 1);
}

struct KeyedEntry
{
    QString sort;
    QString key;
    const Json* entry;
};

// The readable keys of a work's data, ascending by their sort form.
std::vector<KeyedEntry> ordered(const Json& data)
{
    std::vector<KeyedEntry> out;
    if (!data.is_object()) {
        return out;
    }
    for (auto it = data.begin(); it != data.end(); ++it) {
        const QString key = qstr(it.key());
        const QString sort = sort_form(key);
        if (!sort.isEmpty()) {
            out.push_back({sort, key, &it.value()});
        }
    }
    std::sort(out.begin(), out.end(), [](const KeyedEntry& a, const KeyedEntry& b) { return a.sort < b.sort; });
    return out;
}

// Typed and stored numbers are read like the rest of the program reads them: "." as the
// decimal point and no thousands separators ("35,5" is not 35.5, nor "1,000" a thousand).
bool to_number(const QString& text, double* out)
{
    static const QLocale c = [] {
        QLocale l = QLocale::c();
        l.setNumberOptions(QLocale::RejectGroupSeparator);
        return l;
    }();
    bool ok = false;
    const double v = c.toDouble(text, &ok);
    if (!ok || !std::isfinite(v)) {
        return false;
    }
    *out = v;
    return true;
}

QString python_number(double d)
{
    QString s = QString::number(d, 'f', QLocale::FloatingPointShortest);
    if (!s.contains(u'.')) {
        s += QStringLiteral(".0");
    }
    return s;
}

} // namespace

const std::array<ProcedureStep, 6>& PROCEDURE()
{
    // clang-format off
    static const std::array<ProcedureStep, 6> steps{{
        {QStringLiteral("①"), QStringLiteral("시공자에게 부진사유 분석, 근로자 안전확보를 고려한 부진공정 만회대책·만회공정표 수립 지시"), QStringLiteral("지침 §94⑨")},
        {QStringLiteral("②"), QStringLiteral("제출된 만회대책 검토·확인 → 이행상태를 주간 단위로 점검·평가, 공사추진회의로 미조치 대책 수립"), QStringLiteral("지침 §94⑩")},
        {QStringLiteral("③"), QStringLiteral("만회대책과 이행 점검·평가 결과를 발주청에 보고 (예정·실시공정 비교, 만회대책·만회공정표 검토, 주간 이행 여부)"), QStringLiteral("지침 §94⑪")},
        {QStringLiteral("④"), QStringLiteral("2개월 연속 부진 → 기술지원기술인 참여 공정회의 개최, 발주청 제출 공정표에 기술지원기술인 서명"), QStringLiteral("지침 §94⑩")},
        {QStringLiteral("⑤"), QStringLiteral("지속 부진 시 수정 공정계획 필요성 검토 → 제출받으면 7일 이내 검토·승인·발주청 보고 (수정 종료일이 계약 종료일을 넘지 않게, 넘으면 사유 분석·검토안 보고)"), QStringLiteral("지침 §94⑫⑬⑭")},
        {QStringLiteral("⑥"), QStringLiteral("시공사 책임으로 실행공정률이 계획보다 10%p 이상 지연 → 해소 시공계획서 즉시 제출 (발주기관 검토·보완 요구)"), QStringLiteral("공사계약일반조건 §47의3")},
    }};
    // clang-format on
    return steps;
}

std::optional<double> read_number(const Json& value)
{
    double v = 0;
    if (value.is_number()) {
        v = value.get<double>();
    } else if (value.is_string()) {
        if (!to_number(qstr(value.get<std::string>()).trimmed(), &v)) {
            return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(v)) {
        return std::nullopt;
    }
    return v;
}

ProgressEntry read_entry(const Json& entry)
{
    ProgressEntry e;
    if (!entry.is_object()) {
        return e;
    }
    if (auto it = entry.find("plan"); it != entry.end()) {
        e.plan = read_number(*it);
    }
    if (auto it = entry.find("actual"); it != entry.end()) {
        e.actual = read_number(*it);
    }
    return e;
}

QStringList months(const QDate& start, const QDate& end)
{
    QStringList out;
    if (!start.isValid() || !end.isValid()) {
        return out;
    }
    QDate m(start.year(), start.month(), 1);
    const QDate last(end.year(), end.month(), 1);
    for (; m <= last; m = m.addMonths(1)) {
        out << month_of(m);
    }
    return out;
}

QString sort_form(const QString& key)
{
    if (dates::strict_month(key)) {
        return key + QStringLiteral("-99");
    }
    return dates::strict_iso(key) ? key : QString();
}

std::map<QString, MonthValue> month_values(const Json& data, const QDate& today)
{
    const QString t = today.toString(Qt::ISODate);
    std::map<QString, MonthValue> out;
    std::map<QString, std::pair<bool, bool>> has_past; // per month: plan, actual
    for (const KeyedEntry& k : ordered(data)) {
        const QString month = k.key.left(7);
        MonthValue& mv = out[month];
        auto& past = has_past[month];
        const bool is_past = k.sort <= t;
        const ProgressEntry e = read_entry(*k.entry);
        if (e.plan && (is_past || !past.first)) {
            mv.plan = e.plan;
            past.first = past.first || is_past;
        }
        if (e.actual && (is_past || !past.second)) {
            mv.actual = e.actual;
            past.second = past.second || is_past;
        }
    }
    return out;
}

QString month_end_key(const QString& month)
{
    const std::optional<QDate> first = dates::strict_month(month);
    if (!first) {
        return {};
    }
    return QDate(first->year(), first->month(), first->daysInMonth()).toString(Qt::ISODate);
}

std::pair<std::optional<QString>, ProgressEntry> last_entry(const Json& data)
{
    const std::vector<KeyedEntry> keys = ordered(data);
    if (keys.empty()) {
        return {std::nullopt, {}};
    }
    return {keys.back().key, read_entry(*keys.back().entry)};
}

std::pair<std::optional<QString>, ProgressEntry> last_entry_until(const Json& data, const QDate& today)
{
    const QString t = today.toString(Qt::ISODate);
    const std::vector<KeyedEntry> keys = ordered(data);
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
        if (it->sort <= t) {
            return {it->key, read_entry(*it->entry)};
        }
    }
    return {std::nullopt, {}};
}

std::vector<MonthJudgement> evaluate(const Json& data, const QStringList& month_list, const QDate& today)
{
    const std::map<QString, MonthValue> values = month_values(data, today);
    // On the last day of a month its figures are final, so no month is provisional then.
    const QString open_month = today.day() == today.daysInMonth() ? QString() : month_of(today);

    std::vector<MonthJudgement> out;
    out.reserve(static_cast<std::size_t>(month_list.size()));
    std::optional<double> prev_plan = 0.0;
    std::optional<double> prev_actual = 0.0;
    int streak = 0;
    for (const QString& month : month_list) {
        MonthJudgement j;
        j.month = month;
        if (auto it = values.find(month); it != values.end()) {
            j.plan = it->second.plan;
            j.actual = it->second.actual;
        }
        if (j.plan && prev_plan) {
            j.month_plan = *j.plan - *prev_plan;
        }
        if (j.actual && prev_actual) {
            j.month_actual = *j.actual - *prev_actual;
        }
        if (j.plan && j.actual) {
            const double plan = *j.plan;
            const double actual = *j.actual;
            j.gap = plan - actual;
            if (plan > 0) {
                j.cum_ratio = actual / plan * 100;
                if (*j.cum_ratio <= CUM_LIMIT) {
                    j.reasons << REASON_CUM.arg(one_decimal(*j.cum_ratio));
                }
            }
            if (j.month_plan && *j.month_plan > 0 && j.month_actual) {
                j.mon_ratio = *j.month_actual / *j.month_plan * 100;
                // A work already at or ahead of its cumulative plan is not behind for having
                // had a slower month.
                if (*j.mon_ratio <= MONTHLY_LIMIT && (!j.cum_ratio || *j.cum_ratio < 100)) {
                    const QString text = REASON_MON.arg(one_decimal(*j.mon_ratio));
                    if (month == open_month) {
                        j.notes << text + NOTE_SUFFIX;
                    } else {
                        j.reasons << text;
                    }
                }
            }
            j.slow = !j.reasons.isEmpty();
            j.gap_flag = *j.gap >= GAP_PT;
            streak = j.slow ? streak + 1 : 0;
            j.streak = streak;
        } else {
            streak = 0;
        }
        prev_plan = j.plan;
        prev_actual = j.actual;
        out.push_back(std::move(j));
    }
    return out;
}

MonthJudgement
check_today(const Json& data, const QStringList& month_list, const QDate& day, double plan, double actual)
{
    Json copy = data.is_object() ? data : Json::object();
    copy[utf8(day.toString(Qt::ISODate))] = Json{{"plan", plan}, {"actual", actual}};
    const QString day_month = month_of(day);
    QStringList upto;
    for (const QString& m : month_list) {
        if (m <= day_month) {
            upto << m;
        }
    }
    if (upto.isEmpty()) {
        upto << day_month;
    }
    return evaluate(copy, upto, day).back();
}

std::optional<MonthJudgement> latest(const std::vector<MonthJudgement>& rows)
{
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        if (it->plan && it->actual) {
            return *it;
        }
    }
    return std::nullopt;
}

bool needs_procedure(const MonthJudgement& j)
{
    return j.slow || j.gap_flag;
}

const Json& work_data(const Site& site, const QString& work_id)
{
    static const Json empty = Json::object();
    if (!site.progress || !site.progress->is_object()) {
        return empty;
    }
    const auto it = site.progress->find(utf8(work_id));
    if (it == site.progress->end() || !it->is_object()) {
        return empty;
    }
    return *it;
}

Json& work_data(Site& site, const QString& work_id)
{
    static const QString NOT_AN_OBJECT
        = QStringLiteral("현장데이터의 공정률 자료가 알 수 없는 형식이라 고칠 수 없습니다. 파일을 확인해주세요.");
    if (!site.progress) {
        site.progress = Json::object();
    }
    if (!site.progress->is_object()) {
        throw Error(Error::Kind::Format, NOT_AN_OBJECT);
    }
    Json& work = (*site.progress)[utf8(work_id)];
    if (work.is_null()) {
        work = Json::object();
    }
    if (!work.is_object()) {
        throw Error(Error::Kind::Format, NOT_AN_OBJECT);
    }
    return work;
}

std::optional<double> parse_rate(const QString& text)
{
    QString cleaned = text.trimmed();
    cleaned.remove(u'%');
    const QString number = cleaned.trimmed();
    if (number.isEmpty()) {
        return std::nullopt;
    }
    double v = 0;
    if (!to_number(number, &v)) {
        throw Error(Error::Kind::Input, NOT_A_NUMBER_MSG.arg(cleaned));
    }
    if (v < 0 || v > 100) {
        throw Error(Error::Kind::Input, RANGE_MSG);
    }
    return v;
}

ProgressEntry parse_rates(const QString& plan, const QString& actual)
{
    ProgressEntry e;
    e.plan = parse_rate(plan);
    e.actual = parse_rate(actual);
    return e;
}

void set_entry(Json& data, const QString& key, const ProgressEntry& values)
{
    const std::string k = utf8(key);
    if (values.empty()) {
        data.erase(k);
        return;
    }
    Json entry = Json::object();
    if (auto it = data.find(k); it != data.end() && it->is_object()) {
        entry = *it;
    }
    entry.erase("plan");
    entry.erase("actual");
    // plan before actual, as the screens and older files write them
    Json fresh = Json::object();
    if (values.plan) {
        fresh["plan"] = *values.plan;
    }
    if (values.actual) {
        fresh["actual"] = *values.actual;
    }
    for (auto it = entry.begin(); it != entry.end(); ++it) {
        fresh[it.key()] = it.value();
    }
    data[k] = std::move(fresh);
}

void save_month(Json& data, const QString& month, const ProgressEntry& values)
{
    data.erase(utf8(month));
    if (!values.empty()) {
        set_entry(data, month_end_key(month), values);
        return;
    }
    std::vector<std::string> doomed;
    for (auto it = data.begin(); it != data.end(); ++it) {
        const QString key = qstr(it.key());
        if (!sort_form(key).isEmpty() && key.left(7) == month) {
            doomed.push_back(it.key());
        }
    }
    for (const std::string& k : doomed) {
        data.erase(k);
    }
}

std::vector<double> parse_pasted_plan(const QString& text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    std::vector<double> values;
    for (const QString& raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        QString cleaned = line;
        cleaned.remove(u'%');
        cleaned.remove(u',');
        cleaned = cleaned.trimmed();
        if (cleaned.isEmpty()) {
            continue;
        }
        const QString token = cleaned.split(blanks, Qt::SkipEmptyParts).constFirst();
        double v = 0;
        if (!to_number(token, &v)) {
            throw Error(Error::Kind::Input, NOT_A_NUMBER_MSG.arg(line));
        }
        values.push_back(v);
    }
    return values;
}

void paste_plan(Json& data, const QStringList& month_list, const QString& text)
{
    const std::vector<double> values = parse_pasted_plan(text);
    if (static_cast<qsizetype>(values.size()) > month_list.size()) {
        throw Error(Error::Kind::Input, TOO_MANY_MSG.arg(month_list.size()).arg(values.size()));
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        const QString& month = month_list[static_cast<qsizetype>(i)];
        const std::string day_key = utf8(month_end_key(month));
        Json entry = Json::object();
        if (auto it = data.find(day_key); it != data.end() && it->is_object()) {
            entry = *it;
        }
        if (auto old = data.find(utf8(month)); old != data.end()) {
            if (old->is_object()) {
                for (auto m = old->begin(); m != old->end(); ++m) {
                    entry[m.key()] = m.value();
                }
            }
            data.erase(old);
        }
        entry["plan"] = values[i];
        data[day_key] = std::move(entry);
    }
}

std::optional<WorkPeriod> work_period(const planner::PlanWork& work, const Site& site)
{
    // The store keeps a date it could not read (such as "미정") among the work's unknown
    // members. Such a work has a date, just not a usable one: it does not borrow the site's.
    // Blanks alone are kept for the save as well, but they are no date at all.
    const auto unread = [](const Work& w, const char* key) {
        const auto it = w.extra.find(key);
        return it != w.extra.end() && !(it->is_string() && QString::fromStdString(*it).trimmed().isEmpty());
    };
    if (!work.id.isEmpty()) {
        for (const Work& w : site.works) {
            if (w.id == work.id) {
                if ((!w.start && unread(w, "start")) || (!w.end && unread(w, "end"))) {
                    return std::nullopt;
                }
                break;
            }
        }
    }
    const std::optional<QDate> start = work.start ? work.start : site.start;
    const std::optional<QDate> end = work.end ? work.end : site.end;
    if (!start || !end || !start->isValid() || !end->isValid()) {
        return std::nullopt;
    }
    return WorkPeriod{*start, *end};
}

QStringList view_months(const planner::PlanWork& work, const Site& site)
{
    // months() alone would still give one month for an end earlier in the start's own month.
    const std::optional<WorkPeriod> p = work_period(work, site);
    return p && p->start <= p->end ? months(p->start, p->end) : QStringList();
}

std::vector<planner::PlanWork>
active_works(const std::vector<planner::PlanWork>& works, const Site& site, const QDate& today)
{
    std::vector<planner::PlanWork> out;
    for (const planner::PlanWork& w : works) {
        const std::optional<WorkPeriod> p = work_period(w, site);
        if (p && p->start <= today && today <= p->end.addDays(ACTIVE_TAIL_DAYS)) {
            out.push_back(w);
        }
    }
    return out;
}

std::vector<planner::PlanWork> popup_works(const Site& site, const QDate& today, bool force)
{
    std::vector<planner::PlanWork> active = active_works(planner::works(site), site, today);
    if (force) {
        return active;
    }
    const std::string key = utf8(today.toString(Qt::ISODate));
    const bool all_entered = std::all_of(
        active.begin(), active.end(), [&](const planner::PlanWork& w) { return work_data(site, w.id).contains(key); });
    return all_entered ? std::vector<planner::PlanWork>() : active;
}

QStringList popup_months(const WorkPeriod& period, const QDate& today)
{
    return months(period.start, std::max(period.end, today));
}

PopupPrefill popup_prefill(const Json& data, const QDate& today)
{
    static const Json none = Json::object();
    const auto entry_at = [&data](const QString& key) -> const Json& {
        if (!data.is_object() || key.isEmpty()) {
            return none;
        }
        const auto it = data.find(utf8(key));
        return it == data.end() ? none : *it;
    };
    // A stored member as the popup shows it, empty when not entered.
    const auto text = [](const Json& entry, const char* member) -> QString {
        if (!entry.is_object()) {
            return {};
        }
        const auto it = entry.find(member);
        return it == entry.end() || !read_number(*it) ? QString() : plain_number(*it);
    };
    const Json& today_entry = entry_at(today.toString(Qt::ISODate));
    const std::optional<QString> last_key = last_entry_until(data, today).first;
    const Json& last = last_key ? entry_at(*last_key) : none;

    PopupPrefill out;
    out.plan = text(today_entry, "plan");
    if (out.plan.isEmpty()) {
        out.plan = text(last, "plan");
    }
    out.actual = text(today_entry, "actual");
    const QString last_actual = text(last, "actual");
    if (!last_actual.isEmpty()) {
        out.last_hint = QStringLiteral("지난 입력 실적 %1%").arg(last_actual);
    }
    return out;
}

QString default_month(const QStringList& month_list,
                      const std::optional<MonthJudgement>& last,
                      const QDate& today,
                      const QString& keep)
{
    if (month_list.isEmpty()) {
        return {};
    }
    if (!keep.isEmpty() && month_list.contains(keep)) {
        return keep;
    }
    if (last) {
        return last->month;
    }
    const QString this_month = today.toString(QStringLiteral("yyyy-MM"));
    return month_list.contains(this_month) ? this_month : month_list.constFirst();
}

QString display_name(const planner::PlanWork& work, const Site& site)
{
    return work.name.isEmpty() ? site.name : work.name;
}

QString popup_row_label(const planner::PlanWork& work, const Site& site)
{
    QString company = site.company;
    if (!work.id.isEmpty()) {
        company.clear();
        for (const Work& w : site.works) {
            if (w.id == work.id) {
                company = w.company;
                break;
            }
        }
    } else if (company.isEmpty() && site.works.size() == 1) {
        company = site.works.front().company;
    }
    const QString name = display_name(work, site);
    return company.isEmpty() ? name : name + QStringLiteral(" (") + company + u')';
}

QString short_reason(const QString& reason)
{
    const qsizetype cut = reason.indexOf(QStringLiteral(" ("));
    return cut < 0 ? reason : reason.left(cut);
}

QString judgement_text(const MonthJudgement& j, bool current_month)
{
    QString text;
    if (j.slow) {
        QStringList parts;
        for (const QString& r : j.reasons) {
            parts << short_reason(r);
        }
        text = QStringLiteral("⚠ 부진 — ") + parts.join(QStringLiteral(" / "));
        if (j.streak >= 2) {
            text += QStringLiteral(" (%1개월 연속)").arg(j.streak);
        }
    } else if (!j.notes.isEmpty()) {
        text = QStringLiteral("△ 주의 — ") + j.notes.constFirst();
    } else if (j.cum_ratio) {
        text = QStringLiteral("정상");
    }
    if (j.gap_flag) {
        text += QStringLiteral(" · 10%p 이상 지연");
    }
    if (current_month && !text.isEmpty()) {
        text += QStringLiteral(" (이번 달 진행 중 — 월말 확정)");
    }
    return text;
}

QString info_line(const QStringList& month_list, const std::optional<MonthJudgement>& last)
{
    QString text = QStringLiteral("%1개월 (%2 ~ %3) · 실적 입력된 마지막 달: ")
                       .arg(month_list.size())
                       .arg(month_list.value(0), month_list.value(month_list.size() - 1));
    if (!last) {
        return text + QStringLiteral("아직 없음");
    }
    return text + last->month + (last->slow ? QStringLiteral(" — ⚠ 부진") : QStringLiteral(" — 정상"));
}

Verdict popup_verdict(const MonthJudgement& j)
{
    if (needs_procedure(j)) {
        const QString why = j.reasons.isEmpty() ? GAP_TEXT : short_reason(j.reasons.constFirst());
        return {Tone::Lagging, QStringLiteral("⚠ 부진 — ") + why};
    }
    if (!j.notes.isEmpty()) {
        return {Tone::Caution,
                QStringLiteral("△ 주의 — 이번 달 실적이 계획의 %1% (월말에 확정)")
                    .arg(formatted(j.mon_ratio.value_or(0), std::chars_format::fixed, 0))};
    }
    if (j.cum_ratio) {
        return {Tone::Normal, QStringLiteral("✔ 정상 (누계 달성률 %1%)").arg(one_decimal(*j.cum_ratio))};
    }
    return {Tone::Normal, QStringLiteral("✔ 저장")};
}

std::vector<PanelLine> procedure_panel(const MonthJudgement& j)
{
    std::vector<PanelLine> lines;
    if (needs_procedure(j)) {
        const QString why
            = j.reasons.isEmpty() ? QStringLiteral("계획 대비 10%p 이상 지연") : j.reasons.join(QStringLiteral(" · "));
        QString heading = QStringLiteral("⚠ %1 부진공정 — ").arg(j.month) + why;
        // The streak decides step ④, so the heading says it as the month table does.
        if (j.slow && j.streak >= 2) {
            heading += QStringLiteral(" (%1개월 연속)").arg(j.streak);
        }
        lines.push_back({PanelStyle::Heading, heading});
        lines.push_back({PanelStyle::Note, QStringLiteral("부진공정 발생 시 절차 (업무수행지침 제94조):")});
        const std::array<ProcedureStep, 6>& steps = PROCEDURE();
        for (std::size_t i = 0; i < steps.size(); ++i) {
            QString text = steps[i].text;
            if (i == 3 && j.streak < 2) {
                text += QStringLiteral("  ← 다음 달도 부진이면 해당");
            }
            if (i == 5 && !j.gap_flag) {
                text += QStringLiteral("  ← 이번엔 10%p 미만이라 해당 없음");
            }
            lines.push_back(
                {PanelStyle::Plain, QStringLiteral(" %1 %2  [%3]").arg(steps[i].mark, text, steps[i].basis)});
        }
        lines.push_back({PanelStyle::Plain, QString()});
        lines.push_back(
            {PanelStyle::Note,
             QStringLiteral("[⚠ 부진공정 절차 업무 등록]을 누르면 ①~③(필요시 ④·⑥) 업무가 오늘 할 일에 들어갑니다.")});
        return lines;
    }
    if (j.cum_ratio) {
        QString good = QStringLiteral("✔ %1 정상 — 누계 달성률 %2%").arg(j.month, one_decimal(*j.cum_ratio));
        if (j.mon_ratio) {
            good += QStringLiteral(", 월간 달성률 %1%").arg(one_decimal(*j.mon_ratio));
        }
        lines.push_back({PanelStyle::Good, good});
    }
    lines.push_back(
        {PanelStyle::Note,
         QStringLiteral("판정 기준 (업무수행지침 제94조⑨): 계획 대비 월간 실적이 10% 이상 지연(누계 실적이 계획의 100% "
                        "이상이면 제외)되거나 누계 실적이 5% 이상 지연되면 부진공정입니다. 2개월 연속이면 "
                        "기술지원기술인 참여 공정회의(⑩).\n공사계약일반조건 제47조의3: 시공사 책임으로 실행공정률이 "
                        "계획보다 10%p 이상 지연되면 해소 시공계획서 즉시 제출.")});
    return lines;
}

QStringList procedure_duty_ids(const MonthJudgement& j)
{
    QStringList ids;
    if (j.slow) {
        ids << QStringLiteral("E20");
    }
    if (j.streak >= 2) {
        ids << QStringLiteral("E60");
    }
    if (j.gap_flag) {
        ids << QStringLiteral("E61");
    }
    return ids;
}

QString procedure_memo(const MonthJudgement& j)
{
    const QString why = j.reasons.isEmpty() ? GAP_TEXT : j.reasons.join(QStringLiteral(" · "));
    return QStringLiteral("%1 공정 ").arg(j.month) + why;
}

QString cell(const std::optional<double>& v)
{
    return v ? one_decimal(*v) : QString();
}

QString general_number(const std::optional<double>& v)
{
    return v ? formatted(*v, std::chars_format::general, 6) : QString();
}

QString plain_number(const Json& value)
{
    if (value.is_number_float()) {
        const double d = value.get<double>();
        return std::isfinite(d) ? python_number(d) : QString();
    }
    if (value.is_number_integer()) {
        return qstr(value.dump());
    }
    if (value.is_string()) {
        return qstr(value.get<std::string>()).trimmed();
    }
    return {};
}

} // namespace core::progress
