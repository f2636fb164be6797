// The date field and its calendar: opening on the typed date or today, picking (own and
// neighbouring months, "오늘"), closing without a pick ("닫기", Escape), month and year steps
// across year ends, the grid from Monday, the day colours by the first-match rules as drawn,
// the head and foot texts, and the placement near the pointer, kept on the screen.
#include <algorithm>
#include <cstdlib>
#include <functional>

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "core/calendar/holidays.h"
#include "ui/common/clock.h"
#include "ui/common/datepick.h"

using ui::CalendarDialog;

namespace {

// Runs `check` on the calendar once it is the active modal window (the code under test is
// blocked in exec() meanwhile), polling the event loop rather than waiting a fixed time.
void when_calendar_opens(std::function<void(CalendarDialog*)> check)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, check] {
        auto* dlg = qobject_cast<CalendarDialog*>(QApplication::activeModalWidget());
        if (!dlg || !dlg->isVisible()) {
            return;
        }
        timer->stop();
        timer->deleteLater();
        check(dlg);
        // A check that failed leaves the window open: close it so the test goes on.
        if (dlg->isVisible()) {
            dlg->reject();
        }
    });
    timer->start();
}

QDate d(int y, int m, int day)
{
    return QDate(y, m, day);
}

// The ink of a drawn label: the pixel that differs most from the background. Anti-aliasing blends
// glyph edges into the background, but the core of a stroke keeps the text colour.
QColor ink(const QImage& img, const QColor& bg)
{
    QColor best = bg;
    int best_distance = -1;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            const int distance
                = std::abs(c.red() - bg.red()) + std::abs(c.green() - bg.green()) + std::abs(c.blue() - bg.blue());
            if (distance > best_distance) {
                best_distance = distance;
                best = c;
            }
        }
    }
    return best;
}

// Whether `drawn` is `text` laid over `bg` at more than half strength: the blend of an
// anti-aliased stroke moves every channel the same fraction of the way from bg to text.
bool is_ink_of(const QColor& drawn, const QColor& text, const QColor& bg)
{
    const int d[] = {drawn.red() - bg.red(), drawn.green() - bg.green(), drawn.blue() - bg.blue()};
    const int t[] = {text.red() - bg.red(), text.green() - bg.green(), text.blue() - bg.blue()};
    double lo = 2;
    double hi = -1;
    for (int c = 0; c < 3; ++c) {
        if (std::abs(t[c]) < 24) {
            if (std::abs(d[c]) > 24) {
                return false; // a channel the text colour leaves alone has moved
            }
            continue;
        }
        const double f = double(d[c]) / t[c];
        lo = std::min(lo, f);
        hi = std::max(hi, f);
    }
    return lo > 0.5 && hi < 1.1 && hi - lo < 0.15;
}

} // namespace

class TestUiDatepick : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void opens_on_typed_date_and_picks();
    void unreadable_text_opens_on_today_and_survives_close_data();
    void unreadable_text_opens_on_today_and_survives_close();
    void picks_neighbouring_month_day();
    void today_button_picks_today();
    void steps_wrap_across_years_data();
    void steps_wrap_across_years();
    void grid_runs_monday_to_sunday_data();
    void grid_runs_monday_to_sunday();
    void day_looks_data();
    void day_looks();
    void no_holiday_calendar_draws_ordinary_days();
    void head_and_foot_texts();
    void placed_near_pointer_data();
    void placed_near_pointer();
    void kept_on_screen_near_its_edges_data();
    void kept_on_screen_near_its_edges();
};

void TestUiDatepick::initTestCase()
{
    core::holidays::install(core::holidays::Calendar::from_files(QStringLiteral(HANGYEOL_DATA_DIR)));
}

void TestUiDatepick::init()
{
    ui::clock::set_today(d(2026, 9, 15));
}

void TestUiDatepick::cleanupTestCase()
{
    ui::clock::set_today(std::nullopt);
}

void TestUiDatepick::opens_on_typed_date_and_picks()
{
    QWidget top;
    ui::DateField* field
        = ui::date_field(&top, QStringLiteral("2026.9.28"), 12, ui::style::font(), QStringLiteral("착공일"));
    bool seen = false;
    when_calendar_opens([&](CalendarDialog* dlg) {
        seen = true;
        QCOMPARE(dlg->windowTitle(), QStringLiteral("착공일"));
        QCOMPARE(dlg->shown_year(), 2026);
        QCOMPARE(dlg->shown_month(), 9);
        QCOMPARE(dlg->marked(), d(2026, 9, 28));
        QPushButton* b28 = dlg->day_button(d(2026, 9, 28));
        QVERIFY(b28);
        QVERIFY(b28->font().bold());
        QCOMPARE(dlg->look_of(d(2026, 9, 28)).background, QStringLiteral("#d6e6ff"));
        QTest::mouseClick(dlg->day_button(d(2026, 9, 30)), Qt::LeftButton);
    });
    field->button()->click();
    QVERIFY(seen);
    QCOMPARE(field->text(), QStringLiteral("2026-09-30"));
}

void TestUiDatepick::unreadable_text_opens_on_today_and_survives_close_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("닫기 button") << false;
    QTest::newRow("Escape key") << true;
}

void TestUiDatepick::unreadable_text_opens_on_today_and_survives_close()
{
    QFETCH(bool, escape);
    QWidget top;
    ui::DateField* field = ui::date_field(&top, QStringLiteral("abc"));
    bool seen = false;
    when_calendar_opens([&](CalendarDialog* dlg) {
        seen = true;
        QCOMPARE(dlg->windowTitle(), QStringLiteral("날짜 선택"));
        QCOMPARE(dlg->shown_month(), 9);
        QCOMPARE(dlg->marked(), d(2026, 9, 15));
        // Today marked: bold on yellow (today's background wins over the mark's).
        QVERIFY(dlg->day_button(d(2026, 9, 15))->font().bold());
        QCOMPARE(dlg->look_of(d(2026, 9, 15)).background, QStringLiteral("#ffe9a8"));
        if (escape) {
            QTest::keyClick(dlg, Qt::Key_Escape);
        } else {
            dlg->findChild<QPushButton*>(QStringLiteral("close_button"))->click();
        }
        QVERIFY(!dlg->isVisible());
    });
    field->button()->click();
    QVERIFY(seen);
    QCOMPARE(field->text(), QStringLiteral("abc"));
}

void TestUiDatepick::picks_neighbouring_month_day()
{
    QWidget top;
    ui::DateField* field = ui::date_field(&top, QStringLiteral("2026-09-28"));
    when_calendar_opens([](CalendarDialog* dlg) {
        // September 2026 ends on a Wednesday: its last row runs on to Sunday 4 October.
        QPushButton* oct2 = dlg->day_button(d(2026, 10, 2));
        QVERIFY(oct2);
        QCOMPARE(oct2->text(), QStringLiteral("2"));
        QTest::mouseClick(oct2, Qt::LeftButton);
    });
    field->button()->click();
    QCOMPARE(field->text(), QStringLiteral("2026-10-02"));
}

void TestUiDatepick::today_button_picks_today()
{
    std::optional<QDate> got;
    when_calendar_opens([](CalendarDialog* dlg) {
        dlg->step_months(-5); // browsing away does not change what "오늘" picks
        dlg->findChild<QPushButton*>(QStringLiteral("today_button"))->click();
    });
    got = ui::pick_date(nullptr, d(2020, 1, 1));
    QCOMPARE(got, std::optional<QDate>(d(2026, 9, 15)));
}

void TestUiDatepick::steps_wrap_across_years_data()
{
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    // clang-format off
    QTest::newRow("January, one month back") << d(2026, 1, 10)  << "prev_month_button" << 2025 << 12;
    QTest::newRow("December, one month on")  << d(2026, 12, 10) << "next_month_button" << 2027 << 1;
    QTest::newRow("mid-year, one month on")  << d(2026, 6, 10)  << "next_month_button" << 2026 << 7;
    QTest::newRow("one year back keeps month") << d(2026, 3, 10) << "prev_year_button" << 2025 << 3;
    QTest::newRow("one year on keeps month") << d(2026, 12, 31) << "next_year_button"  << 2027 << 12;
    // clang-format on
}

void TestUiDatepick::steps_wrap_across_years()
{
    QFETCH(QDate, start);
    QFETCH(QString, button);
    QFETCH(int, year);
    QFETCH(int, month);
    CalendarDialog dlg(nullptr, start);
    dlg.findChild<QPushButton*>(button)->click();
    QCOMPARE(dlg.shown_year(), year);
    QCOMPARE(dlg.shown_month(), month);
    QCOMPARE(dlg.findChild<QLabel*>(QStringLiteral("month_label"))->text(),
             QStringLiteral("%1년 %2월").arg(year).arg(month));
    // The mark stays on the initial date, wherever the user browses.
    QCOMPARE(dlg.marked(), start);
}

void TestUiDatepick::grid_runs_monday_to_sunday_data()
{
    QTest::addColumn<QDate>("month");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    // clang-format off
    QTest::newRow("Feb 2027: four rows") << d(2027, 2, 1) << d(2027, 2, 1)  << d(2027, 2, 28);
    QTest::newRow("Sep 2026: five rows") << d(2026, 9, 1) << d(2026, 8, 31) << d(2026, 10, 4);
    QTest::newRow("Aug 2026: six rows")  << d(2026, 8, 1) << d(2026, 7, 27) << d(2026, 9, 6);
    // clang-format on
}

void TestUiDatepick::grid_runs_monday_to_sunday()
{
    QFETCH(QDate, month);
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    CalendarDialog dlg(nullptr, month);
    const QList<QPushButton*> days = dlg.findChildren<QPushButton*>(QStringLiteral("day_button"));
    QCOMPARE(days.size(), first.daysTo(last) + 1);
    QVERIFY(dlg.day_button(first));
    QVERIFY(dlg.day_button(last));
    QVERIFY(!dlg.day_button(first.addDays(-1)));
    QVERIFY(!dlg.day_button(last.addDays(1)));
    QCOMPARE(first.dayOfWeek(), int(Qt::Monday));
    dlg.show();
    // Each day sits in the column of its weekday, in a row of its own week.
    const QRect a = dlg.day_button(first)->geometry();
    const QRect b = dlg.day_button(first.addDays(6))->geometry();
    const QRect c = dlg.day_button(first.addDays(7))->geometry();
    QCOMPARE(a.top(), b.top());
    QVERIFY(b.left() > a.left());
    QCOMPARE(c.left(), a.left());
    QVERIFY(c.top() > a.top());
}

void TestUiDatepick::day_looks_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("marked");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("background");
    QTest::addColumn<bool>("bold");
    // clang-format off
    QTest::newRow("weekday holiday red (한글날 Fri)")   << d(2026, 9, 15) << d(2026, 10, 20) << d(2026, 10, 9)  << "#c62828" << "#ffffff" << false;
    QTest::newRow("Saturday holiday red (개천절)")      << d(2026, 9, 15) << d(2026, 10, 20) << d(2026, 10, 3)  << "#c62828" << "#ffffff" << false;
    QTest::newRow("plain Saturday blue")               << d(2026, 9, 15) << d(2026, 10, 20) << d(2026, 10, 10) << "#1565c0" << "#ffffff" << false;
    QTest::newRow("Sunday red")                        << d(2026, 9, 15) << d(2026, 10, 20) << d(2026, 10, 11) << "#c62828" << "#ffffff" << false;
    QTest::newRow("plain weekday")                     << d(2026, 9, 15) << d(2026, 10, 20) << d(2026, 10, 14) << "#222"    << "#ffffff" << false;
    QTest::newRow("marked day bold on blue")           << d(2026, 9, 15) << d(2026, 10, 20) << d(2026, 10, 20) << "#222"    << "#d6e6ff" << true;
    QTest::newRow("neighbouring month grey")           << d(2026, 9, 15) << d(2026, 10, 20) << d(2026, 9, 28)  << "#bbb"    << "#ffffff" << false;
    QTest::newRow("neighbouring Sunday stays grey")    << d(2026, 9, 15) << d(2026, 10, 20) << d(2026, 11, 1)  << "#bbb"    << "#ffffff" << false;
    QTest::newRow("today yellow")                      << d(2026, 10, 14) << d(2026, 10, 20) << d(2026, 10, 14) << "#222"    << "#ffe9a8" << false;
    QTest::newRow("today yellow in grey (neighbour)")  << d(2026, 9, 29) << d(2026, 10, 20) << d(2026, 9, 29)  << "#bbb"    << "#ffe9a8" << false;
    QTest::newRow("mark kept as neighbour day")        << d(2026, 9, 15) << d(2026, 9, 29)  << d(2026, 9, 29)  << "#bbb"    << "#d6e6ff" << true;
    // clang-format on
}

void TestUiDatepick::day_looks()
{
    QFETCH(QDate, today);
    ui::clock::set_today(today);
    QFETCH(QDate, marked);
    QFETCH(QDate, day);
    QFETCH(QString, text);
    QFETCH(QString, background);
    QFETCH(bool, bold);
    CalendarDialog dlg(nullptr, marked);
    // The rows with a September mark are looked at in October, where the mark is a neighbour.
    if (marked.month() == 9) {
        dlg.step_months(1);
    }
    QCOMPARE(dlg.shown_month(), 10);
    const CalendarDialog::DayLook look = dlg.look_of(day);
    QCOMPARE(look.text, text);
    QCOMPARE(look.background, background);
    QCOMPARE(look.bold, bold);

    // And that is what the screen shows.
    dlg.show();
    QPushButton* b = dlg.day_button(day);
    QVERIFY(b);
    QCOMPARE(b->font().bold(), bold);
    const QImage img = b->grab().toImage();
    QCOMPARE(img.pixelColor(1, 1).name(), QColor(background).name());
    const QColor drawn = ink(img, QColor(background));
    QVERIFY2(is_ink_of(drawn, QColor(text), QColor(background)),
             qPrintable(drawn.name() + QStringLiteral(" drawn for ") + text));
}

void TestUiDatepick::no_holiday_calendar_draws_ordinary_days()
{
    const auto installed = core::holidays::installed();
    core::holidays::install(nullptr);
    CalendarDialog dlg(nullptr, d(2026, 10, 20));
    const QString fri = dlg.look_of(d(2026, 10, 9)).text;
    const QString sat = dlg.look_of(d(2026, 10, 3)).text;
    const QString sun = dlg.look_of(d(2026, 10, 4)).text;
    core::holidays::install(installed);
    QCOMPARE(fri, QStringLiteral("#222"));
    QCOMPARE(sat, QStringLiteral("#1565c0"));
    QCOMPARE(sun, QStringLiteral("#c62828"));
}

void TestUiDatepick::head_and_foot_texts()
{
    CalendarDialog dlg(nullptr, d(2026, 9, 28));
    QStringList heads;
    for (const char* name :
         {"prev_year_button", "prev_month_button", "month_label", "next_month_button", "next_year_button"}) {
        QWidget* w = dlg.findChild<QWidget*>(QLatin1String(name));
        QVERIFY(w);
        heads << (qobject_cast<QPushButton*>(w) ? qobject_cast<QPushButton*>(w)->text()
                                                : qobject_cast<QLabel*>(w)->text());
    }
    QCOMPARE(heads,
             (QStringList{QStringLiteral("◀◀"), QStringLiteral("◀"), QStringLiteral("2026년 9월"), QStringLiteral("▶"),
                          QStringLiteral("▶▶")}));
    dlg.show();
    // Left to right on screen, in that order.
    int x = -1;
    for (const char* name :
         {"prev_year_button", "prev_month_button", "month_label", "next_month_button", "next_year_button"}) {
        const int left = dlg.findChild<QWidget*>(QLatin1String(name))->geometry().left();
        QVERIFY(left > x);
        x = left;
    }
    QStringList letters;
    for (QLabel* l : dlg.findChildren<QLabel*>(QStringLiteral("weekday_label"))) {
        letters << l->text();
    }
    QCOMPARE(letters.join(QString()), QStringLiteral("월화수목금토일"));
    QCOMPARE(dlg.findChild<QLabel*>(QStringLiteral("hint_label"))->text(),
             QStringLiteral("  노란칸=오늘 · 빨강=일요일·공휴일"));
    QCOMPARE(dlg.findChild<QPushButton*>(QStringLiteral("today_button"))->text(), QStringLiteral("오늘"));
    QCOMPARE(dlg.findChild<QPushButton*>(QStringLiteral("close_button"))->text(), QStringLiteral("닫기"));
    QVERIFY(dlg.isModal());
    // Not resizable: the window is held at the size its contents need.
    QCOMPARE(dlg.minimumSize(), dlg.maximumSize());
}

void TestUiDatepick::placed_near_pointer_data()
{
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QPoint>("expected");
    QTest::newRow("room on both sides") << QPoint(500, 400) << QPoint(380, 410);
    QTest::newRow("clamped at the left edge") << QPoint(50, 5) << QPoint(0, 15);
}

void TestUiDatepick::placed_near_pointer()
{
    QFETCH(QPoint, pointer);
    QFETCH(QPoint, expected);
    QCursor::setPos(pointer);
    if (QCursor::pos() != pointer) {
        QSKIP("this platform does not move the pointer");
    }
    CalendarDialog dlg(nullptr, d(2026, 9, 28));
    dlg.show();
    QTRY_COMPARE(dlg.pos(), expected);
}

// A field low on the screen or at its right edge: the window moves up or left just enough to
// show whole, and along the other edge it keeps its place by the pointer.
void TestUiDatepick::kept_on_screen_near_its_edges_data()
{
    QTest::addColumn<QPoint>("from_bottom_right"); // the pointer, measured from that corner
    QTest::addColumn<bool>("x_by_pointer");
    QTest::addColumn<bool>("y_by_pointer");
    QTest::newRow("near the bottom") << QPoint(400, 20) << true << false;
    QTest::newRow("near the right edge") << QPoint(40, 400) << false << true;
    QTest::newRow("in the corner") << QPoint(2, 2) << false << false;
}

void TestUiDatepick::kept_on_screen_near_its_edges()
{
    QFETCH(QPoint, from_bottom_right);
    QFETCH(bool, x_by_pointer);
    QFETCH(bool, y_by_pointer);
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint pointer = room.bottomRight() - from_bottom_right;
    QCursor::setPos(pointer);
    if (QCursor::pos() != pointer) {
        QSKIP("this platform does not move the pointer");
    }
    CalendarDialog dlg(nullptr, d(2026, 9, 28));
    dlg.show();
    const QSize size = dlg.frameGeometry().size();
    const QPoint expected(x_by_pointer ? pointer.x() - 120 : room.right() + 1 - size.width(),
                          y_by_pointer ? pointer.y() + 10 : room.bottom() + 1 - size.height());
    QTRY_COMPARE(dlg.pos(), expected);
    QVERIFY(room.contains(dlg.frameGeometry()));
}

QTEST_MAIN(TestUiDatepick)
#include "test_ui_datepick.moc"
