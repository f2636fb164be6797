// The document box's rules without a window: the search through the whole-tree index (which
// folders lie below the searched one, the keyword without blanks and case, the newest first with
// only the shown rows made, the count of all hits), the earlier locations of a site, a zip's
// entries, the status line, and the texts of the two dialogs.
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "core/catalog/catalog.h"
#include "core/documents/doc_box_rules.h"
#include "support/file_times.h"
#include "support/files.h"

using namespace core;
using namespace core::doc_box;
using namespace Qt::StringLiterals;

// Checks the document box's rules by calling them directly and comparing what they return. The
// search cases build an index, either by scanning real files under the shared temporary folder or
// by filling snapshots in memory, then pass it to `search_index` and check the total hits apart
// from the shown rows. The other cases feed paths, entries and catalog duties to the helpers that
// give locations, labels and texts. Slots with a `_data` partner run once per row of it. Each case
// that writes files uses its own names below `tmp_`, so none depends on another having run.
class TestDocBoxRules : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp_;

private slots:
    void search_through_the_index()
    {
        const QString root = tmp_.filePath(u"share"_s);
        QVERIFY(support::make_file(root + u"/a/(2024.1.5) 시공계획서.hwp"_s));
        QVERIFY(support::make_file(root + u"/a/b/시공 계획(변경).PDF"_s));
        QVERIFY(support::make_file(root + u"/ab/(2025.1.1) 시공계획서.hwp"_s)); // "ab" is not below "a"
        QVERIFY(support::make_file(root + u"/a/기타.pdf"_s));
        // This name carries no date in brackets, so the file's time has to place it: June 1 sorts
        // ahead of the January 5 that the other hit has in its name.
        QVERIFY(support::set_mtime(root + u"/a/b/시공 계획(변경).PDF"_s, 1717200000)); // 2024-06-01
        const auto r = doc_index::scan_tree(root, nullptr, {}, {});
        QVERIFY(r);

        const Found f = search_index(r->docs, root + u"/a"_s, u"시공계획"_s);
        QCOMPARE(f.total, qint64(2));
        QStringList got;
        for (const DocEntry& e : f.shown) {
            got << e.folder + u'|' + e.name;
        }
        // The folder is given relative to the searched folder, not to the scanned root, and "."
        // stands for a hit lying directly in it.
        QCOMPARE(got, QStringList({u"b|시공 계획(변경).PDF"_s, u".|(2024.1.5) 시공계획서.hwp"_s}));
        QCOMPARE(f.shown[0].path, root + u"/a/b/시공 계획(변경).PDF"_s);
        // An empty keyword matches any name, so this counts the four files made above, the one in
        // "ab" included.
        QCOMPARE(search_index(r->docs, root, QString()).total, qint64(4));
        QCOMPARE(search_index(r->docs, root + u"/"_s, u"SHOP"_s).total, qint64(0));
        QCOMPARE(search_index(doc_index::DocView(), root, QString()).total, qint64(0));
    }

    // Makes more hits than MAX_ROWS, so that the total and the number of rows handed out must
    // differ.
    void only_the_shown_rows_are_made()
    {
        const QString root = tmp_.filePath(u"many"_s);
        QVERIFY(QDir().mkpath(root));
        for (int i = 0; i < 3100; ++i) {
            // The running number keeps the names distinct while the day cycles from 1 to 28: i =
            // 27 gives the 28th and i = 28 starts again at the 1st.
            QVERIFY(support::write_file(root + u"/(2024.1.%1) 공문 %2.pdf"_s.arg(i % 28 + 1).arg(i), "x"));
        }
        const auto r = doc_index::scan_tree(root, nullptr, {}, {});
        const Found f = search_index(r->docs, root, u"공문"_s);
        QCOMPARE(f.total, qint64(3100));
        QCOMPARE(f.shown.size(), size_t(MAX_ROWS));
        QCOMPARE(f.shown.front().date, QDate(2024, 1, 28));
        for (size_t i = 1; i < f.shown.size(); ++i) {
            // Dereferencing the optional dates relies on the names made above, which all carry
            // one.
            QVERIFY(*f.shown[i - 1].date >= *f.shown[i].date);
        }
    }

    // An index large enough to be filtered in parts on several threads (built in memory): the
    // hits, their count and the shown rows are those of one pass over every entry in order.
    void a_large_index_searched_in_parts()
    {
        auto dirs = std::make_shared<doc_index::SnapshotSet>();
        const QString root = u"/share"_s;
        for (int d = 0; d < 500; ++d) {
            auto snap = std::make_shared<doc_index::DirSnapshot>();
            for (int f = 0; f < 50; ++f) {
                const int n = d * 50 + f;
                // Every seventh name holds the keyword split by a blank, so 3,572 of the 25,000
                // names match 시공계획 only if blanks are ignored.
                const QString name = (n % 7 == 0 ? u"(2024.%1.%2) 시공 계획 %3.pdf"_s : u"(2024.%1.%2) 회의록 %3.pdf"_s)
                                         .arg(n % 12 + 1)
                                         .arg(n % 28 + 1)
                                         .arg(n);
                // The date goes in as a Julian day beside the name, the form a snapshot stores.
                // Days stop at 28 so that the date is valid in February too.
                snap->files.push_back({name, 0, QDate(2024, n % 12 + 1, n % 28 + 1).toJulianDay()});
            }
            dirs->add(root + (d < 250 ? u"/가/%1"_s : u"/나/%1"_s).arg(d), std::move(snap));
        }
        const doc_index::DocView docs(dirs);
        // Guards the point of the case: if the threshold rose above these 25,000 files, the search
        // would no longer be split and the comparison would prove nothing about the parts.
        QVERIFY(docs.size() >= PARALLEL_FILES);
        for (const auto& [folder, keyword] :
             {std::pair{root, u"시공계획"_s}, std::pair{QString(root + u"/나"_s), QString()},
              std::pair{root, u"회의록"_s}}) {
            DocList expected;
            for (const DocEntry& e : docs) {
                // The added separator keeps a neighbour whose name merely begins with the folder's
                // name out of the expected hits.
                if (e.path.startsWith(folder + u'/') && name_matches(e.name, keyword)) {
                    expected.push_back(e);
                }
            }
            sort_newest(expected);
            const Found f = search_index(docs, folder, keyword);
            QCOMPARE(f.total, qint64(expected.size()));
            QCOMPARE(f.shown.size(), std::min(expected.size(), size_t(MAX_ROWS)));
            for (size_t i = 0; i < f.shown.size(); ++i) {
                // The entries share just 84 different dates, so ties are frequent. Comparing paths
                // row by row therefore also demands that joining the parts leaves equal dates in
                // the same order as `sort_newest` does over the whole list.
                QCOMPARE(f.shown[i].path, expected[i].path);
            }
        }
    }

    void earlier_locations()
    {
        const QString zip = tmp_.filePath(u"옛.zip"_s);
        QVERIFY(support::write_file(zip, "zip"));
        const QString dir = tmp_.filePath(u"옛 폴더"_s);
        QVERIFY(QDir().mkpath(dir));
        Site s;
        // Mixes blanks around a path, an empty part and a missing file. The second source repeats
        // both locations, one with a trailing separator, and each must still come out once, in the
        // order first met.
        s.recv_source = u" "_s + zip + u" ;;"_s + tmp_.filePath(u"없음.zip"_s) + u";"_s + dir;
        s.send_source = dir + u"/;"_s + zip;
        QCOMPARE(previous_locations(s), QStringList({zip, dir}));
    }

    // Which folders count as the document folder or below it (their search goes through its
    // index), and the label of their list.
    void folders_below_the_document_folder_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("below");
        // The label is the path relative to the root for a folder below it, and the folder's own
        // name for the root itself or a folder outside.
        QTest::addColumn<QString>("label");
        QTest::newRow("the folder itself") << u"/srv/현장"_s << u"/srv/현장"_s << true << u"현장"_s;
        QTest::newRow("a folder below") << u"/srv/현장"_s << u"/srv/현장/1. 공문/접수"_s << true << u"1. 공문/접수"_s;
        QTest::newRow("given with a trailing separator") << u"/srv/현장/"_s << u"/srv/현장/a"_s << true << u"a"_s;
        QTest::newRow("a neighbour whose name begins with it")
            << u"/srv/현장"_s << u"/srv/현장자료/접수"_s << false << u"접수"_s;
        QTest::newRow("a neighbour with more after a blank")
            << u"/srv/현장"_s << u"/srv/현장 2"_s << false << u"현장 2"_s;
        // This root already ends in a separator; adding another would give "//", with which "/srv"
        // does not begin.
        QTest::newRow("the file system's root") << u"/"_s << u"/srv"_s << true << u"srv"_s;
    }

    void folders_below_the_document_folder()
    {
        QFETCH(QString, root);
        QFETCH(QString, folder);
        QFETCH(bool, below);
        QFETCH(QString, label);
        Places places;
        places.root_dir = root;
        places.has_root = true;
        QCOMPARE(lies_below(folder, places), below);
        QCOMPARE(list_label(folder, places), label);
    }

    void rows_and_lines()
    {
        DocList members{docbox::_parse(u"2024.05/공문.pdf"_s), docbox::_parse(u"회신.pdf"_s)};
        const DocList e = zip_entries(u"/z/옛.zip"_s, members);
        QCOMPARE(e[0].name, u"공문.pdf"_s);
        QCOMPARE(e[0].folder, u"2024.05"_s);
        QCOMPARE(e[0].path, u"/z/옛.zip|2024.05/공문.pdf"_s);
        QCOMPARE(e[0].zip, u"/z/옛.zip"_s);
        QCOMPARE(folder_text(e[1]), QString());
        // The file name has no date here, so the folder "2024.05" supplies it, and a month without
        // a day counts as its first.
        QCOMPARE(date_text(e[0]), u"2024-05-01"_s);
        DocEntry undated;
        undated.mtime = 1704067200; // 2024-01-01 09:00 in Seoul
        QCOMPARE(date_text(undated), u"2024-01-01"_s);
        QCOMPARE(date_text(DocEntry()), QString());
        // With neither a date nor a file time, the caller's fallback day is returned, whereas the
        // text above stays empty.
        QCOMPARE(doc_date(DocEntry(), QDate(2026, 3, 9)), QDate(2026, 3, 9));

        // The note on cut rows depends on exceeding 3,000: 12,345 gets it, exactly 3,000 below
        // does not. The subfolder hint is left out at zero.
        QCOMPARE(list_status(u"1. 공문"_s, 12345, 0), u"1. 공문  —  문서 12,345건 (앞 3,000건만 표시)"_s);
        QCOMPARE(list_status(u"x"_s, 3000, 2), u"x  —  문서 3,000건  ·  하위 폴더 2개 — 왼쪽에서 펼쳐 보세요"_s);
        QCOMPARE(search_label(u"계획"_s, u"share"_s), u"'계획' 검색 — share 아래"_s);
        QCOMPARE(put_done_text(0, 3), u"0개를 넣었습니다.\n이미 있는 같은 파일 3개는 건너뛰었습니다."_s);
    }

    // Names are matched with their blanks left out and lower-cased, in place.
    void keyword_matching_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<bool>("match");
        QTest::newRow("blanks and case on both sides")
            << u"XX_시공 계획(변경).PDF"_s << u"시공계획 (변경).pdf"_s << true;
        QTest::newRow("absent") << u"계획.pdf"_s << u"시공"_s << false;
        // Without blanks the name reads 시시공공시공. The first 시 is followed by another 시 and fails;
        // the search must resume at the second, which matches across the blank.
        QTest::newRow("a start that fails, then one that matches") << u"시시 공공 시공"_s << u"시공"_s << true;
        QTest::newRow("the match ends the name") << u"보고 서"_s << u"고서"_s << true;
        // The last 시 begins a match but the name runs out before 험, which must count as no match.
        // The next row ends the same way after skipping trailing blanks.
        QTest::newRow("the name ends inside the keyword") << u"품질 시"_s << u"시험"_s << false;
        QTest::newRow("only blanks left") << u"a   "_s << u"ab"_s << false;
        QTest::newRow("empty keyword") << u"무엇이든.pdf"_s << u"  "_s << true;
        QTest::newRow("other scripts lower-cased") << u"ÄRZTE Σ.pdf"_s << u"ärzte σ"_s << true;
    }

    void keyword_matching()
    {
        QFETCH(QString, name);
        QFETCH(QString, keyword);
        QFETCH(bool, match);
        QCOMPARE(name_matches(name, keyword), match);
    }

    void dialog_texts()
    {
        const Catalog catalog = load_catalog(QStringLiteral(HANGYEOL_DATA_DIR "/업무목록.csv"));
        const CatalogIndex index = by_id(catalog);
        const TaskDef* e35 = index.value(u"E35"_s);
        // Stops the case if the catalog has no E35, since the pointer is dereferenced below.
        QVERIFY(e35);
        std::vector<const TaskDef*> duties{e35};
        for (const QString& id : also_ids(*e35, index)) {
            duties.push_back(index.value(id));
        }
        const QString text = registered_text(duties, QDate(2024, 3, 12));
        QVERIFY(text.startsWith(e35->title + u"\n기한: 2024-03-19"_s));
        // The first duty heads the text and each further one adds a paragraph, hence one fewer
        // than the duties.
        QCOMPARE(text.count(u"\n\n함께 등록: "_s), qsizetype(duties.size() - 1));
        QCOMPARE(suggestion_text(u"하도급 계약 통보.pdf"_s, index), e35->title.left(26));
        // The memo keeps 60 characters of the name, not counting the prefix, so the 61st is
        // dropped.
        QCOMPARE(done_memo(QString(61, u'가')), u"문서: "_s + QString(60, u'가'));
        QCOMPARE(duty_label(*e35), e35->title + u"  ("_s + e35->due_label + u")"_s);
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc include has to follow
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestDocBoxRules)
#include "test_doc_box_rules.moc"
