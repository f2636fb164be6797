// The escalation check window and its coefficient dialog through their widgets, over a real
// Store, settings file and a local server playing the statistics API and the wage page:
// - inputs stored per work and loaded on switching (unsaved edits dropped, target back to today),
//   the site as one work under the empty id without a drop-down, the initial-contract date;
// - judging: refused dates before anything is stored, without coefficients (stored, period
//   verdict, its head), without an index base date (the box, output unchanged), with K computed
//   on a background thread ("판정" disabled meanwhile), a K still being fetched dropped when the
//   work is switched, the wage page not configured (and set from the failure through the settings
//   window), the statistics key hidden in a failure;
// - the coefficient dialog: the live total (red above 1, the not-a-number text), 1.00005 taken,
//   1.0002 refused, bad entries refused, 취소 changing nothing;
// - the legal basis of the chosen regime; the report button disabled.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

#include "core/base/paths.h"
#include "core/base/settings.h"
#include "core/escalation/es_inputs.h"
#include "core/site/store.h"
#include "support/es_sources.h"
#include "support/files.h"
#include "support/modal_driver.h"
#include "ui/common/ask_script.h"
#include "ui/common/clock.h"
#include "ui/common/datepick.h"
#include "ui/escalation/coef_dialog.h"
#include "ui/escalation/es_window.h"
#include "ui/main/app.h"
#include "ui/main/settings_window.h"
#include "support/records.h"

using namespace ui;
using ask::Answer;
using ask::Kind;
using core::json_io::Json;
namespace es = core::es;

// Whole JSON values, with both sides in the failure message.
#define COMPARE_JSON(actual, expected)                                                                                 \
    do {                                                                                                               \
        const Json a_ = (actual);                                                                                      \
        const Json e_ = (expected);                                                                                    \
        QVERIFY2(a_ == e_, (a_.dump() + " != " + e_.dump()).c_str());                                                  \
    } while (false)

using support::day;

namespace {

// Builds one work ending on 2026-06-30, a date the completion line of a verdict later shows. A
// given `original` becomes contract entry number 0, the initial contract the window can take its
// contract date from. With null the `contracts` member is left as constructed, so such a work has
// to bring its contract date through the stored inputs.
core::Work work(const char* id, const char* name, const char* start, const char* original = nullptr)
{
    core::Work w;
    w.id = QString::fromLatin1(id);
    w.name = QString::fromUtf8(name);
    w.start = day(start);
    w.end = day("2026-06-30");
    if (original) {
        w.contracts = Json::array({{{"no", 0}, {"date", original}}});
    }
    return w;
}

// The coefficients are strings, as the dialog's fields hold them, and the text is spliced unparsed
// into larger JSON literals. They add up to 0.86 (0.4 + 0.05 + 0.05 + 0.01 + 0.2 + 0.02 + 0.01 +
// 0.1 + 0.02), which leaves the 0.1400 the summary label is checked for.
const char* WORKED_COEF = R"({"A":"0.4","INS":"0.05","B":"0.05","C":"0.01","D":"0.2","E":"0.02","F":"0.01",
                             "G":"0.1","I":"0.02"})";

} // namespace

// Qt Test runs init() and cleanup() around each test function and each data row, so every run
// works on files of its own. A test first calls make_store(), then open(), which dereferences the
// store; stored() afterwards reads back what reached the disk. The main window test goes without
// both, because App is given the data file's path directly.
class TestUiEs : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    QString data_file_;
    QString settings_file_;
    // Numbers the data and settings files, so that a run doesn't find what an earlier one in the
    // same temporary directory saved.
    int runs_ = 0;
    // Passed by reference to the windows, and null until make_store() has run.
    std::unique_ptr<core::Store> store_;
    QString site_id_;
    // Filled by the callback open() hands to the window: a click on the basis button is recorded
    // here instead of showing a document.
    QStringList basis_opened_;

    // A store holding `site` as its current site.
    void make_store(const core::Site& site)
    {
        // The sites built here carry no id of their own, so the id is taken from the entry the
        // store returns. The pointer into the store isn't kept beyond this function.
        store_ = std::make_unique<core::Store>(data_file_);
        core::Site* s = store_->upsert_site(site, clock::today());
        site_id_ = s->id;
    }

    // The window has no parent and is deleted by its own close(), as inputs_per_work() checks.
    // Callers therefore keep it in a QPointer, which turns null on deletion, and must close it
    // themselves.
    EsWindow* open(const core::Settings& settings)
    {
        auto* w = new EsWindow(nullptr, *store_, site_id_, settings,
                               [this](const QString& basis) { basis_opened_ << basis; });
        w->show();
        return w;
    }
    // Reads this run's settings file, which has no addresses in it unless the test saved them
    // beforehand.
    EsWindow* open()
    {
        return open(core::Settings(settings_file_));
    }

    // What the data file holds for the work now.
    Json stored(const QString& work_id) const
    {
        // A second Store reads the file afresh, so inputs the window holds only in memory don't
        // count as stored. A missing site, `es` or work entry gives a null value, which then fails
        // the comparison with an expected object. An empty `work_id` looks up the entry under the
        // empty key, used for a site with one work.
        core::Store s(data_file_);
        const core::Site* site = s.find(site_id_);
        if (!site || !site->es || !site->es->contains(core::json_io::utf8(work_id))) {
            return Json();
        }
        return (*site->es)[core::json_io::utf8(work_id)];
    }

    // The two works are opposites on purpose of the checks: a1 has an initial contract
    // (2024-03-15, five days before its start) but no stored inputs, while b2 has stored inputs
    // and no contract entry. Loading the wrong one shows in the regime, the dates and the summary
    // at once.
    static core::Site two_works()
    {
        core::Site s;
        s.name = QStringLiteral("한결 도로");
        s.start = day("2024-03-01");
        s.end = day("2026-12-31");
        s.works = {work("a1", "1공구", "2024-03-20", "2024-03-15"), work("b2", "2공구", "2024-04-01")};
        s.es = Json::object();
        (*s.es)["b2"] = Json::parse(std::string(R"({"kind":"지방","contract":"2024-04-01","bid":"2024-03-10","coef":)")
                                    + WORKED_COEF + "}");
        return s;
    }

    // The two-work site whose first work has a bid date and the worked example's coefficients,
    // opened with both sources on `src` (without the wage page's address when `wage_page` is false).
    EsWindow* open_judgeable(const support::Sources& src, bool wage_page = true)
    {
        // The addresses are saved before the window is opened with the same Settings object. The
        // first work is given the bid date 2024-08-14, the base date of K, but no contract date or
        // regime, so those come from its initial contract and the default.
        core::Settings settings(settings_file_);
        settings.save_setting(QString::fromUtf8(core::Settings::ECOS_HOST), core::json_io::utf8(src.srv.host()));
        if (wage_page) {
            settings.save_setting(QString::fromUtf8(core::Settings::WAGE_HOST), core::json_io::utf8(src.srv.host()));
        }
        core::Site s = two_works();
        (*s.es)["a1"] = Json::parse(std::string(R"({"bid":"2024-08-14","coef":)") + WORKED_COEF + "}");
        make_store(s);
        return open(settings);
    }

    static QString output_text(EsWindow* w)
    {
        return w->output()->toPlainText();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        // Set before paths::init(), so that whatever is resolved through this variable from here
        // on lands in the temporary directory and not in the user's profile.
        qputenv("LOCALAPPDATA", dir_.filePath(QStringLiteral("local")).toUtf8());
        core::paths::init(QCoreApplication::applicationDirPath());
    }

    void init()
    {
        ++runs_;
        data_file_ = dir_.filePath(QStringLiteral("현장데이터-%1.json").arg(runs_));
        settings_file_ = dir_.filePath(QStringLiteral("설정-%1.json").arg(runs_));
        basis_opened_.clear();
        // The fixed day is the target date a window opens with and the comparison date of K. It
        // lies 250 days after 2024-03-15 and 233 after 2024-04-01, so both works pass the 90-day
        // period.
        clock::set_today(day("2024-11-20"));
    }

    void cleanup()
    {
        // Runs after a failed test too, so a store doesn't stay alive into the next run.
        store_.reset();
    }

    void inputs_per_work()
    {
        make_store(two_works());
        QPointer<EsWindow> w = open();
        QVERIFY(w->work_combo());
        QCOMPARE(w->work_combo()->count(), 2);
        QVERIFY(!w->report_button()->isEnabled());
        // The first work: nothing stored, its initial contract opens as the contract date.
        QVERIFY(w->kind_button(QStringLiteral("국가"))->isChecked());
        // The initial contract's date wins over the work's start, 2024-03-20.
        QCOMPARE(w->contract_field()->text(), QStringLiteral("2024-03-15"));
        QCOMPARE(w->target_field()->text(), QStringLiteral("2024-11-20"));
        QCOMPARE(w->summary_label()->text(), es::coef_summary({}));
        QCOMPARE(output_text(w), es::START_HINT);

        // The second: its stored inputs; an edit is dropped by switching away and back.
        w->work_combo()->setCurrentIndex(1);
        // Qt emits activated() for a choice by the user, not for setCurrentIndex(), so the test
        // has to send it itself for the window to load the work.
        emit w->work_combo()->activated(1);
        QVERIFY(w->kind_button(QStringLiteral("지방"))->isChecked());
        QCOMPARE(w->contract_field()->text(), QStringLiteral("2024-04-01"));
        QCOMPARE(w->bid_field()->text(), QStringLiteral("2024-03-10"));
        QCOMPARE(w->summary_label()->text(), QStringLiteral("입력됨 — 합계 0.8600 (나머지 0.1400는 기타 Z)"));
        w->bid_field()->set_text(QStringLiteral("2024-01-01"));
        w->target_field()->set_text(QStringLiteral("2024-12-01"));
        // The combo box itself stays at index 1 here. The window goes by the signal's argument:
        // further down activated(0) alone is enough for the inputs to be stored under a1.
        emit w->work_combo()->activated(0);
        emit w->work_combo()->activated(1);
        QCOMPARE(w->bid_field()->text(), QStringLiteral("2024-03-10"));
        QCOMPARE(w->target_field()->text(), QStringLiteral("2024-11-20"));

        // Judging the first work stores its inputs under its id, and a new window opens with them.
        emit w->work_combo()->activated(0);
        w->kind_button(QStringLiteral("지방"))->setChecked(true);
        // The spaces around the date are dropped, but its dotted form is kept: the file gets
        // "2024.6.30" and not an ISO date. The empty bid date and the missing coefficients leave
        // no keys behind.
        w->prev_field()->set_text(QStringLiteral(" 2024.6.30 "));
        w->judge();
        COMPARE_JSON(stored(QStringLiteral("a1")),
                     Json::parse(R"({"kind":"지방","contract":"2024-03-15","prev":"2024.6.30"})"));
        // Judging one work must not disturb the stored inputs of another.
        COMPARE_JSON(stored(QStringLiteral("b2"))["bid"], Json("2024-03-10"));
        w->close();
        // Deletion follows close() through the event loop, hence the wait. Once the first window
        // is gone, the values in the next one can only have come from the store.
        QTRY_VERIFY(!w);
        w = open();
        QVERIFY(w->kind_button(QStringLiteral("지방"))->isChecked());
        QCOMPARE(w->prev_field()->text(), QStringLiteral("2024.6.30"));
        w->close();
    }

    void one_work_site_has_no_drop_down()
    {
        core::Site s = two_works();
        s.works.pop_back();
        // Removes the whole `es` value, not just its entries, so that the check after opening can
        // tell whether the window creates it.
        s.es.reset();
        make_store(s);
        QPointer<EsWindow> w = open();
        QVERIFY(!w->work_combo());
        QCOMPARE(w->contract_field()->text(), QStringLiteral("2024-03-15"));
        QVERIFY(store_->find(site_id_)->es.has_value()); // an empty es appears on opening
        w->judge();
        // The entry is under the empty id although the remaining work has the id a1.
        COMPARE_JSON(stored(QString())["contract"], Json("2024-03-15"));
        w->close();
    }

    void refused_dates_store_nothing_data()
    {
        QTest::addColumn<QString>("contract");
        QTest::addColumn<QString>("prev");
        QTest::addColumn<QString>("message");
        // clang-format off
        QTest::newRow("no contract") << ""           << ""           << es::NEED_CONTRACT;
        // The message quotes the date with its dots turned into dashes, while month 13 stays as
        // typed.
        QTest::newRow("bad prev")    << "2024-03-15" << "2024.13.1"  << QStringLiteral("없는 날짜입니다: 2024-13-1 (월은 1월부터 12월까지)");
        // One day before the contract date is the nearest case that must be refused.
        QTest::newRow("prev first")  << "2024-03-15" << "2024-03-14" << es::PREV_BEFORE;
        // clang-format on
    }
    void refused_dates_store_nothing()
    {
        QFETCH(QString, contract);
        QFETCH(QString, prev);
        QFETCH(QString, message);
        make_store(two_works());
        // Read before the window opens, so a change made by opening it would be caught as well as
        // one made by judging. Comparing the raw bytes also notices a rewrite that leaves the
        // dates alone.
        const QByteArray before = support::read_file(data_file_);
        QPointer<EsWindow> w = open();
        w->contract_field()->set_text(contract);
        w->prev_field()->set_text(prev);
        ask::TestScript script;
        // The answer has to be queued before judge(), because the box comes up inside that call.
        script.answer(Kind::Error, Answer::Ok, es::INPUT_CHECK);
        w->judge();
        QCOMPARE(script.seen().size(), std::size_t(1));
        QCOMPARE(script.seen()[0].text, message);
        QCOMPARE(support::read_file(data_file_), before);
        QCOMPARE(output_text(w), es::START_HINT);
        w->close();
    }

    void judging_without_coefficients()
    {
        make_store(two_works());
        QPointer<EsWindow> w = open();
        // No K is computed without coefficients, so the verdict is complete when judge() returns
        // and needs no wait.
        w->judge();
        const QString text = output_text(w);
        QVERIFY2(text.startsWith(QStringLiteral("? 기간 요건은 충족 — 지수조정률을 확인하세요\n\n"
                                                "※ 비목군 계수를 넣으면 지수조정률까지 계산합니다.\n\n"
                                                " ✔  기간 요건: 계약체결일 2024-03-15(금)부터 90일 경과")),
                 qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("• 준공 예정일 2026-06-30(화) — ")));
        QVERIFY(
            text.endsWith(QStringLiteral("근거: 국가계약법 시행령 제64조·시행규칙 제74조, 공사계약일반조건 제22조 — "
                                         "[📜 근거 원문]에서 확인")));
        COMPARE_JSON(stored(QStringLiteral("a1")), Json::parse(R"({"kind":"국가","contract":"2024-03-15"})"));
        // The title takes the result's colour and size.
        const QTextCharFormat f = w->output()->document()->firstBlock().begin().fragment().charFormat();
        QCOMPARE(f.foreground().color(), QColor(QStringLiteral("#e65100")));
        QVERIFY(f.font().bold());
        w->close();
    }

    void judging_without_index_base()
    {
        // The first work gets coefficients but no bid date. Its contract date is still there, so
        // the dates pass and the missing base date is the one thing that stops the judging.
        core::Site s = two_works();
        (*s.es)["a1"] = Json::parse(std::string(R"({"coef":)") + WORKED_COEF + "}");
        make_store(s);
        QPointer<EsWindow> w = open();
        ask::TestScript script;
        script.answer(Kind::Info, Answer::Ok, es::INPUT_CHECK);
        w->judge();
        QCOMPARE(script.seen().size(), std::size_t(1));
        QCOMPARE(script.seen()[0].text, es::NEED_INDEX_BASE);
        QCOMPARE(output_text(w), es::START_HINT);
        // The refusal comes before any background work is started.
        QVERIFY(!w->computing());
        w->close();
    }

    void judging_with_k()
    {
        // Declared before the window, since the server has to answer for as long as a computation
        // may be asking it.
        support::Sources src;
        support::worked_example(src);
        QPointer<EsWindow> w = open_judgeable(src);
        w->judge();
        // These checks must directly follow judge(), before the event loop runs again: QTRY_VERIFY
        // below lets the loop run, and the finished result then replaces the fetching text and
        // enables the button.
        QVERIFY(w->computing());
        QVERIFY(!w->judge_button()->isEnabled());
        QCOMPARE(output_text(w), es::FETCHING);
        QTRY_VERIFY_WITH_TIMEOUT(w->judge_button()->isEnabled(), 20000);
        const QString text = output_text(w);
        QVERIFY2(
            text.startsWith(QStringLiteral("● 증액 조정 요건 충족\n\n지수조정률(K) = +3.23%   (기준 2024-08-14(수) → "
                                           "비교 2024-11-20(수))\n   · A 노무비(시중노임 공사직종 평균): 280,000원 "
                                           "(2024-01-01 공표) → 290,000원 (2024-09-01 공표)\n")),
            qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("   ⚠ ") + core::es_index::WARN_G + QLatin1Char('\n')));
        // 3.23 is at or above the 3 % threshold, which together with the passed period gives the
        // increase verdict in the title.
        QVERIFY(text.contains(QStringLiteral(" ✔  등락 요건: 지수조정률 +3.23% → 기준 ±3% 이상(충족)\n")));
        // Pins the total for the worked example, so a fetch that is repeated or added fails here
        // even when K comes out right.
        QCOMPARE(src.srv.requests().size(), 9);
        w->close();
    }

    // A K still being fetched for one work must not land as the verdict of the work switched to:
    // its dates, completion date and regime are not the ones the K was asked for.
    void switching_work_drops_a_running_computation()
    {
        support::Sources src;
        support::worked_example(src);
        src.srv.route(core::es_index::LABOR_PATH, [&src](const support::HttpRequest&) {
            support::HttpReply r = support::HttpReply::text(src.page, "text/html; charset=utf-8");
            // The delay keeps the wage page pending while the test switches works; with an instant
            // reply the computation might be over before the switch.
            r.delay_ms = 700;
            return r;
        });
        QPointer<EsWindow> w = open_judgeable(src);
        w->judge();
        QVERIFY(w->computing());
        emit w->work_combo()->activated(1);
        // The button is free again at once, although the dropped computation may still be running:
        // button and computing() are separate states after a switch.
        QVERIFY(w->judge_button()->isEnabled());
        QCOMPARE(output_text(w), es::START_HINT);
        // The first work's computation ends (its fetch given up: no index was asked) unseen.
        QTRY_VERIFY_WITH_TIMEOUT(!w->computing(), 20000);
        // Gives a result already queued for the window time to arrive, so that a late overwrite of
        // the hint would be seen.
        QTest::qWait(100);
        QCOMPARE(output_text(w), es::START_HINT);
        // The wage page is asked first, so giving up during that fetch means the statistics API
        // gets no request at all.
        QCOMPARE(src.srv.count(QStringLiteral("/api/")), 0);

        // Judging the work now shown gives its own verdict.
        w->judge();
        // Waits for both states, because an enabled button alone doesn't show that no computation
        // is left.
        QTRY_VERIFY_WITH_TIMEOUT(!w->computing() && w->judge_button()->isEnabled(), 20000);
        QVERIFY2(output_text(w).contains(QStringLiteral("지방계약법 시행령 제73조")), qPrintable(output_text(w)));
        QVERIFY(output_text(w).contains(QStringLiteral("기간 요건: 계약체결일 2024-04-01(월)부터")));
        w->close();
    }

    void wage_page_not_configured()
    {
        support::Sources src;
        support::worked_example(src);
        QPointer<EsWindow> w = open_judgeable(src, false);
        w->judge();
        QTRY_VERIFY_WITH_TIMEOUT(w->judge_button()->isEnabled(), 20000);
        const QString text = output_text(w);
        QVERIFY2(
            text.startsWith(QStringLiteral("? 기간 요건은 충족 — 지수조정률을 확인하세요\n\n※ 지수를 받지 못했습니다 — "
                                           "인터넷 연결을 확인해주세요.\n(네트워크 오류: ")
                            + core::Settings::not_configured_text(QStringLiteral("시중노임 페이지"))
                            + QStringLiteral("\n") + core::es_index::TYPE_LABOUR + QStringLiteral(")\n\n")),
            qPrintable(text));
        QVERIFY(text.contains(QStringLiteral(" ✔  기간 요건: ")));
        // The missing address is noticed before the first request, so the statistics API isn't
        // asked either, although its own address is set.
        QCOMPARE(src.srv.requests().size(), 0);

        // The labour ratio typed in the dialog stands for the wage page.
        ModalDriver modal;
        // The handler is registered first because edit_coefficients() doesn't return until the
        // dialog is closed. The ratio is typed with spaces to check that they are trimmed before
        // it is stored.
        modal.then(QStringLiteral("coef_dialog"), [](QDialog* dialog) {
            auto* dlg = qobject_cast<CoefDialog*>(dialog);
            dlg->manual_edit(QStringLiteral("A"))->setText(QStringLiteral(" 1.0357 "));
            dlg->confirm();
        });
        w->edit_coefficients();
        w->judge();
        QTRY_VERIFY_WITH_TIMEOUT(w->judge_button()->isEnabled(), 20000);
        const QString typed = output_text(w);
        // 290,000 / 280,000 is 1.0357 to four places, so typing that ratio gives the same +3.23%
        // as fetching the two wages.
        QVERIFY2(typed.contains(QStringLiteral("지수조정률(K) = +3.23%   (기준 2024-08-14(수) → 비교 2024-11-20(수))\n"
                                               "   · A 노무비: 직접 입력 1.0357\n")),
                 qPrintable(typed));
        QVERIFY(typed.contains(QStringLiteral("   ⚠ ") + core::es_index::WARN_A_TYPED.arg(QStringLiteral("1.0357"))));
        QCOMPARE(src.srv.count(core::es_index::LABOR_PATH), 0);
        COMPARE_JSON(stored(QStringLiteral("a1"))["manual"], Json::parse(R"({"A":"1.0357"})"));
        w->close();
    }

    // The failure names the settings window: the window offers it, and a save there judges again
    // with the address; cancelling keeps the failure and its offer.
    void wage_page_set_from_the_failure()
    {
        support::Sources src;
        support::worked_example(src);
        QPointer<EsWindow> w = open_judgeable(src, false);
        QVERIFY(!w->settings_button()->isVisible());
        w->judge();
        QTRY_VERIFY_WITH_TIMEOUT(w->judge_button()->isEnabled(), 20000);
        QVERIFY(output_text(w).contains(core::Settings::not_configured_text(QStringLiteral("시중노임 페이지"))));
        QVERIFY(w->settings_button()->isVisible());

        ModalDriver modal;
        // Cancelling comes first: it must neither start a judging nor take the button away, which
        // the second part needs for its click.
        modal.then(QStringLiteral("settings_window"), [](QDialog* dialog) { dialog->reject(); });
        w->settings_button()->click();
        QVERIFY(!w->computing());
        QVERIFY(w->settings_button()->isVisible());

        modal.then(QStringLiteral("settings_window"), [&src](QDialog* dialog) {
            auto* window = qobject_cast<SettingsWindow*>(dialog);
            window->entry(core::Settings::WAGE_HOST)->setText(src.srv.host());
            QVERIFY(window->save());
        });
        w->settings_button()->click();
        // A new Settings object reads the file, which shows that the address was saved and not
        // just taken over by the window.
        QCOMPARE(core::Settings(settings_file_).wage_host(), src.srv.host());
        // The save alone starts the judging; the test doesn't call judge() again.
        QVERIFY(w->computing());
        QVERIFY(!w->settings_button()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(w->judge_button()->isEnabled(), 20000);
        QVERIFY2(output_text(w).startsWith(QStringLiteral("● 증액 조정 요건 충족\n\n지수조정률(K) = +3.23%")),
                 qPrintable(output_text(w)));
        // A single request, because the first judging failed before it reached the server.
        QCOMPARE(src.srv.count(core::es_index::LABOR_PATH), 1);
        QVERIFY(!w->settings_button()->isVisible());
        w->close();
    }

    // A page that echoes the request (a proxy's or a portal's error page) carries the address,
    // and so the user's statistics key, into the failure the window shows: it is hidden.
    void statistics_key_never_shown()
    {
        support::Sources src;
        support::worked_example(src);
        const QString key = QStringLiteral("MYSECRET77");
        // Replies to every index query made with this key by quoting the request path, in which
        // the key is a segment. The computation fails on the page, and its text reaches the
        // output.
        src.srv.route(
            QStringLiteral("/api/StatisticSearch/") + key + QStringLiteral("/*"), [](const support::HttpRequest& req) {
                return support::HttpReply::text(
                    QString(QStringLiteral("<html>찾을 수 없습니다: ") + req.path + QStringLiteral("</html>")).toUtf8(),
                    "text/html; charset=utf-8");
            });
        core::Settings settings(settings_file_);
        settings.save_texts({{QString::fromUtf8(core::Settings::ECOS_HOST), src.srv.host()},
                             {QString::fromUtf8(core::Settings::WAGE_HOST), src.srv.host()},
                             {QString::fromUtf8(core::Settings::ECOS_KEY), key}});
        core::Site s = two_works();
        (*s.es)["a1"] = Json::parse(std::string("{\"bid\":\"2024-08-14\",\"coef\":") + WORKED_COEF + "}");
        make_store(s);
        QPointer<EsWindow> w = open(settings);
        w->judge();
        QTRY_VERIFY_WITH_TIMEOUT(w->judge_button()->isEnabled(), 20000);
        const QString text = output_text(w);
        // Just the key is masked; the rest of the address stays readable, so the failure still
        // tells which query went wrong.
        QVERIFY2(text.contains(QStringLiteral("/api/StatisticSearch/***/json/")), qPrintable(text));
        QVERIFY2(!text.contains(key), qPrintable(text));
        QVERIFY(src.srv.requests().size() >= 1);
        // A failure of the service itself is no matter of the settings.
        QVERIFY(!w->settings_button()->isVisible());
        w->close();
    }

    void coefficient_dialog_totals()
    {
        CoefDialog dlg(nullptr, {{QStringLiteral("A"), QStringLiteral("0.4")}}, {});
        QCOMPARE(dlg.total_label()->text(), QStringLiteral("합계 0.4000  →  기타(Z) 0.6000"));
        QVERIFY(dlg.total_label()->styleSheet().contains(QStringLiteral("#1565c0")));
        // 0.4 + 0.6001 is 1.0001, which is just enough to turn the total red while typing.
        dlg.coef_edit(QStringLiteral("D"))->setText(QStringLiteral("0.6001"));
        QVERIFY(dlg.total_label()->styleSheet().contains(QStringLiteral("#c62828")));
        dlg.coef_edit(QStringLiteral("D"))->setText(QStringLiteral("x"));
        QCOMPARE(dlg.total_label()->text(), es::NUMBERS_ONLY);
        QVERIFY(dlg.total_label()->styleSheet().contains(QStringLiteral("#c62828")));
        // Four groups offer a field for a ratio typed by hand. For a group without one, such as
        // INS, manual_edit() gives null, so callers can't use the result unchecked.
        for (const char* g : {"A", "B", "G", "I"}) {
            QVERIFY2(dlg.manual_edit(QString::fromLatin1(g)), g);
        }
        QVERIFY(!dlg.manual_edit(QStringLiteral("INS")));
        QVERIFY(dlg.findChild<QLabel*>(QStringLiteral("hint_A")));
        QCOMPARE(dlg.findChild<QLabel*>(QStringLiteral("hint_A"))->text(),
                 QStringLiteral("산출표 '노무비 합계' 계수 · 시중노임 변동률 직접 (예: 1.0357)"));
        QCOMPARE(dlg.findChild<QLabel*>(QStringLiteral("hint_G"))->text(),
                 QStringLiteral("G 합계 · 예: 1.0358 (비우면 추정)"));
        QCOMPARE(dlg.findChild<QLabel*>(QStringLiteral("hint_B"))->text(), QStringLiteral("예: 1.0358 (비우면 추정)"));
        QVERIFY(!dlg.findChild<QLabel*>(QStringLiteral("hint_C")));
    }

    void coefficient_dialog_confirm_data()
    {
        QTest::addColumn<QString>("d");
        QTest::addColumn<QString>("g");
        QTest::addColumn<QString>("refusal"); // empty: taken
        // clang-format off
        QTest::newRow("1.00005 taken")  << "0.60005" << "1.05" << "";
        QTest::newRow("1.0002 refused") << "0.6002"  << ""     << es::SUM_OVER_ONE;
        // The coefficients add up to 0.6 here, so the ratio is the sole reason for refusal. The
        // comma is removed as a thousands separator before parsing, which is why the message
        // quotes "105x".
        QTest::newRow("bad ratio")      << "0.2"     << "1,05x" << QStringLiteral("지수변동율 '105x'은(는) 숫자가 아닙니다.");
        // clang-format on
    }
    void coefficient_dialog_confirm()
    {
        QFETCH(QString, d);
        QFETCH(QString, g);
        QFETCH(QString, refusal);
        make_store(two_works());
        QPointer<EsWindow> w = open();
        ModalDriver modal;
        ask::TestScript script;
        // A box is scripted for the refused rows only; the accepted row expects none.
        if (!refusal.isEmpty()) {
            script.answer(Kind::Error, Answer::Ok, es::INPUT_CHECK);
        }
        modal.then(QStringLiteral("coef_dialog"), [&](QDialog* dialog) {
            auto* dlg = qobject_cast<CoefDialog*>(dialog);
            QCOMPARE(dlg->windowTitle(), CoefDialog::TITLE);
            QVERIFY(dlg->isModal());
            dlg->coef_edit(QStringLiteral("A"))->setText(QStringLiteral("0.4"));
            dlg->coef_edit(QStringLiteral("D"))->setText(d);
            dlg->manual_edit(QStringLiteral("G"))->setText(g);
            dlg->confirm();
            if (!refusal.isEmpty()) {
                QVERIFY(dlg->isVisible()); // stays open with its input
                QCOMPARE(script.seen().back().text, refusal);
                // The refused dialog is still open, and edit_coefficients() would not return
                // without this.
                dlg->reject();
            }
        });
        w->edit_coefficients();
        if (refusal.isEmpty()) {
            // The coefficient is kept as typed, not rounded to the label's four places.
            QCOMPARE(w->coef().value(QStringLiteral("D")), d);
            QCOMPARE(w->manual().value(QStringLiteral("G")), QStringLiteral("1.05"));
            // 1.00005 is shown as 1.0000 and the remainder, -0.00005, as -0.0000: the minus sign
            // survives the rounding to four places.
            QCOMPARE(w->summary_label()->text(), QStringLiteral("입력됨 — 합계 1.0000 (나머지 -0.0000는 기타 Z)"));
        } else {
            QVERIFY(w->coef().isEmpty());
        }
        w->close();
    }

    void coefficient_dialog_cancel_keeps_values()
    {
        make_store(two_works());
        QPointer<EsWindow> w = open();
        // Sets the values without the dialog, so that the dialog must show 0.5 on opening and the
        // window must still hold it after the 0.9 is discarded.
        w->set_coefficients({{QStringLiteral("A"), QStringLiteral("0.5")}}, {});
        ModalDriver modal;
        modal.then(QStringLiteral("coef_dialog"), [](QDialog* dialog) {
            auto* dlg = qobject_cast<CoefDialog*>(dialog);
            QCOMPARE(dlg->coef_edit(QStringLiteral("A"))->text(), QStringLiteral("0.5"));
            dlg->coef_edit(QStringLiteral("A"))->setText(QStringLiteral("0.9"));
            dlg->reject();
        });
        w->edit_coefficients();
        QCOMPARE(w->coef().value(QStringLiteral("A")), QStringLiteral("0.5"));
        w->close();
    }

    void opened_from_the_main_window()
    {
        // A catalogue with one valid row is enough for App to start; the escalation checks don't
        // depend on its content.
        const QString catalog = dir_.filePath(QStringLiteral("업무목록.csv"));
        QVERIFY(support::write_file(catalog,
                                    "id,유형,단계,업무,기준,규칙,기한표시,담당,근거\n"
                                    "S11,착공기준,착공,착공 보고,착공일,start+7,착공 후 7일,감리,지침 §82\n"));
        App app(nullptr, data_file_, catalog);
        auto* button = app.findChild<QPushButton*>(QStringLiteral("es_button"));
        QVERIFY(button->isEnabled());
        {
            // The script lives in its own block, so it is gone before the second click, which has
            // to open the window without a box.
            ask::TestScript script;
            script.answer(Kind::Info, Answer::Ok, es::NOTICE);
            QTest::mouseClick(button, Qt::LeftButton);
            QCOMPARE(script.seen().size(), std::size_t(1));
            QCOMPARE(script.seen()[0].text, es::NO_SITE);
            QVERIFY(!app.findChild<EsWindow*>());
        }
        // The site is put straight into the store, behind the main window's back, so refresh() is
        // needed before the click for App to take it up.
        app.store().upsert_site(two_works(), clock::today());
        app.refresh();
        QTest::mouseClick(button, Qt::LeftButton);
        // Found as a child of App, so the main window owns it, yet it must be a separate,
        // non-modal window.
        EsWindow* w = app.findChild<EsWindow*>();
        QVERIFY(w);
        QVERIFY(w->isWindow() && !w->isModal());
        QCOMPARE(w->windowTitle(), EsWindow::TITLE);
        QVERIFY(w->width() <= EsWindow::WIDTH && w->height() <= EsWindow::HEIGHT);
        QCOMPARE(w->work_combo()->currentText(), QStringLiteral("1공구"));
        w->close();
    }

    void basis_of_the_regime()
    {
        make_store(two_works());
        QPointer<EsWindow> w = open();
        QTest::mouseClick(w->basis_button(), Qt::LeftButton);
        // Setting the button is enough: the legal basis follows the regime chosen at the moment of
        // the click, without judging or storing first.
        w->kind_button(QStringLiteral("지방"))->setChecked(true);
        QTest::mouseClick(w->basis_button(), Qt::LeftButton);
        QCOMPARE(basis_opened_,
                 (QStringList{QStringLiteral("국가계약령 §64 / 공사계약일반조건 §22"),
                              QStringLiteral("지방계약령 §73 / 공사계약일반조건 §22")}));
        w->close();
    }
};

// Supplies main() with the application object widgets need. The class has Q_OBJECT in a .cpp file,
// so its generated moc code must be included below for the build to link.
QTEST_MAIN(TestUiEs)
#include "test_ui_es.moc"
