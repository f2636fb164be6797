// The main window over a prepared data file (LOCALAPPDATA in a temporary folder) and a small
// catalogue: the layout (every control in order, later windows' buttons disabled, headings,
// widths, alignments), the today list of a single-work and a multi-work site (rows, texts,
// columns, counts, tags and the colours drawn from them), the owner and 30-day filters, the
// completed list and its names, the detail box with the counting of the deadline beside it, the
// calendar export (this site or all, the file, a write that fails), taking a completion back
// through a scripted yes/no, a failed save that leaves window, memory and file as they were, the
// site switch (same-name sites, the file), an empty first start, the today label and its
// 30-minute timer, the top-level window with its menu and version box, and a catalogue that
// cannot load.
#include <functional>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "core/base/error.h"
#include "core/calendar/holidays.h"
#include "core/base/paths.h"
#include "core/duties/explain.h"
#include "core/duties/ics.h"
#include "core/duties/planner.h"
#include "core/base/settings.h"
#include "core/base/version.h"
#include "core/site/store.h"
#include "ui/main/app.h"
#include "ui/common/ask_script.h"
#include "ui/common/clock.h"
#include "ui/main/controller.h"
#include "ui/main/index_status.h"
#include "ui/main/today_list.h"
#include "ui/common/style.h"
#include "support/files.h"

using ui::App;
using namespace Qt::StringLiterals;
using ui::ask::Answer;
using ui::ask::Kind;

namespace {

QString version()
{
    return QString::fromLatin1(core::APP_VERSION);
}

const QDate TODAY(2026, 3, 10);
const QString FIXTURES = QStringLiteral(HANGYEOL_FIXTURES "/ui");

QString fixture(const QString& name)
{
    return FIXTURES + u'/' + name;
}

// One line per row, depth first: indentation by depth, the tree column, then the data
// columns that are not empty ("|" between columns keeps empty ones visible).
QStringList rows(const QTreeWidget* tree, bool with_columns = true)
{
    QStringList out;
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* it, int depth) {
        QString line = QString(depth * 2, u' ') + it->text(0);
        if (with_columns) {
            QStringList cols;
            for (int c = 1; c < 6; ++c) {
                cols << it->text(c);
            }
            if (!cols.join(QString()).isEmpty()) {
                line += QStringLiteral(" | ") + cols.join(QStringLiteral(" | "));
            }
        }
        out << line;
        for (int i = 0; i < it->childCount(); ++i) {
            walk(it->child(i), depth + 1);
        }
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        walk(tree->topLevelItem(i), 0);
    }
    return out;
}

QTreeWidgetItem* find_row(const QTreeWidget* tree, const QString& text)
{
    const QList<QTreeWidgetItem*> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive, 0);
    return found.isEmpty() ? nullptr : found.first();
}

QString detail_text(App& app)
{
    return app.findChild<QPlainTextEdit*>(QStringLiteral("detail_box"))->toPlainText();
}

} // namespace

class TestUiApp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void layout_in_order();
    void single_work_rows();
    void row_looks_from_tags();
    void multi_work_blocks();
    void multi_work_later_block();
    void filters_data();
    void filters();
    void owner_values();
    void completed_list();
    void done_titles_data();
    void done_titles();
    void detail_box_data();
    void detail_box();
    void undo_completion_data();
    void undo_completion();
    void undo_save_failure_keeps_everything();
    void site_switch_same_name_last_wins();
    void site_switch_save_failure();
    void empty_and_all_later_sites();
    void first_start_without_data();
    void today_label_and_periodic_refresh();
    void top_level_window_and_menu();
    void catalogue_failure();
    void deadline_past_the_calendar();
    void calendar_export();
    void unreadable_data_without_copy_is_told();

private:
    std::unique_ptr<App> make_app();
    void pick_site(App& app, int index);
    QString data_path() const;

    std::unique_ptr<QTemporaryDir> dir_;
};

void TestUiApp::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    core::paths::init(QCoreApplication::applicationDirPath());
    core::holidays::install(core::holidays::Calendar::from_files(QStringLiteral(HANGYEOL_DATA_DIR)));
    ui::clock::set_today(TODAY);
}

void TestUiApp::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    qputenv("LOCALAPPDATA", dir_->path().toUtf8());
    QVERIFY(QDir().mkpath(core::paths::user_dir()));
    QVERIFY(QFile::copy(fixture(QStringLiteral("현장데이터.json")), data_path()));
    QFile::setPermissions(data_path(), QFile::ReadOwner | QFile::WriteOwner);
    ui::clock::set_today(TODAY);
}

void TestUiApp::cleanup()
{
    dir_.reset();
}

QString TestUiApp::data_path() const
{
    return core::paths::user_file(QStringLiteral("현장데이터.json"));
}

std::unique_ptr<App> TestUiApp::make_app()
{
    auto app = std::make_unique<App>(nullptr, QString(), fixture(QStringLiteral("업무목록.csv")));
    app->resize(1220, 760);
    return app;
}

// What the user does: choose the entry in the drop-down.
void TestUiApp::pick_site(App& app, int index)
{
    app.site_combo()->setCurrentIndex(index);
    emit app.site_combo()->activated(index);
}

void TestUiApp::layout_in_order()
{
    auto app = make_app();
    app->show();
    // Each row left to right: the controls by their place on screen.
    const auto order = [&](const QStringList& names) {
        QStringList texts;
        int x = -1;
        for (const QString& n : names) {
            QWidget* w = app->findChild<QWidget*>(n);
            if (!w) {
                return QStringList{QStringLiteral("missing ") + n};
            }
            const int left = w->mapTo(app.get(), QPoint(0, 0)).x();
            if (left <= x) {
                return QStringList{QStringLiteral("out of order at ") + n};
            }
            x = left;
            if (auto* b = qobject_cast<QAbstractButton*>(w)) {
                texts << b->text();
            } else if (auto* l = qobject_cast<QLabel*>(w)) {
                texts << l->text();
            } else {
                texts << n;
            }
        }
        return texts;
    };
    QCOMPARE(order({u"site_combo"_s, u"edit_site_button"_s, u"new_site_button"_s, u"export_site_button"_s,
                    u"import_site_button"_s, u"calendar_export_button"_s, u"today_label"_s}),
             (QStringList{u"site_combo"_s, u"현장 정보 수정"_s, u"+ 새 현장"_s, u"📦 현장 내보내기"_s,
                          u"📥 현장 가져오기"_s, u"📅 일정 내보내기"_s, u"오늘 2026-03-10(화)"_s}));
    QCOMPARE(order({u"register_button"_s, u"complete_button"_s, u"basis_button"_s, u"form_button"_s, u"docbox_button"_s,
                    u"catalog_button"_s, u"progress_button"_s, u"es_button"_s, u"owner_combo"_s, u"later_check"_s,
                    u"done_check"_s}),
             (QStringList{u"➕ 일이 생겼어요 (접수·요청 등록)"_s, u"✔ 완료 처리"_s, u"📜 근거 원문"_s, u"📄 서식"_s,
                          u"📁 문서함"_s, u"📋 전체 업무 목록"_s, u"📈 공정률"_s, u"💹 ES 요건 확인"_s, u"owner_combo"_s,
                          u"30일 이후 업무도 보기"_s, u"완료한 업무도 보기"_s}));
    // The export button keeps its 12 pixels of room after "+ 새 현장".
    const QWidget* add = app->findChild<QWidget*>(u"new_site_button"_s);
    const QWidget* exp = app->findChild<QWidget*>(u"export_site_button"_s);
    QVERIFY(exp->geometry().left() - add->geometry().right() > 12);
    // Top to bottom: top bar, phase line, action bar, legend, list, detail box, disclaimer.
    int y = -1;
    for (const QString& n : {u"site_combo"_s, u"phase_label"_s, u"register_button"_s, u"legend_label"_s,
                             u"today_tree"_s, u"detail_box"_s, u"disclaimer_label"_s}) {
        const int top = app->findChild<QWidget*>(n)->mapTo(app.get(), QPoint(0, 0)).y();
        QVERIFY2(top > y, qPrintable(n));
        y = top;
    }
    // The counting of the selected deadline stands beside the detail box, as high as it.
    const QWidget* detail = app->findChild<QWidget*>(u"detail_box"_s);
    const QWidget* counting = app->findChild<QWidget*>(u"explain_box"_s);
    QVERIFY(counting);
    QCOMPARE(counting->mapTo(app.get(), QPoint(0, 0)).y(), detail->mapTo(app.get(), QPoint(0, 0)).y());
    QVERIFY(counting->mapTo(app.get(), QPoint(0, 0)).x()
            > detail->mapTo(app.get(), QPoint(0, 0)).x() + detail->width());
    QCOMPARE(counting->height(), detail->height());
    // The index status bar: hidden; shown above the detail box, busy, with its stop button.
    ui::IndexStatus* status = app->index_status();
    QVERIFY(status->isHidden());
    QCOMPARE(status->stop_button()->text(), u"■ 중지"_s);
    int stops = 0;
    connect(status, &ui::IndexStatus::stop_clicked, [&stops] { ++stops; });
    status->show_text(u"⏳ 읽는 중"_s);
    QVERIFY(status->isVisible());
    QCOMPARE(status->label()->text(), u"⏳ 읽는 중"_s);
    QCOMPARE(status->progress_bar()->maximum(), 0); // no known end
    QVERIFY(status->mapTo(app.get(), QPoint(0, 0)).y()
            < app->findChild<QWidget*>(u"detail_box"_s)->mapTo(app.get(), QPoint(0, 0)).y());
    QTest::mouseClick(status->stop_button(), Qt::LeftButton);
    QCOMPARE(stops, 1);
    status->hide_bar();
    QVERIFY(status->isHidden());

    QCOMPARE(app->findChild<QPushButton*>(u"es_button"_s)->styleSheet(), ui::style::button_sheet(ui::style::ES_BTN));

    QStringList legend;
    for (QLabel* l : app->findChildren<QLabel*>(u"legend_label"_s)) {
        legend << l->text() + u' ' + l->palette().color(QPalette::WindowText).name();
    }
    QCOMPARE(legend, (QStringList{u"■ 착공기준 #1565c0"_s, u"■ 본공사 #00796b"_s, u"■ 준공기준 #6a1b9a"_s}));
    QCOMPARE(app->findChild<QLabel*>(u"disclaimer_label"_s)->text(), ui::style::DISCLAIMER);

    const QTreeWidget* tree = app->tree();
    QStringList heads;
    for (int c = 0; c < 6; ++c) {
        heads << tree->headerItem()->text(c) + u' ' + QString::number(tree->columnWidth(c));
    }
    QCOMPARE(heads.mid(0, 5), (QStringList{u"업무 540"_s, u"기한 130"_s, u"유형 85"_s, u"D-day 70"_s, u"담당 70"_s}));
    QVERIFY(heads[5].startsWith(u"근거 "_s));
    QVERIFY(tree->columnWidth(5) >= 230);
    QCOMPARE(tree->selectionMode(), QAbstractItemView::SingleSelection);
    const QTreeWidgetItem* item = find_row(tree, u"착공신고서 검토"_s);
    QVERIFY(item);
    QCOMPARE(item->textAlignment(0) & Qt::AlignHorizontal_Mask, int(Qt::AlignLeft));
    for (int c = 1; c <= 4; ++c) {
        QCOMPARE(item->textAlignment(c) & Qt::AlignHorizontal_Mask, int(Qt::AlignHCenter));
    }
    QCOMPARE(item->textAlignment(5) & Qt::AlignHorizontal_Mask, int(Qt::AlignLeft));
    QCOMPARE(tree->visualItemRect(item).height(), 26);
}

void TestUiApp::single_work_rows()
{
    auto app = make_app();
    QCOMPARE(app->site()->name, u"도로 현장"_s);
    QCOMPARE(app->site_combo()->currentText(), u"도로 현장"_s);
    QStringList names;
    for (int i = 0; i < app->site_combo()->count(); ++i) {
        names << app->site_combo()->itemText(i);
    }
    QCOMPARE(names, (QStringList{u"도로 현장"_s, u"교량 현장"_s, u"빈 현장"_s, u"빈 현장"_s}));
    QCOMPARE(app->findChild<QLabel*>(u"phase_label"_s)->text(),
             u"도로 현장 — 착공 단계 (착공 8일째 · 준공까지 D-296)"_s);
    QCOMPARE(app->findChild<QLabel*>(u"phase_label"_s)->font().pointSize(), 13);
    // clang-format off
    QCOMPARE(rows(app->tree()), (QStringList{
        u"⚠ 기한 지남  (1건)"_s,
        u"  설계변경 검토  — 기한 넘김 | 2026-02-24(화) | 본공사 | D+14 | 감리원 | 지침 §40"_s,
        u"🔴 오늘까지  (1건)"_s,
        u"  착공신고서 검토 | 2026-03-10(화) | 착공기준 | D-day | 감리원 | 지침 §11"_s,
        u"🟠 3일 이내  (1건)"_s,
        u"  용역 착수 보고 | 2026-03-13(금) | 본공사 | D-3 | 책임감리원 | 지침 §5"_s,
        u"🟡 7일 이내  (2건)"_s,
        u"  주간 공정 점검  [11주차] | 2026-03-15(일) | 본공사 | D-5 | 전원 | 지침 §30"_s,
        u"  설계변경 검토  — 3공구 변경 | 2026-03-16(월) | 본공사 | D-6 | 감리원 | 지침 §40"_s,
        u"🟢 30일 이내  (1건)"_s,
        u"  월간 안전 점검  [3월] | 2026-03-31(화) |  | D-21 | 안전 | 실무(현장 안전)"_s,
        u"⚪ 30일 이후  (1건)"_s,
        u"  자재 승인 | 2026-05-08(금) | 기타 | D-59 | 감리원 | 지침 §41"_s,
    }));
    // clang-format on
    QCOMPARE(app->items_by_row().size(), 7);
    QCOMPARE(app->done_by_row().size(), 0);
    QCOMPARE(detail_text(*app), u"⚠ 기한 지남 1건 · 오늘~3일 이내 2건\n"_s + ui::today::DETAIL_HINT);
    // Every group row starts expanded.
    for (int i = 0; i < app->tree()->topLevelItemCount(); ++i) {
        QVERIFY(app->tree()->topLevelItem(i)->isExpanded());
    }
}

void TestUiApp::row_looks_from_tags()
{
    auto app = make_app();
    app->findChild<QCheckBox*>(u"done_check"_s)->setChecked(true);
    app->show();
    struct Expect
    {
        QString text;
        QStringList tags;
        QString bg; // empty: none
        QString fg; // empty: the default colour
        bool bold;
    };
    // clang-format off
    const Expect expected[] = {
        {u"⚠ 기한 지남  (1건)"_s,         {u"header"_s, u"overdue"_s},          u"#f8d7da"_s, {},            true},
        {u"설계변경 검토  — 기한 넘김"_s,  {u"overdue"_s, u"kind:본공사"_s},     u"#f8d7da"_s, u"#00796b"_s, false},
        {u"착공신고서 검토"_s,             {u"today"_s, u"kind:착공기준"_s},     u"#ffe0b2"_s, u"#1565c0"_s, false},
        {u"용역 착수 보고"_s,              {u"soon"_s, u"kind:본공사"_s},        u"#fff3cd"_s, u"#00796b"_s, false},
        {u"🟡 7일 이내  (2건)"_s,          {u"header"_s, u"week"_s},             u"#fffbe6"_s, {},            true},
        {u"월간 안전 점검  [3월]"_s,       {u"month"_s, u"kind:연중(실무)"_s},   u"#eef7ee"_s, {},            false},
        {u"자재 승인"_s,                   {u"later"_s, u"kind:기타"_s},         u"#f4f5f7"_s, {},            false},
        {u"✔ 완료한 업무  (3건) — 더블클릭하면 완료 취소"_s,
                                            {u"header"_s, u"done"_s},             u"#f4f5f7"_s, u"#999999"_s, true},
        {u"공정계획 검토"_s,               {u"done"_s},                           u"#f4f5f7"_s, u"#999999"_s, false},
    };
    // clang-format on
    for (const Expect& e : expected) {
        QTreeWidgetItem* it = find_row(app->tree(), e.text);
        QVERIFY2(it, qPrintable(e.text));
        QCOMPARE(it->data(0, App::TAGS_ROLE).toStringList(), e.tags);
        for (int c = 0; c < 6; ++c) {
            QCOMPARE(it->background(c).style() == Qt::NoBrush ? QString() : it->background(c).color().name(), e.bg);
            QCOMPARE(it->foreground(c).style() == Qt::NoBrush ? QString() : it->foreground(c).color().name(), e.fg);
            QCOMPARE(it->font(c).bold(), e.bold);
        }
        // The band is drawn across the row, its indentation included.
        app->tree()->scrollToItem(it);
        const QRect r = app->tree()->visualItemRect(it);
        const QImage img = app->tree()->viewport()->grab(QRect(0, r.top(), 4, r.height())).toImage();
        if (!e.bg.isEmpty()) {
            QCOMPARE(img.pixelColor(1, r.height() / 2).name(), e.bg);
        }
    }
}

void TestUiApp::multi_work_blocks()
{
    auto app = make_app();
    pick_site(*app, 1);
    QCOMPARE(app->site()->name, u"교량 현장"_s);
    const QStringList parts = core::planner::phase_parts(*app->site(), TODAY);
    QCOMPARE(parts.size(), 4);
    QCOMPARE(app->findChild<QLabel*>(u"phase_label"_s)->text(),
             u"교량 현장 — "_s + parts[0] + u'\n' + parts.mid(1).join(u"      "_s));
    QCOMPARE(app->findChild<QLabel*>(u"phase_label"_s)->font().pointSize(), 12);
    // clang-format off
    QCOMPARE(rows(app->tree()), (QStringList{
        u"■ 사업단 (감리용역·공통)  (3건)"_s,
        u"  ⚠ 기한 지남  (1건)"_s,
        u"    용역 착수 보고 | 2026-01-15(목) | 본공사 | D+54 | 책임감리원 | 지침 §5"_s,
        u"  🟢 30일 이내  (1건)"_s,
        u"    월간 안전 점검  [3월] | 2026-03-31(화) |  | D-21 | 안전 | 실무(현장 안전)"_s,
        u"  ⚪ 30일 이후  (1건)"_s,
        u"    자재 승인 | 2026-05-11(월) | 기타 | D-62 | 감리원 | 지침 §41"_s,
        u"■ 1공구 (가나건설)  (2건)"_s,
        u"  ⚠ 기한 지남  (1건)"_s,
        u"    공정계획 검토 | 2026-03-04(수) | 착공기준 | D+6 | 감리원 | 지침 §12"_s,
        u"  🟡 7일 이내  (1건)"_s,
        u"    주간 공정 점검  [11주차] | 2026-03-15(일) | 본공사 | D-5 | 전원 | 지침 §30"_s,
        u"■ 2공구  (4건)"_s,
        u"  🟡 7일 이내  (2건)"_s,
        u"    주간 공정 점검  [11주차] | 2026-03-15(일) | 본공사 | D-5 | 전원 | 지침 §30"_s,
        u"    착공신고서 검토 | 2026-03-16(월) | 착공기준 | D-6 | 감리원 | 지침 §11"_s,
        u"  🟢 30일 이내  (2건)"_s,
        u"    설계변경 검토  — 2공구 변경 | 2026-03-19(목) | 본공사 | D-9 | 감리원 | 지침 §40"_s,
        u"    공정계획 검토 | 2026-04-08(수) | 착공기준 | D-29 | 감리원 | 지침 §12"_s,
    }));
    // clang-format on
    // The event of a removed work is in no block, yet the summary counts what the planner gave.
    QCOMPARE(app->items_by_row().size(), 9);
    QCOMPARE(detail_text(*app), u"⚠ 기한 지남 2건 · 오늘~3일 이내 0건\n"_s + ui::today::DETAIL_HINT);
    // The titles under a work block lose their "[work] " prefix; the item keeps its own title.
    QTreeWidgetItem* s01 = find_row(app->tree(), u"착공신고서 검토"_s);
    QCOMPARE(app->items_by_row().value(s01).title(), u"[2공구] 착공신고서 검토"_s);
    QCOMPARE(app->tree()->topLevelItem(0)->data(0, App::TAGS_ROLE).toStringList(), QStringList{u"block"_s});
    QCOMPARE(app->tree()->topLevelItem(0)->background(0).color().name(), u"#e3eaf5"_s);
    QVERIFY(app->tree()->topLevelItem(0)->font(0).bold());
}

void TestUiApp::multi_work_later_block()
{
    auto app = make_app();
    pick_site(*app, 1);
    app->findChild<QCheckBox*>(u"later_check"_s)->setChecked(true);
    QVERIFY(app->filters().show_later);
    QStringList blocks;
    for (int i = 0; i < app->tree()->topLevelItemCount(); ++i) {
        QTreeWidgetItem* b = app->tree()->topLevelItem(i);
        int items = 0;
        for (int s = 0; s < b->childCount(); ++s) {
            items += b->child(s)->childCount();
        }
        blocks << b->text(0) + u'=' + QString::number(items);
    }
    // A block of later rows only (3공구) appears once later rows are shown; each count is its rows.
    QCOMPARE(blocks,
             (QStringList{u"■ 사업단 (감리용역·공통)  (3건)=3"_s, u"■ 1공구 (가나건설)  (3건)=3"_s,
                          u"■ 2공구  (5건)=5"_s, u"■ 3공구  (3건)=3"_s}));
    QTreeWidgetItem* w3 = app->tree()->topLevelItem(3);
    QCOMPARE(rows(app->tree(), false).mid(rows(app->tree(), false).indexOf(w3->text(0))),
             (QStringList{u"■ 3공구  (3건)"_s, u"  ⚪ 30일 이후  (3건)"_s, u"    착공신고서 검토"_s,
                          u"    공정계획 검토"_s, u"    준공검사 준비"_s}));
}

void TestUiApp::filters_data()
{
    QTest::addColumn<int>("site");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<bool>("later");
    QTest::addColumn<QStringList>("items");
    const QString e01a = u"설계변경 검토  — 기한 넘김"_s;
    const QString s01 = u"착공신고서 검토"_s;
    const QString v01 = u"용역 착수 보고"_s;
    const QString p01 = u"주간 공정 점검  [11주차]"_s;
    const QString e01b = u"설계변경 검토  — 3공구 변경"_s;
    const QString m01 = u"월간 안전 점검  [3월]"_s;
    const QString e02 = u"자재 승인"_s;
    const QString c01 = u"준공검사 준비"_s;
    // clang-format off
    QTest::newRow("all, later events only")  << 0 << u"전체"_s << false << QStringList{e01a, s01, v01, p01, e01b, m01, e02};
    QTest::newRow("all with later")          << 0 << u"전체"_s << true  << QStringList{e01a, s01, v01, p01, e01b, m01, e02, c01};
    QTest::newRow("안전 keeps 전원")          << 0 << u"안전"_s << false << QStringList{p01, m01};
    QTest::newRow("책임감리원, later hidden") << 0 << u"책임감리원"_s << false << QStringList{v01, p01};
    QTest::newRow("책임감리원 with later")    << 0 << u"책임감리원"_s << true << QStringList{v01, p01, c01};
    QTest::newRow("감리원 with later")        << 0 << u"감리원"_s << true << QStringList{e01a, s01, p01, e01b, e02};
    QTest::newRow("multi-work 안전")          << 1 << u"안전"_s << false << QStringList{m01, p01, p01};
    // clang-format on
}

void TestUiApp::filters()
{
    QFETCH(int, site);
    QFETCH(QString, owner);
    QFETCH(bool, later);
    QFETCH(QStringList, items);
    auto app = make_app();
    pick_site(*app, site);
    app->owner_combo()->setCurrentText(owner);
    QCOMPARE(app->filters().owner, owner);
    app->findChild<QCheckBox*>(u"later_check"_s)->setChecked(later);
    QStringList shown;
    for (QTreeWidgetItemIterator it(app->tree()); *it; ++it) {
        if (app->items_by_row().contains(*it)) {
            shown << (*it)->text(0);
        }
    }
    QCOMPARE(shown, items);
    if (owner == u"안전"_s) {
        // Nothing overdue or due within three days under this filter: only the hint.
        QCOMPARE(detail_text(*app), ui::today::DETAIL_HINT);
    }
}

void TestUiApp::owner_values()
{
    auto app = make_app();
    QStringList values;
    for (int i = 0; i < app->owner_combo()->count(); ++i) {
        values << app->owner_combo()->itemText(i);
    }
    QCOMPARE(values, (QStringList{u"전체"_s, u"감리원"_s, u"안전"_s, u"전원"_s, u"책임감리원"_s}));
    QCOMPARE(app->owner_combo()->currentText(), u"전체"_s);
}

void TestUiApp::completed_list()
{
    auto app = make_app();
    app->findChild<QCheckBox*>(u"done_check"_s)->setChecked(true);
    QStringList all = rows(app->tree());
    // clang-format off
    QCOMPARE(all.mid(all.indexOf(u"✔ 완료한 업무  (3건) — 더블클릭하면 완료 취소"_s)), (QStringList{
        u"✔ 완료한 업무  (3건) — 더블클릭하면 완료 취소"_s,
        u"  주간 공정 점검  [2026-W10] | 완료 2026-03-08 |  |  | 전원 | "_s,
        u"  등록 업무 | 완료 2026-03-08 |  |  |  | 철회"_s,
        u"  공정계획 검토 | 완료 2026-03-05 |  |  | 감리원 | 공문 12호"_s,
    }));
    // clang-format on
    QCOMPARE(app->done_by_row().size(), 3);
    // The completed header is the last top-level row, after the sections.
    QCOMPARE(app->tree()->topLevelItem(app->tree()->topLevelItemCount() - 1)->text(0),
             u"✔ 완료한 업무  (3건) — 더블클릭하면 완료 취소"_s);

    pick_site(*app, 1);
    all = rows(app->tree());
    // clang-format off
    QCOMPARE(all.mid(all.indexOf(u"✔ 완료한 업무  (2건) — 더블클릭하면 완료 취소"_s)), (QStringList{
        u"✔ 완료한 업무  (2건) — 더블클릭하면 완료 취소"_s,
        u"  주간 공정 점검  [2026-W10]  (모든 공사) | 완료 2026-03-08 |  |  | 전원 | 합동 점검"_s,
        u"  [1공구] 착공신고서 검토 | 완료 2026-02-09 |  |  | 감리원 | "_s,
    }));
    // clang-format on

    // A site without completion records shows no completed header (the later "빈 현장" has nothing
    // within 30 days either).
    pick_site(*app, 3);
    QCOMPARE(rows(app->tree(), false), QStringList());
}

void TestUiApp::done_titles_data()
{
    QTest::addColumn<int>("site");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("title");
    // clang-format off
    QTest::newRow("event with work and memo")   << 1 << u"ev:e2000000b1"_s       << u"[2공구] 설계변경 검토  — 2공구 변경"_s;
    QTest::newRow("event of a removed work")    << 1 << u"ev:e2000000b3"_s       << u"설계변경 검토  — 없어진 공구"_s;
    QTest::newRow("event gone")                 << 0 << u"ev:0000000000"_s       << u"등록 업무"_s;
    QTest::newRow("event of unknown duty")      << 0 << u"ev:e1000000a4"_s       << u"등록 업무"_s;
    QTest::newRow("unknown id keeps the key")   << 0 << u"Z99@2026-03"_s         << u"Z99@2026-03  [2026-03]"_s;
    QTest::newRow("period and work")            << 1 << u"P01@2026-W11#b2b2b2"_s << u"[2공구] 주간 공정 점검  [2026-W11]"_s;
    QTest::newRow("per-work duty, bare key")    << 1 << u"S01"_s                 << u"착공신고서 검토  (모든 공사)"_s;
    QTest::newRow("service duty, bare key")     << 1 << u"V01"_s                 << u"용역 착수 보고"_s;
    QTest::newRow("single-work site, bare key") << 0 << u"S01"_s                 << u"착공신고서 검토"_s;
    QTest::newRow("work no longer on the site") << 1 << u"S01#ffffff"_s          << u"착공신고서 검토"_s;
    // clang-format on
}

void TestUiApp::done_titles()
{
    QFETCH(int, site);
    QFETCH(QString, key);
    QFETCH(QString, title);
    auto app = make_app();
    const core::Site& s = *app->store().sites()[site];
    QCOMPARE(ui::today::done_title(s, app->catalog_index(), key), title);
}

void TestUiApp::detail_box_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("counting"); // its first line; empty for a completed row
    // clang-format off
    QTest::newRow("one-off with form, sheets, next") << u"착공신고서 검토"_s
        << u"착공신고서 검토\n기준 — 착공일: 2026-03-03(화)   →   기한: 2026-03-10(화) (착공 후 7일 이내)\n"
           "근거: 지침 §11   서식: 별지 제1호   [📄 서식] 착공계, 공정표\n완료하면 이어서 → 공정계획 검토"_s
        << u"기준일: 착공일 2026-03-03(화) (현장 정보)"_s;
    QTest::newRow("periodic without base date") << u"주간 공정 점검  [11주차]"_s
        << u"주간 공정 점검\n기준 — 매주   →   기한: 2026-03-15(일) (매주 일요일)\n근거: 지침 §30"_s
        << u"주기: 매주 — 11주차(월~일)의 일요일까지"_s;
    QTest::newRow("event from its base date") << u"설계변경 검토  — 기한 넘김"_s
        << u"설계변경 검토\n기준 — 접수일: 2026-02-10(화)   →   기한: 2026-02-24(화) (접수 후 14일 이내)\n근거: 지침 §40"_s
        << u"기준일: 접수일 2026-02-10(화) (등록한 업무)"_s;
    QTest::newRow("completed with memo") << u"공정계획 검토"_s
        << u"공정계획 검토\n완료 처리일: 2026-03-05   메모: 공문 12호\n더블클릭하면 완료를 취소하고 다시 할 일 목록에 넣습니다."_s
        << QString();
    QTest::newRow("completed without memo") << u"주간 공정 점검  [2026-W10]"_s
        << u"주간 공정 점검  [2026-W10]\n완료 처리일: 2026-03-08\n더블클릭하면 완료를 취소하고 다시 할 일 목록에 넣습니다."_s
        << QString();
    // clang-format on
}

void TestUiApp::detail_box()
{
    QFETCH(QString, row);
    QFETCH(QString, detail);
    QFETCH(QString, counting);
    auto app = make_app();
    app->findChild<QCheckBox*>(u"done_check"_s)->setChecked(true);
    QTreeWidgetItem* it = find_row(app->tree(), row);
    QVERIFY(it);
    // A duty selected first leaves its counting behind: a completed row must clear it.
    app->tree()->setCurrentItem(find_row(app->tree(), u"착공신고서 검토"_s));
    app->tree()->setCurrentItem(it);
    QCOMPARE(detail_text(*app), detail);
    // Beside the counting the box is narrow and a long title wraps past its four lines.
    QCOMPARE(app->findChild<QPlainTextEdit*>(u"detail_box"_s)->toolTip(), detail);
    QCOMPARE(app->_selected().has_value(), app->items_by_row().contains(it));
    const auto* box = app->findChild<QPlainTextEdit*>(u"explain_box"_s);
    const QString text = box->toPlainText();
    QCOMPARE(text.section(u'\n', 0, 0), counting);
    if (const std::optional<core::planner::Item> item = app->_selected()) {
        QCOMPARE(text, core::explain::explain(*item, *app->site()).join(u'\n'));
        QCOMPARE(box->toolTip(), text);
    }
    // Selecting a header afterwards keeps the text.
    app->tree()->setCurrentItem(app->tree()->topLevelItem(0));
    QCOMPARE(detail_text(*app), detail);
    QCOMPARE(box->toPlainText(), text);
    QVERIFY(!app->_selected());
}

void TestUiApp::undo_completion_data()
{
    QTest::addColumn<bool>("yes");
    // The 30-minute refresh may fire while the question waits for its answer.
    QTest::addColumn<bool>("refresh_while_asking");
    QTest::newRow("yes takes it back") << true << false;
    QTest::newRow("no keeps it") << false << false;
    QTest::newRow("yes after a refresh under the box") << true << true;
}

void TestUiApp::undo_completion()
{
    QFETCH(bool, yes);
    QFETCH(bool, refresh_while_asking);
    auto app = make_app();
    app->findChild<QCheckBox*>(u"done_check"_s)->setChecked(true);
    const QByteArray before = support::read_file(data_path());
    ui::ask::TestScript script;
    script.answer(Kind::YesNo, yes ? Answer::Yes : Answer::No, ui::today::UNDO_TITLE);
    // The rows (and what they remember) are rebuilt while the box is open.
    ui::ask::Answerer scripted;
    scripted = ui::ask::set_answerer([&](const ui::ask::Prompt& p) {
        if (refresh_while_asking) {
            app->refresh();
        }
        return scripted(p);
    });
    const auto restore = qScopeGuard([&] { ui::ask::set_answerer(scripted); });

    QTreeWidgetItem* it = find_row(app->tree(), u"공정계획 검토"_s);
    QVERIFY(it);
    app->tree()->setCurrentItem(it);
    emit app->tree()->itemDoubleClicked(it, 0);

    QCOMPARE(script.seen().size(), std::size_t(1));
    QCOMPARE(
        script.seen()[0].text,
        u"공정계획 검토\n(처리일 2026-03-05)\n\n이 업무의 완료 처리를 취소할까요?\n취소하면 다시 할 일 목록에 나옵니다."_s);
    const core::Site* site = app->site();
    if (!yes) {
        QVERIFY(site->done.find(u"S02"_s));
        QCOMPARE(support::read_file(data_path()), before);
        QVERIFY(app->done_by_row().values().contains(u"S02"_s));
        return;
    }
    QVERIFY(!site->done.find(u"S02"_s));
    // The duty is back in the list, and the file no longer holds the record.
    const QStringList all = rows(app->tree());
    QVERIFY(all.contains(u"  공정계획 검토 | 2026-04-02(목) | 착공기준 | D-23 | 감리원 | 지침 §12"_s));
    QVERIFY(all.contains(u"✔ 완료한 업무  (2건) — 더블클릭하면 완료 취소"_s));
    core::Store reread(data_path());
    QVERIFY(!reread.find(u"aaaa0001"_s)->done.find(u"S02"_s));
    QVERIFY(reread.find(u"aaaa0001"_s)->done.find(u"P01@2026-W10"_s));
}

void TestUiApp::undo_save_failure_keeps_everything()
{
    auto app = make_app();
    app->findChild<QCheckBox*>(u"done_check"_s)->setChecked(true);
    const QByteArray before = support::read_file(data_path());
    const QStringList rows_before = rows(app->tree());
    // A folder where the temporary file must go makes the save fail for real.
    QVERIFY(QDir().mkpath(data_path() + u".tmp"_s));

    ui::ask::TestScript script;
    script.answer(Kind::YesNo, Answer::Yes, ui::today::UNDO_TITLE).answer(Kind::Error, Answer::Ok, u"저장 실패"_s);
    app->_undo_done(u"S02"_s);

    QCOMPARE(script.pending(), 0);
    QVERIFY(!script.seen().back().text.isEmpty());
    QCOMPARE(support::read_file(data_path()), before);
    QCOMPARE(rows(app->tree()), rows_before);
    // Memory is as the file and the window say, in the stored order.
    QCOMPARE(app->site()->done.entries().front().first, u"S02"_s);
    QCOMPARE(app->site()->done.size(), 3);
}

void TestUiApp::site_switch_same_name_last_wins()
{
    auto app = make_app();
    // The first "빈 현장" in the list: both sites of that name become current in turn.
    pick_site(*app, 2);
    QCOMPARE(app->site()->id, u"dddd0004"_s);
    QCOMPARE(app->site_combo()->currentIndex(), 3);
    core::Store reread(data_path());
    QCOMPARE(reread.current(), std::optional<QString>(u"dddd0004"_s));
    // Back to a site with a unique name.
    pick_site(*app, 1);
    QCOMPARE(app->site()->id, u"bbbb0002"_s);
    // A long name is cut in the drop-down: its tool tip holds it whole.
    QCOMPARE(app->site_combo()->toolTip(), u"교량 현장"_s);
    QCOMPARE(core::Store(data_path()).current(), std::optional<QString>(u"bbbb0002"_s));
}

void TestUiApp::site_switch_save_failure()
{
    auto app = make_app();
    const QStringList rows_before = rows(app->tree());
    QVERIFY(QDir().mkpath(data_path() + u".tmp"_s));
    ui::ask::TestScript script;
    script.answer(Kind::Error, Answer::Ok, u"저장 실패"_s);
    pick_site(*app, 1);
    QCOMPARE(script.pending(), 0);
    QCOMPARE(app->site()->id, u"aaaa0001"_s);
    QCOMPARE(app->site_combo()->currentText(), u"도로 현장"_s);
    QCOMPARE(rows(app->tree()), rows_before);
}

void TestUiApp::empty_and_all_later_sites()
{
    auto app = make_app();
    pick_site(*app, 3); // the later "빈 현장": its duties all lie beyond 30 days
    QCOMPARE(app->site()->id, u"dddd0004"_s);
    QCOMPARE(app->tree()->topLevelItemCount(), 0);
    QCOMPARE(app->items_by_row().size(), 0);
    app->findChild<QCheckBox*>(u"later_check"_s)->setChecked(true);
    QCOMPARE(rows(app->tree(), false),
             (QStringList{u"⚪ 30일 이후  (4건)"_s, u"  착공신고서 검토"_s, u"  용역 착수 보고"_s, u"  공정계획 검토"_s,
                          u"  준공검사 준비"_s}));

    // A site with no dates at all: the message row and no summary line.
    core::Site* first_empty = app->store().sites()[2].get();
    app->store().set_current(first_empty->id);
    app->refresh();
    QCOMPARE(rows(app->tree(), false), QStringList{ui::today::EMPTY_LIST});
    QCOMPARE(app->findChild<QLabel*>(u"phase_label"_s)->text(), u"빈 현장 — 착공일 미입력"_s);
    QCOMPARE(detail_text(*app), ui::today::DETAIL_HINT);
    QCOMPARE(app->items_by_row().size(), 0);
}

void TestUiApp::first_start_without_data()
{
    QFile::remove(data_path());
    auto app = make_app();
    QCOMPARE(app->site(), nullptr);
    QCOMPARE(app->site_combo()->count(), 0);
    QCOMPARE(app->site_combo()->currentText(), QString());
    QCOMPARE(app->site_combo()->toolTip(), QString());
    QCOMPARE(app->findChild<QLabel*>(u"phase_label"_s)->text(), ui::today::NO_SITE_STAGE);
    QCOMPARE(app->tree()->topLevelItemCount(), 0);
    QCOMPARE(detail_text(*app), QString());
    // Nothing was written by merely looking.
    QVERIFY(!QFile::exists(data_path()));
}

void TestUiApp::today_label_and_periodic_refresh()
{
    auto app = make_app();
    auto* label = app->findChild<QLabel*>(u"today_label"_s);
    QCOMPARE(label->text(), u"오늘 2026-03-10(화)"_s);
    QTimer* timer = app->refresh_timer();
    QVERIFY(timer->isActive());
    QVERIFY(timer->isSingleShot());
    QCOMPARE(timer->interval(), 1'800'000);

    // The day moves on; the periodic refresh follows it and arms itself again for 30 minutes.
    ui::clock::set_today(QDate(2026, 3, 11));
    timer->start(0);
    QTRY_COMPARE(label->text(), u"오늘 2026-03-11(수)"_s);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 1'800'000);
    QVERIFY(rows(app->tree()).contains(u"  착공신고서 검토 | 2026-03-10(화) | 착공기준 | D+1 | 감리원 | 지침 §11"_s));
}

void TestUiApp::top_level_window_and_menu()
{
    ui::Controller ctl(QString(), fixture(QStringLiteral("업무목록.csv")));
    QMainWindow* w = ctl.window();
    QCOMPARE(w->windowTitle(), u"한결현장 - 감리원 업무지침 안내 (v"_s + version() + u")"_s);
    QCOMPARE(w->palette().color(QPalette::Window).name(), u"#f4f5f7"_s);
    QVERIFY(ctl.app());
    QCOMPARE(ctl.app()->parentWidget(), static_cast<QWidget*>(ctl.container()));
    QCOMPARE(w->centralWidget(), static_cast<QWidget*>(ctl.container()));

    const QList<QAction*> menus = w->menuBar()->actions();
    QCOMPARE(menus.size(), 1);
    QCOMPARE(menus[0]->text(), u"도움말"_s);
    QVERIFY(!menus[0]->menu()->isTearOffEnabled());
    QStringList entries;
    for (QAction* a : menus[0]->menu()->actions()) {
        entries << a->text();
    }
    QCOMPARE(entries,
             (QStringList{u"처음 사용 안내"_s, u"사용설명서 (홈페이지)"_s, u"업데이트 확인"_s, u"설정…"_s,
                          u"버전 정보 (v"_s + version() + u")"_s}));
    QVERIFY(ctl.manual_action()->isEnabled());
    QVERIFY(ctl.version_action()->isEnabled());

    ui::ask::TestScript script;
    // No vendor address yet: both entries say so plainly and point to the settings window; the
    // manual offers to open it at once.
    script.answer(Kind::Info, Answer::Ok, u"버전"_s).answer(Kind::YesNo, Answer::No, u"사용설명서"_s);
    ctl.version_action()->trigger();
    ctl.manual_action()->trigger();
    const QString missing = core::Settings::not_configured_text(u"홈페이지"_s);
    const QString offer = missing + u"\n\n지금 설정 창을 여시겠습니까?"_s;
    QVERIFY(missing.contains(u"도움말 › 설정…"_s));
    QCOMPARE(script.seen()[0].text, u"한결현장 v"_s + version() + u"\n"_s + missing);
    QCOMPARE(script.seen()[1].text, offer);

    // With an address, the version box shows it.
    core::Settings().save_setting(QLatin1String(core::Settings::VENDOR_URL), "https://hangyeol.example");
    script.answer(Kind::Info, Answer::Ok, u"버전"_s);
    ctl.version_action()->trigger();
    QCOMPARE(script.seen()[2].text, u"한결현장 v"_s + version() + u"\nhttps://hangyeol.example"_s);

    // The update check runs from the menu; without a vendor address it says so plainly.
    core::Settings().save_setting(QLatin1String(core::Settings::VENDOR_URL), "");
    QVERIFY(ctl.update_action()->isEnabled());
    script.answer(Kind::YesNo, Answer::No, u"업데이트 확인"_s);
    ctl.update_action()->trigger();
    QTRY_COMPARE(script.seen().size(), size_t(4));
    QCOMPARE(script.seen()[3].text, offer);
}

void TestUiApp::catalogue_failure()
{
    const QString broken = fixture(QStringLiteral("깨진_업무목록.csv"));
    try {
        App app(nullptr, QString(), broken);
        QFAIL("a catalogue with a duplicated id must not load");
    } catch (const core::Error& e) {
        QCOMPARE(e.kind(), core::Error::Kind::Catalog);
        const QString text = ui::catalog_error_text(e.text(), broken);
        QVERIFY(text.startsWith(e.text()));
        QVERIFY(text.endsWith(u"\n\n파일: "_s + broken));
    }
    const QString missing = dir_->filePath(u"없는.csv"_s);
    QVERIFY_THROWS_EXCEPTION(core::Error, App(nullptr, QString(), missing));
}

void TestUiApp::calendar_export()
{
    auto app = make_app();
    const QString title = QString::fromUtf16(core::ics::EXPORT_TITLE);
    const core::Site* site = app->site();
    const auto count = [&](const std::vector<const core::Site*>& sites) {
        int n = 0;
        for (const core::Site* s : sites) {
            n += static_cast<int>(core::planner::build_items(*s, app->catalog(), TODAY).size());
        }
        return n;
    };
    QPushButton* button = app->findChild<QPushButton*>(u"calendar_export_button"_s);
    QVERIFY(button && button->isEnabled());

    {
        // This site only, to a name typed without ".ics".
        ui::ask::TestScript script;
        const QString chosen = dir_->filePath(u"도로"_s);
        script.answer(Kind::YesNoCancel, Answer::Yes, title)
            .choose(Kind::SaveFile, {chosen}, title)
            .answer(Kind::Info, Answer::Ok, title);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(
            script.seen()[0].text,
            u"'도로 현장' 현장의 남은 업무만 내보낼까요?\n\n[예] 이 현장만   [아니요] 모든 현장 4곳   [취소] 그만두기"_s);
        QVERIFY(script.seen()[1].text.endsWith(u"/도로 현장_일정_20260310.ics"_s));
        const QByteArray file = support::read_file(chosen + u".ics"_s);
        QVERIFY(file.startsWith("BEGIN:VCALENDAR\r\n"));
        QCOMPARE(file.count("BEGIN:VEVENT"), count({site}));
        QVERIFY(script.seen()[2].text.startsWith(
            u"일정 %1건을 저장했습니다.\n%2\n"_s.arg(count({site})).arg(QDir::toNativeSeparators(chosen + u".ics"_s))));
    }
    {
        // Every site.
        ui::ask::TestScript script;
        const QString chosen = dir_->filePath(u"전체.ics"_s);
        script.answer(Kind::YesNoCancel, Answer::No, title)
            .choose(Kind::SaveFile, {chosen}, title)
            .answer(Kind::Info, Answer::Ok, title);
        QTest::mouseClick(button, Qt::LeftButton);
        std::vector<const core::Site*> all;
        for (const auto& s : app->store().sites()) {
            all.push_back(s.get());
        }
        QCOMPARE(support::read_file(chosen).count("BEGIN:VEVENT"), count(all));
        QVERIFY(script.seen()[1].text.endsWith(u"/한결현장_전체현장_일정_20260310.ics"_s));
    }
    {
        // Cancelled at the question: nothing more is asked. Under a "folder" that is a file: the
        // reason, and no file.
        ui::ask::TestScript script;
        script.answer(Kind::YesNoCancel, Answer::Cancel, title);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(script.seen().size(), size_t(1));
        QVERIFY(support::write_file(dir_->filePath(u"막힘"_s), "x"));
        const QString nowhere = dir_->filePath(u"막힘/일정.ics"_s);
        script.answer(Kind::YesNoCancel, Answer::Yes, title)
            .choose(Kind::SaveFile, {nowhere}, title)
            .answer(Kind::Error, Answer::Ok, u"내보내기 실패"_s);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!QFile::exists(nowhere));
    }
}

// A deadline counted past 9999-12-31 shows "기한 계산 불가" in its row and the detail box, with no
// D-day, instead of an empty date beside "D-2912382".
void TestUiApp::deadline_past_the_calendar()
{
    const core::Catalog catalog = core::parse_catalog("id,유형,단계,업무,기준,규칙,기한표시,담당,근거\nE07,본공사,시공,"
                                                      "시공계획서 검토,접수일,ev+999999,접수 후,감리,지침 §91\n");
    const core::CatalogIndex cat = core::by_id(catalog);
    core::Site site;
    site.id = u"0a1b2c3d"_s;
    site.name = u"현장"_s;
    site.created = TODAY;
    core::EventRecord e;
    e.id = u"e000000001"_s;
    e.task_id = u"E07"_s;
    e.base = QDate(9999, 12, 31);
    site.events = {e};
    const ui::today::View view = ui::today::build_view(&site, catalog, cat, TODAY, {});
    QCOMPARE(view.items.size(), size_t(1));
    const ui::today::Row* row = nullptr;
    std::function<void(const std::vector<ui::today::Row>&)> find = [&](const std::vector<ui::today::Row>& rows) {
        for (const ui::today::Row& r : rows) {
            if (r.kind == ui::today::RowKind::Item) {
                row = &r;
            }
            find(r.children);
        }
    };
    find(view.rows);
    QVERIFY(row);
    QCOMPARE(row->cols[ui::today::Due], QString::fromUtf16(core::planner::NO_DUE));
    QVERIFY(row->cols[ui::today::DDay].isEmpty());
    QVERIFY(ui::today::item_detail(view.items.front(), cat)
                .contains(u"기한: "_s + QString::fromUtf16(core::planner::NO_DUE)));
}

// A data file that can be neither read nor copied aside is the only copy of the sites: the user
// hears of it before anything starts, and nothing is saved over it.
void TestUiApp::unreadable_data_without_copy_is_told()
{
    QVERIFY(support::write_file(data_path(), "{\"sites\": ["));
    QVERIFY(QDir().mkdir(data_path() + u".broken.tmp"_s));
    ui::ask::TestScript script;
    script.answer(Kind::Warning, Answer::Ok, ui::DATA_PROBLEM_TITLE);
    ui::Controller ctl(QString(), fixture(QStringLiteral("업무목록.csv")));
    QCOMPARE(script.seen().size(), size_t(1));
    QVERIFY(script.seen()[0].text.contains(QDir::toNativeSeparators(data_path())));
    QVERIFY(ctl.app()->store().load_problem());
    QCOMPARE(support::read_file(data_path()), QByteArray("{\"sites\": ["));
}

QTEST_MAIN(TestUiApp)
#include "test_ui_app.moc"
