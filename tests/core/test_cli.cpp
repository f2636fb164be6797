// hangyeol-cli as a real process: holidays of a year, a deadline with its explanation, bulk
// deadlines from standard input, the today list as text and as TSV (read without writing) with
// and without the counting explanations, the calendar export, what an extra-holiday file would
// move, and
// the usage answer (exit 2) for every way the command line can be wrong.
//
// The built program is copied into a bundle-shaped folder with its own `data` beside it, so the
// test decides which catalogue the program reads; the holiday tables are the shipped ones.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "core/calendar/holidays.h"
#include "core/site/store.h"
#include "support/files.h"
#include "support/process.h"
#include "support/shipped_holidays.h"

using namespace Qt::StringLiterals;

namespace {

using support::lines;
using support::Run;

const QByteArray CATALOGUE = "id,유형,단계,업무,기준,규칙,기한표시,담당,근거\n"
                             "S11,착공기준,착공,착공 보고,착공일,start+7,착공 후 7일,감리,지침 §82\n"
                             "R01,본공사,시공,월간 보고,,report:5,다음 달 5일,감리,지침 §1\n"
                             "M01,본공사,시공,월간 점검,,monthly,매월 말,감리,지침 §1\n"
                             "E07,본공사,시공,시공계획서 검토,접수일,ev+7,접수 후 7일,감리,지침 §91\n";

// Two sites: one with a single work and an event whose memo holds a tab, one with two works.
const QByteArray SITES = R"({
 "version": 1,
 "current": "0a1b2c3d",
 "sites": [
  {
   "id": "0a1b2c3d", "name": "한결 1현장", "svc_start": "2026-03-02", "svc_end": "",
   "works": [], "start": "2026-03-02", "end": "2026-12-31", "created": "2026-03-02",
   "done": {"R01@2026-02": {"date": "2026-03-05", "memo": ""}},
   "events": [{"id": "e000000001", "task_id": "E07", "base": "2026-03-10", "memo": "우기\t대비",
               "created": "2026-03-10"}]
  },
  {
   "id": "1b2c3d4e", "name": "한결 2현장", "svc_start": "2026-03-02", "svc_end": "2027-12-31",
   "works": [
    {"id": "a1a1a1", "name": "1공구", "company": "가", "start": "2026-03-05", "end": "2026-12-31"},
    {"id": "b2b2b2", "name": "2공구", "company": "나", "start": "2026-03-09", "end": "2027-06-30"}
   ],
   "start": "2026-03-05", "end": "2027-06-30", "created": "2026-03-02", "done": {}, "events": []
  }
 ]
}
)";

} // namespace

class TestCli : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp_;
    QString exe_;
    QString user_dir_; // LOCALAPPDATA of the runs

    Run run(const QStringList& args, const QByteArray& input = {})
    {
        QProcessEnvironment env;
        env.insert(u"LOCALAPPDATA"_s, user_dir_);
        return support::run_program(exe_, args, env, input);
    }

    QString write_sites(const QString& name, const QByteArray& bytes)
    {
        const QString path = tmp_.filePath(name);
        return support::write_file(path, bytes) ? path : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp_.isValid());
        const QString built = QStringLiteral(HANGYEOL_BUILD_DIR "/src/hangyeol-cli");
        QVERIFY2(QFile::exists(built), qPrintable(built));
        const QString app = tmp_.filePath(u"app"_s);
        QVERIFY(QDir().mkpath(app + u"/data"_s));
        exe_ = app + u"/hangyeol-cli"_s;
        QVERIFY(QFile::copy(built, exe_));
        QVERIFY(QFile::link(QStringLiteral(HANGYEOL_DATA_DIR "/공휴일"), app + u"/data/공휴일"_s));
        // The OCR component lies beside the programs.
        QVERIFY(QFile::link(QStringLiteral(HANGYEOL_BUILD_DIR "/src/pdf_ocr"), app + u"/pdf_ocr"_s));
        QVERIFY(support::write_file(app + u"/data/업무목록.csv"_s, CATALOGUE));
        user_dir_ = tmp_.filePath(u"user"_s);

        // The same calendar in this process, to compare the printed year with.
        support::install_shipped_holidays();
    }

    void holidays_of_a_year()
    {
        const Run r = run({u"holidays"_s, u"2025"_s});
        QCOMPARE(r.code, 0);
        const QStringList got = lines(r.out);

        QStringList expected;
        for (const core::holidays::Holiday& h : core::holidays::installed()->year(2025).holidays) {
            expected << h.date.toString(Qt::ISODate) + QLatin1Char('\t') + h.name;
        }
        QCOMPARE(got, expected);

        // Facts of the shipped tables: the lunar table's 설날, a one-off day, and a date that holds
        // two holidays printed as two lines.
        QVERIFY(got.contains(u"2025-01-29\t설날"_s));
        QVERIFY(got.contains(u"2025-01-27\t임시공휴일"_s));
        QVERIFY(got.contains(u"2025-05-05\t어린이날"_s));
        QVERIFY(got.contains(u"2025-05-05\t부처님 오신 날"_s));
        QStringList sorted = got;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const QString& a, const QString& b) { return a.left(10) < b.left(10); });
        QCOMPARE(got, sorted);
    }

    // Election days the law fixes after the shipped table are listed like the table's days.
    void holidays_after_the_table()
    {
        const Run r2028 = run({u"holidays"_s, u"2028"_s});
        QCOMPARE(r2028.code, 0);
        QVERIFY2(lines(r2028.out).contains(u"2028-04-12\t제23대 국회의원선거"_s), qPrintable(r2028.out));
        const Run r2030 = run({u"holidays"_s, u"2030"_s});
        QCOMPARE(r2030.code, 0);
        QVERIFY(lines(r2030.out).contains(u"2030-03-27\t제22대 대통령선거"_s));
        QVERIFY(lines(r2030.out).contains(u"2030-06-12\t제10회 전국동시지방선거"_s));
    }

    // A line of the user's extra file that was not taken is named on standard error by every
    // command; the good lines count.
    void bad_extra_holiday_line()
    {
        const QString own = user_dir_ + u"/한결현장"_s;
        QVERIFY(QDir().mkpath(own));
        const QString extra = own + u"/공휴일_추가.csv"_s;
        QVERIFY(support::write_file(extra, "date,name\n2027-06-15,임시공휴일\n2027-02-30,없는 날\n"));
        const Run r = run({u"holidays"_s, u"2027"_s});
        QVERIFY(QFile::remove(extra));
        QCOMPARE(r.code, 0);
        QVERIFY(lines(r.out).contains(u"2027-06-15\t임시공휴일"_s));
        const core::holidays::IgnoredLine bad{
            3, u"2027-02-30,없는 날"_s,
            QString::fromUtf16(core::holidays::USER_NO_DAY).arg(u"2027-02-30"_s).arg(2027).arg(2).arg(28)};
        QVERIFY2(r.err.contains(core::holidays::describe(bad)), qPrintable(r.err));
        QVERIFY(r.err.contains(QDir::toNativeSeparators(extra)));
    }

    void due_with_explanation_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("due");
        QTest::addColumn<QStringList>("mentions");
        // clang-format off
        QTest::newRow("over a weekend")  << QStringList{u"ev+7"_s, u"2026-01-24"_s} << u"2026-02-02"_s
                                         << QStringList{u"2026-01-31 토요일"_s, u"2026-02-01 일요일"_s, u"2026-02-02(월)"_s};
        // 추석 2026 is 25 September (the lunar table): three holidays, then a Sunday.
        QTest::newRow("over 추석")       << QStringList{u"ev+1"_s, u"2026-09-23"_s} << u"2026-09-28"_s
                                         << QStringList{u"2026-09-24 추석 전날"_s, u"2026-09-25 추석"_s, u"2026-09-27 일요일"_s};
        QTest::newRow("backwards")       << QStringList{u"end-1"_s, u"2026-03-09"_s} << u"2026-03-06"_s
                                         << QStringList{u"2026-03-08 일요일"_s, u"2026-03-07 토요일"_s, u"2026-03-06(금)"_s};
        QTest::newRow("business day")    << QStringList{u"svc+1m"_s, u"2026-08-31"_s} << u"2026-09-30"_s
                                         << QStringList{u"2026-09-30(수)"_s};
        QTest::newRow("typed date form") << QStringList{u"start+7"_s, u"26.1.24"_s} << u"2026-02-02"_s
                                         << QStringList{u"2026-01-31 토요일"_s};
        QTest::newRow("same day")        << QStringList{u"ev+0"_s, u"2026-01-24"_s} << u"2026-01-24"_s
                                         << QStringList{u"2026-01-24(토)"_s};
        // 설날 2026 is 16–18 February: five business days from Friday the 13th end on the 25th.
        QTest::newRow("business days")   << QStringList{u"ev+5b"_s, u"2026-02-13"_s} << u"2026-02-25"_s
                                         << QStringList{u"영업일 5일째 2026-02-25(수)"_s, u"2026-02-14 토요일"_s,
                                                        u"2026-02-17 설날"_s, u"2026-02-22 일요일"_s};
        // clang-format on
    }
    void due_with_explanation()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, due);
        QFETCH(QStringList, mentions);
        const Run r = run(QStringList{u"due"_s} + args);
        QCOMPARE(r.code, 0);
        const QStringList l = lines(r.out);
        QCOMPARE(l.size(), 2);
        QCOMPARE(l[0], due);
        for (const QString& m : mentions) {
            QVERIFY2(l[1].contains(m), qPrintable(l[1] + u" / "_s + m));
        }
    }

    // A deadline past the calendar is an error with its reason, not an empty line and success.
    void due_past_the_calendar()
    {
        const Run r = run({u"due"_s, u"ev+999999"_s, u"9999-12-31"_s});
        QCOMPARE(r.code, 1);
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.err.contains(u"ev+999999 9999-12-31"_s) && r.err.contains(u"9999-12-31"_s), qPrintable(r.err));
        QVERIFY(!r.err.contains(u"사용법"_s));

        const Run bulk = run({u"due"_s, u"-"_s}, "ev+999999 9999-12-31\nev+0 9999-12-31\n");
        QCOMPARE(bulk.code, 1);
        QCOMPARE(lines(bulk.out), (QStringList{QString(), u"9999-12-31"_s}));
        QVERIFY(bulk.err.contains(u"1행"_s));
    }

    void due_bulk()
    {
        const QByteArray input = "ev+7 2026-01-24\n"
                                 "\n"
                                 "end-3m\t2026-12-31\n"
                                 "nonsense 2026-01-01\n"
                                 "ev+1 2026-13-01\n"
                                 "  svcend+30   2026-02-01  \r\n"
                                 "ev+7\n";
        const Run r = run({u"due"_s, u"-"_s}, input);
        // One answer per non-blank line; a line that cannot be read answers with an empty line.
        QCOMPARE(lines(r.out),
                 (QStringList{u"2026-02-02"_s, u"2026-09-30"_s, QString(), QString(), u"2026-03-03"_s, QString()}));
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains(u"4행"_s));
        QVERIFY(r.err.contains(u"5행"_s));
        QVERIFY(r.err.contains(u"7행"_s));
        QVERIFY(!r.err.contains(u"3행"_s));
    }

    void today_tsv()
    {
        const QString path = write_sites(u"sites.json"_s, SITES);
        QVERIFY(!path.isEmpty());
        const Run r = run({u"today"_s, u"--date"_s, u"2026-03-12"_s, u"--data"_s, path, u"--tsv"_s});
        QCOMPARE(r.code, 0);
        QCOMPARE(lines(r.out),
                 (QStringList{
                     u"한결 1현장\tS11\t2026-03-09\toverdue\tD+3\t착공 보고"_s,
                     u"한결 1현장\tev:e000000001\t2026-03-17\tweek\tD-5\t시공계획서 검토  — 우기 대비"_s,
                     u"한결 1현장\tM01@2026-03\t2026-03-31\tmonth\tD-19\t월간 점검  [3월]"_s,
                     u"한결 2현장\tS11#a1a1a1\t2026-03-12\ttoday\tD-day\t[1공구] 착공 보고"_s,
                     u"한결 2현장\tS11#b2b2b2\t2026-03-16\tweek\tD-4\t[2공구] 착공 보고"_s,
                     u"한결 2현장\tM01@2026-03\t2026-03-31\tmonth\tD-19\t월간 점검  [3월]"_s,
                 }));

        // One site only, by name.
        const Run one
            = run({u"today"_s, u"--tsv"_s, u"--site=한결 2현장"_s, u"--date=2026-03-12"_s, u"--data"_s, path});
        QCOMPARE(one.code, 0);
        QCOMPARE(lines(one.out).size(), 3);
        QVERIFY(lines(one.out).first().startsWith(u"한결 2현장\t"_s));

        // Reading never writes: same bytes, no backup, temporary or broken copy beside it.
        QCOMPARE(support::read_file(path), SITES);
        QCOMPARE(QDir(tmp_.path()).entryList({u"sites.json*"_s}, QDir::Files), QStringList{u"sites.json"_s});
    }

    void today_text()
    {
        // The program's own data file when no --data is given.
        const QString own = user_dir_ + u"/한결현장"_s;
        QVERIFY(QDir().mkpath(own));
        const QString data = own + u"/현장데이터.json"_s;
        QVERIFY(support::write_file(data, SITES));

        const Run r = run({u"today"_s, u"--date"_s, u"2026-03-12"_s});
        QCOMPARE(r.code, 0);
        const QStringList l = lines(r.out);
        const qsizetype first = l.indexOf(u"■ 한결 1현장"_s);
        QVERIFY(first >= 0);
        QCOMPARE(l.mid(first, 7),
                 (QStringList{
                     u"■ 한결 1현장"_s,
                     u"⚠ 기한 지남"_s,
                     u"  2026-03-09(월)  D+3  S11  착공 보고"_s,
                     u"🟡 7일 이내"_s,
                     u"  2026-03-17(화)  D-5  ev:e000000001  시공계획서 검토  — 우기 대비"_s,
                     u"🟢 30일 이내"_s,
                     u"  2026-03-31(화)  D-19  M01@2026-03  월간 점검  [3월]"_s,
                 }));
        QVERIFY(l.contains(u"🔴 오늘까지"_s));
        QVERIFY(QFile::remove(data));

        // No data file yet: nothing to list, and nothing written.
        const Run empty = run({u"today"_s});
        QCOMPARE(empty.code, 0);
        QCOMPARE(QDir(own).entryList(QDir::Files), QStringList{});
    }

    // --explain adds how each deadline was counted, under the item in the text and as a seventh
    // field in the TSV; the item lines themselves stay as they are.
    void today_explain()
    {
        const QString path = write_sites(u"sites.json"_s, SITES);
        const QStringList args{u"today"_s,  u"--date"_s, u"2026-03-12"_s, u"--site"_s, u"한결 1현장"_s,
                               u"--data"_s, path};
        const Run r = run(args + QStringList{u"--explain"_s});
        QCOMPARE(r.code, 0);
        const QStringList l = lines(r.out);
        const qsizetype at = l.indexOf(u"  2026-03-17(화)  D-5  ev:e000000001  시공계획서 검토  — 우기 대비"_s);
        QVERIFY(at >= 0);
        QCOMPARE(l.mid(at + 1, 4),
                 (QStringList{
                     u"      기준일: 접수일 2026-03-10(화) (등록한 업무)"_s,
                     u"      규칙: 접수일부터 7일 이내"_s,
                     u"      기간 끝: 2026-03-17(화)"_s,
                     u"      기한: 2026-03-17(화) — 기간 끝이 영업일이라 그대로"_s,
                 }));
        QStringList plain = lines(run(args).out);
        QStringList without = l;
        without.removeIf([](const QString& line) { return line.startsWith(u"      "_s); });
        QCOMPARE(without, plain);

        const Run tsv = run(args + QStringList{u"--tsv"_s, u"--explain"_s});
        QCOMPARE(tsv.code, 0);
        for (const QString& line : lines(tsv.out)) {
            const QStringList fields = line.split(u'\t');
            QCOMPARE(fields.size(), 7);
            QVERIFY2(fields[6].contains(u" | 기한: "_s), qPrintable(fields[6]));
        }
    }

    // The calendar export on standard output: CRLF lines, one event per open duty, chosen by
    // site id (or name); an unknown site is a failure with nothing written.
    void ics_export()
    {
        const QString path = write_sites(u"sites.json"_s, SITES);
        const Run all = run({u"ics"_s, u"--date"_s, u"2026-03-12"_s, u"--data"_s, path});
        QCOMPARE(all.code, 0);
        QVERIFY(all.out.startsWith(u"BEGIN:VCALENDAR\r\nVERSION:2.0\r\n"_s));
        QVERIFY(all.out.endsWith(u"END:VCALENDAR\r\n"_s));
        QCOMPARE(all.out.count(u"BEGIN:VEVENT"_s), 6); // the six lines of the TSV above
        QVERIFY(all.out.contains(u"UID:1b2c3d4e-S11#b2b2b2@hangyeol.nurisol\r\n"_s));
        QVERIFY(all.out.contains(u"DTSTART;VALUE=DATE:20260317\r\n"_s));

        const Run one = run({u"ics"_s, u"--site"_s, u"0a1b2c3d"_s, u"--date=2026-03-12"_s, u"--data"_s, path});
        QCOMPARE(one.code, 0);
        QCOMPARE(one.out.count(u"BEGIN:VEVENT"_s), 3);
        QVERIFY(one.out.contains(u"X-WR-CALNAME:한결현장 — 한결 1현장\r\n"_s));
        QCOMPARE(run({u"ics"_s, u"--site=한결 2현장"_s, u"--date=2026-03-12"_s, u"--data"_s, path})
                     .out.count(u"UID:1b2c3d4e"_s),
                 3);

        const Run unknown = run({u"ics"_s, u"--site"_s, u"ffffffff"_s, u"--data"_s, path});
        QCOMPARE(unknown.code, 1);
        QVERIFY(unknown.out.isEmpty());
        QVERIFY(unknown.err.contains(u"ffffffff"_s));
    }

    // What an extra-holiday file would move, without changing anything; its bad lines are named
    // on standard error.
    void holidays_diff()
    {
        const QString path = write_sites(u"sites.json"_s, SITES);
        const QString extra = tmp_.filePath(u"추가.csv"_s);
        QVERIFY(support::write_file(extra, "2026-03-17,임시공휴일\n2026-02-30,없는 날\n"));
        const QStringList args{u"holidays-diff"_s, u"--date"_s, u"2026-03-12"_s, u"--data"_s, path};
        const Run r = run(args + QStringList{u"--extra"_s, extra});
        QCOMPARE(r.code, 0);
        QCOMPARE(lines(r.out),
                 (QStringList{
                     u"바뀌는 공휴일:"_s,
                     u"  추가 2026-03-17(화) 임시공휴일"_s,
                     u"■ 한결 1현장"_s,
                     u"  2026-03-17(화) → 2026-03-18(수)  ev:e000000001  시공계획서 검토  — 우기 대비"_s,
                 }));
        // Named as every command names a bad line: the command reads the file afresh, so the
        // start-up window's advice to restart has no place here.
        QCOMPARE(r.err,
                 u"공휴일 추가 파일 "_s + QDir::toNativeSeparators(extra)
                     + u": 2번째 줄 「2026-02-30,없는 날」: 없는 날짜입니다: 2026-02-30 (2026년 2월은 28일까지)\n"_s);
        QCOMPARE(support::read_file(path), SITES);

        QVERIFY(support::write_file(extra, "2026-03-01,삼일절 같은 날\n"));
        QCOMPARE(lines(run(args + QStringList{u"--extra"_s, extra}).out),
                 (QStringList{u"바뀌는 공휴일이 없습니다."_s, u"옮겨지는 업무가 없습니다."_s}));

        QCOMPARE(run(args).code, 2);
        QCOMPARE(run(args + QStringList{u"--extra"_s, tmp_.filePath(u"없음.csv"_s)}).code, 1);
    }

    void file_read_as_the_program_reads_it()
    {
        // "sites": null is no sites to the program, and so to the command: not an unreadable file.
        const QString path = write_sites(u"null.json"_s, R"({"version": 1, "current": null, "sites": null})");
        const Run r = run({u"today"_s, u"--data"_s, path, u"--date"_s, u"2026-03-09"_s});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, u"등록된 현장이 없습니다.\n"_s);
        const core::Store store(path);
        QVERIFY(store.sites().empty());
        QVERIFY(!QFile::exists(path + u".broken"_s));
    }

    void today_failures_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QString>("message");
        // clang-format off
        QTest::newRow("not JSON")        << QByteArray("{\"sites\": [")    << QStringList{}                       << u"JSON"_s;
        QTest::newRow("not an object")   << QByteArray("[1, 2]")           << QStringList{}                       << u"형식"_s;
        QTest::newRow("sites not array") << QByteArray("{\"sites\": 3}")   << QStringList{}                       << u"형식"_s;
        QTest::newRow("unknown site")    << SITES                          << QStringList{u"--site"_s, u"없는 현장"_s} << u"없는 현장"_s;
        // clang-format on
        // As deep as the file that crashed the program at every start: refused like any unreadable one.
        QTest::newRow("nested too deep") << R"({"sites":[{"id":"0a1b2c3d","name":"A","x":)" + QByteArray(90000, '[')
                + QByteArray(90000, ']')
                + "}]}" << QStringList{} << u"JSON"_s;
    }
    void today_failures()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, extra);
        QFETCH(QString, message);
        const QString path = write_sites(u"bad.json"_s, file);
        const Run r = run(QStringList{u"today"_s, u"--data"_s, path} + extra);
        QCOMPARE(r.code, 1);
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // The unreadable file is left exactly as it was.
        QCOMPARE(support::read_file(path), file);
        QVERIFY(!QFile::exists(path + u".broken"_s));
    }

    void es_report()
    {
        const QString pdf = QStringLiteral(ES_REPORT_DIR "/digital.pdf");
        const Run json = run({u"es-report"_s, pdf, u"--json"_s});
        QCOMPARE(json.code, 0);
        QCOMPARE(lines(json.out).size(), 1);
        QCOMPARE(json.out,
                 u"{\"file\":\""_s + pdf
                     + u"\",\"name\":\"한결지구하천정비공사\",\"round\":1,\"contract\":\"2023-03-15\","
                       "\"bid\":\"2023-02-20\",\"k\":3.45,\"coef\":{\"A\":0.4012,\"B\":0.0168,\"C\":0.0876,"
                       "\"D\":0.2874,\"E\":0.0061,\"F\":0.0023,\"G\":0.043,\"I\":0.0095,\"INS\":0.0453},"
                       "\"raw\":{\"A\":0.3,\"A2\":0.1012,\"A_SUM\":0.4012,\"B\":0.0168,\"C\":0.0876,"
                       "\"D\":0.2874,\"E\":0.0061,\"F\":0.0023,\"G\":0.043,\"H\":0.012,\"I\":0.0095,"
                       "\"J\":0.003,\"K\":0.005,\"L\":0.0105,\"M\":0.0136,\"N\":0.0012,\"Z\":0.1008},"
                       "\"page\":2,\"total\":1.0,\"verified\":true,\"base\":\"2023-02-20\","
                       "\"adjust\":\"2024-06-01\",\"doc\":null}\n"_s);

        const Run text = run({u"es-report"_s, pdf});
        QCOMPARE(text.code, 0);
        QCOMPARE(lines(text.out),
                 (QStringList{u"파일: "_s + pdf, u"공사명: 한결지구하천정비공사"_s, u"회차: 1"_s,
                              u"계약일: 2023-03-15"_s, u"입찰일: 2023-02-20"_s, u"지수조정률(K): 3.45%"_s,
                              u"산출표: 2쪽, 계수 합계 1.0000 (검증됨)"_s,
                              u"계수: A 0.4012, B 0.0168, C 0.0876, D 0.2874, E 0.0061, F 0.0023, G 0.043, I 0.0095, "
                              "INS 0.0453"_s,
                              u"기준시점: 2023-02-20"_s, u"조정기준일: 2024-06-01"_s}));
        // No cache is written: the command reads the file itself.
        QVERIFY(!QFile::exists(user_dir_ + u"/한결현장/ES보고서_읽기.json"_s));

        const Run bad = run({u"es-report"_s, QStringLiteral(ES_REPORT_DIR "/facts.json")});
        QCOMPARE(bad.code, 1);
        QVERIFY(bad.out.isEmpty());
        QVERIFY2(bad.err.startsWith(u"PDF 글자 읽기 실패: PDF 파일을 열 수 없습니다"_s), qPrintable(bad.err));
    }

    void usage_data()
    {
        QTest::addColumn<QStringList>("args");
        // clang-format off
        QTest::newRow("nothing")          << QStringList{};
        QTest::newRow("unknown command")  << QStringList{u"list"_s};
        QTest::newRow("holidays no year") << QStringList{u"holidays"_s};
        QTest::newRow("holidays text")    << QStringList{u"holidays"_s, u"이천이십오"_s};
        QTest::newRow("due one argument") << QStringList{u"due"_s, u"ev+7"_s};
        QTest::newRow("ics unknown flag") << QStringList{u"ics"_s, u"--tsv"_s};
        QTest::newRow("due bad rule")     << QStringList{u"due"_s, u"ev*7"_s, u"2026-01-24"_s};
        QTest::newRow("due bad date")     << QStringList{u"due"_s, u"ev+7"_s, u"2026-02-30"_s};
        QTest::newRow("today bad option") << QStringList{u"today"_s, u"--all"_s};
        QTest::newRow("today no value")   << QStringList{u"today"_s, u"--date"_s};
        QTest::newRow("today bad date")   << QStringList{u"today"_s, u"--date"_s, u"2026-09"_s};
        QTest::newRow("es-report no PDF") << QStringList{u"es-report"_s, u"--json"_s};
        QTest::newRow("es-report option") << QStringList{u"es-report"_s, u"a.pdf"_s, u"--all"_s};
        // clang-format on
    }
    void usage()
    {
        QFETCH(QStringList, args);
        const Run r = run(args);
        QCOMPARE(r.code, 2);
        QVERIFY(r.out.isEmpty());
        QVERIFY(r.err.contains(u"사용법"_s));
        QVERIFY(r.err.contains(u"hangyeol-cli due RULE BASE"_s));
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
