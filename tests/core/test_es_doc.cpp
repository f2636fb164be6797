// The escalation report reader: tables rebuilt from word lists written here, and the real OCR
// component on report PDFs made at build time (born digital, poor scans, the scan with an ink blot
// over one coefficient, the scan with a stamp line of text; hand-made pages too large to render),
// the Windows caller against a fake powershell, the search over candidates and its cache (and what
// ends it: no Korean recognition, no component that starts).

#include <atomic>
#include <thread>

#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "core/base/error.h"
#include "core/base/json_io.h"
#include "core/base/paths.h"
#include "core/escalation/es_doc.h"
#include "support/files.h"

using namespace core::es_doc;
using core::json_io::Json;

namespace {

QString report(const char* name)
{
    return QStringLiteral(ES_REPORT_DIR "/") + QString::fromLatin1(name);
}

OcrWord word(const QString& text, double x, double y, double w = 120, double h = 40)
{
    return OcrWord{text, x, y, w, h};
}

// A computation table laid out as at 300 dpi: a title, the two dates, a header row with "계수"
// centred at x 1150 and "조정계수" at the right, then one row per (name, coefficient) 90 px apart.
// Table rows as (name, coefficient cell) in UTF-8; an empty cell writes no word.
using Body = std::vector<std::pair<const char*, const char*>>;

OcrPage table_page(const Body& body, int number = 2)
{
    OcrPage p;
    p.page = number;
    p.w = {word(QStringLiteral("지수조정율"), 900, 200), word(QStringLiteral("산출표"), 1100, 200),
           word(QStringLiteral("기준시점:"), 150, 400),  word(QStringLiteral("2023.2.20."), 350, 400),
           word(QStringLiteral("비교시점:"), 1200, 400), word(QStringLiteral("2024.6.1."), 1400, 400),
           word(QStringLiteral("비목군"), 300, 600),     word(QStringLiteral("계수"), 1100, 600, 100),
           word(QStringLiteral("기준지수"), 1400, 600),  word(QStringLiteral("조정계수"), 2100, 600)};
    double y = 700;
    for (const auto& [name, coef] : body) {
        p.w.push_back(word(QString::fromUtf8(name), 150, y, 400));
        if (*coef) {
            p.w.push_back(word(QString::fromUtf8(coef), 1100, y));
        }
        p.w.push_back(word(QStringLiteral("100.00"), 1400, y));
        y += 90;
    }
    return p;
}

QStringList strs(std::initializer_list<const char*> utf8)
{
    QStringList out;
    for (const char* s : utf8) {
        out << QString::fromUtf8(s);
    }
    return out;
}

QString coef_text(const std::map<QString, double>& m)
{
    QStringList parts;
    for (const auto& [k, v] : m) {
        parts << k + QLatin1Char('=') + QString::number(v, 'f', 4);
    }
    return parts.join(QLatin1Char(','));
}

// What a correct reading of the test reports must give (written by the script that made them).
Json facts()
{
    return core::json_io::read_file(report("facts.json"));
}

std::optional<QDate> fact_date(const Json& f, const char* key)
{
    return QDate::fromString(core::json_io::str(f, key), Qt::ISODate);
}

void verify_facts(const EsReport& r)
{
    const Json f = facts();
    QCOMPARE(r.name, core::json_io::str(f, "name"));
    QCOMPARE(r.round, std::optional<int>(f["round"].get<int>()));
    QCOMPARE(r.contract, fact_date(f, "contract"));
    QCOMPARE(r.bid, fact_date(f, "bid"));
    QCOMPARE(r.base, fact_date(f, "base"));
    QCOMPARE(r.adjust, fact_date(f, "adjust"));
    QCOMPARE(r.k, std::optional<double>(f["k"].get<double>()));
    QCOMPARE(r.page, std::optional<int>(f["page"].get<int>()));
    std::map<QString, double> want;
    for (auto it = f["coef"].begin(); it != f["coef"].end(); ++it) {
        want[core::json_io::qstr(it.key())] = it.value().get<double>();
    }
    QCOMPARE(coef_text(r.coef), coef_text(want));
    QCOMPARE(r.total, std::optional<double>(1.0));
    QCOMPARE(r.verified, std::optional<bool>(true));
}

ReportCandidate
candidate(const QString& name, const QString& file, std::atomic<int>* opened = nullptr, std::optional<QDate> date = {})
{
    return ReportCandidate{name, date, QStringLiteral("key:") + name, [file, opened] {
                               if (opened) {
                                   ++*opened;
                               }
                               return file;
                           }};
}

// A cached reading, as a search would have stored it.
Json cached(const QString& name, const char* adjust, bool verified = true)
{
    EsReport r;
    r.name = name;
    r.coef = {{QStringLiteral("A"), 0.4}, {QStringLiteral("D"), 0.3}, {QStringLiteral("B"), 0.2}};
    r.raw = r.coef;
    r.page = 2;
    r.total = verified ? 1.0 : 0.9;
    r.verified = verified;
    r.adjust = QDate::fromString(QString::fromLatin1(adjust), Qt::ISODate);
    return to_json(r, false);
}

// A one-page PDF written by hand: a page box of `w` × `h` points with nothing on it, so the
// component has no text layer to read and must render the page.
QString blank_pdf(const QString& path, double w, double h)
{
    QByteArray pdf = "%PDF-1.4\n";
    std::vector<qsizetype> offsets;
    const QByteArray objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(w) + ' ' + QByteArray::number(h) + "] >>",
    };
    for (size_t i = 0; i < std::size(objects); ++i) {
        offsets.push_back(pdf.size());
        pdf += QByteArray::number(qulonglong(i + 1)) + " 0 obj " + objects[i] + " endobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 4\n0000000000 65535 f \n";
    for (const qsizetype o : offsets) {
        pdf += QByteArray::number(qlonglong(o)).rightJustified(10, '0') + " 00000 n \n";
    }
    pdf += "trailer << /Size 4 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(qlonglong(xref)) + "\n%%EOF\n";
    return support::write_file(path, pdf) ? path : QString();
}

// Points tesseract at a data folder with the English model alone, as on a machine without
// tesseract-ocr-kor.
bool english_only(const QTemporaryDir& data)
{
    qputenv("TESSDATA_PREFIX", data.path().toUtf8());
    return QFile::link(QStringLiteral("/usr/share/tesseract-ocr/5/tessdata/eng.traineddata"),
                       data.filePath(QStringLiteral("eng.traineddata")));
}

} // namespace

class TestEsDoc : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir user_;
    QTemporaryDir ps_;

    void write_cache(const Json& j)
    {
        QVERIFY(QDir().mkpath(QFileInfo(cache_path()).absolutePath()));
        QVERIFY(support::write_file(cache_path(), core::json_io::dump(j, 1)));
    }

private slots:
    void initTestCase()
    {
        core::paths::init(QStringLiteral(HANGYEOL_BUILD_DIR "/src"));
        qputenv("LOCALAPPDATA", user_.path().toUtf8());
        // The fake powershell, first on PATH, for the Windows caller.
        const QString bin = ps_.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin));
        QVERIFY(QFile::copy(QStringLiteral(FAKE_POWERSHELL), bin + QStringLiteral("/powershell")));
        QFile(bin + QStringLiteral("/powershell"))
            .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("PATH", bin.toUtf8() + ':' + qgetenv("PATH"));
        qputenv("FAKE_PS_DIR", ps_.path().toUtf8());
        qputenv("SystemRoot", ps_.filePath(QStringLiteral("no-windows")).toUtf8());
    }

    void init()
    {
        QFile::remove(cache_path());
    }

    // --- tables from word lists -------------------------------------------------------------

    void parse_table_data()
    {
        using Rows = Body;
        QTest::addColumn<Body>("body");
        QTest::addColumn<QString>("coef");
        QTest::addColumn<double>("total");

        // clang-format off
        QTest::newRow("machinery split and summed; a second direct-labour row ignored")
            << Rows{{"직접노무비", "0.4012"}, {"직접노무비", "0.3000"}, {"기계경비(국산장비)", "0.0123"},
                    {"외산장비", "0.0045"}, {"공산품", "0.2000"}}
            << "A=0.4012,B=0.0168,D=0.2000" << 0.6180;
        QTest::newRow("labour total row wins over its parts")
            << Rows{{"직접노무비", "0.3000"}, {"간접노무비", "0.1012"}, {"노무비합계", "0.4012"}, {"공산품", "0.5"}}
            << "A=0.4012,D=0.5000" << 0.9012;
        QTest::newRow("without the total row, direct plus indirect")
            << Rows{{"직접노무비", "0.3000"}, {"간접노무비", "0.1012"}, {"공산품", "0.5"}}
            << "A=0.4012,D=0.5000" << 0.9012;
        QTest::newRow("insurance rows add up; other costs count in the total only")
            << Rows{{"산재보험료", "0.0120"}, {"고용보험료", "0.0030"}, {"퇴직공제부금", "0.0050"},
                    {"기타비목군(Z)", "0.1000"}}
            << "INS=0.0200" << 0.1200;
        QTest::newRow("G parts summed, G total row skipped")
            << Rows{{"G1 토목부분", "0.0310"}, {"G2 건축부분", "0.0120"}, {"G 합계", "0.0430"}}
            << "G=0.0430" << 0.0430;
        QTest::newRow("net construction cost ends the table")
            << Rows{{"광산품", "0.1000"}, {"순공사원가", "1.0000"}, {"공산품", "0.5000"}}
            << "C=0.1000" << 0.1000;
        QTest::newRow("comma decimal, 1 and 1.0000, five digits none")
            << Rows{{"광산품", "0,4523"}, {"공산품", "1"}, {"농림", "1.0000"}, {"전력", "12.3456"}}
            << "C=0.4523,D=1.0000,F=1.0000" << 2.4523;
        QTest::newRow("rows without a known name are skipped")
            << Rows{{"비고", "0.5000"}, {"공산품", "0.2874"}}
            << "D=0.2874" << 0.2874;
        // clang-format on
    }

    void parse_table()
    {
        QFETCH(Body, body);
        QFETCH(QString, coef);
        QFETCH(double, total);
        const TableResult t = core::es_doc::parse_table(table_page(body));
        QCOMPARE(coef_text(t.coef), coef);
        QCOMPARE(QString::number(t.total, 'f', 4), QString::number(total, 'f', 4));
        QCOMPARE(t.dates, (std::vector<QDate>{QDate(2023, 2, 20), QDate(2024, 6, 1)}));
        QVERIFY(!t.unreadable);
    }

    void coefficient_column_is_the_leftmost_plain_header()
    {
        // "조정계수" left of "계수" is still not the column; a footnote "계수" further left but far
        // below the header is ignored.
        OcrPage p = table_page({{"공산품", "0.2874"}});
        p.w.push_back(word(QStringLiteral("조정계수"), 700, 600));
        p.w.push_back(word(QStringLiteral("0.9999"), 700, 700));
        p.w.push_back(word(QStringLiteral("※계수는"), 100, 3000));
        QCOMPARE(coef_text(core::es_doc::parse_table(p).coef), QStringLiteral("D=0.2874"));

        OcrPage none;
        none.w = {word(QStringLiteral("공산품"), 100, 100), word(QStringLiteral("0.2874"), 600, 100)};
        const TableResult t = core::es_doc::parse_table(none);
        QVERIFY(t.coef.empty());
        QCOMPARE(t.total, 0.0);
    }

    void unreadable_cell_is_never_verified()
    {
        // A small coefficient lost would still sum to within 0.02 of 1: the marker must say so.
        const OcrPage p = table_page(
            {{"노무비합계", "0.4012"}, {"외산장비", "\xEF\xBF\xBD"}, {"광산품", "0.0100"}, {"공산품", "0.5843"}});
        const TableResult t = core::es_doc::parse_table(p);
        QVERIFY(t.unreadable);
        const EsReport r = report_from_pages(QStringLiteral("x.pdf"), {p});
        QCOMPARE(r.total, std::optional<double>(0.9955));
        QCOMPARE(r.verified, std::optional<bool>(false));
    }

    void rows_follow_the_median_height()
    {
        // Tolerance max(6, 0.55 × median height 40) = 22: a centre 20 px from the row joins it, one
        // 35 px from the row's new mean starts the next.
        const std::vector<Row> r = rows({word(QStringLiteral("b"), 300, 100), word(QStringLiteral("a"), 100, 120),
                                         word(QStringLiteral("c"), 100, 145)});
        QCOMPARE(r.size(), size_t(2));
        QCOMPARE(r[0].text(), QStringLiteral("a b"));
        QCOMPARE(r[0].y, 130.0);
        QCOMPARE(r[1].text(), QStringLiteral("c"));
    }

    void report_takes_the_first_sound_table()
    {
        OcrPage summary;
        summary.page = 1;
        summary.w = {word(QStringLiteral("공 사 명 : 한결지구 하천정비 공사"), 100, 100, 900),
                     word(QStringLiteral("물가변동(제2회)"), 100, 200, 600),
                     word(QStringLiteral("계약체결일 : 2023. 3. 15"), 100, 300, 900),
                     word(QStringLiteral("입찰일) 2023-02-30"), 100, 400, 900),
                     word(QStringLiteral("지수조정률 (K) = 3.45 %"), 100, 500, 900),
                     word(QStringLiteral("조정기준일: 2024년 7월 1일"), 100, 600, 900)};
        // Two coefficients only, then a table that sums to 0.97 with Z, then the sound one.
        const OcrPage two = table_page({{"공산품", "0.5000"}, {"광산품", "0.3000"}}, 2);
        const OcrPage short_sum
            = table_page({{"공산품", "0.5000"}, {"광산품", "0.3000"}, {"농림", "0.0700"}, {"기타비목군", "0.1000"}}, 3);
        const OcrPage sound
            = table_page({{"공산품", "0.5000"}, {"광산품", "0.3000"}, {"농림", "0.1000"}, {"기타비목군", "0.1000"}}, 4);

        const EsReport r = report_from_pages(QStringLiteral("r.pdf"), {summary, two, short_sum, sound});
        QCOMPARE(r.name, QStringLiteral("한결지구하천정비공사"));
        QCOMPARE(r.round, std::optional<int>(2));
        QCOMPARE(r.contract, std::optional<QDate>(QDate(2023, 3, 15)));
        QCOMPARE(r.bid, std::optional<QDate>()); // 30 February: absent
        QCOMPARE(r.k, std::optional<double>(3.45));
        // The 0.97 table is the first with three coefficients summing over 0.5: taken, unverified.
        QCOMPARE(r.page, std::optional<int>(3));
        QCOMPARE(r.verified, std::optional<bool>(false));
        QCOMPARE(r.base, std::optional<QDate>(QDate(2023, 2, 20)));
        QCOMPARE(r.adjust, std::optional<QDate>(QDate(2024, 6, 1)));

        const EsReport only_summary = report_from_pages(QStringLiteral("r.pdf"), {summary});
        QVERIFY(only_summary.coef.empty());
        QVERIFY(!only_summary.raw && !only_summary.verified && !only_summary.page);
        QCOMPARE(only_summary.adjust, std::optional<QDate>(QDate(2024, 7, 1))); // the labelled date
    }

    // --- the real OCR component -------------------------------------------------------------

    void reads_born_digital_and_scanned_reports_alike_data()
    {
        QTest::addColumn<QString>("pdf");
        QTest::newRow("born digital") << report("digital.pdf");
        QTest::newRow("scanned") << report("scan.pdf");
        QTest::newRow("scanned, turned the other way, softer") << report("scan2.pdf");
        // A line of real text over each scanned page is no text layer of the report's content.
        QTest::newRow("scanned, a stamp line of text on each page") << report("stamped.pdf");
    }

    void reads_born_digital_and_scanned_reports_alike()
    {
        QFETCH(QString, pdf);
        const EsReport r = read_report(pdf);
        QCOMPARE(r.file, pdf);
        verify_facts(r);
    }

    void blotted_coefficient_leaves_the_table_unverified()
    {
        const std::vector<OcrPage> pages = ocr_pages(report("blot.pdf"), 2, 2);
        QCOMPARE(pages.size(), size_t(1));
        const TableResult t = core::es_doc::parse_table(pages[0]);
        QVERIFY(t.unreadable);
        QCOMPARE(t.coef.size(), size_t(9)); // every other cell was read
        QCOMPARE(report_from_pages(QStringLiteral("blot.pdf"), pages).verified, std::optional<bool>(false));
    }

    void component_errors_data()
    {
        QTest::addColumn<QString>("pdf");
        QTest::addColumn<int>("first");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a PDF") << QStringLiteral(ES_REPORT_DIR "/facts.json") << 1
                                   << QStringLiteral("PDF 글자 읽기 실패: PDF 파일을 열 수 없습니다: ");
        QTest::newRow("page beyond the end")
            << report("digital.pdf") << 3 << QStringLiteral("PDF 글자 읽기 실패: PDF에 3쪽이 없습니다 (전체 2쪽)");
        // Rendered at 300 dpi the pages would take gigabytes: refused before any image is made.
        QTest::newRow("page box five metres across")
            << blank_pdf(user_.filePath(QStringLiteral("huge.pdf")), 14400, 14400) << 1
            << QStringLiteral("PDF 글자 읽기 실패: PDF 1쪽이 너무 커서 글자 인식으로 읽지 않았습니다 (쪽 크기 5080 × "
                              "5080mm, A2 크기까지 읽습니다)");
        QTest::newRow("A1 sheet")
            << blank_pdf(user_.filePath(QStringLiteral("a1.pdf")), 1684, 2384) << 1
            << QStringLiteral("PDF 글자 읽기 실패: PDF 1쪽이 너무 커서 글자 인식으로 읽지 않았습니다 (쪽 크기 594 × "
                              "841mm, A2 크기까지 읽습니다)");
    }

    void component_errors()
    {
        QFETCH(QString, pdf);
        QFETCH(int, first);
        QFETCH(QString, message);
        try {
            ocr_pages(pdf, first, 40);
            QFAIL("no error");
        } catch (const core::Error& e) {
            QVERIFY2(e.text().startsWith(message), qPrintable(e.text()));
        }
    }

    void missing_korean_data_is_reported_and_text_layers_still_read()
    {
        // A tesseract data folder with English only.
        QTemporaryDir data;
        QVERIFY(english_only(data));
        const auto restore = qScopeGuard([] { qunsetenv("TESSDATA_PREFIX"); });
        try {
            ocr_pages(report("scan.pdf"), 1, 1);
            QFAIL("no error");
        } catch (const core::Error& e) {
            QCOMPARE(e.text(), no_ocr_message(false));
            QVERIFY(dynamic_cast<const OcrUnavailable*>(&e));
        }
        QCOMPARE(ocr_pages(report("digital.pdf"), 1, 2).size(), size_t(2));
    }

    void stop_words_end_the_run_after_their_page()
    {
        const std::vector<OcrPage> all = ocr_pages(report("digital.pdf"), 1, 40);
        QCOMPARE(all.size(), size_t(2));
        const std::vector<OcrPage> stopped = ocr_pages(report("digital.pdf"), 1, 40, QStringLiteral("조정보고서"));
        QCOMPARE(stopped.size(), size_t(1));
        QCOMPARE(stopped[0].page, 1);
    }

    // --- the Windows caller, against the fake powershell -----------------------------------

    void windows_command_line()
    {
        const OcrCommand c
            = ocr_command(QStringLiteral("/tmp/보고서/a.pdf"), 3, 40, QStringLiteral("산출표,계수"), true);
        QCOMPARE(c.program, QStringLiteral("powershell"));
        QCOMPARE(c.arguments,
                 strs({"-NoProfile", "-ExecutionPolicy", "Bypass", "-File", HANGYEOL_BUILD_DIR "/src/core/pdf_ocr.ps1",
                       "-Pdf", "\\tmp\\보고서\\a.pdf", "-First", "3", "-Last", "40", "-StopWords", "산출표,계수"}));
    }

    void windows_output_lines()
    {
        // Lines that are not JSON and objects with neither member are skipped.
        qputenv("FAKE_PS_STDOUT",
                QByteArray("Warning: something\n{\"other\":1}\n"
                           "{\"page\":1,\"w\":[[\"공사명\",1,2,3,4],[\"bad\"]]}\n"
                           "{\"page\":2,\"w\":[]}"));
        const auto restore = qScopeGuard([] { qunsetenv("FAKE_PS_STDOUT"); });
        const std::vector<OcrPage> pages = run_ocr(ocr_command(QStringLiteral("/x.pdf"), 1, 40, {}, true));
        QCOMPARE(pages.size(), size_t(2));
        QCOMPARE(pages[0].w.size(), size_t(1));
        QCOMPARE(pages[0].w[0].text, QStringLiteral("공사명"));
        QCOMPARE(pages[1].page, 2);
    }

    void windows_failures_data()
    {
        QTest::addColumn<QByteArray>("stdout_bytes");
        QTest::addColumn<QByteArray>("stderr_bytes");
        QTest::addColumn<QString>("message");
        // "파일 없음" in the Korean console code page.
        QTest::newRow("error output in CP949, first line")
            << QByteArray() << QByteArray("\n\xc6\xc4\xc0\xcf \xbe\xf8\xc0\xbd\nsecond line\n")
            << QStringLiteral("PDF 글자 읽기 실패: 파일 없음");
        QTest::newRow("nothing at all") << QByteArray() << QByteArray()
                                        << QStringLiteral("PDF 글자 읽기 실패: 알 수 없는 오류");
        QTest::newRow("no Korean recognition")
            << QByteArray("{\"page\":1,\"w\":[]}\n{\"error\":\"no_ocr\"}\n") << QByteArray() << no_ocr_message(true);
    }

    void windows_failures()
    {
        QFETCH(QByteArray, stdout_bytes);
        QFETCH(QByteArray, stderr_bytes);
        QFETCH(QString, message);
        qputenv("FAKE_PS_STDOUT", stdout_bytes);
        qputenv("FAKE_PS_STDERR", stderr_bytes);
        const auto restore = qScopeGuard([] {
            qunsetenv("FAKE_PS_STDOUT");
            qunsetenv("FAKE_PS_STDERR");
        });
        try {
            run_ocr(ocr_command(QStringLiteral("/x.pdf"), 1, 40, {}, true));
            QFAIL("no error");
        } catch (const core::Error& e) {
            QCOMPARE(e.text(), message);
        }
    }

    void cancel_ends_the_process_at_once()
    {
        // The script writes one page and then works on (sleeps); cancel comes at the next line poll.
        qputenv("FAKE_PS_STDOUT", QByteArray("{\"page\":1,\"w\":[]}\n"));
        qputenv("FAKE_PS_SLEEP", "30");
        const auto restore = qScopeGuard([] {
            qunsetenv("FAKE_PS_STDOUT");
            qunsetenv("FAKE_PS_SLEEP");
        });
        QElapsedTimer clock;
        clock.start();
        const std::vector<OcrPage> pages = run_ocr(ocr_command(QStringLiteral("/x.pdf"), 1, 40, {}, true),
                                                   [&clock] { return clock.elapsed() > 1000; });
        QCOMPARE(pages.size(), size_t(1));
        QVERIFY2(clock.elapsed() < 10000, "the run waited for the script");
        const pid_t pid = support::read_file(ps_.filePath(QStringLiteral("pid"))).trimmed().toInt();
        QVERIFY(pid > 0);
        QCOMPARE(::kill(pid, 0), -1); // gone, and reaped
    }

    // --- names -------------------------------------------------------------------------------

    void similarity_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<double>("ratio");
        // Values of Python's difflib.SequenceMatcher(None, a, b, autojunk=False).ratio().
        QTest::newRow("one wrong syllable")
            << QStringLiteral("한결지구하천정비공사") << QStringLiteral("한결지구하천졍비공사") << 0.9;
        QTest::newRow("block, then the rest") << QStringLiteral("abcd") << QStringLiteral("bcda") << 0.75;
        QTest::newRow("different works") << QStringLiteral("하천정비공사") << QStringLiteral("도로확포장공사")
                                         << 0.3076923076923077;
        QTest::newRow("reversed") << QStringLiteral("가나다라마") << QStringLiteral("마라다나가") << 0.2;
    }

    void similarity()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(double, ratio);
        QCOMPARE(core::es_doc::similarity(a, b), ratio);
    }

    void name_score_and_belonging()
    {
        const QString work = QStringLiteral("한결지구 하천정비 공사");
        QCOMPARE(name_score(work, QStringLiteral("[한결지구·하천정비_공사] 제1회")), 1.0);
        QCOMPARE(name_score(work, QString()), 0.0);
        QCOMPARE(name_score(work, QStringLiteral("한결지구하천졍비공사(제1회)")), 0.9); // best window
        QVERIFY(belongs(work, QStringLiteral("한결지구하천졍비공사"), {}));
        QVERIFY(!belongs(work, QStringLiteral("한결지구하천정비공사(전기)"), {}));
        QVERIFY(belongs(QStringLiteral("하천정비 전기공사"), QStringLiteral("하천정비전기공사(전기)"), {}));
        QVERIFY(!belongs(work, QStringLiteral("도로확포장공사"), {}));
        // Another work that scores higher takes it; a tie stays with this work.
        QVERIFY(!belongs(QStringLiteral("한결지구 하천정비 1공구"), QStringLiteral("한결지구하천정비2공구공사"),
                         {QStringLiteral("한결지구 하천정비 2공구 공사")}));
        QVERIFY(belongs(work, QStringLiteral("한결지구하천정비공사"), {work, QStringLiteral("한결지구하천정비공사")}));
    }

    void candidates_and_gathering()
    {
        const std::vector<IndexedDoc> docs = {
            {QStringLiteral("물가변동 조정보고서.PDF"), QStringLiteral("/a/1.pdf"), QDate(2024, 1, 5)},
            {QString(), QStringLiteral("/a/ESC 2회.pdf"), QDate(2024, 6, 1)},
            {QStringLiteral("물가변동 검토보고.pdf"), QStringLiteral("/a/2.pdf"), QDate(2024, 7, 1)},
            {QStringLiteral("물가변동 승인 알림.pdf"), QStringLiteral("/a/3.pdf"), QDate(2024, 7, 1)},
            {QStringLiteral("물가변동 조정보고서.hwp"), QStringLiteral("/a/4.hwp"), QDate(2024, 7, 1)},
            {QStringLiteral("계약금액 조정.pdf"), QStringLiteral("/a/5.pdf"), std::nullopt},
            {QStringLiteral("esc 3회.pdf"), QStringLiteral("/a/6.pdf"), QDate(2024, 1, 5)},
        };
        QStringList names;
        for (const IndexedDoc& d : candidates(docs)) {
            names << (d.name.isEmpty() ? d.path : d.name);
        }
        // Newest first, equal dates in input order, undated last; the review is a candidate here
        // (gather drops it), the approval notice is not.
        QCOMPARE(names,
                 (strs({"물가변동 검토보고.pdf", "/a/ESC 2회.pdf", "물가변동 조정보고서.PDF", "esc 3회.pdf",
                        "계약금액 조정.pdf"})));

        const SourceLister list = [](const QString& source) -> std::vector<SourceEntry> {
            if (source == QStringLiteral("broken.zip")) {
                throw core::Error(core::Error::Kind::Format, QStringLiteral("zip 파일이 아닙니다"));
            }
            return {
                {QStringLiteral("2024/물가변동조정보고서.PDF"), QDate(2024, 8, 1), [] { return QStringLiteral("/x"); }},
                {QStringLiteral("2024/ESC 2회.pdf"), QDate(2024, 8, 1), [] { return QStringLiteral("/y"); }}};
        };
        const std::vector<ReportCandidate> got
            = gather(docs, {QStringLiteral("broken.zip"), QStringLiteral("recv.zip")}, list);
        QStringList keys;
        for (const ReportCandidate& c : got) {
            keys << c.name + QLatin1Char('=') + c.key;
        }
        // The listing's "물가변동조정보고서.PDF" is the index's "물가변동 조정보고서.PDF" without
        // blanks, and its "ESC 2회.pdf" the index's: duplicates, of which the newer stays. The
        // review is gone.
        QCOMPARE(
            keys,
            (strs({"물가변동조정보고서.PDF=recv.zip|2024/물가변동조정보고서.PDF",
                   "ESC 2회.pdf=recv.zip|2024/ESC 2회.pdf", "esc 3회.pdf=/a/6.pdf", "계약금액 조정.pdf=/a/5.pdf"})));
        QCOMPARE(got[0].open(), QStringLiteral("/x"));
    }

    // --- the search and its cache -----------------------------------------------------------

    void search_order_classes_and_latest_adjustment()
    {
        const QString work = QStringLiteral("한결지구 하천정비 공사");
        const QStringList others = {QStringLiteral("도로확포장 공사")};
        std::vector<ReportCandidate> cands = {
            candidate(QStringLiteral("2회 물가변동 조정보고서(전기).pdf"), QStringLiteral("/none")),
            candidate(QStringLiteral("물가변동 조정보고서.pdf"), QStringLiteral("/none")),
            candidate(QStringLiteral("도로확포장 물가변동.pdf"), QStringLiteral("/none")),
            candidate(QStringLiteral("한결 2회 물가변동.pdf"), QStringLiteral("/none")),
            candidate(QStringLiteral("한결 1회 물가변동.pdf"), QStringLiteral("/none")),
            candidate(QStringLiteral("한결 3회 물가변동.pdf"), QStringLiteral("/none")),
        };
        Json cache = Json::object();
        cache["key:물가변동 조정보고서.pdf"] = cached(QStringLiteral("한결지구하천정비공사"), "2024-09-01");
        cache["key:한결 2회 물가변동.pdf"] = cached(QStringLiteral("한결지구하천정비공사"), "2024-06-01");
        cache["key:한결 1회 물가변동.pdf"] = cached(QStringLiteral("한결지구하천정비공사"), "2023-12-01");
        cache["key:한결 3회 물가변동.pdf"] = cached(QStringLiteral("한결지구하천정비공사"), "2025-01-01", false);
        write_cache(cache);

        QStringList seen;
        const std::optional<EsReport> r
            = find_for_work(work, others, cands, [&seen](int i, int n, const QString& name) {
                  seen << QStringLiteral("%1/%2 %3").arg(i).arg(n).arg(name);
              });
        // The other trade's and the other work's files are skipped unread; the work's own names
        // come first; the unverified 2025 reading never counts.
        QCOMPARE(seen,
                 (strs({"1/4 한결 2회 물가변동.pdf", "2/4 한결 1회 물가변동.pdf", "3/4 한결 3회 물가변동.pdf",
                        "4/4 물가변동 조정보고서.pdf"})));
        QVERIFY(r);
        QCOMPARE(r->doc, QStringLiteral("물가변동 조정보고서.pdf"));
        QCOMPARE(r->adjust, std::optional<QDate>(QDate(2024, 9, 1)));

        // A reading of another work's report does not count.
        cache["key:물가변동 조정보고서.pdf"] = cached(QStringLiteral("도로확포장공사"), "2024-09-01");
        write_cache(cache);
        QCOMPARE(find_for_work(work, others, cands)->doc, QStringLiteral("한결 2회 물가변동.pdf"));
    }

    void search_reads_once_then_answers_from_the_cache()
    {
        std::atomic<int> opened{0};
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("물가변동 조정보고서.pdf"));
        QVERIFY(QFile::copy(report("digital.pdf"), copy));
        const std::vector<ReportCandidate> cands = {
            candidate(QStringLiteral("물가변동 조정보고서.pdf"), copy, &opened),
            // Not a PDF: the component fails, the document is skipped and not cached.
            candidate(QStringLiteral("물가변동 기타.pdf"), report("facts.json"), &opened),
        };
        const QString work = QStringLiteral("한결지구 하천정비 공사");
        const std::optional<EsReport> first = find_for_work(work, {}, cands);
        QVERIFY(first);
        QCOMPARE(opened.load(), 2);
        verify_facts(*first);

        QVERIFY(QFile::remove(copy)); // the second run must not need the file
        const std::optional<EsReport> second = find_for_work(work, {}, cands);
        QCOMPARE(opened.load(), 3); // only the uncached failure is opened again
        QVERIFY(second);
        QCOMPARE(core::json_io::dump(to_json(*second, false), -1), core::json_io::dump(to_json(*first, false), -1));
        QCOMPARE(second->doc, first->doc);

        const Json stored = core::json_io::read_file(cache_path());
        QCOMPARE(stored.size(), size_t(1));
        QVERIFY(!stored.begin().value().contains("file") && !stored.begin().value().contains("doc"));
        QCOMPARE(core::json_io::str(stored.begin().value(), "contract"), QStringLiteral("2023-03-15"));
    }

    // Without Korean data for the real component, or without a component that starts at all, the
    // first report ends the whole search with that reason: no other document could be read either,
    // and "no table found" would send the user looking for the wrong fault.
    void search_stops_when_recognition_is_unavailable_data()
    {
        QTest::addColumn<bool>("starts");
        QTest::addColumn<QString>("message");
        QTest::newRow("no Korean data") << true << no_ocr_message(false);
        QTest::newRow("component does not start")
            << false << QStringLiteral("PDF 글자 읽기 실패: 글자 인식 프로그램을 시작하지 못했습니다 (");
    }
    void search_stops_when_recognition_is_unavailable()
    {
        QFETCH(bool, starts);
        QFETCH(QString, message);
        QTemporaryDir data;
        QTemporaryDir no_component;
        if (starts) {
            QVERIFY(english_only(data));
        } else {
            // A program folder without the component beside it.
            core::paths::init(no_component.path());
        }
        const auto restore = qScopeGuard([] {
            qunsetenv("TESSDATA_PREFIX");
            core::paths::init(QStringLiteral(HANGYEOL_BUILD_DIR "/src"));
        });
        std::atomic<int> opened{0};
        const std::vector<ReportCandidate> cands
            = {candidate(QStringLiteral("물가변동 1.pdf"), report("scan.pdf"), &opened),
               candidate(QStringLiteral("물가변동 2.pdf"), report("scan.pdf"), &opened)};
        try {
            find_for_work(QStringLiteral("한결지구 하천정비 공사"), {}, cands);
            QFAIL("no error");
        } catch (const core::Error& e) {
            QVERIFY2(e.text().startsWith(message), qPrintable(e.text()));
            QVERIFY(dynamic_cast<const OcrUnavailable*>(&e));
        }
        QCOMPARE(opened.load(), 1);
        QVERIFY(!QFile::exists(cache_path()));
    }

    void two_searches_write_the_cache_one_at_a_time()
    {
        // Both write their reading; neither overwrites the other's.
        std::vector<std::thread> searches;
        for (int i = 0; i < 2; ++i) {
            searches.emplace_back([i] {
                for (int k = 0; k < 3; ++k) {
                    read_cached(candidate(QStringLiteral("물가변동 %1-%2.pdf").arg(i).arg(k), report("digital.pdf")));
                }
            });
        }
        for (std::thread& t : searches) {
            t.join();
        }
        QCOMPARE(core::json_io::read_file(cache_path()).size(), size_t(6));
    }

    void unreadable_cache_counts_as_empty()
    {
        QVERIFY(QDir().mkpath(QFileInfo(cache_path()).absolutePath()));
        QVERIFY(support::write_file(cache_path(), QByteArray("{not json")));
        const EsReport r = read_cached(candidate(QStringLiteral("물가변동.pdf"), report("digital.pdf")));
        QCOMPARE(r.page, std::optional<int>(2));
        QVERIFY(core::json_io::read_file(cache_path()).contains("key:물가변동.pdf"));
    }
};

QTEST_GUILESS_MAIN(TestEsDoc)
#include "test_es_doc.moc"
