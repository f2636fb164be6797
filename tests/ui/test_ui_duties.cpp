// Duty completion and event registration through the widgets, over a real App and Store:
// - the date dialog: empty and unparsable dates keep it open with "날짜 오류", a cancel after a
//   failed 확인 gives nothing, typed forms and the memo, "오늘";
// - the picker's reader and its guess;
// - completing: nothing selected, a completed row selected, a cancel that writes nothing, a
//   completion with a follow-up answered yes (default date, the event's memo and work) and no,
//   a follow-up whose rule gives no date ("기한 계산 불가");
// - registering: no picker on a single-work site and no work member; on a multi-work site the
//   refusals, "현장 전체 (용역·공통)" and a work; PPS-only duties; stages in catalogue order;
//   companions with an unknown id; a cancelled base date goes back to the list;
// - a completion and a registration with companions whose save fails: "저장 실패" alone, memory
//   and file as before, the duty still listed, and one save for the event with its companions.
#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "core/base/paths.h"
#include "core/site/store.h"
#include "support/modal_driver.h"
#include "ui/main/app.h"
#include "ui/common/ask_script.h"
#include "ui/common/clock.h"
#include "ui/common/datepick.h"
#include "ui/common/saving.h"
#include "ui/duties/duty_dialogs.h"
#include "support/files.h"
#include "support/records.h"

using namespace ui;
using namespace Qt::StringLiterals;
using ask::Answer;
using ask::Kind;

using support::day;

namespace {

// A fixed today lets the expected texts be literals. Seven days on is 2026-03-16, again a Monday,
// which is the date messages() expects for E01.
const QDate TODAY(2026, 3, 9); // a Monday

// clang-format off
const char* CATALOG =
    "id,유형,단계,업무,기준,규칙,기한표시,담당,근거,다음,함께,조달청\n"
    "S11,착공기준,착공,착공신고서 검토,착공일,start+7,착공 후 7일,감리원,지침 §1,E04,,\n"
    "S12,착공기준,착공,품질계획 확인,착공일,start+10,착공 후 10일,감리원,지침 §2,,,\n"
    "E01,본공사,착공,공사 착수 보고,착수일,ev+7,7일 이내,감리원,지침 §3,,E02; X99,\n"
    "E02,본공사,착공,착수 보고 사본 송부,착수일,ev+3,3일 이내,감리원,지침 §4,,,\n"
    "E03,본공사,시공,설계변경 요청 검토,요청 접수일,ev+14,14일 이내,감리원,지침 §5,E04,,\n"
    "E04,본공사,시공,설계변경 결과 통보,검토 완료일,ev+7,7일 이내,감리원,지침 §6,,E02,\n"
    "E05,본공사,시공,조달청 기성 보고,보고 요청일,ev+5,5일 이내,감리원,지침 §7,,,Y\n"
    "E06,본공사,준공,준공검사 요청 처리,요청 접수일,ev+14,14일 이내,감리원,지침 §8,M01,,\n"
    "E07,본공사,착공,착공 도면 검토,접수일,ev+7,7일 이내,감리원,지침 §9,,,\n"
    "M01,본공사,시공,월간 보고,,monthly,매월 말,감리원,지침 §10,,,\n";
// clang-format on

core::Work work(const QString& id, const QString& name)
{
    // The company is built from the name and the dates are constant, so two works made with the
    // same name differ only in their id.
    core::Work w;
    w.id = id;
    w.name = name;
    w.company = name + u"건설"_s;
    w.start = day("2026-03-02");
    w.end = day("2026-12-31");
    return w;
}

// Without works, the site's own dates drive the duties: S11 with start+7 falls due on 2026-03-09.
// One work still gives no picker in the registration window; two or more do.
core::Site site_with(std::vector<core::Work> works = {}, bool pps = false)
{
    core::Site s;
    s.name = u"한결초교"_s;
    s.start = day("2026-03-02");
    s.end = day("2026-12-31");
    s.works = std::move(works);
    s.pps = pps;
    s.created = day("2026-03-01");
    return s;
}

// Fills and confirms a date dialog.
ModalDriver::Handler fill_date(const QString& text, const QString& memo = {}, QString* seen_default = nullptr)
{
    // The handler runs later, while the dialog is open, so text and memo are captured by value.
    // seen_default is copied as a pointer, and the string behind it must outlive the dialog.
    return [=](QDialog* dlg) {
        auto* ask = qobject_cast<AskDateDialog*>(dlg);
        QVERIFY(ask);
        if (seen_default) {
            *seen_default = ask->date_field()->text();
        }
        ask->date_field()->set_text(text);
        // A dialog asked for without a memo label has no memo field, and memo is then ignored.
        if (ask->memo_edit()) {
            ask->memo_edit()->setText(memo);
        }
        // The click goes through the real button, so the dialog's own date check runs. A date it
        // refuses leaves the dialog open.
        QTest::mouseClick(dlg->findChild<QPushButton*>(u"ok_button"_s), Qt::LeftButton);
    };
}

// Only the pointer is captured, so button has to outlive the handler; a string literal does.
ModalDriver::Handler press(const char* button)
{
    return [button](QDialog* dlg) {
        QPushButton* b = dlg->findChild<QPushButton*>(QLatin1String(button));
        QVERIFY(b);
        QTest::mouseClick(b, Qt::LeftButton);
    };
}

} // namespace

// Drives the duty windows through real widgets. The temporary directory, the catalogue file and
// the fixed date are set up once and shared, while every test and data row gets its own data file.
// Most tests build an App with make_app, queue answers for message boxes in ask::TestScript and
// handlers for dialogs in ModalDriver, and only then call _complete or _add_event, which block
// until their dialogs close. The results are read from the site in memory, the rows of the main
// list and the file on disk.
class TestUiDuties : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void ask_date_refusals();
    void ask_date_answers();
    void work_picker_reader();
    void messages();

    void complete_needs_open_selection();
    void complete_cancel_writes_nothing();
    void complete_with_follow_up_data();
    void complete_with_follow_up();
    void complete_follow_up_declined();
    void complete_follow_up_without_date();
    void complete_save_failure_keeps_the_duty();

    void register_single_work();
    void register_multi_work_data();
    void register_multi_work();
    void register_refusals_and_back_to_list();
    void register_lists_by_stage_and_pps();
    void register_without_site();
    void register_with_companions_saves_once_or_not_at_all();

private:
    App& make_app(const core::Site& site);
    QTreeWidgetItem* row_of_key(const QString& key) const;

    QTemporaryDir dir_;
    // Numbers the data files, so that no two runs share a name.
    int runs_ = 0;
    QString data_file_;
    QString catalog_file_;
    std::unique_ptr<App> app_;
};

// Runs once before the tests. LOCALAPPDATA is set before core::paths::init, so whatever init takes
// from that variable lies in the temporary directory and not in the user's profile.
void TestUiDuties::initTestCase()
{
    // Everything below writes under dir_. A failure here makes Qt Test skip all the test
    // functions.
    QVERIFY(dir_.isValid());
    qputenv("LOCALAPPDATA", dir_.filePath(u"local"_s).toUtf8());
    core::paths::init(QCoreApplication::applicationDirPath());
    // The "오늘" button and the default completion date follow this clock, so it has to be fixed
    // before the first dialog opens.
    clock::set_today(TODAY);
    catalog_file_ = dir_.filePath(u"업무목록.csv"_s);
    QVERIFY(support::write_file(catalog_file_, CATALOG));
}

// Qt Test calls this before each test and before each row of a data-driven one. The ".tmp" and
// ".bak" names are derived from data_file_, so a new number also keeps one run's leftovers out of
// the next run's comparisons.
void TestUiDuties::init()
{
    data_file_ = dir_.filePath(QStringLiteral("현장데이터-%1.json").arg(++runs_));
    QFile::remove(data_file_);
}

void TestUiDuties::cleanup()
{
    // The App goes away after each test, before init() hands out the next file name and while the
    // directory still exists.
    app_.reset();
}

// Puts the site straight into the store, without any window, and returns the App that app_ owns.
// The reference is good until the next make_app or cleanup(). Tests that compare files take their
// "before" state after this call.
App& TestUiDuties::make_app(const core::Site& site)
{
    app_ = std::make_unique<App>(nullptr, data_file_, catalog_file_);
    app_->store().upsert_site(site, TODAY);
    // The store was changed without the window, so the rows have to be rebuilt before row_of_key
    // can find the site's duties.
    app_->refresh();
    return *app_;
}

// Registers E01 (with its companion E02) on the single-work site of `app` through the windows;
// `after` looks at the registration window once "등록" is done, and closes it if still open.
void register_e01(App& app, const std::function<void(EventDialog*)>& after = {})
{
    // Both handlers are queued before _add_event, because that call does not return while a dialog
    // is open.
    ModalDriver driver;
    driver
        .then(u"event_dialog"_s,
              [after](QDialog* dlg) {
                  auto* ev = qobject_cast<EventDialog*>(dlg);
                  ev->tree()->setCurrentItem(ev->row_of(u"E01"_s));
                  // The click opens the date dialog from inside this handler, so the second
                  // handler runs nested in it. When the click returns, the date has been answered
                  // and the save tried, and `after` sees the outcome.
                  QTest::mouseClick(dlg->findChild<QPushButton*>(u"register_button"_s), Qt::LeftButton);
                  if (after) {
                      after(ev);
                  }
              })
        .then(u"ask_date_dialog"_s, fill_date(u"2026-03-09"_s));
    _add_event(app);
}

// Searches the open duties by key: the catalogue id for a duty such as S11, "ev:" and the event's
// id for a registered one. It returns null when nothing matches, which the tests use to check that
// a completed duty has left the list.
QTreeWidgetItem* TestUiDuties::row_of_key(const QString& key) const
{
    for (auto it = app_->items_by_row().cbegin(); it != app_->items_by_row().cend(); ++it) {
        if (it.value().key == key) {
            return it.key();
        }
    }
    return nullptr;
}

void TestUiDuties::ask_date_refusals()
{
    ask::TestScript script;
    script.answer(Kind::Error, Answer::Ok, duties::DATE_ERROR_TITLE)
        .answer(Kind::Error, Answer::Ok, duties::DATE_ERROR_TITLE);
    ModalDriver driver;
    driver.then(u"ask_date_dialog"_s, [](QDialog* dlg) {
        auto* ask = qobject_cast<AskDateDialog*>(dlg);
        QCOMPARE(ask->date_field()->text(), u"2026-03-05"_s);
        // Blanks rather than an empty string: the first message must still be DATE_EMPTY, so
        // spaces count as no date.
        ask->date_field()->set_text(u"  "_s);
        ask->confirm();
        QVERIFY(dlg->isVisible());
        // This has the shape of an ISO date but names no real day, so it must be refused with a
        // different message from the blank one.
        ask->date_field()->set_text(u"2026-13-45"_s);
        ask->confirm();
        QVERIFY(dlg->isVisible());
        QTest::mouseClick(dlg->findChild<QPushButton*>(u"cancel_button"_s), Qt::LeftButton);
    });
    const auto answer = _ask_date(nullptr, u"완료 처리"_s, u"무엇\n\n처리한 날짜"_s, day("2026-03-05"), u"메모"_s);
    QVERIFY(!answer);
    // Two refusals, two messages; the cancel adds none.
    QCOMPARE(script.seen().size(), std::size_t(2));
    QCOMPARE(script.seen()[0].text, duties::DATE_EMPTY);
    // The wording for an unreadable date is not pinned here, only that there is some and that it
    // is not the one for an empty field.
    QVERIFY(!script.seen()[1].text.isEmpty());
    QVERIFY(script.seen()[1].text != duties::DATE_EMPTY);
}

void TestUiDuties::ask_date_answers()
{
    ModalDriver driver;
    // Dots, missing leading zeros and spaces around the memo are all normalised: the answer has to
    // be 2026-03-05 with the trimmed memo.
    driver.then(u"ask_date_dialog"_s, fill_date(u"2026.3.5"_s, u"  공문 제12호  "_s));
    QCOMPARE(_ask_date(nullptr, u"t"_s, u"l"_s, TODAY, u"메모"_s),
             (std::optional<DateAnswer>(DateAnswer{day("2026-03-05"), u"공문 제12호"_s})));

    // Without a memo label there is no memo field; "오늘" writes today's ISO date.
    driver.then(u"ask_date_dialog"_s, [](QDialog* dlg) {
        auto* ask = qobject_cast<AskDateDialog*>(dlg);
        QVERIFY(!ask->memo_edit());
        QCOMPARE(ask->windowTitle(), u"이어지는 업무"_s);
        QCOMPARE(ask->findChild<QLabel*>(u"ask_label"_s)->text(), u"라벨"_s);
        // Enter on this text would be refused, so an accepted answer shows that the button
        // replaced it.
        ask->date_field()->set_text(u"abc"_s);
        QTest::mouseClick(dlg->findChild<QPushButton*>(u"today_button"_s), Qt::LeftButton);
        QCOMPARE(ask->date_field()->text(), u"2026-03-09"_s);
        QTest::keyClick(ask->date_field()->edit(), Qt::Key_Return); // Enter acts as 확인
    });
    // The default differs from TODAY, so the expected answer can only come from the button, not
    // from the prefilled date.
    QCOMPARE(_ask_date(nullptr, u"이어지는 업무"_s, u"라벨"_s, day("2026-01-02")),
             (std::optional<DateAnswer>(DateAnswer{TODAY, {}})));
}

void TestUiDuties::work_picker_reader()
{
    QWidget parent;
    const core::Site single = site_with({work(u"a1"_s, u"본관동"_s)});
    WorkPick none = _work_picker(&parent, single, u"본관동"_s);
    QVERIFY(!none.frame);
    // read() has three outcomes. No value means nothing is chosen yet, an empty string means the
    // event belongs to no single work, and anything else is a work's id.
    QCOMPARE(none.read(), std::optional<QString>(QString()));

    core::Site multi = site_with({work(u"a1"_s, u"본관동"_s), work(u"b2"_s, u"부속동"_s), work(u"c3"_s, u"부속동"_s)});
    WorkPick pick = _work_picker(&parent, multi, u"부속 동 공사"_s);
    QVERIFY(pick.frame);
    QComboBox* combo = pick.frame->combo();
    // Three works plus the entry for the whole site, which comes last.
    QCOMPARE(combo->count(), 4);
    QCOMPARE(combo->itemText(3), duties::COMMON_WORK);
    // Two works share the guessed name: two matches, so nothing is chosen.
    QCOMPARE(combo->currentIndex(), -1);
    QCOMPARE(pick.read(), std::optional<QString>());
    combo->setCurrentIndex(2);
    QCOMPARE(pick.read(), std::optional<QString>(u"b2"_s)); // the first work of that name
    combo->setCurrentIndex(3);
    QCOMPARE(pick.read(), std::optional<QString>(QString()));

    // With the third work gone, the guessed name matches one work only, so that work is chosen in
    // advance. The guess matches although its text has an extra space and a further word.
    multi.works.pop_back();
    WorkPick guessed = _work_picker(&parent, multi, u"부속 동 공사"_s);
    QCOMPARE(guessed.frame->combo()->currentText(), u"부속동"_s);
    QCOMPARE(guessed.read(), std::optional<QString>(u"b2"_s));
}

void TestUiDuties::messages()
{
    // The index hands out TaskDef pointers, not copies, so the catalogue stays in a local for the
    // whole test.
    const core::Catalog cat = core::parse_catalog(QByteArray(CATALOG));
    const core::CatalogIndex index = core::by_id(cat);
    const std::vector<const core::TaskDef*> both = {index.value(u"E01"_s), index.value(u"E02"_s)};
    // The first definition is the event itself and the rest are its companions, each with its own
    // rule from the same base: 9 March plus 7 days is the 16th, plus 3 days the 12th.
    QCOMPARE(duties::registered_message(both, TODAY),
             u"등록했습니다.\n공사 착수 보고\n기한: 2026-03-16(월) (7일 이내)\n\n함께 등록: 착수 보고 사본 송부\n기한: "
             u"2026-03-12(목) (3일 이내)"_s);
    QCOMPARE(duties::next_question(*index.value(u"E04"_s)),
             u"이어서 '설계변경 결과 통보'을(를) 관리할까요?\n(기준: 검토 완료일, 기한 7일 이내)"_s);
    QCOMPARE(duties::base_prompt(*index.value(u"E04"_s)), u"설계변경 결과 통보\n\n'검토 완료일'을(를) 입력하세요."_s);
}

void TestUiDuties::complete_needs_open_selection()
{
    core::Site s = site_with();
    // S12 starts out completed, so the second half of the test has a completed row to select.
    s.done.set(u"S12"_s, core::DoneRecord{u"2026-03-08"_s, {}, core::Json::object()});
    App& app = make_app(s);
    ask::TestScript script;
    script.answer(Kind::Info, Answer::Ok, duties::NOTICE_TITLE).answer(Kind::Info, Answer::Ok, duties::NOTICE_TITLE);
    app.tree()->clearSelection();
    _complete(app);
    QCOMPARE(script.seen().back().text, duties::SELECT_FIRST);

    app.findChild<QCheckBox*>(u"done_check"_s)->click();
    // first() on the next line needs a list that is not empty. S12 is the one completed duty, so
    // its row is the one selected.
    QVERIFY(!app.done_by_row().isEmpty());
    app.tree()->setCurrentItem(app.done_by_row().keys().first());
    _complete(app);
    QCOMPARE(script.seen().back().text, duties::ALREADY_DONE);
}

void TestUiDuties::complete_cancel_writes_nothing()
{
    App& app = make_app(site_with());
    const QByteArray before = support::read_file(data_file_);
    app.tree()->setCurrentItem(row_of_key(u"S11"_s));
    ModalDriver driver;
    driver.then(u"ask_date_dialog"_s, [](QDialog* dlg) {
        QCOMPARE(dlg->windowTitle(), duties::COMPLETE_TITLE);
        QCOMPARE(dlg->findChild<QLabel*>(u"ask_label"_s)->text(), u"착공신고서 검토\n\n처리한 날짜"_s);
        QCOMPARE(qobject_cast<AskDateDialog*>(dlg)->date_field()->text(), u"2026-03-09"_s);
        QTest::mouseClick(dlg->findChild<QPushButton*>(u"cancel_button"_s), Qt::LeftButton);
    });
    _complete(app);
    QCOMPARE(support::read_file(data_file_), before);
    // Memory is checked as well as the file, since a record left in memory would go out with the
    // next save.
    QVERIFY(app.site()->done.empty());
}

void TestUiDuties::complete_with_follow_up_data()
{
    QTest::addColumn<int>("works"); // 0: the site's own dates, else that many works
    QTest::addColumn<QString>("event_work");
    // clang-format off
    QTest::newRow("one work")                       << 0 << QString();
    // The event belongs to the second work, so a follow-up that simply took the first one would
    // fail.
    QTest::newRow("event of a work")                << 2 << u"b2"_s;
    // The planner lists such an event without its work; the follow-up keeps it all the same.
    QTest::newRow("single work, event with a work") << 1 << u"a1"_s;
    // clang-format on
}

void TestUiDuties::complete_with_follow_up()
{
    QFETCH(int, works);
    QFETCH(QString, event_work);
    std::vector<core::Work> all = {work(u"a1"_s, u"본관동"_s), work(u"b2"_s, u"부속동"_s)};
    // Cuts the list from the end: 0 leaves no works, 1 leaves a1, 2 keeps both.
    all.resize(static_cast<std::size_t>(works));
    App& app = make_app(site_with(all));
    // A reference, so the checks after _complete see what it changed.
    core::Site& site = *app.site();
    // ev is a copy, because _complete appends to site.events and the id is still needed
    // afterwards. The base, 5 March, differs from both TODAY and the completion date, so the
    // follow-up's base cannot be mistaken for it.
    const core::EventRecord ev
        = app.store().add_event(site, u"E03"_s, day("2026-03-05"), TODAY, u"3공구 옹벽"_s, event_work);
    app.refresh();
    app.tree()->setCurrentItem(row_of_key(u"ev:"_s + ev.id));

    ask::TestScript script;
    script.answer(Kind::YesNo, Answer::Yes, duties::NEXT_TITLE)
        .answer(Kind::Info, Answer::Ok, duties::REGISTERED_TITLE);
    QString follow_default;
    ModalDriver driver;
    // The completion date is one day after TODAY, which tells a default taken from the completion
    // apart from one taken from the clock.
    driver.then(u"ask_date_dialog"_s, fill_date(u"2026-03-10"_s, u"공문 제7호"_s))
        .then(u"ask_date_dialog"_s, [&follow_default](QDialog* dlg) {
            QCOMPARE(dlg->windowTitle(), duties::NEXT_TITLE);
            QCOMPARE(dlg->findChild<QLabel*>(u"ask_label"_s)->text(),
                     u"설계변경 결과 통보\n\n'검토 완료일'을(를) 입력하세요."_s);
            follow_default = qobject_cast<AskDateDialog*>(dlg)->date_field()->text();
            // Confirmed unchanged, so the default itself becomes the base of the follow-up.
            QTest::mouseClick(dlg->findChild<QPushButton*>(u"ok_button"_s), Qt::LeftButton);
        });
    _complete(app);

    QCOMPARE(follow_default, u"2026-03-10"_s); // the completion date
    const core::DoneRecord* rec = site.done.find(u"ev:"_s + ev.id);
    QVERIFY(rec);
    QCOMPARE(rec->date, u"2026-03-10"_s);
    QCOMPARE(rec->memo, u"공문 제7호"_s);
    // The follow-up and its companion, with the event's memo and work.
    QCOMPARE(site.events.size(), std::size_t(3));
    // Entry 0 is the completed E03, which stays in the list of events; entries 1 and 2 are the new
    // ones.
    for (std::size_t i = 1; i < 3; ++i) {
        QCOMPARE(site.events[i].base, std::optional<QDate>(day("2026-03-10")));
        QCOMPARE(site.events[i].memo, u"3공구 옹벽"_s);
        QCOMPARE(site.events[i].work, event_work);
    }
    QCOMPARE(site.events[1].task_id, u"E04"_s);
    // E02 comes in as the companion of E04; E03 names no companion of its own.
    QCOMPARE(site.events[2].task_id, u"E02"_s);
    QCOMPARE(script.seen()[0].text, duties::next_question(*app.catalog_index().value(u"E04"_s)));
    // Both dates count from the follow-up's base, 10 March, and not from today: plus 7 days is the
    // 17th, plus 3 days the 13th.
    QCOMPARE(
        script.seen()[1].text,
        u"등록했습니다.\n설계변경 결과 통보\n기한: 2026-03-17(화) (7일 이내)\n\n함께 등록: 착수 보고 사본 송부\n기한: "
        u"2026-03-13(금) (3일 이내)"_s);
    // Saved, and the list no longer shows the completed event.
    core::Store reread(data_file_);
    // Read by a second Store from disk, so this shows what was saved and not just what the App
    // holds.
    QCOMPARE(reread.current_site()->events.size(), std::size_t(3));
    QVERIFY(!row_of_key(u"ev:"_s + ev.id));
}

void TestUiDuties::complete_follow_up_declined()
{
    App& app = make_app(site_with());
    // S11 names E04 as its next duty, which is what triggers the question.
    app.tree()->setCurrentItem(row_of_key(u"S11"_s));
    ask::TestScript script;
    script.answer(Kind::YesNo, Answer::No, duties::NEXT_TITLE);
    ModalDriver driver;
    driver.then(u"ask_date_dialog"_s, fill_date(u"2026-03-09"_s));
    _complete(app);
    // "No" declines the follow-up only; the completion itself stands.
    QVERIFY(app.site()->done.find(u"S11"_s));
    QVERIFY(app.site()->events.empty());

    // A duty without a follow-up asks nothing after the date.
    app.tree()->setCurrentItem(row_of_key(u"S12"_s));
    driver.then(u"ask_date_dialog"_s, fill_date(u"2026-03-09"_s));
    _complete(app);
    QVERIFY(app.site()->done.find(u"S12"_s));
    // Still the one question from S11, so S12 raised none.
    QCOMPARE(script.seen().size(), std::size_t(1));
}

void TestUiDuties::complete_follow_up_without_date()
{
    App& app = make_app(site_with());
    // E06 leads to M01, whose rule is "monthly" and whose base name is empty. No due date can be
    // counted from a base for it.
    const core::EventRecord ev = app.store().add_event(*app.site(), u"E06"_s, day("2026-03-03"), TODAY);
    app.refresh();
    app.tree()->setCurrentItem(row_of_key(u"ev:"_s + ev.id));
    ask::TestScript script;
    script.answer(Kind::YesNo, Answer::Yes, duties::NEXT_TITLE)
        .answer(Kind::Info, Answer::Ok, duties::REGISTERED_TITLE);
    ModalDriver driver;
    // The first date completes E06, the second is the base of the follow-up. The base is asked for
    // even though the rule yields no date from it.
    driver.then(u"ask_date_dialog"_s, fill_date(u"2026-03-09"_s))
        .then(u"ask_date_dialog"_s, fill_date(u"2026-03-09"_s));
    _complete(app);
    QCOMPARE(script.seen()[1].text, u"등록했습니다.\n월간 보고\n기한: 기한 계산 불가 (매월 말)"_s);
}

void TestUiDuties::complete_save_failure_keeps_the_duty()
{
    App& app = make_app(site_with());
    // A full copy, so the comparison after the failed save covers the whole site and not just its
    // completions.
    const core::Site before = *app.site();
    const QByteArray file = support::read_file(data_file_);
    // A directory now occupies the name the save uses for its temporary file, so that file cannot
    // be written.
    QVERIFY(QDir().mkdir(data_file_ + u".tmp"_s)); // the save fails for real
    app.tree()->setCurrentItem(row_of_key(u"S11"_s));
    ask::TestScript script;
    script.answer(Kind::Error, Answer::Ok, SAVE_FAILED); // no follow-up question after it
    ModalDriver driver;
    driver.then(u"ask_date_dialog"_s, fill_date(u"2026-03-09"_s));
    _complete(app);
    // Zero pending answers means the error really was shown.
    QCOMPARE(script.pending(), 0);
    QCOMPARE(*app.site(), before);
    QCOMPARE(support::read_file(data_file_), file);
    QVERIFY(row_of_key(u"S11"_s));

    // The next save that works writes this completion only.
    QVERIFY(QDir().rmdir(data_file_ + u".tmp"_s));
    // S12 has no follow-up, so this completion needs no further scripted answer.
    app.tree()->setCurrentItem(row_of_key(u"S12"_s));
    driver.then(u"ask_date_dialog"_s, fill_date(u"2026-03-09"_s));
    _complete(app);
    core::Store reread(data_file_);
    // Had the failed completion stayed in memory, this later save would have carried S11 to disk.
    QVERIFY(!reread.current_site()->done.find(u"S11"_s));
    QVERIFY(reread.current_site()->done.find(u"S12"_s));
}

void TestUiDuties::register_with_companions_saves_once_or_not_at_all()
{
    App& app = make_app(site_with({work(u"a1"_s, u"본관동"_s)}));
    const QByteArray file = support::read_file(data_file_);
    QVERIFY(QDir().mkdir(data_file_ + u".tmp"_s));
    {
        // The block ends this script's life before the second one is created for the successful
        // attempt.
        ask::TestScript script;
        script.answer(Kind::Error, Answer::Ok, SAVE_FAILED); // and no "등록 완료"
        bool still_open = false;
        register_e01(app, [&still_open](EventDialog* ev) {
            // Not written: the window is still open with the duty chosen.
            still_open = ev->isVisible() && ev->tree()->currentItem() == ev->row_of(u"E01"_s) && !ev->choice();
            if (ev->isVisible()) {
                // The window is modal: unless it is closed here, _add_event would not return.
                QTest::mouseClick(ev->findChild<QPushButton*>(u"close_button"_s), Qt::LeftButton);
            }
        });
        QVERIFY(still_open);
        QCOMPARE(script.pending(), 0);
        QCOMPARE(script.seen().size(), std::size_t(1));
    }
    QVERIFY(app.site()->events.empty());
    QCOMPARE(support::read_file(data_file_), file);

    QVERIFY(QDir().rmdir(data_file_ + u".tmp"_s));
    ask::TestScript script;
    script.answer(Kind::Info, Answer::Ok, duties::REGISTERED_TITLE);
    // No `after` is needed this time, as the window closes by itself once the registration is
    // saved.
    register_e01(app);
    QCOMPARE(app.site()->events.size(), std::size_t(2));
    // One save: the backup is the file from before the event and its companion.
    QCOMPARE(support::read_file(data_file_ + u".bak"_s), file);
}

void TestUiDuties::register_single_work()
{
    App& app = make_app(site_with({work(u"a1"_s, u"본관동"_s)}));
    ask::TestScript script;
    script.answer(Kind::Info, Answer::Ok, duties::REGISTERED_TITLE);
    ModalDriver driver;
    driver
        .then(u"event_dialog"_s,
              [](QDialog* dlg) {
                  auto* ev = qobject_cast<EventDialog*>(dlg);
                  QCOMPARE(ev->windowTitle(), duties::EVENT_TITLE);
                  QVERIFY(!ev->picker());
                  ev->tree()->setCurrentItem(ev->row_of(u"E01"_s));
                  QTest::mouseClick(dlg->findChild<QPushButton*>(u"register_button"_s), Qt::LeftButton);
              })
        .then(u"ask_date_dialog"_s, [](QDialog* dlg) {
            QCOMPARE(dlg->windowTitle(), duties::BASE_TITLE);
            QCOMPARE(dlg->findChild<QLabel*>(u"ask_label"_s)->text(),
                     u"공사 착수 보고\n\n'착수일'을(를) 입력하세요."_s);
            // The checks come first because fill_date's handler confirms and so closes the dialog.
            // It is called directly here, as an ordinary function.
            fill_date(u"2026-03-09"_s, u"1공구"_s)(dlg);
        });
    _add_event(app);

    const core::Site& site = *app.site();
    QCOMPARE(site.events.size(), std::size_t(2)); // X99 is not in the catalogue
    QCOMPARE(site.events[0].task_id, u"E01"_s);
    QCOMPARE(site.events[1].task_id, u"E02"_s);
    for (const core::EventRecord& e : site.events) {
        QCOMPARE(e.memo, u"1공구"_s);
        // On a site with one work, the event is stored without naming that work.
        QVERIFY(e.work.isEmpty());
    }
    // The pattern ends at the opening quote, so even an empty string value would match. The
    // records must not carry a text there at all.
    QVERIFY(!support::read_file(data_file_).contains("\"work\": \""));
    // The expected text comes from the same function that builds messages elsewhere; messages()
    // pins its wording with literals. TODAY fits as the base because 9 March was entered.
    QCOMPARE(
        script.seen()[0].text,
        duties::registered_message({app.catalog_index().value(u"E01"_s), app.catalog_index().value(u"E02"_s)}, TODAY));
    QVERIFY(row_of_key(u"ev:"_s + site.events[0].id)); // refreshed
}

void TestUiDuties::register_multi_work_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("work_id");
    QTest::newRow("second work") << 1 << u"b2"_s;
    // Index 2 is the entry after the two works, and its event is stored with an empty work.
    QTest::newRow("whole site") << 2 << QString();
}

void TestUiDuties::register_multi_work()
{
    QFETCH(int, index);
    QFETCH(QString, work_id);
    App& app = make_app(site_with({work(u"a1"_s, u"본관동"_s), work(u"b2"_s, u"부속동"_s)}));
    ask::TestScript script;
    script.answer(Kind::Info, Answer::Ok, duties::REGISTERED_TITLE);
    ModalDriver driver;
    driver
        .then(u"event_dialog"_s,
              [index](QDialog* dlg) {
                  auto* ev = qobject_cast<EventDialog*>(dlg);
                  QVERIFY(ev->picker());
                  // Nothing is chosen in advance here, so the user has to pick a work.
                  QCOMPARE(ev->picker()->combo()->currentIndex(), -1);
                  ev->picker()->combo()->setCurrentIndex(index);
                  const QPoint at = ev->tree()->visualItemRect(ev->row_of(u"E07"_s)).center();
                  // A row scrolled out of view would not receive the mouse events sent to this
                  // point.
                  QVERIFY(ev->tree()->viewport()->rect().contains(at));
                  // The press selects the row; the double click registers it.
                  QTest::mousePress(ev->tree()->viewport(), Qt::LeftButton, {}, at);
                  QTest::mouseRelease(ev->tree()->viewport(), Qt::LeftButton, {}, at);
                  QTest::mouseDClick(ev->tree()->viewport(), Qt::LeftButton, {}, at);
              })
        .then(u"ask_date_dialog"_s, fill_date(u"2026-03-06"_s));
    _add_event(app);
    const core::Site& site = *app.site();
    // E07 has no companions, so it adds a single event.
    QCOMPARE(site.events.size(), std::size_t(1));
    QCOMPARE(site.events[0].task_id, u"E07"_s);
    QCOMPARE(site.events[0].work, work_id);
    QCOMPARE(site.events[0].base, std::optional<QDate>(day("2026-03-06")));
}

void TestUiDuties::register_refusals_and_back_to_list()
{
    App& app = make_app(site_with({work(u"a1"_s, u"본관동"_s), work(u"b2"_s, u"부속동"_s)}));
    ask::TestScript script;
    // One notice for each refusal below: nothing selected, a stage row, and no work chosen.
    script.answer(Kind::Info, Answer::Ok, duties::NOTICE_TITLE)
        .answer(Kind::Info, Answer::Ok, duties::NOTICE_TITLE)
        .answer(Kind::Info, Answer::Ok, duties::NOTICE_TITLE);
    bool still_open = false;
    ModalDriver driver;
    driver
        .then(u"event_dialog"_s,
              [&still_open](QDialog* dlg) {
                  auto* ev = qobject_cast<EventDialog*>(dlg);
                  ev->tree()->clearSelection();
                  ev->register_selected(); // nothing selected
                  ev->tree()->setCurrentItem(ev->tree()->topLevelItem(0));
                  ev->register_selected(); // a stage row
                  ev->tree()->setCurrentItem(ev->row_of(u"E01"_s));
                  ev->register_selected(); // no work chosen
                  // With a work chosen, the same call gets past the last refusal and opens the
                  // date dialog.
                  ev->picker()->combo()->setCurrentIndex(0);
                  ev->register_selected(); // the date dialog, cancelled
                  still_open = dlg->isVisible();
                  QTest::mouseClick(dlg->findChild<QPushButton*>(u"close_button"_s), Qt::LeftButton);
              })
        .then(u"ask_date_dialog"_s, press("cancel_button"));
    _add_event(app);
    QVERIFY(still_open);
    // Cancelling the date dialog adds no message of its own.
    QCOMPARE(script.seen().size(), std::size_t(3));
    QCOMPARE(script.seen()[0].text, duties::PICK_DUTY);
    QCOMPARE(script.seen()[1].text, duties::PICK_DUTY);
    QCOMPARE(script.seen()[2].text, duties::PICK_WORK);
    QVERIFY(app.site()->events.empty());
}

void TestUiDuties::register_lists_by_stage_and_pps()
{
    for (const bool pps : {false, true}) {
        // Assigning app_ anew destroys the App of the previous pass. init() does not run between
        // the two passes, so both use the same data file.
        App& app = make_app(site_with({}, pps));
        QStringList groups;
        QStringList first_group;
        bool has_pps = false;
        ModalDriver driver;
        // Capturing by reference is fine here: _add_event returns only after the dialog has
        // closed, while the locals are still alive.
        driver.then(u"event_dialog"_s, [&](QDialog* dlg) {
            auto* ev = qobject_cast<EventDialog*>(dlg);
            QTreeWidget* tree = ev->tree();
            QCOMPARE(tree->headerItem()->text(0), u"업무"_s);
            QCOMPARE(tree->headerItem()->text(2), u"기한"_s);
            for (int i = 0; i < tree->topLevelItemCount(); ++i) {
                groups << tree->topLevelItem(i)->text(0);
                QVERIFY(tree->topLevelItem(i)->isExpanded());
            }
            // S11 and S12 belong to the same stage, but their type is 착공기준, and the expected list
            // leaves them out.
            for (int i = 0; i < tree->topLevelItem(0)->childCount(); ++i) {
                first_group << tree->topLevelItem(0)->child(i)->text(0);
            }
            has_pps = ev->row_of(u"E05"_s) != nullptr;
            dlg->reject();
        });
        _add_event(app);
        // The groups are the same in both passes, since E03 and E04 keep 시공 present even when the
        // PPS-only E05 is left out.
        QCOMPARE(groups, QStringList({u"착공"_s, u"시공"_s, u"준공"_s}));
        // E07 comes after the 시공 rows in the file but joins the 착공 group.
        QCOMPARE(first_group, QStringList({u"공사 착수 보고"_s, u"착수 보고 사본 송부"_s, u"착공 도면 검토"_s}));
        QCOMPARE(has_pps, pps);
    }
}

void TestUiDuties::register_without_site()
{
    // Built without make_app, so the store has no site: init() made sure that the data file does
    // not exist.
    app_ = std::make_unique<App>(nullptr, data_file_, catalog_file_);
    ask::TestScript script;
    script.answer(Kind::Info, Answer::Ok, duties::NOTICE_TITLE);
    // No ModalDriver is set up, because the call has to return after the notice without opening
    // the registration window.
    _add_event(*app_);
    QCOMPARE(script.seen()[0].text, duties::NO_SITE);
}

// QTEST_MAIN supplies main() with the application object the widgets need. The .moc include has to
// follow, because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestUiDuties)
#include "test_ui_duties.moc"
