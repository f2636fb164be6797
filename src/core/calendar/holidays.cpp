#include "core/calendar/holidays.h"

#include <algorithm>
#include <set>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include "core/base/csv.h"
#include "core/base/error.h"
#include "core/calendar/dates.h"
#include "core/calendar/elections.h"

namespace core::holidays {

namespace {

// Who gets a substitute day when a holiday is lost to a weekend or to another holiday.
enum class Substitute
{
    Never,
    SundayOrHoliday, // the 설날/추석 blocks: a Saturday does not cost them a day
    WeekendOrHoliday,
};

// A holiday on a fixed solar date, public in the years [first, last]; substitutes (for a
// Saturday, a Sunday or another holiday) from `substitute_from` on (0: never).
struct FixedRule
{
    int month;
    int day;
    const char16_t* name;
    int first;
    int last;
    int substitute_from;
};

// Rows open at the start reach back before 1950, the first year of the lunar table; the
// calendar makes no claim about those years.
constexpr int OPEN_START = -9999;
constexpr int OPEN_END = 9999;

// The periods follow the amendments of the decree (관공서의 공휴일에 관한 규정) and, from 2022,
// the Public Holidays Act:
// - 1월 1일–3일 until 1989, 1–2 until 1998, only 1월 1일 from 1999;
// - 국제연합일 from the Sep 1950 amendment until 1975; 국군의 날 from 1976 until 1990;
// - 현충일 from the Apr 1956 amendment; 어린이날 from 1975;
// - 식목일 gave way to 사방의 날 (15 March) for 1960 only, and left the list in 2006;
// - 제헌절 left in 2008 and came back with all five 국경일 in 2026;
// - 한글날 was off the list 1991–2012;
// - 노동절 (formerly 근로자의 날, until then a paid day off under labour law only) from 2026.
// Substitute days came in steps: 어린이날 with the 2013 amendment (first used 2014), the other
// 국경일 in Aug 2021 (none of them was lost earlier that year), 기독탄신일 in May 2023, 제헌절
// and 노동절 in 2026. Named by the day they stand for, as the statute names 1월 1일.
// clang-format off
constexpr FixedRule FIXED_RULES[] = {
    { 1,  1, u"1월 1일",    OPEN_START, OPEN_END, 0    },
    { 1,  2, u"1월 2일",    OPEN_START, 1998,     0    },
    { 1,  3, u"1월 3일",    OPEN_START, 1989,     0    },
    { 3,  1, u"3ㆍ1절",     OPEN_START, OPEN_END, 2021 },
    { 3, 15, u"사방의 날",  1960,       1960,     0    },
    { 4,  5, u"식목일",     OPEN_START, 1959,     0    },
    { 4,  5, u"식목일",     1961,       2005,     0    },
    { 5,  1, u"노동절",     2026,       OPEN_END, 2026 },
    { 5,  5, u"어린이날",   1975,       OPEN_END, 2014 },
    { 6,  6, u"현충일",     1956,       OPEN_END, 0    },
    { 7, 17, u"제헌절",     OPEN_START, 2007,     0    },
    { 7, 17, u"제헌절",     2026,       OPEN_END, 2026 },
    { 8, 15, u"광복절",     OPEN_START, OPEN_END, 2021 },
    {10,  1, u"국군의 날",  1976,       1990,     0    },
    {10,  3, u"개천절",     OPEN_START, OPEN_END, 2021 },
    {10,  9, u"한글날",     OPEN_START, 1990,     0    },
    {10,  9, u"한글날",     2013,       OPEN_END, 2021 },
    {10, 24, u"국제연합일", 1950,       1975,     0    },
    {12, 25, u"기독탄신일", OPEN_START, OPEN_END, 2023 },
};
// clang-format on

enum class Festival
{
    Seollal, // lunar 1/1
    Buddha, // lunar 4/8
    Chuseok, // lunar 8/15
};

// A lunar festival over the days [from, to] around its lunar date, in the years [first, last].
// The day before is taken as the solar day before: the 12th lunar month may have 29 or 30 days.
struct LunarRule
{
    Festival festival;
    const char16_t* name;
    int from;
    int to;
    int first;
    int last;
    int substitute_from;
    Substitute substitute;
};

// Lunar New Year came back as one day, 민속의 날, in 1985 and as the 설날 block in 1989.
// 추석 was one day until 1985; the day after was added in 1986 and the day before in 1989.
// 석가탄신일 from 1975; the decree renamed it in Oct 2017 and the gazette spells the new name
// with spaces from 2018. The blocks count only Sundays and other holidays as lost days.
// clang-format off
constexpr LunarRule LUNAR_RULES[] = {
    {Festival::Seollal, u"민속의 날",      0,  0, 1985,       1988,     0,    Substitute::Never},
    {Festival::Seollal, u"설날",          -1,  1, 1989,       OPEN_END, 2014, Substitute::SundayOrHoliday},
    {Festival::Buddha,  u"석가탄신일",     0,  0, 1975,       2017,     0,    Substitute::Never},
    {Festival::Buddha,  u"부처님 오신 날", 0,  0, 2018,       OPEN_END, 2023, Substitute::WeekendOrHoliday},
    {Festival::Chuseok, u"추석",           0,  0, OPEN_START, 1985,     0,    Substitute::Never},
    {Festival::Chuseok, u"추석",           0,  1, 1986,       1988,     0,    Substitute::Never},
    {Festival::Chuseok, u"추석",          -1,  1, 1989,       OPEN_END, 2014, Substitute::SundayOrHoliday},
};
// clang-format on

// From 27 March 1959 until an amendment in December 1960 (after Christmas, which still gave
// 26 December), a holiday falling on a Sunday made the next day a holiday too.
const QDate OLD_NEXT_DAY_FROM(1959, 3, 27);
const QDate OLD_NEXT_DAY_UNTIL(1960, 12, 31);

const QString SUBSTITUTE_PREFIX = QStringLiteral(u"대체공휴일(");

struct Entry
{
    QDate date;
    QString name;
    Substitute substitute = Substitute::Never;
    bool lunar = false;
    int group = -1; // entries of one 설날/추석 block share a group; -1: no substitute right
};

struct Group
{
    QString name; // the name in "대체공휴일(<name>)"
    QDate last; // counting of substitutes starts after this day
    int lost = 0;
};

// `entry` is lost to `other` on their shared day when `other` keeps the day: a holiday without a
// substitute right always keeps it, and a fixed solar holiday keeps it against a lunar one
// (2017-10-03 개천절 over 추석 전날; 2025-05-05 어린이날 over 부처님 오신 날).
bool keeps_day_against(const Entry& other, const Entry& entry)
{
    if (other.substitute == Substitute::Never) {
        return true;
    }
    return !other.lunar && entry.lunar;
}

bool is_weekend(const QDate& d)
{
    return d.dayOfWeek() >= 6;
}

QString text_of(const char16_t* t)
{
    return QString::fromUtf16(t);
}

const QString FILE_MISSING = QStringLiteral(u"공휴일 자료 파일이 없습니다: %1");
const QString FILE_UNREADABLE = QStringLiteral(u"공휴일 자료 파일을 읽을 수 없습니다: %1");
const QString FILE_BAD_LINE = QStringLiteral(u"공휴일 자료 파일 %1의 %2번째 줄이 올바르지 않습니다: %3");
const QString FILE_BAD_HEADER = QStringLiteral(u"공휴일 자료 파일 %1의 첫 줄은 %2 이어야 합니다");
const QString FILE_EMPTY = QStringLiteral(u"공휴일 자료 파일에 자료가 없습니다: %1");

// The start message lists at most this many lines.
constexpr size_t REPORT_LINES = 20;

QStringList read_lines(const QString& path)
{
    QFile file(path);
    if (!file.exists()) {
        throw Error(Error::Kind::Io, FILE_MISSING.arg(QDir::toNativeSeparators(path)));
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw Error(Error::Kind::Io, FILE_UNREADABLE.arg(QDir::toNativeSeparators(path)));
    }
    QString text = QString::fromUtf8(file.readAll());
    if (text.startsWith(QChar(0xFEFF))) {
        text.remove(0, 1);
    }
    return text.split(u'\n');
}

QDate parse_iso(const QString& s)
{
    return dates::strict_iso(s.trimmed()).value_or(QDate());
}

} // namespace

std::map<int, LunarYear> read_lunar_file(const QString& path, bool computed)
{
    static const QString HEADER = QStringLiteral(u"year,seollal,buddha,chuseok");
    const QStringList lines = read_lines(path);
    const QString shown = QDir::toNativeSeparators(path);
    std::map<int, LunarYear> out;
    bool header_seen = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty()) {
            continue;
        }
        if (!header_seen) {
            if (line != HEADER) {
                throw Error(Error::Kind::Format, FILE_BAD_HEADER.arg(shown, HEADER));
            }
            header_seen = true;
            continue;
        }
        const QStringList f = line.split(u',');
        bool ok = f.size() == 4;
        int year = 0;
        LunarYear row;
        row.computed = computed;
        if (ok) {
            year = f[0].trimmed().toInt(&ok);
            row.seollal = parse_iso(f[1]);
            row.buddha = parse_iso(f[2]);
            row.chuseok = parse_iso(f[3]);
        }
        // Each festival lies in its own year and they come in this order; a row that breaks
        // this is a typing error that would silently move a holiday.
        ok = ok && row.seollal.isValid() && row.buddha.isValid() && row.chuseok.isValid() && row.seollal.year() == year
            && row.buddha.year() == year && row.chuseok.year() == year && row.seollal < row.buddha
            && row.buddha < row.chuseok && !out.contains(year);
        if (!ok) {
            throw Error(Error::Kind::Format, FILE_BAD_LINE.arg(shown).arg(i + 1).arg(line));
        }
        out.emplace(year, row);
    }
    if (out.empty()) {
        throw Error(Error::Kind::Format, FILE_EMPTY.arg(shown));
    }
    return out;
}

std::vector<OneOffDay> read_one_off_file(const QString& path)
{
    const QStringList lines = read_lines(path);
    const QString shown = QDir::toNativeSeparators(path);
    std::vector<OneOffDay> out;
    bool first = true;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty()) {
            continue;
        }
        if (first) {
            first = false;
            if (line.startsWith(QStringLiteral(u"date"), Qt::CaseInsensitive)) {
                continue;
            }
        }
        // The kind is free text and may hold commas itself, so only the first two split.
        const qsizetype c1 = line.indexOf(u',');
        const qsizetype c2 = c1 < 0 ? -1 : line.indexOf(u',', c1 + 1);
        OneOffDay day;
        if (c1 > 0) {
            day.date = parse_iso(line.left(c1));
            day.name = (c2 < 0 ? line.mid(c1 + 1) : line.mid(c1 + 1, c2 - c1 - 1)).trimmed();
            day.kind = c2 < 0 ? QString() : line.mid(c2 + 1).trimmed();
        }
        if (!day.date.isValid() || day.name.isEmpty()) {
            throw Error(Error::Kind::Format, FILE_BAD_LINE.arg(shown).arg(i + 1).arg(line));
        }
        out.push_back(day);
    }
    return out;
}

UserDays read_user_file(const QString& path)
{
    UserDays out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.ignored.push_back({0, {}, text_of(USER_UNREADABLE)});
        return out;
    }
    const QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xff\xfe") || bytes.startsWith("\xfe\xff")) {
        out.ignored.push_back({0, {}, text_of(USER_UTF16)});
        return out;
    }
    if (bytes.contains('\0')) {
        out.ignored.push_back({0, {}, text_of(USER_NOT_TEXT)});
        return out;
    }
    // Each line is decoded by itself, so that one line typed in another encoding costs that line
    // only; a file saved as CP949 by a spreadsheet then shows every line it concerns.
    QList<QByteArray> raw = bytes.split('\n');
    if (!raw.isEmpty() && raw.front().startsWith("\xef\xbb\xbf")) {
        raw.front().remove(0, 3);
    }
    bool first = true;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString line = QString(decoder(raw[i])).trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) {
            continue;
        }
        const int number = static_cast<int>(i + 1);
        if (decoder.hasError()) {
            out.ignored.push_back({number, line, text_of(USER_NOT_UTF8)});
            first = false;
            continue;
        }
        if (first) {
            first = false;
            if (line.startsWith(QStringLiteral(u"date"), Qt::CaseInsensitive)) {
                continue;
            }
        }
        const std::vector<QStringList> rows = csv::parse(line);
        QStringList fields = rows.empty() ? QStringList() : rows.front();
        for (QString& f : fields) {
            f = f.trimmed();
        }
        const auto ignore = [&](const QString& reason) { out.ignored.push_back({number, line, reason}); };
        if (fields.size() < 2) {
            ignore(line.contains(u';') || line.contains(u'\t') ? text_of(USER_NOT_COMMA)
                                                               : text_of(USER_NOT_TWO_FIELDS));
            continue;
        }
        const QString date_text = fields[0];
        const std::optional<dates::IsoParts> parts = dates::iso_parts(date_text);
        if (!parts) {
            ignore(text_of(USER_DATE_FORM).arg(date_text));
            continue;
        }
        const int year = parts->year;
        const int month = parts->month;
        const int day_of_month = parts->day;
        if (month < 1 || month > 12) {
            ignore(text_of(USER_NO_MONTH).arg(date_text));
            continue;
        }
        const QDate date(year, month, day_of_month);
        if (!date.isValid()) {
            ignore(text_of(USER_NO_DAY).arg(date_text).arg(year).arg(month).arg(QDate(year, month, 1).daysInMonth()));
            continue;
        }
        const QString name = fields[1];
        const QString kind = fields.mid(2).join(u',');
        QString bare_kind = kind;
        bare_kind.remove(u' ');
        if (bare_kind == QString::fromUtf16(KIND_TERM_START).remove(u' ')) {
            out.president_terms.push_back({date, number, line});
            continue;
        }
        if (bare_kind == QString::fromUtf16(KIND_REMOVE)) {
            out.removed.push_back({date, number, line});
            continue;
        }
        if (name.isEmpty()) {
            ignore(text_of(USER_NO_NAME));
            continue;
        }
        out.days.push_back({date, name, kind});
    }
    return out;
}

QString describe(const IgnoredLine& line)
{
    if (line.line == 0) {
        return QStringLiteral(u"파일 전체: ") + line.reason;
    }
    return QStringLiteral(u"%1번째 줄 「%2」: %3").arg(line.line).arg(line.text, line.reason);
}

QString ignored_report(const QString& path, const std::vector<IgnoredLine>& lines)
{
    if (lines.empty()) {
        return {};
    }
    QString text = QStringLiteral(u"공휴일 추가 파일에서 다음 줄은 받아들이지 않았습니다. 그 날은 공휴일로 "
                                  u"계산되지 않습니다.\n파일: %1\n")
                       .arg(QDir::toNativeSeparators(path));
    const size_t shown = std::min(lines.size(), REPORT_LINES);
    for (size_t i = 0; i < shown; ++i) {
        text += u'\n' + describe(lines[i]);
    }
    if (lines.size() > shown) {
        text += QStringLiteral(u"\n… 그 밖에 %1줄").arg(lines.size() - shown);
    }
    return text + QStringLiteral(u"\n\n파일을 고친 뒤 프로그램을 다시 시작하면 반영됩니다.");
}

std::shared_ptr<const Calendar> Calendar::from_files(const QString& data_dir, const QString& user_dir)
{
    return from_files_with(
        data_dir, user_dir.isEmpty() ? QString() : QDir(user_dir).filePath(QString::fromUtf16(USER_EXTRA_FILE)));
}

std::shared_ptr<const Calendar> Calendar::from_files_with(const QString& data_dir, const QString& user_file)
{
    const QDir dir(QDir(data_dir).filePath(QString::fromUtf16(DATA_SUBDIR)));
    std::map<int, LunarYear> lunar = read_lunar_file(dir.filePath(QString::fromUtf16(LUNAR_FILE)), false);
    // KASI's table wins wherever both files hold a year.
    for (auto& [y, row] : read_lunar_file(dir.filePath(QString::fromUtf16(LUNAR_COMPUTED_FILE)), true)) {
        lunar.try_emplace(y, row);
    }
    std::vector<OneOffDay> one_off = read_one_off_file(dir.filePath(QString::fromUtf16(ONE_OFF_FILE)));
    UserDays user;
    QString extra = user_file;
    if (!extra.isEmpty() && QFileInfo::exists(extra)) {
        user = read_user_file(extra);
    } else {
        extra.clear();
    }
    auto calendar = std::make_shared<Calendar>(std::move(lunar), std::move(one_off), std::move(user));
    calendar->user_file_ = extra;
    return calendar;
}

Calendar::Calendar(std::map<int, LunarYear> lunar, std::vector<OneOffDay> one_off, UserDays user)
    : lunar_(std::move(lunar))
    , shipped_(std::move(one_off))
    , ignored_(std::move(user.ignored))
{
    const auto by_date = [](const OneOffDay& a, const OneOffDay& b) { return a.date < b.date; };
    std::stable_sort(shipped_.begin(), shipped_.end(), by_date);
    for (const OneOffDay& d : shipped_) {
        table_last_year_ = std::max(table_last_year_, d.date.year());
    }

    // A day the shipped table holds already, under whatever name, is not listed twice; nor is a
    // day the user gave twice. Days the statutory rules or the elections give are left out when
    // their year is built.
    std::set<qint64> seen;
    for (const OneOffDay& d : shipped_) {
        seen.insert(d.date.toJulianDay());
    }
    std::stable_sort(user.days.begin(), user.days.end(), by_date);
    for (OneOffDay& d : user.days) {
        if (seen.insert(d.date.toJulianDay()).second) {
            user_days_.push_back(std::move(d));
        }
    }
    one_off_ = shipped_;
    one_off_.insert(one_off_.end(), user_days_.begin(), user_days_.end());
    std::stable_sort(one_off_.begin(), one_off_.end(), by_date);

    const QDate series_start = [] {
        for (const TermSeries& s : TERM_SERIES()) {
            if (s.kind == ElectionKind::President) {
                return s.start;
            }
        }
        return QDate();
    }();
    for (const UserCommand& c : user.president_terms) {
        if (c.date <= series_start) {
            ignored_.push_back({c.line, c.text, text_of(USER_TERM_TOO_EARLY).arg(series_start.toString(Qt::ISODate))});
        } else if (std::find(president_terms_.begin(), president_terms_.end(), c.date) == president_terms_.end()) {
            president_terms_.push_back(c.date);
        }
    }
    std::sort(president_terms_.begin(), president_terms_.end());
    // A removal must name a computed day, or the user would believe a day gone that never was.
    for (const UserCommand& c : user.removed) {
        const std::vector<Holiday> days = computed_elections(c.date.year());
        const bool found = std::any_of(days.begin(), days.end(), [&c](const Holiday& h) { return h.date == c.date; });
        if (found) {
            removed_.push_back(c.date);
        } else {
            ignored_.push_back({c.line, c.text, text_of(USER_NOTHING_TO_REMOVE)});
        }
    }
    std::stable_sort(ignored_.begin(), ignored_.end(),
                     [](const IgnoredLine& a, const IgnoredLine& b) { return a.line < b.line; });
}

Calendar::~Calendar() = default;

std::shared_ptr<const Calendar> Calendar::recorded(std::map<int, std::vector<Holiday>> years,
                                                   std::shared_ptr<const Calendar> rest)
{
    auto calendar = std::make_shared<Calendar>(std::map<int, LunarYear>{}, std::vector<OneOffDay>{});
    calendar->recorded_ = std::move(years);
    calendar->rest_ = std::move(rest);
    calendar->is_recorded_ = true;
    return calendar;
}

bool Calendar::lunar_is_computed(int y) const
{
    if (rest_) {
        return rest_->lunar_is_computed(y);
    }
    const auto it = lunar_.find(y);
    return it != lunar_.end() && it->second.computed;
}

bool Calendar::lunar_missing(int y) const
{
    if (rest_) {
        return rest_->lunar_missing(y);
    }
    return !lunar_.contains(y);
}

const YearTable& Calendar::year(int y) const
{
    return built(y).table;
}

namespace {

// The julian day of 1 January of every fast year and of the year after the last. The deadline
// arithmetic asks about days by the thousand; QDate's year() and dayOfYear() each convert the
// julian day back to a calendar date, and this table lets one look-up do both.
const std::array<qint64, 2199 - 1900 + 2>& new_year_days()
{
    static const std::array<qint64, 2199 - 1900 + 2> days = [] {
        std::array<qint64, 2199 - 1900 + 2> out{};
        for (size_t i = 0; i < out.size(); ++i) {
            out[i] = QDate(1900 + static_cast<int>(i), 1, 1).toJulianDay();
        }
        return out;
    }();
    return days;
}

} // namespace

bool Calendar::is_holiday(const QDate& d) const
{
    if (!d.isValid()) {
        return false;
    }
    static_assert(FAST_FIRST == 1900 && FAST_LAST == 2199, "new_year_days() covers the fast years");
    const std::array<qint64, 2199 - 1900 + 2>& jan1 = new_year_days();
    const qint64 jd = d.toJulianDay();
    if (jd >= jan1.front() && jd < jan1.back()) {
        // A first guess by the mean year, then at most one step either way.
        qint64 i = (jd - jan1.front()) * 400 / 146097;
        i = std::clamp<qint64>(i, 0, static_cast<qint64>(jan1.size()) - 2);
        while (jd < jan1[static_cast<size_t>(i)]) {
            --i;
        }
        while (jd >= jan1[static_cast<size_t>(i) + 1]) {
            ++i;
        }
        return built(FAST_FIRST + static_cast<int>(i))
            .days.test(static_cast<size_t>(jd - jan1[static_cast<size_t>(i)]));
    }
    return built(d.year()).days.test(static_cast<size_t>(d.dayOfYear() - 1));
}

QStringList Calendar::names_on(const QDate& d) const
{
    QStringList out;
    if (!is_holiday(d)) {
        return out;
    }
    for (const Holiday& h : built(d.year()).table.holidays) {
        if (h.date == d) {
            out.push_back(h.name);
        }
    }
    return out;
}

const Calendar::Built& Calendar::built(int y) const
{
    const bool fast = y >= FAST_FIRST && y <= FAST_LAST;
    if (fast) {
        if (const Built* b = fast_[static_cast<size_t>(y - FAST_FIRST)].load(std::memory_order_acquire)) {
            return *b;
        }
    }
    std::lock_guard lock(mutex_);
    auto it = cache_.find(y);
    if (it == cache_.end()) {
        it = cache_.emplace(y, std::make_unique<const Built>(make(y))).first;
    }
    if (fast) {
        fast_[static_cast<size_t>(y - FAST_FIRST)].store(it->second.get(), std::memory_order_release);
    }
    return *it->second;
}

Calendar::Built Calendar::make(int y) const
{
    if (is_recorded_) {
        const auto it = recorded_.find(y);
        Built b;
        b.table.year = y;
        if (it != recorded_.end()) {
            b.table.holidays = it->second;
        } else if (rest_) {
            b.table.holidays = rest_->year(y).holidays;
        }
        for (const Holiday& h : b.table.holidays) {
            if (h.date.year() == y) {
                b.days.set(static_cast<size_t>(h.date.dayOfYear() - 1));
            }
        }
        return b;
    }
    // The shipped days first, then the computed election days and the user's days, each left out
    // on a day that already holds a holiday: a second name on a holiday would only make the first
    // one "lost" and give it a substitute it never had.
    std::vector<OneOffDay> extra;
    for (const OneOffDay& d : shipped_) {
        if (d.date.year() == y) {
            extra.push_back(d);
        }
    }
    for (const Holiday& h : election_days(y)) {
        const bool listed
            = std::any_of(extra.begin(), extra.end(), [&h](const OneOffDay& d) { return d.date == h.date; });
        if (!listed) {
            extra.push_back({h.date, h.name, QStringLiteral(u"election")});
        }
    }
    Built b = build(y, extra);
    bool more = false;
    for (const OneOffDay& d : user_days_) {
        if (d.date.year() == y && !b.days.test(static_cast<size_t>(d.date.dayOfYear() - 1))) {
            extra.push_back(d);
            more = true;
        }
    }
    return more ? build(y, extra) : b;
}

std::vector<Holiday> Calendar::computed_elections(int y) const
{
    std::vector<Holiday> out;
    // Years the shipped table reaches keep the table's days; its last year has its elections.
    if (y <= table_last_year_) {
        return out;
    }
    // The election law looks at the public holidays around the day (§34②), which never include
    // another election day; a small cache, as a term end late in a year may look into the next.
    std::map<int, std::bitset<366>> statutory;
    const auto is_holiday = [this, &statutory](const QDate& d) -> bool {
        auto it = statutory.find(d.year());
        if (it == statutory.end()) {
            it = statutory.emplace(d.year(), build(d.year(), {}).days).first;
        }
        return it->second.test(static_cast<size_t>(d.dayOfYear() - 1));
    };
    // An election lies at most 70 + 13 days before its term ends, so its term ends in y or y + 1.
    for (const TermEnd& t : term_ends(y, y + 1, president_terms_)) {
        const QDate day = statutory_election_day(t.kind, t.term_last_day, is_holiday);
        if (day.year() == y) {
            out.push_back({day, election_name(t.kind, t.ordinal)});
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const Holiday& a, const Holiday& b) { return a.date < b.date; });
    return out;
}

std::vector<Holiday> Calendar::election_days(int y) const
{
    std::vector<Holiday> out = computed_elections(y);
    std::erase_if(out, [this](const Holiday& h) {
        return std::find(removed_.begin(), removed_.end(), h.date) != removed_.end();
    });
    return out;
}

namespace {

int add_group(std::vector<Group>& groups, const QString& name, const QDate& last)
{
    groups.push_back({name, last, 0});
    return static_cast<int>(groups.size()) - 1;
}

// The holidays on a fixed solar date in year `y`, each with its substitute right.
std::vector<Entry> fixed_entries(int y, std::vector<Group>& groups)
{
    std::vector<Entry> entries;
    for (const FixedRule& r : FIXED_RULES) {
        if (y < r.first || y > r.last) {
            continue;
        }
        Entry e;
        e.date = QDate(y, r.month, r.day);
        e.name = QString::fromUtf16(r.name);
        if (r.substitute_from != 0 && y >= r.substitute_from) {
            e.substitute = Substitute::WeekendOrHoliday;
            e.group = add_group(groups, e.name, e.date);
        }
        entries.push_back(e);
    }
    return entries;
}

// The lunar festivals of year `y` (a block of days for 설날 and 추석), one group per block.
void add_lunar_entries(int y, const LunarYear& l, std::vector<Entry>& entries, std::vector<Group>& groups)
{
    for (const LunarRule& r : LUNAR_RULES) {
        if (y < r.first || y > r.last) {
            continue;
        }
        const QString name = QString::fromUtf16(r.name);
        const QDate day = r.festival == Festival::Seollal ? l.seollal
            : r.festival == Festival::Buddha              ? l.buddha
                                                          : l.chuseok;
        const bool substitutes = r.substitute_from != 0 && y >= r.substitute_from;
        const int g = substitutes ? add_group(groups, name, day.addDays(r.to)) : -1;
        for (int offset = r.from; offset <= r.to; ++offset) {
            Entry e;
            e.date = day.addDays(offset);
            e.name = offset < 0 ? name + QStringLiteral(u" 전날")
                : offset > 0    ? name + QStringLiteral(u" 다음 날")
                                : name;
            e.lunar = true;
            e.group = g;
            e.substitute = substitutes ? r.substitute : Substitute::Never;
            entries.push_back(e);
        }
    }
}

// The 1959–1960 rule: the day after a Sunday holiday, unless that day is a holiday anyway.
void add_old_next_days(int y, std::vector<Entry>& entries, std::set<qint64>& taken)
{
    if (y < OLD_NEXT_DAY_FROM.year() || y > OLD_NEXT_DAY_UNTIL.year()) {
        return;
    }
    std::vector<Entry> next_days;
    for (const Entry& e : entries) {
        const QDate next = e.date.addDays(1);
        if (e.date < OLD_NEXT_DAY_FROM || e.date > OLD_NEXT_DAY_UNTIL || e.date.dayOfWeek() != 7 || next.year() != y
            || taken.contains(next.toJulianDay())) {
            continue;
        }
        taken.insert(next.toJulianDay());
        next_days.push_back({next, SUBSTITUTE_PREFIX + e.name + u')', Substitute::Never, false, -1});
    }
    entries.insert(entries.end(), next_days.begin(), next_days.end());
}

// How many days each group with a substitute right loses to a weekend or to another holiday.
void count_lost_days(const std::vector<Entry>& entries, std::vector<Group>& groups)
{
    for (const Entry& e : entries) {
        if (e.group < 0) {
            continue;
        }
        const int dow = e.date.dayOfWeek();
        bool lost = dow == 7 || (dow == 6 && e.substitute == Substitute::WeekendOrHoliday);
        for (const Entry& other : entries) {
            if (lost) {
                break;
            }
            if (&other != &e && other.date == e.date && keeps_day_against(other, e)) {
                lost = true;
            }
        }
        if (lost) {
            ++groups[static_cast<size_t>(e.group)].lost;
        }
    }
}

// Earlier holidays pick their substitutes first; each takes the first weekday after it that is
// neither a holiday nor an earlier substitute. Saturdays are skipped: the decree's "first
// non-public-holiday" would allow one, but no substitute has ever been a Saturday.
void add_substitutes(int y, const std::vector<Group>& groups, std::vector<Entry>& entries, std::set<qint64>& taken)
{
    std::vector<const Group*> order;
    for (const Group& g : groups) {
        if (g.lost > 0) {
            order.push_back(&g);
        }
    }
    std::stable_sort(order.begin(), order.end(), [](const Group* a, const Group* b) { return a->last < b->last; });
    for (const Group* g : order) {
        QDate d = g->last;
        for (int i = 0; i < g->lost; ++i) {
            do {
                d = d.addDays(1);
            } while (is_weekend(d) || taken.contains(d.toJulianDay()));
            taken.insert(d.toJulianDay());
            // Substitutes of late-December holidays never reach January, so none leaves its year.
            if (d.year() == y) {
                entries.push_back({d, SUBSTITUTE_PREFIX + g->name + u')', Substitute::Never, false, -1});
            }
        }
    }
}

void sort_by_date(std::vector<Entry>& entries)
{
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.date < b.date; });
}

} // namespace

Calendar::Built Calendar::build(int y, const std::vector<OneOffDay>& extra) const
{
    std::vector<Group> groups;
    std::vector<Entry> entries = fixed_entries(y, groups);
    if (const auto it = lunar_.find(y); it != lunar_.end()) {
        add_lunar_entries(y, it->second, entries, groups);
    }
    for (const OneOffDay& d : extra) {
        if (d.date.year() == y) {
            entries.push_back({d.date, d.name, Substitute::Never, false, -1});
        }
    }
    // Dates stay in insertion order within a day: solar rules, lunar, one-off days.
    sort_by_date(entries);

    std::set<qint64> taken;
    for (const Entry& e : entries) {
        taken.insert(e.date.toJulianDay());
    }
    add_old_next_days(y, entries, taken);
    count_lost_days(entries, groups);
    add_substitutes(y, groups, entries, taken);
    sort_by_date(entries);

    Built b;
    b.table.year = y;
    b.table.holidays.reserve(entries.size());
    for (const Entry& e : entries) {
        b.table.holidays.push_back({e.date, e.name});
        b.days.set(static_cast<size_t>(e.date.dayOfYear() - 1));
    }
    return b;
}

namespace {

// The installed calendar is read on every date question, from the window thread and the
// reminder tick alike. Readers take the raw pointer without a lock; every calendar ever
// installed is kept alive for the run, so a reader never holds a dangling pointer. A run
// installs one calendar (tests a few), so nothing grows.
std::mutex install_mutex;
std::vector<std::shared_ptr<const Calendar>> install_keep;
std::shared_ptr<const Calendar> install_current;
std::atomic<const Calendar*> current_raw{nullptr};

// A thread counting with another calendar for a while (ScopedCalendar).
thread_local bool scoped_active = false;
thread_local std::shared_ptr<const Calendar> scoped_calendar;

const Calendar* current()
{
    if (scoped_active) {
        return scoped_calendar.get();
    }
    return current_raw.load(std::memory_order_acquire);
}

} // namespace

ScopedCalendar::ScopedCalendar(std::shared_ptr<const Calendar> calendar)
    : previous_(std::move(scoped_calendar))
    , previous_active_(scoped_active)
{
    scoped_calendar = std::move(calendar);
    scoped_active = true;
}

ScopedCalendar::~ScopedCalendar()
{
    scoped_calendar = std::move(previous_);
    scoped_active = previous_active_;
}

void install(std::shared_ptr<const Calendar> calendar)
{
    std::lock_guard lock(install_mutex);
    if (calendar) {
        install_keep.push_back(calendar);
    }
    install_current = std::move(calendar);
    current_raw.store(install_current.get(), std::memory_order_release);
}

std::shared_ptr<const Calendar> installed()
{
    if (scoped_active) {
        return scoped_calendar;
    }
    std::lock_guard lock(install_mutex);
    return install_current;
}

QStringList names_on(const QDate& d)
{
    const Calendar* c = current();
    return c ? c->names_on(d) : QStringList();
}

bool is_holiday(const QDate& d)
{
    const Calendar* c = current();
    return c && c->is_holiday(d);
}

} // namespace core::holidays
