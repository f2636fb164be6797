// The user's extra-holiday file 공휴일_추가.csv: read as the program starts, the calendar built
// with it over the shipped tables, the years it touches asked for their holidays and elections
// (a presidential term start moves every later election), the deadline arithmetic run across its
// days, and the report of the lines that were not taken.
// Measured over: src/core/calendar/holidays.cpp src/core/calendar/elections.cpp
#include <memory>
#include <set>

#include <QDir>

#include "core/calendar/dates.h"
#include "core/calendar/holidays.h"
#include "support.h"

namespace {

using namespace core::holidays;

struct Shipped
{
    std::map<int, LunarYear> lunar;
    std::vector<OneOffDay> one_off;
};

// The shipped tables, read once: the target is about the user's file.
const Shipped& shipped()
{
    static const Shipped tables = [] {
        const QDir dir(fuzz::data_dir() + QLatin1Char('/') + QString::fromUtf16(DATA_SUBDIR));
        Shipped t;
        t.lunar = read_lunar_file(dir.filePath(QString::fromUtf16(LUNAR_FILE)), false);
        for (auto& [y, row] : read_lunar_file(dir.filePath(QString::fromUtf16(LUNAR_COMPUTED_FILE)), true)) {
            t.lunar.try_emplace(y, row);
        }
        t.one_off = read_one_off_file(dir.filePath(QString::fromUtf16(ONE_OFF_FILE)));
        return t;
    }();
    return tables;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz::write_file(QString::fromUtf16(USER_EXTRA_FILE), fuzz::bytes(data, size));
    UserDays user = read_user_file(path);

    std::set<int> years;
    for (const OneOffDay& d : user.days) {
        years.insert(d.date.year());
    }
    for (const UserCommand& c : user.president_terms) {
        // The next two elections of the series follow from the new term.
        for (int y = c.date.year(); y <= std::min(c.date.year() + 11, 9999); ++y) {
            years.insert(y);
        }
    }
    for (const UserCommand& c : user.removed) {
        years.insert(c.date.year());
    }

    const auto calendar = std::make_shared<const Calendar>(shipped().lunar, shipped().one_off, user);
    for (int y : years) {
        calendar->year(y);
        calendar->election_days(y);
    }
    const ScopedCalendar counting(calendar);
    // The user's days alone: the shipped ones would build every year of the table for each input.
    for (const OneOffDay& d : user.days) {
        calendar->names_on(d.date);
        core::dates::roll_forward(d.date);
        core::dates::roll_backward(d.date);
        core::dates::after_business_days(d.date, 3);
    }
    for (const IgnoredLine& line : calendar->ignored_lines()) {
        describe(line);
    }
    ignored_report(path, calendar->ignored_lines());
    return 0;
}
