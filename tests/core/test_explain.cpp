// Why a deadline falls on its date, over the shipped holiday calendar and items the planner built:
// - the worked examples line by line: a period ending on a substitute holiday, a month count that
//   lands in a shorter month and then rolls over 3ㆍ1절, a backward rule, a business-day count over
//   the 설날 block with the received letter, a monthly report and a rule counted from 설날;
// - where the base date comes from: the site, a work, an empty service date on a two-work site;
// - count_offset: the days a count left out or moved over, and what it does not invent;
// - count_offset against a plain day-by-day walk over the holiday table, for every rule form over
//   two years of bases (추석, 설날, substitute holidays, elections), the year ends 2000–2050 and a
//   calendar with the user's extra holidays;
// - every item of the shipped catalogue: its explanation ends on the item's own deadline.
#include <QTest>

#include "core/calendar/dates.h"
#include "core/calendar/holidays.h"
#include "core/catalog/catalog.h"
#include "core/duties/explain.h"
#include "core/duties/planner.h"
#include "core/site/store.h"
#include "support/files.h"
#include "support/records.h"
#include "support/shipped_holidays.h"

using namespace core;
using namespace Qt::StringLiterals;
using support::day;
using support::event;

namespace {

const QByteArray CATALOGUE = "id,유형,단계,업무,기준,규칙,기한표시,담당,근거\n"
                             "X01,본공사,시공,계획서 검토,제출받은 날,ev+7,7일 이내,감리,지침 §1\n"
                             "X02,착공기준,착수,배치계획,용역 착수일,svc+1m,1개월 이내,감리,지침 §2\n"
                             "X03,준공기준,준공,조정 서류,준공예정일,end-75,75일 전까지,감리,지침 §3\n"
                             "X04,본공사,대가,준공대가 지급,청구받은 날,ev+5b,5일(공휴일 및 토요일 제외),발주청,"
                             "공사계약일반조건 §40②\n"
                             "X05,본공사,시공,월간 보고,,report:15,다음 달 15일,감리,지침 §4\n"
                             "X06,연중(실무),명절,설 전 점검,매년 설날,holiday:설날:-3,설날 3일 전,전원,실무\n"
                             "X07,본공사,착공,착공 보고,착공일,start+0,당일,감리,지침 §5\n"
                             "X08,본공사,상시,주간 회의,,weekly,매주,감리,지침 §6\n";

Site one_work_site()
{
    Site s;
    s.id = u"0a1b2c3d"_s;
    s.name = u"한결 현장"_s;
    s.svc_start = day("2026-01-31");
    s.start = day("2026-01-31");
    s.end = day("2026-12-31");
    s.created = day("2026-01-01");
    s.events.push_back(event("e000000001", "X01", "2026-02-23"));
    EventRecord paid = event("e000000002", "X04", "2026-02-13");
    paid.doc = u"접수문서/2026-02-13 준공대가 청구서.pdf"_s;
    s.events.push_back(paid);
    return s;
}

Site two_work_site()
{
    Site s;
    s.id = u"1b2c3d4e"_s;
    s.name = u"두 공사 현장"_s;
    s.created = day("2026-01-01");
    Work a;
    a.id = u"aaaaaa"_s;
    a.name = u"1공구"_s;
    a.start = day("2026-03-05");
    a.end = day("2026-12-31");
    Work b = a;
    b.id = u"bbbbbb"_s;
    b.name = u"2공구"_s;
    b.start = day("2026-03-09");
    s.works = {a, b};
    return s;
}

bool counts(const QDate& d)
{
    return d.dayOfWeek() <= 5 && !holidays::is_holiday(d);
}

// The deadline of `rule` from `base` and the days stepped over, walked one day at a time: business
// days are counted one by one; a calendar period ends on the same day of the month (or the
// month's last day) or n days on, then steps on (back for a "-" rule) while the day is not open.
std::pair<QDate, QList<QDate>> walk(const RuleParts& rule, const QDate& base)
{
    const int step = rule.sign == QLatin1Char('-') ? -1 : 1;
    QList<QDate> stepped;
    QDate d = base;
    if (rule.business && rule.count > 0) {
        for (int counted = 0; counted < rule.count;) {
            d = d.addDays(step);
            if (counts(d)) {
                ++counted;
            } else {
                stepped << d;
            }
        }
        return {d, stepped};
    }
    if (step == 1 && rule.count == 0 && !rule.months) {
        return {base, stepped}; // nothing counted: the base day itself
    }
    if (rule.months) {
        const QDate first = QDate(base.year(), base.month(), 1).addMonths(step * rule.count);
        d = QDate(first.year(), first.month(), std::min(base.day(), first.daysInMonth()));
    } else {
        d = base.addDays(step * rule.count);
    }
    while (!counts(d)) {
        stepped << d;
        d = d.addDays(step);
    }
    return {d, stepped};
}

const planner::Item* find(const std::vector<planner::Item>& items, const QString& key)
{
    for (const planner::Item& it : items) {
        if (it.key == key) {
            return &it;
        }
    }
    return nullptr;
}

} // namespace

class TestExplain : public QObject
{
    Q_OBJECT

    Catalog catalog_;

private slots:
    void initTestCase()
    {
        support::install_shipped_holidays();
        catalog_ = parse_catalog(CATALOGUE);
    }

    void worked_examples_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("lines");
        // clang-format off
        QTest::newRow("onto a substitute holiday") << u"ev:e000000001"_s << QStringList{
            u"기준일: 제출받은 날 2026-02-23(월) (등록한 업무)"_s,
            u"규칙: 제출받은 날부터 7일 이내"_s,
            u"기간 끝: 2026-03-02(월)"_s,
            u"건너뛴 날: 2026-03-02 대체공휴일(3ㆍ1절)"_s,
            u"기한: 2026-03-03(화) — 다음 영업일로 미룸"_s,
            u"근거: 지침 §1"_s};
        QTest::newRow("month end, then rolled") << u"X02"_s << QStringList{
            u"기준일: 용역 착수일 2026-01-31(토) (현장 정보)"_s,
            u"규칙: 용역 착수일부터 1개월 이내"_s,
            u"기간 끝: 2026-02-28(토) (2월에는 31일이 없어 그 달 말일)"_s,
            u"건너뛴 날: 2026-02-28 토요일, 2026-03-01 3ㆍ1절, 2026-03-02 대체공휴일(3ㆍ1절)"_s,
            u"기한: 2026-03-03(화) — 다음 영업일로 미룸"_s,
            u"근거: 지침 §2"_s};
        QTest::newRow("backward") << u"X03"_s << QStringList{
            u"기준일: 준공예정일 2026-12-31(목) (현장 정보)"_s,
            u"규칙: 준공예정일 75일 전까지"_s,
            u"기간 끝: 2026-10-17(토)"_s,
            u"건너뛴 날: 2026-10-17 토요일"_s,
            u"기한: 2026-10-16(금) — 앞 영업일로 당김(거꾸로 센 기한)"_s,
            u"근거: 지침 §3"_s};
        QTest::newRow("business days over 설날") << u"ev:e000000002"_s << QStringList{
            u"기준일: 청구받은 날 2026-02-13(금) (등록한 업무 · 받은 문서 2026-02-13 준공대가 청구서.pdf)"_s,
            u"규칙: 청구받은 날부터 5일(토요일·일요일·공휴일 제외) 이내"_s,
            u"세지 않은 날: 2026-02-14 토요일, 2026-02-15 일요일, 2026-02-16 설날 전날, 2026-02-17 설날, "
            u"2026-02-18 설날 다음 날, 2026-02-21 토요일, 2026-02-22 일요일"_s,
            u"기한: 2026-02-25(수) — 영업일로 5일째"_s,
            u"근거: 공사계약일반조건 §40②"_s};
        QTest::newRow("monthly report names its month") << u"X05@2026-01"_s << QStringList{
            u"주기: 매월 — 2026년 1월분 보고는 다음 달 15일까지"_s,
            u"기간 끝: 2026-02-15(일)"_s,
            u"건너뛴 날: 2026-02-15 일요일, 2026-02-16 설날 전날, 2026-02-17 설날, 2026-02-18 설날 다음 날"_s,
            u"기한: 2026-02-19(목) — 다음 영업일로 미룸"_s,
            u"근거: 지침 §4"_s};
        QTest::newRow("counted from 설날") << u"X06@2026"_s << QStringList{
            u"주기: 매년 설날 3일 전까지 — 2026년 설날 2026-02-17(화)"_s,
            u"기간 끝: 2026-02-14(토)"_s,
            u"건너뛴 날: 2026-02-14 토요일"_s,
            u"기한: 2026-02-13(금) — 앞 영업일로 당김(거꾸로 센 기한)"_s,
            u"근거: 실무"_s};
        QTest::newRow("weekly is never moved") << u"X08@2026-W08"_s << QStringList{
            u"주기: 매주 — 8주차(월~일)의 일요일까지"_s,
            u"기한: 2026-02-22(일) — 주기의 끝날, 토요일·공휴일이어도 옮기지 않음"_s,
            u"근거: 지침 §6"_s};
        QTest::newRow("same day, even a Saturday") << u"X07"_s << QStringList{
            u"기준일: 착공일 2026-01-31(토) (현장 정보)"_s,
            u"규칙: 착공일 당일"_s,
            u"기한: 2026-01-31(토) — 기준일 당일, 옮기지 않음"_s,
            u"근거: 지침 §5"_s};
        // clang-format on
    }

    void worked_examples()
    {
        QFETCH(QString, key);
        QFETCH(QStringList, lines);
        const Site site = one_work_site();
        const std::vector<planner::Item> items = planner::build_items(site, catalog_, day("2026-02-20"));
        const planner::Item* item = find(items, key);
        QVERIFY2(item, qPrintable(key));
        const QStringList got = explain::explain(*item, site);
        QCOMPARE(got, lines);
        // The explanation never disagrees with the planner about the date.
        QVERIFY(got.join(u'\n').contains(u"기한: "_s + dates::fmt(item->due)));
    }

    void where_the_base_comes_from_data()
    {
        QTest::addColumn<bool>("two_works");
        QTest::addColumn<bool>("svc_given");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("line");
        // clang-format off
        QTest::newRow("a work's own start")   << true  << true  << u"X07#bbbbbb"_s << u"기준일: 2공구 착공일 2026-03-09(월) (공사 정보)"_s;
        QTest::newRow("earliest work start")  << true  << false << u"X02"_s        << u"기준일: 용역 착수일 2026-03-05(목) (용역 착수일이 비어 있어 가장 이른 공사 착공일로 셈)"_s;
        QTest::newRow("service date given")   << true  << true  << u"X02"_s        << u"기준일: 용역 착수일 2026-03-02(월) (현장 정보)"_s;
        QTest::newRow("latest work end")      << true  << true  << u"X03#aaaaaa"_s << u"기준일: 1공구 준공예정일 2026-12-31(목) (공사 정보)"_s;
        // clang-format on
    }

    void where_the_base_comes_from()
    {
        QFETCH(bool, two_works);
        QFETCH(bool, svc_given);
        QFETCH(QString, key);
        QFETCH(QString, line);
        Site site = two_works ? two_work_site() : one_work_site();
        if (svc_given) {
            site.svc_start = day("2026-03-02");
        }
        const std::vector<planner::Item> items = planner::build_items(site, catalog_, day("2026-03-02"));
        const planner::Item* item = find(items, key);
        QVERIFY2(item, qPrintable(key));
        QCOMPARE(explain::explain(*item, site).value(0), line);
    }

    void counting_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QDate>("base");
        QTest::addColumn<QDate>("due");
        QTest::addColumn<QString>("skipped");
        // clang-format off
        QTest::newRow("business day, nothing to skip") << u"ev+2b"_s  << day("2026-03-09") << day("2026-03-11") << QString();
        QTest::newRow("business days back")            << u"ev-2b"_s  << day("2026-02-19") << day("2026-02-12")
                                                       << u"2026-02-18 2026-02-17 2026-02-16 2026-02-15 2026-02-14"_s;
        QTest::newRow("zero business days back")       << u"ev-0b"_s  << day("2026-02-17") << day("2026-02-13")
                                                       << u"2026-02-17 2026-02-16 2026-02-15 2026-02-14"_s;
        QTest::newRow("plain end on a business day")   << u"ev+1"_s   << day("2026-03-09") << day("2026-03-10") << QString();
        QTest::newRow("same day is never moved")       << u"ev+0"_s   << day("2026-02-17") << day("2026-02-17") << QString();
        // clang-format on
    }

    void counting()
    {
        QFETCH(QString, rule);
        QFETCH(QDate, base);
        QFETCH(QDate, due);
        QFETCH(QString, skipped);
        const std::optional<RuleParts> r = parse_offset_rule(rule);
        QVERIFY(r);
        const explain::Counting c = explain::count_offset(*r, base);
        QCOMPARE(c.due, due);
        QCOMPARE(c.due, planner::compute_due(*r, base));
        QStringList days;
        for (const explain::SkippedDay& s : c.skipped) {
            days << s.date.toString(Qt::ISODate);
            QVERIFY(!dates::is_business_day(s.date));
            QVERIFY(!s.reason.isEmpty());
        }
        QCOMPARE(days.join(u' '), skipped);
    }

    void counting_agrees_with_a_day_by_day_walk()
    {
        const QStringList rules = {u"ev+5b"_s, u"ev+2b"_s, u"ev-2b"_s, u"ev+0b"_s, u"ev-0b"_s, u"ev+7"_s,
                                   u"ev-10"_s, u"ev+1m"_s, u"ev-1m"_s, u"ev+0"_s,  u"ev-0"_s};
        QList<QDate> bases;
        for (QDate d = day("2025-08-01"); d <= day("2027-03-01"); d = d.addDays(1)) {
            bases << d;
        }
        for (int year = 2000; year <= 2050; ++year) {
            for (QDate d(year, 12, 15); d <= QDate(year + 1, 1, 15); d = d.addDays(1)) {
                bases << d;
            }
        }
        const auto check = [&](const QList<QDate>& days) {
            for (const QString& text : rules) {
                const std::optional<RuleParts> rule = parse_offset_rule(text);
                QVERIFY(rule);
                for (const QDate& base : days) {
                    const auto [due, stepped] = walk(*rule, base);
                    const explain::Counting c = explain::count_offset(*rule, base);
                    const QString where = text + u" from "_s + base.toString(Qt::ISODate);
                    QVERIFY2(c.due == due, qPrintable(where + u": "_s + c.due.toString(Qt::ISODate)));
                    QVERIFY2(planner::compute_due(*rule, base) == due, qPrintable(where));
                    QList<QDate> left_out;
                    for (const explain::SkippedDay& s : c.skipped) {
                        left_out << s.date;
                    }
                    QVERIFY2(left_out == stepped, qPrintable(where));
                }
            }
        };
        check(bases);
        // The user's extra holidays count as holidays for every form, a year end among them.
        QTemporaryDir tmp;
        const QString extra = tmp.filePath(u"공휴일_추가.csv"_s);
        QVERIFY(support::write_file(extra, "date,name\n2026-02-19,임시공휴일\n2026-12-31,임시공휴일\n"));
        const holidays::ScopedCalendar scoped(
            holidays::Calendar::from_files_with(QStringLiteral(HANGYEOL_DATA_DIR), extra));
        QVERIFY(holidays::is_holiday(day("2026-02-19")) && holidays::is_holiday(day("2026-12-31")));
        QCOMPARE(planner::compute_due(*parse_offset_rule(u"ev+2b"_s), day("2026-02-13")), day("2026-02-23"));
        check(bases.mid(0, 580));
    }

    void every_shipped_duty_explains_its_own_deadline()
    {
        const Catalog shipped = load_catalog(QStringLiteral(HANGYEOL_DATA_DIR) + u"/업무목록.csv"_s);
        Site site = one_work_site();
        site.events.clear();
        int n = 0;
        for (const TaskDef& t : shipped) {
            if (t.is_event()) {
                const QByteArray id = QByteArray("e") + QByteArray::number(++n).rightJustified(9, '0');
                site.events.push_back(support::event(id.constData(), t.id.toUtf8().constData(), "2026-02-13"));
            }
        }
        const std::vector<planner::Item> items = planner::build_items(site, shipped, day("2026-02-20"), true);
        QVERIFY(items.size() > 100);
        QSet<QString> forms;
        for (const planner::Item& item : items) {
            const QStringList lines = explain::explain(item, site);
            const auto last_due = std::find_if(lines.rbegin(), lines.rend(),
                                               [](const QString& l) { return l.startsWith(u"기한: "_s); });
            QVERIFY2(last_due != lines.rend(), qPrintable(item.key));
            QVERIFY2(last_due->startsWith(u"기한: "_s + dates::fmt(item.due)),
                     qPrintable(item.key + u" "_s + *last_due));
            if (const std::optional<RuleParts> rule = item.task->parsed_rule(); rule && item.base) {
                QVERIFY2(explain::count_offset(*rule, *item.base).due == item.due, qPrintable(item.key));
                forms << (rule->business ? u"b"_s : rule->months ? u"m"_s : u"d"_s) + rule->sign;
            }
        }
        QVERIFY2(forms.contains(u"b+"_s) && forms.contains(u"d-"_s) && forms.contains(u"m+"_s),
                 qPrintable(QStringList(forms.begin(), forms.end()).join(u' ')));
    }
};

QTEST_GUILESS_MAIN(TestExplain)
#include "test_explain.moc"
