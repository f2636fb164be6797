// The Korean public-holiday calendar: statutory holidays by their periods, the lunar festivals
// from the shipped KASI table, substitute holidays by the rules in force in each year, and the
// one-off days (elections, temporary holidays) from a data file a user can extend.
#pragma once

#include <array>
#include <atomic>
#include <bitset>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <QDate>
#include <QString>
#include <QStringList>

#include "core/calendar/dates.h"

namespace core::holidays {

struct Holiday
{
    QDate date;
    QString name; // official Korean name, e.g. "설날", "대체공휴일(추석)"

    bool operator==(const Holiday&) const = default;
};

// One year's holidays. A date holding two holidays has two entries.
struct YearTable
{
    int year = 0;
    std::vector<Holiday> holidays; // in date order; same-date entries in a fixed order
};

// Solar dates of lunar 1/1, 4/8 and 8/15 of one year.
struct LunarYear
{
    QDate seollal;
    QDate buddha;
    QDate chuseok;
    bool computed = false; // from a calculation, not from KASI's published tables

    bool operator==(const LunarYear&) const = default;
};

// A day declared once (an election, a temporary holiday); `kind` is free text for people.
struct OneOffDay
{
    QDate date;
    QString name;
    QString kind;

    bool operator==(const OneOffDay&) const = default;
};

// A line of the user's extra file that was not taken, and why; line 0 stands for the whole file.
struct IgnoredLine
{
    int line = 0;
    QString text;
    QString reason;

    bool operator==(const IgnoredLine&) const = default;
};

// A line of the user's extra file that changes the computed days rather than adding one.
struct UserCommand
{
    QDate date;
    int line = 0;
    QString text;
};

// What the user's extra file says.
struct UserDays
{
    std::vector<OneOffDay> days; // days to add (temporary holidays, early elections)
    std::vector<UserCommand> president_terms; // a presidential term starting early on that day
    std::vector<UserCommand> removed; // a computed election day that is not held
    std::vector<IgnoredLine> ignored;
};

// Why a line of the user's extra file was not taken (IgnoredLine::reason).
// clang-format off
inline constexpr const char16_t* USER_UNREADABLE = u"파일을 읽을 수 없습니다.";
inline constexpr const char16_t* USER_UTF16 = u"UTF-16으로 저장된 파일입니다. UTF-8로 저장해주세요.";
inline constexpr const char16_t* USER_NOT_TEXT = u"글자(텍스트) 파일이 아닙니다. UTF-8로 저장한 CSV 파일이어야 합니다.";
inline constexpr const char16_t* USER_NOT_UTF8 = u"UTF-8이 아닌 글자가 있습니다. 엑셀에서는 'CSV UTF-8(쉼표로 분리)'로 저장해주세요.";
inline constexpr const char16_t* USER_NOT_COMMA = u"칸이 쉼표(,)로 나뉘어 있지 않습니다 (세미콜론·탭은 안 됩니다).";
inline constexpr const char16_t* USER_NOT_TWO_FIELDS = u"\"날짜,이름\" 두 칸이 아닙니다.";
inline constexpr const char16_t* USER_DATE_FORM = u"날짜는 YYYY-MM-DD로 적어주세요: %1 (예: 2026-03-12)";
inline constexpr const char16_t* USER_NO_MONTH = dates::DATE_MONTH_ERROR;
inline constexpr const char16_t* USER_NO_DAY = dates::DATE_DAY_ERROR;
inline constexpr const char16_t* USER_NO_NAME = u"공휴일 이름이 비어 있습니다.";
inline constexpr const char16_t* USER_TERM_TOO_EARLY = u"대통령 임기 시작일은 %1 뒤의 날짜여야 합니다 (그때까지의 선거일은 공휴일 표에 있습니다).";
inline constexpr const char16_t* USER_NOTHING_TO_REMOVE = u"그날은 계산된 선거일이 아니어서 지울 것이 없습니다.";
// clang-format on

// File names inside DATA_DIR/공휴일 and USER_DIR.
inline constexpr const char16_t* DATA_SUBDIR = u"공휴일";
inline constexpr const char16_t* LUNAR_FILE = u"lunar_festivals.csv";
inline constexpr const char16_t* LUNAR_COMPUTED_FILE = u"lunar_festivals_2051_2100_computed.csv";
inline constexpr const char16_t* ONE_OFF_FILE = u"one_off_days.csv";
inline constexpr const char16_t* USER_EXTRA_FILE = u"공휴일_추가.csv";

// The words of the third column of the user's file that make a line a command (spaces ignored).
inline constexpr const char16_t* KIND_TERM_START = u"대통령 임기 시작";
inline constexpr const char16_t* KIND_REMOVE = u"삭제";

class Calendar
{
public:
    // Reads the tables from `data_dir` (the shipped data folder) and, when present, the user's
    // extra file from `user_dir`. Throws Error(Io/Format) when the shipped tables are missing or
    // malformed; the lines of the user's file that cannot be taken are left out and listed by
    // ignored_lines().
    static std::shared_ptr<const Calendar> from_files(const QString& data_dir, const QString& user_dir = {});
    // The same with the user's extra days read from `user_file` (any name; none when empty or
    // missing): what a calendar with that file in USER_DIR would be.
    static std::shared_ptr<const Calendar> from_files_with(const QString& data_dir, const QString& user_file);

    // A calendar that holds exactly `years` (year to its holidays in date order) in those years
    // and asks `rest` (may be null: no holidays) about every other year: a holiday set as it was
    // recorded, for comparing deadlines with it.
    static std::shared_ptr<const Calendar> recorded(std::map<int, std::vector<Holiday>> years,
                                                    std::shared_ptr<const Calendar> rest);

    // Builds from tables already read; `lunar` may have gaps (those years lack lunar holidays).
    // The election days of terms ending after the last year of `one_off` are computed.
    Calendar(std::map<int, LunarYear> lunar, std::vector<OneOffDay> one_off, UserDays user = {});
    ~Calendar();
    Calendar(const Calendar&) = delete;
    Calendar& operator=(const Calendar&) = delete;

    // All public holidays of a year in date order; computed once per year and cached (thread-safe).
    const YearTable& year(int y) const;
    // True when lunar dates of that year come from a computed table rather than KASI data.
    bool lunar_is_computed(int y) const;
    // True when the year is outside the lunar table (lunar holidays then missing).
    bool lunar_missing(int y) const;

    // Cheap look-ups for the deadline arithmetic, which asks about thousands of days per refresh.
    bool is_holiday(const QDate& d) const;
    QStringList names_on(const QDate& d) const;

    // The one-off days of the tables (shipped, then the user's days the shipped table does not
    // hold already), in date order.
    const std::vector<OneOffDay>& one_off_days() const
    {
        return one_off_;
    }

    // The computed election days of a year, after the user's removals.
    std::vector<Holiday> election_days(int y) const;

    // The lines of the user's file that were not taken, in line order.
    const std::vector<IgnoredLine>& ignored_lines() const
    {
        return ignored_;
    }
    // The user's file it was read from (empty when none was read).
    const QString& user_file() const
    {
        return user_file_;
    }

private:
    struct Built
    {
        YearTable table;
        std::bitset<366> days; // bit (day of year - 1) set when the day is a holiday
    };
    const Built& built(int y) const;
    Built make(int y) const;
    // The statutory holidays of a year with `extra` days beside them (one-off, election or the
    // user's days: never substitutes themselves, but another holiday for the others' substitutes).
    Built build(int y, const std::vector<OneOffDay>& extra) const;
    // The election days the law fixes for the year, before the user's removals.
    std::vector<Holiday> computed_elections(int y) const;

    // Years in this range are reached without a lock once built; others go through the map.
    static constexpr int FAST_FIRST = 1900;
    static constexpr int FAST_LAST = 2199;

    std::map<int, LunarYear> lunar_;
    std::vector<OneOffDay> shipped_; // the shipped one-off table, in date order
    std::vector<OneOffDay> user_days_; // in date order, none on a day of the shipped table
    std::vector<OneOffDay> one_off_; // both, in date order
    std::vector<QDate> president_terms_;
    std::vector<QDate> removed_;
    std::vector<IgnoredLine> ignored_;
    QString user_file_;
    std::map<int, std::vector<Holiday>> recorded_; // a recorded calendar's years
    std::shared_ptr<const Calendar> rest_; // a recorded calendar's other years (none: no holidays)
    bool is_recorded_ = false;
    int table_last_year_ = 0; // elections are computed for later years only
    mutable std::mutex mutex_;
    mutable std::map<int, std::unique_ptr<const Built>> cache_;
    mutable std::array<std::atomic<const Built*>, FAST_LAST - FAST_FIRST + 1> fast_{};
};

// Reads the shipped `date,name[,kind]` table (a first line starting with "date" is a header); any
// bad line throws Error(Format).
std::vector<OneOffDay> read_one_off_file(const QString& path);
// Reads the user's extra file: `date,name[,kind]` lines, a kind KIND_TERM_START or KIND_REMOVE
// making the line a command. Never throws: what cannot be taken is listed in `ignored`.
UserDays read_user_file(const QString& path);

// One ignored line for people: "3번째 줄 「…」: reason", or "파일 전체: reason".
QString describe(const IgnoredLine& line);
// The message shown once at start when lines of the user's file were not taken; empty when none.
QString ignored_report(const QString& path, const std::vector<IgnoredLine>& lines);
// Reads `year,seollal,buddha,chuseok`; throws Error(Io/Format).
std::map<int, LunarYear> read_lunar_file(const QString& path, bool computed);

// The calendar the date functions use. Without one installed, no day is a holiday.
void install(std::shared_ptr<const Calendar> calendar);
std::shared_ptr<const Calendar> installed();

// While it lives, the date functions of the current thread count with `calendar` (null: weekends
// only) instead of the installed one; other threads are not touched. Nests.
class ScopedCalendar
{
public:
    explicit ScopedCalendar(std::shared_ptr<const Calendar> calendar);
    ~ScopedCalendar();
    ScopedCalendar(const ScopedCalendar&) = delete;
    ScopedCalendar& operator=(const ScopedCalendar&) = delete;

private:
    std::shared_ptr<const Calendar> previous_;
    bool previous_active_ = false;
};

// All names a date holds (empty when it is no holiday).
QStringList names_on(const QDate& d);
bool is_holiday(const QDate& d);

} // namespace core::holidays
