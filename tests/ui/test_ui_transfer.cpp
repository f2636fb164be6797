// "📦 현장 내보내기" and "📥 현장 가져오기" of the main window over a user folder made by the test:
// no site; the question about the earlier locations (asked only above 1 MB, cancel, no); the save
// name with ".zip" added; the timers held still while the runner works and going again after;
// the messages of success and of each failure; the same-site question (cancel, add, replace) and
// the main window showing the imported site.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

#include "core/base/paths.h"
#include "core/base/zip.h"
#include "core/calendar/holidays.h"
#include "core/documents/docbox.h"
#include "core/documents/transfer.h"
#include "support/files.h"
#include "support/zip_names.h"
#include "ui/common/ask_script.h"
#include "ui/common/clock.h"
#include "ui/common/progress_runner.h"
#include "ui/common/timer_pause.h"
#include "ui/main/app.h"
#include "ui/main/startup.h"

using namespace Qt::StringLiterals;
namespace transfer = core::transfer;
using ui::ask::Answer;
using ui::ask::Kind;

namespace {

// Calls `seen` with every object that is shown while it is installed on the application.
class ShowWatch : public QObject
{
public:
    // Takes the callback by value and moves it in. Lambdas handed over here may capture locals by
    // reference, so the watch must not outlive them.
    explicit ShowWatch(std::function<void(QObject*)> seen)
        : seen_(std::move(seen))
    {
    }

protected:
    // On the application object a filter sees the events of the program's objects before their
    // receivers do, so the callback runs at the very moment of showing and needs no polling.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            seen_(watched);
        }
        // False lets the event go on to its receiver; true would swallow it and change what is
        // being watched.
        return false;
    }

private:
    std::function<void(QObject*)> seen_;
};

// clang-format off
const QByteArray CATALOG =
    "id,유형,단계,업무,기준,규칙,기한표시,담당,근거,서식,공무양식,공문키워드,다음,함께,조달청\n"
    "T9,본공사,시공,검측 요청 처리,요청일,ev+1,1일,감리,지침 §86,,,검측,,,\n";
// clang-format on

const char* SITE_FILE = R"({"version": 1, "current": "aaaa0001", "sites": [{"id": "aaaa0001", "name": "가현장",
 "svc_start": "2026-01-05", "svc_end": "2026-12-31", "works": [], "start": "2026-03-02", "end": "2026-12-31",
 "created": "2026-02-01", "done": {}, "events": [], "doc_root": "DOC_ROOT"}]})";

} // namespace

// Runs the export and import buttons of a real ui::App with scripted dialog answers. The folder
// root_ and what lies in it stay for the whole run, while make_app empties the user folder, so a
// test starts from known sites but must not reuse another test's file names under root_.
class TestUiTransfer : public QObject
{
    Q_OBJECT

    QTemporaryDir root_;
    // Path of the task list CSV, written once in initTestCase and handed to the App of each test.
    QString catalog_;

    // The site's earlier document location. It lies outside the user folder, so make_app leaves it
    // alone, and its last part, "현장문서", comes back as a folder name inside an exported zip.
    QString doc_root() const
    {
        return root_.filePath(u"공유/현장문서"_s);
    }
    // The site file has to stand in the user folder before the App is made, because the tests use
    // app->site() at once. With with_site false the folder stays empty and the program starts with
    // no site.
    std::unique_ptr<ui::App> make_app(bool with_site)
    {
        // Removes what an earlier test left, such as imported sites, which would upset the counts
        // of sites.
        QDir(core::paths::user_dir()).removeRecursively();
        QDir().mkpath(core::paths::user_dir());
        if (with_site) {
            // Works on a copy, so the template keeps its placeholder for the next call. The path
            // goes into the JSON unescaped, which holds as long as it has no quote or backslash.
            const QByteArray file = QByteArray(SITE_FILE).replace("DOC_ROOT", doc_root().toUtf8());
            if (!support::write_file(core::paths::user_file(u"현장데이터.json"_s), file)) {
                // QVERIFY cannot stand here: it leaves with a plain return, which a function with
                // a return value does not allow.
                qFatal("cannot write the site file");
            }
        }
        auto app = std::make_unique<ui::App>(nullptr, QString(), catalog_);
        // The reminder tick as the armed program has it (far off, so it never fires here).
        app->startup().notify_timer()->start(600000);
        return app;
    }
    // The button's slot runs inside click(), dialogs included, so the answers must be queued in a
    // TestScript beforehand. A failed QVERIFY leaves only this helper; the calling test is marked
    // as failed but goes on.
    void click(ui::App& app, const char* name)
    {
        auto* b = app.findChild<QPushButton*>(QLatin1String(name));
        QVERIFY(b && b->isEnabled());
        b->click();
    }

private slots:
    // The order matters: the environment comes first, then the paths, then the holidays and the
    // date, and last the files that the tests read.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(root_.isValid());
        // Set before the paths are first used, because make_app deletes the user folder with all
        // its content and that folder has to lie under root_.
        qputenv("LOCALAPPDATA", root_.filePath(u"local"_s).toUtf8());
        core::paths::init(root_.filePath(u"app"_s));
        core::holidays::install(core::holidays::Calendar::from_files(QStringLiteral(HANGYEOL_DATA_DIR)));
        // A fixed day makes dated names predictable: 2026-03-10 gives "20260310" in the proposed
        // zip name and "03-10" in the name of an imported copy.
        ui::clock::set_today(QDate(2026, 3, 10));
        catalog_ = root_.filePath(u"업무목록.csv"_s);
        QVERIFY(support::write_file(catalog_, CATALOG));
        QVERIFY(QDir().mkpath(doc_root()));
        // 1,500,000 bytes are over 1 MB whether that is counted as 1,000,000 or 1,048,576, so a
        // site with this doc_root gets the question about earlier locations.
        QVERIFY(support::write_file(doc_root() + u"/도면.dwg"_s, QByteArray(1'500'000, 'd')));
    }

    void without_a_site_nothing_is_exported()
    {
        std::unique_ptr<ui::App> app = make_app(false);
        ui::ask::TestScript script;
        // The single queued answer is the whole expected dialogue: a message and neither a
        // question nor a file dialog.
        script.answer(Kind::Info, Answer::Ok, u"안내"_s);
        click(*app, "export_site_button");
        QCOMPARE(script.seen().front().text, u"먼저 현장을 등록해주세요."_s);
    }

    // Two exports of the same site. The first is cancelled at the question, the second answers no
    // and must leave the earlier location out of the zip.
    void the_earlier_locations_are_asked_about_above_one_megabyte()
    {
        std::unique_ptr<ui::App> app = make_app(true);
        QVERIFY(QDir().mkpath(core::docbox::inbox_dir(u"가현장"_s)));
        // The one document in the program's own inbox. It is the 1 in the success message and goes
        // into the zip even when the answer is no.
        QVERIFY(support::write_file(core::docbox::inbox_dir(u"가현장"_s) + u"/공문.pdf"_s, "letter"));
        {
            // Each script lives in its own block, so seen() starts empty for the next export.
            ui::ask::TestScript script;
            script.answer(Kind::YesNoCancel, Answer::Cancel, u"현장 내보내기"_s);
            click(*app, "export_site_button");
            // Sizes are shown coarsely: the 1,500,000 byte drawing plus the letter reads as 2MB,
            // and the 6 bytes of "letter" alone still read as 0.1MB, not 0.
            QCOMPARE(script.seen().front().text,
                     u"현장 정보에 지정한 기존 공문 위치(폴더·zip)의 문서도 함께 넣을까요?\n\n"
                     "· 예: 모두 포함 (약 2MB) — 다른 PC에서도 기존 공문까지 열람\n"
                     "· 아니오: 프로그램 문서함·기록만 (약 0.1MB)"_s);
        }
        // Chosen without an ending on purpose; the file and the message further down are expected
        // under this name with ".zip" added.
        const QString chosen = root_.filePath(u"out/넘길 파일"_s);
        {
            ui::ask::TestScript script;
            script.answer(Kind::YesNoCancel, Answer::No, u"현장 내보내기"_s);
            script.choose(Kind::SaveFile, {chosen}, u"현장 자료 파일 저장"_s);
            script.answer(Kind::Info, Answer::Ok, u"내보내기 완료"_s);
            click(*app, "export_site_button");
            // Prompts are kept in the order shown: [0] is the question, [1] the save dialog with
            // its proposed name, and the last one the success message.
            QVERIFY(script.seen()[1].text.endsWith(u"/한결현장_가현장_20260310.zip"_s));
            QCOMPARE(script.seen()[1].filter, u"한결현장 현장 자료 (*.zip)"_s);
            QCOMPARE(script.seen().back().text, transfer::export_done(u"가현장"_s, 1, chosen + u".zip"_s));
        }
        // Exactly the manifest and the inbox letter. An entry under "원본/" would mean that the
        // answer no was ignored.
        QCOMPARE(support::zip_names(chosen + u".zip"_s),
                 (QStringList{u"한결현장_현장.json"_s, u"접수문서/공문.pdf"_s}));
    }

    void the_timers_rest_while_the_runner_works()
    {
        std::unique_ptr<ui::App> app = make_app(true);
        QTimer* refresh = app->refresh_timer();
        QTimer* notify = app->startup().notify_timer();
        // The starting state has to be running timers; otherwise finding them still later on would
        // prove nothing.
        QVERIFY(refresh->isActive() && notify->isActive());
        // Looks at the timers when the runner's window is shown, which happens however fast the
        // export is (a poll of a few milliseconds can miss a window that is up for less).
        int samples = 0;
        // Only ever goes from false to true, so one running timer at one showing is enough to fail
        // the test.
        bool any_running = false;
        ShowWatch watch([&](QObject* shown) {
            if (qobject_cast<ui::ProgressDialog*>(shown)) {
                ++samples;
                any_running = any_running || refresh->isActive() || notify->isActive();
            }
        });
        // Installed on the application because the progress window does not exist yet and cannot
        // be watched directly.
        qApp->installEventFilter(&watch);
        const QString out = root_.filePath(u"out/가.zip"_s);
        ui::ask::TestScript script;
        script.answer(Kind::YesNoCancel, Answer::Yes, u"현장 내보내기"_s);
        script.choose(Kind::SaveFile, {out});
        script.answer(Kind::Info, Answer::Ok, u"내보내기 완료"_s);
        click(*app, "export_site_button");
        qApp->removeEventFilter(&watch);
        // Guards the next check: had no progress window been seen, any_running would still be
        // false and the test would pass without having looked.
        QVERIFY(samples > 0);
        QVERIFY(!any_running);
        // click() has returned, so the runner is done and both timers must be going again.
        QVERIFY(refresh->isActive() && notify->isActive());
        // With the answer yes the drawing from doc_root is packed too, under "원본/" with the name
        // of its folder.
        QVERIFY(support::zip_names(out).contains(u"원본/현장폴더/현장문서/도면.dwg"_s));
    }

    // The repeating timer has a 400 ms period and is paused at about 300 ms, so 100 ms are left.
    // After the 400 ms pause it should fire about 100 ms later and then return to its full period.
    void a_paused_timer_goes_on_with_the_time_it_had_left()
    {
        QTimer once;
        // Qt's default coarse timers may be off by some percent of their interval, which would
        // blur the remaining times compared here.
        once.setTimerType(Qt::PreciseTimer);
        once.setSingleShot(true);
        once.start(1000);
        QTimer repeating;
        repeating.setTimerType(Qt::PreciseTimer);
        int fired = 0;
        connect(&repeating, &QTimer::timeout, this, [&fired] { ++fired; });
        repeating.start(400);
        QTimer idle;
        QTest::qWait(300);
        {
            // The pause lasts as long as this object, so the end of the block is what sets the
            // timers going again.
            const ui::TimerPause pause({&once, &repeating, &idle});
            QVERIFY(!once.isActive() && !repeating.isActive());
            QTest::qWait(400);
        }
        QVERIFY(!idle.isActive()); // one that was not running stays so
        QVERIFY(once.isActive() && repeating.isActive());
        // About 700 of the 1000 ms should be left after the first 300. The limit of 800 allows
        // some delay, yet a timer started afresh with its full 1000 ms would fail.
        QVERIFY2(once.remainingTime() < 800, qPrintable(QString::number(once.remainingTime())));
        QTRY_COMPARE(fired, 1);
        QCOMPARE(repeating.interval(), 400); // its own period again after the first turn
    }

    // One package is imported three times in a row, and each step builds on the sites that the
    // step before left in the store.
    void importing_asks_about_the_same_site_and_shows_it()
    {
        std::unique_ptr<ui::App> app = make_app(true);
        const QString pkg = root_.filePath(u"out/가2.zip"_s);
        // Exported from the very site that is open, so the package carries the same id and the
        // import has to ask. The fixed time appears with seconds in the question and without them
        // in the success message.
        transfer::export_site(*app->site(), pkg, false, {}, QDateTime(QDate(2026, 3, 1), QTime(10, 20, 30)));

        // The prompts one import through the window shows.
        const auto import = [&](Answer answer) -> std::vector<ui::ask::Prompt> {
            ui::ask::TestScript script;
            script.choose(Kind::OpenFile, {pkg}, u"현장 자료 파일 선택"_s);
            script.answer(Kind::YesNoCancel, answer, u"같은 현장이 있습니다"_s);
            // A cancelled import ends at the question, so no success message is expected for it.
            if (answer != Answer::Cancel) {
                script.answer(Kind::Info, Answer::Ok, u"가져오기 완료"_s);
            }
            app->findChild<QPushButton*>(u"import_site_button"_s)->click();
            // Returned by value, because the script ends together with this lambda.
            return script.seen();
        };
        const std::vector<ui::ask::Prompt> cancelled = import(Answer::Cancel);
        QCOMPARE(cancelled.size(), size_t(2));
        QCOMPARE(cancelled[0].filter, u"한결현장 현장 자료 (*.zip);;모든 파일 (*.*)"_s);
        QCOMPARE(cancelled[1].text, transfer::same_site_question(u"가현장"_s, u"2026-03-01T10:20:30"_s));
        QCOMPARE(app->store().sites().size(), size_t(1));

        QCOMPARE(import(Answer::No).back().text,
                 u"'가현장 (가져옴 03-10)' 현장을 가져왔습니다.\n(보낸 파일 저장 시각 2026-03-01 10:20)"_s);
        // No means add: the existing site stays and the package becomes a second one under a name
        // with the import date, which is also the one now open.
        QCOMPARE(app->store().sites().size(), size_t(2));
        QCOMPARE(app->site()->name, u"가현장 (가져옴 03-10)"_s);
        QCOMPARE(app->site_combo()->currentText(), u"가현장 (가져옴 03-10)"_s);

        QCOMPARE(import(Answer::Yes).back().text,
                 u"'가현장' 현장을 가져왔습니다.\n(보낸 파일 저장 시각 2026-03-01 10:20)"_s);
        // Yes means replace: the count stays at 2, and the replaced site keeps its id but now
        // stands last in the list.
        QCOMPARE(app->store().sites().size(), size_t(2));
        QCOMPARE(app->store().sites().back()->id, u"aaaa0001"_s);
        QCOMPARE(app->site_combo()->currentText(), u"가현장"_s);
        QVERIFY(app->site()->imported.has_value());
    }

    // Four failures one after the other in the same App. The bytes of the site file are taken
    // first and compared at the end, so a change made by one of them shows up there.
    void failures_are_told_and_change_nothing()
    {
        std::unique_ptr<ui::App> app = make_app(true);
        const QByteArray data = support::read_file(app->store().path());
        {
            // A folder cannot be made where a file stands.
            QVERIFY(support::write_file(root_.filePath(u"막힘"_s), "file"));
            ui::ask::TestScript script;
            // The site still has the large doc_root, so the question comes before the save dialog
            // here as well.
            script.answer(Kind::YesNoCancel, Answer::No);
            script.choose(Kind::SaveFile, {root_.filePath(u"막힘/가.zip"_s)});
            script.answer(Kind::Error, Answer::Ok, u"내보내기 실패"_s);
            click(*app, "export_site_button");
            QVERIFY(script.seen().back().text.contains(u"막힘"_s));
        }
        const QString junk = root_.filePath(u"junk.zip"_s);
        QVERIFY(support::write_file(junk, "no zip"));
        {
            ui::ask::TestScript script;
            script.choose(Kind::OpenFile, {junk}).answer(Kind::Error, Answer::Ok, u"가져오기"_s);
            click(*app, "import_site_button");
            QVERIFY(script.seen().back().text.startsWith(
                u"한결현장 현장 자료 파일이 아닙니다.\nzip 파일을 읽을 수 없습니다"_s));
        }
        const QString newer = root_.filePath(u"newer.zip"_s);
        {
            core::zip::Writer w(newer);
            // A readable zip with a manifest that only fails by its format number: 9 is refused,
            // while the package with format 1 further down gets as far as unpacking.
            w.add_bytes(transfer::MANIFEST, R"({"format": 9, "site": {"id": "bbbb0001", "name": "새"}})", {});
            w.finish();
        }
        {
            ui::ask::TestScript script;
            script.choose(Kind::OpenFile, {newer}).answer(Kind::Error, Answer::Ok, u"가져오기"_s);
            click(*app, "import_site_button");
            QVERIFY(script.seen().back().text.startsWith(u"이 현장 자료 파일은 더 새로운 한결현장에서 만들었습니다"_s));
        }
        // Unpacking stopped by a file where the site's folder must go.
        const QString pkg = root_.filePath(u"out/다른.zip"_s);
        {
            core::zip::Writer w(pkg);
            // The id differs from aaaa0001, so no same-site question comes up and the import goes
            // straight to unpacking.
            w.add_bytes(transfer::MANIFEST, R"({"format": 1, "site": {"id": "cccc0001", "name": "다현장"}})", {});
            w.add_bytes(u"원본/a.pdf"_s, "a", {});
            w.finish();
        }
        QVERIFY(QDir().mkpath(core::paths::user_file(u"현장자료"_s)));
        QVERIFY(support::write_file(core::paths::user_file(u"현장자료/다현장"_s), "in the way"));
        {
            ui::ask::TestScript script;
            script.choose(Kind::OpenFile, {pkg}).answer(Kind::Error, Answer::Ok, u"가져오기 실패"_s);
            click(*app, "import_site_button");
            QVERIFY(script.seen().back().text.contains(u"폴더를 만들 수 없습니다"_s));
        }
        // The third package failed late, after its manifest had been accepted, and still no
        // half-imported site may remain in the store.
        QCOMPARE(app->store().sites().size(), size_t(1));
        QCOMPARE(support::read_file(app->store().path()), data);
    }
};

// Makes the application object and runs the private slots in the order declared, with initTestCase
// first. The .moc include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestUiTransfer)
#include "test_ui_transfer.moc"
