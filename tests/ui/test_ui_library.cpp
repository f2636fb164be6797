// The library window over a user folder made by the test, with a fake xdg-open first on PATH:
// rows and their order, a copy deleted outside, opening (at most five, a failure per document),
// keeping chosen files with the summary, a keep that fails, "🏷 업무 지정" (no selection, a typed
// text that is no id, ids only added), the share marks (asking only when some are unmarked),
// removing; and the form window's library entries: kept documents that fit, shared entries from a
// local HTTPS server fetched when chosen, and the note when the vendor's address is not set.
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "core/base/paths.h"
#include "core/base/settings.h"
#include "core/calendar/holidays.h"
#include "core/documents/library.h"
#include "support/fake_programs.h"
#include "support/files.h"
#include "support/http_server.h"
#include "support/modal_driver.h"
#include "ui/common/ask_script.h"
#include "ui/common/clock.h"
#include "ui/documents/library_window.h"
#include "ui/duties/form_picker.h"
#include "ui/main/app.h"
#include "ui/main/settings_window.h"

using namespace Qt::StringLiterals;
namespace library = core::library;
using ui::ask::Answer;
using ui::ask::Kind;

namespace {

// clang-format off
const QByteArray CATALOG =
    "id,유형,단계,업무,기준,규칙,기한표시,담당,근거,서식,공무양식,공문키워드,다음,함께,조달청\n"
    "E07,본공사,시공,시공계획서 검토·승인 (긴 제목 확인용),접수일,ev+7,7일,감리,지침 §49,,,시공계획서,,,\n"
    "E04,본공사,시공,자재 공급원 승인요청 검토,접수일,ev+7,7일,감리,지침 §56,,,공급원,,,\n"
    "T9,본공사,시공,검측 요청 처리,요청일,ev+1,1일,감리,지침 §86,,,검측,,,\n";
// clang-format on

const char* SITE_FILE = R"({"version": 1, "current": "aaaa0001", "sites": [{"id": "aaaa0001", "name": "가현장",
 "svc_start": "2026-01-05", "svc_end": "2026-12-31", "works": [], "start": "2026-03-02", "end": "2026-12-31",
 "created": "2026-02-01", "done": {}, "events": []}]})";

// Starts with an empty line because it is appended both to the bare count and to the count
// followed by the note on files already kept. Both summaries must end in exactly this text.
const QString SUMMARY_TAIL
    = u"\n\n공유폴더가 없어지거나 현장이 끝나도 이 PC에 남고, 서식 창에서 업무별 '내 자료'로 바로 열 수 있습니다."_s;

// Reads one column from top to bottom, with an empty string for an empty cell, so a single
// comparison checks the number of rows, their order and their text.
QStringList column(const QTreeWidget* list, int c)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        out << list->topLevelItem(i)->text(c);
    }
    return out;
}

// The same idea for the form window's plain list: the entries in the order shown.
QStringList labels(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i) {
        out << list->item(i)->text();
    }
    return out;
}

} // namespace

// All tests share one App and one temporary folder, so each test depends on init() emptying the
// library and opening a new window, and on cleanup() deleting that window. A test that changes
// anything else, such as a setting, has to put it back itself.
class TestUiLibrary : public QObject
{
    Q_OBJECT

    QTemporaryDir root_;
    // Passed to the fake xdg-open through FAKE_OPEN_DIR; the fake leaves its arguments here in the
    // file "args", which opened() reads and removes.
    QString open_dir_;
    // Declared after root_, so it is destroyed first, while the folder with its data still exists.
    std::unique_ptr<ui::App> app_;
    // Does not own the window, whose parent is the App. It turns null when the window is deleted,
    // so cleanup() never deletes twice.
    QPointer<ui::LibraryWindow> window_;

    // Writes a file to be kept later. The name may hold a subfolder, as in "a/시공계획서.hwp", which is
    // created first. A failure ends the run through qFatal, because QVERIFY returns without a
    // value and cannot be used in a function that returns one.
    QString source(const QString& name, const QByteArray& bytes)
    {
        const QString path = root_.filePath(u"src/"_s + name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!support::write_file(path, bytes)) {
            qFatal("cannot write a fixture");
        }
        return path;
    }

    // What the fake xdg-open was started with, each start once; waits for `n` starts.
    QStringList opened(int n)
    {
        QStringList out;
        const QString args = open_dir_ + u"/args"_s;
        for (int i = 0; i < n; ++i) {
            // The program starts on its own time, so this waits up to five seconds per start while
            // events keep running. On a timeout the list stays shorter than `n`, and the caller's
            // comparison fails.
            if (!QTest::qWaitFor([&args] { return QFile::exists(args); }, 5000)) {
                break;
            }
            // The arguments are separated by zero bytes; the first one is the path or folder to
            // open.
            out << QString::fromUtf8(support::read_file(args).split('\0').value(0));
            // Without this the next round would find the same file at once and count one start
            // twice.
            QFile::remove(args);
        }
        return out;
    }

    // Selects the rows whose title is among `titles`.
    void select(const QStringList& titles)
    {
        // Rows sharing a title are all selected, and a title that is not in the list is ignored.
        QTreeWidget* list = window_->list();
        list->clearSelection();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = list->topLevelItem(i);
            row->setSelected(titles.contains(row->text(ui::LibraryWindow::TitleColumn)));
        }
    }

    // The click runs its handler before returning, including any modal dialog it opens, so
    // scripted answers and the ModalDriver must be set up before this call. A QVERIFY that fails
    // here leaves only this helper, but the test is still marked as failed.
    void click(const char* button)
    {
        auto* b = window_->findChild<QPushButton*>(QLatin1String(button));
        QVERIFY(b);
        b->click();
    }

    // Loads the library anew on each call, so it shows what was stored and not what the window has
    // drawn. Returns the first match, or a default item when the title is absent.
    library::LibraryItem item_titled(const QString& title)
    {
        for (const library::LibraryItem& it : library::load()) {
            if (it.title == title) {
                return it;
            }
        }
        return {};
    }

private slots:
    // The order matters: environment, paths, holidays and the fixed day come first, then the site
    // file and the catalogue, and the App last, since it is built on all of them.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(root_.isValid());
        qputenv("LOCALAPPDATA", root_.filePath(u"local"_s).toUtf8());
        core::paths::init(root_.filePath(u"app"_s));
        core::holidays::install(core::holidays::Calendar::from_files(QStringLiteral(HANGYEOL_DATA_DIR)));
        // A fixed day keeps the results the same whenever the test is run.
        ui::clock::set_today(QDate(2026, 3, 10));
        open_dir_ = root_.filePath(u"open"_s);
        QVERIFY(QDir().mkpath(open_dir_));
        qputenv("FAKE_OPEN_DIR", open_dir_.toUtf8());
        QVERIFY(support::put_first_on_path(QStringLiteral(FAKE_XDG_OPEN), u"xdg-open"_s, root_.filePath(u"bin"_s)));

        QVERIFY(QDir().mkpath(core::paths::user_dir()));
        // Must be in place before the App is made: the tests expect its one site, 가현장, to be the
        // current one.
        QVERIFY(support::write_file(core::paths::user_file(u"현장데이터.json"_s), SITE_FILE));
        const QString catalog = root_.filePath(u"업무목록.csv"_s);
        QVERIFY(support::write_file(catalog, CATALOG));
        app_ = std::make_unique<ui::App>(nullptr, QString(), catalog);
    }

    // Runs before each test. The library folder is removed before the window is made, so its list
    // starts empty, and a leftover "args" file cannot be taken for a start made by the coming
    // test.
    void init()
    {
        QDir(library::lib_dir()).removeRecursively();
        QFile::remove(open_dir_ + u"/args"_s);
        window_ = ui::_library_view(*app_);
    }

    // Runs after each test, also a failed one. _library_view() hands back a window that is still
    // open, so without this the next test would get the old one. Deleting a null pointer does
    // nothing.
    void cleanup()
    {
        delete window_.data();
    }

    void the_window_lists_every_kept_document()
    {
        QCOMPARE(window_->windowTitle(), u"⭐ 내 자료함 — 현장에서 만든·받은 문서 보관"_s);
        QVERIFY(window_->isWindow());
        QCOMPARE(window_->parentWidget(), app_.get());
        QVERIFY(!window_->isModal());
        QCOMPARE(window_->site_name(), u"가현장"_s);
        QVERIFY(window_->size().width() <= 1000 && window_->size().height() <= 560);
        // A second request raises the open window instead of making another.
        QCOMPARE(ui::_library_view(*app_), window_.data());

        const QString a = source(u"a/시공계획서.hwp"_s, "plan");
        // Of the three ids, X99 is missing from the catalogue on purpose; the check of the duty
        // column below shows that it is left out.
        QCOMPARE(library::add(a, u"가현장"_s, {u"E07"_s, u"E04"_s, u"X99"_s}, {}, QDate(2026, 3, 2)).second, true);
        library::add(source(u"b/공급원.pdf"_s, "supply"), u"가현장"_s, {}, {}, QDate(2026, 3, 5));
        library::add(source(u"c/양식.hwp"_s, "form"), u"공통"_s, {}, {}, QDate(2026, 1, 1));
        // The same file as the first one but for another site: it becomes an item of its own,
        // which makes four rows.
        const library::LibraryItem marked = library::add(a, u"나현장"_s, {}, {}, QDate(2026, 3, 9)).first;
        // Only the share mark carries a value. The title is left as it was, as the first column
        // shows below.
        library::update(marked.id, {.title = {}, .tasks = {}, .share = true});
        window_->redraw();
        QTreeWidget* list = window_->list();
        QCOMPARE(list->headerItem()->text(0), u"제목"_s);
        QCOMPARE(list->headerItem()->text(4), u"공유 후보"_s);
        QCOMPARE(list->columnWidth(0), 430);
        QCOMPARE(list->columnWidth(3), 90);
        QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
        // By (site, added), descending.
        QCOMPARE(column(list, 1), (QStringList{u"나현장"_s, u"공통"_s, u"가현장"_s, u"가현장"_s}));
        // The site is compared before the date: 공통 comes second although its date, 2026-01-01, is
        // the oldest, and the two items of 가현장 follow with 03-05 before 03-02.
        QCOMPARE(column(list, 0), (QStringList{u"시공계획서"_s, u"양식"_s, u"공급원"_s, u"시공계획서"_s}));
        QCOMPARE(column(list, 3), (QStringList{u"2026-03-09"_s, u"2026-01-01"_s, u"2026-03-05"_s, u"2026-03-02"_s}));
        QCOMPARE(column(list, 4), (QStringList{u"✔ 공유 후보"_s, {}, {}, {}}));
        // Ids ascending; only those the catalogue holds, each cut to 14 characters.
        QCOMPARE(list->topLevelItem(3)->text(2), u"자재 공급원 승인요청 검토, 시공계획서 검토·승인 (긴"_s);

        // A copy deleted outside the program is gone at the next redraw.
        QVERIFY(QFile::remove(library::path_of(marked)));
        window_->redraw();
        QCOMPARE(list->topLevelItemCount(), 3);
    }

    void opening_takes_the_first_five_and_reports_each_failure()
    {
        QStringList titles;
        for (int i = 1; i <= 6; ++i) {
            // No title is given, so the file name without its ending becomes the title. The dates
            // run from 1 to 6 March, which puts f6 at the top and f1 in sixth place.
            library::add(source(u"f%1.pdf"_s.arg(i), "x"), u"가현장"_s, {}, {}, QDate(2026, 3, i));
            titles << u"f%1"_s.arg(i);
        }
        window_->redraw();
        select(titles);
        // The copies of the five newest vanish after the list was drawn: each gets its box, the
        // next is still tried, and the sixth (whose copy is there) is not opened at all.
        for (int i = 2; i <= 6; ++i) {
            QVERIFY(QFile::remove(library::path_of(item_titled(u"f%1"_s.arg(i)))));
        }
        ui::ask::TestScript script;
        for (int i = 0; i < 5; ++i) {
            // One answer for each of the five copies that are gone.
            script.answer(Kind::Error, Answer::Ok, u"열기"_s);
        }
        click("open_button");
        QStringList named;
        for (const ui::ask::Prompt& p : script.seen()) {
            // The path follows the first ": " in the message; only its file name is compared.
            named << QFileInfo(p.text.section(u": "_s, 1)).fileName();
        }
        // Sorted, so the test does not depend on the order in which the boxes came.
        named.sort();
        QCOMPARE(named, (QStringList{u"f2.pdf"_s, u"f3.pdf"_s, u"f4.pdf"_s, u"f5.pdf"_s, u"f6.pdf"_s}));
        // A start would show only after a moment, so the test waits before it checks that f1, the
        // sixth row, was not opened.
        QTest::qWait(300);
        QVERIFY(!QFile::exists(open_dir_ + u"/args"_s));

        // A double click opens the selected row.
        select({u"f1"_s});
        QTreeWidgetItem* row = window_->list()->selectedItems().front();
        // The signal is sent directly, without a mouse event, which is why the row has to be
        // selected first.
        emit window_->list()->itemDoubleClicked(row, 0);
        // The path opened is that of the kept copy, not of the source file.
        QCOMPARE(opened(1), QStringList{library::path_of(item_titled(u"f1"_s))});
    }

    void keeping_chosen_files_reports_what_was_kept()
    {
        const QString a = source(u"2. 시공계획서 제출.hwp"_s, "plan");
        const QString b = source(u"검측 요청서.pdf"_s, "check");
        {
            // The block ends this script before the next one is made.
            ui::ask::TestScript script;
            script.choose(Kind::OpenFiles, {a, b}, u"내 자료함에 보관할 파일 (여러 개 가능)"_s);
            script.answer(Kind::Info, Answer::Ok, u"내 자료함"_s);
            click("keep_button");
            QCOMPARE(script.seen().back().text, u"⭐ 내 자료함에 2건 보관했습니다."_s + SUMMARY_TAIL);
        }
        QCOMPARE(window_->list()->topLevelItemCount(), 2);
        const library::LibraryItem plan = item_titled(u"2. 시공계획서 제출"_s);
        QCOMPARE(plan.site, u"가현장"_s);
        QCOMPARE(plan.tasks, QStringList{u"E07"_s}); // the suggestion
        // The file name contains 검측, the keyword of T9 in the catalogue.
        QCOMPARE(item_titled(u"검측 요청서"_s).tasks, QStringList{u"T9"_s}); // by keyword
        {
            ui::ask::TestScript script;
            // The same file for the same site again: nothing is added, and the summary counts it
            // as already kept.
            script.choose(Kind::OpenFiles, {a}).answer(Kind::Info, Answer::Ok, u"내 자료함"_s);
            click("keep_button");
            QCOMPARE(script.seen().back().text,
                     u"⭐ 내 자료함에 0건 보관했습니다.\n(이미 보관된 같은 파일 1건은 그대로 두었습니다)"_s
                         + SUMMARY_TAIL);
        }
        QCOMPARE(window_->list()->topLevelItemCount(), 2);
    }

    void a_failed_keep_shows_the_error_and_keeps_what_came_before()
    {
        const QString a = source(u"먼저.pdf"_s, "first");
        // Never created, so keeping it must fail between two files that can be read.
        const QString missing = root_.filePath(u"src/없는 파일.pdf"_s);
        const QString c = source(u"나중.pdf"_s, "later");
        ui::ask::TestScript script;
        script.answer(Kind::Error, Answer::Ok, u"내 자료함"_s);
        // Called directly, so that a missing file can be put in the middle of the list.
        const library::KeepResult r = ui::_keep_docs(window_, app_->catalog(), app_->site(),
                                                     {{a, u"먼저"_s}, {missing, u"없음"_s}, {c, u"나중"_s}});
        QCOMPARE(r.added, 1);
        QVERIFY(script.seen().front().text.contains(u"없는 파일.pdf"_s));
        // Keeping stops at the first failure: 나중.pdf exists but is not kept, while 먼저, kept before
        // it, stays.
        QCOMPARE(library::load().size(), size_t(1));
        QCOMPARE(library::load().front().title, u"먼저"_s);
    }

    void assigning_a_duty_adds_its_id_to_every_selected_item()
    {
        library::add(source(u"a.pdf"_s, "a"), u"가현장"_s, {u"E04"_s}, u"가"_s, QDate(2026, 3, 1));
        library::add(source(u"b.pdf"_s, "b"), u"가현장"_s, {u"E07"_s}, u"나"_s, QDate(2026, 3, 2));
        window_->redraw();
        {
            ui::ask::TestScript script;
            script.answer(Kind::Info, Answer::Ok, u"안내"_s);
            click("task_button");
            QCOMPARE(script.seen().front().text, u"업무를 지정할 자료를 먼저 골라주세요."_s);
        }
        select({u"가"_s, u"나"_s});
        // Kept again from the document box while the window shows the older rows.
        library::add(source(u"a.pdf"_s, "a"), u"가현장"_s, {u"E01"_s}, {}, QDate(2026, 3, 3));
        ui::ask::TestScript script;
        script.answer(Kind::Info, Answer::Ok, u"안내"_s);
        // The steps given to the driver run while click("task_button") is still waiting inside the
        // modal dialog.
        ModalDriver driver;
        driver.then(u"task_dialog"_s, [](QDialog* d) {
            auto* combo = d->findChild<QComboBox*>(u"task_combo"_s);
            // Preset to the first id of the first selected row ("나", the newer, comes first).
            QCOMPARE(combo->currentText(), u"E07  시공계획서 검토·승인 (긴 제목 확인용)"_s);
            // One entry for each duty in the test catalogue.
            QCOMPARE(combo->count(), 3);
            // A title without its id is no id: the dialog stays.
            combo->setEditText(u"검측 요청 처리"_s);
            d->findChild<QPushButton*>(u"assign_button"_s)->click();
            QVERIFY(d->isVisible());
            combo->setEditText(u"T9  검측 요청 처리"_s);
            d->findChild<QPushButton*>(u"assign_button"_s)->click();
        });
        click("task_button");
        // The refused text left the same dialog open, so it was shown once although the button was
        // pressed twice.
        QCOMPARE(driver.shown(), 1);
        QCOMPARE(script.seen().front().text, u"목록에서 업무를 골라주세요."_s);
        // E04 was there from the start, E01 came with the second keep and T9 from the dialog. The
        // drawn row knew only E04, so E01 would be lost if the ids were taken from the row and not
        // from the stored item.
        QCOMPARE(item_titled(u"가"_s).tasks, (QStringList{u"E01"_s, u"E04"_s, u"T9"_s}));
        QCOMPARE(item_titled(u"나"_s).tasks, (QStringList{u"E07"_s, u"T9"_s}));
        QCOMPARE(window_->list()->selectedItems().size(), 2); // the redraw keeps the selection
    }

    void share_marks_ask_only_when_some_are_unmarked()
    {
        library::add(source(u"a.pdf"_s, "a"), u"가현장"_s, {}, u"가"_s, QDate(2026, 3, 1));
        const library::LibraryItem b
            = library::add(source(u"b.pdf"_s, "b"), u"가현장"_s, {}, u"나"_s, QDate(2026, 3, 2)).first;
        library::update(b.id, {.title = {}, .tasks = {}, .share = true});
        window_->redraw();
        // Selected once for the three clicks that follow, so the selection has to survive the
        // redraws in between.
        select({u"가"_s, u"나"_s});
        {
            ui::ask::TestScript script;
            script.answer(Kind::YesNo, Answer::No, u"공유 후보"_s);
            click("share_button");
            QVERIFY(script.seen().front().text.startsWith(u"고른 자료를 '공유 후보'로 표시합니다.\n\n"_s));
            QVERIFY(script.seen().front().text.endsWith(
                u"(저작권법 제9조). 동의를 받은 자료만 표시해주세요. 표시할까요?"_s));
            QVERIFY(!item_titled(u"가"_s).share);
        }
        {
            ui::ask::TestScript script;
            script.answer(Kind::YesNo, Answer::Yes, u"공유 후보"_s);
            click("share_button");
        }
        // 나 was marked before the click and stays marked: with a mixed selection the button marks
        // the rest and does not flip each item.
        QVERIFY(item_titled(u"가"_s).share && item_titled(u"나"_s).share);
        QCOMPARE(column(window_->list(), 4), (QStringList{u"✔ 공유 후보"_s, u"✔ 공유 후보"_s}));
        {
            ui::ask::TestScript script; // all marked: unmarked without a question
            click("share_button");
        }
        QVERIFY(!item_titled(u"가"_s).share && !item_titled(u"나"_s).share);
        window_->list()->clearSelection();
        ui::ask::TestScript script; // nothing selected: nothing happens
        click("share_button");
    }

    void removing_deletes_the_kept_copies_only()
    {
        const QString src = source(u"원본.pdf"_s, "original");
        const library::LibraryItem it = library::add(src, u"가현장"_s, {}, {}, QDate(2026, 3, 1)).first;
        library::add(source(u"남김.pdf"_s, "stays"), u"가현장"_s, {}, {}, QDate(2026, 3, 2));
        window_->redraw();
        select({u"원본"_s});
        {
            ui::ask::TestScript script;
            script.answer(Kind::YesNo, Answer::No, u"삭제"_s);
            click("delete_button");
            QCOMPARE(script.seen().front().text,
                     u"고른 1건을 내 자료함에서 지울까요?\n(원래 위치의 원본 파일은 그대로입니다)"_s);
        }
        QCOMPARE(library::load().size(), size_t(2));
        ui::ask::TestScript script;
        script.answer(Kind::YesNo, Answer::Yes, u"삭제"_s);
        click("delete_button");
        QCOMPARE(library::load().size(), size_t(1));
        // The path is worked out from the item saved before the deletion, as the library no longer
        // lists it.
        QVERIFY(!QFileInfo::exists(library::path_of(it)));
        QVERIFY(QFileInfo::exists(src));
        QCOMPARE(window_->list()->topLevelItemCount(), 1);
    }

    void the_folder_button_opens_the_library_folder()
    {
        // init() has removed the folder, so it must exist again by the time it is opened.
        click("folder_button");
        QCOMPARE(opened(1), QStringList{library::lib_dir()});
        QVERIFY(QFileInfo(library::lib_dir()).isDir());
    }

    void the_form_window_offers_kept_and_shared_documents()
    {
        // Three cases for duty E07: this one fits by its title, which holds the keyword 시공계획서; the
        // next fits by its id alone, despite its title and site; the last has neither and must not
        // be listed.
        library::add(source(u"시공계획서 초안.hwp"_s, "draft"), u"가현장"_s, {}, {}, QDate(2026, 3, 1));
        library::add(source(u"무관.pdf"_s, "x"), u"공통"_s, {u"E07"_s}, u"무관한 제목"_s, QDate(2026, 3, 1));
        library::add(source(u"다른 일.pdf"_s, "x"), u"가현장"_s, {}, {}, QDate(2026, 3, 1));
        const core::TaskDef& task = *app_->catalog_index().value(u"E07"_s);

        // No vendor address: the kept documents only, and the window says why.
        QPointer<ui::FormPicker> picker = ui::_open_form(*app_, &task);
        QVERIFY(picker);
        QCOMPARE(labels(picker->list()),
                 (QStringList{u"⭐ 내 자료 › 시공계획서 초안  (가현장)"_s, u"⭐ 내 자료 › 무관한 제목  (공통)"_s}));
        // isVisibleTo() tells whether the label would show with its window, so the check does not
        // depend on the window being on screen.
        QVERIFY(picker->note_label()->isVisibleTo(picker));
        QCOMPARE(picker->note_label()->text(), u"🌐 공유 자료: "_s + core::Settings::not_configured_text(u"홈페이지"_s));

        // Its "설정…" opens the settings window; once the address is saved there, the window
        // opens again with the shared entries.
        QVERIFY(support::HttpServer::trust_test_ca());
        support::HttpServer srv(support::HttpServer::Scheme::Https);
        // The second entry carries E07 and would fit the duty, but its path leads out of the
        // shared folder. The count of three entries below shows that it is dropped.
        srv.route(u"/downloads/공유자료/목록.json"_s,
                  support::HttpReply::json(R"([{"title": "시공계획서 작성 예", "file": "양식/계획.hwp"},
                                               {"title": "밖", "file": "../x.hwp", "tasks": ["E07"]}])"));
        srv.route(u"/downloads/공유자료/양식/계획.hwp"_s, support::HttpReply::text("shared plan"));
        QVERIFY(picker->settings_button()->isVisibleTo(picker));
        {
            ModalDriver driver;
            driver.then(u"settings_window"_s, [&srv](QDialog* d) {
                auto* w = qobject_cast<ui::SettingsWindow*>(d);
                w->entry(core::Settings::VENDOR_URL)->setText(srv.host());
                w->save_button()->click();
            });
            // Returns only after the driver has saved the address and the settings window has
            // closed.
            picker->settings_button()->click();
        }
        // The old window may go only once events are processed, so this waits for it before
        // looking for the new one.
        QTRY_VERIFY(!picker);
        const QList<ui::FormPicker*> open = app_->findChildren<ui::FormPicker*>();
        QCOMPARE(open.size(), 1);
        picker = open.first();
        QVERIFY(!picker->settings_button()->isVisibleTo(picker));
        QCOMPARE(labels(picker->list()).last(), u"🌐 공유 자료 › 시공계획서 작성 예"_s);
        // Two kept documents and one shared entry.
        QCOMPARE(picker->list()->count(), 3);
        QVERIFY(!picker->note_label()->isVisibleTo(picker));
        QCOMPARE(srv.count(u"/downloads/공유자료/양식"_s), 0); // nothing downloaded before it is chosen
        picker->list()->setCurrentRow(2);
        picker->open_button()->click();
        // The download keeps the relative path given in the list, 양식/계획.hwp, below the cache
        // folder.
        const QString local = library::shared_cache() + u"/양식/계획.hwp"_s;
        QCOMPARE(opened(1), QStringList{local});
        QCOMPARE(support::read_file(local), QByteArray("shared plan"));

        // The list is not asked again the same day.
        picker = ui::_open_form(*app_, &task);
        // Still the single request made when the window opened again after the settings were
        // saved.
        QCOMPARE(srv.count(u"/downloads/공유자료/목록.json"_s), 1);
        delete picker.data();
        // The setting and the trusted test certificate would outlast this test, so both are undone
        // here.
        core::Settings().save_setting(QString::fromLatin1(core::Settings::VENDOR_URL), "");
        support::HttpServer::untrust_test_ca();
    }
};

// Creates the application object and runs the private slots in the order they are declared, with
// init() and cleanup() around each test.
QTEST_MAIN(TestUiLibrary)
#include "test_ui_library.moc"
