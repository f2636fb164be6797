// Site packages over real folders and zip files made by the test, exported on one "computer"
// (one USER_DIR) and imported on another: the entries in their order with the manifest first,
// stored, UTF-8 flagged and timed; the same record, bytes and times after the round trip with
// the locations rewritten into 현장자료; a package of the manifest alone; the identity and name
// rules with the same name twice on one day; replacing a site; the workbook kept or replaced;
// repeated imports skipping by size; traversal names in entries and in the manifest; packages
// that are no packages or newer than this program; and failed imports that leave the store, the
// folders and the library as they were.
#include <limits>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "core/base/error.h"
#include "core/base/paths.h"
#include "core/base/zip.h"
#include "core/documents/docbox.h"
#include "core/documents/library.h"
#include "core/documents/transfer.h"
#include "core/site/store.h"
#include "support/file_times.h"
#include "support/files.h"
#include "support/zip_names.h"

using namespace Qt::StringLiterals;
namespace transfer = core::transfer;
namespace library = core::library;
using transfer::Mode;

namespace {

// Fixed dates make the results exact: the mark on an imported name is built from month and day,
// here 03-09. The odd second in NOW matters too, because the basic time field of a zip counts in
// steps of two seconds, and a later check wants 14:30:15 back exactly.
const QDate TODAY(2026, 3, 9);
const QDateTime NOW(QDate(2026, 3, 9), QTime(14, 30, 15));

// Every file below a folder: relative path to (size, time, bytes).
struct FileState
{
    qint64 size;
    // Compared exactly, as a double. That works because put() stamps its files with whole seconds,
    // so a difference means that the time was not carried over.
    double mtime;
    QByteArray bytes;
    bool operator==(const FileState&) const = default;
};
using Tree = QMap<QString, FileState>;

// Maps each file below root to its state, so two folders can be compared with one ==. Empty
// folders leave no trace here, which is why dirs_of() exists beside it. A missing root gives an
// empty map. QDir::Hidden is needed for names with a leading dot, such as .숨김.
Tree tree_of(const QString& root)
{
    Tree out;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out.insert(QDir(root).relativeFilePath(path),
                   {QFileInfo(path).size(), support::mtime_of(path), support::read_file(path)});
    }
    return out;
}

// Lists the folders, empty ones included, to show whether a failed import left any behind. The
// iterator promises no order, so the list is sorted before it can be compared.
QStringList dirs_of(const QString& root)
{
    QStringList out;
    QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        out << QDir(root).relativeFilePath(it.next());
    }
    out.sort();
    return out;
}

core::Site named(const QString& name)
{
    core::Site s;
    s.name = name;
    return s;
}

} // namespace

// Qt Test runs init() before each test function and before each row of a _data function, so a test
// starts with an empty temporary folder and as computer "a". Tests that import switch to "b"
// themselves.
class TestTransfer : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> root_;
    // Goes up by an hour for each file put() writes, so no two of them share a time and a time
    // copied from the wrong file shows. It is never set back between tests; only the differences
    // matter.
    qint64 stamp_ = 1700000000;

    // The user folder of one computer ("a" exports, "b" imports).
    QString computer(const char* name)
    {
        return root_->filePath(QString::fromLatin1(name));
    }
    // Switches the whole process to another user folder through the environment. paths::init() is
    // not called again, so the tests count on user_dir() following the variable. Paths and trees
    // of the old computer must be taken before the switch, and a Store made after it.
    void use(const char* name)
    {
        qputenv("LOCALAPPDATA", computer(name).toUtf8());
    }
    QString user(const QString& rel) const
    {
        return core::paths::user_dir() + u'/' + rel;
    }
    // A file with the given bytes and a time of its own, its folders made.
    QString put(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        // The time is set after the write, since writing would change it again. If the write
        // fails, || stops there and the stamp does not move.
        if (!support::write_file(path, bytes) || !support::set_mtime(path, stamp_ += 3600)) {
            // QFAIL does a plain return, which a helper that returns a path cannot use, so a
            // broken fixture ends the whole run.
            qFatal("cannot write a fixture");
        }
        return path;
    }
    // A place beside both user folders, standing for a network drive or another disk. The site's
    // own locations and the sources of library items live here.
    QString outside(const QString& rel)
    {
        return root_->filePath(u"net/"_s + rel);
    }

    // A site with something in every place a package takes documents from.
    core::Site full_site()
    {
        core::Site s;
        s.id = u"0a1b2c3d"_s;
        s.name = u"○○도로 확장공사"_s;
        s.client = u"○○시"_s;
        s.svc_start = QDate(2025, 1, 6);
        s.created = QDate(2025, 1, 2);
        core::DoneRecord done;
        done.date = u"2025-01-10"_s;
        done.memo = u"메모"_s;
        s.done.set(u"S01@2025-01"_s, done);
        // A key that has no field of its own in the record. It must come through export and
        // import, as the round trip compares the whole record.
        s.extra["future"] = "kept";
        const QString recv = core::docbox::inbox_dir(s.name);
        const QString sent = core::docbox::inbox_dir(s.name, core::docbox::KIND_SENT);
        put(recv + u"/2024.03 공문.pdf"_s, "recv 1");
        put(recv + u"/하위/(2024.3.5) 시공계획서.hwp"_s, "recv 2");
        // A hidden folder in the inbox does go into the package, unlike the hidden .git in the
        // shared folder below.
        put(recv + u"/.숨김/메모.txt"_s, "hidden");
        put(sent + u"/발송 공문.pdf"_s, "sent 1");
        library::add(put(outside(u"keep/검측 요청서.pdf"_s), "kept"), s.name, {u"E07"_s}, {}, TODAY);
        // An item of another site in the same library. It must stay out of the package, so the
        // manifest is expected to list one item, not two.
        library::add(put(outside(u"keep/다른 현장.pdf"_s), "other"), u"다른 현장"_s, {}, {}, TODAY);
        put(transfer::workbook_path(s.name), "workbook");
        // The shared folder: hidden and lock folders, lock and system files are left out.
        const QString root = outside(u"공유/현장문서"_s);
        put(root + u"/1. 공문/접수/a.pdf"_s, "root a");
        put(root + u"/도면.dwg"_s, "drawing");
        put(root + u"/~$잠금.hwp"_s, "lock");
        put(root + u"/Thumbs.db"_s, "thumbs");
        put(root + u"/.git/config"_s, "git");
        put(root + u"/~$임시/b.pdf"_s, "temp");
        // The blanks around the path are deliberate: the export has to trim them to find the
        // folder, while the record in the manifest keeps them as typed.
        s.doc_root = u"  "_s + root + u"/  "_s;
        // Earlier locations: a zip, a folder, one that is gone (it takes no number).
        {
            core::zip::Writer w(outside(u"old/2023접수.zip"_s));
            w.add_bytes(u"2023/공급원 승인 요청.pdf"_s, "zip member", NOW);
            w.finish();
        }
        // The zip is written by zip::Writer and not by put(), so it gets its time here. The round
        // trip compares this time with that of the unpacked copy.
        if (!support::set_mtime(outside(u"old/2023접수.zip"_s), stamp_ += 60)) {
            qFatal("cannot set a time");
        }
        put(outside(u"old/발송함/b.pdf"_s), "sent old");
        // Locations are separated by semicolons. The blanks around the first one and the empty
        // pieces at the end must be ignored, and the missing folder skipped, so that the zip
        // becomes number 1.
        s.recv_source = outside(u"없는 폴더"_s) + u" ; "_s + outside(u"old/2023접수.zip"_s) + u";;"_s;
        s.send_source = outside(u"old/발송함"_s);
        return s;
    }

private slots:
    void init()
    {
        root_ = std::make_unique<QTemporaryDir>();
        core::paths::init(root_->filePath(u"app"_s));
        use("a");
    }

    void the_package_holds_every_place_in_order()
    {
        const core::Site site = full_site();
        const QString pkg = root_->filePath(u"out/현장.zip"_s);
        QVector<qint64> seen;
        const int n = transfer::export_site(
            site, pkg, true, [&](qint64 done, qint64 total) { seen << done << total; }, NOW);
        // Counts documents only: the package has 11 entries, the manifest and these 10.
        QCOMPARE(n, 10);
        // Progress comes once per document as (done, total), flattened into one list. The first
        // call is at indexes 0 and 1, the tenth at 18 and 19.
        QCOMPARE(seen.mid(0, 2), (QVector<qint64>{1, 10}));
        QCOMPARE(seen.mid(18, 2), (QVector<qint64>{10, 10}));
        // The package is written under a temporary name first, and nothing of that may remain
        // after a successful export.
        QVERIFY(!QFileInfo::exists(pkg + u".tmp"_s));
        // The order is part of the check. Files of a folder come before those of its subfolders:
        // 도면.dwg stands ahead of 1. 공문/접수/a.pdf although "1" sorts before it. The workbook has a
        // fixed name without the site's, as the site may get another name on import.
        QCOMPARE(support::zip_names(pkg),
                 (QStringList{
                     u"한결현장_현장.json"_s,
                     u"접수문서/2024.03 공문.pdf"_s,
                     u"접수문서/.숨김/메모.txt"_s,
                     u"접수문서/하위/(2024.3.5) 시공계획서.hwp"_s,
                     u"발송문서/발송 공문.pdf"_s,
                     u"내자료/○○도로 확장공사/검측 요청서.pdf"_s,
                     u"서식/공무양식.xlsx"_s,
                     u"원본/현장폴더/현장문서/도면.dwg"_s,
                     u"원본/현장폴더/현장문서/1. 공문/접수/a.pdf"_s,
                     u"원본/접수/1_2023접수.zip"_s,
                     u"원본/발송/1_발송함/b.pdf"_s,
                 }));
        core::zip::Reader r(pkg);
        for (const core::zip::Entry& e : r.entries()) {
            // Method 0 is "stored", without compression. The UTF-8 flag tells other zip programs
            // how to read the Hangul names.
            QCOMPARE(e.method, quint16(0));
            QVERIFY(e.flag & core::zip::FLAG_UTF8);
        }
        QCOMPARE(r.entries()[0].mtime, NOW);
        QCOMPARE(double(r.entries()[1].mtime.toSecsSinceEpoch()),
                 support::mtime_of(core::docbox::inbox_dir(site.name) + u"/2024.03 공문.pdf"_s));

        const transfer::PackageManifest m = transfer::read_manifest(pkg);
        QCOMPARE(m.format, 1);
        QCOMPARE(m.exported, u"2026-03-09T14:30:15"_s);
        // The record goes in untouched, with its old locations, the missing one included. Where
        // the documents lie inside the package is told separately by doc_root, recv_source and
        // send_source of the manifest, and the import puts the two together.
        QVERIFY(m.site == core::site_to_json(site));
        QCOMPARE(m.library.size(), size_t(1));
        QCOMPARE(m.library[0].file, u"○○도로 확장공사/검측 요청서.pdf"_s);
        QCOMPARE(m.doc_root, u"원본/현장폴더/현장문서"_s);
        QCOMPARE(m.recv_source, QStringList{u"원본/접수/1_2023접수.zip"_s});
        QCOMPARE(m.send_source, QStringList{u"원본/발송/1_발송함"_s});
        // One space per level, Hangul as it is.
        const QByteArray text = r.read_all(r.entries()[0]);
        QVERIFY(text.startsWith("{\n \"format\": 1,\n \"exported\": \"2026-03-09T14:30:15\",\n \"site\": {\n  \"id\""));
        QVERIFY(text.contains("\"name\": \"○○도로 확장공사\""));

        // The bytes of the fixtures: three inbox files and one sent file of 6 each, "kept" with 4
        // and "workbook" with 8 make 36. The other site's library item is not counted.
        QCOMPARE(transfer::export_size(site, false), qint64(6 + 6 + 6 + 6 + 4 + 8));
        const transfer::ExportSizes sizes = transfer::export_sizes(site);
        QCOMPARE(sizes.minimal, qint64(36));
        // On top of the 36 come "drawing" (7), "root a" (6), the old zip with its real size and
        // "sent old" (8). The lock, system and hidden files of the shared folder add nothing.
        QCOMPARE(sizes.all, qint64(36 + 7 + 6 + QFileInfo(outside(u"old/2023접수.zip"_s)).size() + 8));
        QVERIFY(!transfer::ask_about_sources(sizes)); // a few bytes more: included without asking
    }

    void a_round_trip_gives_the_same_site_files_and_times()
    {
        const core::Site site = full_site();
        const QString pkg = root_->filePath(u"out/현장.zip"_s);
        transfer::export_site(site, pkg, true, {}, NOW);
        // These pictures are taken while "a" is still in use, because inbox_dir() gives another
        // folder after the switch.
        const Tree inbox_a = tree_of(core::docbox::inbox_dir(site.name));
        const Tree zip_a = tree_of(outside(u"old"_s));
        const Tree root_a = tree_of(outside(u"공유/현장문서"_s));

        use("b");
        core::Store store;
        QVector<qint64> seen;
        // Imported three days after the export, so that "exported" (2026-03-09) and "at"
        // (2026-03-12) cannot be mixed up unnoticed.
        core::Site* got = transfer::import_site(
            pkg, store, Mode::Add, [&](qint64 done, qint64 total) { seen << done << total; }, TODAY.addDays(3));
        QVERIFY(got);
        QCOMPARE(seen.size(), 20);
        QCOMPARE(seen.back(), qint64(10));
        QCOMPARE(store.sites().size(), size_t(1));
        QCOMPARE(store.current_site(), got);
        // The record as exported, its locations pointing at the unpacked copies.
        const QString originals = user(u"현장자료/○○도로 확장공사/원본"_s);
        // Starts from the exported site and changes only the three locations and the import note.
        // Any other field that is lost or altered, the done record and the unknown key among them,
        // makes the comparison fail.
        core::Site expected = site;
        expected.recv_source = originals + u"/접수/1_2023접수.zip"_s;
        expected.send_source = originals + u"/발송/1_발송함"_s;
        expected.doc_root = originals + u"/현장폴더/현장문서"_s;
        expected.imported = core::Json{{"from", "현장.zip"}, {"exported", "2026-03-09T14:30:15"}, {"at", "2026-03-12"}};
        QVERIFY(*got == expected);
        // A second Store reads the file from disk, which shows that the import saved the site and
        // did not only change the one in memory.
        core::Store reread;
        QVERIFY(*reread.sites().front() == expected);

        QCOMPARE(tree_of(core::docbox::inbox_dir(site.name)), inbox_a);
        // The unpacked zip has a number before its name, so the two states are looked up under
        // different names and compared by size, time and bytes.
        QCOMPARE(tree_of(originals + u"/접수"_s).value(u"1_2023접수.zip"_s), zip_a.value(u"2023접수.zip"_s));
        QCOMPARE(tree_of(originals + u"/발송/1_발송함"_s), tree_of(outside(u"old/발송함"_s)));
        const Tree root_b = tree_of(expected.doc_root);
        // Two of the six files in the shared folder: the lock file, Thumbs.db, .git/config and the
        // file in the lock folder never went into the package.
        QCOMPARE(root_b.size(), 2);
        QCOMPARE(root_b.value(u"1. 공문/접수/a.pdf"_s), root_a.value(u"1. 공문/접수/a.pdf"_s));
        QCOMPARE(support::read_file(transfer::workbook_path(site.name)), QByteArray("workbook"));
        // The document box lists the unpacked zip among the earlier locations.
        QCOMPARE(core::docbox::index(expected.recv_source)->size(), size_t(1));

        const library::Items items = library::load();
        QCOMPARE(items.size(), size_t(1));
        QCOMPARE(items[0].site, site.name);
        QCOMPARE(items[0].tasks, QStringList{u"E07"_s});
        QCOMPARE(support::read_file(library::path_of(items[0])), QByteArray("kept"));

        // A second import of the same package on the same day: a new site under a name of its own,
        // every file already there by size, nothing unpacked again.
        transfer::PreparedImport p = transfer::unpack_site(pkg, transfer::stored_sites(store), Mode::Add, {}, TODAY);
        // The id is stored already and the mode is Add, so the copy gets a new id and a marked
        // name. The mark shows the day of this import, TODAY, not that of the first one.
        QCOMPARE(p.site.name, u"○○도로 확장공사 (가져옴 03-09)"_s);
        QVERIFY(p.site.id != site.id);
        // unpack_site() puts the files in place but leaves the store alone; placed lists them
        // relative to the user folder. commit_import() then adds the site and makes the files
        // stay.
        QVERIFY(p.placed.contains(u"접수문서/○○도로 확장공사 (가져옴 03-09)/2024.03 공문.pdf"_s));
        transfer::commit_import(store, p);
        QCOMPARE(store.sites().size(), size_t(2));
        // Taken after the commit, as the state to which dropping the next import must return.
        const Tree committed = tree_of(core::paths::user_dir());
        transfer::PreparedImport q = transfer::unpack_site(pkg, transfer::stored_sites(store), Mode::Add, {}, TODAY);
        // The plain name and the marked one are both stored by now, so a number follows the mark.
        QCOMPARE(q.site.name, u"○○도로 확장공사 (가져옴 03-09) (2)"_s);
        QVERIFY(!q.placed.isEmpty());
        q = {}; // dropped without storing: its files go again
        QCOMPARE(tree_of(core::paths::user_dir()), committed);
        // Replace finds the stored id and keeps the plain name, so the targets are the files of
        // the first import. Their sizes all match, and nothing is placed, the workbook included.
        transfer::PreparedImport again
            = transfer::unpack_site(pkg, transfer::stored_sites(store), Mode::Replace, {}, TODAY);
        QVERIFY(again.replace);
        QCOMPARE(again.placed, QStringList());
    }

    void a_site_with_nothing_gives_the_manifest_alone()
    {
        core::Site s;
        s.id = u"11112222"_s;
        s.name = u"빈 현장"_s;
        // A location that does not exist is no error for the export. It is left out, and the
        // manifest's doc_root stays empty.
        s.doc_root = outside(u"없음"_s);
        const QString pkg = root_->filePath(u"빈.zip"_s);
        QCOMPARE(transfer::export_site(s, pkg, false, {}, NOW), 0);
        QCOMPARE(support::zip_names(pkg), QStringList{u"한결현장_현장.json"_s});
        QCOMPARE(transfer::export_done(s.name, 0, pkg),
                 u"'빈 현장' 현장 자료를 저장했습니다 (문서 0개).\n"_s + QDir::toNativeSeparators(pkg)
                     + u"\n\n이 파일을 다른 직원에게 보내거나 보관해두면, 한결현장의 [📥 현장 가져오기]로 완료 이력·"
                       "문서까지 그대로 열어볼 수 있습니다 (준공 후 다른 현장에서도)."_s);
        const transfer::PackageManifest m = transfer::read_manifest(pkg);
        QCOMPARE(m.doc_root, QString());
        QVERIFY(m.recv_source.isEmpty() && m.library.empty());
    }

    void identity_and_name_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("replace");
        QTest::addColumn<QString>("got_name");
        QTest::addColumn<bool>("same_id");
        QTest::addColumn<bool>("replaces");
        // Stored: aaaa0001 "가현장", aaaa0002 "나:현장", aaaa0003 "가현장 (가져옴 03-09)".
        // clang-format off
        QTest::newRow("new id, new name")            << u"bbbb0001"_s << u"다현장"_s  << false << u"다현장"_s                    << true  << false;
        // The package's id is free here, but the name belongs to another site. The result counts
        // as a copy and gets a new id as well as the mark.
        QTest::newRow("name taken by another id")    << u"bbbb0001"_s << u"나:현장"_s << false << u"나:현장 (가져옴 03-09)"_s     << false << false;
        // Names are compared by the folder they lead to. ":" becomes "_" there, so 나:현장 and 나_현장
        // would share one folder and mix their documents.
        QTest::newRow("same folder, other name")     << u"bbbb0001"_s << u"나_현장"_s << false << u"나_현장 (가져옴 03-09)"_s     << false << false;
        QTest::newRow("folder differs in case only") << u"bbbb0001"_s << u"가현장 (가져옴 03-09)"_s.toUpper() << false << u"가현장 (가져옴 03-09) (가져옴 03-09)"_s << false << false;
        // The name is free, yet it gets the mark: a copy of a site that is already here must be
        // told apart from it in the list.
        QTest::newRow("id stored, add")              << u"aaaa0002"_s << u"다현장"_s  << false << u"다현장 (가져옴 03-09)"_s      << false << false;
        QTest::newRow("id stored, replace")          << u"aaaa0002"_s << u"새 이름"_s << true  << u"새 이름"_s                   << true  << true;
        // Two rules meet: 가현장 belongs to aaaa0001, so the mark is added, and that marked name
        // belongs to aaaa0003, so a number follows. The id stays, because the site aaaa0002 is
        // still the one replaced.
        QTest::newRow("replace, name of another id") << u"aaaa0002"_s << u"가현장"_s  << true  << u"가현장 (가져옴 03-09) (2)"_s  << true  << true;
        // The site being replaced does not count when names are checked, or it would collide with
        // itself and get a second mark.
        QTest::newRow("replace, its own name")       << u"aaaa0003"_s << u"가현장 (가져옴 03-09)"_s << true << u"가현장 (가져옴 03-09)"_s << true << true;
        // With no stored site to replace, Replace falls back to a plain add and reports replace as
        // false.
        QTest::newRow("replace without the id")      << u"bbbb0001"_s << u"다현장"_s  << true  << u"다현장"_s                    << true  << false;
        QTest::newRow("the mark taken: numbered")    << u"aaaa0001"_s << u"가현장"_s  << false << u"가현장 (가져옴 03-09) (2)"_s  << false << false;
        // A package without an id gets a new one. same_id is false because the result is compared
        // with the empty id of the package.
        QTest::newRow("no id")                       << QString()    << u"다현장"_s  << false << u"다현장"_s                    << false << false;
        // clang-format on
    }
    void identity_and_name()
    {
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(bool, replace);
        QFETCH(QString, got_name);
        QFETCH(bool, same_id);
        QFETCH(bool, replaces);
        const std::vector<transfer::StoredSite> stored = {
            {u"aaaa0001"_s, u"가현장"_s}, {u"aaaa0002"_s, u"나:현장"_s}, {u"aaaa0003"_s, u"가현장 (가져옴 03-09)"_s}};
        const transfer::Identity got
            = transfer::import_identity(id, name, stored, replace ? Mode::Replace : Mode::Add, TODAY);
        QCOMPARE(got.name, got_name);
        QCOMPARE(got.id == id, same_id);
        QCOMPARE(got.replace, replaces);
        // Holds for kept and new ids alike: eight lowercase hex digits.
        QVERIFY(QRegularExpression(u"^[0-9a-f]{8}$"_s).match(got.id).hasMatch());
    }

    void replacing_a_site_moves_it_to_the_end_and_empties_its_locations()
    {
        core::Site site;
        site.id = u"cafe0001"_s;
        site.name = u"가현장"_s;
        site.doc_root = outside(u"root"_s);
        site.recv_source = outside(u"recv"_s);
        put(outside(u"root/a.pdf"_s), "a");
        put(outside(u"recv/b.pdf"_s), "b");
        put(transfer::workbook_path(site.name), "package book");
        const QString pkg = root_->filePath(u"가.zip"_s);
        // Exported without the original locations, though both folders hold a document. The
        // manifest therefore names none of them, and that is what leaves the imported site's
        // locations empty below.
        transfer::export_site(site, pkg, false, {}, NOW);

        use("b");
        core::Store store;
        core::Site old = site;
        old.id.clear();
        old.client = u"옛 발주처"_s;
        store.upsert_site(old, TODAY);
        // The id is set on the stored record itself, so save() must follow to bring it into the
        // file.
        store.sites().front()->id = site.id; // the same identity as the package's
        core::Site other;
        // Stored after the site to be replaced. Only with a second site can the move to the end be
        // seen.
        other.name = u"다른 현장"_s;
        store.upsert_site(other, TODAY);
        store.save();
        // Its size differs from the package's workbook, so the size rule alone cannot explain why
        // Add mode leaves it as it is.
        put(transfer::workbook_path(site.name), "this computer's book, longer");

        // Add mode keeps the workbook here; the site comes as a copy under a new name.
        transfer::PreparedImport add = transfer::unpack_site(pkg, transfer::stored_sites(store), Mode::Add, {}, TODAY);
        QCOMPARE(add.site.name, u"가현장 (가져옴 03-09)"_s);
        QVERIFY(!add.placed.contains(u"서식/가현장_공무양식.xlsx"_s));
        // Dropping the unpacked copy takes its files back, and the Replace import below starts
        // from the same state.
        add = {};
        QCOMPARE(support::read_file(transfer::workbook_path(site.name)), QByteArray("this computer's book, longer"));

        core::Site* got = transfer::import_site(pkg, store, Mode::Replace, {}, TODAY);
        QCOMPARE(store.sites().size(), size_t(2));
        QCOMPARE(store.sites().back().get(), got);
        QCOMPARE(store.sites().front()->name, u"다른 현장"_s);
        QCOMPARE(store.current_site(), got);
        QCOMPARE(got->id, site.id);
        // The stored client was 옛 발주처. The package's record takes the place of the old one as a
        // whole and is not merged into it, so its empty field wins.
        QCOMPARE(got->client, QString());
        QCOMPARE(got->doc_root, QString());
        QCOMPARE(got->recv_source, QString());
        QCOMPARE(got->send_source, QString());
        QCOMPARE(support::read_file(transfer::workbook_path(site.name)), QByteArray("package book"));
    }

    void names_from_outside_land_inside_their_targets()
    {
        const QString pkg = root_->filePath(u"crafted.zip"_s);
        {
            transfer::PackageManifest m;
            m.exported = u"2026-01-01T00:00:00"_s;
            core::Site s;
            s.id = u"dddd0001"_s;
            s.name = u"../../밖"_s;
            m.site = core::site_to_json(s);
            // Backslashes count as separators, and ".." and the drive part are dropped, so only
            // root is left below the site's own 원본 folder.
            m.doc_root = u"원본/..\\..\\..\\C:\\root"_s;
            // Of these four, two survive. The first loses its ".." parts and becomes etc/passwd
            // below 원본, the third becomes 접수/1_a.zip. 원본 alone names nothing inside the folder,
            // and the last holds a semicolon, which would split it into two locations in the
            // stored text.
            m.recv_source
                = {u"원본/../../../etc/passwd"_s, u"원본"_s, u"..\\원본\\접수\\1_a.zip"_s, u"원본/접수/2_b;c"_s};
            library::LibraryItem it;
            it.id = u"eeeeeeeeee"_s;
            it.file = u"../../../../evil.pdf"_s;
            m.library = {it};
            core::zip::Writer w(pkg);
            w.add_bytes(transfer::MANIFEST, core::json_io::dump(transfer::manifest_to_json(m), 1), NOW);
            for (const QString& name : {u"원본/../../x.pdf"_s, u"원본\\..\\..\\y.pdf"_s, u"C:/원본/z.pdf"_s,
                                        u"접수문서/../../../../w.pdf"_s, u"기타/a.pdf"_s, u"top.pdf"_s, u"원본/"_s,
                                        u"내자료/../../../../../evil.pdf"_s, u"서식/../../../../book.xlsx"_s}) {
                // Each entry holds its own name as its bytes, so the checks below can tell which
                // entry ended up in a file.
                w.add_bytes(name, name.toUtf8(), NOW);
            }
            w.finish();
        }
        use("b");
        core::Store store;
        core::Site* got = transfer::import_site(pkg, store, Mode::Add, {}, TODAY);
        // The site's folder name keeps its dots out of the path: "/" became "_".
        const QString mine = user(u"현장자료/.._.._밖/원본"_s);
        QCOMPARE(got->name, u"../../밖"_s);
        QCOMPARE(support::read_file(mine + u"/x.pdf"_s), QByteArray("원본/../../x.pdf"));
        QCOMPARE(support::read_file(mine + u"/y.pdf"_s), QByteArray("원본\\..\\..\\y.pdf"));
        QCOMPARE(support::read_file(mine + u"/z.pdf"_s), QByteArray("C:/원본/z.pdf"));
        QCOMPARE(support::read_file(core::docbox::inbox_dir(got->name) + u"/w.pdf"_s),
                 QByteArray("접수문서/../../../../w.pdf"));
        QCOMPARE(support::read_file(library::lib_dir() + u"/evil.pdf"_s), QByteArray("내자료/../../../../../evil.pdf"));
        QCOMPARE(got->recv_source, mine + u"/etc/passwd;"_s + mine + u"/접수/1_a.zip"_s);
        QCOMPARE(got->doc_root, mine + u"/root"_s);
        // Nothing outside the user folder, nothing from the ignored names.
        QCOMPARE(QDir(root_->path()).entryList(QDir::Files), QStringList{u"crafted.zip"_s});
        const QStringList files = tree_of(core::paths::user_dir()).keys();
        for (const QString& f : files) {
            QVERIFY2(!f.contains(u"a.pdf"_s) && !f.contains(u"top.pdf"_s), qPrintable(f));
        }
    }

    void a_site_of_dots_alone_unpacks_into_a_folder_of_its_own_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("..") << u".."_s;
        QTest::newRow(".") << u"."_s;
        QTest::newRow("dots and blanks") << u". ."_s;
    }
    void a_site_of_dots_alone_unpacks_into_a_folder_of_its_own()
    {
        QFETCH(QString, name);
        const QString pkg = root_->filePath(u"dots.zip"_s);
        {
            transfer::PackageManifest m;
            core::Site s;
            s.id = u"dddd0002"_s;
            s.name = name;
            m.site = core::site_to_json(s);
            core::zip::Writer w(pkg);
            w.add_bytes(transfer::MANIFEST, core::json_io::dump(transfer::manifest_to_json(m), 1), NOW);
            // The name is chosen to show where a folder of dots would lead: with ".." this file
            // would land directly in the user folder, with "." directly in 접수문서. Both places are
            // checked below.
            w.add_bytes(u"접수문서/설정.json"_s, "from the package", NOW);
            w.add_bytes(u"원본/a.pdf"_s, "original", NOW);
            w.finish();
        }
        use("b");
        put(core::docbox::inbox_dir(u"다른 현장"_s) + u"/x.pdf"_s, "another site's letter");
        core::Store store;
        transfer::import_site(pkg, store, Mode::Add, {}, TODAY);
        // One underscore for each character, the blank included: ".." gives "__" and ". ." gives
        // "___".
        const QString folder = u"_"_s.repeated(name.size());
        QCOMPARE(support::read_file(user(u"접수문서/"_s + folder + u"/설정.json"_s)), QByteArray("from the package"));
        QCOMPARE(support::read_file(user(u"현장자료/"_s + folder + u"/원본/a.pdf"_s)), QByteArray("original"));
        QVERIFY(!QFileInfo::exists(user(u"설정.json"_s)));
        QVERIFY(!QFileInfo::exists(user(u"접수문서/설정.json"_s)));
    }

    void folders_made_before_a_name_too_long_are_taken_back()
    {
        // The file system refuses the last folder after the ones above it were made.
        const QString pkg = root_->filePath(u"long.zip"_s);
        {
            transfer::PackageManifest m;
            m.site = core::site_to_json(named(u"긴 이름"_s));
            core::zip::Writer w(pkg);
            w.add_bytes(transfer::MANIFEST, core::json_io::dump(transfer::manifest_to_json(m), 1), NOW);
            // 300 characters are more than common file systems take for one name (255). The folder
            // 가 above it can be made, so there is something to take back when the next one fails.
            w.add_bytes(u"원본/가/"_s + QString(300, u'나') + u"/b.pdf"_s, "b", NOW);
            w.finish();
        }
        use("b");
        core::Store store;
        // Taken after the Store is made, so that only the import lies between the two lists.
        const QStringList dirs = dirs_of(core::paths::user_dir());
        QVERIFY_THROWS_EXCEPTION(core::Error, transfer::import_site(pkg, store, Mode::Add, {}, TODAY));
        QCOMPARE(dirs_of(core::paths::user_dir()), dirs);
    }

    void packages_that_cannot_be_read_data()
    {
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<bool>("with_manifest");
        QTest::addColumn<QString>("text");
        // clang-format off
        QTest::newRow("no manifest")      << QByteArray()                              << false << transfer::NOT_A_PACKAGE;
        QTest::newRow("not JSON")         << QByteArray("{\"format\": 1,")             << true  << u"JSON 형식이 올바르지 않습니다."_s;
        // Valid JSON with a known format is not enough; without the site there is nothing to
        // import.
        QTest::newRow("no site")          << QByteArray("{\"format\": 1}")             << true  << u"현장 정보(site)가 없습니다."_s;
        // clang-format on
    }
    void packages_that_cannot_be_read()
    {
        QFETCH(QByteArray, manifest);
        QFETCH(bool, with_manifest);
        QFETCH(QString, text);
        const QString pkg = root_->filePath(u"bad.zip"_s);
        {
            core::zip::Writer w(pkg);
            w.add_bytes(u"접수문서/a.pdf"_s, "a", NOW);
            if (with_manifest) {
                w.add_bytes(transfer::MANIFEST, manifest, NOW);
            }
            w.finish();
        }
        try {
            transfer::read_manifest(pkg);
            QFAIL("read");
        } catch (const core::Error& e) {
            QCOMPARE(e.kind(), core::Error::Kind::Format);
            QCOMPARE(e.text(), text);
        }
    }

    void a_newer_format_is_refused_and_an_unreadable_file_changes_nothing()
    {
        const QString newer = root_->filePath(u"newer.zip"_s);
        {
            core::zip::Writer w(newer);
            w.add_bytes(transfer::MANIFEST, R"({"format": 2, "site": {"id": "abcd0001", "name": "x"}})", NOW);
            w.add_bytes(u"접수문서/a.pdf"_s, "a", NOW);
            w.finish();
        }
        // Not even a zip, so the import fails when the archive is read, before there is a format
        // to compare.
        const QString junk = put(root_->filePath(u"junk.zip"_s), "this is no zip archive");
        core::Store store;
        store.upsert_site(named(u"가현장"_s), TODAY);
        const QByteArray data = support::read_file(store.path());
        const Tree before = tree_of(core::paths::user_dir());
        for (const QString& pkg : {newer, junk}) {
            try {
                transfer::import_site(pkg, store, Mode::Add, {}, TODAY);
                QFAIL("imported");
            } catch (const core::Error& e) {
                // For the junk file only the type of the error matters, so its text is not
                // compared.
                if (pkg == newer) {
                    QCOMPARE(e.text(),
                             u"이 현장 자료 파일은 더 새로운 한결현장에서 만들었습니다 (자료 형식 2, 이 프로그램은 "
                             "1까지). 프로그램을 업데이트한 뒤 다시 가져와주세요."_s);
                }
            }
        }
        QCOMPARE(store.sites().size(), size_t(1));
        QCOMPARE(support::read_file(store.path()), data);
        QCOMPARE(tree_of(core::paths::user_dir()), before);
    }

    void formats_beyond_an_int_are_newer_too_data()
    {
        QTest::addColumn<QByteArray>("format");
        // 4294967297 is 2^32 + 1. Cut to 32 bits it would become 1, the very format this program
        // accepts.
        QTest::newRow("past 32 bits") << QByteArray("4294967297");
        // Converting a double this large to an int is undefined in C++, so the range has to be
        // checked before the conversion.
        QTest::newRow("past a double's int") << QByteArray("1e300");
    }
    void formats_beyond_an_int_are_newer_too()
    {
        QFETCH(QByteArray, format);
        const QString pkg = root_->filePath(u"far.zip"_s);
        {
            core::zip::Writer w(pkg);
            w.add_bytes(transfer::MANIFEST,
                        QByteArray(R"({"format": )" + format + R"(, "site": {"id": "abcd0001", "name": "x"}})"), NOW);
            w.finish();
        }
        const transfer::PackageManifest m = transfer::read_manifest(pkg);
        // Numbers too large are held at the largest int. read_manifest() still returns such a
        // manifest; refusing it is left to check_format(), which sees a format above its own.
        QCOMPARE(m.format, std::numeric_limits<int>::max());
        QVERIFY_THROWS_EXCEPTION(core::Error, transfer::check_format(m));
    }

    void a_failed_import_leaves_store_folders_and_library_as_they_were_data()
    {
        QTest::addColumn<QString>("blocked");
        // clang-format off
        QTest::newRow("the originals' folder")  << u"현장자료/○○도로 확장공사/원본"_s;
        QTest::newRow("the library folder")     << u"내자료/○○도로 확장공사"_s;
        QTest::newRow("the store's save")       << u"현장데이터.json.tmp"_s;
        // clang-format on
    }
    void a_failed_import_leaves_store_folders_and_library_as_they_were()
    {
        QFETCH(QString, blocked);
        const core::Site site = full_site();
        const QString pkg = root_->filePath(u"out/현장.zip"_s);
        // The original locations are included here, as the first row can only fail if the package
        // has something to unpack into 원본.
        transfer::export_site(site, pkg, true, {}, NOW);

        use("b");
        core::Store store;
        store.upsert_site(named(u"가현장"_s), TODAY);
        // What this computer had: an inbox file that the package replaces (another size), and a
        // library item of its own.
        put(core::docbox::inbox_dir(site.name) + u"/2024.03 공문.pdf"_s, "older, longer version");
        library::add(put(outside(u"mine.pdf"_s), "mine"), u"가현장"_s, {}, {}, TODAY);
        // A file where a folder must be made (or where the store writes its temporary file), which
        // stops even a process allowed to write anywhere.
        if (blocked.endsWith(u".tmp"_s)) {
            // A folder with the name of the store's temporary file: it cannot be opened for
            // writing, so saving fails.
            QVERIFY(QDir().mkpath(user(blocked)));
        } else {
            put(user(blocked), "in the way");
        }
        // Taken with the obstacle in place, so the comparisons below see only what the import did.
        const QByteArray data = support::read_file(store.path());
        const Tree before = tree_of(core::paths::user_dir());
        const QStringList dirs = dirs_of(core::paths::user_dir());

        QVERIFY_THROWS_EXCEPTION(core::Error, transfer::import_site(pkg, store, Mode::Add, {}, TODAY));
        QCOMPARE(store.sites().size(), size_t(1));
        QCOMPARE(support::read_file(store.path()), data);
        // Compares times as well as bytes, so a restored file must also have its old time. The
        // folders are checked apart, since empty ones do not show in the tree.
        QCOMPARE(tree_of(core::paths::user_dir()), before);
        QCOMPARE(dirs_of(core::paths::user_dir()), dirs);
    }

    void a_file_of_another_size_is_replaced_by_a_repeated_import()
    {
        const core::Site site = full_site();
        const QString pkg = root_->filePath(u"out/현장.zip"_s);
        transfer::export_site(site, pkg, false, {}, NOW);
        use("b");
        core::Store store;
        transfer::import_site(pkg, store, Mode::Add, {}, TODAY);
        const QString inbox_file = core::docbox::inbox_dir(site.name) + u"/2024.03 공문.pdf"_s;
        // The new text has another length on purpose, because files already there are compared by
        // size.
        put(inbox_file, "changed here, longer");
        transfer::PreparedImport p
            = transfer::unpack_site(pkg, transfer::stored_sites(store), Mode::Replace, {}, TODAY);
        // Only the changed file is placed; the others still have the package's sizes and are
        // skipped.
        QCOMPARE(p.placed, QStringList{u"접수문서/○○도로 확장공사/2024.03 공문.pdf"_s});
        transfer::commit_import(store, p);
        QCOMPARE(support::read_file(inbox_file), QByteArray("recv 1"));
        // Replacing the file must not leave a temporary or set-aside copy next to it.
        QCOMPARE(QDir(QFileInfo(inbox_file).path()).entryList(QDir::Files), QStringList{u"2024.03 공문.pdf"_s});
        QCOMPARE(store.sites().size(), size_t(1));
    }

    void the_windows_texts()
    {
        // clang-format off
        QCOMPARE(transfer::sources_question({1'234'567'890, 40'000}),
                 u"현장 정보에 지정한 기존 공문 위치(폴더·zip)의 문서도 함께 넣을까요?\n\n"
                  "· 예: 모두 포함 (약 1,235MB) — 다른 PC에서도 기존 공문까지 열람\n"
                  "· 아니오: 프로그램 문서함·기록만 (약 0.1MB)"_s);
        // Cuts the text after its second "약 ", which leaves the minimal size. This one keeps one
        // decimal: 1,234.6 where the full size would read 1,235.
        QCOMPARE(transfer::sources_question({2'500'000, 1'234'567'890}).section(u"약 "_s, 2), u"1,234.6MB)"_s);
        // clang-format on
        QVERIFY(transfer::ask_about_sources({2'000'001, 1'000'000}));
        QVERIFY(!transfer::ask_about_sources({2'000'000, 1'000'000}));
        // Characters that a file name cannot hold on Windows become "_", and the day follows as
        // yyyymmdd.
        QCOMPARE(transfer::package_name(u"가/나:현장"_s, TODAY), u"한결현장_가_나_현장_20260309.zip"_s);
        QCOMPARE(transfer::with_zip_extension(u"/x/현장"_s), u"/x/현장.zip"_s);
        QCOMPARE(transfer::with_zip_extension(u"/x/현장.zip"_s), u"/x/현장.zip"_s);
        // The question shows only the date of the saved time; the message after the import shows
        // it to the minute, with a blank for the "T".
        QCOMPARE(
            transfer::same_site_question(u"가현장"_s, u"2026-03-01T10:20:30"_s),
            u"'가현장' 현장이 이미 있습니다 (파일 저장일 2026-03-01).\n\n· 예: 받은 자료로 바꾸기 (이 PC의 기록은 받은 "
            "파일 내용으로 교체)\n· 아니오: 따로 추가 (이름 뒤에 '가져옴' 표시)"_s);
        QCOMPARE(transfer::import_done(u"가현장"_s, u"2026-03-01T10:20:30"_s),
                 u"'가현장' 현장을 가져왔습니다.\n(보낸 파일 저장 시각 2026-03-01 10:20)"_s);
        // A package without an export time still gives a full message, with nothing after the
        // label.
        QCOMPARE(transfer::import_done(u"가현장"_s, {}), u"'가현장' 현장을 가져왔습니다.\n(보낸 파일 저장 시각 )"_s);
    }
};

// Runs with a QCoreApplication, so the tests need no display. The .moc file must be included below
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestTransfer)
#include "test_transfer.moc"
