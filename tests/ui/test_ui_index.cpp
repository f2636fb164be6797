// The main window's shared-folder index over real folders: the status bar during a build (its
// text, the stop for every running build, hidden after), the index tick and its five-minute
// re-arm, the site switch that pre-reads the new site's folder but not one the user stopped, the
// site editor's save (a new folder gets the first-connection window; after a stop the save reads
// the folder again, as that window promises), and the first-connection window's three outcomes.
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "core/documents/doc_index.h"
#include "core/site/store.h"
#include "ui/common/clock.h"
#include "ui/main/app.h"
#include "ui/main/first_connect.h"
#include "ui/main/index_status.h"
#include "ui/site/site_editor.h"
#include "support/files.h"
#include "support/index_app.h"
#include "support/records.h"

using ui::App;
using ui::FirstConnectWindow;
using namespace Qt::StringLiterals;
namespace di = core::doc_index;

namespace {

const QDate TODAY(2026, 3, 9);

QString label_text(const QWidget* w, const char* name)
{
    const auto* l = w->findChild<QLabel*>(QLatin1String(name));
    return l ? l->text() : u"(none)"_s;
}

} // namespace

class TestUiIndex : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp_;
    QString tree_; // a site folder of 6 files
    QString other_;

    std::unique_ptr<App> make_app(const QString& name)
    {
        return support::index_app(tmp_, name);
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        qputenv("LOCALAPPDATA", QFile::encodeName(tmp_.filePath(u"user"_s)));
        ui::clock::set_today(TODAY);
        tree_ = tmp_.filePath(u"현장폴더"_s);
        other_ = tmp_.filePath(u"다른 현장"_s);
        for (const QString& f : {u"/1. 일반/회의록.hwp"_s, u"/1. 일반/도면.dwg"_s, u"/2. 공사/공문.pdf"_s,
                                 u"/2. 공사/2024.05/검측.pdf"_s, u"/착공계.pdf"_s, u"/사진.jpg"_s}) {
            QVERIFY(support::make_file(tree_ + f));
        }
        QVERIFY(support::make_file(other_ + u"/공문.pdf"_s));
    }

    void status_bar_follows_a_build()
    {
        const auto app = make_app(u"bar"_s);
        app->store().upsert_site(support::site_with_folder(u"가 현장"_s, u"  "_s + tree_ + u"  "_s), TODAY);
        ui::IndexStatus* bar = app->index_status();
        QVERIFY(bar->isHidden());

        app->_index_tick();
        QVERIFY(app->index_tick_timer()->isActive());
        QCOMPARE(app->index_tick_timer()->interval(), di::TICK_MS);
        const auto state = app->_doc_index(tree_);
        // The bar goes once the build has ended.
        QTRY_VERIFY(bar->isHidden());
        QCOMPARE(state->docs()->size(), size_t(6));
        QCOMPARE(state->count.load(), qint64(6));

        // A second request within five minutes does not read again.
        const double at = state->at;
        app->_prefetch_site_folder();
        QVERIFY(!state->building);
        QCOMPARE(state->at.load(), at);
    }

    void stop_asks_every_build()
    {
        const auto app = make_app(u"stop"_s);
        // Two builds as their threads leave them halfway (no thread runs here).
        const auto a = app->_doc_index(tmp_.filePath(u"a"_s));
        const auto b = app->_doc_index(tmp_.filePath(u"b"_s));
        a->building = true;
        a->count = 1000;
        b->building = true;
        b->count = 234;
        app->_watch_index();
        ui::IndexStatus* bar = app->index_status();
        QVERIFY(!bar->isHidden());
        QCOMPARE(bar->label()->text(),
                 u"⏳ 현장 문서 폴더 읽는 중… 파일 1,234개 — 그동안 프로그램은 그대로 쓰실 수 있습니다"_s);
        QVERIFY(app->index_watch_timer()->isActive());

        QTest::mouseClick(bar->stop_button(), Qt::LeftButton);
        QVERIFY(a->cancel && b->cancel);
        QVERIFY(!bar->stop_button()->isEnabled());
        QCOMPARE(bar->label()->text(), u"⏳ 멈추는 중…"_s);

        a->building = false;
        b->building = false;
        QTRY_VERIFY(bar->isHidden());
        QVERIFY(!app->index_watch_timer()->isActive());
    }

    void site_switch_reads_the_new_folder_unless_stopped()
    {
        const auto app = make_app(u"switch"_s);
        app->store().upsert_site(support::site_with_folder(u"나 현장"_s, other_), TODAY);
        app->store().upsert_site(support::site_with_folder(u"가 현장"_s, tree_), TODAY); // current
        app->refresh();
        const auto other = app->_doc_index(other_);
        QComboBox* combo = app->site_combo();

        combo->setCurrentText(u"나 현장"_s);
        app->_on_site_pick();
        QCOMPARE(app->site()->name, u"나 현장"_s);
        QTRY_VERIFY(other->docs() && !other->building);
        QCOMPARE(other->docs()->size(), size_t(1));

        // Stopped by the user: neither a switch nor the tick reads it again, however old it is.
        other->stopped = true;
        other->at = 0;
        combo->setCurrentText(u"가 현장"_s);
        app->_on_site_pick();
        combo->setCurrentText(u"나 현장"_s);
        app->_on_site_pick();
        app->_index_tick();
        QVERIFY(!other->building);
        QCOMPARE(other->at.load(), 0.0);
    }

    void site_editor_save_reads_the_folder()
    {
        const auto app = make_app(u"editor"_s);
        app->store().upsert_site(support::site_with_folder(u"가 현장"_s, QString()), TODAY);
        app->refresh();

        // A folder set for the first time: the first-connection window follows its forced read.
        QPointer<ui::SiteEditor> editor = ui::_edit_site(*app);
        editor->findChild<QLineEdit*>(u"doc_root_edit"_s)->setText(tree_ + u"/"_s);
        editor->findChild<QPushButton*>(u"save_button"_s)->click();
        QCOMPARE(app->site()->doc_root, tree_ + u"/"_s);
        auto* notice = app->findChild<FirstConnectWindow*>();
        QVERIFY(notice && notice->isVisible());
        QCOMPARE(notice->windowTitle(), u"현장 문서 폴더 연결"_s);
        QTRY_COMPARE(label_text(notice, "notice_heading_label"), u"✔ 읽기 완료"_s);
        QCOMPARE(label_text(notice, "notice_count_label"), u"파일 6개"_s);
        QCOMPARE(label_text(notice, "notice_explanation_label"), u"이제 📁 문서함에서 바로 검색됩니다."_s);
        QCOMPARE(label_text(notice, "notice_path_label"), tree_ + u"/"_s);
        QCOMPARE(notice->findChild<QPushButton*>(u"notice_close_button"_s)->text(), u"확인"_s);
        QTRY_VERIFY(!notice->findChild<QPushButton*>(u"notice_stop_button"_s));
        const QProgressBar* bar = notice->findChild<QProgressBar*>();
        QCOMPARE(bar->maximum(), 100);
        QCOMPARE(bar->value(), 100);
        notice->findChild<QPushButton*>(u"notice_close_button"_s)->click();

        // The same folder, freshly read: a save does not read it again (the count is left alone).
        const auto state = app->_doc_index(tree_);
        state->count = 99;
        editor = ui::_edit_site(*app);
        editor->findChild<QPushButton*>(u"save_button"_s)->click();
        QVERIFY(!state->building);
        QCOMPARE(state->count.load(), qint64(99));

        // After a stop the window promised that a save reads it again: it does.
        state->stopped = true;
        editor = ui::_edit_site(*app);
        editor->findChild<QPushButton*>(u"save_button"_s)->click();
        QVERIFY(!state->stopped);
        QTRY_VERIFY(!state->building);
        QCOMPARE(state->count.load(), qint64(6));
    }

    void first_connection_outcomes()
    {
        const auto app = make_app(u"notice"_s);

        // Stopped from the window while reading.
        const auto running = app->_doc_index(tmp_.filePath(u"reading"_s));
        running->building = true;
        running->count = 12345;
        auto* w = new FirstConnectWindow(app.get(), running);
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        QCOMPARE(label_text(w, "notice_heading_label"), u"⏳ 현장 문서 폴더를 읽는 중입니다"_s);
        QCOMPARE(label_text(w, "notice_count_label"), u"파일 12,345개 읽음"_s);
        QTest::mouseClick(w->findChild<QPushButton*>(u"notice_stop_button"_s), Qt::LeftButton);
        QVERIFY(running->cancel);
        QVERIFY(!w->findChild<QPushButton*>(u"notice_stop_button"_s)->isEnabled());
        QCOMPARE(label_text(w, "notice_count_label"), u"멈추는 중…"_s);
        running->stopped = true;
        running->building = false;
        QTRY_COMPARE(label_text(w, "notice_heading_label"), u"■ 읽기를 중지했습니다"_s);
        QCOMPARE(label_text(w, "notice_count_label"), u"파일 12,345개까지 읽고 멈췄습니다."_s);
        QVERIFY(label_text(w, "notice_explanation_label")
                    .endsWith(u"[현장 정보 수정]에서 저장하거나 프로그램을 다시 켜세요."_s));
        QVERIFY(!w->poll_timer()->isActive());

        // A folder that cannot be read, and no cache: no list is known.
        FirstConnectWindow* failed = app->_first_connect_notice(tmp_.filePath(u"없는 공유폴더"_s));
        QTRY_COMPARE(label_text(failed, "notice_heading_label"), u"⚠ 폴더를 읽지 못했습니다"_s);
        QCOMPARE(label_text(failed, "notice_count_label"), QString());
        QCOMPARE(label_text(failed, "notice_explanation_label"), u"네트워크(공유폴더) 연결을 확인해주세요."_s);

        // Closing while it reads leaves the read going.
        const auto busy = app->_doc_index(tmp_.filePath(u"busy"_s));
        busy->building = true;
        QPointer<FirstConnectWindow> open = new FirstConnectWindow(app.get(), busy);
        open->setAttribute(Qt::WA_DeleteOnClose);
        open->show();
        open->findChild<QPushButton*>(u"notice_close_button"_s)->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!open);
        QVERIFY(busy->building && !busy->cancel);
        busy->building = false;
    }
};

QTEST_MAIN(TestUiIndex)
#include "test_ui_index.moc"
