// The Korean public-holiday calendar: statutory holidays by their periods, the lunar festivals
// from the shipped KASI table, substitute holidays by the rules in force in each year, and the
// one-off days (elections, temporary holidays) from a data file a user can extend.
#pragma once

#include <memory>
#include <vector>

#include <QDate>
#include <QString>
#include <QStringList>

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

class Calendar
{
public:
    // Reads the tables from `data_dir` (the shipped data folder) and, when present, the user's
    // extra one-off days from `user_dir`. Throws Error(Io/Format) when the shipped tables are
    // missing or malformed.
    static std::shared_ptr<const Calendar> from_files(const QString& data_dir, const QString& user_dir = {});

    virtual ~Calendar() = default;

    // All public holidays of a year in date order; computed once per year and cached (thread-safe).
    virtual const YearTable& year(int y) const = 0;
    // True when lunar dates of that year come from a computed table rather than KASI data.
    virtual bool lunar_is_computed(int y) const = 0;
    // True when the year is outside the lunar table (lunar holidays then missing).
    virtual bool lunar_missing(int y) const = 0;
};

// The calendar the date functions use. Without one installed, no day is a holiday.
void install(std::shared_ptr<const Calendar> calendar);
std::shared_ptr<const Calendar> installed();

// All names a date holds (empty when it is no holiday).
QStringList names_on(const QDate& d);
bool is_holiday(const QDate& d);

} // namespace core::holidays
