// Contract histories: reading and writing entries (unknown members kept), dates with a line end, the
// history operations, the amount and edit-line rules of the history dialog, the two texts of the
// site editor, and register_changes over a real Store in a temporary folder (two pending changes
// in two works, a catalogue without E48, the cut-off rule, the flags saved to the file, one write
// for all of it and nothing left in memory when that write fails).
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "core/catalog/catalog.h"
#include "core/site/contracts.h"
#include "core/calendar/dates.h"
#include "core/base/error.h"
#include "core/site/store.h"
#include "support/files.h"
#include "support/records.h"

using namespace core;
using namespace core::contracts;
using json_io::Json;

using support::contract_entry;

namespace {

// Checks the contract history rules on two levels. The plain functions get small histories built
// with contract_entry() and are compared by value; register_changes() runs against a Store on a
// real file. There the path is the same each time: a draft site goes in through upsert_site(),
// register_changes() turns its pending entries into events, completions and flags on the site the
// store returned, and the test looks at that site, at the file, or at both. Each Store has a
// temporary folder of its own, so the tests share only constants. The fixed day keeps the age
// limits independent of the clock.
const QDate TODAY(2026, 3, 9);

// Json values compared through their text, which also reads well when a comparison fails.
QString js(const Json& j)
{
    return QString::fromStdString(j.dump());
}

// Reduces a history to its numbers in stored order, so one comparison covers which entries are
// there, how many, and in what sequence.
QList<int> numbers(const History& h)
{
    QList<int> out;
    for (const ContractEntry& e : h) {
        out << e.no;
    }
    return out;
}

// A small catalogue: the change duty with two companions, one id it does not hold, and an
// unrelated duty.
struct Cat
{
    // Filled completely before index is built from it; a duty added later would not be found
    // through the index.
    Catalog tasks;
    CatalogIndex index;

    // Passing false leaves out CHANGE_TASK but keeps the companions, for the case where changes
    // cannot be registered.
    explicit Cat(bool with_change_task = true)
    {
        auto add = [this](const QString& id, const QString& title, const QString& also = {}) {
            TaskDef t;
            t.id = id;
            t.kind = QStringLiteral("본공사");
            t.title = title;
            // A rule counted from an event, which is what lets these duties be registered with a
            // base date.
            t.rule = QStringLiteral("ev+7");
            t.also_id = also;
            tasks.push_back(t);
        };
        if (with_change_task) {
            // The list is untidy on purpose: a blank after a separator, an empty item and the
            // unknown X99. Only E49 and E50 may come out of it.
            add(CHANGE_TASK, QStringLiteral("도급 변경계약 체결"), QStringLiteral("E49; E50;;X99"));
        }
        add(QStringLiteral("E49"), QStringLiteral("하도급 변경 통보"));
        add(QStringLiteral("E50"), QStringLiteral("비산먼지 변경신고"));
        index = by_id(tasks);
    }
};

// The history is stored as JSON, the form a Work holds, so tests can afterwards add members and
// elements that a History could not express.
Work work(const QString& id, const QString& name, const History& history)
{
    Work w;
    w.id = id;
    w.name = name;
    w.company = name;
    w.start = QDate(2025, 1, 1);
    w.end = QDate(2027, 12, 31);
    w.contracts = to_json(history);
    return w;
}

// Task, base date and work are all needed to tell events apart, since two works can register the
// same duty. The result points into the events of the site, so it must not be used after more
// events are registered; nullptr means no match.
const EventRecord* event_of(const Site& s, const QString& task, const QDate& base, const QString& work_id)
{
    for (const EventRecord& e : s.events) {
        if (e.task_id == task && e.base == base && e.work == work_id) {
            return &e;
        }
    }
    return nullptr;
}

} // namespace

// A slot whose name has a partner ending in _data runs once per row of that partner, and QFETCH
// reads the columns by name and type, so both must change together.
class TestContracts : public QObject
{
    Q_OBJECT

private slots:
    void label_names_initial_and_changes_data()
    {
        QTest::addColumn<int>("no");
        QTest::addColumn<QString>("text");
        // clang-format off
        QTest::newRow("initial")   << 0  << QStringLiteral("당초");
        // Number 0 is the initial contract, so the first change is number 1 and the number can be
        // shown as it is.
        QTest::newRow("change 1")  << 1  << QStringLiteral("변경 1차");
        QTest::newRow("change 12") << 12 << QStringLiteral("변경 12차");
        // clang-format on
    }
    void label_names_initial_and_changes()
    {
        QFETCH(int, no);
        QFETCH(QString, text);
        QCOMPARE(label(no), text);
    }

    void entries_read_loosely_and_write_back_what_they_held()
    {
        // Covers the ways a number may be stored: as text ("2"), missing (read as 0) and as a real
        // (1.0 read as 1). The bare string is no entry and is left out, so the fourth element
        // becomes h[2].
        const Json stored = Json::parse(R"([
            {"no": "2", "date": "2026-05-01", "amount": 1250000, "memo": "kept", "registered": true},
            "not an entry",
            {"date": "2025-01-10", "end": "2026.12.31"},
            {"no": 1.0, "date": "2025-06-01", "registered": "yes"}
        ])");
        const History h = from_json(stored);
        QCOMPARE(numbers(h), (QList<int>{2, 0, 1}));
        // A numeric amount becomes plain text; no thousands separators are added on reading.
        QCOMPARE(h[0].amount, QStringLiteral("1250000"));
        QVERIFY(h[0].is_registered());
        // Missing, true and other values stay distinguishable: only a real true counts as
        // registered, while "yes" does not but is still written back.
        QVERIFY(!h[1].registered.has_value());
        QVERIFY(!h[2].is_registered());

        const Json written = to_json(h);
        QCOMPARE(js(written[0]["memo"]), js(Json("kept")));
        QCOMPARE(js(written[0]["registered"]), js(Json(true)));
        QVERIFY(!written[1].contains("registered")); // missing stays missing
        QCOMPARE(js(written[1]["end"]), js(Json("2026.12.31"))); // an unreadable date is kept as text
        QCOMPARE(js(written[2]["registered"]), js(Json("yes"))); // not ours to interpret
        // Reading the written form again gives an equal history, so repeated saving does not
        // change the entries further.
        QCOMPARE(from_json(written), h);
    }

    void numbers_out_of_range_are_held_at_the_limit()
    {
        // As a hand-edited file or a package from elsewhere may hold them.
        const History h = from_json(Json::parse(
            R"([{"no": 1e300}, {"no": 2147483647}, {"no": "1e300"}, {"no": 18446744073709551615}, {"no": -1e300},
                {"no": "99999999999"}, {"no": 3}])"));
        // Numbers too large for an int are cut to the limit in either direction, whether stored as
        // number or as text. 2147483647 would fit an int but is cut as well; the ordinary 3 passes
        // unchanged.
        QCOMPARE(numbers(h), (QList<int>{NO_LIMIT, NO_LIMIT, NO_LIMIT, NO_LIMIT, -NO_LIMIT, NO_LIMIT, 3}));
        // This is why the limit must lie below the largest int: next_no() adds one to the highest
        // number, and that sum must not overflow.
        QCOMPARE(next_no(h), NO_LIMIT + 1);
        QVERIFY(is_last(h, NO_LIMIT));
    }

    void dates_with_a_line_end_are_no_dates()
    {
        // Such texts are no dates: nothing is pending, nothing would be registered.
        const History h = from_json(
            Json::parse(R"([{"no":0,"date":"2026-01-05\n"},{"no":1,"date":"2026-03-02\n","end":"2027-03-31\n"}])"));
        // Entry 1 would be pending if its date were readable, and its end and the date of entry 0
        // would be found by the two calls below. The line feed alone makes all three unusable.
        QVERIFY(pending_changes(h).empty());
        QVERIFY(!original_date(h));
        QVERIFY(!latest_end(h));
    }

    void sort_and_next_no()
    {
        const History h = {contract_entry(2, {}), contract_entry(0, {}), contract_entry(1, {})};
        QCOMPARE(numbers(sort(h)), (QList<int>{0, 1, 2}));
        QCOMPARE(numbers(h), (QList<int>{2, 0, 1})); // a new list; the original is untouched
        // An empty history yields 0, so the first contract entered becomes the initial one.
        QCOMPARE(next_no({}), 0);
        QCOMPARE(next_no(h), 3);
        // The highest number counts, not the size: two entries numbered 0 and 3 give 4, and the
        // gap is not filled.
        QCOMPARE(next_no({contract_entry(0, {}), contract_entry(3, {})}), 4);
    }

    void latest_end_goes_down_from_the_highest_number_data()
    {
        QTest::addColumn<History>("history");
        QTest::addColumn<QDate>("end");
        const QString e26 = QStringLiteral("2026-12-31");
        const QString e27 = QStringLiteral("2027-03-31");
        // clang-format off
        QTest::newRow("change without end")   << History{contract_entry(0, {}, e26), contract_entry(1, {})}         << QDate(2026, 12, 31);
        QTest::newRow("change with end")      << History{contract_entry(0, {}, e26), contract_entry(1, {}, e27)}    << QDate(2027, 3, 31);
        QTest::newRow("stored out of order")  << History{contract_entry(1, {}, e27), contract_entry(0, {}, e26)}    << QDate(2027, 3, 31);
        // An end that is not written as an ISO date is passed over like a missing one, and the
        // search goes on with the next lower number.
        QTest::newRow("invalid end skipped")  << History{contract_entry(0, {}, e26), contract_entry(1, {}, QStringLiteral("2027.3.31"))}
                                              << QDate(2026, 12, 31);
        QTest::newRow("none")                 << History{contract_entry(0, {})}                              << QDate();
        QTest::newRow("empty")                << History{}                                          << QDate();
        // clang-format on
    }
    void latest_end_goes_down_from_the_highest_number()
    {
        QFETCH(History, history);
        QFETCH(QDate, end);
        // No result is turned into a null QDate, which is what the rows without an end hold; two
        // null dates compare equal.
        QCOMPARE(latest_end(history).value_or(QDate()), end);
    }

    void original_date_is_the_valid_date_of_number_zero_data()
    {
        QTest::addColumn<History>("history");
        QTest::addColumn<QDate>("date");
        // clang-format off
        QTest::newRow("initial")        << History{contract_entry(1, QStringLiteral("2025-06-01")), contract_entry(0, QStringLiteral("2025-01-10"))}
                                        << QDate(2025, 1, 10);
        // The date of a change never stands in for a missing initial contract.
        QTest::newRow("no initial")     << History{contract_entry(1, QStringLiteral("2025-06-01"))} << QDate();
        QTest::newRow("initial undated")<< History{contract_entry(0, QString())}                   << QDate();
        QTest::newRow("not iso")        << History{contract_entry(0, QStringLiteral("2025.1.10"))} << QDate();
        QTest::newRow("empty")          << History{}                                       << QDate();
        // clang-format on
    }
    void original_date_is_the_valid_date_of_number_zero()
    {
        QFETCH(History, history);
        QFETCH(QDate, date);
        QCOMPARE(original_date(history).value_or(QDate()), date);
    }

    void pending_changes_are_dated_unregistered_changes()
    {
        // Numbers 3 and 4 remain: 0 is the initial contract, 2 has an unreadable date and 1 is
        // already registered. For 4 an explicit false counts the same as a missing flag.
        const History h = {
            contract_entry(3, QStringLiteral("2026-02-01")),
            contract_entry(0, QStringLiteral("2025-01-10")),
            contract_entry(2, QStringLiteral("2026.01.01")), // not strict ISO: never pending
            contract_entry(1, QStringLiteral("2025-06-01"), {}, true),
            contract_entry(4, QStringLiteral("2026-03-01"), {}, false),
        };
        // The result keeps the stored order; here the numbers happen to rise once the others are
        // gone.
        QCOMPARE(numbers(pending_changes(h)), (QList<int>{3, 4}));

        Site site;
        site.works = {
            work(QStringLiteral("aaaaaa"), QStringLiteral("1공구"), h),
            work(QStringLiteral("bbbbbb"), QStringLiteral("2공구"), {contract_entry(1, QStringLiteral("2026-01-05"))})};
        // A change in the service contracts is dated and unregistered too, yet it must not be
        // counted: three results are expected, not four.
        site.svc_contracts = to_json({contract_entry(1, QStringLiteral("2026-01-01"))});
        const std::vector<PendingChange> all = all_pending(site);
        QCOMPARE(all.size(), std::size_t(3));
        // Results follow the order of the works and, within a work, that of its entries. Each one
        // refers to its work, so the site has to outlive the list.
        QCOMPARE(all[0].work->id, QStringLiteral("aaaaaa"));
        QCOMPARE(all[0].entry.no, 3);
        QCOMPARE(all[1].entry.no, 4);
        QCOMPARE(all[2].work->id, QStringLiteral("bbbbbb"));
    }

    void old_pending_means_more_than_thirty_days_ago_data()
    {
        QTest::addColumn<int>("days_ago");
        QTest::addColumn<bool>("old");
        // clang-format off
        QTest::newRow("40 days") << 40 << true;
        // With the fixed day, 31 days ago is 2026-02-06 and counts as old.
        QTest::newRow("31 days") << 31 << true;
        // 30 days ago is 2026-02-07, the same day old_cutoff() gives; the limit itself is not old
        // yet, which agrees with the cut-off test further down.
        QTest::newRow("30 days") << 30 << false;
        QTest::newRow("today")   << 0  << false;
        // clang-format on
    }
    void old_pending_means_more_than_thirty_days_ago()
    {
        QFETCH(int, days_ago);
        QFETCH(bool, old);
        Site site;
        site.works = {work(QStringLiteral("aaaaaa"), QStringLiteral("본공사"),
                           {contract_entry(1, TODAY.addDays(-days_ago).toString(Qt::ISODate))})};
        QCOMPARE(old_pending(site, TODAY).size(), old ? std::size_t(1) : std::size_t(0));
    }

    void old_changes_text_lists_each_change()
    {
        Site site;
        site.works = {
            work(QStringLiteral("aaaaaa"), QStringLiteral("1공구"), {contract_entry(2, QStringLiteral("2026-01-05"))}),
            work(QStringLiteral("bbbbbb"), QStringLiteral("2공구"), {contract_entry(1, QStringLiteral("2025-12-01"))}),
        };
        // The text lists whatever it is given and does not filter by age, so the caller chooses
        // the changes; here all_pending() supplies them.
        QCOMPARE(old_changes_text(all_pending(site)),
                 QStringLiteral("이미 지난 변경계약이 있습니다:\n"
                                "  · 1공구 변경 2차 (2026-01-05)\n"
                                "  · 2공구 변경 1차 (2025-12-01)\n\n"
                                "이 변경계약들의 후속 업무(하도급 변경 통보·비산먼지 등)도 이미 처리한 것으로 보고 "
                                "완료로 기록할까요?\n(아니오 → 할 일로 등록돼 '기한 지남'으로 보입니다)"));
    }

    void registered_text_has_one_block_per_change()
    {
        // The first change has no work name and is shown as plain 공사; the second has no companions
        // and still gets its line, with a count of 0.
        const std::vector<RegisteredChange> changes = {
            {QString(), QStringLiteral("변경 1차"), QDate(2026, 3, 2), {QStringLiteral("a"), QStringLiteral("b")}},
            {QStringLiteral("2공구"), QStringLiteral("변경 2차"), QDate(2026, 3, 9), {}},
        };
        // The closing hint comes once after the last block, not once per change.
        QCOMPARE(
            registered_text(changes),
            QStringLiteral("■ 공사 변경 1차 (2026-03-02(월))\n'도급 변경계약 체결' → 완료 목록\n후속 업무 2건 등록\n\n"
                           "■ 2공구 변경 2차 (2026-03-09(월))\n'도급 변경계약 체결' → 완료 목록\n후속 업무 0건 등록\n\n"
                           "(하도급 변경 통보·비산먼지·특정공사 변경신고 등 — 해당 없으면 확인 후 완료 처리)"));
    }

    void register_changes_turns_each_pending_change_into_duties()
    {
        QTemporaryDir tmp;
        const QString path = tmp.path() + QStringLiteral("/현장데이터.json");
        Store store(path);
        const Cat cat;

        Site draft;
        draft.name = QStringLiteral("한강교 현장");
        Work w1
            = work(QStringLiteral("aaaaaa"), QStringLiteral("1공구"),
                   {contract_entry(0, QStringLiteral("2025-01-10")), contract_entry(1, QStringLiteral("2026-01-20"))});
        // The reason finds its way into the event memo; the second work has none, which covers the
        // memo without brackets.
        w1.contracts[1]["reason"] = "공기연장";
        w1.contracts[1]["memo"] = "kept"; // unknown member of the flagged element
        w1.contracts.push_back("not an entry"); // and an element that is no entry at all
        Work w2 = work(QStringLiteral("bbbbbb"), QStringLiteral("2공구"),
                       {contract_entry(1, QStringLiteral("2026-03-02"))});
        draft.works = {w1, w2};
        // The returned pointer is the site held by the store. From here on that one has to be
        // used, as changes to the draft no longer reach the store.
        Site* site = store.upsert_site(draft, TODAY);
        QVERIFY(site);

        const std::vector<RegisteredChange> result = register_changes(store, *site, cat.index, TODAY);
        // The result carries the titles of the companions, not their ids, in the order of the list
        // in the catalogue.
        const QStringList companions = {QStringLiteral("하도급 변경 통보"), QStringLiteral("비산먼지 변경신고")};
        QCOMPARE(result.size(), std::size_t(2));
        QCOMPARE(
            result[0],
            (RegisteredChange{QStringLiteral("1공구"), QStringLiteral("변경 1차"), QDate(2026, 1, 20), companions}));
        QCOMPARE(
            result[1],
            (RegisteredChange{QStringLiteral("2공구"), QStringLiteral("변경 1차"), QDate(2026, 3, 2), companions}));

        // Two E48 events, each done on its own date; the unknown companion id is skipped.
        QCOMPARE(site->events.size(), std::size_t(6));
        const EventRecord* e1 = event_of(*site, CHANGE_TASK, QDate(2026, 1, 20), QStringLiteral("aaaaaa"));
        const EventRecord* e2 = event_of(*site, CHANGE_TASK, QDate(2026, 3, 2), QStringLiteral("bbbbbb"));
        QVERIFY(e1 && e2);
        QCOMPARE(e1->memo, QStringLiteral("변경 1차 변경계약 (공기연장)"));
        QCOMPARE(e2->memo, QStringLiteral("변경 1차 변경계약"));
        // The creation day is the day of registering, while the base date is that of the contract.
        QCOMPARE(e1->created, std::optional<QDate>(TODAY));
        // Completions of events are kept under "ev:" followed by the event id, so the event has to
        // be found before its completion can be looked up.
        const DoneRecord* d1 = site->done.find(QStringLiteral("ev:") + e1->id);
        QVERIFY(d1);
        // Done on the contract date, not on the day it was registered.
        QCOMPARE(d1->date, QStringLiteral("2026-01-20"));
        QCOMPARE(d1->memo, QStringLiteral("변경 1차 변경계약 (공기연장) — 계약 이력에서 자동 완료"));
        QVERIFY(site->done.find(QStringLiteral("ev:") + e2->id));

        // Without a cut-off the companions stay open duties, counted from the change's date.
        const EventRecord* c1 = event_of(*site, QStringLiteral("E49"), QDate(2026, 1, 20), QStringLiteral("aaaaaa"));
        QVERIFY(c1);
        QCOMPARE(c1->memo, e1->memo);
        QVERIFY(!site->done.find(QStringLiteral("ev:") + c1->id));
        // Only the two change duties themselves are completed; the four companions are open.
        QCOMPARE(site->done.size(), 2);

        // The flags reach the file, on exactly the flagged elements, with everything else kept.
        Store reread(path);
        const Site& saved = *reread.sites().front();
        QCOMPARE(js(saved.works[0].contracts[1]["registered"]), js(Json(true)));
        QCOMPARE(js(saved.works[0].contracts[1]["memo"]), js(Json("kept")));
        QVERIFY(!saved.works[0].contracts[0].contains("registered"));
        // Flagging edits the stored array in place. Writing the history back through to_json()
        // would drop this element and shift the ones after it.
        QCOMPARE(js(saved.works[0].contracts[2]), js(Json("not an entry")));
        QCOMPARE(js(saved.works[1].contracts[0]["registered"]), js(Json(true)));
        QCOMPARE(saved.events.size(), std::size_t(6));

        // A registered change is never registered again, even with its date changed.
        site->works[0].contracts[1]["date"] = "2026-02-01";
        QVERIFY(register_changes(store, *site, cat.index, TODAY).empty());
        QCOMPARE(site->events.size(), std::size_t(6));
    }

    void register_changes_writes_once_or_not_at_all()
    {
        QTemporaryDir tmp;
        const QString path = tmp.path() + QStringLiteral("/현장데이터.json");
        Store store(path);
        const Cat cat;
        Site draft;
        draft.name = QStringLiteral("현장");
        draft.works
            = {work(QStringLiteral("aaaaaa"), QStringLiteral("1공구"),
                    {contract_entry(0, QStringLiteral("2025-01-10")), contract_entry(1, QStringLiteral("2026-01-20")),
                     contract_entry(2, QStringLiteral("2026-02-20"))})};
        Site& site = *store.upsert_site(draft, TODAY);
        // A full copy of the site and the bytes of the file are taken before the failure, so
        // anything left behind shows up in a plain comparison.
        const Site before = site;
        const QByteArray file = support::read_file(path);

        // A directory in the place of the temporary file makes the save fail. This works for any
        // user, whereas removed permissions would not stop root.
        QVERIFY(QDir().mkdir(path + QStringLiteral(".tmp")));
        try {
            register_changes(store, site, cat.index, TODAY);
            QFAIL("the save should have failed");
        } catch (const Error& e) {
            QCOMPARE(e.kind(), Error::Kind::Io);
        }
        // The changes are made on the site before the file is known to be written, or at least
        // must look undone here; otherwise memory would claim flags that the file lacks.
        QCOMPARE(site, before); // no event, no completion, no flag
        QCOMPARE(support::read_file(path), file);

        QVERIFY(QDir().rmdir(path + QStringLiteral(".tmp")));
        // The same call now registers both changes, which shows that the failed attempt left them
        // pending.
        QCOMPARE(register_changes(store, site, cat.index, TODAY).size(), std::size_t(2));
        QCOMPARE(site.events.size(), std::size_t(6));
        // Two changes, six events, two completions and two flags in one write: the backup is the
        // file from before them.
        QCOMPARE(support::read_file(path + QStringLiteral(".bak")), file);
    }

    void register_changes_records_companions_done_before_the_cutoff()
    {
        QTemporaryDir tmp;
        Store store(tmp.path() + QStringLiteral("/현장데이터.json"));
        const Cat cat;
        const QDate cutoff = old_cutoff(TODAY); // 2026-02-07
        Site draft;
        draft.name = QStringLiteral("현장");
        // One change well before the cut-off, one exactly on it and one a day before, so that both
        // sides of the limit are covered.
        draft.works
            = {work(QStringLiteral("aaaaaa"), QStringLiteral("본공사"),
                    {contract_entry(1, QStringLiteral("2026-01-27")), contract_entry(2, cutoff.toString(Qt::ISODate)),
                     contract_entry(3, QStringLiteral("2026-02-06"))})};
        Site* site = store.upsert_site(draft, TODAY);

        // The cut-off does not choose which changes are registered; all three are. It only decides
        // whether their companions are recorded as done.
        QCOMPARE(register_changes(store, *site, cat.index, TODAY, cutoff).size(), std::size_t(3));
        auto companion_done = [&](const QDate& day) -> bool {
            const EventRecord* e = event_of(*site, QStringLiteral("E50"), day, QStringLiteral("aaaaaa"));
            return e && site->done.find(QStringLiteral("ev:") + e->id);
        };
        QVERIFY(companion_done(QDate(2026, 1, 27)));
        QVERIFY(companion_done(QDate(2026, 2, 6)));
        QVERIFY(!companion_done(cutoff)); // on the cut-off day itself: still an open duty
        const EventRecord* e = event_of(*site, QStringLiteral("E49"), QDate(2026, 1, 27), QStringLiteral("aaaaaa"));
        // The memo gives a reason of its own, different from the one on the change duty, so a
        // reader can tell why the companion was closed.
        QCOMPARE(site->done.find(QStringLiteral("ev:") + e->id)->memo,
                 QStringLiteral("변경 1차 변경계약 — 지난 변경계약 이력이라 완료로 기록"));
    }

    void register_changes_with_the_shipped_catalogue()
    {
        // The shipped E48 names its follow-up duties; every one of them must be registrable.
        const Catalog shipped = load_catalog(QStringLiteral(HANGYEOL_DATA_DIR "/업무목록.csv"));
        const CatalogIndex index = by_id(shipped);
        // Checked before the lookup below is dereferenced.
        QVERIFY(index.contains(CHANGE_TASK));
        const QStringList companions = also_ids(*index.value(CHANGE_TASK), index);
        QVERIFY(!companions.isEmpty());

        QTemporaryDir tmp;
        Store store(tmp.path() + QStringLiteral("/현장데이터.json"));
        Site draft;
        draft.name = QStringLiteral("현장");
        draft.works = {work(QStringLiteral("aaaaaa"), QStringLiteral("본공사"),
                            {contract_entry(1, QStringLiteral("2026-03-02"))})};
        Site* site = store.upsert_site(draft, TODAY);
        const std::vector<RegisteredChange> result = register_changes(store, *site, index, TODAY);
        QCOMPARE(result.size(), std::size_t(1));
        QCOMPARE(result[0].companions.size(), companions.size());
        // One event for the change and one for each companion; a smaller number would mean that a
        // listed duty was left out.
        QCOMPARE(site->events.size(), std::size_t(1 + companions.size()));
        for (const EventRecord& e : site->events) {
            // A duty that is not counted from an event would have no use for the base date given
            // here, so the catalogue must not name one as a companion.
            QVERIFY2(index.value(e.task_id)->is_event(), qPrintable(e.task_id));
        }
    }

    void register_changes_without_the_change_task_leaves_changes_pending()
    {
        QTemporaryDir tmp;
        const QString path = tmp.path() + QStringLiteral("/현장데이터.json");
        Store store(path);
        // The companions are present and only the change duty is missing, which is enough to stop
        // the whole registration.
        const Cat cat(false);
        Site draft;
        draft.name = QStringLiteral("현장");
        draft.works = {work(QStringLiteral("aaaaaa"), QStringLiteral("본공사"),
                            {contract_entry(1, QStringLiteral("2026-03-02"))})};
        Site* site = store.upsert_site(draft, TODAY);
        // Saving the site may already have left a backup. With it removed, a backup found at the
        // end can only come from a save made by register_changes().
        QFile::remove(path + QStringLiteral(".bak"));

        QVERIFY(register_changes(store, *site, cat.index, TODAY).empty());
        QVERIFY(site->events.empty());
        // The change keeps its pending state, so it can still be registered once a catalogue with
        // the duty is loaded.
        QCOMPARE(all_pending(*site).size(), std::size_t(1));
        QVERIFY(!QFile::exists(path + QStringLiteral(".bak"))); // nothing was saved
    }

    void normalise_amount_groups_digits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored"); // a null text: refused
        // clang-format off
        QTest::newRow("commas and won")    << QStringLiteral("1,250,000원")    << QStringLiteral("1,250,000");
        QTest::newRow("plain digits")      << QStringLiteral(" 1250000000 ")   << QStringLiteral("1,250,000,000");
        // Commas are dropped wherever they stand and set anew: 12,50,000 becomes 1250000 and then
        // 1,250,000.
        QTest::newRow("misplaced commas")  << QStringLiteral("12,50,000")      << QStringLiteral("1,250,000");
        QTest::newRow("full-width digits") << QStringLiteral("１２３４")        << QStringLiteral("1,234");
        QTest::newRow("leading zeros")     << QStringLiteral("007")            << QStringLiteral("7");
        QTest::newRow("zero")              << QStringLiteral("0")              << QStringLiteral("0");
        // An empty amount is allowed. The expected text is empty but not null, which is how the
        // test tells this row from the refused ones, where a default QString is null.
        QTest::newRow("empty")             << QString()                        << QStringLiteral("");
        QTest::newRow("only won")          << QStringLiteral("원")             << QStringLiteral("");
        QTest::newRow("letter")            << QStringLiteral("12a")            << QString();
        // Blanks around the number are trimmed, as in the row with plain digits, but one inside it
        // is refused rather than joined.
        QTest::newRow("inner blank")       << QStringLiteral("1 250")          << QString();
        QTest::newRow("negative")          << QStringLiteral("-5")             << QString();
        QTest::newRow("decimal point")     << QStringLiteral("12.5")           << QString();
        // clang-format on
    }
    void normalise_amount_groups_digits()
    {
        QFETCH(QString, text);
        QFETCH(QString, stored);
        // isNull(), not isEmpty(): the rows that expect an empty amount must take the other
        // branch.
        if (stored.isNull()) {
            try {
                normalise_amount(text);
                QFAIL("accepted");
            } catch (const Error& e) {
                QCOMPARE(e.kind(), Error::Kind::Input);
                QCOMPARE(e.text(), MSG_AMOUNT_DIGITS);
            }
        } else {
            QCOMPARE(normalise_amount(text), stored);
        }
    }

    void put_entry_appends_or_updates()
    {
        History working;
        // No entry has number 0 yet, so one is appended. The input is brought into the stored
        // form: 2025.1.10 becomes 2025-01-10 and 26/12/31 becomes 2026-12-31.
        put_entry(working, 0,
                  {QStringLiteral("2025.1.10"), QStringLiteral("1,250,000원"), QStringLiteral("26/12/31"),
                   QStringLiteral("기타")});
        QCOMPARE(working.size(), std::size_t(1));
        QCOMPARE(working[0].date, QStringLiteral("2025-01-10"));
        QCOMPARE(working[0].amount, QStringLiteral("1,250,000"));
        QCOMPARE(working[0].end, QStringLiteral("2026-12-31"));
        QCOMPARE(working[0].reason, QString()); // never a reason on the first contract
        QVERIFY(!working[0].registered);

        working.push_back(contract_entry(1, QStringLiteral("2026-01-20"), {}, true));
        working[1].extra["memo"] = "kept";
        // Number 1 exists, so it is updated in place instead of added, and the reason is trimmed.
        put_entry(working, 1, {QStringLiteral("2026-01-21"), QString(), QString(), QStringLiteral("  공기연장 ")});
        QCOMPARE(working.size(), std::size_t(2));
        QCOMPARE(working[1].date, QStringLiteral("2026-01-21"));
        QCOMPARE(working[1].end, QString());
        QCOMPARE(working[1].reason, QStringLiteral("공기연장"));
        // Editing the date keeps the registered flag, so a corrected change does not return to the
        // pending ones; members the dialog does not know survive as well.
        QVERIFY(working[1].is_registered());
        QCOMPARE(js(working[1].extra["memo"]), js(Json("kept")));
    }

    void put_entry_refuses_bad_lines_and_changes_nothing_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("message"); // empty: the date parser's own text
        // clang-format off
        QTest::newRow("no date")        << QString()                    << QString()              << QString()              << MSG_DATE_MISSING;
        QTest::newRow("blank date")     << QStringLiteral("  ")         << QString()              << QString()              << MSG_DATE_MISSING;
        // Eight digits without separators are not accepted as a date.
        QTest::newRow("bad date")       << QStringLiteral("20260301")   << QString()              << QString()              << QString();
        QTest::newRow("bad end")        << QStringLiteral("2026-03-01") << QString()              << QStringLiteral("abc")  << QString();
        // Two fields are wrong at once; the row asks only for some message, not for the one about
        // the missing date.
        QTest::newRow("bad end, no date") << QString()                  << QString()              << QStringLiteral("abc")  << QString();
        QTest::newRow("bad amount")     << QStringLiteral("2026-03-01") << QStringLiteral("12a")  << QString()              << MSG_AMOUNT_DIGITS;
        // clang-format on
    }
    void put_entry_refuses_bad_lines_and_changes_nothing()
    {
        QFETCH(QString, date);
        QFETCH(QString, amount);
        QFETCH(QString, end);
        QFETCH(QString, message);
        // The entry already exists, so this is the update path, where a partly applied line would
        // overwrite good values.
        History working = {contract_entry(0, QStringLiteral("2025-01-10"), QStringLiteral("2026-12-31"))};
        const History before = working;
        try {
            put_entry(working, 0, {date, amount, end, QString()});
            QFAIL("accepted");
        } catch (const Error& e) {
            QCOMPARE(e.kind(), Error::Kind::Input);
            if (!message.isEmpty()) {
                QCOMPARE(e.text(), message);
            } else {
                QVERIFY(!e.text().isEmpty());
            }
        }
        // All fields must be checked before the first is stored. In the row with the bad amount
        // the new date is valid, yet the entry must still say 2025-01-10.
        QCOMPARE(working, before);
    }

    void new_line_prepares_initial_or_change()
    {
        // The end passed in is a suggestion used only for the initial contract.
        const EditLine initial = new_line(0, QStringLiteral("2026-12-31"));
        QCOMPARE(initial.end, QStringLiteral("2026-12-31"));
        QCOMPARE(initial.reason, QString());
        QVERIFY(initial.date.isEmpty() && initial.amount.isEmpty());
        const EditLine change = new_line(2, QStringLiteral("2026-12-31"));
        // A change starts without an end, which leaves the earlier one in force: latest_end() goes
        // on to lower numbers when an entry has none.
        QCOMPARE(change.end, QString());
        QCOMPARE(change.reason, QStringLiteral("설계변경"));
        QCOMPARE(new_line(next_no({}), QString()).reason, QString()); // an empty history starts with 당초
    }

    void only_the_last_entry_can_be_removed()
    {
        History h = {contract_entry(0, {}), contract_entry(2, {}), contract_entry(1, {})};
        // Last means the highest number, not the last position: 2 stands in the middle here. The
        // absent 3 is not last either.
        QVERIFY(is_last(h, 2));
        QVERIFY(!is_last(h, 1));
        QVERIFY(!is_last(h, 3));
        remove_entry(h, 2);
        // The remaining entries keep their numbers, and 1 becomes the one that may be removed
        // next.
        QCOMPARE(numbers(h), (QList<int>{0, 1}));
        QVERIFY(is_last(h, 1));
        // Two entries of one number (a hand-edited file): removing one leaves the other.
        h.push_back(contract_entry(1, QStringLiteral("2026-01-05")));
        remove_entry(h, 1);
        QCOMPARE(numbers(h), (QList<int>{0, 1}));
        // The entry without a date is left, so of two equal numbers the one stored later was
        // removed.
        QCOMPARE(h[1].date, QString());
        // A registered change carries a mark in its row; an entry without the flag shows only its
        // label.
        QCOMPARE(row_label(contract_entry(1, {}, {}, true)), QStringLiteral("변경 1차  ✔반영"));
        QCOMPARE(row_label(contract_entry(0, {})), QStringLiteral("당초"));
    }
};

// Runs the tests with a core application and no display. The generated moc file is included after
// the class because the class is defined in this source file.
QTEST_GUILESS_MAIN(TestContracts)
#include "test_contracts.moc"
