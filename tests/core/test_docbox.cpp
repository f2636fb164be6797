// The document inbox and the document box's folder operations over real folders and zips made
// here: titles and dates read from names, duty suggestions, which files count, listings of
// folders and of zips with code page 949 names (newest first, kept while unchanged, read again
// when rewritten), viewing copies kept apart per archive and member, counting and copying chosen
// files (hostile member names never leave the target; a second copy skips everything), one level
// in natural order, the name search with its limit, the folders named for received letters, and
// the path form that keys paths.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "core/base/error.h"
#include "core/base/paths.h"
#include "core/documents/docbox.h"
#include "support/file_times.h"
#include "support/files.h"
#include "support/raw_zip.h"

using namespace core;
using namespace core::docbox;
using namespace Qt::StringLiterals;

namespace {

// Keeps the order of the list, so one comparison with the expected names checks both which files
// are listed and how they are sorted.
QStringList rels(const DocList& docs)
{
    QStringList out;
    for (const DocEntry& d : docs) {
        out << d.rel;
    }
    return out;
}

} // namespace

// One temporary folder serves all the test functions, so each works below names of its own
// (folder_src, browse, search and so on). Reusing a name in two tests would mix their files and
// change the expected lists.
class TestDocbox : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp_;

    // Gives an absolute path below the shared folder without creating anything; a test that needs
    // the folder or file has to make it first.
    QString path(const QString& rel) const
    {
        return tmp_.filePath(rel);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp_.isValid());
        // Qt Test runs initTestCase before the other test functions, so the variable is in place
        // before a test asks for paths::user_dir(). The value goes through encodeName because an
        // environment variable is set as bytes.
        qputenv("LOCALAPPDATA", QFile::encodeName(path(u"user"_s)));
    }

    // Each row gives a relative name with the title and date expected from it. A null QDate stands
    // for "no date found", which parse() also makes out of an empty optional.
    void parse_data()
    {
        QTest::addColumn<QString>("rel");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QDate>("date");
        // clang-format off
        QTest::newRow("day in dotted parentheses") << u"(2024.3.5)_시공계획서 제출.hwp"_s << u"(2024.3.5)_시공계획서 제출"_s << QDate(2024, 3, 5);
        QTest::newRow("blanks around the dots")    << u"공문(2024. 03. 05).pdf"_s       << u"공문(2024. 03. 05)"_s        << QDate(2024, 3, 5);
        // The eight digits are cut as 2024, 03 and 05; the title keeps the date, as it loses just
        // the extension.
        QTest::newRow("eight digits")              << u"(20240305) 통보.pdf"_s          << u"(20240305) 통보"_s           << QDate(2024, 3, 5);
        // Both forms are valid dates here and the eight digits stand first in the name, yet 5
        // March wins over 1 June: the form decides, not the position.
        QTest::newRow("dotted form before eight")  << u"(20240601)(2024.3.5).pdf"_s     << u"(20240601)(2024.3.5)"_s      << QDate(2024, 3, 5);
        // The leading "12. " goes from the title, and as the name holds no year the entry stays
        // undated.
        QTest::newRow("numbering removed")         << u"12. 변경 시공계획 승인 통보.pdf"_s << u"변경 시공계획 승인 통보"_s    << QDate();
        QTest::newRow("numbering with hyphen")     << u"3-1.계획.hwp"_s                  << u"계획"_s                      << QDate();
        QTest::newRow("dots and blanks")           << u"7..  제목.pdf"_s                 << u"제목"_s                      << QDate();
        // Without a dot after it a leading number belongs to the title, and a year alone, with no
        // month, gives no date.
        QTest::newRow("number without dot kept")   << u"2024 공문.pdf"_s                 << u"2024 공문"_s                 << QDate();
        // A dotted date outside parentheses counts as a month, so 2024.03.15 gives the first of
        // March and the 15 is not used.
        QTest::newRow("month rule")                << u"보고서 2024.03.15.pdf"_s         << u"보고서 2024.03.15"_s         << QDate(2024, 3, 1);
        // 31 February does not exist, so the eight digits are passed over and the month of the
        // folder, 2024.05, gives 1 May.
        QTest::newRow("invalid day, month folder") << u"2024.05/공문(20240231).pdf"_s    << u"공문(20240231)"_s            << QDate(2024, 5, 1);
        // Here the day is impossible as well, but the name itself still holds the month 2024.02,
        // which gives 1 February.
        QTest::newRow("invalid day, own month")    << u"(2024.02.30) 통보.pdf"_s         << u"(2024.02.30) 통보"_s         << QDate(2024, 2, 1);
        // Month 13 is refused rather than carried over into January of the next year.
        QTest::newRow("month 13 undated")          << u"회의록 2024.13.pdf"_s            << u"회의록 2024.13"_s            << QDate();
        QTest::newRow("only 20xx years")           << u"자료 1999.03.pdf"_s              << u"자료 1999.03"_s              << QDate();
        // The title loses "2024." as if it were a numbering, but the date still comes out as March
        // 2024, so it has to be read from the name before that cut.
        QTest::newRow("a year is a numbering too") << u"2024.03 자료.pdf"_s              << u"03 자료"_s                   << QDate(2024, 3, 1);
        QTest::newRow("month of a folder")         << u"2023.11 공문철/회의록.pdf"_s     << u"회의록"_s                    << QDate(2023, 11, 1);
        // Backslashes part folders from the file name too, so the title is the last part alone and
        // the month comes from the folder.
        QTest::newRow("Windows folders")           << u"2023.11\\회의록.pdf"_s           << u"회의록"_s                    << QDate(2023, 11, 1);
        // A dot in first place starts the name and not an extension; cutting there would leave an
        // empty title.
        QTest::newRow("leading dot is no extension") << u".hidden"_s                   << u".hidden"_s                   << QDate();
        QTest::newRow("last extension only")       << u"a.tar.gz"_s                      << u"a.tar"_s                     << QDate();
        // clang-format on
    }

    void parse()
    {
        QFETCH(QString, rel);
        QFETCH(QString, title);
        QFETCH(QDate, date);
        const DocEntry e = _parse(rel);
        QCOMPARE(e.rel, rel);
        QCOMPARE(e.title, title);
        // value_or turns a missing date into the null QDate of the undated rows, so one comparison
        // serves both kinds of row.
        QCOMPARE(e.date.value_or(QDate()), date);
    }

    // A null duty means that no suggestion is expected. The rows come in pairs that share a
    // keyword but differ in outcome, which pins down the order in which the rules are tried.
    void suggest_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("duty");
        // clang-format off
        QTest::newRow("construction plan")        << u"(2024.3.5)_시공계획서 제출"_s  << u"E07"_s;
        // The title holds 시공계획 like the row above, but it reports an approval, so nothing is left
        // to suggest.
        QTest::newRow("approval notice closes")   << u"변경 시공계획 승인 통보"_s     << QString();
        // Both the subcontract and the changed contract are named; the subcontract has to be tried
        // first for E35 to come out.
        QTest::newRow("subcontract before change") << u"하도급 변경계약 통보.pdf"_s   << u"E35"_s;
        // This title also contains the words that give E07 above. The narrower rule for a changed
        // plan must come before the general one, or E08 could not be reached.
        QTest::newRow("changed plan before plan") << u"변경 시공계획서 제출"_s        << u"E08"_s;
        QTest::newRow("Shop, case-sensitive")     << u"Shop Drawing 제출"_s           << u"E09"_s;
        QTest::newRow("shop lower-case")          << u"shop drawing 제출"_s           << QString();
        QTest::newRow("anything between")         << u"기성부분 준공 검사원"_s        << u"E28"_s;
        // Two blanks stand between the words, so the match may not depend on exactly one.
        QTest::newRow("blank inside")             << u"계약금액  조정 요청"_s         << u"E15"_s;
        QTest::newRow("personnel")                << u"현장대리인 변경계 제출"_s      << u"E37"_s;
        // 하도급 leads to E35 in an earlier row; the word for a reply overrides it.
        QTest::newRow("reply closes")             << u"하도급 회신"_s                 << QString();
        QTest::newRow("review opinion closes")    << u"공법 변경 검토의견 알림"_s     << QString();
        QTest::newRow("last entry")               << u"공법변경 요청"_s               << u"E12"_s;
        QTest::newRow("nothing")                  << u"일반 공문"_s                   << QString();
        // clang-format on
    }

    void suggest()
    {
        QFETCH(QString, title);
        QFETCH(QString, duty);
        // The namespace has to be written out: inside this class the plain name suggest finds the
        // test function itself, which takes no argument.
        QCOMPARE(docbox::suggest(title).value_or(QString()), duty);
    }

    // Column `documents` is the answer expected when _is_doc gets false as its second argument,
    // `all` the one when it gets true.
    void which_files_count_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("documents");
        QTest::addColumn<bool>("all");
        // clang-format off
        QTest::newRow("document, upper case") << u"보고.PDF"_s         << true  << true;
        // A drawing is no document but still a real file, so it counts just in the wider sense;
        // this row tells the two modes apart.
        QTest::newRow("drawing")              << u"도면.dwg"_s         << false << true;
        // Lock files and system names are refused in both modes, so the wider sense does not mean
        // every file.
        QTest::newRow("office lock file")     << u"~$보고서.hwp"_s     << false << false;
        QTest::newRow("system name")          << u"Thumbs.db"_s        << false << false;
        // The name is judged by its last part, so a folder in front does not hide a system file.
        QTest::newRow("system name in path")  << u"a/desktop.ini"_s    << false << false;
        QTest::newRow("hwpx")                 << u"x/계획.hwpx"_s      << true  << true;
        // clang-format on
    }

    void which_files_count()
    {
        QFETCH(QString, name);
        QFETCH(bool, documents);
        QFETCH(bool, all);
        QCOMPARE(_is_doc(name, false), documents);
        QCOMPARE(_is_doc(name, true), all);
    }

    void inbox_folders()
    {
        // The slash and the colon each become an underscore. If the slash stayed, the site would
        // be spread over two nested folders, A and B.
        QCOMPARE(inbox_dir(u"A/B:현장"_s), paths::user_dir() + u"/접수문서/A_B_현장"_s);
        // An empty site name falls back to the folder 현장, and KIND_SENT exchanges the folder above
        // it for the one of sent letters.
        QCOMPARE(inbox_dir(QString(), KIND_SENT), paths::user_dir() + u"/발송문서/현장"_s);
        QCOMPARE(site_folder_name(u" 공백 "_s), u" 공백 "_s);
        // Names that would lead out of the site's folder get one of their own.
        QCOMPARE(inbox_dir(u".."_s), paths::user_dir() + u"/접수문서/__"_s);
        QCOMPARE(site_folder_name(u"."_s), u"_"_s);
        // A name made up of just dots and blanks is replaced character by character, so these four
        // characters give four underscores. The blanks must count too, since Windows drops
        // trailing dots and blanks from names.
        QCOMPARE(site_folder_name(u". . "_s), u"____"_s);
        // One other character is enough to make it an ordinary name, which stays as it is.
        QCOMPARE(site_folder_name(u"..a"_s), u"..a"_s);
        QCOMPARE(safe_file_name(u"a\\b/c:d*e?f\"g<h>i|j"_s), u"a_b_c_d_e_f_g_h_i_j"_s);
    }

    // The system is a column and not taken from the machine, so both sets of rules are checked
    // wherever the test runs.
    void path_forms_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QString>("form");
        // clang-format off
        QTest::newRow("Windows, trailing backslash") << u"C:\\Sites\\A\\"_s         << true  << u"c:\\sites\\a"_s;
        QTest::newRow("Windows, slashes")            << u"c:/SITES/a"_s              << true  << u"c:\\sites\\a"_s;
        // B and the ".." after it cancel out and the single dot is dropped, which leaves
        // c:\sites\a, the same key as for the rows above.
        QTest::newRow("Windows, dot-dot")            << u"C:\\Sites\\B\\..\\.\\A"_s  << true  << u"c:\\sites\\a"_s;
        // The two backslashes in front mark a network share and must survive, while the one at the
        // end is removed.
        QTest::newRow("Windows, share")              << u"\\\\Server\\Share\\현장\\"_s << true << u"\\\\server\\share\\현장"_s;
        // Lower case would be wrong here: on Linux Sites and sites can be two different folders,
        // and they need different keys.
        QTest::newRow("Linux keeps the case")        << u"/data/Sites/A/"_s          << false << u"/data/Sites/A"_s;
        QTest::newRow("Linux, dot-dot")              << u"/data/x/../Sites/./A"_s    << false << u"/data/Sites/A"_s;
        // clang-format on
    }

    void path_forms()
    {
        QFETCH(QString, path);
        QFETCH(bool, windows);
        QFETCH(QString, form);
        QCOMPARE(path_form(path, windows), form);
    }

    void index_of_a_folder()
    {
        const QString src = path(u"folder_src"_s);
        QVERIFY(support::make_file(src + u"/(2024.3.5) 시공계획서.hwp"_s));
        QVERIFY(support::make_file(src + u"/2024.05/공문(20240231).pdf"_s));
        QVERIFY(support::make_file(src + u"/.숨김/(2025.1.2) 통보.pdf"_s)); // hidden folders are walked here
        QVERIFY(support::make_file(src + u"/회의록 2024.13.pdf"_s));
        QVERIFY(support::make_file(src + u"/가 회의록.pdf"_s));
        QVERIFY(support::make_file(src + u"/도면.dwg"_s));
        QVERIFY(support::make_file(src + u"/~$임시.hwp"_s)); // only zips and copies leave these out

        const auto list = index(src);
        // Dated entries come first, newest to oldest: 2 January 2025, then 1 May 2024 (from the
        // folder, as 31 February is no date), then 5 March 2024. The undated ones follow by name
        // in descending code order: 회 (U+D68C), 가 (U+AC00), ~ (U+007E). The drawing is no document
        // and is missing.
        QCOMPARE(rels(*list),
                 QStringList({u".숨김/(2025.1.2) 통보.pdf"_s, u"2024.05/공문(20240231).pdf"_s,
                              u"(2024.3.5) 시공계획서.hwp"_s, u"회의록 2024.13.pdf"_s, u"가 회의록.pdf"_s,
                              u"~$임시.hwp"_s}));
        // For a folder the file itself is opened, with no viewing copy in between.
        QCOMPARE(open_path(src, list->at(1)), src + u"/2024.05/공문(20240231).pdf"_s);

        // Unchanged: the same list. A file added in a subfolder moves the stamp.
        QCOMPARE(index(src).get(), list.get());
        QVERIFY(support::make_file(src + u"/2024.05/새 문서.pdf"_s));
        // The folder's time is set by hand because a file made within the clock's resolution might
        // leave it unchanged. 2000000000 seconds lies in 2033, so it surely differs from the time
        // seen before.
        QVERIFY(support::set_mtime(src + u"/2024.05"_s, 2000000000));
        const auto again = index(src);
        // Comparing addresses works because `list` still holds the first listing; once that was
        // freed, a new one could land at the same address.
        QVERIFY(again.get() != list.get());
        QCOMPARE(again->size(), list->size() + 1);

        // No folder chosen and a folder that does not exist both give an empty list, unlike a
        // damaged zip, which throws.
        QVERIFY(index(QString())->empty());
        QVERIFY(index(path(u"없는 폴더"_s))->empty());
    }

    void index_of_a_zip()
    {
        const QString zip = path(u"접수.zip"_s);
        // The names are stored as code page 949 bytes. The entry ending in a slash is a folder and
        // must not appear as a document.
        QVERIFY(support::write_raw_zip(zip,
                                       {
                                           support::cp949_entry(u"2024.05/"_s, ""),
                                           support::cp949_entry(u"2024.05/공문(20240231).pdf"_s),
                                           support::cp949_entry(u"(2024.3.5)_시공계획서 제출.hwp"_s),
                                           support::cp949_entry(u"회의록 2024.13.pdf"_s),
                                           support::cp949_entry(u"하도급 변경계약 통보.pdf"_s),
                                           support::cp949_entry(u"~$보고서.hwp"_s),
                                           support::cp949_entry(u"도면.dwg"_s),
                                           {"\x80\xb0 memo.pdf", "x"}, // no code page 949 text
                                       }));
        const auto list = index(zip);
        // The order is that of a folder: dated entries from new to old, then undated ones by
        // descending name. The bytes 80 B0 are no code page 949 text and appear as Ç░, their
        // characters in code page 437, so an odd name is still listed.
        QCOMPARE(
            rels(*list),
            QStringList({u"2024.05/공문(20240231).pdf"_s, u"(2024.3.5)_시공계획서 제출.hwp"_s, u"회의록 2024.13.pdf"_s,
                         u"하도급 변경계약 통보.pdf"_s, u"Ç░ memo.pdf"_s, u"~$보고서.hwp"_s}));
        QCOMPARE(list->at(0).date, QDate(2024, 5, 1));
        // `rel` is the decoded text for people, while `member` keeps the raw bytes of the archive.
        // Encoding the decoded name again would not bring back the right bytes for a member like
        // the memo above.
        QCOMPARE(list->at(1).member, support::cp949(u"(2024.3.5)_시공계획서 제출.hwp"_s));

        // Read once while unchanged; a rewritten archive is read again.
        QCOMPARE(index(zip).get(), list.get());
        QVERIFY(support::write_raw_zip(zip, {support::cp949_entry(u"새 공문.pdf"_s)}));
        // The new time makes the change certain even if both writes fall within one tick of the
        // file system's clock.
        QVERIFY(support::set_mtime(zip, 2000000000));
        QCOMPARE(rels(*index(zip)), QStringList({u"새 공문.pdf"_s}));

        const QString broken = path(u"깨진.zip"_s);
        QVERIFY(support::write_file(broken, "not a zip archive at all"));
        // A file that cannot be read as a zip throws, so the caller can tell it from an archive
        // without documents.
        QVERIFY_THROWS_EXCEPTION(Error, index(broken));
    }

    void viewing_copies_are_kept_apart()
    {
        // Two members of one name in two folders of one zip, and the same member name in another
        // zip: each opens its own content, under the member's own file name.
        const QString one = path(u"one.zip"_s);
        const QString two = path(u"two.zip"_s);
        // Each member's content names its archive and folder, so a mixed-up copy shows at once.
        QVERIFY(support::write_raw_zip(
            one, {support::cp949_entry(u"x/공문.pdf"_s, "one x"), support::cp949_entry(u"y/공문.pdf"_s, "one y")}));
        QVERIFY(support::write_raw_zip(two, {support::cp949_entry(u"x/공문.pdf"_s, "two x")}));
        const auto a = index(one);
        const auto b = index(two);
        // Neither name has a date, so descending order puts y before x; that is why the x member
        // is at index 1 in the lines below.
        QCOMPARE(rels(*a), QStringList({u"y/공문.pdf"_s, u"x/공문.pdf"_s}));
        const QString ax = open_path(one, a->at(1));
        const QString ay = open_path(one, a->at(0));
        const QString bx = open_path(two, b->at(0));
        QCOMPARE(QFileInfo(ax).fileName(), u"공문.pdf"_s);
        QCOMPARE(support::read_file(ax), "one x"_ba);
        QCOMPARE(support::read_file(ay), "one y"_ba);
        QCOMPARE(support::read_file(bx), "two x"_ba);
        QVERIFY(ax.startsWith(paths::user_dir() + u"/접수문서_열람/"_s));

        // Opened again: the copy is reused as it is, not extracted again.
        QVERIFY(support::write_file(ax, "changed by the viewer"));
        QCOMPARE(open_path(one, a->at(1)), ax);
        QCOMPARE(support::read_file(ax), "changed by the viewer"_ba);
    }

    void counting_chosen_files()
    {
        const QString zip = path(u"count.zip"_s);
        QVERIFY(support::write_raw_zip(zip,
                                       {
                                           {"Thumbs.db", "t"},
                                           support::cp949_entry(u"~$보고서.hwp"_s),
                                           support::cp949_entry(u"도면.dwg"_s),
                                           support::cp949_entry(u"옛자료.zip"_s, "inner zip, not opened"),
                                           support::cp949_entry(u"폴더/"_s, ""),
                                       }));
        // The drawing and the inner zip count, the latter as one file whatever it holds. The
        // system file, the lock file and the folder entry do not, which leaves 2.
        QCOMPARE(count_all({zip}), 2);
        QVERIFY(support::make_file(path(u"plain/보고서.pdf"_s)));
        QVERIFY(support::make_file(path(u"plain/desktop.ini"_s)));
        // The loose report adds one to the two in the zip and desktop.ini adds none: system names
        // are left out even when chosen directly.
        QCOMPARE(count_all({zip, path(u"plain/보고서.pdf"_s), path(u"plain/desktop.ini"_s)}), 3);

        QStringList seen;
        // With false just documents are visited, so the drawing and the inner zip that count_all
        // included are passed over and the loose report remains.
        _iter_docs({zip, path(u"plain/보고서.pdf"_s)}, false, [&seen](const DocItem& item) {
            QByteArray bytes;
            // The content is handed over in pieces, so the callback appends; assigning would keep
            // just the last piece.
            item.read([&bytes](QByteArrayView p) { bytes.append(p); });
            seen << item.name + u'=' + QString::fromUtf8(bytes);
        });
        QCOMPARE(seen, QStringList({u"보고서.pdf=x"_s}));
    }

    void copy_into_keeps_items_inside()
    {
        const QString zip = path(u"copy.zip"_s);
        // One ordinary member, then four ways of pointing outside: parent steps in front, an
        // absolute path, a Windows drive with backslashes, and parent steps hidden behind a
        // folder.
        QVERIFY(support::write_raw_zip(zip,
                                       {
                                           {"a/b/c.pdf", "c"},
                                           {"../../x.pdf", "x"},
                                           {"/abs/y.pdf", "y"},
                                           {"C:\\evil\\z.pdf", "z"},
                                           {"a/../../w.pdf", "w"},
                                           support::cp949_entry(u"폴더/"_s, ""),
                                       }));
        QVERIFY(support::make_file(path(u"chosen/보고서.hwp"_s), "report"));
        // The target lies one level down in a folder of its own, so a file written beside it, as
        // a/../../w.pdf would be if resolved, shows in the listing of `outer` below.
        QTemporaryDir outer;
        const QString target = outer.filePath(u"F"_s);
        QVERIFY(QDir().mkpath(target));
        QVERIFY(support::make_file(target + u"/x.pdf"_s, "another x")); // same name, other size

        std::vector<int> steps;
        const CopyResult first
            = copy_into(target, {zip, path(u"chosen/보고서.hwp"_s)}, [&steps](int i) { steps.push_back(i); });
        // Progress starts at 1 and moves once per item: five files of the zip and the loose one.
        // The folder entry makes no step.
        QCOMPARE(steps, (std::vector<int>{1, 2, 3, 4, 5, 6}));
        QCOMPARE(first.skipped, 0);
        // Parent steps are dropped, not resolved: a/../../w.pdf becomes a/w.pdf. The leading slash
        // and the drive go as well, and backslashes part folders. ../../x.pdf comes down to x.pdf,
        // which is taken by a file of another size, so it is stored as "x (2).pdf".
        QCOMPARE(first.added,
                 QStringList({target + u"/a/b/c.pdf"_s, target + u"/x (2).pdf"_s, target + u"/abs/y.pdf"_s,
                              target + u"/evil/z.pdf"_s, target + u"/a/w.pdf"_s, target + u"/보고서.hwp"_s}));
        QCOMPARE(support::files_below(outer.path()),
                 QStringList({u"F/a/b/c.pdf"_s, u"F/a/w.pdf"_s, u"F/abs/y.pdf"_s, u"F/evil/z.pdf"_s, u"F/x (2).pdf"_s,
                              u"F/x.pdf"_s, u"F/보고서.hwp"_s}));
        QCOMPARE(support::read_file(target + u"/x (2).pdf"_s), "x"_ba);
        QCOMPARE(support::read_file(target + u"/x.pdf"_s), "another x"_ba);
        // The copy carries the member's own time. Zip times have no zone and are compared as local
        // time; their seconds go in steps of two, so the even 30 survives exactly.
        QCOMPARE(QFileInfo(target + u"/a/b/c.pdf"_s).lastModified(), QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30)));

        // The same choice again finds every item present.
        const CopyResult second = copy_into(target, {zip, path(u"chosen/보고서.hwp"_s)});
        QVERIFY(second.added.isEmpty());
        // The member x is 1 byte and the x.pdf in the target holds 9, so that file is no match.
        // The search has to go on to "x (2).pdf", or each further copy would add another numbered
        // file.
        QCOMPARE(second.skipped, 6);
        QCOMPARE(second.present, first.added); // each as the file it was found as, "x (2).pdf" too
    }

    void one_level_in_natural_order()
    {
        const QString dir = path(u"browse"_s);
        // The folders are made out of order, so a listing that merely kept the order of creation
        // would fail.
        for (const QString& sub : {u"10. 준공"_s, u"2. 공사"_s, u"1. 일반"_s, u".git"_s, u"~$temp"_s, u"9. 품질"_s}) {
            QVERIFY(QDir().mkpath(dir + u'/' + sub));
        }
        QVERIFY(support::make_file(dir + u"/나 문서.pdf"_s));
        QVERIFY(support::make_file(dir + u"/가 문서.pdf"_s));
        QVERIFY(support::make_file(dir + u"/(2020.1.1) 옛 공문.pdf"_s));
        QVERIFY(support::make_file(dir + u"/(2030.1.1) 앞날.pdf"_s));
        QVERIFY(support::make_file(dir + u"/Thumbs.db"_s));
        QVERIFY(support::make_file(dir + u"/도면.dwg"_s));
        // Undated files sort by the day they were changed.
        QVERIFY(support::set_mtime(dir + u"/가 문서.pdf"_s, 1704067200)); // 2024-01-01
        // Both files get the same day, so their order rests on the name alone.
        QVERIFY(support::set_mtime(dir + u"/나 문서.pdf"_s, 1704067200));
        QVERIFY(support::set_mtime(dir + u"/도면.dwg"_s, 1717200000)); // 2024-06-01

        const FolderList l = list_dir(dir);
        // Numbers count by value, so 10 comes after 9 and not after 1; the hidden folder and the
        // one starting with ~$ are left out.
        QCOMPARE(l.subs, QStringList({u"1. 일반"_s, u"2. 공사"_s, u"9. 품질"_s, u"10. 준공"_s}));
        QStringList names;
        for (const DocEntry& d : l.docs) {
            names << d.name;
            QCOMPARE(d.path, dir + u'/' + d.name);
        }
        // The dates are 2030-01-01 (name), 2024-06-01 (file time), twice 2024-01-01 (file time)
        // and 2020-01-01 (name). The last was created just now, so a date in the name must win
        // over the file time. On the equal day the names descend, 나 before 가. Drawings are shown
        // here, unlike in index().
        QCOMPARE(names,
                 QStringList({u"(2030.1.1) 앞날.pdf"_s, u"도면.dwg"_s, u"나 문서.pdf"_s, u"가 문서.pdf"_s,
                              u"(2020.1.1) 옛 공문.pdf"_s}));
        // The time is given in seconds since 1970 as a floating-point number, the same value set
        // above.
        QCOMPARE(l.docs[2].mtime, 1704067200.0);

        const FolderList none = list_dir(path(u"없음"_s));
        QVERIFY(none.subs.isEmpty() && none.docs.empty());
    }

    void natural_order_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("less");
        // clang-format off
        QTest::newRow("by value")         << u"9. 품질"_s  << u"10. 안전"_s << true;
        // By plain text "10" would come before "9", as the character 1 is below 9.
        QTest::newRow("not by text")      << u"10. 안전"_s << u"9. 품질"_s  << false;
        QTest::newRow("prefix first")     << u"공문"_s     << u"공문2"_s    << true;
        QTest::newRow("text before more") << u"a"_s        << u"a1"_s       << true;
        // 01 and 1 have the same value, so the comparison goes on and b before c decides.
        QTest::newRow("leading zeros")    << u"a01b"_s     << u"a1c"_s      << true;
        // Equal names must give false in both directions; a sort relies on that strict order.
        QTest::newRow("equal")            << u"x2"_s       << u"x2"_s       << false;
        // The larger number does not fit in 64 bits, so the digits cannot simply be converted to
        // an integer for comparison.
        QTest::newRow("long numbers")     << u"n99999999999999999999"_s << u"n100000000000000000000"_s << true;
        // clang-format on
    }

    void natural_order()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, less);
        QCOMPARE(natural_less(a, b), less);
    }

    void name_search()
    {
        const QString dir = path(u"search"_s);
        QVERIFY(support::make_file(dir + u"/시공계획서.hwp"_s));
        QVERIFY(support::make_file(dir + u"/sub/XX_시공계획(변경).PDF"_s));
        QVERIFY(support::make_file(dir + u"/sub/다른 문서.pdf"_s));
        QVERIFY(support::make_file(dir + u"/.hidden/시공계획.pdf"_s));
        QVERIFY(support::make_file(dir + u"/~$x/시공계획.pdf"_s));
        QVERIFY(support::make_file(dir + u"/~$시공계획.hwp"_s));

        // The blank in the query need not be in the name: "시공 계획" finds 시공계획서.
        const DocList found = search_tree(dir, u"시공 계획"_s);
        QStringList got;
        for (const DocEntry& d : found) {
            got << d.folder + u'|' + d.name;
        }
        // A file directly in the searched folder gets "." as its folder. The files below .hidden
        // and ~$x and the lock file hold the words too, but are left out.
        QCOMPARE(got, QStringList({u".|시공계획서.hwp"_s, u"sub|XX_시공계획(변경).PDF"_s}));
        QCOMPARE(found[1].path, dir + u"/sub/XX_시공계획(변경).PDF"_s);
        // An empty query matches each document the walk reaches: the two found above and 다른
        // 문서.pdf.
        QCOMPARE(search_tree(dir, QString()).size(), size_t(3));

        const QString many = path(u"many"_s);
        QVERIFY(QDir().mkpath(many));
        // 1010 files lie just above the default limit of 1000, so the next check would show a
        // limit that is missing.
        for (int i = 0; i < 1010; ++i) {
            QVERIFY(support::write_file(many + u"/공문%1.pdf"_s.arg(i), "x"));
        }
        QCOMPARE(search_tree(many, u"공문"_s).size(), size_t(1000));
        QCOMPARE(search_tree(many, u"공문"_s, 5).size(), size_t(5));
    }

    void named_folders()
    {
        const QString root = path(u"named"_s);
        for (const QString& d :
             {u"문서/접수"_s, u"문서/2024/접수"_s, u"접수대장/접수"_s, u".접수"_s, u"가/나/다"_s, u"발송/접수 안"_s}) {
            QVERIFY(QDir().mkpath(root + u'/' + d));
        }
        // The exact name comes first, then names that merely contain the word. A matching folder
        // is not searched further, so 접수대장/접수 is missing; the hidden .접수 and 문서/2024/접수, three
        // levels down, are not given either.
        QCOMPARE(find_named_folders(root, u"접수"_s),
                 QStringList({root + u"/문서/접수"_s, root + u"/발송/접수 안"_s, root + u"/접수대장"_s}));
        QVERIFY(find_named_folders(path(u"없음"_s), u"접수"_s).isEmpty());
        QVERIFY(find_named_folders(QString(), u"접수"_s).isEmpty());
    }
};

// Runs the test functions without a graphical application. The .moc file must be included after
// the class because a class with Q_OBJECT in a .cpp file has its generated code compiled there.
QTEST_GUILESS_MAIN(TestDocbox)
#include "test_docbox.moc"
