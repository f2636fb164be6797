// The site data file: first start, unreadable files kept as ".broken" (also ones nested too deep),
// an unreadable file that cannot be copied aside never replaced, the ".bak" of the previous state,
// unknown members, members of another type and the order of `done` kept across a save, the
// completion rule, a failed save that says the system's reason and leaves the file, its backup
// and no temporary file behind, and the store transaction: every change operation put back in
// memory when its save fails, sites keeping their address, a batch saved once and undone whole.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>

#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "core/base/error.h"
#include "core/site/store.h"
#include "support/files.h"

using namespace core;
using namespace Qt::StringLiterals;

namespace {

const QDate TODAY(2026, 3, 9);

Site named(const QString& name)
{
    Site s;
    s.name = name;
    return s;
}

// Every record of the store by value, with the current site: what a rollback must give back.
struct Memory
{
    std::optional<QString> current;
    std::vector<Site> sites;
    std::vector<const Site*> addresses;
    bool operator==(const Memory&) const = default;
};

Memory memory(const Store& store)
{
    Memory m;
    m.current = store.current();
    for (const auto& s : store.sites()) {
        m.sites.push_back(*s);
        m.addresses.push_back(s.get());
    }
    return m;
}

// A store of two sites, one with a completion and an event, saved to `path`.
void two_sites(Store& store)
{
    Site& a = *store.upsert_site(named(u"A"_s), TODAY);
    store.mark_done(a, u"S11"_s, TODAY, u"메모"_s);
    store.add_event(a, u"E07"_s, TODAY, TODAY);
    store.upsert_site(named(u"B"_s), TODAY);
}

} // namespace

using Change = std::function<void(Store&)>;
Q_DECLARE_METATYPE(Change)

class TestStore : public QObject
{
    Q_OBJECT

private slots:
    void first_start_creates_folder_and_file()
    {
        QTemporaryDir tmp;
        const QString path = tmp.path() + QStringLiteral("/사용자/한결현장/현장데이터.json");
        Store store(path);
        QVERIFY(!store.current());
        QVERIFY(store.sites().empty());
        QVERIFY(store.current_site() == nullptr);

        Site* s = store.upsert_site(named(QStringLiteral("한강교 현장")), TODAY);
        QVERIFY(s);
        QVERIFY(QFile::exists(path));
        QVERIFY(!QFile::exists(path + QStringLiteral(".bak")));
        QVERIFY(!QFile::exists(path + QStringLiteral(".tmp")));
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{8}$")).match(s->id).hasMatch());
        QCOMPARE(s->created, std::optional<QDate>(TODAY));
        QCOMPARE(*store.current(), s->id);

        // One space per level, Hangul written as it is.
        const QByteArray text = support::read_file(path);
        QVERIFY(text.startsWith("{\n \"version\": 1,\n \"current\": \""));
        QVERIFY(text.contains(QStringLiteral("\"name\": \"한강교 현장\"").toUtf8()));

        Store again(path);
        QCOMPARE(again.sites().size(), size_t(1));
        QCOMPARE(*again.sites()[0], *s);
    }

    void unusable_file_is_kept_as_broken_data()
    {
        QTest::addColumn<QByteArray>("content");
        // clang-format off
        QTest::newRow("invalid JSON")        << QByteArray("{\"sites\": [");
        QTest::newRow("array, not object")   << QByteArray("[1, 2]");
        QTest::newRow("sites not an array")  << QByteArray("{\"version\": 1, \"sites\": {\"a\": 1}}");
        QTest::newRow("not UTF-8 JSON")      << QByteArray("\xff\xfe{}");
        // clang-format on
        // Nested deeper than any file of the program: copying it once crashed every start.
        const QByteArray deep = QByteArray(90000, '[') + QByteArray(90000, ']');
        QTest::newRow("deep in a site member") << R"({"version":1,"sites":[{"id":"00000001","x":)" + deep + "}]}";
        QTest::newRow("deep in progress")
            << R"({"version":1,"sites":[{"id":"00000001","progress":{"":)" + deep + "}}]}";
        QTest::newRow("deep at the top") << R"({"version":1,"sites":[],"later":)" + deep + "}";
        const int over = json_io::MAX_DEPTH; // with the document's own object: one level too deep
        QTest::newRow("just past the limit")
            << "{\"sites\":[]," + QByteArray("\"x\":") + QByteArray(over, '[') + QByteArray(over, ']') + "}";
    }
    void unusable_file_is_kept_as_broken()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("현장데이터.json"));
        QVERIFY(support::write_file(path, content));
        Store store(path);
        QVERIFY(store.sites().empty());
        QVERIFY(!store.current());
        QCOMPARE(support::read_file(path + QStringLiteral(".broken")), content);
        store.save();
        const Json saved = json_io::read_file(path);
        QCOMPARE(QString::fromStdString(saved.dump()), QStringLiteral("{\"version\":1,\"current\":null,\"sites\":[]}"));
    }

    // The file read ahead on a thread of its own gives the store exactly what its own load
    // gives, also when there is no file or an unusable one; a read of another file is not taken.
    void early_read_gives_what_a_load_gives_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file
        QTest::addColumn<bool>("same_file");
        QTemporaryDir tmp;
        Store two(tmp.filePath(u"two.json"_s));
        two_sites(two);
        const QByteArray sites = support::read_file(two.path());
        QTest::newRow("two sites") << sites << true;
        QTest::newRow("no file") << QByteArray() << true;
        QTest::newRow("unusable") << QByteArray("{\"sites\": [") << true;
        QTest::newRow("a read of another file") << sites << false;
    }
    void early_read_gives_what_a_load_gives()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, same_file);
        QTemporaryDir tmp;
        const QString loaded_path = tmp.filePath(u"loaded.json"_s);
        const QString taken_path = tmp.filePath(u"taken.json"_s);
        const QString other_path = tmp.filePath(u"other.json"_s);
        if (!content.isEmpty()) {
            QVERIFY(support::write_file(loaded_path, content));
            QVERIFY(support::write_file(taken_path, content));
        }
        QVERIFY(support::write_file(other_path, R"({"version":1,"sites":[{"id":"0000000x","name":"X"}]})"));
        const Store loaded(loaded_path);
        const Store taken(taken_path, EarlyRead::start(same_file ? taken_path : other_path));
        Memory want = memory(loaded);
        Memory got = memory(taken);
        want.addresses.clear();
        got.addresses.clear();
        QCOMPARE(got, want);
        QCOMPARE(taken.load_problem(), loaded.load_problem());
        QCOMPARE(QFile::exists(taken_path + u".broken"_s), QFile::exists(loaded_path + u".broken"_s));
        if (QFile::exists(loaded_path + u".broken"_s)) {
            QCOMPARE(support::read_file(taken_path + u".broken"_s), content);
        }
        // Nothing read ahead: the store reads the file itself.
        QCOMPARE(memory(Store(taken_path, EarlyRead())).sites, want.sites);
    }

    // The deepest file still allowed loads and saves as it was, one level less than refused.
    void nesting_up_to_the_limit_loads()
    {
        QTemporaryDir tmp;
        const QString path = tmp.filePath(u"d.json"_s);
        const int inside = json_io::MAX_DEPTH - 3; // document, sites, site
        const QByteArray nested = QByteArray(inside, '[') + QByteArray(inside, ']');
        QVERIFY(support::write_file(path,
                                    R"({"version":1,"current":null,"sites":[{"id":"00000001","x":)" + nested + "}]}"));
        QCOMPARE(json_io::nesting_depth(support::read_file(path)), json_io::MAX_DEPTH);
        Store store(path);
        QCOMPARE(store.sites().size(), size_t(1));
        store.save();
        QVERIFY(!QFile::exists(path + u".broken"_s));
        QVERIFY(Store(path).sites()[0]->extra["x"] == Json::parse(nested.constData()));
    }

    // What the program cannot use is kept as it was and written back unchanged: members of
    // another type, entries of a list that are no records, and the sites of a "sites" key given
    // twice.
    void wrong_types_survive_a_save_data()
    {
        QTest::addColumn<QByteArray>("site");
        QTest::addColumn<QStringList>("kept"); // under /sites: what must be written back as it was
        // clang-format off
        QTest::newRow("name a number")      << QByteArray(R"({"id":"00000001","name":5})")                         << QStringList{u"/0/name"_s};
        QTest::newRow("client null")        << QByteArray(R"({"id":"00000001","name":"A","client":null})")         << QStringList{u"/0/client"_s};
        QTest::newRow("pps a text")         << QByteArray(R"({"id":"00000001","name":"A","pps":"Y"})")             << QStringList{u"/0/pps"_s};
        QTest::newRow("notify a number")    << QByteArray(R"({"id":"00000001","name":"A","notify":0})")            << QStringList{u"/0/notify"_s};
        QTest::newRow("works a text")       << QByteArray(R"({"id":"00000001","name":"A","works":"x"})")           << QStringList{u"/0/works"_s};
        QTest::newRow("events an object")   << QByteArray(R"({"id":"00000001","name":"A","events":{"a":1}})")      << QStringList{u"/0/events"_s};
        QTest::newRow("done an array")      << QByteArray(R"({"id":"00000001","name":"A","done":[1,2]})")          << QStringList{u"/0/done"_s};
        QTest::newRow("svc_contracts text") << QByteArray(R"({"id":"00000001","name":"A","svc_contracts":"없음"})") << QStringList{u"/0/svc_contracts"_s};
        QTest::newRow("work members")       << QByteArray(R"({"id":"00000001","name":"A","works":[{"id":"a1b2c3","name":["1공구"],"contracts":7}]})")
                                            << QStringList{u"/0/works/0/name"_s, u"/0/works/0/contracts"_s, u"/0/works/0/id"_s};
        QTest::newRow("numbers among works") << QByteArray(R"({"id":"00000001","name":"A","works":[1,{"id":"a1b2c3","name":"1공구"},"둘",{"id":"b2b2b2"},null]})")
                                            << QStringList{u"/0/works/0"_s, u"/0/works/1/name"_s, u"/0/works/2"_s, u"/0/works/3/id"_s, u"/0/works/4"_s};
        QTest::newRow("event members")      << QByteArray(R"({"id":"00000001","name":"A","events":[{"id":"e1","task_id":"E07","memo":3,"work":false,"doc":1}]})")
                                            << QStringList{u"/0/events/0/memo"_s, u"/0/events/0/work"_s, u"/0/events/0/doc"_s};
        QTest::newRow("texts among events") << QByteArray(R"({"id":"00000001","name":"A","events":["x",{"id":"e1","task_id":"E07"}]})")
                                            << QStringList{u"/0/events/0"_s, u"/0/events/1/id"_s};
        QTest::newRow("done not records")   << QByteArray(R"({"id":"00000001","name":"A","done":{"S11":"완료","A02":{"date":"2026-01-07","memo":9},"P05":[1]}})")
                                            << QStringList{u"/0/done"_s};
        QTest::newRow("not a site")         << QByteArray(R"(7,{"id":"00000001","name":"A"},"메모")")
                                            << QStringList{u"/0"_s, u"/1/name"_s, u"/2"_s};
        // clang-format on
    }

    void wrong_types_survive_a_save()
    {
        QFETCH(QByteArray, site);
        QFETCH(QStringList, kept);
        QTemporaryDir tmp;
        const QString path = tmp.filePath(u"d.json"_s);
        const QByteArray original = R"({"version":1,"current":"00000001","sites":[)" + site + "]}";
        QVERIFY(support::write_file(path, original));
        Store store(path);
        QVERIFY(!store.sites().empty());
        store.save();
        QVERIFY(!QFile::exists(path + u".broken"_s));
        const Json read = Json::parse(original.constData());
        const Json saved = json_io::read_file(path);
        for (const QString& p : kept) {
            const Json::json_pointer at(QString(u"/sites"_s + p).toStdString());
            QVERIFY2(saved.contains(at), qPrintable(p));
            QCOMPARE(QString::fromStdString(saved.at(at).dump()), QString::fromStdString(read.at(at).dump()));
        }
        // Loading and saving again changes nothing.
        const QByteArray once = support::read_file(path);
        Store(path).save();
        QCOMPARE(support::read_file(path), once);
    }

    // A value the user replaces is the one written; the others stay as they were.
    void wrong_types_give_way_to_a_new_value()
    {
        QTemporaryDir tmp;
        const QString path = tmp.filePath(u"d.json"_s);
        QVERIFY(
            support::write_file(path, R"({"sites":[{"id":"00000001","name":5,"pps":"Y","works":[1,{"id":"a1"}]}]})"));
        Store store(path);
        Site edited = *store.sites()[0];
        QCOMPARE(edited.name, QString());
        QCOMPARE(edited.pps, false);
        edited.name = u"새 이름"_s;
        edited.works.clear();
        store.upsert_site(edited, TODAY);
        const Json saved = json_io::read_file(path)["sites"][0];
        QVERIFY(saved["name"] == Json("새 이름"));
        QVERIFY(saved["pps"] == Json("Y"));
        QVERIFY(saved["works"] == Json::parse("[1]"));
    }

    // A "sites" key given twice: the sites of both are read and written as one list.
    void repeated_sites_key_keeps_every_site()
    {
        QTemporaryDir tmp;
        const QString path = tmp.filePath(u"d.json"_s);
        QVERIFY(support::write_file(path,
                                    R"({"version":1,"sites":[{"id":"00000001","name":"A"}],"current":"00000002",)"
                                    R"("sites":[{"id":"00000002","name":"B"},5]})"));
        Store store(path);
        QCOMPARE(store.sites().size(), size_t(2));
        QCOMPARE(store.current_site()->name, u"B"_s);
        store.save();
        const Json saved = json_io::read_file(path);
        QCOMPARE(saved["sites"].size(), size_t(3));
        QVERIFY(saved["sites"][0]["name"] == Json("A"));
        QVERIFY(saved["sites"][1]["name"] == Json("B"));
        QVERIFY(saved["sites"][2] == Json(5));
    }

    void unknown_members_and_done_order_survive_a_save()
    {
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("현장데이터.json"));
        const QByteArray original = R"({
 "version": 1,
 "current": "0a1b2c3d",
 "sites": [
  {
   "id": "0a1b2c3d",
   "name": "시험 현장",
   "works": [{"id": "a1b2c3", "name": "1공구", "company": "가나건설", "start": "2026-01-05",
              "end": "2026-12-31", "contracts": [{"no": 0, "date": "2025-12-20"}], "공구메모": "북측"}],
   "done": {"S11": {"date": "2026-02-01", "memo": "", "by": "kim"},
            "A02": {"date": "2026-01-07", "memo": "제12호"},
            "P05@2026-02": {"date": "2026-03-05", "memo": ""}},
   "events": [{"id": "0f3a9c2b7d", "task_id": "E07", "base": "2026-03-02", "memo": "",
               "created": "2026-03-02", "doc": "접수/시공계획서.pdf", "flag": [1, 2]}],
   "progress": {"": {"2026-01": {"plan": 10.0, "actual": 9.0}}},
   "future_member": {"nested": true}
  }
 ],
 "top_extra": "kept"
})";
        QVERIFY(support::write_file(path, original));
        {
            Store store(path);
            store.save();
        }
        QCOMPARE(support::read_file(path + QStringLiteral(".bak")), original);
        const Json saved = json_io::read_file(path);
        QVERIFY(saved["top_extra"] == Json("kept"));
        const Json& site = saved["sites"][0];
        QVERIFY(site["future_member"] == Json::parse(R"({"nested": true})"));
        QVERIFY(site["works"][0]["공구메모"] == Json("북측"));
        QVERIFY(site["works"][0]["contracts"] == Json::parse(R"([{"no": 0, "date": "2025-12-20"}])"));
        QVERIFY(site["events"][0]["doc"] == Json("접수/시공계획서.pdf"));
        QVERIFY(site["events"][0]["flag"] == Json::parse("[1, 2]"));
        QVERIFY(!site["events"][0].contains("work"));
        QVERIFY(site["done"]["S11"]["by"] == Json("kim"));
        QVERIFY(site["progress"] == Json::parse(R"({"": {"2026-01": {"plan": 10.0, "actual": 9.0}}})"));
        QStringList keys;
        for (auto it = site["done"].begin(); it != site["done"].end(); ++it) {
            keys << QString::fromStdString(it.key());
        }
        QCOMPARE(keys, QStringList({u"S11"_s, u"A02"_s, u"P05@2026-02"_s}));
        // Saving what was loaded again changes nothing.
        const QByteArray once = support::read_file(path);
        Store(path).save();
        QCOMPARE(support::read_file(path), once);
    }

    void unreadable_dates_survive_a_save_data()
    {
        QTest::addColumn<QByteArray>("site");
        QTest::addColumn<QString>("pointer");
        QTest::addColumn<QString>("raw");
        // clang-format off
        QTest::newRow("site svc_start, no zero padding") << QByteArray(R"({"id":"00000001","name":"A","svc_start":"2026-3-2"})")                        << u"/svc_start"_s         << u"2026-3-2"_s;
        QTest::newRow("site start, no such day")         << QByteArray(R"({"id":"00000001","name":"A","start":"2026-02-30"})")                         << u"/start"_s             << u"2026-02-30"_s;
        QTest::newRow("site created, words")             << QByteArray(R"({"id":"00000001","name":"A","created":"작년 봄"})")                           << u"/created"_s           << u"작년 봄"_s;
        QTest::newRow("work end, month 13")              << QByteArray(R"({"id":"00000001","name":"A","works":[{"id":"a1b2c3","end":"2026-13-01"}]})") << u"/works/0/end"_s       << u"2026-13-01"_s;
        QTest::newRow("event base, no zero padding")     << QByteArray(R"({"id":"00000001","name":"A","events":[{"id":"e1","base":"2026-3-10"}]})")    << u"/events/0/base"_s     << u"2026-3-10"_s;
        QTest::newRow("site svc_start, one blank")       << QByteArray(R"({"id":"00000001","name":"A","svc_start":" "})")                               << u"/svc_start"_s         << u" "_s;
        QTest::newRow("work end, a line break")          << QByteArray(R"({"id":"00000001","name":"A","works":[{"id":"a1b2c3","end":"\n"}]})")         << u"/works/0/end"_s       << u"\n"_s;
        // Read as dates, yet not in the form the program writes: saved as they stood.
        QTest::newRow("site start, with a time")         << QByteArray(R"({"id":"00000001","name":"A","start":"2026-04-01T09:00"})")                   << u"/start"_s             << u"2026-04-01T09:00"_s;
        QTest::newRow("event base, blanks around")       << QByteArray(R"({"id":"00000001","name":"A","events":[{"id":"e1","base":" 2026-04-01 "}]})") << u"/events/0/base"_s     << u" 2026-04-01 "_s;
        // clang-format on
    }
    void unreadable_dates_survive_a_save()
    {
        // A date the program cannot read is treated as absent, but it is still what the user had:
        // saving must not turn it into an empty text or drop it. Nor may a save rewrite a date the
        // program reads from a text of another form.
        QFETCH(QByteArray, site);
        QFETCH(QString, pointer);
        QFETCH(QString, raw);
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("d.json"));
        QVERIFY(support::write_file(path, R"({"version":1,"current":"00000001","sites":[)" + site + "]}"));
        const Json::json_pointer at(QString(u"/sites/0"_s + pointer).toStdString());
        {
            Store store(path);
            store.save();
        }
        QCOMPARE(QString::fromStdString(json_io::read_file(path).at(at).get<std::string>()), raw);

        // A date set since the load is the one written.
        Store store(path);
        Site& s = *store.sites()[0];
        const QDate fixed(2026, 3, 2);
        s.svc_start = s.start = s.created = fixed;
        for (Work& w : s.works) {
            w.end = fixed;
        }
        for (EventRecord& e : s.events) {
            e.base = fixed;
        }
        store.save();
        QCOMPARE(QString::fromStdString(json_io::read_file(path).at(at).get<std::string>()), u"2026-03-02"_s);
    }

    void current_site_falls_back_and_follows_deletion()
    {
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("d.json"));
        QVERIFY(support::write_file(
            path,
            R"({"version":1,"current":"ffffffff","sites":[{"id":"00000001","name":"A"},{"id":"00000002","name":"B"}]})"));
        Store store(path);
        QCOMPARE(store.current_site()->name, QStringLiteral("A"));
        store.set_current(QStringLiteral("00000002"));
        QCOMPARE(store.current_site()->name, QStringLiteral("B"));
        store.delete_site(QStringLiteral("00000002"));
        QCOMPARE(*store.current(), QStringLiteral("00000001"));
        store.delete_site(QStringLiteral("00000001"));
        QVERIFY(!store.current());
        QVERIFY(store.current_site() == nullptr);
        QVERIFY(json_io::read_file(path)["current"].is_null());
    }

    void upsert_replaces_by_id_and_never_adds_an_unknown_id()
    {
        QTemporaryDir tmp;
        Store store(tmp.filePath(QStringLiteral("d.json")));
        Site* a = store.upsert_site(named(QStringLiteral("A")), TODAY);
        const QString id = a->id;
        Site edited = *a;
        edited.name = QStringLiteral("A2");
        Site* b = store.upsert_site(edited, TODAY.addDays(1));
        QCOMPARE(b, a);
        QCOMPARE(a->name, QStringLiteral("A2"));
        QCOMPARE(a->created, std::optional<QDate>(TODAY));

        Site stranger = named(QStringLiteral("X"));
        stranger.id = QStringLiteral("deadbeef");
        QVERIFY(store.upsert_site(stranger, TODAY) == nullptr);
        QCOMPARE(store.sites().size(), size_t(1));
        QCOMPARE(store.sites()[0]->id, id);
    }

    void done_records_and_events()
    {
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("d.json"));
        Store store(path);
        Site& s = *store.upsert_site(named(QStringLiteral("A")), TODAY);

        store.mark_done(s, QStringLiteral("S11"), QDate(2026, 3, 1), QStringLiteral("첫 기록"));
        store.mark_done(s, QStringLiteral("S11"), QDate(2026, 3, 2));
        QCOMPARE(s.done.size(), 1);
        QCOMPARE(s.done.find(QStringLiteral("S11"))->date, QStringLiteral("2026-03-02"));
        QVERIFY(s.done.is_done(QStringLiteral("S11#a1b2c3")));
        QVERIFY(s.done.is_done(QStringLiteral("S11#d4e5f6")));
        store.mark_done(s, QStringLiteral("P05@2026-08#a1b2c3"), TODAY);
        QVERIFY(s.done.is_done(QStringLiteral("P05@2026-08#a1b2c3")));
        QVERIFY(!s.done.is_done(QStringLiteral("P05@2026-08")));
        QVERIFY(!s.done.is_done(QStringLiteral("P05@2026-08#d4e5f6")));

        const QByteArray before = support::read_file(path);
        store.undo_done(s, QStringLiteral("없는키"));
        QCOMPARE(support::read_file(path + QStringLiteral(".bak")), before); // it still saved

        EventRecord& e = store.add_event(s, QStringLiteral("E07"), QDate(2026, 3, 2), TODAY, QStringLiteral("메모"));
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{10}$")).match(e.id).hasMatch());
        QVERIFY(e.work.isEmpty());
        const QString eid = e.id;
        store.add_event(s, QStringLiteral("E08"), QDate(2026, 3, 3), TODAY, {}, QStringLiteral("a1b2c3"));
        store.mark_done(s, QStringLiteral("ev:") + eid, TODAY);
        const Json saved = json_io::read_file(path);
        QVERIFY(!saved["sites"][0]["events"][0].contains("work"));
        QVERIFY(saved["sites"][0]["events"][1]["work"] == Json("a1b2c3"));
        QVERIFY(saved["sites"][0]["events"][0]["created"] == Json("2026-03-09"));

        store.delete_event(s, eid);
        QCOMPARE(s.events.size(), size_t(1));
        QVERIFY(!s.done.find(QStringLiteral("ev:") + eid));
    }

    void failed_save_leaves_the_file_untouched()
    {
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("현장데이터.json"));
        Store store(path);
        Site& s = *store.upsert_site(named(QStringLiteral("A")), TODAY);
        const QByteArray before = support::read_file(path);
        // A folder where the temporary file must go makes the write fail for real.
        QVERIFY(QDir().mkdir(path + QStringLiteral(".tmp")));
        try {
            store.mark_done(s, QStringLiteral("S11"), TODAY);
            QFAIL("the save should have failed");
        } catch (const Error& e) {
            QCOMPARE(e.kind(), Error::Kind::Io);
            QVERIFY(e.text().contains(QStringLiteral("현장데이터.json")));
        }
        QCOMPARE(support::read_file(path), before);
        QVERIFY(!s.done.find(QStringLiteral("S11"))); // memory is what the file holds
    }

    // A save that fails on the disk says the system's reason and leaves no trace: the file and
    // its ".bak" stay byte for byte, and no temporary file remains. The backup goes through its
    // own temporary copy, so a save cut short at that step never leaves a ".bak" cut short.
    void failed_save_says_why_and_leaves_no_trace_data()
    {
        QTest::addColumn<QString>("full"); // the temporary file that lands on a full disk, or empty
        QTest::addColumn<bool>("small_new"); // with a file size limit: the new document fits, the backup not
        QTest::addColumn<int>("error");
        // clang-format off
        QTest::newRow("full disk at the file")            << u".tmp"_s     << false << ENOSPC;
        QTest::newRow("full disk at the backup")          << u".bak.tmp"_s << false << ENOSPC;
        QTest::newRow("cut short at the file")            << QString()     << false << EFBIG;
        QTest::newRow("cut short at the backup")          << QString()     << true  << EFBIG;
        // clang-format on
    }

    void failed_save_says_why_and_leaves_no_trace()
    {
        QFETCH(QString, full);
        QFETCH(bool, small_new);
        QFETCH(int, error);
        QTemporaryDir tmp;
        const QString path = tmp.filePath(u"현장데이터.json"_s);
        Store store(path);
        // Twenty sites with long names, saved twice so that there is a ".bak" to keep.
        store.transaction([&] {
            for (int i = 0; i < 20; ++i) {
                store.upsert_site(named(u"현장 "_s + QString(200, QChar(u'가' + i))), TODAY);
            }
        });
        store.mark_done(*store.sites()[0], u"S11"_s, TODAY);
        const QByteArray file = support::read_file(path);
        const QByteArray bak = support::read_file(path + u".bak"_s);
        QVERIFY(file.size() > 8000);

        const auto change = [&] {
            if (small_new) {
                store.transaction([&] {
                    while (store.sites().size() > 1) {
                        store.delete_site(store.sites().back()->id);
                    }
                });
            } else {
                store.mark_done(*store.sites()[0], u"S12"_s, TODAY);
            }
        };
        QString what;
        if (!full.isEmpty()) {
            QVERIFY(QFile::link(u"/dev/full"_s, path + full));
            try {
                change();
            } catch (const Error& e) {
                what = e.text();
            }
        } else {
            // A file size limit makes the system stop a write part-way, as a full disk does.
            rlimit before{};
            QCOMPARE(::getrlimit(RLIMIT_FSIZE, &before), 0);
            const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit = before;
            limit.rlim_cur = small_new ? 4000 : 2000;
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
            try {
                change();
            } catch (const Error& e) {
                what = e.text();
            }
            ::setrlimit(RLIMIT_FSIZE, &before);
            std::signal(SIGXFSZ, old_handler);
        }
        QVERIFY2(!what.isEmpty(), "the save should have failed");
        const QString reason = QString::fromLocal8Bit(std::strerror(error));
        QVERIFY2(what.contains(reason), qPrintable(what));
        QVERIFY(!what.contains(u"Unknown error"_s));
        QCOMPARE(support::read_file(path), file);
        QCOMPARE(support::read_file(path + u".bak"_s), bak);
        QCOMPARE(QDir(tmp.path()).entryList(QDir::Files | QDir::System | QDir::Hidden),
                 (QStringList{u"현장데이터.json"_s, u"현장데이터.json.bak"_s}));
        // Memory is what the file holds.
        QCOMPARE(Store(path).sites().size(), store.sites().size());
    }

    // When an unreadable file cannot be copied aside, it is the only copy there is: it stays as it
    // is, the store says why, and no save may replace it.
    void unreadable_file_without_a_copy_is_never_replaced()
    {
        QTemporaryDir tmp;
        const QString path = tmp.filePath(u"현장데이터.json"_s);
        const QByteArray original = "{\"sites\": [{\"id\": \"00000001\", \"name\": \"A\"}";
        QVERIFY(support::write_file(path, original));
        // A folder where the copy's temporary file must go makes the copy fail for real.
        QVERIFY(QDir().mkdir(path + u".broken.tmp"_s));
        Store store(path);
        QVERIFY(store.sites().empty());
        QVERIFY(store.load_problem());
        QVERIFY(store.load_problem()->contains(QDir::toNativeSeparators(path)));
        QVERIFY_THROWS_EXCEPTION(Error, store.save());
        try {
            store.upsert_site(named(u"새 현장"_s), TODAY);
            QFAIL("the save should have been refused");
        } catch (const Error& e) {
            QCOMPARE(e.kind(), Error::Kind::Io);
            QCOMPARE(e.text(), SAVE_REFUSED.arg(QDir::toNativeSeparators(path)));
        }
        QVERIFY(store.sites().empty());
        QCOMPARE(support::read_file(path), original);
        QVERIFY(!QFile::exists(path + u".bak"_s));
        QVERIFY(!QFile::exists(path + u".broken"_s));

        // Once the copy can be made, the next start keeps it and goes on as usual.
        QVERIFY(QDir().rmdir(path + u".broken.tmp"_s));
        Store next(path);
        QVERIFY(!next.load_problem());
        QCOMPARE(support::read_file(path + u".broken"_s), original);
    }

    void failed_save_puts_memory_back_data()
    {
        QTest::addColumn<Change>("change");
        const auto a = [](Store& st) -> Site& { return *st.sites()[0]; };
        // clang-format off
        QTest::newRow("mark_done")    << Change([a](Store& st) { st.mark_done(a(st), u"S12"_s, TODAY); });
        QTest::newRow("undo_done")    << Change([a](Store& st) { st.undo_done(a(st), u"S11"_s); });
        QTest::newRow("add_event")    << Change([a](Store& st) { st.add_event(a(st), u"E08"_s, TODAY, TODAY); });
        QTest::newRow("delete_event") << Change([a](Store& st) { st.delete_event(a(st), a(st).events[0].id); });
        QTest::newRow("new site")     << Change([](Store& st) { st.upsert_site(named(u"C"_s), TODAY); });
        QTest::newRow("edited site")  << Change([a](Store& st) { Site e = a(st); e.name = u"A2"_s; e.works.clear(); st.upsert_site(e, TODAY); });
        QTest::newRow("delete_site")  << Change([a](Store& st) { st.delete_site(a(st).id); });
        QTest::newRow("set_current")  << Change([a](Store& st) { st.set_current(a(st).id); });
        QTest::newRow("a batch")      << Change([a](Store& st) { st.transaction([&] {
                                             st.mark_done(a(st), u"S12"_s, TODAY);
                                             st.delete_site(st.sites()[1]->id);
                                             st.upsert_site(named(u"C"_s), TODAY); }); });
        // clang-format on
    }

    void failed_save_puts_memory_back()
    {
        QFETCH(Change, change);
        QTemporaryDir tmp;
        const QString path = tmp.filePath(u"현장데이터.json"_s);
        Store store(path);
        two_sites(store);
        const Memory before = memory(store);
        const QByteArray file = support::read_file(path);
        QVERIFY(QDir().mkdir(path + u".tmp"_s));
        try {
            change(store);
            QFAIL("the save should have failed");
        } catch (const Error& e) {
            QCOMPARE(e.kind(), Error::Kind::Io);
        }
        // The same records at the same addresses: a window holding a site still holds it.
        QVERIFY(memory(store) == before);
        QCOMPARE(support::read_file(path), file);

        // Once the disk takes it again, the next change writes only itself.
        QVERIFY(QDir().rmdir(path + u".tmp"_s));
        store.mark_done(*store.sites()[0], u"S13"_s, TODAY);
        Store reread(path);
        QCOMPARE(reread.sites().size(), before.sites.size());
        Site expected = before.sites[0];
        expected.done.set(u"S13"_s, *store.sites()[0]->done.find(u"S13"_s));
        QCOMPARE(*reread.sites()[0], expected);
    }

    void batch_saves_once()
    {
        QTemporaryDir tmp;
        const QString path = tmp.filePath(u"d.json"_s);
        Store store(path);
        two_sites(store);
        const QByteArray before = support::read_file(path);
        Site& a = *store.sites()[0];
        const QString id = store.transaction([&] {
            const QString first = store.add_event(a, u"E08"_s, TODAY, TODAY).id;
            store.mark_done(a, u"ev:"_s + first, TODAY);
            store.add_event(a, u"E09"_s, TODAY, TODAY);
            // Nothing is written while the batch runs.
            if (support::read_file(path) != before) {
                throw std::logic_error("saved inside the batch");
            }
            return first;
        });
        // One save: the backup is the state before the batch, not a step inside it.
        QCOMPARE(support::read_file(path + u".bak"_s), before);
        QCOMPARE(Store(path).sites()[0]->events.size(), size_t(3));
        QVERIFY(Store(path).sites()[0]->done.find(u"ev:"_s + id));
    }

    void failed_change_is_undone_and_not_saved()
    {
        QTemporaryDir tmp;
        const QString path = tmp.filePath(u"d.json"_s);
        Store store(path);
        two_sites(store);
        const Memory before = memory(store);
        const QByteArray file = support::read_file(path);
        const QByteArray bak = support::read_file(path + u".bak"_s);
        try {
            store.transaction([&] {
                store.mark_done(*store.sites()[0], u"S12"_s, TODAY);
                throw Error(Error::Kind::Input, u"입력 오류"_s);
            });
            QFAIL("the change should have failed");
        } catch (const Error& e) {
            QCOMPARE(e.kind(), Error::Kind::Input);
        }
        QVERIFY(memory(store) == before);
        QCOMPARE(support::read_file(path), file);
        QCOMPARE(support::read_file(path + u".bak"_s), bak);
    }
};

QTEST_GUILESS_MAIN(TestStore)
#include "test_store.moc"
