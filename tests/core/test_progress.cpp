// Progress rates and the lag judgement:
// - months, month-end keys and the ordering of day and month keys;
// - month values: daily entries against month-end entries, past against future keys;
// - evaluate on the January–March example, the open month's note, the monthly exemption at
//   100 %, a flat plan, streaks across a month without actual, text values;
// - check_today inside, after and before the month list; latest and last_entry;
// - typed values, month saves and pasted plans, keeping what the program does not know;
// - the works the daily popup offers (59 and 61 days after completion), what its rows start
//   with, and the month the progress view selects;
// - the texts of the table, the popup, the procedure panel and the registered duties.
#include <QtTest>

#include "core/base/error.h"
#include "core/progress/progress.h"
#include "support/records.h"

using namespace core;
using namespace Qt::StringLiterals;
using namespace core::progress;

Q_DECLARE_METATYPE(core::progress::PopupPrefill)

using support::day;

namespace {

Json json(const char* text)
{
    return Json::parse(text);
}

bool near(const std::optional<double>& v, double expected)
{
    return v && std::abs(*v - expected) < 1e-9;
}

// The example of the guideline's lag rule: end-of-month entries for January to March 2026.
const char* EXAMPLE = R"({"2026-01-31": {"plan": 10, "actual": 9},
                          "2026-02-28": {"plan": 20, "actual": 19.5},
                          "2026-03-31": {"plan": 30, "actual": 19}})";

const QStringList Q1 = {QStringLiteral("2026-01"), QStringLiteral("2026-02"), QStringLiteral("2026-03")};

Error::Kind kind_of(const std::function<void()>& f, QString* text = nullptr)
{
    try {
        f();
    } catch (const Error& e) {
        if (text) {
            *text = e.text();
        }
        return e.kind();
    }
    return static_cast<Error::Kind>(-1);
}

} // namespace

class TestProgress : public QObject
{
    Q_OBJECT

private slots:
    void months_data();
    void months();
    void month_end_key_data();
    void month_end_key();
    void keys_with_a_line_end_are_no_keys();
    void key_ordering();

    void month_values_daily_vs_month_end();
    void month_key_wins_once_month_is_over();
    void text_and_broken_values();

    void worked_example();
    void monthly_ratio_rules();
    void open_month_note();
    void streak_across_month_without_actual();
    void check_today();
    void latest_and_last_entry();

    void parse_rate_data();
    void parse_rate();
    void set_entry_keeps_unknown_members();
    void save_month();
    void paste_plan();
    void paste_plan_refusals_data();
    void paste_plan_refusals();
    void work_data_on_site();

    void view_months_data();
    void view_months();
    void active_works_data();
    void active_works();
    void unreadable_work_date();
    void popup_labels();
    void popup_prefill_data();
    void popup_prefill();
    void default_month_data();
    void default_month();

    void judgement_texts();
    void popup_verdicts();
    void procedure_panel_lagging();
    void procedure_panel_normal();
    void procedure_duties();
    void number_forms();
};

void TestProgress::months_data()
{
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<QStringList>("expected");
    // clang-format off
    QTest::newRow("same month")          << day("2026-03-05") << day("2026-03-20") << QStringList{u"2026-03"_s};
    QTest::newRow("across the new year") << day("2025-11-30") << day("2026-02-01") << QStringList{u"2025-11"_s, u"2025-12"_s, u"2026-01"_s, u"2026-02"_s};
    QTest::newRow("end earlier day")     << day("2026-03-20") << day("2026-03-05") << QStringList{u"2026-03"_s};
    QTest::newRow("end month earlier")   << day("2026-03-01") << day("2026-02-28") << QStringList{};
    QTest::newRow("invalid end")         << day("2026-03-01") << QDate()         << QStringList{};
    // clang-format on
}

void TestProgress::months()
{
    QFETCH(QDate, start);
    QFETCH(QDate, end);
    QFETCH(QStringList, expected);
    QCOMPARE(progress::months(start, end), expected);
}

void TestProgress::month_end_key_data()
{
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("expected");
    // clang-format off
    QTest::newRow("leap february")  << "2024-02" << "2024-02-29";
    QTest::newRow("plain february") << "2026-02" << "2026-02-28";
    QTest::newRow("december")       << "2026-12" << "2026-12-31";
    QTest::newRow("thirty days")    << "2026-04" << "2026-04-30";
    QTest::newRow("month 13")       << "2026-13" << "";
    QTest::newRow("day key")        << "2026-04-01" << "";
    QTest::newRow("line end")       << "2026-03\n"  << "";
    QTest::newRow("blank after")    << "2026-03 "   << "";
    QTest::newRow("blank before")   << " 2026-03"   << "";
    // clang-format on
}

void TestProgress::month_end_key()
{
    QFETCH(QString, month);
    QFETCH(QString, expected);
    QCOMPARE(progress::month_end_key(month), expected);
}

void TestProgress::keys_with_a_line_end_are_no_keys()
{
    // A stored key is a day or a month as a whole text; "2026-03\n" is neither.
    const Json data = json(R"({"2026-03\n": {"plan": 50, "actual": 50}, "2026-02-28\n": {"plan": 40},
                               "2026-01-31": {"plan": 10, "actual": 9}})");
    QCOMPARE(last_entry(data).first, std::optional<QString>(u"2026-01-31"_s));
}

void TestProgress::key_ordering()
{
    // A month key stands for the end of its month: after the 31st, before the next 1st.
    QVERIFY(sort_form(QStringLiteral("2026-03")) > sort_form(QStringLiteral("2026-03-31")));
    QVERIFY(sort_form(QStringLiteral("2026-03")) < sort_form(QStringLiteral("2026-04-01")));
    QVERIFY(sort_form(QStringLiteral("memo")).isEmpty());
    QVERIFY(sort_form(QStringLiteral("2026-02-30")).isEmpty());

    const Json data = json(R"({"2026-04-01": {"plan": 3}, "2026-03": {"plan": 2}, "2026-03-31": {"plan": 1},
                               "note": "kept but never read"})");
    const auto [key, entry] = last_entry(data);
    QCOMPARE(key, std::optional<QString>(QStringLiteral("2026-04-01")));
    QCOMPARE(entry.plan, std::optional<double>(3));
}

void TestProgress::month_values_daily_vs_month_end()
{
    const Json data = json(R"({"2026-04-30": {"plan": 45}, "2026-04-10": {"plan": 40}})");
    // While April runs, the plan pasted for its end does not replace the day's plan.
    QCOMPARE(month_values(data, day("2026-04-20")).at(QStringLiteral("2026-04")).plan, std::optional<double>(40));
    QCOMPARE(month_values(data, day("2026-05-01")).at(QStringLiteral("2026-04")).plan, std::optional<double>(45));
    // A month with only a future key takes it.
    QCOMPARE(month_values(data, day("2026-04-05")).at(QStringLiteral("2026-04")).plan, std::optional<double>(45));

    // Plan and actual are picked separately: the actual of the 10th survives a plan-only month end.
    const Json both = json(R"({"2026-04-10": {"plan": 40, "actual": 38}, "2026-04-30": {"plan": 45}})");
    const MonthValue after = month_values(both, day("2026-05-02")).at(QStringLiteral("2026-04"));
    QCOMPARE(after.plan, std::optional<double>(45));
    QCOMPARE(after.actual, std::optional<double>(38));
}

void TestProgress::month_key_wins_once_month_is_over()
{
    const Json data = json(R"({"2026-03": {"plan": 50, "actual": 48}, "2026-03-20": {"plan": 44, "actual": 41}})");
    const MonthValue during = month_values(data, day("2026-03-25")).at(QStringLiteral("2026-03"));
    QCOMPARE(during.plan, std::optional<double>(44));
    const MonthValue after = month_values(data, day("2026-04-02")).at(QStringLiteral("2026-03"));
    QCOMPARE(after.plan, std::optional<double>(50));
    QCOMPARE(after.actual, std::optional<double>(48));
}

void TestProgress::text_and_broken_values()
{
    const Json data = json(R"({"2026-01-31": {"plan": " 12.5 ", "actual": "abc"},
                               "2026-02-28": {"plan": "", "actual": null},
                               "2026-03-31": "not an entry"})");
    const std::map<QString, MonthValue> v = month_values(data, day("2026-06-01"));
    QCOMPARE(v.at(QStringLiteral("2026-01")).plan, std::optional<double>(12.5));
    QVERIFY(!v.at(QStringLiteral("2026-01")).actual);
    QVERIFY(!v.at(QStringLiteral("2026-02")).plan);
    QVERIFY(!v.at(QStringLiteral("2026-03")).plan);
    QVERIFY(!read_number(Json(true)));
    QVERIFY(!read_number(Json("nan")));
}

void TestProgress::worked_example()
{
    const std::vector<MonthJudgement> rows = evaluate(json(EXAMPLE), Q1, day("2026-05-10"));
    QCOMPARE(rows.size(), std::size_t(3));

    const MonthJudgement& jan = rows[0];
    QCOMPARE(jan.month, QStringLiteral("2026-01"));
    QVERIFY(near(jan.month_plan, 10));
    QVERIFY(near(jan.month_actual, 9));
    QVERIFY(near(jan.cum_ratio, 90.0));
    QVERIFY(near(jan.mon_ratio, 90.0));
    QVERIFY(near(jan.gap, 1.0));
    QVERIFY(jan.slow);
    QCOMPARE(jan.reasons,
             QStringList({QStringLiteral("누계 실적이 계획의 90.0% (5% 이상 지연)"),
                          QStringLiteral("월간 실적이 계획의 90.0% (10% 이상 지연)")}));
    QCOMPARE(jan.streak, 1);
    QVERIFY(!jan.gap_flag);

    const MonthJudgement& feb = rows[1];
    QVERIFY(near(feb.cum_ratio, 97.5));
    QVERIFY(near(feb.mon_ratio, 105.0));
    QVERIFY(!feb.slow);
    QVERIFY(feb.reasons.isEmpty());
    QCOMPARE(feb.streak, 0);

    const MonthJudgement& mar = rows[2];
    QVERIFY(near(mar.cum_ratio, 19.0 / 30.0 * 100));
    QVERIFY(near(mar.mon_ratio, -5.0));
    QVERIFY(near(mar.gap, 11.0));
    QVERIFY(mar.slow);
    QCOMPARE(mar.reasons,
             QStringList({QStringLiteral("누계 실적이 계획의 63.3% (5% 이상 지연)"),
                          QStringLiteral("월간 실적이 계획의 -5.0% (10% 이상 지연)")}));
    QCOMPARE(mar.streak, 1);
    QVERIFY(mar.gap_flag);
    QVERIFY(mar.notes.isEmpty());
}

void TestProgress::monthly_ratio_rules()
{
    // Ahead of the cumulative plan: a slow month is not held against the work.
    const Json ahead = json(R"({"2026-01-31": {"plan": 10, "actual": 15}, "2026-02-28": {"plan": 20, "actual": 20}})");
    const std::vector<MonthJudgement> a = evaluate(ahead, Q1.mid(0, 2), day("2026-06-01"));
    QVERIFY(near(a[1].mon_ratio, 50.0));
    QVERIFY(near(a[1].cum_ratio, 100.0));
    QVERIFY(!a[1].slow);

    // A flat plan gives no monthly ratio at all.
    const Json flat = json(R"({"2026-01-31": {"plan": 10, "actual": 10}, "2026-02-28": {"plan": 10, "actual": 9.8}})");
    const std::vector<MonthJudgement> f = evaluate(flat, Q1.mid(0, 2), day("2026-06-01"));
    QVERIFY(near(f[1].month_plan, 0));
    QVERIFY(!f[1].mon_ratio);
    QVERIFY(!f[1].slow);

    // Exactly at the limits counts as lagging; just above does not.
    const Json edge = json(R"({"2026-01-31": {"plan": 20, "actual": 19}, "2026-02-28": {"plan": 40, "actual": 38.2}})");
    const std::vector<MonthJudgement> e = evaluate(edge, Q1.mid(0, 2), day("2026-06-01"));
    QVERIFY(near(e[0].cum_ratio, 95.0));
    QVERIFY(e[0].slow);
    QCOMPARE(e[0].reasons.size(), 1);
    QVERIFY(near(e[1].cum_ratio, 95.5));
    QVERIFY(!e[1].slow);

    // A zero plan gives no cumulative ratio, and a month without a plan leaves the next one
    // without a monthly plan.
    const Json gaps = json(R"({"2026-01-31": {"plan": 0, "actual": 0}, "2026-03-31": {"plan": 30, "actual": 20}})");
    const std::vector<MonthJudgement> g = evaluate(gaps, Q1, day("2026-06-01"));
    QVERIFY(!g[0].cum_ratio);
    QVERIFY(!g[0].slow);
    QVERIFY(!g[1].plan && !g[1].month_plan);
    QVERIFY(!g[2].month_plan && !g[2].mon_ratio);
    QVERIFY(g[2].slow);
}

void TestProgress::open_month_note()
{
    // Cumulative 98 %, monthly 80 %: provisional on the 15th, lagging on the month's last day.
    const Json data = json(R"({"2026-03-31": {"plan": 40, "actual": 40}, "2026-04-15": {"plan": 50, "actual": 49}})");
    const QStringList list = {QStringLiteral("2026-03"), QStringLiteral("2026-04")};

    const MonthJudgement mid = evaluate(data, list, day("2026-04-15")).back();
    QVERIFY(near(mid.mon_ratio, 90.0));
    QVERIFY(!mid.slow);
    QCOMPARE(mid.streak, 0);
    QCOMPARE(mid.notes, QStringList{QStringLiteral("월간 실적이 계획의 90.0% (10% 이상 지연) — 월말에 확정")});

    const Json eighty = json(R"({"2026-03-31": {"plan": 40, "actual": 40}, "2026-04-15": {"plan": 50, "actual": 48}})");
    const MonthJudgement m15 = evaluate(eighty, list, day("2026-04-15")).back();
    QVERIFY(near(m15.cum_ratio, 96.0));
    QVERIFY(!m15.slow);
    QVERIFY(m15.notes.constFirst().endsWith(QStringLiteral("— 월말에 확정")));

    const MonthJudgement last_day = evaluate(eighty, list, day("2026-04-30")).back();
    QVERIFY(last_day.slow);
    QVERIFY(last_day.notes.isEmpty());
    QCOMPARE(last_day.reasons, QStringList{QStringLiteral("월간 실적이 계획의 80.0% (10% 이상 지연)")});
}

void TestProgress::streak_across_month_without_actual()
{
    const Json data = json(R"({"2026-01-31": {"plan": 10, "actual": 5},
                               "2026-02-28": {"plan": 20, "actual": 10},
                               "2026-03-31": {"plan": 30},
                               "2026-04-30": {"plan": 40, "actual": 20}})");
    const QStringList list
        = {QStringLiteral("2026-01"), QStringLiteral("2026-02"), QStringLiteral("2026-03"), QStringLiteral("2026-04")};
    const std::vector<MonthJudgement> rows = evaluate(data, list, day("2026-06-01"));
    QList<int> streaks;
    for (const MonthJudgement& j : rows) {
        streaks << j.streak;
    }
    QCOMPARE(streaks, QList<int>({1, 2, 0, 1}));
    QVERIFY(!rows[2].slow);
    // April follows a month without actual: no monthly actual, only the cumulative reason.
    QVERIFY(!rows[3].month_actual);
    QCOMPARE(rows[3].reasons.size(), 1);
}

void TestProgress::check_today()
{
    const Json data = json(EXAMPLE);
    // Inside the list: the day's month, as if the values had been typed that day.
    const MonthJudgement feb = progress::check_today(data, Q1, day("2026-02-10"), 18, 15);
    QCOMPARE(feb.month, QStringLiteral("2026-02"));
    QCOMPARE(feb.plan, std::optional<double>(18));
    QVERIFY(feb.slow);
    QVERIFY(data.find("2026-02-10") == data.end()); // the data itself is untouched

    // After the list: its last month's row.
    QCOMPARE(progress::check_today(data, Q1, day("2026-05-02"), 50, 50).month, QStringLiteral("2026-03"));

    // Before the list: the day's month alone, measured from zero.
    const MonthJudgement before = progress::check_today(data, Q1, day("2025-12-15"), 4, 2);
    QCOMPARE(before.month, QStringLiteral("2025-12"));
    QVERIFY(near(before.month_plan, 4));
    QVERIFY(near(before.cum_ratio, 50));
}

void TestProgress::latest_and_last_entry()
{
    const std::vector<MonthJudgement> rows = evaluate(
        json(R"({"2026-01-31": {"plan": 10, "actual": 10}, "2026-02-28": {"plan": 20}})"), Q1, day("2026-06-01"));
    const std::optional<MonthJudgement> last = latest(rows);
    QVERIFY(last);
    QCOMPARE(last->month, QStringLiteral("2026-01"));
    QVERIFY(!latest(evaluate(Json::object(), Q1, day("2026-06-01"))));

    const auto [none_key, none_entry] = last_entry(Json::object());
    QVERIFY(!none_key);
    QVERIFY(none_entry.empty());

    // Up to today: a month key of the running month is still in the future.
    const Json data = json(R"({"2026-04-10": {"actual": 30}, "2026-04": {"actual": 35}, "2026-04-22": {"plan": 1}})");
    const auto [key, entry] = last_entry_until(data, day("2026-04-20"));
    QCOMPARE(key, std::optional<QString>(QStringLiteral("2026-04-10")));
    QCOMPARE(entry.actual, std::optional<double>(30));
}

void TestProgress::parse_rate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("message");
    // clang-format off
    QTest::newRow("percent sign")   << " 35.5% " << true  << 35.5 << "";
    QTest::newRow("spaced percent") << "35 %"    << true  << 35.0 << "";
    QTest::newRow("zero")           << "0"       << true  << 0.0  << "";
    QTest::newRow("hundred")        << "100"     << true  << 100.0 << "";
    QTest::newRow("above")          << "101"     << false << 0.0  << RANGE_MSG;
    QTest::newRow("negative")       << "-0.5"    << false << 0.0  << RANGE_MSG;
    QTest::newRow("word")           << "삼십%"    << false << 0.0  << NOT_A_NUMBER_MSG.arg(QStringLiteral("삼십"));
    QTest::newRow("comma decimal")  << "35,5"    << false << 0.0  << NOT_A_NUMBER_MSG.arg(QStringLiteral("35,5"));
    QTest::newRow("infinity")       << "inf"     << false << 0.0  << NOT_A_NUMBER_MSG.arg(QStringLiteral("inf"));
    // clang-format on
}

void TestProgress::parse_rate()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, value);
    QFETCH(QString, message);
    if (ok) {
        QCOMPARE(progress::parse_rate(text), std::optional<double>(value));
        return;
    }
    QString got;
    QCOMPARE(kind_of([&] { progress::parse_rate(text); }, &got), Error::Kind::Input);
    QCOMPARE(got, message);
}

void TestProgress::set_entry_keeps_unknown_members()
{
    Json data = json(R"({"2026-04-10": {"plan": 40, "actual": 38, "by": "kim"}, "x-note": [1, 2]})");
    set_entry(data, QStringLiteral("2026-04-10"), {std::nullopt, 39.5});
    QCOMPARE(data["2026-04-10"], json(R"({"actual": 39.5, "by": "kim"})"));
    QVERIFY(data["2026-04-10"]["actual"].is_number_float());
    set_entry(data, QStringLiteral("2026-04-11"), {35.0, 33.0});
    QCOMPARE(data["2026-04-11"].dump(), std::string(R"({"plan":35.0,"actual":33.0})"));
    set_entry(data, QStringLiteral("2026-04-11"), {});
    QVERIFY(data.find("2026-04-11") == data.end());
    QCOMPARE(data["x-note"], json("[1, 2]"));
}

void TestProgress::save_month()
{
    Json data = json(R"({"2026-03": {"plan": 30}, "2026-03-10": {"plan": 25, "actual": 20},
                         "2026-03-31": {"plan": 31, "src": "paste"}, "2026-04-02": {"actual": 40}, "misc": 1})");
    progress::save_month(data, QStringLiteral("2026-03"), {std::nullopt, 29.0});
    QVERIFY(data.find("2026-03") == data.end());
    QCOMPARE(data["2026-03-31"], json(R"({"actual": 29.0, "src": "paste"})"));
    QCOMPARE(data["2026-03-10"], json(R"({"plan": 25, "actual": 20})"));

    // Clearing both fields removes the whole month, daily entries too, and nothing else.
    progress::save_month(data, QStringLiteral("2026-03"), {});
    QCOMPARE(data, json(R"({"2026-04-02": {"actual": 40}, "misc": 1})"));
}

void TestProgress::paste_plan()
{
    const QStringList ten = progress::months(day("2026-01-01"), day("2026-10-31"));
    Json data = json(R"({"2026-01": {"plan": 1, "actual": 0.5, "memo": "old"}, "2026-01-31": {"actual": 0.7},
                         "2026-02-28": {"plan": 9, "actual": 8}, "2026-03-31": {"plan": 20}})");
    progress::paste_plan(data, ten, QStringLiteral("5\n\n  12.5 % \n"));
    // The older month key is folded into the month-end entry, then the plan is set.
    QVERIFY(data.find("2026-01") == data.end());
    QCOMPARE(data["2026-01-31"], json(R"({"actual": 0.5, "plan": 5.0, "memo": "old"})"));
    QCOMPARE(data["2026-02-28"], json(R"({"plan": 12.5, "actual": 8})"));
    QCOMPARE(data["2026-03-31"], json(R"({"plan": 20})"));

    // Thousands commas go, further tokens are ignored, no range check for pasted plans.
    const std::vector<double> v = parse_pasted_plan(QStringLiteral("1,005.5  계획\r\n%\n7\t8"));
    QCOMPARE(v, std::vector<double>({1005.5, 7}));
}

void TestProgress::paste_plan_refusals_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QStringList eleven;
    for (int i = 1; i <= 11; ++i) {
        eleven << QString::number(i * 9);
    }
    // clang-format off
    QTest::newRow("eleven values for ten months") << eleven.join(u'\n') << TOO_MANY_MSG.arg(10).arg(11);
    QTest::newRow("month before the value")        << "5\n 2026-01 35.2 \n" << NOT_A_NUMBER_MSG.arg(QStringLiteral("2026-01 35.2"));
    QTest::newRow("word with percent")             << "계획 %" << NOT_A_NUMBER_MSG.arg(QStringLiteral("계획 %"));
    // clang-format on
}

void TestProgress::paste_plan_refusals()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    const QStringList ten = progress::months(day("2026-01-01"), day("2026-10-31"));
    Json data = json(R"({"2026-01-31": {"plan": 3}})");
    const Json before = data;
    QString got;
    QCOMPARE(kind_of([&] { progress::paste_plan(data, ten, text); }, &got), Error::Kind::Input);
    QCOMPARE(got, message);
    QCOMPARE(data, before);
}

void TestProgress::work_data_on_site()
{
    Site site;
    QVERIFY(work_data(std::as_const(site), QString()).empty());
    Json& w = work_data(site, QStringLiteral("a1b2c3"));
    w["2026-01-31"] = json(R"({"plan": 1})");
    QVERIFY(site.progress);
    QCOMPARE((*site.progress)["a1b2c3"]["2026-01-31"]["plan"], Json(1));
    QCOMPARE(work_data(std::as_const(site), QStringLiteral("a1b2c3")).size(), std::size_t(1));

    Site broken;
    broken.progress = Json::array();
    QCOMPARE(kind_of([&] { work_data(broken, QString()); }), Error::Kind::Format);
    QCOMPARE(*broken.progress, Json::array());
}

void TestProgress::view_months_data()
{
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<QStringList>("expected");
    // The site's period (2026-01-01 to 2026-03-31) stands in for what the work lacks.
    // clang-format off
    QTest::newRow("own period")              << day("2026-02-10") << day("2026-03-05") << QStringList{u"2026-02"_s, u"2026-03"_s};
    QTest::newRow("same day")                << day("2026-02-10") << day("2026-02-10") << QStringList{u"2026-02"_s};
    QTest::newRow("no end: the site's")      << day("2026-02-10") << QDate()         << QStringList{u"2026-02"_s, u"2026-03"_s};
    QTest::newRow("ends before it starts")   << day("2026-02-20") << day("2026-02-05") << QStringList{};
    QTest::newRow("ends a month earlier")    << day("2026-02-20") << day("2026-01-25") << QStringList{};
    // clang-format on
}

void TestProgress::view_months()
{
    QFETCH(QDate, start);
    QFETCH(QDate, end);
    QFETCH(QStringList, expected);
    Site site;
    site.start = day("2026-01-01");
    site.end = day("2026-03-31");
    const planner::PlanWork w{QStringLiteral("a1"), QStringLiteral("본관동"), start,
                              end.isValid() ? std::optional<QDate>(end) : std::nullopt};
    QCOMPARE(progress::view_months(w, site), expected);
}

void TestProgress::active_works_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<bool>("offered");
    // Planned completion 2026-03-31.
    // clang-format off
    QTest::newRow("before start")       << day("2025-12-31") << false;
    QTest::newRow("start day")          << day("2026-01-01") << true;
    QTest::newRow("59 days after end")  << day("2026-05-29") << true;
    QTest::newRow("60 days after end")  << day("2026-05-30") << true;
    QTest::newRow("61 days after end")  << day("2026-05-31") << false;
    // clang-format on
}

void TestProgress::active_works()
{
    QFETCH(QDate, today);
    QFETCH(bool, offered);
    Site site;
    site.start = day("2025-06-01");
    site.end = day("2027-01-01");
    // The work's own dates win over the site's; an implicit work takes the site's.
    const planner::PlanWork own{QStringLiteral("a1"), QStringLiteral("본관동"), day("2026-01-01"), day("2026-03-31")};
    const planner::PlanWork falls_back{QStringLiteral("b2"), QStringLiteral("부속동"), day("2026-01-01"), std::nullopt};
    std::vector<planner::PlanWork> got = progress::active_works({own}, site, today);
    QCOMPARE(got.size(), std::size_t(offered ? 1 : 0));
    got = progress::active_works({falls_back}, site, today);
    QCOMPARE(got.size(), std::size_t(today >= day("2026-01-01") ? 1 : 0));

    Site undated;
    QVERIFY(progress::active_works({planner::PlanWork{}}, undated, today).empty());
}

void TestProgress::unreadable_work_date()
{
    // A planned completion typed as "미정" is a date that does not parse, not a missing one: the
    // work is left out rather than given the site's period.
    const Site site
        = site_from_json(json(R"({"id": "s1", "name": "한결초교", "start": "2026-01-01", "end": "2026-12-31",
        "works": [{"id": "a1", "name": "본관동", "start": "2026-01-01", "end": "미정"},
                  {"id": "b2", "name": "부속동", "start": "2026-02-01", "end": "2026-06-30"},
                  {"id": "c3", "name": "주차장", "start": "2026-02-01", "end": " "}]})"));
    const std::vector<planner::PlanWork> works = planner::works(site);
    QCOMPARE(works.size(), std::size_t(3));
    QVERIFY(!work_period(works[0], site));
    QVERIFY(progress::view_months(works[0], site).isEmpty());
    // Blanks, which the store keeps for the save, are no date: that work takes the site's end.
    const std::optional<progress::WorkPeriod> blank = work_period(works[2], site);
    QVERIFY(blank);
    QCOMPARE(blank->end, day("2026-12-31"));
    const std::vector<planner::PlanWork> active = progress::active_works(works, site, day("2026-03-09"));
    QCOMPARE(active.size(), std::size_t(2));
    QCOMPARE(active[0].id, QStringLiteral("b2"));
    QCOMPARE(active[1].id, QStringLiteral("c3"));
}

void TestProgress::popup_labels()
{
    Site site;
    site.name = QStringLiteral("한결초교");
    site.company = QStringLiteral("한결건설");
    Work a;
    a.id = QStringLiteral("a1");
    a.name = QStringLiteral("본관동");
    a.company = QStringLiteral("가나건설");
    Work b;
    b.id = QStringLiteral("b2");
    b.name = QStringLiteral("부속동");
    site.works = {a, b};
    QCOMPARE(popup_row_label({a.id, a.name, {}, {}}, site), QStringLiteral("본관동 (가나건설)"));
    QCOMPARE(popup_row_label({b.id, b.name, {}, {}}, site), QStringLiteral("부속동"));
    QCOMPARE(popup_row_label(planner::PlanWork{}, site), QStringLiteral("한결초교 (한결건설)"));

    const WorkPeriod p{day("2026-01-01"), day("2026-02-15")};
    QCOMPARE(popup_months(p, day("2026-04-02")),
             QStringList({QStringLiteral("2026-01"), QStringLiteral("2026-02"), QStringLiteral("2026-03"),
                          QStringLiteral("2026-04")}));
    QCOMPARE(popup_months(p, day("2026-01-20")).size(), 2);
}

void TestProgress::judgement_texts()
{
    const Json data = json(R"({"2026-01-31": {"plan": 10, "actual": 8}, "2026-02-28": {"plan": 20, "actual": 15},
                               "2026-03-15": {"plan": 30, "actual": 28.8}})");
    const std::vector<MonthJudgement> rows = evaluate(data, Q1, day("2026-03-15"));
    QCOMPARE(judgement_text(rows[0], false),
             QStringLiteral("⚠ 부진 — 누계 실적이 계획의 80.0% / 월간 실적이 계획의 80.0%"));
    QCOMPARE(judgement_text(rows[1], false),
             QStringLiteral("⚠ 부진 — 누계 실적이 계획의 75.0% / 월간 실적이 계획의 70.0% (2개월 연속)"));
    QCOMPARE(judgement_text(rows[2], true), QStringLiteral("정상 (이번 달 진행 중 — 월말 확정)"));

    MonthJudgement note;
    note.notes << QStringLiteral("월간 실적이 계획의 80.0% (10% 이상 지연) — 월말에 확정");
    QCOMPARE(judgement_text(note, false),
             QStringLiteral("△ 주의 — 월간 실적이 계획의 80.0% (10% 이상 지연) — 월말에 확정"));

    // A pasted plan above 100 can leave a 10-point gap without lagging.
    MonthJudgement wide;
    wide.cum_ratio = 96.0;
    wide.gap_flag = true;
    QCOMPARE(judgement_text(wide, false), QStringLiteral("정상 · 10%p 이상 지연"));
    QCOMPARE(judgement_text(MonthJudgement{}, true), QString());

    QCOMPARE(info_line(Q1, latest(rows)),
             QStringLiteral("3개월 (2026-01 ~ 2026-03) · 실적 입력된 마지막 달: 2026-03 — 정상"));
    QCOMPARE(info_line(Q1, rows[1]),
             QStringLiteral("3개월 (2026-01 ~ 2026-03) · 실적 입력된 마지막 달: 2026-02 — ⚠ 부진"));
    QCOMPARE(info_line(Q1, std::nullopt),
             QStringLiteral("3개월 (2026-01 ~ 2026-03) · 실적 입력된 마지막 달: 아직 없음"));
}

void TestProgress::popup_verdicts()
{
    const Json data = json(R"({"2026-03-31": {"plan": 40, "actual": 40}})");
    const QStringList list = {QStringLiteral("2026-03"), QStringLiteral("2026-04")};

    const Verdict lag = popup_verdict(progress::check_today(data, list, day("2026-04-20"), 50, 44));
    QCOMPARE(lag.tone, Tone::Lagging);
    QCOMPARE(lag.text, QStringLiteral("⚠ 부진 — 누계 실적이 계획의 88.0%"));

    const Verdict caution = popup_verdict(progress::check_today(data, list, day("2026-04-20"), 50, 48.25));
    QCOMPARE(caution.tone, Tone::Caution);
    // 82.5 exactly: shown as 82, halves going to the even digit.
    QCOMPARE(caution.text, QStringLiteral("△ 주의 — 이번 달 실적이 계획의 82% (월말에 확정)"));

    const Verdict ok = popup_verdict(progress::check_today(data, list, day("2026-04-20"), 50, 49.5));
    QCOMPARE(ok.tone, Tone::Normal);
    QCOMPARE(ok.text, QStringLiteral("✔ 정상 (누계 달성률 99.0%)"));

    QCOMPARE(popup_verdict(progress::check_today(data, list, day("2026-04-20"), 0, 0)).text, QStringLiteral("✔ 저장"));

    MonthJudgement gap_only;
    gap_only.gap_flag = true;
    QCOMPARE(popup_verdict(gap_only).text, QStringLiteral("⚠ 부진 — 10%p 이상 지연"));
}

void TestProgress::procedure_panel_lagging()
{
    const MonthJudgement mar = evaluate(json(EXAMPLE), Q1, day("2026-05-10"))[2];
    const std::vector<PanelLine> lines = procedure_panel(mar);
    QCOMPARE(lines.size(), std::size_t(10));
    QCOMPARE(lines[0],
             (PanelLine{PanelStyle::Heading,
                        QStringLiteral("⚠ 2026-03 부진공정 — ") + mar.reasons.join(QStringLiteral(" · "))}));
    QCOMPARE(lines[1].style, PanelStyle::Note);
    QCOMPARE(lines[2].text, QStringLiteral(" ① ") + PROCEDURE()[0].text + QStringLiteral("  [지침 §94⑨]"));
    // Streak 1: step ④ is announced for next month; the gap is 11 points, so ⑥ applies.
    QCOMPARE(lines[5].text,
             QStringLiteral(" ④ ") + PROCEDURE()[3].text + QStringLiteral("  ← 다음 달도 부진이면 해당  [지침 §94⑩]"));
    QCOMPARE(lines[7].text,
             QStringLiteral(" ⑥ ") + PROCEDURE()[5].text + QStringLiteral("  [공사계약일반조건 §47의3]"));
    QCOMPARE(lines[8].text, QString());
    QCOMPARE(lines[9].style, PanelStyle::Note);

    const MonthJudgement jan = evaluate(json(EXAMPLE), Q1, day("2026-05-10"))[0];
    QVERIFY(procedure_panel(jan)[7].text.contains(QStringLiteral("  ← 이번엔 10%p 미만이라 해당 없음  [")));

    MonthJudgement gap_only;
    gap_only.month = QStringLiteral("2026-07");
    gap_only.gap_flag = true;
    gap_only.streak = 0;
    QCOMPARE(procedure_panel(gap_only)[0].text, QStringLiteral("⚠ 2026-07 부진공정 — 계획 대비 10%p 이상 지연"));

    // A second lagging month in a row: the heading names the streak that makes step ④ apply.
    MonthJudgement second = mar;
    second.month = QStringLiteral("2026-04");
    second.streak = 2;
    const std::vector<PanelLine> again = procedure_panel(second);
    QCOMPARE(again[0].text,
             QStringLiteral("⚠ 2026-04 부진공정 — ") + mar.reasons.join(QStringLiteral(" · "))
                 + QStringLiteral(" (2개월 연속)"));
    QCOMPARE(again[5].text, QStringLiteral(" ④ ") + PROCEDURE()[3].text + QStringLiteral("  [지침 §94⑩]"));
}

void TestProgress::procedure_panel_normal()
{
    const MonthJudgement feb = evaluate(json(EXAMPLE), Q1, day("2026-05-10"))[1];
    const std::vector<PanelLine> lines = procedure_panel(feb);
    QCOMPARE(lines.size(), std::size_t(2));
    QCOMPARE(lines[0],
             (PanelLine{PanelStyle::Good, QStringLiteral("✔ 2026-02 정상 — 누계 달성률 97.5%, 월간 달성률 105.0%")}));
    QCOMPARE(lines[1].style, PanelStyle::Note);
    QVERIFY(lines[1].text.contains(u'\n'));
    QCOMPARE(procedure_panel(MonthJudgement{}).size(), std::size_t(1));
}

void TestProgress::procedure_duties()
{
    const Json data = json(R"({"2026-01-31": {"plan": 10, "actual": 8}, "2026-02-28": {"plan": 20, "actual": 9}})");
    const std::vector<MonthJudgement> rows = evaluate(data, Q1.mid(0, 2), day("2026-05-10"));
    QCOMPARE(procedure_duty_ids(rows[0]), QStringList{QStringLiteral("E20")});
    QCOMPARE(procedure_duty_ids(rows[1]),
             QStringList({QStringLiteral("E20"), QStringLiteral("E60"), QStringLiteral("E61")}));
    QCOMPARE(procedure_memo(rows[0]), QStringLiteral("2026-01 공정 ") + rows[0].reasons.join(QStringLiteral(" · ")));

    MonthJudgement gap_only;
    gap_only.month = QStringLiteral("2026-07");
    gap_only.gap_flag = true;
    QCOMPARE(procedure_duty_ids(gap_only), QStringList{QStringLiteral("E61")});
    QCOMPARE(procedure_memo(gap_only), QStringLiteral("2026-07 공정 10%p 이상 지연"));
    QVERIFY(procedure_duty_ids(MonthJudgement{}).isEmpty());
}

void TestProgress::number_forms()
{
    QCOMPARE(cell(35.0), QStringLiteral("35.0"));
    QCOMPARE(cell(97.25), QStringLiteral("97.2"));
    QCOMPARE(cell(std::nullopt), QString());
    QCOMPARE(general_number(35.0), QStringLiteral("35"));
    QCOMPARE(general_number(35.25), QStringLiteral("35.25"));
    QCOMPARE(general_number(1.0 / 3), QStringLiteral("0.333333"));
    QCOMPARE(plain_number(Json(35.0)), QStringLiteral("35.0"));
    QCOMPARE(plain_number(Json(0.0)), QStringLiteral("0.0"));
    QCOMPARE(plain_number(Json(35.5)), QStringLiteral("35.5"));
    QCOMPARE(plain_number(Json(35)), QStringLiteral("35"));
    QCOMPARE(plain_number(Json(" 12 ")), QStringLiteral("12"));
    QCOMPARE(plain_number(Json()), QString());
}

void TestProgress::popup_prefill_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<PopupPrefill>("prefill");
    // clang-format off
    QTest::newRow("nothing stored")
        << QByteArray("{}") << PopupPrefill{};
    QTest::newRow("latest plan, its actual as the hint; a later month key not yet counted")
        << QByteArray(R"({"2026-03-10": {"plan": 35.0, "actual": 0.0}, "2026-03-31": {"plan": 50.0}})")
        << PopupPrefill{u"35.0"_s, u""_s, u"지난 입력 실적 0.0%"_s};
    QTest::newRow("today's values")
        << QByteArray(R"({"2026-03-16": {"plan": 12.5, "actual": 11}, "2026-03-01": {"actual": 9}})")
        << PopupPrefill{u"12.5"_s, u"11"_s, u"지난 입력 실적 11%"_s};
    QTest::newRow("today's actual only: today is the latest entry, without a plan")
        << QByteArray(R"({"2026-03-16": {"actual": 11}, "2026-03-02": {"plan": 30}})")
        << PopupPrefill{u""_s, u"11"_s, u"지난 입력 실적 11%"_s};
    // clang-format on
}

void TestProgress::popup_prefill()
{
    QFETCH(QByteArray, data);
    QFETCH(PopupPrefill, prefill);
    const PopupPrefill got = core::progress::popup_prefill(Json::parse(data.toStdString()), day("2026-03-16"));
    QCOMPARE(got.plan, prefill.plan);
    QCOMPARE(got.actual, prefill.actual);
    QCOMPARE(got.last_hint, prefill.last_hint);
}

void TestProgress::default_month_data()
{
    QTest::addColumn<QString>("keep");
    QTest::addColumn<bool>("with_rates");
    QTest::addColumn<QString>("today");
    QTest::addColumn<QString>("month");
    // clang-format off
    QTest::newRow("the month kept")           << u"2026-02"_s << true  << u"2026-03-16"_s << u"2026-02"_s;
    QTest::newRow("kept month not listed")    << u"2025-12"_s << true  << u"2026-03-16"_s << u"2026-01"_s;
    QTest::newRow("latest with both rates")   << u""_s        << true  << u"2026-03-16"_s << u"2026-01"_s;
    QTest::newRow("no rates: this month")     << u""_s        << false << u"2026-03-16"_s << u"2026-03"_s;
    QTest::newRow("no rates, after the list") << u""_s        << false << u"2027-01-05"_s << u"2026-01"_s;
    // clang-format on
}

void TestProgress::default_month()
{
    QFETCH(QString, keep);
    QFETCH(bool, with_rates);
    QFETCH(QString, today);
    QFETCH(QString, month);
    const QStringList list = {u"2026-01"_s, u"2026-02"_s, u"2026-03"_s, u"2026-04"_s};
    std::optional<MonthJudgement> last;
    if (with_rates) {
        last = MonthJudgement{};
        last->month = u"2026-01"_s;
    }
    QCOMPARE(core::progress::default_month(list, last, QDate::fromString(today, Qt::ISODate), keep), month);
    QCOMPARE(core::progress::default_month({}, last, day("2026-03-16"), keep), QString());
}

QTEST_GUILESS_MAIN(TestProgress)
#include "test_progress.moc"
