// The site editor filled through its widgets: titles and hints of the three modes, the rows shown
// on opening, the row buttons, the folder chooser, checks of "저장" through the controls (the
// whole table of checks is in test_site_rules), a refused save that writes nothing, the members carried over, the
// history buttons with the real history dialog, "현장 삭제", the main window's `_edit_site` (new, current, intro,
// delete), and what follows a save over a real Store (the "지난 변경계약" question with yes and no, the 30-day edge,
// the "변경계약 반영" box, the site with its changes written once, and a failed save that leaves store and file as they
// were).
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "core/site/contracts.h"
#include "core/calendar/dates.h"
#include "core/site/store.h"
#include "ui/main/app.h"
#include "ui/common/ask_script.h"
#include "ui/common/clock.h"
#include "ui/site/contract_dialog.h"
#include "ui/common/datepick.h"
#include "ui/common/saving.h"
#include "ui/site/site_editor.h"
#include "support/files.h"
#include "support/records.h"

using namespace ui;
using namespace core::site_rules;
using ask::Answer;
using ask::Kind;
using core::ContractEntry;
using core::History;
using core::Site;
using core::Work;
using namespace Qt::StringLiterals;
using Sites = std::vector<std::unique_ptr<Site>>;

using support::contract_entry;

namespace {

const QDate TODAY(2026, 3, 9);

Work work(const QString& id, const QString& name, const QString& start, const QString& end, const History& h = {})
{
    Work w;
    w.id = id;
    w.name = name;
    w.company = name + QStringLiteral("건설");
    w.start = core::dates::strict_iso(start);
    w.end = core::dates::strict_iso(end);
    w.contracts = core::contracts::to_json(h);
    return w;
}

// The change duty with two follow-ups, as the catalogue holds them.
struct Cat
{
    core::Catalog tasks;
    core::CatalogIndex index;

    Cat()
    {
        auto add = [this](const QString& id, const QString& title, const QString& also = {}) {
            core::TaskDef t;
            t.id = id;
            t.title = title;
            t.rule = QStringLiteral("ev+7");
            t.also_id = also;
            tasks.push_back(t);
        };
        add(core::contracts::CHANGE_TASK, QStringLiteral("도급 변경계약 체결"), QStringLiteral("E49;E50"));
        add(QStringLiteral("E49"), QStringLiteral("하도급 변경 통보"));
        add(QStringLiteral("E50"), QStringLiteral("비산먼지 변경신고"));
        index = core::by_id(tasks);
    }
};

// Reaches the editor's controls by their names.
struct Form
{
    SiteEditor& e;

    QLineEdit* line(const char* name) const
    {
        return e.findChild<QLineEdit*>(QLatin1String(name));
    }
    DateField* date(const char* name) const
    {
        return e.findChild<DateField*>(QLatin1String(name));
    }
    QPushButton* button(const char* name) const
    {
        return e.findChild<QPushButton*>(QLatin1String(name));
    }
    SiteEditor::Row* row(std::size_t i) const
    {
        return e.rows().at(i);
    }
    void
    fill_row(std::size_t i, const QString& name, const QString& company, const QString& start, const QString& end) const
    {
        SiteEditor::Row* r = row(i);
        r->name->setText(name);
        r->company->setText(company);
        r->start->edit()->setText(start);
        r->end->edit()->setText(end);
    }
    void save() const
    {
        button("save_button")->click();
    }
};

// Saving that must be refused: the error box "입력 오류" with `message`, and the editor still open.
void expect_refused(SiteEditor& editor, const QString& message)
{
    ask::TestScript script;
    script.answer(Kind::Error, Answer::Ok, TITLE_INPUT_ERROR);
    Form{editor}.save();
    QCOMPARE(script.seen().size(), std::size_t(1));
    QCOMPARE(script.seen()[0].text, message);
    QCOMPARE(editor.outcome(), SiteEditor::Outcome::None);
    QVERIFY(editor.isVisible());
}

} // namespace

class TestUiSiteEditor : public QObject
{
    Q_OBJECT

    QTemporaryDir user_dir_;

private slots:
    void initTestCase()
    {
        // Nothing here may touch the real per-user folder.
        QStandardPaths::setTestModeEnabled(true);
        qputenv("LOCALAPPDATA", QFile::encodeName(user_dir_.path()));
    }

    void modes_choose_title_and_hint()
    {
        const Sites none;
        SiteEditor fresh(nullptr, Site{}, none, SiteEditor::Mode::New);
        QCOMPARE(fresh.windowTitle(), QStringLiteral("새 현장 등록"));
        auto* hint = fresh.findChild<QLabel*>(QStringLiteral("hint_label"));
        QVERIFY(hint);
        QVERIFY(hint->text().startsWith(QStringLiteral("현장을 등록하면 오늘 할 일과")));
        QVERIFY(hint->styleSheet().contains(QStringLiteral("#1565c0")));
        QVERIFY(!Form{fresh}.button("delete_site_button")); // nothing to delete yet
        QVERIFY(fresh.findChild<QCheckBox*>(QStringLiteral("notify_check"))->isChecked());

        Site stored;
        stored.id = QStringLiteral("0a1b2c3d");
        stored.name = QStringLiteral("한강교");
        SiteEditor intro(nullptr, stored, none, SiteEditor::Mode::Intro);
        QCOMPARE(intro.windowTitle(), QStringLiteral("현장 정보 수정"));
        hint = intro.findChild<QLabel*>(QStringLiteral("hint_label"));
        QVERIFY(hint);
        QVERIFY(hint->text().startsWith(QStringLiteral("공사마다 주황색 [당초·변경] 버튼을")));
        QVERIFY(hint->styleSheet().contains(QStringLiteral("#e65100")));
        QVERIFY(Form{intro}.button("delete_site_button"));

        SiteEditor plain(nullptr, stored, none, SiteEditor::Mode::Current);
        QVERIFY(!plain.findChild<QLabel*>(QStringLiteral("hint_label")));
        QStringList boxes;
        for (const QGroupBox* b : plain.findChildren<QGroupBox*>()) {
            boxes << b->title();
        }
        QCOMPARE(boxes, (QStringList{QStringLiteral(" 사업단 (감리용역) "), QStringLiteral(" 시공사 (도급공사) ")}));
    }

    void rows_shown_on_opening()
    {
        Site s;
        s.id = QStringLiteral("0a1b2c3d");
        s.works
            = {work(QStringLiteral("aaaaaa"), QStringLiteral("1공구"), QStringLiteral("2025-01-01"),
                    QStringLiteral("2026-12-31"),
                    {contract_entry(0, QStringLiteral("2024-12-01")), contract_entry(1, QStringLiteral("2025-06-01"))}),
               work(QStringLiteral("bbbbbb"), QStringLiteral("미착공"), QString(), QStringLiteral("2026-12-31")),
               work(QStringLiteral("cccccc"), QStringLiteral("2공구"), QStringLiteral("2025-03-01"),
                    QStringLiteral("2027-02-28"))};
        std::vector<WorkRowData> rows = rows_for(s);
        QCOMPARE(rows.size(), std::size_t(2)); // a work without start is not shown
        QCOMPARE(rows[0].id, QStringLiteral("aaaaaa"));
        QCOMPARE(rows[0].start, QStringLiteral("2025-01-01"));
        QCOMPARE(rows[1].id, QStringLiteral("cccccc"));

        const Sites none;
        SiteEditor editor(nullptr, s, none);
        QCOMPARE(editor.rows().size(), std::size_t(2));
        QCOMPARE(editor.rows()[0]->history->text(), QStringLiteral("당초·변경 (2)"));
        QCOMPARE(editor.rows()[1]->history->text(), QStringLiteral("당초·변경 (0)"));

        Site legacy; // kept before works existed: one row of the site's own dates
        legacy.company = QStringLiteral("옛건설");
        legacy.start = QDate(2024, 5, 1);
        legacy.end = QDate(2025, 5, 1);
        rows = rows_for(legacy);
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows[0].id, QString());
        QCOMPARE(rows[0].name, QString());
        QCOMPARE(rows[0].company, QStringLiteral("옛건설"));
        QCOMPARE(rows[0].end, QStringLiteral("2025-05-01"));

        rows = rows_for(Site{});
        QCOMPARE(rows.size(), std::size_t(1));
        QVERIFY(rows[0].start.isEmpty() && rows[0].company.isEmpty());
    }

    void new_site_with_dates_only_is_saved()
    {
        QTemporaryDir tmp;
        core::Store store(tmp.path() + QStringLiteral("/현장데이터.json"));
        SiteEditor editor(nullptr, Site{}, store.sites(), SiteEditor::Mode::New);
        const Form f{editor};
        f.line("name_edit")->setText(QStringLiteral("  한강교 현장 "));
        f.fill_row(0, QString(), QString(), QStringLiteral("2026.3.2"), QStringLiteral("27/12/31"));
        f.save();
        QCOMPARE(editor.outcome(), SiteEditor::Outcome::Saved);
        const Site& s = editor.site();
        QCOMPARE(s.name, QStringLiteral("한강교 현장"));
        QCOMPARE(s.works.size(), std::size_t(1));
        QCOMPARE(s.works[0].name, QString());
        QCOMPARE(s.works[0].id.size(), 6);
        QCOMPARE(s.company, QString());
        QCOMPARE(s.start, std::optional<QDate>(QDate(2026, 3, 2)));
        QCOMPARE(s.end, std::optional<QDate>(QDate(2027, 12, 31)));
        QVERIFY(s.notify);

        const Cat cat;
        ask::TestScript script; // no pending change: no question, no box
        int refreshed = 0;
        save_site(nullptr, store, cat.index, s, TODAY, [&] { ++refreshed; });
        QCOMPARE(refreshed, 1);
        core::Store reread(store.path());
        QCOMPARE(reread.sites().size(), std::size_t(1));
        QCOMPARE(reread.sites()[0]->name, QStringLiteral("한강교 현장"));
        QCOMPARE(reread.current(), std::optional<QString>(reread.sites()[0]->id));
        QCOMPARE(reread.sites()[0]->created, std::optional<QDate>(TODAY));
    }

    void same_day_end_is_accepted_and_a_renamed_row_fixes_duplicates()
    {
        const Sites none;
        SiteEditor editor(nullptr, Site{}, none, SiteEditor::Mode::New);
        editor.show();
        const Form f{editor};
        f.line("name_edit")->setText(QStringLiteral("현장"));
        f.fill_row(0, QString(), QStringLiteral("가건설"), QStringLiteral("2025-01-01"), QStringLiteral("2025-01-01"));
        f.button("add_work_button")->click();
        f.fill_row(1, QString(), QStringLiteral("가건설"), QStringLiteral("2025-02-01"), QStringLiteral("2026-02-01"));
        expect_refused(editor, MSG_WORK_NAMES);
        f.row(1)->name->setText(QStringLiteral("2공구"));
        f.save();
        QCOMPARE(editor.outcome(), SiteEditor::Outcome::Saved);
    }

    void header_checks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("svc_start");
        QTest::addColumn<QString>("message");
        // clang-format off
        QTest::newRow("empty name")      << QStringLiteral("   ") << QString()               << MSG_NAME_MISSING;
        QTest::newRow("bad service date")<< QStringLiteral("현장") << QStringLiteral("20260301")
                                         << u"날짜 형식이 올바르지 않습니다: 20260301 (예: 2026-09-28)"_s;
        // clang-format on
    }
    void header_checks()
    {
        QFETCH(QString, name);
        QFETCH(QString, svc_start);
        QFETCH(QString, message);
        const Sites none;
        SiteEditor editor(nullptr, Site{}, none, SiteEditor::Mode::New);
        editor.show();
        const Form f{editor};
        f.line("name_edit")->setText(name);
        f.date("svc_start_field")->edit()->setText(svc_start);
        f.fill_row(0, QString(), QString(), QStringLiteral("2025-01-01"), QStringLiteral("2026-01-01"));
        expect_refused(editor, message);
    }

    void same_name_site_is_refused_and_own_name_accepted()
    {
        QTemporaryDir tmp;
        const QString path = tmp.path() + QStringLiteral("/현장데이터.json");
        core::Store store(path);
        Site a;
        a.name = QStringLiteral("가현장");
        a.works = {work({}, QStringLiteral("1공구"), QStringLiteral("2025-01-01"), QStringLiteral("2026-01-01"))};
        store.upsert_site(a, TODAY);
        Site b = a;
        b.name = QStringLiteral("나현장");
        Site* stored_b = store.upsert_site(b, TODAY);
        const QByteArray before = support::read_file(path);

        {
            SiteEditor editor(nullptr, *stored_b, store.sites());
            editor.show();
            Form{editor}.line("name_edit")->setText(QStringLiteral("가현장"));
            expect_refused(editor, MSG_SAME_SITE_NAME);
        }
        QCOMPARE(support::read_file(path), before); // a refused save writes nothing
        {
            SiteEditor editor(nullptr, *stored_b, store.sites());
            Form{editor}.save();
            QCOMPARE(editor.outcome(), SiteEditor::Outcome::Saved);
        }
        {
            SiteEditor editor(nullptr, Site{}, store.sites(), SiteEditor::Mode::New);
            editor.show();
            const Form f{editor};
            f.line("name_edit")->setText(QStringLiteral("나현장"));
            f.fill_row(0, QString(), QString(), QStringLiteral("2025-01-01"), QStringLiteral("2026-01-01"));
            expect_refused(editor, MSG_SAME_SITE_NAME);
        }
        QCOMPARE(support::read_file(path), before);
    }

    void other_members_are_carried_over()
    {
        Site s;
        s.id = QStringLiteral("0a1b2c3d");
        s.name = QStringLiteral("현장");
        s.recv_source = QStringLiteral("  D:/공문/접수  ");
        s.send_source = QStringLiteral(" . ");
        s.doc_root = QStringLiteral("/srv/현장");
        s.created = QDate(2025, 1, 1);
        s.done.set(QStringLiteral("S11"), core::DoneRecord{QStringLiteral("2025-02-01"), {}, core::Json::object()});
        s.extra["custom"] = "kept";
        Work w = work(QStringLiteral("aaaaaa"), QStringLiteral("1공구"), QStringLiteral("2025-01-01"),
                      QStringLiteral("2026-01-01"));
        w.extra["note"] = "kept too";
        w.contracts = core::Json::parse(R"([{"no": 0, "date": "2025-01-01", "odd": 1}, "not an entry"])");
        s.works = {w};

        const Sites none;
        SiteEditor editor(nullptr, s, none);
        Form{editor}.save();
        QCOMPARE(editor.outcome(), SiteEditor::Outcome::Saved);
        const Site& out = editor.site();
        QCOMPARE(out.id, s.id);
        QCOMPARE(out.created, s.created);
        QCOMPARE(out.done, s.done);
        QCOMPARE(out.recv_source, QStringLiteral("D:/공문/접수"));
        QCOMPARE(out.send_source, QString());
        QCOMPARE(out.doc_root, QStringLiteral("/srv/현장"));
        QVERIFY(out.extra == s.extra);
        QVERIFY(out.works[0].extra == w.extra);
        QVERIFY(out.works[0].contracts == w.contracts); // an unopened history is written back as stored
    }

    void unread_stored_dates_are_shown_and_settled_by_the_save()
    {
        // Dates typed by hand into the file (or left by another program) are no ISO dates: the
        // store keeps their text. The editor shows that text, so that a save neither drops the
        // work nor silently writes back a value the user could not see.
        QTemporaryDir tmp;
        const QString path = tmp.path() + QStringLiteral("/현장데이터.json");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(R"({"version": 1, "current": "0a1b2c3d", "sites": [{"id": "0a1b2c3d", "name": "현장",
                "svc_start": "2026.1.5", "svc_end": "미정",
                "works": [
                  {"id": "aaaaaa", "name": "1공구", "company": "", "start": "2026-02-02", "end": "2026-11-30"},
                  {"id": "bbbbbb", "name": "2공구", "company": "", "start": "2026.3.2", "end": "27/6/30",
                   "contracts": [{"no": 0, "date": "2026-02-20"}]}]}]})");
        }
        core::Store store(path);
        SiteEditor editor(nullptr, *store.current_site(), store.sites());
        editor.show();
        const Form f{editor};
        QCOMPARE(f.date("svc_start_field")->text(), QStringLiteral("2026.1.5"));
        QCOMPARE(f.date("svc_end_field")->text(), QStringLiteral("미정"));
        QCOMPARE(editor.rows().size(), std::size_t(2));
        QCOMPARE(f.row(1)->start->text(), QStringLiteral("2026.3.2"));
        QCOMPARE(f.row(1)->end->text(), QStringLiteral("27/6/30"));

        expect_refused(editor, QString::fromUtf16(core::dates::DATE_FORMAT_ERROR).arg(u"미정"_s));
        f.date("svc_end_field")->edit()->clear();
        f.save();
        QCOMPARE(editor.outcome(), SiteEditor::Outcome::Saved);
        store.upsert_site(editor.site(), TODAY);

        core::Store reread(path);
        const Site& s = *reread.current_site();
        QCOMPARE(s.svc_start, std::optional<QDate>(QDate(2026, 1, 5)));
        QCOMPARE(s.svc_end, std::optional<QDate>());
        QVERIFY(!s.extra.contains("svc_end")); // cleared in the editor: cleared in the file
        QCOMPARE(s.works.size(), std::size_t(2));
        QCOMPARE(s.works[1].start, std::optional<QDate>(QDate(2026, 3, 2)));
        QCOMPARE(s.works[1].end, std::optional<QDate>(QDate(2027, 6, 30)));
        QCOMPARE(s.works[1].contracts.size(), std::size_t(1));
        QCOMPARE(s.end, std::optional<QDate>(QDate(2027, 6, 30)));
    }

    void row_delete_clears_the_only_row_and_removes_others()
    {
        Site s;
        s.id = QStringLiteral("0a1b2c3d");
        s.name = QStringLiteral("현장");
        s.works = {work(QStringLiteral("aaaaaa"), QStringLiteral("1공구"), QStringLiteral("2025-01-01"),
                        QStringLiteral("2026-01-01"), {contract_entry(0, QStringLiteral("2024-12-01"))})};
        const Sites none;
        SiteEditor editor(nullptr, s, none);
        editor.show();
        const Form f{editor};
        f.row(0)->remove->click();
        QCOMPARE(editor.rows().size(), std::size_t(1));
        QCOMPARE(f.row(0)->name->text(), QString());
        QCOMPARE(f.row(0)->start->text(), QString());
        QCOMPARE(f.row(0)->id, QStringLiteral("aaaaaa")); // id and history stay with the row
        QCOMPARE(f.row(0)->history->text(), QStringLiteral("당초·변경 (1)"));
        expect_refused(editor, MSG_NO_WORK);

        f.button("add_work_button")->click();
        f.fill_row(1, QStringLiteral("2공구"), QString(), QStringLiteral("2025-01-01"), QStringLiteral("2026-01-01"));
        f.row(0)->remove->click();
        QCOMPARE(editor.rows().size(), std::size_t(1));
        QCOMPARE(f.row(0)->name->text(), QStringLiteral("2공구"));
        f.save();
        QCOMPARE(editor.site().works.size(), std::size_t(1));
        QCOMPARE(editor.site().works[0].name, QStringLiteral("2공구"));
    }

    void folder_choice_writes_a_normalised_path_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("chosen"); // empty: cancelled
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("saved");
        // clang-format off
        QTest::newRow("chosen")             << QString()                   << QStringList{u"/srv//현장/./문서/"_s} << u"/srv/현장/문서"_s << u"/srv/현장/문서"_s;
        QTest::newRow("cancelled, kept")    << QStringLiteral("/srv/a/../b") << QStringList{}                   << u"/srv/b"_s        << u"/srv/b"_s;
        QTest::newRow("cancelled, nothing") << QString()                   << QStringList{}                     << u"."_s             << QString();
        // clang-format on
    }
    void folder_choice_writes_a_normalised_path()
    {
        QFETCH(QString, current);
        QFETCH(QStringList, chosen);
        QFETCH(QString, shown);
        QFETCH(QString, saved);
        Site s;
        s.id = QStringLiteral("0a1b2c3d");
        s.name = QStringLiteral("현장");
        s.doc_root = current;
        s.works = {work({}, QStringLiteral("1공구"), QStringLiteral("2025-01-01"), QStringLiteral("2026-01-01"))};
        const Sites none;
        SiteEditor editor(nullptr, s, none);
        const Form f{editor};
        ask::TestScript script;
        script.choose(Kind::Folder, chosen, TITLE_FOLDER);
        f.button("doc_root_button")->click();
        QCOMPARE(script.seen().at(0).text, current); // the chooser starts at the current text
        QCOMPARE(f.line("doc_root_edit")->text(), QDir::toNativeSeparators(shown));
        f.save();
        QCOMPARE(editor.site().doc_root, QDir::toNativeSeparators(saved));
    }

    void site_delete_asks_with_the_stored_name()
    {
        Site s;
        s.id = QStringLiteral("0a1b2c3d");
        s.name = QStringLiteral("한강교");
        const Sites none;
        SiteEditor editor(nullptr, s, none);
        editor.show();
        const Form f{editor};
        f.line("name_edit")->setText(QStringLiteral("바꾼 이름"));
        ask::TestScript script;
        script.answer(Kind::YesNo, Answer::No, TITLE_DELETE_SITE);
        f.button("delete_site_button")->click();
        QCOMPARE(script.seen()[0].text,
                 QStringLiteral("'한강교' 현장과 완료 이력을 모두 삭제할까요?\n되돌릴 수 없습니다."));
        QCOMPARE(editor.outcome(), SiteEditor::Outcome::None);
        QVERIFY(editor.isVisible());
        script.answer(Kind::YesNo, Answer::Yes, TITLE_DELETE_SITE);
        f.button("delete_site_button")->click();
        QCOMPARE(editor.outcome(), SiteEditor::Outcome::Delete);
        QVERIFY(!editor.isVisible());
    }

    void commit_runs_once_while_the_window_is_still_open()
    {
        Site s;
        s.id = QStringLiteral("0a1b2c3d");
        s.name = QStringLiteral("현장");
        const Sites none;
        SiteEditor editor(nullptr, s, none);
        editor.show();
        const Form f{editor};
        std::vector<std::pair<SiteEditor::Outcome, bool>> calls; // outcome, window visible then
        editor.set_commit([&](SiteEditor::Outcome o, const Site&) {
            calls.emplace_back(o, editor.isVisible());
            return true;
        });

        expect_refused(editor, MSG_NO_WORK); // refused: nothing to commit
        QVERIFY(calls.empty());
        f.fill_row(0, QString(), QString(), QStringLiteral("2025-01-01"), QStringLiteral("2026-01-01"));
        f.save();
        QCOMPARE(calls.size(), std::size_t(1));
        QCOMPARE(calls[0].first, SiteEditor::Outcome::Saved);
        QVERIFY(calls[0].second);
        QVERIFY(!editor.isVisible());

        SiteEditor other(nullptr, s, none);
        other.show();
        calls.clear();
        other.set_commit([&](SiteEditor::Outcome o, const Site& site) {
            calls.emplace_back(o, other.isVisible());
            return site.id == s.id;
        });
        ask::TestScript script;
        script.answer(Kind::YesNo, Answer::Yes, TITLE_DELETE_SITE);
        Form{other}.button("delete_site_button")->click();
        QCOMPARE(calls.size(), std::size_t(1));
        QCOMPARE(calls[0].first, SiteEditor::Outcome::Delete);
        QVERIFY(calls[0].second);

        SiteEditor cancelled(nullptr, s, none);
        cancelled.show();
        cancelled.set_commit([&](SiteEditor::Outcome, const Site&) {
            calls.emplace_back(SiteEditor::Outcome::None, false);
            return true;
        });
        calls.clear();
        Form{cancelled}.button("cancel_button")->click();
        QVERIFY(!cancelled.isVisible());
        QCOMPARE(cancelled.outcome(), SiteEditor::Outcome::None);
        QVERIFY(calls.empty());
    }

    void work_history_through_the_real_dialog_sets_the_planned_end()
    {
        const Sites none;
        SiteEditor editor(nullptr, Site{}, none, SiteEditor::Mode::New);
        editor.show();
        const Form f{editor};
        f.fill_row(0, QStringLiteral("1공구"), QStringLiteral("가건설"), QStringLiteral("2025-01-01"),
                   QStringLiteral("2026-12-31"));

        QString title;
        QString default_end;
        // The history button runs the dialog modally; it is answered once it is up.
        QTimer::singleShot(0, this, [&] {
            auto* d = qobject_cast<ContractDialog*>(QApplication::activeModalWidget());
            QVERIFY(d);
            title = d->windowTitle();
            auto* date = d->findChild<DateField*>(QStringLiteral("contract_date_field"))->edit();
            auto* end = d->findChild<DateField*>(QStringLiteral("end_date_field"))->edit();
            default_end = end->text();
            date->setText(QStringLiteral("2024-12-01"));
            d->findChild<QPushButton*>(QStringLiteral("put_button"))->click();
            d->findChild<QPushButton*>(QStringLiteral("next_button"))->click();
            date->setText(QStringLiteral("2025-06-01"));
            end->setText(QStringLiteral("2027-03-31"));
            d->findChild<QPushButton*>(QStringLiteral("ok_button"))->click();
        });
        f.row(0)->history->click();
        QCOMPARE(title, QStringLiteral("📑 1공구 계약 이력"));
        QCOMPARE(default_end, QStringLiteral("2026-12-31"));
        QCOMPARE(f.row(0)->end->text(), QStringLiteral("2027-03-31"));
        QCOMPARE(f.row(0)->history->text(), QStringLiteral("당초·변경 (2)"));
    }

    void history_titles_and_cancel()
    {
        const Sites none;
        SiteEditor editor(nullptr, Site{}, none, SiteEditor::Mode::New);
        const Form f{editor};
        QStringList titles;
        std::optional<History> answer; // cancelled
        editor.set_history_runner([&](QWidget*, const QString& title, const History&, const QString&) {
            titles << title;
            return answer;
        });
        f.fill_row(0, QString(), QStringLiteral("가건설"), QString(), QStringLiteral("2026-12-31"));
        f.row(0)->history->click();
        f.row(0)->company->clear();
        f.row(0)->history->click();
        QCOMPARE(titles, (QStringList{QStringLiteral("가건설 계약 이력"), QStringLiteral("공사 계약 이력")}));
        QCOMPARE(f.row(0)->end->text(), QStringLiteral("2026-12-31")); // cancelled: nothing changes

        answer = History{contract_entry(0, QStringLiteral("2025-01-01"), QStringLiteral("2027-01-31")),
                         contract_entry(1, QStringLiteral("2025-08-01"))};
        f.button("svc_history_button")->click();
        QCOMPARE(titles.last(), QStringLiteral("사업단(감리용역) 계약 이력"));
        QCOMPARE(f.date("svc_end_field")->text(), QStringLiteral("2027-01-31"));
        QCOMPARE(f.button("svc_history_button")->text(), QStringLiteral("당초·변경 (2)"));
    }

    void main_window_registers_edits_and_deletes_sites()
    {
        QTemporaryDir tmp;
        const QString path = tmp.path() + QStringLiteral("/현장데이터.json");
        App app(nullptr, path, QStringLiteral(HANGYEOL_DATA_DIR "/업무목록.csv"));
        clock::set_today(TODAY);
        auto* combo = app.findChild<QComboBox*>();
        QVERIFY(combo);

        // The main window's buttons open the editor; with no site stored, "현장 정보 수정" opens a new one.
        const auto opened = [&app]() -> SiteEditor* {
            for (SiteEditor* e : app.findChildren<SiteEditor*>()) {
                if (e->isVisible()) {
                    return e;
                }
            }
            return nullptr;
        };
        app.findChild<QPushButton*>(QStringLiteral("edit_site_button"))->click();
        QPointer<SiteEditor> editor = opened();
        QVERIFY(editor && editor->isVisible() && editor->isModal());
        QCOMPARE(editor->windowTitle(), QStringLiteral("새 현장 등록"));
        const Form first{*editor};
        first.line("name_edit")->setText(QStringLiteral("한강교 현장"));
        first.fill_row(0, QStringLiteral("1공구"), QStringLiteral("가건설"), QStringLiteral("2025-01-01"),
                       QStringLiteral("2026-12-31"));
        first.save();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!editor); // closed and gone
        QCOMPARE(app.store().sites().size(), std::size_t(1));
        QCOMPARE(combo->currentText(), QStringLiteral("한강교 현장")); // the main window was refreshed
        QVERIFY(QFile::exists(path));

        // The current site, with a change contract entered in a work's history.
        editor = _edit_site(app, false, true);
        QCOMPARE(editor->windowTitle(), QStringLiteral("현장 정보 수정"));
        QVERIFY(
            editor->findChild<QLabel*>(QStringLiteral("hint_label"))->text().startsWith(QStringLiteral("공사마다")));
        editor->set_history_runner([](QWidget*, const QString&, const History&, const QString&) {
            return std::optional<History>(History{contract_entry(0, QStringLiteral("2024-12-01")),
                                                  contract_entry(1, QStringLiteral("2026-03-02"))});
        });
        const Form second{*editor};
        second.row(0)->history->click();
        {
            ask::TestScript script; // a week ago: no question, only the summary
            script.answer(Kind::Info, Answer::Ok, core::contracts::TITLE_CHANGES_DONE);
            second.save();
        }
        const Site& s = *app.store().current_site();
        QVERIFY(!s.events.empty());
        QCOMPARE(s.events.front().task_id, core::contracts::CHANGE_TASK);
        QVERIFY(core::contracts::all_pending(s).empty());
        core::Store reread(path);
        QVERIFY(core::contracts::all_pending(*reread.current_site()).empty()); // the flag is in the file

        // "현장 삭제" removes it through the store.
        app.findChild<QPushButton*>(QStringLiteral("edit_site_button"))->click();
        editor = opened();
        QVERIFY(editor);
        QCOMPARE(editor->site().id, s.id);
        {
            ask::TestScript script;
            script.answer(Kind::YesNo, Answer::Yes, TITLE_DELETE_SITE);
            Form{*editor}.button("delete_site_button")->click();
        }
        QVERIFY(app.store().sites().empty());
        QCOMPARE(combo->count(), 0);

        app.findChild<QPushButton*>(QStringLiteral("new_site_button"))->click();
        editor = opened();
        QVERIFY(editor);
        QVERIFY(editor->is_new());
        editor->reject();
        clock::set_today(std::nullopt);
    }

    // A save the disk refuses ("저장 실패") or a deletion that cannot be written leaves the editor
    // open with everything typed, so that nothing is lost and the user can save again.
    void failed_save_keeps_the_editor_open()
    {
        QTemporaryDir tmp;
        const QString path = tmp.path() + QStringLiteral("/현장데이터.json");
        App app(nullptr, path, QStringLiteral(HANGYEOL_DATA_DIR "/업무목록.csv"));
        clock::set_today(TODAY);
        const QString blocker = path + QStringLiteral(".tmp");

        QPointer<SiteEditor> editor = _edit_site(app, true);
        const Form f{*editor};
        f.line("name_edit")->setText(QStringLiteral("한강교 현장"));
        f.fill_row(0, QStringLiteral("1공구"), QStringLiteral("가건설"), QStringLiteral("2025-01-01"),
                   QStringLiteral("2026-12-31"));
        QVERIFY(QDir().mkdir(blocker));
        {
            ask::TestScript script;
            script.answer(Kind::Error, Answer::Ok, SAVE_FAILED);
            f.save();
            QCOMPARE(script.pending(), 0);
        }
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(editor->outcome(), SiteEditor::Outcome::None);
        QVERIFY(editor->is_new());
        QCOMPARE(f.line("name_edit")->text(), QStringLiteral("한강교 현장"));
        QCOMPARE(f.row(0)->start->text(), QStringLiteral("2025-01-01"));
        QVERIFY(app.store().sites().empty());
        QVERIFY(!QFile::exists(path));

        QVERIFY(QDir().rmdir(blocker));
        f.save(); // the same input, now written
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!editor);
        QCOMPARE(app.store().sites().size(), std::size_t(1));
        const QByteArray file = support::read_file(path);

        editor = _edit_site(app);
        QVERIFY(QDir().mkdir(blocker));
        {
            ask::TestScript script;
            script.answer(Kind::YesNo, Answer::Yes, TITLE_DELETE_SITE);
            script.answer(Kind::Error, Answer::Ok, SAVE_FAILED);
            Form{*editor}.button("delete_site_button")->click();
            QCOMPARE(script.pending(), 0);
        }
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(app.store().sites().size(), std::size_t(1));
        QCOMPARE(support::read_file(path), file);
        QVERIFY(QDir().rmdir(blocker));
        editor->reject();
        clock::set_today(std::nullopt);
    }

    void save_writes_once_or_not_at_all()
    {
        QTemporaryDir tmp;
        core::Store store(tmp.path() + QStringLiteral("/현장데이터.json"));
        const Cat cat;
        Site draft;
        draft.name = QStringLiteral("현장");
        draft.works = {work(QStringLiteral("aaaaaa"), QStringLiteral("1공구"), QStringLiteral("2025-01-01"),
                            QStringLiteral("2026-12-31"), {contract_entry(0, QStringLiteral("2024-12-01"))})};
        store.upsert_site(draft, TODAY);
        // The editor's result: a new name and a change entered today.
        Site edited = *store.current_site();
        edited.name = QStringLiteral("현장 2");
        edited.works[0].contracts = core::contracts::to_json(
            {contract_entry(0, QStringLiteral("2024-12-01")), contract_entry(1, QStringLiteral("2026-03-09"))});
        const Site before = *store.current_site();
        const QByteArray file = support::read_file(store.path());

        QWidget main;
        int refreshed = 0;
        QVERIFY(QDir().mkdir(store.path() + QStringLiteral(".tmp")));
        {
            ask::TestScript script;
            script.answer(Kind::Error, Answer::Ok, SAVE_FAILED); // and no "변경계약 반영"
            QVERIFY(!save_site(&main, store, cat.index, edited, TODAY, [&] { ++refreshed; }));
            QCOMPARE(script.pending(), 0);
        }
        QCOMPARE(refreshed, 1); // the list is drawn again from memory, which is as before
        QCOMPARE(*store.current_site(), before);
        QCOMPARE(store.sites().size(), std::size_t(1));
        QCOMPARE(support::read_file(store.path()), file);

        QVERIFY(QDir().rmdir(store.path() + QStringLiteral(".tmp")));
        ask::TestScript script;
        script.answer(Kind::Info, Answer::Ok, core::contracts::TITLE_CHANGES_DONE);
        QCOMPARE(save_site(&main, store, cat.index, edited, TODAY, [] {}).value().size(), std::size_t(1));
        // The site, the change and its follow-ups in one write: the backup is the file before.
        QCOMPARE(support::read_file(store.path() + QStringLiteral(".bak")), file);
        const core::Store reread(store.path());
        QCOMPARE(reread.sites().front()->name, QStringLiteral("현장 2"));
        QCOMPARE(reread.sites().front()->events.size(), std::size_t(3));
    }

    void old_change_question_data()
    {
        QTest::addColumn<int>("days_ago");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("companions_done");
        // clang-format off
        QTest::newRow("40 days, yes") << 40 << true  << true  << true;
        QTest::newRow("40 days, no")  << 40 << true  << false << false;
        QTest::newRow("30 days")      << 30 << false << false << false;
        // clang-format on
    }
    void old_change_question()
    {
        QFETCH(int, days_ago);
        QFETCH(bool, asked);
        QFETCH(bool, yes);
        QFETCH(bool, companions_done);
        QTemporaryDir tmp;
        core::Store store(tmp.path() + QStringLiteral("/현장데이터.json"));
        const Cat cat;
        const QDate day = TODAY.addDays(-days_ago);

        // Enter the change through the editor's history button, then save.
        const Sites none;
        SiteEditor editor(nullptr, Site{}, none, SiteEditor::Mode::New);
        const Form f{editor};
        f.line("name_edit")->setText(QStringLiteral("현장"));
        f.fill_row(0, QStringLiteral("1공구"), QString(), QStringLiteral("2025-01-01"), QStringLiteral("2026-12-31"));
        editor.set_history_runner([&](QWidget*, const QString&, const History&, const QString&) {
            return std::optional<History>(
                History{contract_entry(0, QStringLiteral("2024-12-01")), contract_entry(1, day.toString(Qt::ISODate))});
        });
        f.row(0)->history->click();
        f.save();
        QCOMPARE(editor.outcome(), SiteEditor::Outcome::Saved);

        ask::TestScript script;
        if (asked) {
            script.answer(Kind::YesNo, yes ? Answer::Yes : Answer::No, core::contracts::TITLE_OLD_CHANGES);
        }
        script.answer(Kind::Info, Answer::Ok, core::contracts::TITLE_CHANGES_DONE);
        QWidget main;
        const auto registered = save_site(&main, store, cat.index, editor.site(), TODAY, [] {}).value();
        QCOMPARE(registered.size(), std::size_t(1));
        if (asked) {
            QCOMPARE(script.seen()[0].text,
                     core::contracts::old_changes_text(core::contracts::all_pending(editor.site())));
            QVERIFY(script.seen()[0].text.contains(u"  · 1공구 변경 1차 (%1)"_s.arg(day.toString(Qt::ISODate))));
        }
        QCOMPARE(script.seen().back().text, core::contracts::registered_text(registered));

        const Site& s = *store.current_site();
        int done_companions = 0;
        int open_companions = 0;
        for (const core::EventRecord& e : s.events) {
            QCOMPARE(e.base, std::optional<QDate>(day));
            QCOMPARE(e.work, s.works[0].id);
            const bool done = s.done.find(QStringLiteral("ev:") + e.id) != nullptr;
            if (e.task_id == core::contracts::CHANGE_TASK) {
                QVERIFY(done);
            } else {
                (done ? done_companions : open_companions) += 1;
            }
        }
        QCOMPARE(done_companions, companions_done ? 2 : 0);
        QCOMPARE(open_companions, companions_done ? 0 : 2);
        QVERIFY(core::contracts::all_pending(s).empty());
    }
};

QTEST_MAIN(TestUiSiteEditor)
#include "test_ui_site_editor.moc"
