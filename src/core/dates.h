// Deadline arithmetic by the Civil Act (first day not counted; a period ending on a Saturday
// or public holiday runs on to the next business day; backward periods move to the business
// day before), and the parsing and display of dates.
#pragma once

#include <optional>

#include <QDate>
#include <QString>

namespace core::dates {

// Holiday name(s) of a date, several joined with ", "; empty when none.
QString holiday_name(const QDate& d);
bool is_business_day(const QDate& d);
QDate roll_forward(const QDate& d);
QDate roll_backward(const QDate& d);
QDate add_months(const QDate& d, int k);
QDate after_days(const QDate& base, int n);
QDate before_days(const QDate& base, int n);
QDate after_months(const QDate& base, int n);
QDate before_months(const QDate& base, int n);

// Why a day is not a business day: "토요일", "일요일" or the holiday name(s); empty otherwise.
QString non_business_reason(const QDate& d);

// Parses what the user typed (2026-09-28, 2026.9.28, 26/9/28, "2026.09.28."). Empty text gives
// absent. Throws Error(Input) with a Korean text otherwise.
std::optional<QDate> parse_date(const QString& text);

// "2026-09-28(월)"; empty text for an absent date.
QString fmt(const std::optional<QDate>& d);
QString iso(const std::optional<QDate>& d);

QDate quarter_end(const QDate& d);
QDate month_end(const QDate& d);
// The earliest date of that year holding a holiday of exactly that name.
std::optional<QDate> holiday_date(int year, const QString& name);

} // namespace core::dates
