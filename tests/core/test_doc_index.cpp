// The shared-folder index over real folder trees: what a scan lists and enters, a rebuild that
// reuses the snapshots of unchanged folders (also when only a file's content changed), folders
// that can no longer be read dropping out with everything below them, a stop, the cache file's
// round trip with exact times and the files it refuses, and the build rules of the main window's
// states (freshness, force, a stopped build, one state per folder however it is typed).
#include <atomic>
#include <chrono>
#include <thread>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "core/documents/doc_index.h"
#include "support/file_times.h"
#include "support/files.h"

using namespace core;
using namespace core::doc_index;
using namespace Qt::StringLiterals;

namespace {

// "mtime path" for each listed file, sorted: what the index knows of the tree.
QStringList listed(const DocView& docs)
{
    QStringList out;
    for (const DocEntry& d : docs) {
        out << QString::number(d.mtime, 'f', 3) + u' ' + d.path;
    }
    out.sort();
    return out;
}

std::optional<ScanResult> scan(const QString& root, std::shared_ptr<const SnapshotSet> cache = nullptr)
{
    return scan_tree(root, std::move(cache), {}, {});
}

} // namespace

class TestDocIndex : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp_;
    QString root_;

    // A small site folder: files at three levels, with names that do not count and folders that
    // are not entered.
    void make_tree(const QString& root)
    {
        QVERIFY(support::make_file(root + u"/(2024.3.5) 착공계.pdf"_s));
        QVERIFY(support::make_file(root + u"/1. 일반/회의록.hwp"_s));
        QVERIFY(support::make_file(root + u"/1. 일반/도면.dwg"_s));
        QVERIFY(support::make_file(root + u"/1. 일반/Thumbs.db"_s));
        QVERIFY(support::make_file(root + u"/1. 일반/~$회의록.hwp"_s));
        QVERIFY(support::make_file(root + u"/2. 공사/2024.05/공문.pdf"_s));
        QVERIFY(support::make_file(root + u"/.git/config.pdf"_s));
        QVERIFY(support::make_file(root + u"/~$임시/문서.pdf"_s));
        QVERIFY(QDir().mkpath(root + u"/빈 폴더"_s));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp_.isValid());
        qputenv("LOCALAPPDATA", QFile::encodeName(tmp_.filePath(u"user"_s)));
        root_ = tmp_.filePath(u"현장폴더"_s);
        make_tree(root_);
    }

    void scan_lists_what_counts()
    {
        qint64 last = -1;
        const std::optional<ScanResult> r = scan_tree(root_, nullptr, [&last](qint64 n) { last = n; }, {});
        QVERIFY(r);
        QStringList paths;
        for (const DocEntry& d : r->docs) {
            paths << QDir(root_).relativeFilePath(d.path);
            QCOMPARE(d.mtime, support::mtime_of(d.path));
            QCOMPARE(d.rel, d.name);
        }
        paths.sort();
        QCOMPARE(paths,
                 QStringList({u"(2024.3.5) 착공계.pdf"_s, u"1. 일반/도면.dwg"_s, u"1. 일반/회의록.hwp"_s,
                              u"2. 공사/2024.05/공문.pdf"_s}));
        QCOMPARE(last, qint64(4));
        QCOMPARE(r->docs.size(), size_t(4));
        // Only the file name dates an index entry.
        for (const DocEntry& d : r->docs) {
            if (d.name == u"공문.pdf"_s) {
                QVERIFY(!d.date);
            }
        }
        QStringList dirs;
        for (const auto& [path, snap] : r->dirs->items()) {
            dirs << QDir(root_).relativeFilePath(path);
        }
        dirs.sort();
        QCOMPARE(dirs, QStringList({u"."_s, u"1. 일반"_s, u"2. 공사"_s, u"2. 공사/2024.05"_s, u"빈 폴더"_s}));
        QVERIFY(!scan(tmp_.filePath(u"없는 폴더"_s))->dirs->size());
    }

    void rebuild_reuses_unchanged_folders()
    {
        const QString root = tmp_.filePath(u"rebuild"_s);
        make_tree(root);
        const std::optional<ScanResult> first = scan(root);
        QVERIFY(first);

        // Only the content of a file changes: its folder keeps its time, so the snapshot holds
        // and the index keeps the file's older time.
        const QString sub = root + u"/1. 일반"_s;
        const double folder_time = support::mtime_of(sub);
        const double file_time = support::mtime_of(sub + u"/회의록.hwp"_s);
        QVERIFY(support::write_file(sub + u"/회의록.hwp"_s, "rewritten content"));
        QVERIFY(support::set_mtime(sub + u"/회의록.hwp"_s, 2000000000));
        QCOMPARE(support::mtime_of(sub), folder_time);
        // A file added elsewhere changes that folder only.
        QVERIFY(support::make_file(root + u"/2. 공사/새 공문.pdf"_s));

        const std::optional<ScanResult> second = scan(root, first->dirs);
        QVERIFY(second);
        QCOMPARE(second->dirs->find(sub).get(), first->dirs->find(sub).get());
        QCOMPARE(second->dirs->find(root + u"/2. 공사/2024.05"_s).get(),
                 first->dirs->find(root + u"/2. 공사/2024.05"_s).get());
        QVERIFY(second->dirs->find(root + u"/2. 공사"_s).get() != first->dirs->find(root + u"/2. 공사"_s).get());
        bool seen = false;
        for (const DocEntry& d : second->docs) {
            if (d.name == u"회의록.hwp"_s) {
                QCOMPARE(d.mtime, file_time);
                seen = true;
            }
        }
        QVERIFY(seen);
        QCOMPARE(second->docs.size(), size_t(5));
    }

    void unreadable_folders_drop_out()
    {
        // The parent keeps its time (so its snapshot, which names the subfolder, is reused), but
        // the subfolder can no longer be read: it leaves the index with everything below it.
        const QString root = tmp_.filePath(u"drop"_s);
        make_tree(root);
        const std::optional<ScanResult> first = scan(root);
        QVERIFY(first);
        const QString parent = root + u"/2. 공사"_s;
        const double parent_time = support::mtime_of(parent);
        QVERIFY(QDir(parent + u"/2024.05"_s).removeRecursively());
        QVERIFY(support::write_file(parent + u"/2024.05"_s, "now a file, no folder"));
        QVERIFY(support::set_mtime(parent, qint64(parent_time), long((parent_time - qint64(parent_time)) * 1e9 + 0.5)));
        QCOMPARE(support::mtime_of(parent), parent_time);

        const std::optional<ScanResult> second = scan(root, first->dirs);
        QVERIFY(second);
        QCOMPARE(second->dirs->find(parent).get(), first->dirs->find(parent).get());
        QVERIFY(!second->dirs->find(parent + u"/2024.05"_s));
        QCOMPARE(second->docs.size(), first->docs.size() - 1);
        QCOMPARE(second->dirs->size(), first->dirs->size() - 1);
    }

    void stop_ends_the_scan()
    {
        // Folders that take long to list, as on a slow network drive; the stop comes while most
        // are still waiting.
        const QString root = tmp_.filePath(u"slow"_s);
        for (int i = 0; i < 40; ++i) {
            QVERIFY(support::make_file(root + u"/폴더%1/문서.pdf"_s.arg(i)));
        }
        // The root lists at once; every subfolder waits until the test lets it go, so the stop
        // certainly comes first.
        auto release = std::make_shared<std::atomic<bool>>(false);
        auto listed_folders = std::make_shared<std::atomic<int>>(0);
        const ScanDir slow = [release, listed_folders, root](const QString& path, const SnapshotSet* cache) {
            while (path != root && !*release) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            ++*listed_folders;
            return _scan_dir(path, cache);
        };
        int reports = 0;
        const std::optional<ScanResult> r = scan_tree(
            root, nullptr, [&reports](qint64) { ++reports; }, [&reports] { return reports >= 3; }, 2, slow);
        QVERIFY(!r);
        QCOMPARE(listed_folders->load(), 1);
        *release = true;

        IndexState state(root);
        state.cancel = true;
        state.building = true;
        run_build(
            state, [] { return 1234.5; }, slow);
        QVERIFY(state.stopped);
        QVERIFY(!state.docs());
        QVERIFY(!state.building);
        QCOMPARE(state.at.load(), 1234.5);
    }

    void cache_round_trip_with_exact_times()
    {
        const QString root = tmp_.filePath(u"cache"_s);
        make_tree(root);
        // Times a double holds only with all its digits.
        QVERIFY(support::set_mtime(root + u"/(2024.3.5) 착공계.pdf"_s, 1712345678, 123456789));
        QVERIFY(support::set_mtime(root + u"/1. 일반"_s, 1700000000, 1));
        QVERIFY(support::make_file(root + u"/따옴표 \"와\\ 탭\t.pdf"_s));
        const std::optional<ScanResult> r = scan(root);
        QVERIFY(r);

        save_index_cache(root, *r->dirs);
        QVERIFY(QFileInfo::exists(cache_path(root)));
        QVERIFY(!QFileInfo::exists(cache_path(root) + u".tmp"_s));
        QVERIFY(QFileInfo(cache_path(root)).fileName().contains(QRegularExpression(u"^[0-9a-f]{16}\\.json$"_s)));
        const std::shared_ptr<const SnapshotSet> back = load_index_cache(root + u'/');
        QCOMPARE(back->size(), r->dirs->size());
        for (const auto& [path, snap] : r->dirs->items()) {
            const Snapshot got = back->find(path);
            QVERIFY2(got, qPrintable(path));
            QCOMPARE(got->mtime, snap->mtime);
            QCOMPARE(got->subs, snap->subs);
            QCOMPARE(got->files, snap->files); // names, times and the dates the names give
        }
        QCOMPARE(cache_text(root, *back), cache_text(root, *r->dirs));
        QCOMPARE(listed(docs_from_dirs(back)), listed(r->docs));

        // The file is one JSON object with the root's path form and Hangul as it is.
        const QByteArray text = support::read_file(cache_path(root));
        QVERIFY(text.startsWith(QByteArray("{\"root\":\"" + QDir::cleanPath(root).toUtf8() + "\",\"dirs\":{")));
        QVERIFY(!text.contains('\n'));
    }

    void refused_cache_files_data()
    {
        QTest::addColumn<QByteArray>("text");
        const QByteArray dir = R"({"mtime":1.5,"files":[{"name":"a.pdf","mtime":2}],"subs":[]})";
        // clang-format off
        QTest::newRow("no JSON")        << "{\"root\": "_ba;
        QTest::newRow("not an object")  << "[1, 2]"_ba;
        QTest::newRow("another root")   << "{\"root\":\"/elsewhere\",\"dirs\":{}}"_ba;
        QTest::newRow("no dirs")        << "{\"root\":\"@ROOT@\"}"_ba;
        QTest::newRow("dir w/o mtime")  << "{\"root\":\"@ROOT@\",\"dirs\":{\"@ROOT@\":{\"files\":[],\"subs\":[]}}}"_ba;
        QTest::newRow("file w/o name")  << "{\"root\":\"@ROOT@\",\"dirs\":{\"@ROOT@\":{\"mtime\":1,\"files\":[{\"mtime\":1}],\"subs\":[]}}}"_ba;
        QTest::newRow("subs not text")  << "{\"root\":\"@ROOT@\",\"dirs\":{\"@ROOT@\":{\"mtime\":1,\"files\":[],\"subs\":[3]}}}"_ba;
        QTest::newRow("files an object") << "{\"root\":\"@ROOT@\",\"dirs\":{\"@ROOT@\":{\"mtime\":1,\"files\":{},\"subs\":[]}}}"_ba;
        QTest::newRow("good, for contrast") << QByteArray("{\"extra\":[{\"x\":1}],\"root\":\"@ROOT@\",\"dirs\":{\"@ROOT@\":" + dir + "}}");
        // clang-format on
    }

    void refused_cache_files()
    {
        QFETCH(QByteArray, text);
        const QString root = tmp_.filePath(u"refused"_s);
        QVERIFY(QDir().mkpath(root));
        QVERIFY(QDir().mkpath(QFileInfo(cache_path(root)).absolutePath()));
        text.replace("@ROOT@", QDir::cleanPath(root).toUtf8());
        QVERIFY(support::write_file(cache_path(root), text));
        const std::shared_ptr<const SnapshotSet> got = load_index_cache(root);
        if (QByteArray(QTest::currentDataTag()).startsWith("good")) {
            QCOMPARE(got->size(), size_t(1));
            QCOMPARE(docs_from_dirs(got).begin()->path, QDir::cleanPath(root) + u"/a.pdf"_s);
        } else {
            QVERIFY(got->empty());
        }
    }

    void build_rules()
    {
        double now = 1000;
        Indexes indexes([&now] { return now; });
        const QString root = tmp_.filePath(u"rules"_s);
        make_tree(root);

        // A root typed once with a trailing separator is the same state.
        const std::shared_ptr<IndexState> s = indexes.start(root, false);
        QCOMPARE(indexes.doc_index(root + u"/"_s).get(), s.get());
        QCOMPARE(s->root(), root);
        QTRY_VERIFY(!s->building);
        QVERIFY(s->docs());
        QCOMPARE(s->count.load(), qint64(4));
        QCOMPARE(s->at.load(), 1000.0);
        QVERIFY(QFileInfo::exists(cache_path(root)));

        // Fresh: neither a second request nor the tick builds; force does.
        now = 1299;
        QVERIFY(!build_due(*s, false, now));
        indexes.start(root, false);
        QVERIFY(!s->building);
        QVERIFY(build_due(*s, true, now));
        now = 1300;
        QVERIFY(build_due(*s, false, now));

        // A stopped build is not started again unless forced.
        s->stopped = true;
        QVERIFY(!build_due(*s, false, 5000));
        QVERIFY(build_due(*s, true, 5000));
        s->building = true;
        QVERIFY(!build_due(*s, true, 5000));
        QCOMPARE(indexes.running().size(), size_t(1));
        indexes.stop_all();
        QVERIFY(s->cancel);
        s->building = false;
        s->cancel = false;
        s->stopped = false;

        // A forced start clears the stop and counts again from zero.
        s->stopped = true;
        const std::shared_ptr<IndexState> again = indexes.start(root, true);
        QVERIFY(!again->stopped);
        QTRY_VERIFY(!again->building);
        QCOMPARE(again->count.load(), qint64(4));
    }

    void folder_changes_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("changed");
        // clang-format off
        QTest::newRow("first folder")         << QString()           << u"/srv/현장"_s     << true;
        QTest::newRow("cleared")              << u"/srv/현장"_s      << u"  "_s            << false;
        QTest::newRow("trailing separator")   << u"/srv/현장"_s      << u" /srv/현장/ "_s  << false;
        QTest::newRow("dot-dot to the same")  << u"/srv/현장"_s      << u"/srv/x/../현장"_s << false;
        QTest::newRow("case counts here")     << u"/srv/Site"_s      << u"/srv/site"_s     << true;
        QTest::newRow("another folder")       << u"/srv/현장"_s      << u"/srv/현장2"_s    << true;
        // clang-format on
    }

    void folder_changes()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(bool, changed);
        QCOMPARE(folder_changed(before, after), changed);
    }

    void unreachable_root_keeps_the_cache()
    {
        // The share is gone, but the last run's cache gives the list; without one no list is known.
        const QString root = tmp_.filePath(u"gone"_s);
        make_tree(root);
        const std::optional<ScanResult> r = scan(root);
        save_index_cache(root, *r->dirs);
        QVERIFY(QDir(root).removeRecursively());

        IndexState state(root);
        run_build(state, [] { return 7.0; });
        QVERIFY(state.docs());
        QCOMPARE(state.docs()->size(), size_t(4));
        QCOMPARE(state.count.load(), qint64(4));
        QVERIFY(!state.stopped);
        QCOMPARE(notice_text(state).heading, u"✔ 읽기 완료"_s);

        IndexState never(tmp_.filePath(u"never there"_s));
        run_build(never, [] { return 7.0; });
        QVERIFY(!never.docs());
        QVERIFY(never.dirs() && never.dirs()->empty());
        QCOMPARE(notice_text(never).heading, u"⚠ 폴더를 읽지 못했습니다"_s);
        QCOMPARE(never.at.load(), 7.0);

        // The share goes away after the first look, just before the root is read: the cached
        // list and the cache file stay; without a cache, no list is known.
        const QString flaky = tmp_.filePath(u"flaky"_s);
        for (const bool cached : {true, false}) {
            make_tree(flaky);
            if (cached) {
                save_index_cache(flaky, *scan(flaky)->dirs);
            } else {
                QVERIFY(QFile::remove(cache_path(flaky)));
            }
            const ScanDir going = [flaky](const QString& path, const SnapshotSet* cache) {
                if (path == flaky) {
                    QDir(flaky).removeRecursively();
                }
                return _scan_dir(path, cache);
            };
            IndexState s(flaky);
            run_build(
                s, [] { return 8.0; }, going);
            QCOMPARE(s.docs().has_value(), cached);
            QCOMPARE(notice_text(s).heading, cached ? u"✔ 읽기 완료"_s : u"⚠ 폴더를 읽지 못했습니다"_s);
            QCOMPARE(load_index_cache(flaky)->file_count(), size_t(cached ? 4 : 0));
            if (cached) {
                QCOMPARE(s.docs()->size(), size_t(4));
                QCOMPARE(s.count.load(), qint64(4));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestDocIndex)
#include "test_doc_index.moc"
