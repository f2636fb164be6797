// Deadline arithmetic by the Civil Act (first day not counted; a period ending on a Saturday
// or public holiday runs on to the next business day; backward periods move to the business
// day before), and the parsing and display of dates.
#pragma once

#include <optional>

#include <QDate>
#include <QString>

namespace core::dates {

// The texts of parse_date's errors; %1 is the typed text after trimming and separator changes.
inline constexpr const char16_t* DATE_FORMAT_ERROR = u"날짜 형식이 올바르지 않습니다: %1 (예: 2026-09-28)";
inline constexpr const char16_t* DATE_NOT_NUMBER_ERROR = u"날짜에 숫자가 아닌 부분이 있습니다: %1 (예: 2026-09-28)";
inline constexpr const char16_t* DATE_YEAR_ERROR = u"연도가 올바르지 않습니다: %1 (1년부터 9999년까지)";
// A month or day that no calendar has; every place that refuses a typed date says it so.
inline constexpr const char16_t* DATE_MONTH_ERROR = u"없는 날짜입니다: %1 (월은 1월부터 12월까지)";
// %1 the text, %2 year, %3 month, %4 the last day of that month.
inline constexpr const char16_t* DATE_DAY_ERROR = u"없는 날짜입니다: %1 (%2년 %3월은 %4일까지)";

// Weekday letters of fmt, Monday first.
inline constexpr const char16_t* WEEKDAY_LETTERS = u"월화수목금토일";

// Holiday name(s) of a date, several joined with ", "; empty when none. Every function here
// works without an installed calendar, with only weekends as non-business days.
QString holiday_name(const QDate& d);
bool is_business_day(const QDate& d);
QDate roll_forward(const QDate& d);
QDate roll_backward(const QDate& d);
QDate add_months(const QDate& d, int k);
QDate after_days(const QDate& base, int n);
QDate before_days(const QDate& base, int n);
QDate after_months(const QDate& base, int n);
QDate before_months(const QDate& base, int n);
// Periods counted in business days ("5일(공휴일 및 토요일은 제외한다)"): only days that are neither a
// Saturday, a Sunday nor a holiday are counted, the base day itself never. after_business_days
// gives the n-th such day after the base (the base itself for n = 0); before_business_days the
// n-th such day before it (for n = 0 the base or the business day before it, as before_days).
QDate after_business_days(const QDate& base, int n);
QDate before_business_days(const QDate& base, int n);

// Why a day is not a business day: the holiday name(s) as holiday_name gives them, else
// "토요일" or "일요일"; empty for a business day.
QString non_business_reason(const QDate& d);

// Parses what the user typed (2026-09-28, 2026.9.28, 26/9/28, "2026.09.28."). Empty text gives
// absent. Throws Error(Input) with a Korean text otherwise.
std::optional<QDate> parse_date(const QString& text);

// Stored and file texts are read strictly: a whole text in exactly the form YYYY-MM-DD (or
// YYYY-MM), ASCII digits only, with nothing before or after it, not even a blank or a line end.
struct IsoParts
{
    int year = 0;
    int month = 0;
    int day = 0; // 0 for a month text
};
// The numbers of a text of exactly the form YYYY-MM-DD; absent for any other text. The date
// itself is not checked (2026-02-30 gives its three numbers).
std::optional<IsoParts> iso_parts(const QString& text);
// A text that is exactly a date of the calendar in the form YYYY-MM-DD; absent otherwise.
std::optional<QDate> strict_iso(const QString& text);
// The first day of a text that is exactly a month YYYY-MM (01 to 12); absent otherwise.
std::optional<QDate> strict_month(const QString& text);

// "2026-09-28(월)"; empty text for an absent date.
QString fmt(const std::optional<QDate>& d);
// "2026-09-28"; empty text for an absent date.
QString iso(const std::optional<QDate>& d);

// True for a valid date from 1 January of year 1 to 31 December 9999: the dates four-digit years
// write, and so the only ones the program can show, store or be typed. A deadline counted beyond
// them is not a date the user can act on.
bool in_calendar(const QDate& d);

QDate quarter_end(const QDate& d);
QDate month_end(const QDate& d);
// The earliest date of that year holding a holiday of exactly that name.
std::optional<QDate> holiday_date(int year, const QString& name);

} // namespace core::dates
