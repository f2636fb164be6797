// The progress screens through their widgets, over a real App, Store and settings file:
// - the daily popup: which works it offers (59 and 61 days after completion), when it stays away
//   (switch on, every work entered today) and when force opens it anyway; pre-filled values;
//   validation that refuses every row; a row with only the actual; the judgement labels and
//   colours; "다시 저장", "⚠ 부진공정 절차 보기", and the switch written by "닫기" only;
// - the progress view: the month table (cells, colours, bold current month), the info line, the
//   default selection, the S-curve beside it (lagging months, this month, following a save), a
//   work without dates, switching works; the edit line (month-end key that
//   waits for the month's end, clearing a month, bad numbers); the paste dialog's cases; the
//   procedure panel and its basis window; registering E20/E60/E61 with their companions;
//   "✏ 오늘 공정률 입력";
// - a popup save, a month save, a paste and the procedure registration whose save fails: "저장
//   실패" alone, memory, file and table as before.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>
#include <QtCharts/QAbstractSeries>

#include "core/calendar/dates.h"
#include "core/base/paths.h"
#include "core/progress/progress.h"
#include "core/base/settings.h"
#include "core/site/store.h"
#include "support/modal_driver.h"
#include "ui/main/app.h"
#include "ui/common/ask_script.h"
#include "ui/duties/basis_window.h"
#include "ui/common/clock.h"
#include "ui/duties/duty_dialogs.h"
#include "ui/progress/daily_popup.h"
#include "ui/progress/paste_dialog.h"
#include "ui/progress/progress_texts.h"
#include "ui/progress/progress_view.h"
#include "ui/progress/scurve_chart.h"
#include "support/files.h"
#include "ui/common/saving.h"
#include "support/records.h"

using namespace ui;
using namespace Qt::StringLiterals;
using ask::Answer;
using ask::Kind;
using core::Json;
namespace prog = core::progress;

// Whole JSON values, with both sides in the failure message.
#define COMPARE_JSON(actual, expected)                                                                                 \
    do {                                                                                                               \
        const Json a_ = (actual);                                                                                      \
        const Json e_ = (expected);                                                                                    \
        QVERIFY2(a_ == e_, (a_.dump() + " != " + e_.dump()).c_str());                                                  \
    } while (false)

using support::day;

namespace {

// clang-format off
const char* CATALOG =
    "id,유형,단계,업무,기준,규칙,기한표시,담당,근거,다음,함께,조달청\n"
    "E20,본공사,공정,부진공정 만회대책 지시,판정일,ev+7,7일 이내,감리원,지침 §94⑨,,E21,\n"
    "E21,본공사,공정,만회대책 발주청 보고,판정일,ev+14,14일 이내,감리원,지침 §94⑪,,,\n"
    "E60,본공사,공정,기술지원기술인 참여 공정회의,판정일,ev+10,10일 이내,감리원,지침 §94⑩,,,\n"
    "E61,본공사,공정,지연 해소 시공계획서 제출 요구,판정일,ev+0,즉시,감리원,공사계약일반조건 §47의3,,X99,\n";
// clang-format on

// A site of one work, January to October 2026 (ten months).
core::Site one_work_site(const char* progress_json = "{}")
{
    core::Site s;
    s.name = u"한결초교"_s;
    s.company = u"한결건설"_s;
    s.start = day("2026-01-01");
    s.end = day("2026-10-31");
    s.created = day("2026-01-01");
    s.progress = Json::object();
    (*s.progress)[""] = Json::parse(progress_json);
    return s;
}

core::Work work(const QString& id, const QString& name, const char* start, const char* end)
{
    core::Work w;
    w.id = id;
    w.name = name;
    w.company = name + u"건설"_s;
    w.start = start ? std::optional<QDate>(day(start)) : std::nullopt;
    w.end = end ? std::optional<QDate>(day(end)) : std::nullopt;
    return w;
}

// The stored entries of a work as the data file holds them.
Json stored(const QString& data_file, const QString& work_id = {})
{
    core::Store s(data_file);
    return prog::work_data(std::as_const(*s.current_site()), work_id);
}

} // namespace

class TestUiProgress : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void popup_offers_running_works_data();
    void popup_offers_running_works();
    void popup_stays_away();
    void popup_prefill();
    void popup_refuses_every_row_data();
    void popup_refuses_every_row();
    void popup_row_with_one_value();
    void popup_enter_saves_once();
    void popup_judgements();
    void popup_save_reaches_an_open_view();
    void popup_keeps_its_site();
    void popup_switch_written_by_close_only();

    void view_needs_site();
    void view_table();
    void view_without_period();
    void view_switches_work();
    void view_edit_line();
    void view_edit_line_refusal();
    void view_paste_data();
    void view_paste();
    void view_procedure_and_registration();
    void view_today_input();

    void failed_saves_change_nothing_data();
    void failed_saves_change_nothing();

private:
    App& make_app(const core::Site& site);
    bool popup_off() const;

    QTemporaryDir dir_;
    int runs_ = 0;
    QString data_file_;
    QString catalog_file_;
    std::unique_ptr<App> app_;
};

void TestUiProgress::initTestCase()
{
    QVERIFY(dir_.isValid());
    qputenv("LOCALAPPDATA", dir_.filePath(u"local"_s).toUtf8());
    core::paths::init(QCoreApplication::applicationDirPath());
    catalog_file_ = dir_.filePath(u"업무목록.csv"_s);
    QVERIFY(support::write_file(catalog_file_, CATALOG));
}

void TestUiProgress::init()
{
    data_file_ = dir_.filePath(QStringLiteral("현장데이터-%1.json").arg(++runs_));
    QFile::remove(core::Settings().path());
    clock::set_today(day("2026-03-16"));
}

void TestUiProgress::cleanup()
{
    app_.reset();
}

App& TestUiProgress::make_app(const core::Site& site)
{
    app_ = std::make_unique<App>(nullptr, data_file_, catalog_file_);
    app_->store().upsert_site(site, clock::today());
    app_->refresh();
    return *app_;
}

bool TestUiProgress::popup_off() const
{
    return core::Settings().progress_popup_off();
}

void TestUiProgress::popup_offers_running_works_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QStringList>("offered");
    // 본관동 ends 2026-03-31, 부속동 2026-12-31.
    // clang-format off
    QTest::newRow("59 days after 본관동's end") << day("2026-05-29") << QStringList{u"본관동 (본관동건설)"_s, u"부속동 (부속동건설)"_s};
    QTest::newRow("61 days after 본관동's end") << day("2026-05-31") << QStringList{u"부속동 (부속동건설)"_s};
    QTest::newRow("before every start")         << day("2025-12-31") << QStringList{};
    // clang-format on
}

void TestUiProgress::popup_offers_running_works()
{
    QFETCH(QDate, today);
    QFETCH(QStringList, offered);
    clock::set_today(today);
    core::Site s = one_work_site();
    s.works = {work(u"a1"_s, u"본관동"_s, "2026-01-01", "2026-03-31"),
               work(u"b2"_s, u"부속동"_s, "2026-02-01", "2026-12-31")};
    App& app = make_app(s);
    DailyProgressPopup* popup = _daily_progress_popup(app);
    if (offered.isEmpty()) {
        QVERIFY(!popup);
        return;
    }
    QVERIFY(popup);
    QCOMPARE(popup->windowTitle(), u"📈 오늘 공정률 입력 — "_s + core::dates::fmt(today));
    QStringList names;
    for (const DailyProgressPopup::Row& r : popup->rows()) {
        names << prog::popup_row_label(r.work, s);
    }
    QCOMPARE(names, offered);
    QVERIFY(!popup->isModal());
}

void TestUiProgress::popup_stays_away()
{
    App& app = make_app(one_work_site(R"({"2026-03-16": {"actual": 20.0}})"));
    // Every active work has today's entry: only force opens it.
    QVERIFY(!_daily_progress_popup(app));
    QVERIFY(_daily_progress_popup(app, true));

    data_file_ += u".2"_s;
    App& fresh = make_app(one_work_site());
    core::Settings().save_setting(QString::fromUtf8(core::Settings::PROGRESS_POPUP_OFF), true);
    QVERIFY(!_daily_progress_popup(fresh));
    DailyProgressPopup* forced = _daily_progress_popup(fresh, true);
    QVERIFY(forced);
    QVERIFY(forced->switch_box()->isChecked());

    app_ = std::make_unique<App>(nullptr, dir_.filePath(u"empty.json"_s), catalog_file_);
    QVERIFY(!_daily_progress_popup(*app_, true));
}

void TestUiProgress::popup_prefill()
{
    core::Site s = one_work_site();
    s.works = {work(u"a1"_s, u"본관동"_s, "2026-01-01", "2026-10-31"),
               work(u"b2"_s, u"부속동"_s, "2026-01-01", "2026-10-31")};
    (*s.progress)["a1"] = Json::parse(R"({"2026-03-10": {"plan": 35.0, "actual": 0.0}, "2026-03-31": {"plan": 50.0}})");
    (*s.progress)["b2"] = Json::parse(R"({"2026-03-16": {"plan": 12.5, "actual": 11}, "2026-03-01": {"actual": 9}})");
    App& app = make_app(s);
    DailyProgressPopup* popup = _daily_progress_popup(app);
    QVERIFY(popup);
    const auto& rows = popup->rows();
    QCOMPARE(rows.size(), std::size_t(2));
    // 본관동: no entry today; the plan of the latest entry up to today, its actual as the hint.
    QCOMPARE(rows[0].plan->text(), u"35.0"_s);
    QCOMPARE(rows[0].actual->text(), QString());
    QCOMPARE(rows[0].last->text(), u"지난 입력 실적 0.0%"_s);
    // 부속동: today's stored values.
    QCOMPARE(rows[1].plan->text(), u"12.5"_s);
    QCOMPARE(rows[1].actual->text(), u"11"_s);
    QCOMPARE(popup->focusWidget(), rows[0].actual);
    QCOMPARE(popup->save_button()->text(), u"저장"_s);
    QVERIFY(popup->procedure_button()->isHidden());
}

void TestUiProgress::popup_refuses_every_row_data()
{
    QTest::addColumn<QString>("bad");
    QTest::addColumn<QString>("message");
    QTest::newRow("above 100") << u"101"_s << prog::RANGE_MSG;
    QTest::newRow("not a number") << u"3O%"_s << prog::NOT_A_NUMBER_MSG.arg(u"3O"_s);
}

void TestUiProgress::popup_refuses_every_row()
{
    QFETCH(QString, bad);
    QFETCH(QString, message);
    core::Site s = one_work_site();
    s.works = {work(u"a1"_s, u"본관동"_s, "2026-01-01", "2026-10-31"),
               work(u"b2"_s, u"부속동"_s, "2026-01-01", "2026-10-31")};
    App& app = make_app(s);
    const QByteArray before = support::read_file(data_file_);
    DailyProgressPopup* popup = _daily_progress_popup(app);
    popup->rows()[0].plan->setText(u"35.5%"_s);
    popup->rows()[0].actual->setText(u"30"_s);
    popup->rows()[1].actual->setText(bad);
    ask::TestScript script;
    script.answer(Kind::Error, Answer::Ok, progress_ui::INPUT_CHECK);
    popup->save();
    QCOMPARE(script.seen()[0].text, message);
    QCOMPARE(support::read_file(data_file_), before);
    QCOMPARE(popup->save_button()->text(), u"저장"_s);
    QVERIFY(popup->rows()[0].verdict->text().isEmpty());

    popup->rows()[1].actual->clear();
    popup->save();
    COMPARE_JSON(stored(data_file_, u"a1"_s)["2026-03-16"], Json::parse(R"({"plan": 35.5, "actual": 30.0})"));
    QVERIFY(stored(data_file_, u"b2"_s).empty());
}

void TestUiProgress::popup_row_with_one_value()
{
    App& app = make_app(one_work_site(R"({"2026-03-16": {"plan": 30.0, "actual": 28.0, "by": "kim"}})"));
    DailyProgressPopup* popup = _daily_progress_popup(app, true);
    popup->rows()[0].plan->clear();
    popup->rows()[0].actual->setText(u" 29 % "_s);
    popup->save();
    COMPARE_JSON(stored(data_file_)["2026-03-16"], Json::parse(R"({"actual": 29.0, "by": "kim"})"));
    QCOMPARE(popup->rows()[0].verdict->text(), prog::PARTIAL_SAVED);
    QVERIFY(popup->rows()[0].verdict->styleSheet().contains(u"#666"_s));

    // Both fields emptied: today's entry goes, the label stays as it was.
    popup->rows()[0].actual->clear();
    popup->save();
    QVERIFY(!stored(data_file_).contains("2026-03-16"));
    QCOMPARE(popup->rows()[0].verdict->text(), prog::PARTIAL_SAVED);
}

void TestUiProgress::popup_enter_saves_once()
{
    // Enter in an entry is the same as one press of "저장": one refusal, not two.
    App& app = make_app(one_work_site());
    DailyProgressPopup* popup = _daily_progress_popup(app);
    QVERIFY(popup);
    popup->rows()[0].actual->setText(u"abc"_s);
    ask::TestScript script;
    script.answer(Kind::Error, Answer::Ok, progress_ui::INPUT_CHECK);
    QTest::keyClick(popup->rows()[0].actual, Qt::Key_Return);
    QCOMPARE(script.seen().size(), std::size_t(1));
    QCOMPARE(script.seen()[0].text, prog::NOT_A_NUMBER_MSG.arg(u"abc"_s));

    popup->rows()[0].plan->setText(u"30"_s);
    popup->rows()[0].actual->setText(u"30"_s);
    QTest::keyClick(popup->rows()[0].plan, Qt::Key_Enter);
    COMPARE_JSON(stored(data_file_)["2026-03-16"], Json::parse(R"({"plan": 30.0, "actual": 30.0})"));
    QCOMPARE(popup->save_button()->text(), u"다시 저장"_s);
}

void TestUiProgress::popup_judgements()
{
    core::Site s = one_work_site(R"({"2026-02-28": {"plan": 20.0, "actual": 20.0}})");
    s.works = {work(u"a1"_s, u"본관동"_s, "2026-01-01", "2026-10-31"),
               work(u"b2"_s, u"부속동"_s, "2026-01-01", "2026-10-31"),
               work(u"c3"_s, u"별관"_s, "2026-01-01", "2026-10-31")};
    (*s.progress)["a1"] = (*s.progress)[""];
    (*s.progress)["b2"] = (*s.progress)[""];
    (*s.progress)["c3"] = (*s.progress)[""];
    App& app = make_app(s);
    DailyProgressPopup* popup = _daily_progress_popup(app);
    const auto& rows = popup->rows();
    rows[0].plan->setText(u"30"_s); // cumulative 93.3 %: lagging
    rows[0].actual->setText(u"28"_s);
    rows[1].plan->setText(u"30"_s); // monthly 90 % in the running month: a caution
    rows[1].actual->setText(u"29"_s);
    rows[2].plan->setText(u"30"_s);
    rows[2].actual->setText(u"30"_s);
    popup->switch_box()->setChecked(true);
    popup->save();

    QCOMPARE(rows[0].verdict->text(), u"⚠ 부진 — 누계 실적이 계획의 93.3%"_s);
    QVERIFY(rows[0].verdict->styleSheet().contains(u"#c62828"_s));
    QCOMPARE(rows[1].verdict->text(), u"△ 주의 — 이번 달 실적이 계획의 90% (월말에 확정)"_s);
    QVERIFY(rows[1].verdict->styleSheet().contains(u"#b26a00"_s));
    QCOMPARE(rows[2].verdict->text(), u"✔ 정상 (누계 달성률 100.0%)"_s);
    QVERIFY(rows[2].verdict->styleSheet().contains(u"#1b5e20"_s));
    QCOMPARE(popup->save_button()->text(), u"다시 저장"_s);
    QVERIFY(!popup->procedure_button()->isHidden());
    QVERIFY(popup_off()); // "저장" writes the switch too
    QVERIFY(popup->isVisible());

    // "⚠ 부진공정 절차 보기" closes the popup and opens the view.
    QPointer<DailyProgressPopup> guard(popup);
    QTest::mouseClick(popup->procedure_button(), Qt::LeftButton);
    QTRY_VERIFY(!guard);
    auto* view = app.findChild<ProgressView*>();
    QVERIFY(view);
    QVERIFY(view->isVisible());
}

void TestUiProgress::popup_save_reaches_an_open_view()
{
    // The start-up popup is not modal: the view may be open beside it. What the popup saves and
    // judged lagging must be what the view shows when "⚠ 부진공정 절차 보기" brings it up.
    App& app = make_app(one_work_site(R"({"2026-02-28": {"plan": 20.0, "actual": 20.0}})"));
    DailyProgressPopup* popup = _daily_progress_popup(app);
    ProgressView* view = _progress_view(app);
    QCOMPARE(view->selected()->month, u"2026-02"_s);
    QVERIFY(!view->register_button()->isEnabled());

    popup->rows()[0].plan->setText(u"30"_s);
    popup->rows()[0].actual->setText(u"21"_s);
    popup->save();
    QTest::mouseClick(popup->procedure_button(), Qt::LeftButton);

    QCOMPARE(app.findChild<ProgressView*>(), view);
    QTreeWidgetItem* mar = view->table()->topLevelItem(2);
    QCOMPARE(mar->text(ProgressView::Plan), u"30.0"_s);
    QCOMPARE(mar->text(ProgressView::Actual), u"21.0"_s);
    QCOMPARE(view->selected()->month, u"2026-03"_s);
    QVERIFY(view->register_button()->isEnabled());
}

void TestUiProgress::popup_keeps_its_site()
{
    // The popup is not modal: the user may pick another site in the main window before judging
    // its rows. Its procedure, and the view's own "today" input, stay with the popup's site.
    App& app = make_app(one_work_site(R"({"2026-02-28": {"plan": 20.0, "actual": 20.0}})"));
    const QString first = app.site()->id;
    DailyProgressPopup* popup = _daily_progress_popup(app);
    QVERIFY(popup);
    core::Site other = one_work_site();
    other.name = u"한결중교"_s;
    other.works = {work(u"b1"_s, u"별관동"_s, "2026-01-01", "2026-10-31")};
    const QString second = app.store().upsert_site(other, clock::today())->id;
    app.refresh();
    QCOMPARE(app.site()->id, second);

    popup->rows()[0].plan->setText(u"30"_s);
    popup->rows()[0].actual->setText(u"21"_s);
    popup->save();
    QTest::mouseClick(popup->procedure_button(), Qt::LeftButton);
    auto* view = app.findChild<ProgressView*>();
    QVERIFY(view);
    QCOMPARE(view->site_id(), first);
    QCOMPARE(view->table()->topLevelItem(2)->text(ProgressView::Actual), u"21.0"_s);

    QTest::mouseClick(view->today_button(), Qt::LeftButton);
    auto* again = app.findChild<DailyProgressPopup*>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(again);
    QCOMPARE(again->rows().size(), size_t(1));
    QCOMPARE(again->rows()[0].work.id, QString());
    QCOMPARE(app.site()->id, second);
}

void TestUiProgress::popup_switch_written_by_close_only()
{
    App& app = make_app(one_work_site());
    DailyProgressPopup* popup = _daily_progress_popup(app);
    popup->switch_box()->setChecked(true);
    popup->close(); // the window's close box
    QVERIFY(!popup_off());

    popup = _daily_progress_popup(app);
    QVERIFY(!popup->switch_box()->isChecked());
    popup->switch_box()->setChecked(true);
    QTest::mouseClick(popup->findChild<QPushButton*>(u"close_button"_s), Qt::LeftButton);
    QVERIFY(popup_off());
    COMPARE_JSON(core::Settings().read()["공정률_팝업끔"], Json(true));
}

void TestUiProgress::view_needs_site()
{
    app_ = std::make_unique<App>(nullptr, data_file_, catalog_file_);
    ask::TestScript script;
    script.answer(Kind::Info, Answer::Ok, duties::NOTICE_TITLE);
    QVERIFY(!_progress_view(*app_));
    QCOMPARE(script.seen()[0].text, duties::NO_SITE);
}

void TestUiProgress::view_table()
{
    App& app = make_app(one_work_site(R"({"2026-01-31": {"plan": 10, "actual": 9},
                                          "2026-02-28": {"plan": 20, "actual": 19.5},
                                          "2026-03-10": {"plan": 30, "actual": 19}})"));
    ProgressView* view = _progress_view(app);
    QVERIFY(view);
    QCOMPARE(_progress_view(app), view); // a second request raises the open view
    QCOMPARE(view->windowTitle(), progress_ui::VIEW_TITLE);
    QVERIFY(!view->work_combo()); // one work: no choice
    QTreeWidget* t = view->table();
    QCOMPARE(t->topLevelItemCount(), 10);
    QCOMPARE(t->headerItem()->text(ProgressView::Verdict), u"판정"_s);

    QTreeWidgetItem* jan = t->topLevelItem(0);
    QCOMPARE(jan->text(ProgressView::Month), u"2026-01"_s);
    QCOMPARE(jan->text(ProgressView::Plan), u"10.0"_s);
    QCOMPARE(jan->text(ProgressView::CumRatio), u"90.0%"_s);
    QCOMPARE(jan->text(ProgressView::Gap), u"1.0"_s);
    QCOMPARE(jan->text(ProgressView::Verdict), u"⚠ 부진 — 누계 실적이 계획의 90.0% / 월간 실적이 계획의 90.0%"_s);
    QCOMPARE(jan->background(0).color(), QColor(u"#f8d7da"_s));
    QCOMPARE(jan->textAlignment(ProgressView::Plan) & Qt::AlignHorizontal_Mask, int(Qt::AlignHCenter));

    QTreeWidgetItem* feb = t->topLevelItem(1);
    QCOMPARE(feb->text(ProgressView::MonRatio), u"105.0%"_s);
    QCOMPARE(feb->text(ProgressView::Verdict), u"정상"_s);
    QCOMPARE(feb->background(0).color(), QColor(u"#eef7ee"_s));

    // March runs: lagging on its cumulative ratio, provisional monthly note, gap flag, bold.
    QTreeWidgetItem* mar = t->topLevelItem(2);
    QCOMPARE(mar->text(ProgressView::Month), u"2026-03 ◀이번달"_s);
    QVERIFY(mar->font(0).bold());
    QCOMPARE(mar->text(ProgressView::Verdict),
             u"⚠ 부진 — 누계 실적이 계획의 63.3% · 10%p 이상 지연 (이번 달 진행 중 — 월말 확정)"_s);

    QTreeWidgetItem* apr = t->topLevelItem(3);
    QCOMPARE(apr->text(ProgressView::Plan), QString());
    QCOMPARE(apr->background(0).style(), Qt::NoBrush);
    QVERIFY(!apr->font(0).bold());

    QCOMPARE(view->info_label()->text(), u"10개월 (2026-01 ~ 2026-10) · 실적 입력된 마지막 달: 2026-03 — ⚠ 부진"_s);
    // The last month with both rates is selected and shown in the edit line.
    QCOMPARE(view->selected()->month, u"2026-03"_s);
    QCOMPARE(view->month_label()->text(), u"2026-03"_s);
    QCOMPARE(view->plan_edit()->text(), u"30"_s);
    QCOMPARE(view->actual_edit()->text(), u"19"_s);
    QVERIFY(view->register_button()->isEnabled());
    QVERIFY(view->panel()->toPlainText().startsWith(u"⚠ 2026-03 부진공정 — 누계 실적이 계획의 63.3% (5% 이상 지연)"_s));

    // The basis button shows the schedule article and the contract condition.
    QTest::mouseClick(view->basis_button(), Qt::LeftButton);
    auto* basis = app.findChild<BasisWindow*>();
    QVERIFY(basis);
    QCOMPARE(basis->windowTitle(), u"근거 원문 — 지침 §94 / 공사계약일반조건 §47의3"_s);

    view->select_month(u"2026-02"_s);
    QVERIFY(!view->register_button()->isEnabled());
    QVERIFY(view->panel()->toPlainText().startsWith(u"✔ 2026-02 정상 — 누계 달성률 97.5%, 월간 달성률 105.0%"_s));

    // Beside it, the curve of the same months: January and March marked, this month drawn.
    SCurveChart* chart = view->chart();
    QVERIFY(chart);
    QCOMPARE(chart->curve().months.size(), 10);
    QCOMPARE(chart->curve().lagging, (std::vector<QPointF>{{0, 9}, {2, 19}}));
    QCOMPARE(chart->curve().current, 2);
    QStringList names;
    for (const QAbstractSeries* series : chart->chart()->series()) {
        names << series->name();
    }
    QCOMPARE(names,
             (QStringList{SCurveChart::CURRENT_NAME, SCurveChart::PLAN_NAME, SCurveChart::ACTUAL_NAME,
                          SCurveChart::LAG_NAME}));
    QVERIFY(chart->isVisible());
    QVERIFY(chart->geometry().bottom() <= view->height());
}

void TestUiProgress::view_without_period()
{
    core::Site s = one_work_site();
    s.works
        = {work(u"a1"_s, u"본관동"_s, "2026-01-01", "2026-10-31"), work(u"b2"_s, u"부속동"_s, "2026-02-01", nullptr)};
    s.end.reset(); // nothing to fall back to
    (*s.progress)["a1"] = Json::parse(R"({"2026-02-28": {"plan": 20, "actual": 10}})");
    App& app = make_app(s);
    ProgressView* view = _progress_view(app);
    QVERIFY(view->register_button()->isEnabled()); // 본관동's February lags
    view->work_combo()->setCurrentIndex(1);
    emit view->work_combo()->activated(1);
    QCOMPARE(view->table()->topLevelItemCount(), 0);
    QCOMPARE(view->info_label()->text(), prog::NO_PERIOD_INFO);
    QVERIFY(view->chart()->chart()->series().isEmpty());
    // No month of 부속동 is selected: the edit line, the panel and the register button do not
    // go on offering 본관동's February.
    QVERIFY(!view->selected());
    QVERIFY(!view->register_button()->isEnabled());
    QCOMPARE(view->month_label()->text(), QString());
    QCOMPARE(view->plan_edit()->text(), QString());
    QCOMPARE(view->panel()->toPlainText(), QString());
    // Pasting does nothing for it: no dialog opens.
    view->open_paste();

    // Opened on a site without a period: no month, so nothing to register either.
    data_file_ += u".2"_s;
    core::Site undated = one_work_site();
    undated.end.reset();
    ProgressView* bare = _progress_view(make_app(undated));
    QCOMPARE(bare->info_label()->text(), prog::NO_PERIOD_INFO);
    QVERIFY(!bare->selected());
    QVERIFY(!bare->register_button()->isEnabled());
}

void TestUiProgress::view_switches_work()
{
    core::Site s = one_work_site();
    s.works = {work(u"a1"_s, u"본관동"_s, "2026-01-01", "2026-10-31"),
               work(u"b2"_s, QString(), "2026-02-01", "2026-04-30")};
    (*s.progress)["b2"] = Json::parse(R"({"2026-02-28": {"plan": 50, "actual": 50}})");
    App& app = make_app(s);
    ProgressView* view = _progress_view(app);
    QComboBox* combo = view->work_combo();
    QVERIFY(combo);
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(0), u"본관동"_s);
    QCOMPARE(combo->itemText(1), u"한결초교"_s); // a work without a name shows the site's
    QCOMPARE(view->table()->topLevelItemCount(), 10);
    QCOMPARE(view->info_label()->text(), u"10개월 (2026-01 ~ 2026-10) · 실적 입력된 마지막 달: 아직 없음"_s);
    QCOMPARE(view->selected()->month, u"2026-03"_s); // the current month

    combo->setCurrentIndex(1);
    emit combo->activated(1);
    QCOMPARE(view->work().id, u"b2"_s);
    QCOMPARE(view->table()->topLevelItemCount(), 3);
    QCOMPARE(view->selected()->month, u"2026-02"_s);
}

void TestUiProgress::view_edit_line()
{
    clock::set_today(day("2026-04-20"));
    App& app = make_app(one_work_site(R"({"2026-04-10": {"plan": 40.0, "actual": 38.0}, "2026-04": {"plan": 1}})"));
    ProgressView* view = _progress_view(app);
    view->select_month(u"2026-04"_s);
    view->plan_edit()->setText(u"45"_s);
    view->actual_edit()->clear();
    QTest::keyClick(view->plan_edit(), Qt::Key_Return);
    Json data = stored(data_file_);
    QVERIFY(!data.contains("2026-04"));
    COMPARE_JSON(data["2026-04-30"], Json::parse(R"({"plan": 45.0})"));
    // The month-end plan waits for the month's end: the popup's plan of the 10th still counts.
    QCOMPARE(view->selected()->month, u"2026-04"_s);
    QCOMPARE(view->selected()->plan, std::optional<double>(40));
    QCOMPARE(view->chart()->curve().plan.front().back(), QPointF(3, 40));
    clock::set_today(day("2026-05-01"));
    view->redraw(u"2026-04"_s);
    QCOMPARE(view->selected()->plan, std::optional<double>(45));
    QCOMPARE(view->chart()->curve().plan.front().back(), QPointF(3, 45)); // the curve follows

    // Clearing both fields removes every key of the month.
    view->plan_edit()->clear();
    view->actual_edit()->clear();
    view->save_month();
    data = stored(data_file_);
    QVERIFY(!data.contains("2026-04-10"));
    QVERIFY(!data.contains("2026-04-30"));
    QCOMPARE(view->selected()->month, u"2026-04"_s);
}

void TestUiProgress::view_edit_line_refusal()
{
    App& app = make_app(one_work_site());
    ProgressView* view = _progress_view(app);
    const QByteArray before = support::read_file(data_file_);
    view->plan_edit()->setText(u"50"_s);
    view->actual_edit()->setText(u"120"_s);
    ask::TestScript script;
    script.answer(Kind::Error, Answer::Ok, progress_ui::INPUT_CHECK);
    QTest::keyClick(view->actual_edit(), Qt::Key_Return); // refused once, not once per handler
    QCOMPARE(script.seen().size(), std::size_t(1));
    QCOMPARE(script.seen()[0].text, prog::RANGE_MSG);
    QCOMPARE(support::read_file(data_file_), before);
    QCOMPARE(view->plan_edit()->text(), u"50"_s); // the input stays
}

void TestUiProgress::view_paste_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refusal");
    QStringList eleven;
    for (int i = 1; i <= 11; ++i) {
        eleven << QString::number(i * 9);
    }
    // clang-format off
    QTest::newRow("two values and a blank line") << u"5\n\n12.5 %"_s      << QString();
    QTest::newRow("eleven values")               << eleven.join(u'\n')   << prog::TOO_MANY_MSG.arg(10).arg(11);
    QTest::newRow("a month before the value")    << u"2026-01 35.2"_s    << prog::NOT_A_NUMBER_MSG.arg(u"2026-01 35.2"_s);
    // clang-format on
}

void TestUiProgress::view_paste()
{
    QFETCH(QString, text);
    QFETCH(QString, refusal);
    App& app = make_app(one_work_site(R"({"2026-02-28": {"actual": 8.0}, "2026-03-31": {"plan": 20.0}})"));
    ProgressView* view = _progress_view(app);
    QCOMPARE(view->selected()->month, u"2026-03"_s);
    const QByteArray before = support::read_file(data_file_);
    ask::TestScript script;
    if (!refusal.isEmpty()) {
        script.answer(Kind::Error, Answer::Ok, progress_ui::INPUT_CHECK);
    }
    bool stayed_open = false;
    ModalDriver driver;
    driver.then(u"paste_dialog"_s, [&](QDialog* dlg) {
        QCOMPARE(dlg->windowTitle(), progress_ui::PASTE_TITLE);
        auto* paste = qobject_cast<PasteDialog*>(dlg);
        paste->text_box()->setPlainText(text);
        QTest::mouseClick(dlg->findChild<QPushButton*>(u"put_button"_s), Qt::LeftButton);
        stayed_open = dlg->isVisible();
        if (stayed_open) {
            dlg->reject();
        }
    });
    view->open_paste();
    if (!refusal.isEmpty()) {
        QVERIFY(stayed_open);
        QCOMPARE(script.seen()[0].text, refusal);
        QCOMPARE(support::read_file(data_file_), before);
        return;
    }
    QVERIFY(!stayed_open);
    const Json data = stored(data_file_);
    COMPARE_JSON(data["2026-01-31"], Json::parse(R"({"plan": 5.0})"));
    COMPARE_JSON(data["2026-02-28"], Json::parse(R"({"actual": 8.0, "plan": 12.5})"));
    COMPARE_JSON(data["2026-03-31"], Json::parse(R"({"plan": 20.0})"));
    QCOMPARE(view->table()->topLevelItem(1)->text(ProgressView::Plan), u"12.5"_s);
    // Only a month save keeps its month: after a paste the last month with both rates is chosen.
    QCOMPARE(view->selected()->month, u"2026-02"_s);
}

void TestUiProgress::view_procedure_and_registration()
{
    // Two lagging months in a row, the second 11 points behind.
    core::Site s = one_work_site();
    s.works = {work(u"a1"_s, u"본관동"_s, "2026-01-01", "2026-10-31"),
               work(u"b2"_s, u"부속동"_s, "2026-01-01", "2026-10-31")};
    (*s.progress)["b2"]
        = Json::parse(R"({"2026-01-31": {"plan": 10, "actual": 8}, "2026-02-28": {"plan": 20, "actual": 9}})");
    App& app = make_app(s);
    ProgressView* view = _progress_view(app);
    view->work_combo()->setCurrentIndex(1);
    emit view->work_combo()->activated(1);
    QCOMPARE(view->selected()->month, u"2026-02"_s);
    const QString panel = view->panel()->toPlainText();
    QVERIFY(
        panel.contains(u" ④ "_s + prog::PROCEDURE()[3].text + u"  [지침 §94⑩]"_s)); // streak 2: no "next month" remark
    QVERIFY(panel.contains(u" ⑥ "_s + prog::PROCEDURE()[5].text + u"  [공사계약일반조건 §47의3]"_s));

    ask::TestScript script;
    script.answer(Kind::Info, Answer::Ok, duties::REGISTERED_TITLE);
    QTest::mouseClick(view->register_button(), Qt::LeftButton);

    const core::Site& site = *app.site();
    QStringList ids;
    for (const core::EventRecord& e : site.events) {
        ids << e.task_id;
        QCOMPARE(e.work, u"b2"_s);
        QCOMPARE(e.base, std::optional<QDate>(day("2026-03-16")));
        QCOMPARE(e.memo,
                 u"2026-02 공정 누계 실적이 계획의 45.0% (5% 이상 지연) · 월간 실적이 계획의 10.0% (10% 이상 지연)"_s);
    }
    QCOMPARE(ids, QStringList({u"E20"_s, u"E21"_s, u"E60"_s, u"E61"_s})); // X99 is not in the catalogue
    QCOMPARE(
        script.seen()[0].text,
        u"오늘 할 일에 등록했습니다:\n\n• 부진공정 만회대책 지시\n   기한: 2026-03-23(월) (7일 이내)\n• 만회대책 "
        u"발주청 "
        u"보고\n   기한: 2026-03-30(월) (14일 이내)\n• 기술지원기술인 참여 공정회의\n   기한: 2026-03-26(목) (10일 "
        u"이내)\n• 지연 해소 시공계획서 제출 요구\n   기한: 2026-03-16(월) (즉시)"_s);

    // January: lagging for the first month, no gap flag: E20 and its companion only.
    view->select_month(u"2026-01"_s);
    script.answer(Kind::Info, Answer::Ok, duties::REGISTERED_TITLE);
    view->register_procedure();
    QCOMPARE(site.events.size(), std::size_t(6));
    QCOMPARE(site.events[4].task_id, u"E20"_s);
    QCOMPARE(site.events[5].task_id, u"E21"_s);
}

void TestUiProgress::view_today_input()
{
    // No work in its active period: the view closes and nothing opens.
    clock::set_today(day("2027-03-01"));
    App& app = make_app(one_work_site());
    QPointer<ProgressView> view = _progress_view(app);
    QTest::mouseClick(view->today_button(), Qt::LeftButton);
    QTRY_VERIFY(!view);
    QVERIFY(!app.findChild<DailyProgressPopup*>());

    // With a running work the forced popup opens, even with today's entry and the switch on.
    clock::set_today(day("2026-03-16"));
    data_file_ += u".2"_s;
    App& running = make_app(one_work_site(R"({"2026-03-16": {"plan": 1.0, "actual": 1.0}})"));
    core::Settings().save_setting(QString::fromUtf8(core::Settings::PROGRESS_POPUP_OFF), true);
    view = _progress_view(running);
    QTest::mouseClick(view->today_button(), Qt::LeftButton);
    QTRY_VERIFY(!view);
    QVERIFY(running.findChild<DailyProgressPopup*>());
}

// How each window's save is driven with the site below, and what it shows afterwards.
using Drive = std::function<void(App&)>;
Q_DECLARE_METATYPE(Drive)

void TestUiProgress::failed_saves_change_nothing_data()
{
    QTest::addColumn<Drive>("drive");

    QTest::newRow("popup save") << Drive([](App& app) {
        DailyProgressPopup* popup = _daily_progress_popup(app, true);
        popup->rows()[0].plan->setText(u"30"_s);
        popup->rows()[0].actual->setText(u"20"_s);
        popup->save();
        QCOMPARE(popup->save_button()->text(), u"저장"_s);
        QVERIFY(popup->rows()[0].verdict->text().isEmpty());
    });
    QTest::newRow("month save") << Drive([](App& app) {
        ProgressView* view = _progress_view(app);
        view->select_month(u"2026-02"_s);
        view->plan_edit()->setText(u"25"_s);
        view->actual_edit()->setText(u"5"_s);
        view->save_month();
        QCOMPARE(view->table()->topLevelItem(1)->text(ProgressView::Plan), u"20.0"_s);
    });
    QTest::newRow("paste") << Drive([](App& app) {
        ProgressView* view = _progress_view(app);
        ModalDriver driver;
        driver.then(u"paste_dialog"_s, [](QDialog* dlg) {
            qobject_cast<PasteDialog*>(dlg)->text_box()->setPlainText(u"1\n2\n3"_s);
            QTest::mouseClick(dlg->findChild<QPushButton*>(u"put_button"_s), Qt::LeftButton);
        });
        view->open_paste();
        QCOMPARE(view->table()->topLevelItem(0)->text(ProgressView::Plan), u"10.0"_s);
    });
    QTest::newRow("procedure registration") << Drive([](App& app) {
        ProgressView* view = _progress_view(app);
        view->select_month(u"2026-02"_s);
        view->register_procedure(); // no "등록 완료" for what was not written
        QVERIFY(app.site()->events.empty());
    });
}

void TestUiProgress::failed_saves_change_nothing()
{
    QFETCH(Drive, drive);
    App& app = make_app(
        one_work_site(R"({"2026-01-31": {"plan": 10, "actual": 8}, "2026-02-28": {"plan": 20, "actual": 9}})"));
    const core::Site before = *app.site();
    const QByteArray file = support::read_file(data_file_);
    QVERIFY(QDir().mkdir(data_file_ + u".tmp"_s)); // the save fails for real
    ask::TestScript script;
    script.answer(Kind::Error, Answer::Ok, SAVE_FAILED);
    drive(app);
    QCOMPARE(script.pending(), 0);
    QCOMPARE(*app.site(), before);
    QCOMPARE(support::read_file(data_file_), file);
}

QTEST_MAIN(TestUiProgress)
#include "test_ui_progress.moc"
