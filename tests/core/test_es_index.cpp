// The index adjustment rate against a local server that plays the statistics API and the
// market-wage page: the index month and the request it makes, the worked example (K = +3.23 %,
// each truncated ratio, the estimate warnings) and its manual-G variant, groups without weight,
// an unpublished month, the wage table's reading rules (9/8-cell rows, first half-year wins, a
// parenthesised prefix, a CP949 page), and each failure.
#include <QStringEncoder>
#include <QTest>

#include "core/base/error.h"
#include "core/base/http.h"
#include "core/base/settings.h"
#include "core/escalation/es_index.h"
#include "support/es_sources.h"
#include "support/http_server.h"
#include "support/records.h"

using namespace core;
using es_index::KResult;
using es_index::Values;
using support::HttpReply;
using support::HttpRequest;
using support::HttpServer;
using support::Sources;
using support::wage_page;
using support::wage_rows;
using support::worked_example;

using support::day;

namespace {

// Group key -> number, written as the tests read best.
Values vals(std::initializer_list<std::pair<const char*, double>> pairs)
{
    Values v;
    for (const auto& [k, x] : pairs) {
        v[QString::fromLatin1(k)] = x;
    }
    return v;
}

// These weights add up to 0.86, so the remainder group Z carries 0.14 wherever the full set is
// used. Changing one of them moves the expected sums and K values in several tests.
const Values COEF = vals({{"A", 0.40},
                          {"INS", 0.05},
                          {"B", 0.05},
                          {"C", 0.01},
                          {"D", 0.20},
                          {"E", 0.02},
                          {"F", 0.01},
                          {"G", 0.10},
                          {"I", 0.02}});
// With COMP below, both dates fall inside a month, so the index months are the ones before them:
// 202407 for the base and 202410 for the comparison. The latest wages published by then are those
// of 2024-01-01 and 2024-09-01.
const QDate BASE = QDate(2024, 8, 14);
const QDate COMP = QDate(2024, 11, 20);

} // namespace

// QtTest runs each private slot as a test and feeds it the rows of the slot with the same name
// plus "_data". Tests that need the server create their own Sources, so routes, pages and recorded
// requests do not carry over from one row or test to the next.
class TestEsIndex : public QObject
{
    Q_OBJECT

private slots:
    // The rule these rows pin down: a date on the last day of its month takes that month, while an
    // earlier day takes the month before.
    void index_month_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("month");
        // clang-format off
        QTest::newRow("mid-month")       << day("2024-08-14") << "202407";
        QTest::newRow("last day")        << day("2024-08-31") << "202408";
        // Stepping back from January must also step the year back: 2024-01-15 gives 202312.
        QTest::newRow("January")         << day("2024-01-15") << "202312";
        // The 29th is the last day only in a leap year, so a fixed length of 28 for February would
        // go wrong here.
        QTest::newRow("leap February")   << day("2024-02-29") << "202402";
        QTest::newRow("year end")        << day("2025-12-31") << "202512";
        // clang-format on
    }
    void index_month()
    {
        QFETCH(QDate, date);
        QFETCH(QString, month);
        QCOMPARE(es_index::index_month(date).text(), month);
    }

    // Asks for a single index and checks the exact request. The range runs from six months before
    // the wanted month up to that month, 202401 to 202407, which leaves earlier months to fall
    // back on. With no key given, the path holds "sample" in the key's place.
    void ppi_request_covers_seven_months()
    {
        Sources s;
        // Two months are on offer, so the test also shows that the later one, 202407, is picked
        // and not just the first row.
        s.ppi[QStringLiteral("3AA")] = {{QStringLiteral("202406"), QStringLiteral("117.5")},
                                        {QStringLiteral("202407"), QStringLiteral("118.47")}};
        const es_index::PpiValue v = es_index::fetch_ppi(QStringLiteral("D"), day("2024-08-14"), QString(),
                                                         es_index::default_fetch(), s.srv.host());
        QCOMPARE(v.value, 118.47);
        QCOMPARE(v.month, QStringLiteral("202407"));
        // QCOMPARE leaves the test on failure, which keeps the [0] accesses below from reading an
        // empty list.
        QCOMPARE(s.srv.requests().size(), 1);
        QCOMPARE(s.srv.requests()[0].path,
                 QStringLiteral("/api/StatisticSearch/sample/json/kr/1/10/404Y014/M/202401/202407/3AA"));
        QCOMPARE(s.srv.requests()[0].header("user-agent"), QByteArray("Mozilla/5.0"));
    }

    void worked_example_gives_3_23()
    {
        Sources s;
        worked_example(s);
        const KResult k
            = es_index::auto_k(COEF, BASE, COMP, {}, QStringLiteral("KEY1"), es_index::default_fetch(), s.hosts());
        QCOMPARE(k.k, 3.23);
        QVERIFY(qAbs(k.sum - 1.032333) < 1e-9);
        // G and Z share the composite. Labour enters it as an index of 100 at the base, the other
        // groups with their own index values: S0 = 0.4 * 100 + 0.01 * 120 + 0.2 * 118 + 0.02 * 130
        // + 0.01 * 110 = 68.5. S1 = 41.4286 + 29.23 = 70.6586, so the ratio is 1.03151, cut to
        // 1.0315.
        const Values want = vals({{"A", 1.0357},
                                  {"INS", 1.0357},
                                  {"B", 1.0357},
                                  {"C", 1.0416},
                                  {"D", 1.0296},
                                  {"E", 0.9846},
                                  {"F", 1.0181},
                                  {"G", 1.0315},
                                  {"I", 1.0357},
                                  {"Z", 1.0315}});
        // Comparing the key lists first catches an extra group as well as a missing one. The loop
        // alone would not see an extra key, because it walks only the expected ones.
        QCOMPARE(k.ratios.keys(), want.keys());
        for (auto it = want.cbegin(); it != want.cend(); ++it) {
            QVERIFY2(qAbs(k.ratios[it.key()] - it.value()) < 1e-12, qPrintable(it.key()));
        }
        // 1 - 0.86 is not exact in binary, hence the tolerance.
        QVERIFY(qAbs(k.weights[QStringLiteral("Z")] - 0.14) < 1e-12);
        QCOMPARE(k.warns, (QStringList{es_index::WARN_B, es_index::WARN_G, es_index::WARN_I}));
        const std::vector<es_index::UsedIndex> used = {
            {QStringLiteral("A 노무비(시중노임 공사직종 평균)"), QStringLiteral("280,000원 (2024-01-01 공표)"),
             QStringLiteral("290,000원 (2024-09-01 공표)")},
            {QStringLiteral("광산품 (C)"), QStringLiteral("120.0 (2024.07)"), QStringLiteral("125.0 (2024.10)")},
            {QStringLiteral("공산품 (D)"), QStringLiteral("118.0 (2024.07)"), QStringLiteral("121.5 (2024.10)")},
            {QStringLiteral("전력·수도·가스 (E)"), QStringLiteral("130.0 (2024.07)"),
             QStringLiteral("128.0 (2024.10)")},
            {QStringLiteral("농림수산품 (F)"), QStringLiteral("110.0 (2024.07)"), QStringLiteral("112.0 (2024.10)")},
        };
        QCOMPARE(k.used, used);
        // One wage page, then base and comparison month for C, D, E, F; the key in each path.
        QCOMPARE(s.srv.count(es_index::LABOR_PATH), 1);
        QCOMPARE(s.srv.count(QStringLiteral("/api/StatisticSearch/KEY1/")), 8);
        QCOMPARE(s.srv.requests().size(), 9);
    }

    // A typed G replaces the estimate and also joins the composite that Z uses. The sum becomes
    // 0.784773 for the groups other than G and Z, plus 0.1 * 1.05 and 0.14 * 1.0338, which is
    // 1.034505 and gives K = 3.45.
    void manual_g_enters_z()
    {
        // Labour is passed here as the wage itself, not as an index; the calculation scales it to
        // 100 at the base.
        const Values base = vals({{"A", 280000}, {"C", 120}, {"D", 118}, {"E", 130}, {"F", 110}});
        const Values comp = vals({{"A", 290000}, {"C", 125}, {"D", 121.5}, {"E", 128}, {"F", 112}});
        const KResult plain = es_index::compute_k(COEF, base, comp, {});
        const KResult g = es_index::compute_k(COEF, base, comp, vals({{"G", 1.05}}));
        QCOMPARE(g.ratios[QStringLiteral("G")], 1.05);
        // S0 = 68.5 + 10, S1 = 70.6586 + 10.5: Z is no longer the composite.
        QVERIFY(qAbs(g.ratios[QStringLiteral("Z")] - 1.0338) < 1e-12);
        QVERIFY(g.k > plain.k);
        QCOMPARE(g.k, 3.45);

        // The same input through the fetching path must give the same K as the pure calculation.
        // WARN_G disappears because G is no longer an estimate.
        Sources s;
        worked_example(s);
        const KResult k
            = es_index::auto_k(COEF, BASE, COMP, vals({{"G", 1.05}}), {}, es_index::default_fetch(), s.hosts());
        QCOMPARE(k.k, g.k);
        QCOMPARE(k.warns, (QStringList{es_index::WARN_B, es_index::WARN_I}));
    }

    void manual_b_and_i_replace_the_labour_estimate()
    {
        const Values base = vals({{"A", 280000}});
        const Values comp = vals({{"A", 290000}});
        const KResult k = es_index::compute_k(vals({{"A", 0.5}, {"B", 0.2}, {"I", 0.1}}), base, comp,
                                              vals({{"B", 1.1}, {"I", 0.0}}));
        QCOMPARE(k.ratios[QStringLiteral("B")], 1.1);
        QCOMPARE(k.ratios[QStringLiteral("I")], 1.0357); // zero counts as not given
    }

    // Indices are requested by weight: a group missing from the coefficients costs no request and
    // causes no warning, even though the server could answer for it.
    void groups_without_weight_are_not_fetched()
    {
        Sources s;
        worked_example(s);
        const Values coef = vals({{"A", 0.5}, {"INS", 0.1}, {"D", 0.2}});
        const KResult k = es_index::auto_k(coef, BASE, COMP, {}, {}, es_index::default_fetch(), s.hosts());
        // Checked before used[1] is read, so a shorter list fails here instead of being indexed
        // out of range. Entry 0 is labour.
        QCOMPARE(k.used.size(), size_t(2));
        QCOMPARE(k.used[1].label, QStringLiteral("공산품 (D)"));
        // Two requests because D needs its base month and its comparison month.
        QCOMPARE(s.srv.count(QStringLiteral("/api/")), 2);
        QVERIFY(k.warns.isEmpty());

        // Without this the count below would include the wage page and the two index requests of
        // the first run.
        s.srv.clear_requests();
        const KResult labour
            = es_index::auto_k(vals({{"A", 0.6}}), BASE, COMP, {}, {}, es_index::default_fetch(), s.hosts());
        QCOMPARE(s.srv.requests().size(), 1);
        QCOMPARE(labour.used.size(), size_t(1));
    }

    // COMP asks for 202410. With that month removed, the newest earlier row within the requested
    // range, 202409, is used, and the result says so both in the index list and in a warning, so
    // the user can tell the figure is provisional.
    void unpublished_month_takes_the_latest_earlier()
    {
        Sources s;
        worked_example(s);
        s.ppi[QStringLiteral("3AA")].remove(QStringLiteral("202410"));
        s.ppi[QStringLiteral("3AA")][QStringLiteral("202409")] = QStringLiteral("121.0");
        const KResult k = es_index::auto_k(vals({{"A", 0.4}, {"D", 0.2}}), BASE, COMP, {}, {},
                                           es_index::default_fetch(), s.hosts());
        QCOMPARE(k.used[1].comp, QStringLiteral("121.0 (2024.09)"));
        QCOMPARE(
            k.warns,
            QStringList{QStringLiteral("공산품 (D): 2024.10 지수가 아직 발표 전이라 2024.09 지수로 계산했습니다.")});
    }

    // The extra text depends on the two dates lying on opposite sides of 2025-01-01. That day
    // itself counts as after the change, as the first two rows show from either side.
    void safety_rate_change_data()
    {
        QTest::addColumn<QDate>("base");
        QTest::addColumn<QDate>("comp");
        QTest::addColumn<bool>("appended");
        // clang-format off
        QTest::newRow("across the change") << day("2024-08-14") << day("2025-01-01") << true;
        QTest::newRow("from the change")   << day("2025-01-01") << day("2025-03-10") << false;
        QTest::newRow("before it")         << day("2024-08-14") << day("2024-12-31") << false;
        // clang-format on
    }
    void safety_rate_change()
    {
        QFETCH(QDate, base);
        QFETCH(QDate, comp);
        QFETCH(bool, appended);
        Sources s;
        s.page = wage_page(wage_rows(2024, QStringLiteral("2024.1.1"), QStringLiteral("280,000"),
                                     QStringLiteral("2024.9.1"), QStringLiteral("290,000")))
                     .toUtf8();
        const KResult k = es_index::auto_k(vals({{"A", 0.5}, {"I", 0.02}}), base, comp, {}, {},
                                           es_index::default_fetch(), s.hosts());
        // The rate remark is joined to WARN_I rather than added as a second entry, so the count is
        // one in every row.
        QCOMPARE(k.warns.size(), 1);
        QCOMPARE(k.warns[0], appended ? es_index::WARN_I + es_index::WARN_I_RATES : es_index::WARN_I);
    }

    // The coefficients add up to 1.2, so Z gets weight -0.2 and is subtracted instead of being
    // rejected or set to zero. The sum is 1.05834, which gives K = 5.83.
    void coefficients_above_one_give_negative_z()
    {
        const KResult k = es_index::compute_k(vals({{"A", 0.7}, {"D", 0.5}}), vals({{"A", 100}, {"D", 100}}),
                                              vals({{"A", 110}, {"D", 100}}), {});
        QVERIFY(qAbs(k.weights[QStringLiteral("Z")] + 0.2) < 1e-12);
        // 0.7 * 1.1 + 0.5 * 1.0 - 0.2 * Z, Z = (77 + 50) / 120 = 1.0583
        QVERIFY(qAbs(k.sum - (0.77 + 0.5 - 0.2 * 1.0583)) < 1e-9);
        QCOMPARE(k.k, 5.83);
    }

    // With a single weight of 1.0, Z has no weight and K follows directly from the truncated
    // labour ratio. Rounding instead of cutting would turn 1.03999 into 1.04 and give 4.00.
    void k_is_truncated_toward_zero_data()
    {
        QTest::addColumn<double>("comp_wage");
        QTest::addColumn<double>("k");
        // clang-format off
        QTest::newRow("up")          << 103999.0 << 3.99;  // ratio 1.03999 -> 1.0399
        // Cutting 3.959999... directly would give -3.95, so the calculation has to absorb the
        // binary error before it truncates.
        QTest::newRow("down")        << 96049.0  << -3.96; // ratio 0.96049 -> 0.9604; 1 - 0.9604 is 0.03959999... in binary
        QTest::newRow("exactly -3")  << 97000.0  << -3.0;
        // The ratio 1.00001 is cut to 1.0000. QCOMPARE tolerates a relative error only, so against
        // an expected 0.0 the result must be exactly zero.
        QTest::newRow("just above 1")<< 100001.0 << 0.0;
        // clang-format on
    }
    void k_is_truncated_toward_zero()
    {
        QFETCH(double, comp_wage);
        QFETCH(double, k);
        QCOMPARE(es_index::compute_k(vals({{"A", 1.0}}), vals({{"A", 100000}}), vals({{"A", comp_wage}}), {}).k, k);
    }

    // Each row is a page and the entries it must yield, in ascending order of date. A nine-cell
    // row starts with the year; an eight-cell row starts with the half-year and takes the year
    // from a row above it.
    void wage_table_rules_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QStringList>("entries"); // "date wage"
        // The second half carries the awkward spellings: spaces around the dots of the date, and a
        // wage with a parenthesised prefix and a unit suffix. They must still read as 2023-09-01
        // and 260500.
        const QString y2023 = wage_rows(2023, QStringLiteral("2023.1.1"), QStringLiteral("250,000"),
                                        QStringLiteral("2023 . 9 . 1"), QStringLiteral("(공사직종 평균) 260,500원"));
        const QString y2024 = wage_rows(2024, QStringLiteral("2024.1.1"), QStringLiteral("270,000"),
                                        QStringLiteral("2024.9.1"), QStringLiteral("280,000"));
        // A second row for the first half of 2023 with other figures. Placed after the regular
        // one, it must not replace 250000.
        const QString repeat = QStringLiteral(
            "<tr><td>2023</td><td>상반기</td><td>2023.2.2</td><td>1</td><td>999,999</td><td>x</td><td>x</td>"
            "<td>x</td><td>x</td></tr>");
        // Has eight cells and so no year of its own. At the top of the table there is none to
        // inherit, and the row is dropped although its date cell is readable.
        const QString early_half = QStringLiteral("<tr><td>하반기</td><td>2022.9.1</td><td>1</td><td>240,000</"
                                                  "td><td>x</td><td>x</td><td>x</td><td>x</td></tr>");
        // The row has all nine cells but no closing tag, so it must not produce an entry for 2025.
        const QString open_row = QStringLiteral("<tr><td>2025</td><td>상반기</td><td>2025.1.1</td><td>1</"
                                                "td><td>300,000</td><td>x</td><td>x</td><td>x</td><td>x</td>");
        // Three rows to skip, each for its own reason: a date cell that holds words, a wage cell
        // without a number, and a label that is neither the first nor the second half-year.
        const QString bad = QStringLiteral(
            "<tr><td>2022</td><td>상반기</td><td>공표 예정</td><td>1</td><td>230,000</td><td>x</td><td>x</td><td>x</td>"
            "<td>x</td></tr><tr><td>하반기</td><td>2022.9.1</td><td>1</td><td>미정</td><td>x</td><td>x</td><td>x</td>"
            "<td>x</td></tr><tr><td>연간</td><td>2022.12.1</td><td>1</td><td>1</td><td>x</td><td>x</td><td>x</td>"
            "<td>x</td></tr>");
        // The full result of both years. Rows that expect less take the first one or two entries
        // with mid().
        const QStringList both
            = QStringLiteral("2023-01-01 250000|2023-09-01 260500|2024-01-01 270000|2024-09-01 280000").split(u'|');
        // clang-format off
        QTest::newRow("two years")           << wage_page(y2023 + y2024).toUtf8() << both;
        // The page lists 2024 before 2023, yet the entries must come out oldest first.
        QTest::newRow("newest first, sorted")<< wage_page(y2024 + y2023).toUtf8() << both;
        QTest::newRow("first half wins")     << wage_page(y2023 + repeat + y2024).toUtf8() << both;
        QTest::newRow("half before any year")<< wage_page(early_half + y2023).toUtf8() << both.mid(0, 2);
        QTest::newRow("row never closed")    << wage_page(y2023 + open_row).toUtf8() << both.mid(0, 2);
        QTest::newRow("no date or number")   << wage_page(bad + y2023).toUtf8() << both.mid(0, 2);
        // Markup inside cells must vanish before they are read: a line break splits the year, a
        // non-breaking space splits the half-year label, bold tags cut the date and an HTML
        // comment cuts the wage.
        QTest::newRow("spaces and entities") << wage_page(QStringLiteral(
            "<tr><td> 20\n23 </td><td>상&nbsp;반기</td><td><b>2023.</b>1.1</td><td>1</td><td>250,<!-- c -->000</td>"
            "<td>x</td><td>x</td><td>x</td><td>x</td></tr>")).toUtf8() << both.mid(0, 1);
        QTest::newRow("CP949 page")          << QByteArray(QStringEncoder("windows-949").encode(wage_page(y2023))) << both.mid(0, 2);
        // These bytes are valid in neither UTF-8 nor CP949. The result is an empty table, not an
        // exception; the error arises later, when a wage is looked up.
        QTest::newRow("neither encoding")    << QByteArray("\xff\xfe\xff<tr>") << QStringList();
        // clang-format on
    }
    void wage_table_rules()
    {
        QFETCH(QByteArray, page);
        QFETCH(QStringList, entries);
        QStringList got;
        for (const es_index::LaborEntry& e : es_index::parse_labor(page)) {
            got << e.date.toString(Qt::ISODate) + QLatin1Char(' ') + QString::number(e.wage);
        }
        QCOMPARE(got, entries);
    }

    // A wage applies from its publication date on, that day included, until the next one. A date
    // before the first entry has no wage to use, so it raises an error rather than borrowing a
    // later one.
    void labor_at_takes_the_latest_published()
    {
        const es_index::LaborTable t = {{day("2024-01-01"), 270000}, {day("2024-09-01"), 280000}};
        QCOMPARE(es_index::labor_at(t, day("2024-08-31")).wage, 270000);
        QCOMPARE(es_index::labor_at(t, day("2024-09-01")).wage, 280000);
        try {
            es_index::labor_at(t, day("2023-12-31"));
            QFAIL("no error");
        } catch (const Error& e) {
            QCOMPARE(e.text(), QStringLiteral("2023-12-31 이전에 공표된 시중노임을 찾지 못했습니다."));
        }
    }

    // Each row names a fault that failures() sets up, the kind of error it must raise and a part
    // of its message. The Korean literals become QStrings through QtTest's const char* overload,
    // which reads them as UTF-8.
    void failures_data()
    {
        QTest::addColumn<QString>("case_");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        // The closing line suggests typing the labour ratio, which helps only when the wages are
        // what failed, so failures of the index service must not carry it.
        QTest::addColumn<bool>("about_wages"); // ends with the line pointing to the dialog
        // clang-format off
        QTest::newRow("base before first wage") << "early"    << int(Error::Kind::Format)
            << "2023-06-30 이전에 공표된 시중노임을 찾지 못했습니다." << true;
        // A page without a table parses to no entries, so the failure shows up as a missing wage
        // for the base date.
        QTest::newRow("wage page unreadable")   << "garbage"  << int(Error::Kind::Format)
            << "2024-08-14 이전에 공표된 시중노임을 찾지 못했습니다." << true;
        QTest::newRow("wage page 404")          << "wage404"  << int(Error::Kind::Network)  << "HTTP 404" << true;
        QTest::newRow("wage host not set")      << "nowage"   << int(Error::Kind::Network)
            << Settings::not_configured_text(QStringLiteral("시중노임 페이지")) << true;
        QTest::newRow("no rows")                << "norows"   << int(Error::Kind::Format)
            << "한국은행 지수를 받지 못했습니다: INFO-200 해당하는 데이터가 없습니다." << false;
        // Without rows and without a service message there is nothing to quote but the reply
        // itself.
        QTest::newRow("no rows, no result")     << "empty"    << int(Error::Kind::Format)
            << "한국은행 지수를 받지 못했습니다: {\"StatisticSearch\":{}}" << false;
        QTest::newRow("not JSON")               << "notjson"  << int(Error::Kind::Format)
            << "한국은행 응답을 JSON으로 읽지 못했습니다: <html>" << false;
        QTest::newRow("nested past any reason") << "nested"   << int(Error::Kind::Format)
            << "한국은행 응답을 JSON으로 읽지 못했습니다: {\"StatisticSearch\"" << false;
        QTest::newRow("HTTP error")             << "http500"  << int(Error::Kind::Network)  << "HTTP 500" << false;
        QTest::newRow("refused")                << "refused"  << int(Error::Kind::Network)  << "연결하지 못했습니다" << false;
        // clang-format on
    }
    // Starts from the complete worked example and breaks one thing, so the error can come only
    // from that fault.
    void failures()
    {
        QFETCH(QString, case_);
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(bool, about_wages);
        Sources s;
        worked_example(s);
        // A copy, so a host can be cleared or redirected while the server itself stays as it is.
        es_index::Hosts hosts = s.hosts();
        QDate base = BASE;
        if (case_ == QLatin1String("early")) {
            base = day("2023-06-30");
        } else if (case_ == QLatin1String("garbage")) {
            s.page = "<html><body>점검 중</body></html>";
        } else if (case_ == QLatin1String("wage404")) {
            s.srv.route(es_index::LABOR_PATH, HttpReply::with_status(404));
        } else if (case_ == QLatin1String("norows")) {
            s.ppi.remove(QStringLiteral("3AA"));
        } else if (case_ == QLatin1String("nowage")) {
            hosts.wage.clear();
        } else if (case_ == QLatin1String("refused")) {
            // Nothing is expected to listen on port 1 of the loopback address, so the connection
            // is refused. The wage host is left alone, which lets the run get as far as the
            // indices.
            hosts.ecos = QStringLiteral("http://127.0.0.1:1");
        } else {
            // A value nested 100,000 deep: its text in the message must not cost the program its stack.
            const QByteArray nested = "{\"StatisticSearch\":{\"row\":[{\"DATA_VALUE\":" + QByteArray(100000, '[')
                + QByteArray(100000, ']') + "}]}}";
            // The last alternative is the body for http500, where the status decides and the
            // content does not matter.
            const QByteArray body = case_ == QLatin1String("empty") ? QByteArray("{\"StatisticSearch\":{}}")
                : case_ == QLatin1String("notjson")                 ? QByteArray("<html>")
                : case_ == QLatin1String("nested")                  ? nested
                                                                    : QByteArray("oops");
            HttpReply r = HttpReply::json(body);
            r.status = case_ == QLatin1String("http500") ? 500 : 200;
            // The pattern covers every index request, whatever the key, month or group, so the
            // first one already meets the fault.
            s.srv.route(QStringLiteral("/api/StatisticSearch/*"), r);
        }
        try {
            es_index::auto_k(COEF, base, COMP, {}, {}, es_index::default_fetch(), hosts);
            QFAIL("no error");
        } catch (const Error& e) {
            QCOMPARE(int(e.kind()), kind);
            // A contains check, because the full message can hold more than the part given in the
            // row, such as the closing line tested next.
            QVERIFY2(e.text().contains(text), qPrintable(e.text()));
            QCOMPARE(e.text().endsWith(QLatin1Char('\n') + es_index::TYPE_LABOUR), about_wages);
        }
        // The missing wage host must be noticed before anything is sent. This also fixes the
        // order: wages come before indices, otherwise index requests would have been recorded.
        if (case_ == QLatin1String("nowage")) {
            QCOMPARE(s.srv.requests().size(), 0);
        }
    }

    // The key is part of the request's path: a reply that quotes the request must not bring the
    // user's key into the failure text that the window and the command line show.
    void key_never_reaches_a_failure_text_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("quoted"); // the reply's text is part of the failure
        QTest::newRow("error page with status 200") << "page" << true;
        QTest::newRow("service result quoting it") << "result" << true;
        QTest::newRow("HTTP 404 quoting it") << "404" << false;
    }
    // Each reply echoes the request path, key included. Where the failure quotes the reply, the
    // key must appear as ***; a 404 reports no body text at all.
    void key_never_reaches_a_failure_text()
    {
        QFETCH(QString, reply);
        QFETCH(bool, quoted);
        const QString key = QStringLiteral("K3YK3Y2024XYZ");
        Sources s;
        worked_example(s);
        s.srv.route(
            QStringLiteral("/api/StatisticSearch/") + key + QStringLiteral("/*"), [reply](const HttpRequest& req) {
                const QByteArray path = req.path.toUtf8();
                if (reply == QLatin1String("page")) {
                    return HttpReply::text("<html>No such page: " + path + "</html>", "text/html");
                }
                if (reply == QLatin1String("result")) {
                    return HttpReply::json("{\"RESULT\":{\"CODE\":\"ERROR-100\",\"MESSAGE\":\"" + path + "\"}}");
                }
                return HttpReply::with_status(404, path);
            });
        try {
            // Typing the labour ratio skips the wage page, so the first request is one that
            // carries the key.
            es_index::auto_k(COEF, BASE, COMP, vals({{"A", 1.0357}}), key, es_index::default_fetch(), s.hosts());
            QFAIL("no error");
        } catch (const Error& e) {
            QVERIFY2(!e.text().contains(key), qPrintable(e.text()));
            // Looking for the masked path proves that the reply was really quoted. Without it, a
            // message that dropped the reply would pass the check above for the wrong reason.
            QCOMPARE(e.text().contains(QStringLiteral("/api/StatisticSearch/***/json/kr/")), quoted);
        }
        // The request itself carried the key.
        QVERIFY(s.srv.requests().value(0).path.startsWith(QStringLiteral("/api/StatisticSearch/") + key + u'/'));
    }

    void typed_labour_ratio_needs_no_wage_page_data()
    {
        QTest::addColumn<bool>("wage_host");
        QTest::newRow("wage host set") << true;
        QTest::newRow("wage host not set") << false;
    }
    // A typed ratio equal to the fetched one must give the same K while the wage page stays
    // untouched, whether or not its host is configured.
    void typed_labour_ratio_needs_no_wage_page()
    {
        QFETCH(bool, wage_host);
        Sources s;
        worked_example(s);
        // The reference run uses the wage page, so its requests are cleared before the typed run
        // is counted.
        const KResult fetched = es_index::auto_k(COEF, BASE, COMP, {}, {}, es_index::default_fetch(), s.hosts());
        s.srv.clear_requests();
        es_index::Hosts hosts = s.hosts();
        if (!wage_host) {
            hosts.wage.clear();
        }
        const KResult typed
            = es_index::auto_k(COEF, BASE, COMP, vals({{"A", 1.0357}}), {}, es_index::default_fetch(), hosts);
        QCOMPARE(typed.k, fetched.k);
        QCOMPARE(typed.k, 3.23);
        for (const char* g : {"A", "INS", "B", "I"}) {
            QCOMPARE(typed.ratios[QString::fromLatin1(g)], 1.0357);
        }
        // The typed 1.0357 enters the composite instead of the untruncated 1.035714: S1 is 41.428
        // + 29.23 = 70.658, and over 68.5 that is still cut to 1.0315.
        QCOMPARE(typed.ratios[QStringLiteral("Z")], fetched.ratios[QStringLiteral("Z")]);
        // The typed ratio takes the place of the two wages in the list. It is one number for both
        // dates, so the comparison column stays empty.
        QCOMPARE(typed.used.front(),
                 (es_index::UsedIndex{QStringLiteral("A 노무비"), QStringLiteral("직접 입력 1.0357"), {}}));
        QCOMPARE(typed.used.size(), fetched.used.size());
        QCOMPARE(typed.warns,
                 (QStringList{es_index::WARN_A_TYPED.arg(QStringLiteral("1.0357")), es_index::WARN_B, es_index::WARN_G,
                              es_index::WARN_I}));
        QCOMPARE(s.srv.count(es_index::LABOR_PATH), 0);
        // Just the two months for each of C, D, E and F.
        QCOMPARE(s.srv.requests().size(), 8);

        // A typed B keeps its own ratio; the typed labour ratio fills only the estimates.
        const KResult own_b = es_index::auto_k(COEF, BASE, COMP, vals({{"A", 1.0357}, {"B", 1.1}}), {},
                                               es_index::default_fetch(), hosts);
        QCOMPARE(own_b.ratios[QStringLiteral("B")], 1.1);
        QVERIFY(!own_b.warns.contains(es_index::WARN_B));
    }

    // Whole numbers keep one decimal, so 120 reads as 120.0, and other values show their digits
    // without padding or binary noise.
    void number_texts_data()
    {
        QTest::addColumn<double>("v");
        QTest::addColumn<QString>("text");
        // clang-format off
        QTest::newRow("whole")    << 120.0   << "120.0";
        QTest::newRow("one")      << 1.0     << "1.0";
        QTest::newRow("fraction") << 118.47  << "118.47";
        QTest::newRow("ratio")    << 1.0358  << "1.0358";
        QTest::newRow("small")    << 0.4523  << "0.4523";
        // clang-format on
    }
    void number_texts()
    {
        QFETCH(double, v);
        QFETCH(QString, text);
        QCOMPARE(es_index::number_text(v), text);
    }
};

// Runs with a QCoreApplication, which networking needs, and no display. The moc file is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestEsIndex)
#include "test_es_index.moc"
