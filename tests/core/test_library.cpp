// The personal and shared library over a user folder made by the test: keeping a file (once per
// site and size, numbered names, duty ids added, the copy's time), the list file (its form,
// members kept, copies gone missing, a damaged list kept aside), changing and removing, the title
// match and the items that fit a duty, the duty ids of a kept document, merging a package's
// items (pairs present, traversal names, ids already in use, a different file at the target), and
// the shared list and documents from a local HTTPS server with the test authority (the entries
// left out, once a day, a failure not retried that day, no host, a document downloaded once).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "core/base/error.h"
#include "core/base/paths.h"
#include "core/documents/library.h"
#include "support/file_times.h"
#include "support/files.h"
#include "support/http_server.h"

using namespace Qt::StringLiterals;
namespace library = core::library;
using library::LibraryItem;
using support::HttpReply;
using support::HttpServer;

namespace {

// clang-format off
const QByteArray CATALOG =
    "id,유형,단계,업무,기준,규칙,기한표시,담당,근거,서식,공무양식,공문키워드,다음,함께,조달청\n"
    "K1,본공사,시공,검측 요청 처리,요청일,ev+1,1일,감리,지침 §86,,,검측 요청,,,\n"
    "K2,본공사,시공,키워드 없는 일,요청일,ev+1,1일,감리,지침 §86,,,,,,\n"
    "K3,본공사,시공,검측 결과 확인,요청일,ev+1,1일,감리,지침 §86,,,검측,,,\n"
    "K4,본공사,시공,요청서 접수,요청일,ev+1,1일,감리,지침 §86,,,요청,,,\n"
    "K5,본공사,시공,검측 보고,요청일,ev+1,1일,감리,지침 §86,,,검측|보고,,,\n";
// clang-format on

const QDate TODAY(2026, 3, 9);

} // namespace

class TestLibrary : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> root_;
    core::Catalog catalog_;

    QString user_dir() const
    {
        return root_->filePath(u"local/한결현장"_s);
    }
    // A source file outside the user folder.
    QString source(const QString& rel, const QByteArray& bytes)
    {
        const QString path = root_->filePath(u"src/"_s + rel);
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!support::write_file(path, bytes)) {
            qFatal("cannot write a fixture");
        }
        return path;
    }
    static core::json_io::Json list_json()
    {
        return core::json_io::read_file(library::list_path());
    }

private slots:
    void initTestCase()
    {
        catalog_ = core::parse_catalog(CATALOG);
    }

    void init()
    {
        root_ = std::make_unique<QTemporaryDir>();
        qputenv("LOCALAPPDATA", root_->filePath(u"local"_s).toUtf8());
        core::paths::init(root_->filePath(u"app"_s));
    }

    void keeping_the_same_file_twice_keeps_it_once()
    {
        const QString src = source(u"공문.pdf"_s, "letter");
        QVERIFY(support::set_mtime(src, 1700000000));
        const auto [first, fresh] = library::add(src, u"A현장"_s, {u"E09"_s, u"E07"_s, u"E07"_s}, {}, TODAY);
        QVERIFY(fresh);
        QCOMPARE(first.id.size(), 10);
        QVERIFY(QRegularExpression(u"^[0-9a-f]{10}$"_s).match(first.id).hasMatch());
        QCOMPARE(first.file, u"A현장/공문.pdf"_s);
        QCOMPARE(first.title, u"공문"_s);
        QCOMPARE(first.tasks, (QStringList{u"E07"_s, u"E09"_s}));
        QCOMPARE(first.added, u"2026-03-09"_s);
        QVERIFY(!first.share);
        QCOMPARE(support::mtime_of(library::path_of(first)), 1700000000.0);
        QCOMPARE(support::read_file(library::path_of(first)), QByteArray("letter"));

        const auto [second, again] = library::add(src, u"A현장"_s, {u"E05"_s}, u"다른 제목"_s, TODAY.addDays(1));
        QVERIFY(!again);
        QCOMPARE(second.id, first.id);
        QCOMPARE(second.tasks, (QStringList{u"E05"_s, u"E07"_s, u"E09"_s}));
        const library::Items items = library::load();
        QCOMPARE(items.size(), size_t(1));
        QCOMPARE(items[0].tasks, second.tasks);
        QCOMPARE(items[0].title, u"공문"_s);

        // The summary of a second keep through the window's path.
        const library::KeepResult r = library::keep_docs(u"A현장"_s, {{src, u"공문"_s}}, catalog_, TODAY);
        QCOMPARE(r.added, 0);
        QCOMPARE(r.same, 1);
        QVERIFY(!r.error);
        QCOMPARE(
            library::keep_summary(r.added, r.same),
            u"⭐ 내 자료함에 0건 보관했습니다.\n(이미 보관된 같은 파일 1건은 그대로 두었습니다)\n\n"
            "공유폴더가 없어지거나 현장이 끝나도 이 PC에 남고, 서식 창에서 업무별 '내 자료'로 바로 열 수 있습니다."_s);
        QCOMPARE(
            library::keep_summary(2, 0),
            u"⭐ 내 자료함에 2건 보관했습니다.\n\n"
            "공유폴더가 없어지거나 현장이 끝나도 이 PC에 남고, 서식 창에서 업무별 '내 자료'로 바로 열 수 있습니다."_s);
    }

    void sites_and_name_clashes_make_their_own_copies()
    {
        const QString a = source(u"a/공문.pdf"_s, "first");
        const QString b = source(u"b/공문.pdf"_s, "second, longer");
        const QString c = source(u"c/공문.pdf"_s, "third, longer still");
        const LibraryItem one = library::add(a, u"A현장"_s, {}, {}, TODAY).first;
        const LibraryItem other_site = library::add(a, u"B: 현장 "_s, {}, {}, TODAY).first;
        const LibraryItem clash = library::add(b, u"A현장"_s, {}, {}, TODAY).first;
        const LibraryItem clash3 = library::add(c, u"A현장"_s, {}, {}, TODAY).first;
        QCOMPARE(one.file, u"A현장/공문.pdf"_s);
        QCOMPARE(other_site.file, u"B_ 현장/공문.pdf"_s);
        QCOMPARE(other_site.site, u"B: 현장 "_s);
        QCOMPARE(clash.file, u"A현장/공문 (2).pdf"_s);
        QCOMPARE(clash3.file, u"A현장/공문 (3).pdf"_s);
        QCOMPARE(support::read_file(library::path_of(clash)), QByteArray("second, longer"));
        QCOMPARE(library::load().size(), size_t(4));
        // Without a site the documents go to the common folder.
        const library::KeepResult r = library::keep_docs({}, {{a, {}}}, catalog_, TODAY);
        QCOMPARE(r.added, 1);
        QCOMPARE(library::site_items(u"공통"_s).front().file, u"공통/공문.pdf"_s);
        QCOMPARE(library::site_items(u"A현장"_s).size(), size_t(3));
    }

    void folder_names_data()
    {
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("folder");
        // clang-format off
        QTest::newRow("plain")            << u"○○도로"_s        << u"○○도로"_s;
        QTest::newRow("forbidden")        << u"a\\b/c:d*e?f\"g<h>i|j"_s << u"a_b_c_d_e_f_g_h_i_j"_s;
        QTest::newRow("blanks trimmed")   << u"  현장 1  "_s      << u"현장 1"_s;
        QTest::newRow("empty")            << QString()          << u"공통"_s;
        QTest::newRow("blanks only")      << u"   "_s           << u"공통"_s;
        QTest::newRow("dots only")        << u".."_s            << u"__"_s;
        // clang-format on
    }
    void folder_names()
    {
        QFETCH(QString, site);
        QFETCH(QString, folder);
        QCOMPARE(library::folder_name(site), folder);
    }

    void the_list_file_keeps_its_form_and_unknown_members()
    {
        const QString src = source(u"보고서.hwp"_s, "x");
        const LibraryItem it = library::add(src, u"현장"_s, {u"E01"_s}, u"월간 보고"_s, TODAY).first;
        const QByteArray expected = "[\n {\n  \"id\": \"" + it.id.toUtf8()
            + "\",\n  \"file\": \"현장/보고서.hwp\",\n  \"title\": \"월간 보고\",\n"
              "  \"site\": \"현장\",\n  \"tasks\": [\n   \"E01\"\n  ],\n"
              "  \"added\": \"2026-03-09\",\n  \"share\": false\n }\n]";
        QCOMPARE(support::read_file(library::list_path()), expected);

        // A member written by a later version survives a change made here.
        core::json_io::Json doc = list_json();
        doc[0]["keywords"] = "a";
        QVERIFY(support::write_file(library::list_path(), core::json_io::dump(doc, 1)));
        library::update(it.id, {.title = {}, .tasks = {}, .share = true});
        const core::json_io::Json after = list_json();
        QVERIFY(after[0]["keywords"] == core::json_io::Json("a"));
        QVERIFY(after[0]["share"] == core::json_io::Json(true));
        QVERIFY(after[0]["tasks"] == core::json_io::Json::array({"E01"}));
    }

    void a_vanished_copy_leaves_the_list_at_the_next_change()
    {
        const LibraryItem a = library::add(source(u"a.pdf"_s, "a"), u"현장"_s, {}, {}, TODAY).first;
        const LibraryItem b = library::add(source(u"b.pdf"_s, "b"), u"현장"_s, {}, {}, TODAY).first;
        QVERIFY(QFile::remove(library::path_of(a)));
        const library::Items items = library::load();
        QCOMPARE(items.size(), size_t(1));
        QCOMPARE(items[0].id, b.id);
        QCOMPARE(list_json().size(), size_t(2)); // nothing written yet
        library::update(b.id, {.title = u"새 제목"_s, .tasks = {}, .share = {}});
        QCOMPARE(list_json().size(), size_t(1));
        QCOMPARE(library::load()[0].title, u"새 제목"_s);
    }

    void a_damaged_list_is_kept_aside_before_a_new_one_is_written()
    {
        QDir().mkpath(library::lib_dir());
        const QByteArray damaged = "[{\"id\": \"0123456789\", \"file\": \"현장/a.pdf\"";
        QVERIFY(support::write_file(library::list_path(), damaged));
        QVERIFY(library::load().empty());
        library::add(source(u"b.pdf"_s, "b"), u"현장"_s, {}, {}, TODAY);
        QCOMPARE(support::read_file(library::list_path() + u".broken"_s), damaged);
        QCOMPARE(library::load().size(), size_t(1));

        // A list that is JSON but no array counts as damaged too; an intact one is never copied.
        QVERIFY(QFile::remove(library::list_path() + u".broken"_s));
        library::update(u"none"_s, {});
        QVERIFY(!QFileInfo::exists(library::list_path() + u".broken"_s));
        QVERIFY(support::write_file(library::list_path(), "{\"items\": []}"));
        library::remove(u"none"_s);
        QCOMPARE(support::read_file(library::list_path() + u".broken"_s), QByteArray("{\"items\": []}"));
    }

    void a_failed_copy_leaves_no_item_and_no_partial_file()
    {
        QVERIFY_THROWS_EXCEPTION(core::Error,
                                 library::add(root_->filePath(u"missing.pdf"_s), u"현장"_s, {}, {}, TODAY));
        // A target folder that cannot be made: a file stands where it would be.
        QDir().mkpath(library::lib_dir());
        QVERIFY(support::write_file(library::lib_dir() + u"/현장"_s, "in the way"));
        const library::KeepResult r = library::keep_docs(
            u"현장"_s, {{source(u"a.pdf"_s, "a"), {}}, {source(u"b.pdf"_s, "b"), {}}}, catalog_, TODAY);
        QCOMPARE(r.added, 0);
        QVERIFY(r.error);
        QVERIFY(r.error->contains(u"폴더를 만들 수 없습니다"_s));
        QVERIFY(library::load().empty());
    }

    void remove_deletes_the_copy_of_every_item_with_the_id()
    {
        const QString src = source(u"a.pdf"_s, "a");
        const LibraryItem a = library::add(src, u"현장"_s, {}, {}, TODAY).first;
        const LibraryItem b = library::add(source(u"b.pdf"_s, "b"), u"현장"_s, {}, {}, TODAY).first;
        // A list written by an older import: two items share one id.
        core::json_io::Json doc = list_json();
        doc[1]["id"] = a.id.toStdString();
        QVERIFY(support::write_file(library::list_path(), core::json_io::dump(doc, 1)));
        library::remove(a.id);
        QVERIFY(library::load().empty());
        QVERIFY(!QFileInfo::exists(library::path_of(a)));
        QVERIFY(!QFileInfo::exists(library::path_of(b)));
        QVERIFY(QFileInfo::exists(src)); // never the document it was copied from
    }

    void a_copy_that_another_item_names_stays_until_the_last_goes()
    {
        // A package of this very site imported beside it: its item takes the copy kept here.
        const QString src = source(u"공문.pdf"_s, "letter");
        const LibraryItem here = library::add(src, u"A현장"_s, {}, {}, TODAY).first;
        LibraryItem entry = here;
        entry.id = u"aaaaaaaaaa"_s;
        entry.site = u"A현장 (가져옴 03-09)"_s;
        library::import_items({entry}, {{entry.file, source(u"pkg/공문.pdf"_s, "letter")}});
        const library::Items both = library::load();
        QCOMPARE(both.size(), size_t(2));
        QCOMPARE(library::path_of(both[1]), library::path_of(here));

        library::remove(entry.id);
        const library::Items left = library::load();
        QCOMPARE(left.size(), size_t(1));
        QCOMPARE(left[0].id, here.id);
        QCOMPARE(support::read_file(library::path_of(here)), QByteArray("letter"));
        library::remove(here.id);
        QVERIFY(!QFileInfo::exists(library::path_of(here)));
    }

    void kept_paths_stay_inside_the_library()
    {
        LibraryItem it;
        it.file = u"../../설정.json"_s;
        QCOMPARE(library::path_of(it), library::lib_dir() + u"/설정.json"_s);
        it.file = u"C:\\Windows\\..\\x.pdf"_s;
        QCOMPARE(library::path_of(it), library::lib_dir() + u"/Windows/x.pdf"_s);

        // A hand-edited list naming a file outside is not listed, and remove never deletes it.
        const QString outside = root_->filePath(u"local/한결현장/현장데이터.json"_s);
        QDir().mkpath(QFileInfo(outside).absolutePath());
        QVERIFY(support::write_file(outside, "{}"));
        QDir().mkpath(library::lib_dir());
        QVERIFY(
            support::write_file(library::list_path(), "[{\"id\": \"0000000001\", \"file\": \"../현장데이터.json\"}]"));
        QVERIFY(library::load().empty());
        library::remove(u"0000000001"_s);
        QVERIFY(QFileInfo::exists(outside));
    }

    void titles_match_keywords_without_blanks_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("keywords");
        QTest::addColumn<bool>("match");
        // clang-format off
        QTest::newRow("blanks in the title")   << u"변경 시공 계획서 제출"_s << QStringList{u"시공계획"_s}            << true;
        QTest::newRow("blanks in the keyword") << u"시공계획서"_s          << QStringList{u"시공 계획"_s}          << true;
        QTest::newRow("second keyword")        << u"품질시험 성과"_s        << QStringList{u"검측"_s, u"품질 시험"_s} << true;
        QTest::newRow("none occurs")           << u"공급원 승인"_s          << QStringList{u"시공계획"_s}            << false;
        QTest::newRow("empty keywords skipped")<< u"아무 제목"_s            << QStringList{QString(), u"  "_s}      << false;
        QTest::newRow("empty title")           << QString()               << QStringList{u"검측"_s}               << false;
        QTest::newRow("case counts")           << u"shop drawing"_s       << QStringList{u"Shop"_s}               << false;
        // clang-format on
    }
    void titles_match_keywords_without_blanks()
    {
        QFETCH(QString, title);
        QFETCH(QStringList, keywords);
        QFETCH(bool, match);
        QCOMPARE(library::_match(title, keywords), match);
    }

    void items_fit_a_duty_by_id_or_title_in_list_order()
    {
        library::Items items(4);
        items[0].title = u"검측 요청서 3호"_s;
        items[1].title = u"무관한 문서"_s;
        items[2].title = u"무관한 문서 2"_s;
        items[2].tasks = {u"K1"_s};
        items[3].title = u"검 측 요 청"_s;
        const library::Items fit = library::for_task(catalog_[0], items);
        QCOMPARE(fit.size(), size_t(3));
        QCOMPARE(fit[0].title, items[0].title);
        QCOMPARE(fit[1].title, items[2].title);
        QCOMPARE(fit[2].title, items[3].title);
        QVERIFY(library::for_task(catalog_[1], items).empty()); // no keywords, no id
    }

    void kept_documents_get_duty_ids_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("ids");
        // clang-format off
        QTest::newRow("suggestion wins")     << u"시공계획서 검측 요청"_s  << QStringList{u"E07"_s};
        QTest::newRow("first three matches") << u"검측 요청 보고"_s       << QStringList{u"K1"_s, u"K3"_s, u"K4"_s};
        QTest::newRow("one match")           << u"보고 자료"_s           << QStringList{u"K5"_s};
        QTest::newRow("a reply suggests nothing, keywords still count") << u"검측 결과 회신"_s << QStringList{u"K3"_s, u"K5"_s};
        QTest::newRow("nothing")             << u"사진"_s                << QStringList{};
        // clang-format on
    }
    void kept_documents_get_duty_ids()
    {
        QFETCH(QString, title);
        QFETCH(QStringList, ids);
        QCOMPARE(library::keep_task_ids(title, catalog_), ids);
    }

    void keep_docs_uses_the_file_name_when_no_title_is_given()
    {
        const QString src = source(u"2. 시공계획서 제출.hwp"_s, "plan");
        const library::KeepResult r = library::keep_docs(u"현장"_s, {{src, {}}}, catalog_, TODAY);
        QCOMPARE(r.added, 1);
        const library::Items items = library::load();
        QCOMPARE(items[0].tasks, QStringList{u"E07"_s});
        QCOMPARE(items[0].title, u"2. 시공계획서 제출"_s);
    }

    void importing_merges_items_into_the_library()
    {
        // Present before: one item of the imported site, kept here.
        const LibraryItem here
            = library::add(source(u"here/공문.pdf"_s, "kept here"), u"새현장"_s, {}, {}, TODAY).first;
        // A file of the original site's folder that some other item owns.
        const LibraryItem other
            = library::add(source(u"other/보고.pdf"_s, "another document"), u"옛현장"_s, {}, {}, TODAY).first;
        QCOMPARE(other.file, u"옛현장/보고.pdf"_s);

        auto entry = [](const QString& id, const QString& file) {
            LibraryItem it;
            it.id = id;
            it.file = file;
            it.title = QFileInfo(file).completeBaseName();
            it.site = u"새현장"_s;
            it.tasks = {u"K1"_s};
            it.added = u"2025-01-02"_s;
            it.share = true;
            it.extra["keywords"] = "kept";
            return it;
        };
        const library::Items entries = {
            entry(u"aaaaaaaaaa"_s, u"옛현장/공문.pdf"_s), // (site, name) present: skipped
            entry(u"bbbbbbbbbb"_s, u"옛현장/없음.pdf"_s), // no file handed over: skipped
            entry(here.id, u"옛현장/계획.pdf"_s), // id in use: a new id
            entry(u"cccccccccc"_s, u"../../../밖.pdf"_s), // traversal: inside LIB_DIR
            entry(u"dddddddddd"_s, u"C:\\옛현장\\..\\드라이브.pdf"_s),
            entry(u"eeeeeeeeee"_s, u"옛현장/보고.pdf"_s), // another file there: a numbered copy
        };
        const QHash<QString, QString> files = {
            {u"옛현장/공문.pdf"_s, source(u"pkg/공문.pdf"_s, "package letter")},
            {u"옛현장/계획.pdf"_s, source(u"pkg/계획.pdf"_s, "plan")},
            {u"../../../밖.pdf"_s, source(u"pkg/밖.pdf"_s, "out")},
            {u"C:\\옛현장\\..\\드라이브.pdf"_s, source(u"pkg/드라이브.pdf"_s, "drive")},
            {u"옛현장/보고.pdf"_s, source(u"pkg/보고.pdf"_s, "the package's report")},
        };
        library::import_items(entries, files);

        const library::Items items = library::load();
        QCOMPARE(items.size(), size_t(6));
        QCOMPARE(items[2].file, u"옛현장/계획.pdf"_s);
        QVERIFY(items[2].id != here.id);
        QCOMPARE(items[2].id.size(), 10);
        QCOMPARE(items[2].title, u"계획"_s);
        QCOMPARE(items[2].added, u"2025-01-02"_s);
        QVERIFY(items[2].share);
        QVERIFY(items[2].extra["keywords"] == core::json_io::Json("kept"));
        QCOMPARE(items[3].id, u"cccccccccc"_s);
        QCOMPARE(items[3].file, u"밖.pdf"_s);
        QCOMPARE(support::read_file(library::lib_dir() + u"/밖.pdf"_s), QByteArray("out"));
        QCOMPARE(items[4].file, u"옛현장/드라이브.pdf"_s);
        QCOMPARE(items[5].file, u"옛현장/보고 (2).pdf"_s);
        QCOMPARE(support::read_file(library::path_of(items[5])), QByteArray("the package's report"));
        QCOMPARE(support::read_file(library::path_of(other)), QByteArray("another document"));
        QVERIFY(!QFileInfo::exists(root_->filePath(u"local/밖.pdf"_s)));

        // Importing the same package again adds nothing: every pair is present now.
        library::import_items(entries, files);
        QCOMPARE(library::load().size(), size_t(6));
    }

    void an_import_target_of_the_same_size_is_taken_as_kept()
    {
        QDir().mkpath(library::lib_dir() + u"/옛현장"_s);
        QVERIFY(support::write_file(library::lib_dir() + u"/옛현장/a.pdf"_s, "same"));
        LibraryItem e;
        e.id = u"1111111111"_s;
        e.file = u"옛현장/a.pdf"_s;
        e.site = u"새현장"_s;
        library::import_items({e}, {{e.file, source(u"pkg/a.pdf"_s, "SAME")}});
        const library::Items items = library::load();
        QCOMPARE(items.size(), size_t(1));
        QCOMPARE(items[0].file, u"옛현장/a.pdf"_s);
        QCOMPARE(support::read_file(library::path_of(items[0])), QByteArray("same"));
    }

    // ---- The shared library ---------------------------------------------------------------

    void the_shared_list_leaves_out_what_it_cannot_use_and_is_fetched_once_a_day()
    {
        QVERIFY(HttpServer::trust_test_ca());
        HttpServer srv(HttpServer::Scheme::Https);
        QVERIFY(srv.listening());
        srv.route(u"/downloads/공유자료/목록.json"_s, HttpReply::json(R"([
                    "not an object", 7,
                    {"title": "파일 없음"},
                    {"title": "빈 파일", "file": ""},
                    {"title": "밖으로", "file": "../x.pdf"},
                    {"title": "안에서 밖으로", "file": "양식/../../x.pdf"},
                    {"title": "보고서 양식", "file": "양식/보고서.hwp", "tasks": ["K1", 3], "keywords": ["x"], "size": 10},
                    {"file": "제목없음.pdf"}
                  ])"));
        const library::SharedList list = library::shared_list(srv.host(), TODAY);
        QVERIFY2(list.error.isEmpty(), qPrintable(list.error));
        QCOMPARE(list.items.size(), size_t(2));
        QCOMPARE(list.items[0], (library::SharedItem{u"보고서 양식"_s, u"양식/보고서.hwp"_s, {u"K1"_s}}));
        QCOMPARE(list.items[1].file, u"제목없음.pdf"_s);
        QCOMPARE(srv.requests().size(), 1);
        QCOMPARE(srv.requests()[0].header("user-agent"), QByteArray("Hangyeol"));

        QCOMPARE(library::shared_list(srv.host(), TODAY).items, list.items);
        QCOMPARE(srv.requests().size(), 1);
        library::shared_list(srv.host(), TODAY.addDays(1));
        QCOMPARE(srv.requests().size(), 2);

        const library::SharedItems fit = library::shared_for_task(catalog_[0], list.items);
        QCOMPARE(fit.size(), size_t(1));
        QCOMPARE(fit[0].title, u"보고서 양식"_s);
        HttpServer::untrust_test_ca();
    }

    void a_failed_fetch_is_not_retried_that_day_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // clang-format off
        QTest::newRow("HTTP error")      << 500 << QByteArray("[]");
        QTest::newRow("not JSON")        << 200 << QByteArray("<html>");
        QTest::newRow("JSON, no array")  << 200 << QByteArray("{\"file\": \"a.pdf\"}");
        // clang-format on
    }
    void a_failed_fetch_is_not_retried_that_day()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QVERIFY(HttpServer::trust_test_ca());
        HttpServer srv(HttpServer::Scheme::Https);
        HttpReply reply = HttpReply::json(body);
        reply.status = status;
        srv.route(u"/downloads/공유자료/목록.json"_s, reply);
        const library::SharedList first = library::shared_list(srv.host(), TODAY);
        QVERIFY(first.items.empty());
        QVERIFY(!first.error.isEmpty());
        srv.route(u"/downloads/공유자료/목록.json"_s, HttpReply::json(R"([{"title": "t", "file": "a.pdf"}])"));
        QVERIFY(library::shared_list(srv.host(), TODAY).items.empty());
        QCOMPARE(srv.requests().size(), 1);
        QCOMPARE(library::shared_list(srv.host(), TODAY.addDays(1)).items.size(), size_t(1));
        QCOMPARE(srv.requests().size(), 2);
        HttpServer::untrust_test_ca();
    }

    void no_host_no_shared_entries()
    {
        int calls = 0;
        const library::Getter counting = [&calls](const QString&, int) -> QByteArray {
            ++calls;
            return "[]";
        };
        QVERIFY(library::shared_list({}, TODAY, counting).items.empty());
        QVERIFY(library::shared_list(u"  "_s, TODAY, counting).error.isEmpty());
        QCOMPARE(calls, 0);
        QVERIFY_THROWS_EXCEPTION(core::Error, library::fetch_shared({u"t"_s, u"a.pdf"_s, {}}, {}, counting));
        QCOMPARE(calls, 0);
        // A host without its scheme is asked over HTTPS.
        QCOMPARE(library::shared_base(u"vendor.example"_s), u"https://vendor.example/downloads/공유자료/"_s);
        QCOMPARE(library::shared_base(u"http://127.0.0.1:8123/"_s), u"http://127.0.0.1:8123/downloads/공유자료/"_s);
    }

    void a_shared_document_is_downloaded_once_into_its_folder()
    {
        QVERIFY(HttpServer::trust_test_ca());
        HttpServer srv(HttpServer::Scheme::Https);
        srv.route(u"/downloads/공유자료/양식/보고서 #1?.hwp"_s,
                  HttpReply::text("hwp bytes", "application/octet-stream"));
        srv.route(u"/downloads/공유자료/없음.hwp"_s, HttpReply::with_status(404));
        const library::SharedItem item{u"보고서"_s, u"양식/보고서 #1?.hwp"_s, {}};
        const QString local = library::fetch_shared(item, srv.host());
        QCOMPARE(local, library::shared_cache() + u"/양식/보고서 #1?.hwp"_s);
        QCOMPARE(support::read_file(local), QByteArray("hwp bytes"));
        QCOMPARE(srv.requests().size(), 1);
        QCOMPARE(srv.requests()[0].header("user-agent"), QByteArray("Hangyeol"));
        QCOMPARE(library::fetch_shared(item, srv.host()), local);
        QCOMPARE(srv.requests().size(), 1);

        // A failed download writes nothing, and leaves no temporary file beside it.
        QVERIFY_THROWS_EXCEPTION(core::Error, library::fetch_shared({u"x"_s, u"없음.hwp"_s, {}}, srv.host()));
        QCOMPARE(QDir(library::shared_cache()).entryList(QDir::Files), QStringList());

        // A drive letter or backslashes in a name land inside the cache, where the server is
        // asked for the cleaned path.
        srv.route(u"/downloads/공유자료/d/e.pdf"_s, HttpReply::text("e"));
        QCOMPARE(library::fetch_shared({u"e"_s, u"C:\\d\\e.pdf"_s, {}}, srv.host()),
                 library::shared_cache() + u"/d/e.pdf"_s);
        HttpServer::untrust_test_ca();
    }
};

QTEST_GUILESS_MAIN(TestLibrary)
#include "test_library.moc"
