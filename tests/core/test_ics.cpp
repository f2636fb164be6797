// The calendar export read back by libical, the reference iCalendar parser:
// - it parses without errors; every duty is one all-day event on its deadline with its summary,
//   its description (the counting explanation and the article) and a reminder three days before;
// - lines end in CRLF, stay within 75 octets and never break inside a UTF-8 character;
// - imported twice into a fresh libical file calendar it holds each duty once, and a later export
//   whose deadline moved updates the event in place;
// - TEXT escaping of the characters RFC 5545 reserves.
#include <libical/ical.h>
#include <libical/icalss.h>

#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include "core/calendar/dates.h"
#include "core/catalog/catalog.h"
#include "core/duties/explain.h"
#include "core/duties/ics.h"
#include "core/duties/planner.h"
#include "support/records.h"
#include "support/shipped_holidays.h"

using namespace core;
using namespace Qt::StringLiterals;
using support::day;

namespace {

const QByteArray CATALOGUE = "id,유형,단계,업무,기준,규칙,기한표시,담당,근거\n"
                             "X01,본공사,시공,\"계획서 검토; 보완, 승인\",제출받은 날,ev+7,7일 이내,감리,지침 §1\n"
                             "X04,본공사,대가,준공대가 지급,청구받은 날,ev+5b,5일(공휴일 및 토요일 제외) 이내,발주청,"
                             "공사계약일반조건 §40②\n"
                             "X05,본공사,시공,월간 보고,,report:15,다음 달 15일,감리,지침 §4\n"
                             "X09,준공기준,준공,준공 서류,준공예정일,end-75,준공예정일 75일 전까지,감리,지침 §3\n";

Site fixture_site()
{
    Site s;
    s.id = u"0a1b2c3d"_s;
    s.name = u"국도 77호선 한결-누리 도로확장공사"_s;
    s.svc_start = day("2026-01-05");
    s.start = day("2026-01-05");
    s.end = day("2026-12-31");
    s.created = day("2026-01-01");
    EventRecord a;
    a.id = u"e000000001"_s;
    a.task_id = u"X01"_s;
    a.base = day("2026-02-23");
    a.memo = u"우기 대비\\ 배수"_s;
    EventRecord b = a;
    b.id = u"e000000002"_s;
    b.task_id = u"X04"_s;
    b.base = day("2026-02-13");
    b.memo.clear();
    s.events = {a, b};
    return s;
}

const QDateTime STAMP(QDate(2026, 2, 20), QTime(9, 30), Qt::UTC);

QString text_of(const char* s)
{
    return s ? QString::fromUtf8(s) : QString();
}

QDate date_of(icaltimetype t)
{
    return QDate(t.year, t.month, t.day);
}

struct Calendar
{
    icalcomponent* root = nullptr;
    ~Calendar()
    {
        if (root) {
            icalcomponent_free(root);
        }
    }
};

std::vector<icalcomponent*> events_of(icalcomponent* cal)
{
    std::vector<icalcomponent*> out;
    for (icalcomponent* c = icalcomponent_get_first_component(cal, ICAL_VEVENT_COMPONENT); c;
         c = icalcomponent_get_next_component(cal, ICAL_VEVENT_COMPONENT)) {
        out.push_back(c);
    }
    return out;
}

// What a calendar program does on import: an event whose UID it already holds replaces the old
// one, any other is added. The calendar is a libical file set, written to disk after each import.
void import_into(const QString& path, const QByteArray& ics)
{
    icalset* set = icalfileset_new(path.toUtf8().constData());
    QVERIFY(set);
    Calendar parsed{icalparser_parse_string(ics.constData())};
    QVERIFY(parsed.root);
    for (icalcomponent* ev : events_of(parsed.root)) {
        const char* uid = icalcomponent_get_uid(ev);
        while (icalcomponent* old = icalfileset_fetch(set, ICAL_ANY_COMPONENT, uid)) {
            icalfileset_remove_component(set, old);
            icalcomponent_free(old);
        }
        // The file set keeps each event in a VCALENDAR of its own, the form its UID look-up reads.
        icalcomponent* wrapper = icalcomponent_new(ICAL_VCALENDAR_COMPONENT);
        icalcomponent_add_component(wrapper, icalcomponent_new_clone(ev));
        QCOMPARE(icalfileset_add_component(set, wrapper), ICAL_NO_ERROR);
    }
    QCOMPARE(icalfileset_commit(set), ICAL_NO_ERROR);
    // icalset_free, not icalfileset_free: the latter empties the set but leaves the set itself.
    icalset_free(set);
}

// The events of the file calendar by UID, with their start dates.
QMap<QString, QDate> calendar_events(const QString& path)
{
    QMap<QString, QDate> out;
    icalset* set = icalfileset_new_reader(path.toUtf8().constData());
    if (!set) {
        return out;
    }
    int count = 0;
    for (icalcomponent* c = icalfileset_get_first_component(set); c; c = icalfileset_get_next_component(set)) {
        for (icalcomponent* ev : events_of(c)) {
            out.insert(text_of(icalcomponent_get_uid(ev)), date_of(icalcomponent_get_dtstart(ev)));
            ++count;
        }
    }
    icalset_free(set);
    if (count != out.size()) {
        out.insert(u"(duplicate UID)"_s, QDate());
    }
    return out;
}

} // namespace

class TestIcs : public QObject
{
    Q_OBJECT

    Catalog catalog_;

    QByteArray export_of(const Site& site, const QDate& today)
    {
        return ics::write_calendar({&site}, catalog_, today, STAMP, ics::calendar_name({&site}));
    }

private slots:
    void initTestCase()
    {
        support::install_shipped_holidays();
        catalog_ = parse_catalog(CATALOGUE);
    }

    void every_duty_is_an_all_day_event()
    {
        const Site site = fixture_site();
        const QDate today = day("2026-02-20");
        const QByteArray text = export_of(site, today);
        Calendar cal{icalparser_parse_string(text.constData())};
        QVERIFY(cal.root);
        QCOMPARE(icalcomponent_count_errors(cal.root), 0);
        QCOMPARE(text_of(icalproperty_get_prodid(icalcomponent_get_first_property(cal.root, ICAL_PRODID_PROPERTY))),
                 QString::fromUtf16(ics::PRODID));

        const std::vector<planner::Item> items = planner::build_items(site, catalog_, today);
        const std::vector<icalcomponent*> events = events_of(cal.root);
        QCOMPARE(events.size(), items.size());
        QVERIFY(items.size() >= 4); // the two events, the January report and the completion-side duty
        for (size_t i = 0; i < items.size(); ++i) {
            const planner::Item& item = items[i];
            icalcomponent* ev = events[i];
            QCOMPARE(text_of(icalcomponent_get_uid(ev)), ics::uid(site, item));
            const icaltimetype start = icalcomponent_get_dtstart(ev);
            const icaltimetype end = icalcomponent_get_dtend(ev);
            QVERIFY(start.is_date && end.is_date);
            QCOMPARE(date_of(start), item.due);
            QCOMPARE(date_of(end), item.due.addDays(1));
            QCOMPARE(text_of(icalcomponent_get_summary(ev)), u"[국도 77호선 한결-누리 도로확장공사] "_s + item.title());
            const QString description = text_of(icalcomponent_get_description(ev));
            QCOMPARE(description, ics::description(site, item));
            QVERIFY(description.endsWith(u"근거: "_s + item.task->basis));
            QVERIFY(description.contains(explain::explain(item, site).join(u'\n')));

            icalcomponent* alarm = icalcomponent_get_first_component(ev, ICAL_VALARM_COMPONENT);
            QVERIFY(alarm);
            const icalproperty* action = icalcomponent_get_first_property(alarm, ICAL_ACTION_PROPERTY);
            QCOMPARE(icalproperty_get_action(action), ICAL_ACTION_DISPLAY);
            const icaltriggertype trigger
                = icalproperty_get_trigger(icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY));
            QCOMPARE(icaldurationtype_as_int(trigger.duration), -3 * 24 * 3600);
        }
        // The business-day duty carries its count, the day list with its commas and the article.
        size_t at = 0;
        while (at < items.size() && items[at].key != u"ev:e000000002"_s) {
            ++at;
        }
        QVERIFY(at < items.size());
        const QString paid = text_of(icalcomponent_get_description(events[at]));
        QVERIFY2(paid.contains(u"세지 않은 날: 2026-02-14 토요일, 2026-02-15 일요일, 2026-02-16 설날 전날"_s),
                 qPrintable(paid));
        QVERIFY(paid.contains(u"기한: 2026-02-25(수) — 영업일로 5일째"_s));
    }

    void lines_are_folded_within_75_octets()
    {
        const QByteArray text = export_of(fixture_site(), day("2026-02-20"));
        QVERIFY(text.endsWith("END:VCALENDAR\r\n"));
        QVERIFY(!text.contains("\n\n"));
        const QList<QByteArray> physical = text.split('\n');
        bool folded = false;
        for (qsizetype i = 0; i + 1 < physical.size(); ++i) {
            const QByteArray& line = physical[i];
            QVERIFY2(line.endsWith('\r'), line.constData());
            QVERIFY2(line.size() - 1 <= 75, line.constData());
            // Each physical line is whole UTF-8 on its own: no character is cut by a fold.
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString decoded = utf8(line);
            QVERIFY2(!utf8.hasError(), line.constData());
            Q_UNUSED(decoded);
            folded = folded || line.startsWith(' ');
        }
        QVERIFY(folded); // the Korean descriptions are long enough to need folding
    }

    void imported_twice_holds_each_duty_once()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"calendar.ics"_s);
        Site site = fixture_site();
        const QDate today = day("2026-02-20");
        const QByteArray first = export_of(site, today);
        const qsizetype n = static_cast<qsizetype>(planner::build_items(site, catalog_, today).size());

        import_into(path, first);
        QCOMPARE(calendar_events(path).size(), n);
        import_into(path, first);
        const QMap<QString, QDate> twice = calendar_events(path);
        QCOMPARE(twice.size(), n);

        // The letter's date is corrected and exported again a day later (a new DTSTAMP): the event
        // moves, nothing is added.
        const QString uid = u"0a1b2c3d-ev:e000000001@hangyeol.nurisol"_s;
        QCOMPARE(twice.value(uid), day("2026-03-03"));
        site.events[0].base = day("2026-02-26");
        import_into(path, ics::write_calendar({&site}, catalog_, today, STAMP.addDays(1), u"x"_s));
        const QMap<QString, QDate> moved = calendar_events(path);
        QCOMPARE(moved.size(), n);
        QCOMPARE(moved.value(uid), day("2026-03-05"));
    }

    void uids_are_per_site_and_key()
    {
        Site a = fixture_site();
        Site b = fixture_site();
        b.id = u"9f8e7d6c"_s;
        b.name = u"다른 현장"_s;
        const QByteArray both
            = ics::write_calendar({&a, &b}, catalog_, day("2026-02-20"), STAMP, ics::calendar_name({&a, &b}));
        Calendar cal{icalparser_parse_string(both.constData())};
        QSet<QString> uids;
        for (icalcomponent* ev : events_of(cal.root)) {
            uids.insert(text_of(icalcomponent_get_uid(ev)));
        }
        QCOMPARE(qsizetype(uids.size()), qsizetype(events_of(cal.root).size()));
        QVERIFY(uids.contains(u"9f8e7d6c-X05@2026-01@hangyeol.nurisol"_s));
        QVERIFY(both.contains("X-WR-CALNAME:한결현장 — 전체 현장\r\n"));
    }

    void escaping_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        // clang-format off
        QTest::newRow("reserved")    << u"a;b,c\\d"_s    << u"a\\;b\\,c\\\\d"_s;
        QTest::newRow("line breaks") << u"1\n2\r\n3\r4"_s << u"1\\n2\\n3\\n4"_s;
        QTest::newRow("plain")       << u"착공계: 제출"_s << u"착공계: 제출"_s;
        // clang-format on
    }

    void escaping()
    {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QCOMPARE(ics::escape_text(text), escaped);
    }
};

QTEST_GUILESS_MAIN(TestIcs)
#include "test_ics.moc"
