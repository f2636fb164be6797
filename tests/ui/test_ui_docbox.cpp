// The document box over real folders and zips made here, with the shipped catalogue: opening
// without a site or without a document folder, the tree and its lists (labels, suggestions, a
// 3,500-document folder), a zip that is no archive, a search waiting for the index and running by
// itself, the poll (a new file, a removed subfolder, a removed folder), "📥 접수", putting files in
// (and again), registering a duty from a letter (one row only, the suggestion, the empty date,
// the 60-character memo, a re-chosen file already there), keeping documents (a zip member among
// them) in the library and opening its window, and completing one by a sent letter.
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "core/documents/doc_box_rules.h"
#include "core/documents/doc_index.h"
#include "core/documents/library.h"
#include "core/site/store.h"
#include "ui/common/ask_script.h"
#include "ui/common/clock.h"
#include "ui/common/datepick.h"
#include "ui/common/saving.h"
#include "ui/documents/doc_box.h"
#include "ui/documents/doc_dialogs.h"
#include "ui/documents/library_window.h"
#include "ui/main/app.h"
#include "support/files.h"
#include "support/index_app.h"
#include "support/records.h"
#include "support/modal_driver.h"
#include "support/raw_zip.h"

using namespace ui;
using namespace Qt::StringLiterals;
using ask::Answer;
using ask::Kind;
namespace rules = core::doc_box;

namespace {

const QDate TODAY(2026, 3, 9);

QStringList child_labels(QTreeWidgetItem* node)
{
    QStringList out;
    for (int i = 0; i < node->childCount(); ++i) {
        out << node->child(i)->text(0);
    }
    return out;
}

QStringList row_names(const DocBox& box)
{
    QStringList out;
    for (int i = 0; i < box.doc_list()->topLevelItemCount(); ++i) {
        out << box.doc_list()->topLevelItem(i)->text(0);
    }
    return out;
}

QTreeWidgetItem* child_named(QTreeWidgetItem* node, const QString& label)
{
    for (int i = 0; i < node->childCount(); ++i) {
        if (node->child(i)->text(0) == label) {
            return node->child(i);
        }
    }
    return nullptr;
}

void select_rows(DocBox& box, const QStringList& names)
{
    box.doc_list()->clearSelection();
    for (int i = 0; i < box.doc_list()->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = box.doc_list()->topLevelItem(i);
        if (names.contains(row->text(0))) {
            row->setSelected(true);
        }
    }
}

// The long-task runner's window closes by itself when the copy is done.
ModalDriver::Handler wait_for_copy()
{
    return [](QDialog* dlg) {
        QPointer<QDialog> p(dlg);
        QTRY_VERIFY_WITH_TIMEOUT(!p || !p->isVisible(), 10000);
    };
}

} // namespace

class TestUiDocbox : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp_;
    QString root_;

    std::unique_ptr<App> make_app(const QString& name)
    {
        return support::index_app(tmp_, name);
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        qputenv("LOCALAPPDATA", QFile::encodeName(tmp_.filePath(u"user"_s)));
        clock::set_today(TODAY);
        root_ = tmp_.filePath(u"현장폴더"_s);
        for (const QString& f :
             {u"/1. 공문/접수/(2024.3.12) 하도급 계약 통보.pdf"_s, u"/1. 공문/접수/(2024.3.5) 시공계획서 제출.hwp"_s,
              u"/1. 공문/발송/(2024.3.8) 검토 결과 통보.hwp"_s, u"/2. 공사/2024.05/공문.pdf"_s,
              u"/10. 준공/준공계.pdf"_s, u"/9. 품질/품질시험계획서.pdf"_s, u"/착공계.pdf"_s, u"/.git/숨김.pdf"_s}) {
            QVERIFY(support::make_file(root_ + f));
        }
    }

    void without_a_site_nothing_opens()
    {
        const auto app = make_app(u"empty"_s);
        ask::TestScript script;
        script.answer(Kind::Info, Answer::Ok, rules::TITLE_NOTICE);
        QVERIFY(!_doc_box(*app));
        QCOMPARE(script.seen().at(0).text, u"먼저 현장을 등록해주세요."_s);
    }

    void without_a_document_folder()
    {
        const auto app = make_app(u"noroot"_s);
        core::Site s = support::site_with_folder(u"보관 현장"_s, QString());
        const QString zip = tmp_.filePath(u"옛 접수.zip"_s);
        QVERIFY(support::write_raw_zip(zip,
                                       {support::cp949_entry(u"(2023.11.20) 실정보고.pdf"_s),
                                        support::cp949_entry(u"(2023.12.1) 공기연장 신청.hwp"_s)}));
        const QString broken = tmp_.filePath(u"깨진.zip"_s);
        QVERIFY(support::write_file(broken, "no archive"));
        s.recv_source = zip + u" ; "_s + tmp_.filePath(u"없는.zip"_s) + u";;"_s + zip;
        s.send_source = broken;
        app->store().upsert_site(s, TODAY);

        QPointer<DocBox> box = _doc_box(*app);
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), u"📁 문서함 — 보관 현장"_s);
        QVERIFY(!box->root_node());
        QCOMPARE(box->folder_tree()->currentItem(), box->inbox_node(true));
        QCOMPARE(box->status_label()->text(), rules::HINT_NO_ROOT);
        QVERIFY(QFileInfo(box->places().recv_inbox).isDir() && QFileInfo(box->places().send_inbox).isDir());
        QCOMPARE(child_labels(box->previous_node()), QStringList({u"🗜 옛 접수.zip"_s, u"🗜 깨진.zip"_s}));

        // The zip lists its members; the one that is no archive says why.
        box->folder_tree()->setCurrentItem(box->previous_node()->child(0));
        QCOMPARE(row_names(*box), QStringList({u"(2023.12.1) 공기연장 신청.hwp"_s, u"(2023.11.20) 실정보고.pdf"_s}));
        // A suggested duty's title longer than its column shows whole in the tool tip.
        const QString e36 = app->catalog_index().value(u"E36"_s)->title;
        QVERIFY(e36.size() > rules::SUGGESTION_CHARS);
        QCOMPARE(box->doc_list()->topLevelItem(0)->text(2), e36.left(rules::SUGGESTION_CHARS));
        QCOMPARE(box->doc_list()->topLevelItem(0)->toolTip(2), e36);
        box->folder_tree()->setCurrentItem(box->previous_node()->child(1));
        QVERIFY(box->status_label()->text().contains(u"zip 파일을 읽을 수 없습니다"_s));
        QCOMPARE(box->doc_list()->topLevelItemCount(), 0);
        box->close();

        // A folder that is set but cannot be reached.
        core::Site* stored = app->store().current_site();
        stored->doc_root = tmp_.filePath(u"끊긴 공유폴더"_s);
        box = _doc_box(*app);
        QCOMPARE(box->status_label()->text(),
                 u"현장 문서 폴더에 연결할 수 없습니다: "_s + stored->doc_root + u" — 네트워크 연결을 확인해주세요."_s);
        box->close();
    }

    void tree_and_lists()
    {
        const auto app = make_app(u"tree"_s);
        app->store().upsert_site(support::site_with_folder(u"가 현장"_s, root_ + u"  "_s), TODAY);
        QPointer<DocBox> box = _doc_box(*app);
        QCOMPARE(box->windowTitle(), u"📁 문서함 — 가 현장   ("_s + root_ + u")"_s);
        QTreeWidgetItem* root = box->root_node();
        QCOMPARE(root->text(0), u"📁 현장폴더"_s);
        QVERIFY(root->isExpanded());
        QCOMPARE(child_labels(root), QStringList({u"📁 1. 공문"_s, u"📁 2. 공사"_s, u"📁 9. 품질"_s, u"📁 10. 준공"_s}));
        QCOMPARE(child_labels(child_named(root, u"📁 1. 공문"_s)), QStringList({rules::PLACEHOLDER}));
        QCOMPARE(child_labels(child_named(root, u"📁 9. 품질"_s)), QStringList());
        QCOMPARE(box->status_label()->text(), u"현장폴더  —  문서 1건  ·  하위 폴더 4개 — 왼쪽에서 펼쳐 보세요"_s);

        // Expanding loads one level; choosing a folder lists it with its path below the root.
        QTreeWidgetItem* letters = child_named(root, u"📁 1. 공문"_s);
        letters->setExpanded(true);
        QCOMPARE(child_labels(letters), QStringList({u"📁 발송"_s, u"📁 접수"_s}));
        box->folder_tree()->setCurrentItem(child_named(letters, u"📁 접수"_s));
        QCOMPARE(box->status_label()->text(), u"1. 공문/접수  —  문서 2건"_s);
        QTreeWidgetItem* first = box->doc_list()->topLevelItem(0);
        QCOMPARE(first->text(0), u"(2024.3.12) 하도급 계약 통보.pdf"_s);
        QCOMPARE(first->text(1), u"2024-03-12"_s);
        QCOMPARE(first->text(2), u"하도급 적정성 검토·발주청 의견 보고"_s.left(26));
        QCOMPARE(first->text(3), QString());
        box->close();
    }

    void many_documents_show_three_thousand()
    {
        const QString big = tmp_.filePath(u"큰 폴더"_s);
        QVERIFY(QDir().mkpath(big + u"/하위"_s));
        for (int i = 0; i < 3500; ++i) {
            QVERIFY(support::write_file(big + u"/공문%1.pdf"_s.arg(i, 4, 10, QLatin1Char('0')), "x"));
        }
        const auto app = make_app(u"big"_s);
        app->store().upsert_site(support::site_with_folder(u"큰 현장"_s, big), TODAY);
        QPointer<DocBox> box = _doc_box(*app);
        QCOMPARE(box->doc_list()->topLevelItemCount(), 3000);
        QCOMPARE(box->status_label()->text(),
                 u"큰 폴더  —  문서 3,500건 (앞 3,000건만 표시)  ·  하위 폴더 1개 — 왼쪽에서 펼쳐 보세요"_s);
        box->close();
    }

    void search_waits_for_the_index()
    {
        const auto app = make_app(u"wait"_s);
        app->store().upsert_site(support::site_with_folder(u"가 현장"_s, root_), TODAY);
        // The first index of the folder is still being read (its builder is the test here).
        const auto state = app->_doc_index(root_);
        state->building = true;
        state->count = 120;
        QPointer<DocBox> box = _doc_box(*app);
        box->search_edit()->setText(u"시공 계획"_s);
        box->search();
        QVERIFY(box->search_waiting());
        QCOMPARE(box->status_label()->text(), u"검색 준비 중… 파일 120개 읽음 — 준비되면 결과가 자동으로 뜹니다"_s);
        QCOMPARE(box->poll_timer()->interval(), rules::POLL_WAITING_MS);
        state->count = 4567;
        box->poll();
        QCOMPARE(box->status_label()->text(), u"검색 준비 중… 파일 4,567개 읽음 — 준비되면 결과가 자동으로 뜹니다"_s);

        // The index becomes known: the poll runs the search by itself.
        state->building = false;
        core::doc_index::run_build(*state, core::doc_index::now_seconds);
        QTRY_VERIFY_WITH_TIMEOUT(!box->search_waiting(), 1500);
        QVERIFY(box->showing_search());
        QCOMPARE(row_names(*box), QStringList({u"(2024.3.5) 시공계획서 제출.hwp"_s}));
        QCOMPARE(box->doc_list()->topLevelItem(0)->text(3), u"1. 공문/접수"_s);
        QCOMPARE(box->status_label()->text(), u"'시공 계획' 검색 — 현장폴더 아래  —  문서 1건"_s);

        // An empty search goes back to the folder's own list.
        box->search_edit()->clear();
        box->search();
        QVERIFY(!box->showing_search());
        box->close();
    }

    void poll_follows_the_disk()
    {
        const QString folder = tmp_.filePath(u"함께 쓰는 폴더"_s);
        QVERIFY(support::make_file(folder + u"/가/나/문서.pdf"_s));
        QVERIFY(support::make_file(folder + u"/다/문서.pdf"_s));
        const auto app = make_app(u"poll"_s);
        app->store().upsert_site(support::site_with_folder(u"가 현장"_s, folder), TODAY);
        QPointer<DocBox> box = _doc_box(*app);
        QCOMPARE(row_names(*box), QStringList());

        // Another user puts a file in and removes a subfolder.
        QVERIFY(support::write_file(folder + u"/새 공문.pdf"_s, "x"));
        QVERIFY(QDir(folder + u"/다"_s).removeRecursively());
        box->poll();
        QCOMPARE(row_names(*box), QStringList({u"새 공문.pdf"_s}));
        QCOMPARE(child_labels(box->root_node()), QStringList({u"📁 가"_s}));
        QCOMPARE(box->poll_timer()->interval(), rules::POLL_MS);

        // The shown folder itself goes: its node goes, its parent is chosen.
        QTreeWidgetItem* ga = box->root_node()->child(0);
        box->folder_tree()->setCurrentItem(ga);
        QVERIFY(QDir(folder + u"/가"_s).removeRecursively());
        box->poll();
        QCOMPARE(box->folder_tree()->currentItem(), box->root_node());
        QCOMPARE(box->root_node()->childCount(), 0);

        // The whole document folder goes (a share that went away), then the shown inbox (deleted
        // by hand): their nodes go, and the jumps and the poll go on without them.
        QVERIFY(QDir(folder).removeRecursively());
        box->poll();
        QVERIFY(!box->root_node());
        box->go_to(u"접수"_s);
        QCOMPARE(box->folder_tree()->currentItem(), box->inbox_node(true));
        box->poll();
        const QString inbox = box->places().recv_inbox;
        QVERIFY(QDir(inbox).removeRecursively());
        box->poll();
        QVERIFY(!box->inbox_node(true));
        box->go_to(u"접수"_s);
        box->poll();
        box->close();
        QVERIFY(QDir().mkpath(inbox));
    }

    void jump_to_the_received_folder()
    {
        const auto app = make_app(u"jump"_s);
        app->store().upsert_site(support::site_with_folder(u"가 현장"_s, root_), TODAY);
        QPointer<DocBox> box = _doc_box(*app, u"접수"_s);
        QCOMPARE(box->folder_of(box->folder_tree()->currentItem()), root_ + u"/1. 공문/접수"_s);
        QTRY_VERIFY(box->showing_search());
        QCOMPARE(box->status_label()->text(), u"접수 — 하위 폴더까지 전체, 최신순  —  문서 2건"_s);
        QCOMPARE(row_names(*box).first(), u"(2024.3.12) 하도급 계약 통보.pdf"_s);
        box->close();

        // Without such a folder: the program's own inbox of received letters.
        const auto other = make_app(u"jump2"_s);
        other->store().upsert_site(support::site_with_folder(u"나 현장"_s, tmp_.filePath(u"현장폴더/2. 공사"_s)),
                                   TODAY);
        box = _doc_box(*other, u"접수"_s);
        QCOMPARE(box->folder_tree()->currentItem(), box->inbox_node(true));
        box->close();
    }

    void put_files_and_again()
    {
        const auto app = make_app(u"put"_s);
        app->store().upsert_site(support::site_with_folder(u"넣는 현장"_s, QString()), TODAY);
        QPointer<DocBox> box = _doc_box(*app);
        const QString zip = tmp_.filePath(u"받은.zip"_s);
        QVERIFY(support::write_raw_zip(zip, {{"a/b.pdf", "b"}, {"../../c.pdf", "c"}}));
        const QStringList files{zip};
        const QString inbox = box->places().recv_inbox;
        for (const QString& expected :
             {u"2개를 넣었습니다."_s, u"0개를 넣었습니다.\n이미 있는 같은 파일 2개는 건너뛰었습니다."_s}) {
            ModalDriver driver;
            driver.then(QString(), wait_for_copy());
            ask::TestScript script;
            script.choose(Kind::OpenFiles, files, u"'넣는 현장' 폴더에 넣을 파일 (여러 개·압축파일 가능)"_s);
            script.answer(Kind::YesNo, Answer::Yes, rules::PUT_TITLE);
            script.answer(Kind::Info, Answer::Ok, rules::PUT_DONE_TITLE);
            box->put_files();
            QCOMPARE(script.seen().back().text, expected);
        }
        QCOMPARE(support::files_below(inbox), QStringList({u"a/b.pdf"_s, u"c.pdf"_s}));
        QCOMPARE(child_labels(box->inbox_node(true)), QStringList({u"📁 a"_s}));

        // No folder chosen: nothing is asked but the hint.
        box->folder_tree()->setCurrentItem(box->folder_tree()->topLevelItem(0));
        ask::TestScript script;
        script.answer(Kind::Info, Answer::Ok, rules::TITLE_NOTICE);
        box->put_files();
        QCOMPARE(script.seen().at(0).text, rules::PICK_FOLDER);
        box->close();
    }

    void register_a_duty_from_a_letter()
    {
        const auto app = make_app(u"register"_s);
        app->store().upsert_site(support::site_with_folder(u"가 현장"_s, root_), TODAY);
        QPointer<DocBox> box = _doc_box(*app, u"접수"_s);
        QTRY_VERIFY(box->showing_search());

        // Two rows: one is asked for.
        select_rows(*box, row_names(*box));
        {
            ask::TestScript script;
            script.answer(Kind::Info, Answer::Ok, rules::TITLE_NOTICE);
            box->register_doc();
            QCOMPARE(script.seen().at(0).text, rules::ONE_TO_REGISTER);
        }

        // One row: the suggestion is chosen; an emptied date is refused and nothing is written.
        select_rows(*box, {u"(2024.3.12) 하도급 계약 통보.pdf"_s});
        const QString path = root_ + u"/1. 공문/접수/(2024.3.12) 하도급 계약 통보.pdf"_s;
        {
            ModalDriver driver;
            driver.then(u"doc_event_dialog"_s, [](QDialog* dlg) {
                auto* d = qobject_cast<DocEventDialog*>(dlg);
                QVERIFY(d);
                QVERIFY(d->duty_combo()->currentText().startsWith(u"하도급 적정성 검토·발주청 의견 보고  ("_s));
                QCOMPARE(d->date_field()->text(), u"2024-03-12"_s);
                QVERIFY(!d->picker()); // one work: no picker
                d->date_field()->set_text(QString());
                {
                    ask::TestScript refused;
                    refused.answer(Kind::Error, Answer::Ok, u"날짜 오류"_s);
                    QTest::mouseClick(d->findChild<QPushButton*>(u"register_button"_s), Qt::LeftButton);
                    QCOMPARE(refused.seen().at(0).text, u"날짜를 입력해주세요."_s);
                }
                QVERIFY(d->isVisible());
                d->date_field()->set_text(u"2024-03-13"_s);
                QTest::mouseClick(d->findChild<QPushButton*>(u"register_button"_s), Qt::LeftButton);
            });
            ask::TestScript script;
            script.answer(Kind::Info, Answer::Ok, u"등록 완료"_s);
            box->register_doc();
            QVERIFY(script.seen().at(0).text.startsWith(u"하도급 적정성 검토·발주청 의견 보고\n기한: 2024-03-20"_s));
            QVERIFY(script.seen().at(0).text.contains(u"\n\n함께 등록: "_s));
        }
        const core::Site& s = *app->store().current_site();
        QCOMPARE(s.events.size(), size_t(3)); // the duty and its two companions
        QCOMPARE(s.events[0].task_id, u"E35"_s);
        QCOMPARE(s.events[0].doc, std::optional<QString>(path));
        QCOMPARE(s.events[0].memo, u"(2024.3.12) 하도급 계약 통보"_s);
        QCOMPARE(s.events[0].base, std::optional<QDate>(QDate(2024, 3, 13)));
        QVERIFY(!s.events[1].doc);
        box->close();
    }

    void a_failed_registration_keeps_its_window()
    {
        // The letter's duty is written while its window is open: a save the data file refuses
        // leaves the window with the duty, the date typed and nothing stored; the next "등록" works.
        const auto app = make_app(u"register-fail"_s);
        app->store().upsert_site(support::site_with_folder(u"가 현장"_s, root_), TODAY);
        QPointer<DocBox> box = _doc_box(*app, u"접수"_s);
        QTRY_VERIFY(box->showing_search());
        select_rows(*box, {u"(2024.3.12) 하도급 계약 통보.pdf"_s});
        const QString blocker = app->store().path() + u".tmp"_s;
        QVERIFY(QDir().mkdir(blocker)); // the save fails for real
        bool kept = false;
        ModalDriver driver;
        driver.then(u"doc_event_dialog"_s, [&](QDialog* dlg) {
            auto* d = qobject_cast<DocEventDialog*>(dlg);
            const QString duty = d->duty_combo()->currentText();
            d->date_field()->set_text(u"2024-03-13"_s);
            {
                ask::TestScript failed;
                failed.answer(Kind::Error, Answer::Ok, SAVE_FAILED);
                QTest::mouseClick(d->findChild<QPushButton*>(u"register_button"_s), Qt::LeftButton);
                QCOMPARE(failed.pending(), 0);
            }
            kept = d->isVisible() && d->duty_combo()->currentText() == duty
                && d->date_field()->text() == u"2024-03-13"_s && app->store().current_site()->events.empty();
            QVERIFY(QDir().rmdir(blocker));
            QTest::mouseClick(d->findChild<QPushButton*>(u"register_button"_s), Qt::LeftButton);
        });
        ask::TestScript script;
        script.answer(Kind::Info, Answer::Ok, u"등록 완료"_s);
        box->register_doc();
        QVERIFY(kept);
        QCOMPARE(script.pending(), 0);
        core::Store reread(app->store().path());
        const core::Site& s = *reread.current_site();
        QCOMPARE(s.events.size(), size_t(3));
        QCOMPARE(s.events[0].base, std::optional<QDate>(QDate(2024, 3, 13)));
        box->close();
    }

    void register_a_rechosen_file_and_long_titles()
    {
        // No row chosen: a new file is put in first; one already there (same name and size) is the
        // one registered. Its 70-character title is kept to 60 in the memo.
        const QString folder = tmp_.filePath(u"긴 이름"_s);
        const QString name = QString(70, u'가') + u".pdf"_s;
        QVERIFY(support::make_file(folder + u'/' + name, "same"));
        QVERIFY(support::make_file(tmp_.filePath(u"고른 파일/"_s) + name, "same"));
        const auto app = make_app(u"rechosen"_s);
        app->store().upsert_site(support::site_with_folder(u"가 현장"_s, folder), TODAY);
        QPointer<DocBox> box = _doc_box(*app);
        ModalDriver driver;
        driver.then(QString(), wait_for_copy());
        driver.then(u"doc_event_dialog"_s, [](QDialog* dlg) {
            auto* d = qobject_cast<DocEventDialog*>(dlg);
            QCOMPARE(d->duty_combo()->currentIndex(), -1); // nothing suggested
            {
                ask::TestScript refused;
                refused.answer(Kind::Error, Answer::Ok, u"선택"_s);
                QTest::mouseClick(d->findChild<QPushButton*>(u"register_button"_s), Qt::LeftButton);
                QCOMPARE(refused.seen().at(0).text, u"등록할 업무를 골라주세요."_s);
            }
            d->duty_combo()->setCurrentIndex(0);
            QTest::mouseClick(d->findChild<QPushButton*>(u"register_button"_s), Qt::LeftButton);
        });
        ask::TestScript script;
        script.choose(Kind::OpenFile, {tmp_.filePath(u"고른 파일/"_s) + name}, rules::NEW_DOC_TITLE);
        script.answer(Kind::Info, Answer::Ok, u"등록 완료"_s);
        box->register_doc();
        const core::Site& s = *app->store().current_site();
        QVERIFY(!s.events.empty());
        QCOMPARE(s.events[0].doc, std::optional<QString>(folder + u'/' + name));
        QCOMPARE(s.events[0].memo, QString(60, u'가'));
        QCOMPARE(support::files_below(folder), QStringList({name})); // nothing copied beside it

        // The same file found under its numbered name, another file holding the plain one: the
        // numbered one is the document.
        QVERIFY(support::make_file(folder + u"/공문.pdf"_s, "another, longer letter"));
        QVERIFY(support::make_file(folder + u"/공문 (2).pdf"_s, "the letter"));
        QVERIFY(support::make_file(tmp_.filePath(u"고른 파일/공문.pdf"_s), "the letter"));
        driver.then(QString(), wait_for_copy());
        driver.then(u"doc_event_dialog"_s, [](QDialog* dlg) {
            auto* d = qobject_cast<DocEventDialog*>(dlg);
            d->duty_combo()->setCurrentIndex(0);
            QTest::mouseClick(d->findChild<QPushButton*>(u"register_button"_s), Qt::LeftButton);
        });
        ask::TestScript numbered;
        numbered.choose(Kind::OpenFile, {tmp_.filePath(u"고른 파일/공문.pdf"_s)}, rules::NEW_DOC_TITLE);
        numbered.answer(Kind::Info, Answer::Ok, u"등록 완료"_s);
        box->register_doc();
        QStringList docs;
        for (const core::EventRecord& e : app->store().current_site()->events) {
            if (e.memo == u"공문 (2)"_s && e.doc) {
                docs << *e.doc;
            }
        }
        QCOMPARE(docs, QStringList({folder + u"/공문 (2).pdf"_s}));
        box->close();
    }

    void keep_documents_in_the_library()
    {
        const auto app = make_app(u"keep"_s);
        core::Site s = support::site_with_folder(u"보관 현장"_s, root_);
        const QString zip = tmp_.filePath(u"보관용.zip"_s);
        QVERIFY(support::write_raw_zip(zip, {support::cp949_entry(u"자재공급원 승인.pdf"_s, "zip member")}));
        s.recv_source = zip;
        app->store().upsert_site(s, TODAY);
        QPointer<DocBox> box = _doc_box(*app, u"접수"_s);
        auto* keep = box->findChild<QPushButton*>(u"keep_button"_s);
        QVERIFY(keep->isEnabled());
        {
            ask::TestScript script;
            box->doc_list()->clearSelection();
            script.answer(Kind::Info, Answer::Ok, rules::TITLE_NOTICE);
            keep->click();
            QCOMPARE(script.seen().front().text, rules::PICK_TO_KEEP);
        }
        // A zip member is kept from its viewing copy.
        box->folder_tree()->setCurrentItem(box->previous_node()->child(0));
        select_rows(*box, {u"자재공급원 승인.pdf"_s});
        {
            ask::TestScript script;
            script.answer(Kind::Info, Answer::Ok, rules::KEEP_TITLE);
            keep->click();
            QVERIFY(script.seen().front().text.startsWith(u"⭐ 내 자료함에 1건 보관했습니다."_s));
        }
        const core::library::Items items = core::library::load();
        QCOMPARE(items.size(), size_t(1));
        QCOMPARE(items[0].site, u"보관 현장"_s);
        QCOMPARE(items[0].title, u"자재공급원 승인"_s);
        QCOMPARE(items[0].tasks, QStringList{u"E04"_s});
        QCOMPARE(support::read_file(core::library::path_of(items[0])), QByteArray("zip member"));

        box->findChild<QPushButton*>(u"library_button"_s)->click();
        auto* window = box->findChild<LibraryWindow*>();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->list()->topLevelItemCount(), 1);
        box->close();
    }

    void complete_a_duty_by_a_letter()
    {
        const auto app = make_app(u"complete"_s);
        app->store().upsert_site(support::site_with_folder(u"가 현장"_s, root_), TODAY);
        QPointer<DocBox> box = _doc_box(*app, u"발송"_s);
        QTRY_VERIFY(box->showing_search());
        {
            ask::TestScript script;
            script.answer(Kind::Info, Answer::Ok, rules::TITLE_NOTICE);
            box->doc_list()->clearSelection();
            box->complete_by_doc();
            QCOMPARE(script.seen().at(0).text, rules::ONE_TO_COMPLETE);
        }
        select_rows(*box, {u"(2024.3.8) 검토 결과 통보.hwp"_s});
        QString key;
        ModalDriver driver;
        driver.then(u"doc_complete_dialog"_s, [&key](QDialog* dlg) {
            auto* d = qobject_cast<DocCompleteDialog*>(dlg);
            QVERIFY(d);
            QCOMPARE(d->duty_combo()->currentIndex(), -1);
            QCOMPARE(d->date_field()->text(), u"2024-03-08"_s);
            // A duty without a follow-up, so that no offer comes after.
            for (size_t i = 0; i < d->open().size(); ++i) {
                if (d->open()[i].task->next_id.isEmpty()) {
                    d->duty_combo()->setCurrentIndex(static_cast<int>(i));
                    key = d->open()[i].key;
                    break;
                }
            }
            QTest::mouseClick(d->findChild<QPushButton*>(u"complete_button"_s), Qt::LeftButton);
        });
        ask::TestScript script;
        script.answer(Kind::Info, Answer::Ok, u"완료 처리"_s);
        box->complete_by_doc();
        QVERIFY(!key.isEmpty());
        const core::DoneRecord* done = app->store().current_site()->done.find(key);
        QVERIFY(done);
        QCOMPARE(done->memo, u"문서: (2024.3.8) 검토 결과 통보"_s);
        QVERIFY(script.seen().at(0).text.endsWith(u"\n처리일: 2024-03-08(금)"_s));
        box->close();
    }
};

QTEST_MAIN(TestUiDocbox)
#include "test_ui_docbox.moc"
