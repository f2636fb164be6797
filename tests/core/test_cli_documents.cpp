// hangyeol-cli's document commands as a real process over folders and zips made here: the decoded
// names of an archive, a document list with its suggestions, copying in (and again: all skipped),
// the whole-tree index against `find`, the cache it writes with --cache, the name search, and the
// exit codes for unreadable input (1, the reason on standard error) and bad command lines (2).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "support/file_times.h"
#include "support/files.h"
#include "support/process.h"
#include "support/raw_zip.h"

using namespace Qt::StringLiterals;

// Builds one CP949/UTF-8 archive in a temporary folder, then drives the built program as a child
// process and checks its exit code and exact output for listing, copying in, indexing and
// searching. The slots share that folder and depend on Qt Test running them in declaration order:
// the archive comes from initTestCase, and zip_names leaves behind the broken zip that
// docs_of_a_zip and put_and_put_again feed in again. Folder trees for the index and search are
// made by the slots that use them.
class TestCliDocuments : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp_;
    // Passed to each run as LOCALAPPDATA. It lies inside tmp_, so an index cache lands there and
    // goes away with the temporary folder.
    QString user_dir_;

    support::Run run(const QStringList& args)
    {
        QProcessEnvironment env;
        env.insert(u"LOCALAPPDATA"_s, user_dir_);
        return support::run_program(QStringLiteral(HANGYEOL_BUILD_DIR "/src/hangyeol-cli"), args, env);
    }

    QString path(const QString& rel) const
    {
        return tmp_.filePath(rel);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp_.isValid());
        user_dir_ = path(u"user"_s);
        // Five names are stored in CP949 and one as raw UTF-8 bytes, so one archive exercises both
        // decodings. The bare folder entry and the impossible date 20240231 are deliberate input
        // for the slots below.
        QVERIFY(support::write_raw_zip(path(u"접수.zip"_s),
                                       {
                                           support::cp949_entry(u"2024.05/"_s, ""),
                                           support::cp949_entry(u"2024.05/공문(20240231).pdf"_s),
                                           support::cp949_entry(u"(2024.3.5)_시공계획서 제출.hwp"_s),
                                           {"\xea\xb3\xb5\xeb\xac\xb8 \xed\x9a\x8c\xec\x8b\xa0.pdf", "u", 0x800},
                                           support::cp949_entry(u"하도급 변경계약 통보.pdf"_s),
                                           support::cp949_entry(u"도면.dwg"_s),
                                       }));
    }

    void zip_names()
    {
        const support::Run r = run({u"zip-names"_s, path(u"접수.zip"_s)});
        QCOMPARE(r.code, 0);
        // Entries come out in archive order, and the folder entry is kept with its trailing slash.
        QCOMPARE(r.out,
                 u"2024.05/\n2024.05/공문(20240231).pdf\n(2024.3.5)_시공계획서 제출.hwp\n공문 회신.pdf\n"
                 "하도급 변경계약 통보.pdf\n도면.dwg\n"_s);

        QVERIFY(support::write_file(path(u"깨진.zip"_s), "no archive"));
        const support::Run broken = run({u"zip-names"_s, path(u"깨진.zip"_s)});
        QCOMPARE(broken.code, 1);
        QVERIFY(broken.out.isEmpty());
        QVERIFY(broken.err.contains(u"zip 파일을 읽을 수 없습니다"_s));
        QCOMPARE(run({u"zip-names"_s}).code, 2);
    }

    void docs_of_a_zip()
    {
        const support::Run r = run({u"docs"_s, path(u"접수.zip"_s)});
        QCOMPARE(r.code, 0);
        // Dated rows come newest first, then the undated ones. February 2024 has 29 days, so
        // 20240231 is no date and the row takes the first of its folder's month, 2024.05 giving
        // 2024-05-01. The undated row with a suggestion precedes the one without, though it is
        // later in the archive. The folder entry and the .dwg are not listed.
        QCOMPARE(support::lines(r.out),
                 QStringList({
                     u"2024-05-01\t2024.05/공문(20240231).pdf\t공문(20240231)\t"_s,
                     u"2024-03-05\t(2024.3.5)_시공계획서 제출.hwp\t(2024.3.5)_시공계획서 제출\tE07"_s,
                     u"\t하도급 변경계약 통보.pdf\t하도급 변경계약 통보\tE35"_s,
                     u"\t공문 회신.pdf\t공문 회신\t"_s,
                 }));
        // A path that does not exist prints nothing here, whereas index and search fail with 1.
        QCOMPARE(run({u"docs"_s, path(u"없음"_s)}).out, QString());
        QCOMPARE(run({u"docs"_s, path(u"깨진.zip"_s)}).code, 1);
    }

    void put_and_put_again()
    {
        QVERIFY(support::make_file(path(u"고를 파일/보고서.hwp"_s)));
        const QString target = path(u"넣을 곳"_s);
        const QStringList args{u"put"_s, target, path(u"접수.zip"_s), path(u"고를 파일/보고서.hwp"_s)};
        const support::Run first = run(args);
        QCOMPARE(first.code, 0);
        QCOMPARE(support::lines(first.out),
                 QStringList({u"2024.05/공문(20240231).pdf"_s, u"(2024.3.5)_시공계획서 제출.hwp"_s, u"공문 회신.pdf"_s,
                              u"하도급 변경계약 통보.pdf"_s, u"도면.dwg"_s, u"보고서.hwp"_s, u"skipped 0"_s}));
        // Five archived files plus the loose one make six; the bare folder entry is not counted.
        // The second run finds them all in the target, so it prints no names.
        QCOMPARE(run(args).out, u"skipped 6\n"_s);
        QCOMPARE(run({u"put"_s, target}).code, 2);
        QCOMPARE(run({u"put"_s, target, path(u"깨진.zip"_s)}).code, 1);
    }

    void index_against_find()
    {
        const QString root = path(u"공유폴더"_s);
        QVERIFY(support::make_file(root + u"/1. 일반/회의록.hwp"_s));
        QVERIFY(support::make_file(root + u"/1. 일반/~$회의록.hwp"_s));
        QVERIFY(support::make_file(root + u"/2. 공사/2024.05/공문.pdf"_s));
        QVERIFY(support::make_file(root + u"/2. 공사/도면.dwg"_s));
        QVERIFY(support::make_file(root + u"/.svn/x.pdf"_s));
        QVERIFY(support::make_file(root + u"/thumbs.db"_s));
        // A fixed time with half a second gives one line that can be compared as exact text
        // further down.
        QVERIFY(support::set_mtime(root + u"/2. 공사/도면.dwg"_s, 1704067200, 500000000));

        QProcess find;
        // The exclusions mirror what the index must leave out: the .svn folder, names starting
        // with ~$, and thumbs.db in any letter case. Three files remain, each printed as
        // modification time, tab, path relative to root.
        find.start(u"find"_s,
                   {root, u"-type"_s, u"f"_s, u"-not"_s, u"-path"_s, u"*/.svn/*"_s, u"-not"_s, u"-name"_s, u"~$*"_s,
                    u"-not"_s, u"-iname"_s, u"thumbs.db"_s, u"-printf"_s, u"%T@\t%P\n"_s});
        QVERIFY(find.waitForFinished());
        QStringList expected = support::lines(QString::fromUtf8(find.readAllStandardOutput()));
        expected.sort();

        // The run without --cache has to come first: it expects an empty cache folder, and the
        // later run leaves one file there.
        for (const bool cache : {false, true}) {
            QStringList args{u"index"_s, root};
            if (cache) {
                args << u"--cache"_s;
            }
            const support::Run r = run(args);
            QCOMPARE(r.code, 0);
            QStringList got = support::lines(r.out);
            got.sort();
            QCOMPARE(got.size(), expected.size());
            for (int i = 0; i < got.size(); ++i) {
                const QStringList g = got[i].split(u'\t');
                const QStringList e = expected[i].split(u'\t');
                QCOMPARE(g.value(1), e.value(1));
                QCOMPARE(g.value(0).section(u'.', 1).size(), 10);
                // Times are compared as numbers, not text. Near 1.7e9 neighbouring doubles lie
                // about 2.4e-7 apart, so 1e-6 allows only a few steps of rounding.
                QVERIFY2(qAbs(g.value(0).toDouble() - e.value(0).toDouble()) < 1e-6, qPrintable(got[i]));
            }
            QVERIFY(got.contains(u"1704067200.5000000000\t2. 공사/도면.dwg"_s));
            // Only --cache reads and writes the cache folder.
            QCOMPARE(QDir(user_dir_ + u"/한결현장/색인"_s).entryList(QDir::Files).size(), cache ? 1 : 0);
        }
        const support::Run missing = run({u"index"_s, path(u"없는 폴더"_s)});
        QCOMPARE(missing.code, 1);
        QVERIFY(!missing.err.isEmpty());
        QCOMPARE(run({u"index"_s}).code, 2);
        QCOMPARE(run({u"index"_s, root, u"--fast"_s}).code, 2);
    }

    void search()
    {
        const QString root = path(u"찾기"_s);
        QVERIFY(support::make_file(root + u"/시공계획서.hwp"_s));
        QVERIFY(support::make_file(root + u"/sub/XX_시공계획(변경).PDF"_s));
        QVERIFY(support::make_file(root + u"/sub/기타.pdf"_s));
        const support::Run r = run({u"search"_s, root, u"시공 계획"_s});
        QCOMPARE(r.code, 0);
        // The query has a space that neither file name has, so matching must ignore it. The hit in
        // sub shows that the search descends and matches inside a name; results are full paths.
        QCOMPARE(support::lines(r.out),
                 QStringList({root + u"/시공계획서.hwp"_s, root + u"/sub/XX_시공계획(변경).PDF"_s}));
        QCOMPARE(run({u"search"_s, root}).code, 2);
        const support::Run missing = run({u"search"_s, path(u"없는 폴더"_s), u"계획"_s});
        QCOMPARE(missing.code, 1);
        QCOMPARE(missing.err, u"폴더를 읽을 수 없습니다: "_s + path(u"없는 폴더"_s) + u"\n"_s);
    }
};

QTEST_GUILESS_MAIN(TestCliDocuments)
#include "test_cli_documents.moc"
