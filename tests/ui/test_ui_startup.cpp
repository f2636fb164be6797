// What the program shows by itself, driven through the real main window over a data folder in
// a temporary directory: the first-use guide and its three ways of closing, the start-up popups
// in their order (the holiday review first, once, when the holiday set changed), and the reminder
// tick's timers and record.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QPointer>
#include <QTest>

#include <QPlainTextEdit>

#include "core/base/json_io.h"
#include "core/calendar/holidays.h"
#include "core/duties/holiday_review.h"
#include "core/duties/reminders.h"
#include "core/base/settings.h"
#include "core/site/store.h"
#include "support/modal_driver.h"
#include "ui/main/app.h"
#include "ui/common/ask.h"
#include "ui/common/clock.h"
#include "ui/main/controller.h"
#include "ui/main/holiday_review_box.h"
#include "ui/main/startup.h"

namespace st = ui::startup;

namespace {

const QDate TODAY(2026, 3, 13);

// The visible top-level window of that object name, or null.
QWidget* shown_window(const QString& name)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == name && w->isVisible()) {
            return w;
        }
    }
    return nullptr;
}

ui::StartupGuide* shown_guide()
{
    return qobject_cast<ui::StartupGuide*>(shown_window(QStringLiteral("startup_guide")));
}

struct Fixture
{
    QTemporaryDir dir;
    QString user;

    Fixture()
    {
        qputenv("LOCALAPPDATA", dir.path().toUtf8());
        user = dir.filePath(QStringLiteral("한결현장"));
    }

    QString data_file() const
    {
        return user + QStringLiteral("/현장데이터.json");
    }
    core::Settings settings() const
    {
        return core::Settings(user + QStringLiteral("/설정.json"));
    }

    // One site with one work under construction; `with_original` gives it its initial contract.
    void add_site(const QString& name, bool with_original)
    {
        core::Store store(data_file());
        store.load();
        core::Site s;
        s.name = name;
        s.created = TODAY.addDays(-40);
        core::Work w;
        w.id = QStringLiteral("w00001");
        w.name = QStringLiteral("본공사");
        w.company = QStringLiteral("대한건설");
        w.start = TODAY.addDays(-30);
        w.end = TODAY.addDays(300);
        if (with_original) {
            w.contracts = core::json_io::Json::array(
                {{{"no", 0}, {"date", "2026-01-05"}, {"amount", ""}, {"end", ""}, {"reason", ""}}});
        }
        s.works.push_back(w);
        s.start = w.start;
        s.end = w.end;
        s.company = w.company;
        store.upsert_site(s, TODAY);
    }

    std::unique_ptr<ui::Controller> start()
    {
        auto ctl = std::make_unique<ui::Controller>(data_file(), QStringLiteral(HANGYEOL_DATA_DIR "/업무목록.csv"));
        ctl->window()->resize(1220, 820);
        ctl->window()->move(40, 30);
        ctl->window()->show();
        return ctl;
    }
};

} // namespace

class TestUiStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void decisions_data();
    void decisions();
    void guide_position();

    void first_start_guide_then_registration_data();
    void first_start_guide_then_registration();
    void first_start_with_hide_guide_opens_registration();
    void menu_guide_with_sites_only_closes_data();
    void menu_guide_with_sites_only_closes();
    void popups_intro_editor_first_then_progress();
    void popups_wait_while_intro_editor_is_minimized();
    void popups_end_with_the_program();
    void popups_without_missing_contract();
    void holiday_review_comes_first_and_once();
    void reminder_tick_records_and_rearms();

private:
    std::unique_ptr<ui::ask::Script> script_;
};

void TestUiStartup::initTestCase()
{
    ui::clock::set_today(TODAY);
    // No desktop here: every notification fails, which must not matter.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
}

void TestUiStartup::init()
{
    script_ = std::make_unique<ui::ask::Script>([](const QString& m) { QFAIL(qPrintable(m)); });
}

void TestUiStartup::cleanup()
{
    script_.reset();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible()) {
            w->close();
        }
    }
}

void TestUiStartup::decisions_data()
{
    QTest::addColumn<bool>("first");
    QTest::addColumn<bool>("has_sites");
    QTest::addColumn<bool>("offers");
    QTest::addColumn<bool>("button_opens");
    QTest::addColumn<bool>("frame_opens");
    QTest::newRow("first start") << true << false << true << true << true;
    QTest::newRow("menu, no site") << false << false << true << true << true;
    QTest::newRow("first, a site saved meanwhile") << true << true << true << true << false;
    QTest::newRow("menu with sites") << false << true << false << false << false;
}

void TestUiStartup::decisions()
{
    QFETCH(bool, first);
    QFETCH(bool, has_sites);
    QFETCH(bool, offers);
    QFETCH(bool, button_opens);
    QFETCH(bool, frame_opens);
    QCOMPARE(st::offers_registration(first, has_sites), offers);
    QCOMPARE(st::close_opens_registration(offers, true, has_sites), button_opens);
    QCOMPARE(st::close_opens_registration(offers, false, has_sites), frame_opens);
}

void TestUiStartup::guide_position()
{
    QCOMPARE(st::guide_position(QRect(100, 50, 1220, 820), 620), QPoint(400, 110));
    // A guide wider than the main window starts at its left edge, never left of it.
    QCOMPARE(st::guide_position(QRect(100, 50, 500, 400), 620), QPoint(100, 110));
}

void TestUiStartup::first_start_guide_then_registration_data()
{
    QTest::addColumn<bool>("by_button");
    QTest::addColumn<bool>("tick");
    QTest::newRow("button, box ticked") << true << true;
    QTest::newRow("frame, box left") << false << false;
}

void TestUiStartup::first_start_guide_then_registration()
{
    QFETCH(bool, by_button);
    QFETCH(bool, tick);
    Fixture f;
    auto ctl = f.start();
    ui::Startup& startup = ctl->app()->startup();
    QCOMPARE(startup.start_timer()->interval(), st::GUIDE_DELAY_MS);

    QTRY_VERIFY(shown_guide() != nullptr);
    ui::StartupGuide* guide = shown_guide();
    QCOMPARE(guide->windowTitle(), st::GUIDE_TITLE);
    QCOMPARE(guide->button()->text(), st::GUIDE_START);
    QVERIFY(!guide->hide_box()->isChecked());
    QCOMPARE(guide->hide_box()->text(), st::GUIDE_HIDE);
    const auto* last_step = guide->findChild<QLabel*>(QStringLiteral("step_text_4"));
    QVERIFY(last_step);
    QVERIFY(last_step->text().contains(QStringLiteral("\n                 [📤 발송]")));
    QCOMPARE(guide->pos(), st::guide_position(ctl->window()->geometry(), guide->width()));
    QCOMPARE(guide->minimumSize(), guide->maximumSize()); // not resizable
    QVERIFY(!guide->isModal());

    // Registration opens after the guide has gone, with the choice already stored.
    bool guide_gone = false;
    bool stored = false;
    bool handled = false;
    ModalDriver driver;
    driver.then(QStringLiteral("site_editor"), [&](QDialog* editor) {
        guide_gone = shown_guide() == nullptr;
        stored = f.settings().read().contains("hide_guide");
        QCOMPARE(editor->windowTitle(), QStringLiteral("새 현장 등록"));
        editor->reject();
        handled = true;
    });
    guide->hide_box()->setChecked(tick);
    if (by_button) {
        QTest::mouseClick(guide->button(), Qt::LeftButton);
    } else {
        guide->close();
    }
    QTRY_VERIFY(handled);
    QCOMPARE(driver.shown(), 1);
    QVERIFY(guide_gone);
    QVERIFY(stored);
    QCOMPARE(f.settings().hide_guide(), tick);
}

void TestUiStartup::first_start_with_hide_guide_opens_registration()
{
    Fixture f;
    f.settings().save_setting(QStringLiteral("hide_guide"), true);
    ModalDriver driver;
    bool guide_seen = true;
    bool handled = false;
    driver.then(QStringLiteral("site_editor"), [&](QDialog* editor) {
        guide_seen = shown_guide() != nullptr;
        QCOMPARE(editor->windowTitle(), QStringLiteral("새 현장 등록"));
        editor->reject();
        handled = true;
    });
    auto ctl = f.start();
    QTRY_VERIFY(handled);
    QVERIFY(!guide_seen);
    QVERIFY(shown_guide() == nullptr);
}

void TestUiStartup::menu_guide_with_sites_only_closes_data()
{
    QTest::addColumn<bool>("by_button");
    QTest::addColumn<bool>("hidden_before");
    QTest::newRow("frame") << false << true;
    QTest::newRow("button") << true << false;
}

void TestUiStartup::menu_guide_with_sites_only_closes()
{
    QFETCH(bool, by_button);
    QFETCH(bool, hidden_before);
    Fixture f;
    f.add_site(QStringLiteral("본관 신축"), true);
    f.settings().save_setting(QStringLiteral("공정률_팝업끔"), true); // keep start-up quiet
    f.settings().save_setting(QStringLiteral("hide_guide"), hidden_before);
    auto ctl = f.start();
    QCOMPARE(ctl->app()->startup().start_timer()->interval(), st::POPUPS_DELAY_MS);

    QVERIFY(ctl->guide_action()->isEnabled());
    ctl->guide_action()->trigger();
    ui::StartupGuide* guide = shown_guide();
    QVERIFY(guide);
    QCOMPARE(guide->button()->text(), st::GUIDE_CLOSE);
    QCOMPARE(guide->hide_box()->isChecked(), hidden_before);

    ModalDriver driver; // any modal window opened now fails the test
    guide->hide_box()->setChecked(!hidden_before);
    if (by_button) {
        QTest::mouseClick(guide->button(), Qt::LeftButton);
    } else {
        guide->close();
    }
    QTRY_VERIFY(shown_guide() == nullptr);
    QCoreApplication::processEvents(); // a queued opening would run now
    QCOMPARE(driver.shown(), 0);
    QVERIFY(shown_window(QStringLiteral("site_editor")) == nullptr);
    QCOMPARE(f.settings().hide_guide(), !hidden_before);
}

void TestUiStartup::popups_intro_editor_first_then_progress()
{
    Fixture f;
    f.add_site(QStringLiteral("도로 확장"), false);
    ModalDriver driver;
    bool popup_before = true;
    bool handled = false;
    driver.then(QStringLiteral("site_editor"), [&](QDialog* editor) {
        popup_before = shown_window(QStringLiteral("daily_progress_popup")) != nullptr;
        QCOMPARE(editor->windowTitle(), QStringLiteral("현장 정보 수정"));
        const auto* hint = editor->findChild<QLabel*>(QStringLiteral("hint_label"));
        QVERIFY(hint && hint->text().contains(QStringLiteral("당초·변경")));
        editor->reject();
        handled = true;
    });
    auto ctl = f.start();
    // The driver counts the editor when it is shown and answers it on the next turn of the loop:
    // wait for the answer, not the count.
    QTRY_VERIFY(handled);
    QCOMPARE(driver.shown(), 1);
    QVERIFY(!popup_before);
    QTRY_VERIFY(shown_window(QStringLiteral("daily_progress_popup")) != nullptr);
}

void TestUiStartup::popups_wait_while_intro_editor_is_minimized()
{
    // The editor is shown, not run in a loop of its own, so it can be reached directly; a
    // window system may show it again by itself after minimizing, which is no new dialog.
    Fixture f;
    f.add_site(QStringLiteral("도로 확장"), false);
    auto ctl = f.start();
    QTRY_VERIFY(shown_window(QStringLiteral("site_editor")) != nullptr);
    QWidget* editor = shown_window(QStringLiteral("site_editor"));

    editor->setWindowState(Qt::WindowMinimized); // hidden by the window system, still open
    QCoreApplication::processEvents();
    QCoreApplication::processEvents(); // a queued opening would run now
    QVERIFY(shown_window(QStringLiteral("daily_progress_popup")) == nullptr);

    editor->close();
    QTRY_VERIFY(shown_window(QStringLiteral("daily_progress_popup")) != nullptr);
}

void TestUiStartup::popups_end_with_the_program()
{
    // The main window goes while the intro editor still waits to hand over to the progress popup:
    // the closing editor must not call into the start-up that is gone (a sanitizer build reports
    // the use after free).
    Fixture f;
    f.add_site(QStringLiteral("도로 확장"), false);
    auto ctl = f.start();
    QTRY_VERIFY(shown_window(QStringLiteral("site_editor")) != nullptr);
    const QPointer<QWidget> editor = shown_window(QStringLiteral("site_editor"));
    ctl.reset();
    delete editor.data();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY(shown_window(QStringLiteral("daily_progress_popup")) == nullptr);
}

void TestUiStartup::popups_without_missing_contract()
{
    Fixture f;
    f.add_site(QStringLiteral("도로 확장"), true);
    ModalDriver driver;
    auto ctl = f.start();
    QTRY_VERIFY(shown_window(QStringLiteral("daily_progress_popup")) != nullptr);
    QCOMPARE(driver.shown(), 0);
}

void TestUiStartup::holiday_review_comes_first_and_once()
{
    Fixture f;
    f.add_site(QStringLiteral("도로 확장"), true);
    {
        // A plan review received on 10 March is due 17 March; then that day becomes a holiday.
        core::Store store(f.data_file());
        store.load();
        store.add_event(*store.sites().front(), QStringLiteral("E07"), QDate(2026, 3, 10), TODAY);
    }
    const QString data = QStringLiteral(HANGYEOL_DATA_DIR);
    const auto shipped = core::holidays::Calendar::from_files(data);
    core::holiday_review::write_record(f.user + QStringLiteral("/공휴일_기록.json"),
                                       core::holiday_review::snapshot_for(*shipped, TODAY));
    const QString extra = f.dir.filePath(QStringLiteral("추가.csv"));
    QFile file(extra);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("2026-03-17,임시공휴일\n");
    file.close();
    core::holidays::install(core::holidays::Calendar::from_files_with(data, extra));

    {
        auto ctl = f.start();
        QTRY_VERIFY(shown_window(QStringLiteral("holiday_review_box")) != nullptr);
        auto* box = qobject_cast<ui::HolidayReviewBox*>(shown_window(QStringLiteral("holiday_review_box")));
        QVERIFY(box);
        const QString text = box->text_box()->toPlainText();
        QVERIFY2(text.contains(QStringLiteral("  추가 2026-03-17(화) 임시공휴일")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("■ 도로 확장\n  시공계획서 검토·승인 — 2026-03-17(화) → 2026-03-18(수)")),
                 qPrintable(text));
        // The progress popup waits for the review to be read.
        QTest::qWait(50);
        QVERIFY(shown_window(QStringLiteral("daily_progress_popup")) == nullptr);
        QTest::mouseClick(box->button(), Qt::LeftButton);
        QTRY_VERIFY(shown_window(QStringLiteral("daily_progress_popup")) != nullptr);
    }
    cleanup();
    {
        // Told once: the next start goes straight to the popup.
        auto ctl = f.start();
        QTRY_VERIFY(shown_window(QStringLiteral("daily_progress_popup")) != nullptr);
        QVERIFY(shown_window(QStringLiteral("holiday_review_box")) == nullptr);
    }
    core::holidays::install(nullptr);
}

void TestUiStartup::reminder_tick_records_and_rearms()
{
    Fixture f;
    f.add_site(QStringLiteral("본관 신축"), true);
    f.settings().save_setting(QStringLiteral("공정률_팝업끔"), true);
    {
        // A duty due tomorrow.
        core::Store store(f.data_file());
        store.load();
        const core::Catalog catalog = core::load_catalog(QStringLiteral(HANGYEOL_DATA_DIR "/업무목록.csv"));
        QString event_task;
        for (const core::TaskDef& t : catalog) {
            if (t.is_event() && t.parsed_rule() && t.parsed_rule()->count == 0) {
                event_task = t.id;
                break;
            }
        }
        QVERIFY(!event_task.isEmpty());
        store.add_event(*store.sites().front(), event_task, TODAY.addDays(1), TODAY);
    }
    auto ctl = f.start();
    ui::Startup& startup = ctl->app()->startup();
    QVERIFY(startup.notify_timer()->isActive());
    QCOMPARE(startup.notify_timer()->interval(), core::reminders::FIRST_TICK_MS);

    startup._notify_tick();
    QCOMPARE(startup.notify_timer()->interval(), core::reminders::TICK_EVERY_MS);
    QVERIFY(startup.notify_timer()->isActive());
    QVERIFY(!startup.last_tick().to_send.empty());
    // Nothing could be shown here; the day is recorded all the same.
    QCOMPARE(startup.last_send().result(), 0);
    const QString id = ctl->app()->store().sites().front()->id;
    const auto record = core::reminders::read_record(f.user + QStringLiteral("/알림기록.json"));
    QCOMPARE(core::json_io::str(record, id.toStdString().c_str()), TODAY.toString(Qt::ISODate));

    startup._notify_tick();
    QVERIFY(startup.last_tick().prepared.empty());
}

QTEST_MAIN(TestUiStartup)
#include "test_ui_startup.moc"
