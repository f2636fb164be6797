// The report button of the escalation window, through its widgets, over a real Store and the real
// OCR component on report PDFs made at build time: a report read fills the fields and writes its
// lines (nothing stored until judging); no sources give the notice; a search that finds no table
// says so; closing the window during a search ends the OCR process.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <signal.h>

#include "core/base/paths.h"
#include "core/base/settings.h"
#include "core/escalation/es_report_fill.h"
#include "core/site/store.h"
#include "support/files.h"
#include "ui/common/ask_script.h"
#include "ui/common/clock.h"
#include "ui/common/datepick.h"
#include "ui/escalation/es_window.h"
#include "ui/main/app.h"

using namespace ui;
using ask::Answer;
using ask::Kind;
namespace es = core::es;

namespace {

// The pdf_ocr processes this test started (children of this process).
QList<int> ocr_children()
{
    QList<int> out;
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QString line = QString::fromUtf8(stat.readAll());
        // "pid (comm) state ppid ..."
        const qsizetype close = line.lastIndexOf(QLatin1Char(')'));
        const QStringList rest = line.mid(close + 2).split(QLatin1Char(' '));
        if (line.contains(QStringLiteral("(pdf_ocr)")) && rest.size() > 1 && rest[1] == self) {
            out << pid.toInt();
        }
    }
    return out;
}

} // namespace

class TestUiEsReport : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<core::Store> store_;
    QString site_id_;
    int runs_ = 0;
    QString copy_; // the last report file copied for a window

    EsWindow* open(const std::vector<std::pair<QString, QString>>& docs)
    {
        core::Site s;
        // One work with a start date: the window treats the site as the work, under its name.
        s.name = QStringLiteral("한결지구 하천정비 공사");
        core::Work w;
        w.id = QStringLiteral("w1");
        w.name = QStringLiteral("1공구");
        w.start = QDate(2023, 3, 20);
        w.end = QDate(2026, 6, 30);
        s.works = {w};
        store_ = std::make_unique<core::Store>(dir_.filePath(QStringLiteral("현장데이터-%1.json").arg(++runs_)));
        site_id_ = store_->upsert_site(s, clock::today())->id;
        auto* win = new EsWindow(nullptr, *store_, site_id_, core::Settings(dir_.filePath(QStringLiteral("설정.json"))),
                                 [](const QString&) {});
        if (!docs.empty()) {
            std::vector<core::es_doc::IndexedDoc> indexed;
            for (const auto& [name, file] : docs) {
                const QString copy = dir_.filePath(QStringLiteral("%1-%2").arg(runs_).arg(name));
                QFile::copy(file, copy);
                copy_ = copy;
                indexed.push_back({name, copy, QDate(2024, 6, 10)});
            }
            win->set_report_sources([indexed](const core::Site&) {
                es::ReportSources src;
                src.indexed = indexed;
                return src;
            });
        } else {
            win->set_report_sources([](const core::Site&) { return es::ReportSources{}; });
        }
        win->show();
        return win;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        qputenv("LOCALAPPDATA", dir_.filePath(QStringLiteral("local")).toUtf8());
        core::paths::init(QStringLiteral(HANGYEOL_BUILD_DIR "/src"));
        clock::set_today(QDate(2024, 11, 20));
    }

    void report_fills_the_fields()
    {
        QPointer<EsWindow> w
            = open({{QStringLiteral("물가변동 조정보고서.pdf"), QStringLiteral(ES_REPORT_DIR "/digital.pdf")}});
        QVERIFY(w->report_button()->isEnabled());
        QTest::mouseClick(w->report_button(), Qt::LeftButton);
        QVERIFY(!w->report_button()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!w->searching() && w->report_button()->isEnabled(), 30000);
        const QString text = w->output()->toPlainText();
        QVERIFY2(text.startsWith(QStringLiteral("✔ 시공사 보고서에서 읽었습니다 — 물가변동 조정보고서.pdf (2쪽 산출표, "
                                                "계수 합계 1.0 검증)\n")),
                 qPrintable(text));
        QVERIFY(text.contains(
            QStringLiteral("계약일 2023-03-15(수) · 기준시점 2023-02-20(월) · 조정기준일 2024-06-01(토)")));
        QCOMPARE(w->contract_field()->text(), QStringLiteral("2023-03-15"));
        QCOMPARE(w->bid_field()->text(), QStringLiteral("2023-02-20"));
        QCOMPARE(w->prev_field()->text(), QStringLiteral("2024-06-01"));
        QCOMPARE(w->coef().value(QStringLiteral("A")), QStringLiteral("0.4012"));
        QCOMPARE(w->coef().value(QStringLiteral("INS")), QStringLiteral("0.0453"));
        QCOMPARE(w->coef().size(), 9);
        QVERIFY(w->summary_label()->text().startsWith(QStringLiteral("입력됨 — 합계 0.8992")));
        // Nothing reaches the site file until judging.
        core::Store again(store_->path());
        const core::Site* s = again.find(site_id_);
        QVERIFY(s && (!s->es || s->es->empty()));
        w->close();
    }

    void no_sources_and_no_table()
    {
        {
            QPointer<EsWindow> w = open({});
            ask::TestScript script;
            script.answer(Kind::Info, Answer::Ok, es::NOTICE);
            QTest::mouseClick(w->report_button(), Qt::LeftButton);
            QCOMPARE(script.seen().size(), std::size_t(1));
            QCOMPARE(script.seen()[0].text, es::REPORT_NO_SOURCES);
            QVERIFY(w->report_button()->isEnabled());
            w->close();
        }
        // A report-named file that is no PDF: skipped, and the search says it found no table.
        QPointer<EsWindow> w
            = open({{QStringLiteral("한결 물가변동.pdf"), QStringLiteral(ES_REPORT_DIR "/facts.json")}});
        QTest::mouseClick(w->report_button(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!w->searching(), 30000);
        QTRY_COMPARE(w->output()->toPlainText(),
                     QStringLiteral("※ 보고서 1건을 살펴봤지만 '한결지구 하천정비 공사'의 지수조정율 산출표를 찾지 "
                                    "못했습니다. [📊 계수 입력]으로 직접 넣어주세요."));
        w->close();
    }

    void from_the_main_window_over_the_site_folder()
    {
        // The site's document folder, not indexed: its file names are searched, a review and an
        // approval notice left out, the report read.
        const QString docs = dir_.filePath(QStringLiteral("현장문서"));
        QVERIFY(QDir().mkpath(docs + QStringLiteral("/2024/ES")));
        QVERIFY(QFile::copy(QStringLiteral(ES_REPORT_DIR "/digital.pdf"),
                            docs + QStringLiteral("/2024/ES/1회 물가변동 조정보고서.pdf")));
        QVERIFY(
            QFile::copy(QStringLiteral(ES_REPORT_DIR "/facts.json"), docs + QStringLiteral("/물가변동 검토보고.pdf")));
        const QString catalog = dir_.filePath(QStringLiteral("업무목록.csv"));
        QVERIFY(support::write_file(catalog,
                                    "id,유형,단계,업무,기준,규칙,기한표시,담당,근거\n"
                                    "S11,착공기준,착공,착공 보고,착공일,start+7,착공 후 7일,감리,지침 §82\n"));
        App app(nullptr, dir_.filePath(QStringLiteral("현장데이터-app.json")), catalog);
        core::Site s;
        s.name = QStringLiteral("한결지구 하천정비 공사");
        s.doc_root = docs + QStringLiteral("  ");
        app.store().upsert_site(s, clock::today());
        app.refresh();
        QPointer<EsWindow> w = _show_es(app);
        QVERIFY(w && w->report_button()->isEnabled());
        QTest::mouseClick(w->report_button(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!w->searching(), 30000);
        QTRY_VERIFY(w->output()->toPlainText().startsWith(
            QStringLiteral("✔ 시공사 보고서에서 읽었습니다 — 1회 물가변동 조정보고서.pdf (2쪽 산출표")));
        QCOMPARE(w->prev_field()->text(), QStringLiteral("2024-06-01"));

        // Once the folder's index holds its list, the search takes that list.
        const std::shared_ptr<core::doc_index::IndexState> state = app._start_index(docs, true);
        QTRY_VERIFY_WITH_TIMEOUT(!state->building.load() && state->docs().has_value(), 30000);
        QCOMPARE(state->docs()->size(), size_t(2));
        w->output()->clear();
        w->prev_field()->set_text(QString());
        QTest::mouseClick(w->report_button(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!w->searching(), 30000);
        QTRY_VERIFY(w->output()->toPlainText().startsWith(QStringLiteral("✔ 시공사 보고서에서 읽었습니다")));
        QCOMPARE(w->prev_field()->text(), QStringLiteral("2024-06-01"));
        w->close();
    }

    void switching_the_work_drops_the_search()
    {
        // Two works: the report searched for the first must not land in the second's fields.
        core::Site s;
        s.name = QStringLiteral("한결 현장");
        for (const char* name : {"한결지구 하천정비 공사", "다른 도로 공사"}) {
            core::Work w;
            w.id = QString::fromUtf8(name).left(2);
            w.name = QString::fromUtf8(name);
            w.start = QDate(2023, 3, 20);
            w.end = QDate(2026, 6, 30);
            s.works.push_back(w);
        }
        store_ = std::make_unique<core::Store>(dir_.filePath(QStringLiteral("현장데이터-%1.json").arg(++runs_)));
        site_id_ = store_->upsert_site(s, clock::today())->id;
        QPointer<EsWindow> w
            = new EsWindow(nullptr, *store_, site_id_, core::Settings(dir_.filePath(QStringLiteral("설정.json"))),
                           [](const QString&) {});
        const QString copy = dir_.filePath(QStringLiteral("%1-물가변동 조정보고서.pdf").arg(runs_));
        QVERIFY(QFile::copy(QStringLiteral(ES_REPORT_DIR "/scan.pdf"), copy));
        w->set_report_sources([copy](const core::Site&) {
            es::ReportSources src;
            src.indexed = std::vector<core::es_doc::IndexedDoc>{
                {QStringLiteral("물가변동 조정보고서.pdf"), copy, QDate(2024, 6, 10)}};
            return src;
        });
        w->show();
        QVERIFY(w->work_combo());

        QTest::mouseClick(w->report_button(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!ocr_children().isEmpty(), 10000);
        w->work_combo()->setCurrentIndex(1);
        emit w->work_combo()->activated(1);
        // The search is given up at once: its process ends, the button is back, and the second
        // work's fields and output stay as they were loaded, also after the scan would be read.
        QTRY_VERIFY_WITH_TIMEOUT(ocr_children().isEmpty(), 3000);
        QVERIFY(w->report_button()->isEnabled());
        QVERIFY(!w->searching());
        QTest::qWait(1500);
        QCOMPARE(w->prev_field()->text(), QString());
        QCOMPARE(w->bid_field()->text(), QString());
        QVERIFY(w->coef().isEmpty());
        QCOMPARE(w->output()->toPlainText(), es::START_HINT);
        w->close();
    }

    void closing_ends_the_ocr_process()
    {
        QPointer<EsWindow> w
            = open({{QStringLiteral("물가변동 조정보고서.pdf"), QStringLiteral(ES_REPORT_DIR "/scan.pdf")}});
        QTest::mouseClick(w->report_button(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!ocr_children().isEmpty(), 10000);
        QTRY_VERIFY(
            w->output()->toPlainText().startsWith(QStringLiteral("⏳ [1/1] 읽는 중: 물가변동 조정보고서.pdf\n")));
        QVERIFY(w->output()->toPlainText().contains(QStringLiteral("스캔본은 글자 인식으로 읽어")));
        w->close();
        QTRY_VERIFY(w.isNull());
        // The scan takes seconds to read; the process is ended well before.
        QTRY_VERIFY_WITH_TIMEOUT(ocr_children().isEmpty(), 3000);
        // Nothing was cached from the cut-off reading.
        const QByteArray cache = support::read_file(core::es_doc::cache_path());
        QVERIFY(!cache.contains("scan.pdf") && !cache.contains(QFileInfo(copy_).fileName().toUtf8()));
    }
};

QTEST_MAIN(TestUiEsReport)
#include "test_ui_es_report.moc"
