// The windows on a laptop screen, under an offscreen screen of a set size (HANGYEOL_TEST_SCREEN,
// "1366x728" by default: the usable area of a 1366x768 laptop; a second run gives a large one):
// - every window keeps its own size where the screen has room and shrinks into the screen
//   otherwise, with the controls at its foot still inside it (main window, progress view, event
//   window, site editor with many works, contract history, paste dialog, calendar, date dialog,
//   legal basis window, settings window);
// - the list style of every list: rows 26 pixels high, bold headings;
// - a cell cut off by its column shows its whole text as its tool tip, a cell that fits none;
// - entries show a long text from its start; the paste prompt keeps its lines whole; the
//   calendar's days stand 1 pixel apart and the 📅 button holds its glyph; "담당" keeps its
//   distance from the button before it.
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>

#include "core/base/paths.h"
#include "core/base/settings.h"
#include "core/catalog/catalog.h"
#include "core/site/store.h"
#include "support/files.h"
#include "support/records.h"
#include "ui/common/clock.h"
#include "ui/common/datepick.h"
#include "ui/common/widgets.h"
#include "ui/duties/basis_window.h"
#include "ui/duties/duty_dialogs.h"
#include "ui/main/app.h"
#include "ui/main/controller.h"
#include "ui/main/settings_window.h"
#include "ui/progress/paste_dialog.h"
#include "ui/progress/progress_view.h"
#include "ui/site/contract_dialog.h"
#include "ui/site/site_editor.h"

using namespace ui;
using namespace Qt::StringLiterals;
using core::Json;
using support::day;

namespace {

const QString CATALOG = QStringLiteral(HANGYEOL_DATA_DIR "/업무목록.csv");
const QString LONG_NAME = u"국도 77호선 한결-누리 도로확장공사 (1·2공구) 건설사업관리용역"_s;

// Two lagging months in a row, the second 13 points behind: the longest judgement there is.
const char* LAGGING = R"({"2026-01-31": {"plan": 10, "actual": 5}, "2026-02-28": {"plan": 25, "actual": 12}})";

core::Work work(const char* id, const QString& name, const char* start, const char* end)
{
    core::Work w;
    w.id = QString::fromLatin1(id);
    w.name = name;
    w.company = name + u"건설"_s;
    w.start = day(start);
    w.end = day(end);
    // With its first contract the start-up asks for none, so no window opens by itself.
    w.contracts = Json::array({{{"no", 0}, {"date", "2025-12-20"}}});
    return w;
}

core::Site laptop_site(int works)
{
    core::Site s;
    s.name = LONG_NAME;
    s.client = u"국토교통부 누리국토관리사무소"_s;
    for (int i = 0; i < works; ++i) {
        const QByteArray id = QByteArray::number(0xa00001 + i, 16);
        s.works.push_back(work(id.constData(), u"%1공구 도로확장"_s.arg(i + 1), "2026-01-01", "2026-10-31"));
    }
    s.start = day("2026-01-01");
    s.end = day("2026-10-31");
    s.progress = Json::object();
    (*s.progress)[s.works.front().id.toStdString()] = Json::parse(LAGGING);
    return s;
}

QRect available()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Whether `child` is shown and lies wholly inside its window.
bool inside_window(const QWidget* child)
{
    const QWidget* w = child->window();
    const QRect r(child->mapTo(w, QPoint(0, 0)), child->size());
    return child->isVisibleTo(w) && w->rect().contains(r);
}

// The tool tip the list shows for a cell, or empty when it shows none.
QString tip_of(QTreeWidget* list, QTreeWidgetItem* item, int column)
{
    QToolTip::hideText();
    (void)QTest::qWaitFor([] { return !QToolTip::isVisible(); });
    list->scrollToItem(item);
    const QRect cell = list->visualItemRect(item).intersected(
        QRect(list->header()->sectionViewportPosition(column), 0, list->header()->sectionSize(column), 1 << 20));
    const QPoint at = cell.center();
    QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

} // namespace

class TestUiScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windows_fit_the_screen_data();
    void windows_fit_the_screen();
    void lists_share_one_style();
    void cut_cells_show_their_text_data();
    void cut_cells_show_their_text();
    void entries_show_their_start();
    void small_pieces();

private:
    App& make_app(int works = 2);
    // Opens the named window over the App and returns it shown, with the widgets that must stay
    // inside it.
    QWidget* open(const QString& name, QStringList& must_show);

    QTemporaryDir dir_;
    int runs_ = 0;
    QString data_file_;
    std::unique_ptr<App> app_;
    std::unique_ptr<Controller> ctl_;
    std::vector<std::unique_ptr<QWidget>> windows_;
};

void TestUiScreen::initTestCase()
{
    QVERIFY(dir_.isValid());
    qputenv("LOCALAPPDATA", dir_.filePath(u"local"_s).toUtf8());
    core::paths::init(QCoreApplication::applicationDirPath());
    // The main window's start-up would open the daily progress window over the one measured.
    core::Settings().save_setting(QString::fromUtf8(core::Settings::PROGRESS_POPUP_OFF), true);
}

void TestUiScreen::init()
{
    data_file_ = dir_.filePath(QStringLiteral("현장데이터-%1.json").arg(++runs_));
    clock::set_today(day("2026-03-16"));
}

void TestUiScreen::cleanup()
{
    windows_.clear();
    app_.reset();
    ctl_.reset();
}

App& TestUiScreen::make_app(int works)
{
    app_ = std::make_unique<App>(nullptr, data_file_, CATALOG);
    app_->store().upsert_site(laptop_site(works), clock::today());
    app_->refresh();
    return *app_;
}

QWidget* TestUiScreen::open(const QString& name, QStringList& must_show)
{
    QWidget* w = nullptr;
    if (name.startsWith(u"main")) {
        {
            core::Store store(data_file_);
            store.upsert_site(laptop_site(name.contains(u"twelve") ? 12 : 2), clock::today());
        }
        ctl_ = std::make_unique<Controller>(data_file_, CATALOG);
        w = ctl_->window();
        must_show = {u"phase_label"_s, u"today_tree"_s,       u"detail_box"_s,
                     u"explain_box"_s, u"disclaimer_label"_s, u"done_check"_s};
    } else if (name == u"progress") {
        App& app = make_app();
        w = _progress_view(app);
        must_show = {u"month_table"_s, u"procedure_panel"_s, u"scurve_chart"_s, u"register_procedure_button"_s,
                     u"close_button"_s};
    } else if (name == u"event") {
        App& app = make_app();
        windows_.push_back(std::make_unique<EventDialog>(&app, app.catalog(), *app.site()));
        w = windows_.back().get();
        must_show = {u"duty_tree"_s, u"register_button"_s, u"close_button"_s};
    } else if (name == u"site editor, twelve works") {
        App& app = make_app(12);
        windows_.push_back(std::make_unique<SiteEditor>(&app, *app.site(), app.store().sites()));
        w = windows_.back().get();
        must_show = {u"name_edit"_s,     u"work_rows_scroll"_s, u"add_work_button"_s,
                     u"doc_root_edit"_s, u"save_button"_s,      u"cancel_button"_s};
    } else if (name == u"contract history") {
        App& app = make_app();
        const core::History h = {support::contract_entry(0, u"2026-01-01"_s, u"2026-10-31"_s),
                                 support::contract_entry(1, u"2026-02-01"_s, u"2026-12-31"_s, true)};
        windows_.push_back(std::make_unique<ContractDialog>(&app, u"1공구 도로확장 계약 이력"_s, h));
        w = windows_.back().get();
        must_show = {u"hint_label"_s, u"entry_table"_s, u"ok_button"_s, u"cancel_button"_s};
    } else if (name == u"paste") {
        App& app = make_app();
        windows_.push_back(
            std::make_unique<PasteDialog>(&app, QStringList{u"2026-01"_s, u"2026-02"_s}, Json::object()));
        w = windows_.back().get();
        must_show = {u"paste_prompt"_s, u"paste_text"_s, u"put_button"_s};
    } else if (name == u"calendar") {
        windows_.push_back(std::make_unique<CalendarDialog>(nullptr, day("2026-09-28")));
        w = windows_.back().get();
        must_show = {u"month_label"_s, u"next_year_button"_s};
    } else if (name == u"date dialog") {
        App& app = make_app();
        windows_.push_back(std::make_unique<AskDateDialog>(&app, u"완료 처리"_s, u"착공신고서 검토\n\n처리한 날짜"_s,
                                                           clock::today(), u"메모 (문서번호·처리내용 등 — 선택)"_s));
        w = windows_.back().get();
    } else if (name == u"settings") {
        windows_.push_back(std::make_unique<SettingsWindow>(nullptr, core::Settings(dir_.filePath(u"설정.json"_s))));
        w = windows_.back().get();
        must_show
            = {u"law_host"_s, u"vendor_url"_s, u"show_key"_s, u"settings_hint"_s, u"save_button"_s, u"cancel_button"_s};
    } else if (name == u"legal basis") {
        App& app = make_app();
        w = _show_basis(app, u"지침 §94 / 공사계약일반조건 §47의3"_s);
    }
    if (w) {
        w->show();
        if (!QTest::qWaitForWindowExposed(w)) {
            return nullptr;
        }
        QApplication::processEvents();
    }
    return w;
}

void TestUiScreen::windows_fit_the_screen_data()
{
    QTest::addColumn<QString>("window");
    // The size the window asks for where the screen has room; empty for a natural size.
    QTest::addColumn<QSize>("own_size");
    // clang-format off
    QTest::newRow("main window")               << u"main"_s                     << QSize(1220, 820);
    QTest::newRow("main window, twelve works") << u"main, twelve works"_s       << QSize(1220, 820);
    QTest::newRow("progress view")             << u"progress"_s                 << QSize(1040, 760);
    QTest::newRow("event window")              << u"event"_s                    << QSize(900, 560);
    QTest::newRow("site editor, twelve works") << u"site editor, twelve works"_s << QSize();
    QTest::newRow("contract history")          << u"contract history"_s         << QSize();
    QTest::newRow("paste dialog")              << u"paste"_s                    << QSize();
    QTest::newRow("calendar")                  << u"calendar"_s                 << QSize();
    QTest::newRow("date dialog")               << u"date dialog"_s              << QSize();
    QTest::newRow("legal basis")               << u"legal basis"_s              << QSize(BasisWindow::WIDTH, BasisWindow::HEIGHT);
    QTest::newRow("settings")                  << u"settings"_s                 << QSize();
    // clang-format on
}

void TestUiScreen::windows_fit_the_screen()
{
    QFETCH(QString, window);
    QFETCH(QSize, own_size);
    QStringList must_show;
    QWidget* w = open(window, must_show);
    QVERIFY(w);
    const QSize room = available().size();
    QVERIFY2(w->width() <= room.width() && w->height() <= room.height(),
             qPrintable(u"%1x%2 on %3x%4"_s.arg(w->width()).arg(w->height()).arg(room.width()).arg(room.height())));
    // The window itself can be made as small as the screen, so a window manager may fit it.
    const QSize least = w->minimumSizeHint().expandedTo(w->minimumSize());
    QVERIFY2(least.width() <= room.width() && least.height() <= room.height(),
             qPrintable(u"at least %1x%2"_s.arg(least.width()).arg(least.height())));
    if (own_size.isValid()) {
        QCOMPARE(w->size(), own_size.boundedTo(room));
    }
    for (const QString& name : must_show) {
        const QWidget* child = w->findChild<QWidget*>(name);
        QVERIFY2(child, qPrintable(name));
        QVERIFY2(inside_window(child), qPrintable(name));
    }
}

void TestUiScreen::lists_share_one_style()
{
    QStringList ignored;
    for (const QString& name : {u"event"_s, u"contract history"_s, u"progress"_s, u"main"_s}) {
        QWidget* w = open(name, ignored);
        QVERIFY(w);
        const QList<QTreeWidget*> lists = w->findChildren<QTreeWidget*>();
        QVERIFY(!lists.isEmpty());
        for (QTreeWidget* list : lists) {
            QVERIFY2(list->topLevelItemCount() > 0, qPrintable(list->objectName()));
            QCOMPARE(list->visualItemRect(list->topLevelItem(0)).height(), LIST_ROW_HEIGHT);
            QVERIFY2(list->header()->font().bold(), qPrintable(list->objectName()));
        }
        cleanup();
    }
}

void TestUiScreen::cut_cells_show_their_text_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("cut_text");
    QTest::addColumn<QString>("short_text");
    // clang-format off
    QTest::newRow("progress view, 판정") << u"progress"_s << u"month_table"_s << 8
        << u"⚠ 부진 — 누계 실적이 계획의 48.0% / 월간 실적이 계획의 46.7% (2개월 연속) · 10%p 이상 지연"_s
        << u"2026-01"_s;
    // clang-format on
    // The event window's 기준일 and 기한 columns: the longest texts of the shipped catalogue.
    const core::Catalog catalog = core::load_catalog(CATALOG);
    QString base;
    QString due;
    for (const core::TaskDef& t : catalog) {
        if (t.is_event()) {
            base = t.base_label.size() > base.size() ? t.base_label : base;
            due = t.due_label.size() > due.size() ? t.due_label : due;
        }
    }
    QTest::newRow("event window, 기준일") << u"event"_s << u"duty_tree"_s << 1 << base << QString();
    QTest::newRow("event window, 기한") << u"event"_s << u"duty_tree"_s << 2 << due << QString();
}

void TestUiScreen::cut_cells_show_their_text()
{
    QFETCH(QString, window);
    QFETCH(QString, list);
    QFETCH(int, column);
    QFETCH(QString, cut_text);
    QFETCH(QString, short_text);
    QStringList ignored;
    QWidget* w = open(window, ignored);
    QVERIFY(w);
    auto* tree = w->findChild<QTreeWidget*>(list);
    QVERIFY(tree);
    const QList<QTreeWidgetItem*> cut = tree->findItems(cut_text, Qt::MatchExactly | Qt::MatchRecursive, column);
    QVERIFY2(!cut.isEmpty(), qPrintable(cut_text));
    QVERIFY2(QFontMetrics(cut.first()->font(column)).horizontalAdvance(cut_text) > tree->columnWidth(column),
             "the fixture must be wider than its column");
    QCOMPARE(tip_of(tree, cut.first(), column), cut_text);
    if (!short_text.isEmpty()) {
        const QList<QTreeWidgetItem*> fits = tree->findItems(short_text, Qt::MatchExactly, 0);
        QVERIFY(!fits.isEmpty());
        QCOMPARE(tip_of(tree, fits.first(), 0), QString());
    }
}

void TestUiScreen::entries_show_their_start()
{
    App& app = make_app(1);
    SiteEditor editor(&app, *app.site(), app.store().sites());
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    auto* name = editor.findChild<QLineEdit*>(u"name_edit"_s);
    QVERIFY(name);
    QCOMPARE(name->text(), LONG_NAME);
    QVERIFY2(QFontMetrics(name->font()).horizontalAdvance(LONG_NAME) > name->contentsRect().width(),
             "the name must be wider than its entry");
    QCOMPARE(name->cursorPosition(), 0);
    QCOMPARE(name->toolTip(), LONG_NAME); // the cut-off name whole
    name->setText(u"한강교"_s);
    QCOMPARE(name->toolTip(), QString()); // a name that fits needs none
    name->setText(LONG_NAME + u" 2"_s);
    QCOMPARE(name->toolTip(), LONG_NAME + u" 2"_s);
    QCOMPARE(editor.findChild<QLineEdit*>(u"client_edit"_s)->cursorPosition(), 0);
    for (const QLineEdit* e : editor.findChildren<QLineEdit*>(u"work_name_edit"_s)) {
        QCOMPARE(e->cursorPosition(), 0);
    }
}

void TestUiScreen::small_pieces()
{
    // The paste prompt: each of its two lines on one line.
    {
        QStringList ignored;
        QWidget* w = open(u"paste"_s, ignored);
        QVERIFY(w);
        auto* prompt = w->findChild<QLabel*>(u"paste_prompt"_s);
        for (const QString& line : prompt->text().split(u'\n')) {
            QVERIFY2(QFontMetrics(prompt->font()).horizontalAdvance(line) <= prompt->contentsRect().width(),
                     qPrintable(line));
        }
        cleanup();
    }
    // "담당" keeps apart from "💹 ES 요건 확인" even with the main window at its narrowest.
    {
        QStringList ignored;
        QWidget* w = open(u"main"_s, ignored);
        QVERIFY(w);
        w->resize(w->minimumSizeHint().width(), w->height());
        QApplication::processEvents();
        const QWidget* es = w->findChild<QWidget*>(u"es_button"_s);
        const QWidget* owner = w->findChild<QWidget*>(u"owner_label"_s);
        QVERIFY(es && owner);
        QVERIFY2(owner->mapTo(w, QPoint()).x() - es->mapTo(w, QPoint(es->width(), 0)).x() >= 12,
                 qPrintable(QString::number(owner->x() - es->x() - es->width())));
        cleanup();
    }
    // The stage line of twelve works is wider than the window: its tool tip holds it whole.
    {
        QStringList ignored;
        QWidget* w = open(u"main, twelve works"_s, ignored);
        QVERIFY(w);
        const auto* phase = w->findChild<QLabel*>(u"phase_label"_s);
        QVERIFY(phase->text().contains(u"12공구 도로확장: "_s));
        QVERIFY(QFontMetrics(phase->font()).horizontalAdvance(phase->text().section(u'\n', 1)) > phase->width());
        QCOMPARE(phase->toolTip(), phase->text());
        cleanup();
    }
    // The calendar: neighbouring days 1 pixel apart, however wide its head and foot are.
    {
        CalendarDialog cal(nullptr, day("2026-09-28"));
        cal.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cal));
        const QPushButton* mon = cal.day_button(day("2026-09-14"));
        const QPushButton* tue = cal.day_button(day("2026-09-15"));
        const QPushButton* next_week = cal.day_button(day("2026-09-21"));
        QCOMPARE(tue->x() - (mon->x() + mon->width()), 1);
        QCOMPARE(next_week->y() - (mon->y() + mon->height()), 1);
    }
    // The 📅 button: the glyph as the emoji font draws it fits inside the button.
    {
        DateField field(nullptr, u"2026-09-28"_s, 11, QFont(), u"착공일"_s);
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        field.layout()->activate();
        const QPushButton* b = field.button();
        QImage glyph(200, 100, QImage::Format_ARGB32);
        glyph.fill(Qt::transparent);
        {
            QPainter p(&glyph);
            p.setFont(b->font());
            p.drawText(glyph.rect(), Qt::AlignCenter, u"📅"_s);
        }
        int left = glyph.width();
        int right = -1;
        for (int y = 0; y < glyph.height(); ++y) {
            for (int x = 0; x < glyph.width(); ++x) {
                if (qAlpha(glyph.pixel(x, y)) > 0) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        QVERIFY2(right >= left, "the emoji font draws the glyph");
        QVERIFY2(b->width() >= right - left + 1 + 4,
                 qPrintable(u"button %1 px for a glyph of %2 px"_s.arg(b->width()).arg(right - left + 1)));
    }
}

// An offscreen screen of the size the run asks for; the platform reads it before the
// application starts.
int main(int argc, char** argv)
{
    const QString size = qEnvironmentVariable("HANGYEOL_TEST_SCREEN", u"1366x728"_s);
    const QStringList wh = size.split(u'x');
    QTemporaryDir config_dir;
    const QString config = config_dir.filePath(u"screen.json"_s);
    QFile f(config);
    if (wh.size() != 2 || !f.open(QIODevice::WriteOnly)) {
        return 2;
    }
    f.write(QStringLiteral(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": %1, "height": %2,)"
                           R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                .arg(wh[0], wh[1])
                .toUtf8());
    f.close();
    qputenv("QT_QPA_PLATFORM", (u"offscreen:configfile="_s + config).toUtf8());
    QApplication app(argc, argv);
    TestUiScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_ui_screen.moc"
