#include "ui/main/screenshot.h"

#include <functional>

#include <QApplication>
#include <QDate>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMainWindow>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>
#include <QLineEdit>
#include <QTreeWidgetItemIterator>

#include "core/calendar/dates.h"
#include "core/base/paths.h"
#include "core/documents/transfer.h"
#include "ui/common/ask.h"
#include "ui/main/app.h"
#include "ui/main/first_connect.h"
#include "ui/documents/doc_box.h"
#include "ui/documents/doc_dialogs.h"
#include "ui/duties/basis_window.h"
#include "ui/duties/catalog_window.h"
#include "ui/duties/form_picker.h"
#include "ui/documents/library_window.h"
#include "ui/common/clock.h"
#include "ui/main/controller.h"
#include "ui/site/contract_dialog.h"
#include "ui/common/datepick.h"
#include "ui/duties/duty_dialogs.h"
#include "ui/escalation/coef_dialog.h"
#include "ui/escalation/es_window.h"
#include "ui/site/site_editor.h"
#include "ui/progress/daily_popup.h"
#include "ui/progress/paste_dialog.h"
#include "ui/progress/progress_view.h"
#include "ui/main/settings_window.h"
#include "ui/main/startup.h"
#include "ui/main/updater.h"

namespace ui::screenshot {

namespace {

// Opens the named window over the running program and returns the widget to picture.
// `arg` is the text after "=" in the window name (empty when there is none).
using Opener = std::function<QWidget*(Controller& ctl, const QString& arg)>;

struct Entry
{
    const char* name;
    const char* help;
    Opener open;
};

// A question box as ask shows it, open without waiting for an answer.
QWidget* show_box(Controller& ctl, const ask::Prompt& prompt)
{
    QMessageBox* box = ask::message_box(ctl.window(), prompt);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
    return box;
}

// Later windows add a line here.
const std::vector<Entry>& table()
{
    static const std::vector<Entry> entries = {
        {"main", "the main window", [](Controller& ctl, const QString&) -> QWidget* { return ctl.window(); }},
        {"detail", "detail=ID: the main window with the first row of that duty (catalogue id) selected",
         [](Controller& ctl, const QString& arg) -> QWidget* {
             if (ctl.app()) {
                 const auto& rows = ctl.app()->items_by_row();
                 QTreeWidget* tree = ctl.app()->tree();
                 for (QTreeWidgetItemIterator it(tree); *it; ++it) {
                     const auto row = rows.constFind(*it);
                     if (row != rows.cend() && row.value().task && row.value().task->id == arg) {
                         tree->setCurrentItem(*it);
                         tree->scrollToItem(*it);
                         break;
                     }
                 }
             }
             return ctl.window();
         }},
        {"holiday_review", "holiday_review: the moved duties, when the holiday set changed since the last start",
         [](Controller& ctl, const QString&) -> QWidget* {
             return ctl.app() ? ctl.app()->startup()._holiday_review() : nullptr;
         }},
        {"guide", "guide[=menu]: the first-use guide as at a first start, or as the menu opens it",
         [](Controller& ctl, const QString& arg) -> QWidget* {
             return ctl.app() ? ctl.app()->startup()._show_guide(arg != QStringLiteral("menu")) : nullptr;
         }},
        {"calendar", "calendar[=YYYY-MM-DD]: the date picker, that date marked",
         [](Controller& ctl, const QString& arg) -> QWidget* {
             std::optional<QDate> marked;
             if (!arg.isEmpty()) {
                 marked = QDate::fromString(arg, Qt::ISODate);
             }
             auto* dlg = new CalendarDialog(ctl.window(), marked, QStringLiteral("착공일"));
             dlg->setAttribute(Qt::WA_DeleteOnClose);
             dlg->show();
             return dlg;
         }},
        {"site_editor", "site_editor[=new|intro]: the site editor (current site, new site, intro form)",
         [](Controller& ctl, const QString& arg) -> QWidget* {
             return ctl.app() ? _edit_site(*ctl.app(), arg == QStringLiteral("new"), arg == QStringLiteral("intro"))
                              : nullptr;
         }},
        {"contract_history", "contract_history[=N]: history of the current site's work N (default 1; 0: service)",
         [](Controller& ctl, const QString& arg) -> QWidget* {
             core::Site* site = ctl.app() ? ctl.app()->site() : nullptr;
             if (site == nullptr) {
                 return nullptr;
             }
             const int n = arg.isEmpty() ? 1 : arg.toInt();
             ContractDialog* dlg = nullptr;
             if (n >= 1 && n <= static_cast<int>(site->works.size())) {
                 const core::Work& w = site->works[static_cast<std::size_t>(n - 1)];
                 dlg = new ContractDialog(ctl.window(), w.name + QStringLiteral(" 계약 이력"),
                                          core::contracts::from_json(w.contracts), core::dates::iso(w.end));
             } else {
                 dlg = new ContractDialog(ctl.window(), QStringLiteral("사업단(감리용역) 계약 이력"),
                                          core::contracts::from_json(site->svc_contracts));
             }
             dlg->setAttribute(Qt::WA_DeleteOnClose);
             dlg->show();
             return dlg;
         }},
        {"basis", "basis[=ID]: the legal basis window of catalogue duty ID (default E15, two articles)",
         [](Controller& ctl, const QString& arg) -> QWidget* {
             const QString id = arg.isEmpty() ? QStringLiteral("E15") : arg;
             const core::TaskDef* task = ctl.app() ? ctl.app()->catalog_index().value(id, nullptr) : nullptr;
             return task ? _show_basis(*ctl.app(), *task) : nullptr;
         }},
        {"forms", "forms[=ID]: the form choice window of catalogue duty ID (default E31)",
         [](Controller& ctl, const QString& arg) -> QWidget* {
             const QString id = arg.isEmpty() ? QStringLiteral("E31") : arg;
             const core::TaskDef* task = ctl.app() ? ctl.app()->catalog_index().value(id, nullptr) : nullptr;
             if (!task) {
                 return nullptr;
             }
             std::vector<core::forms::Choice> choices = core::forms::form_choices(*task, [&ctl] {
                 return core::forms::site_book(ctl.app()->site() ? ctl.app()->site()->name : QString());
             });
             return _pick_form(*ctl.app(), *task, std::move(choices), nullptr);
         }},
        {"library", "library: the personal library window, for the current site",
         [](Controller& ctl, const QString&) -> QWidget* { return ctl.app() ? _library_view(*ctl.app()) : nullptr; }},
        {"export_question", "export_question: whether an export of the current site takes its earlier locations",
         [](Controller& ctl, const QString&) -> QWidget* {
             const core::Site* site = ctl.app() ? ctl.app()->site() : nullptr;
             if (!site) {
                 return nullptr;
             }
             return show_box(ctl,
                             {ask::Kind::YesNoCancel,
                              QStringLiteral("현장 내보내기"),
                              core::transfer::sources_question(core::transfer::export_sizes(*site)),
                              {}});
         }},
        {"import_question", "import_question: a package of the current site's identity, add or replace",
         [](Controller& ctl, const QString&) -> QWidget* {
             const core::Site* site = ctl.app() ? ctl.app()->site() : nullptr;
             if (!site) {
                 return nullptr;
             }
             const QString sent = QDateTime::currentDateTime().toString(Qt::ISODate);
             return show_box(ctl,
                             {ask::Kind::YesNoCancel,
                              QStringLiteral("같은 현장이 있습니다"),
                              core::transfer::same_site_question(site->name, sent),
                              {}});
         }},
        {"catalog", "catalog: the whole catalogue by kind",
         [](Controller& ctl, const QString&) -> QWidget* { return ctl.app() ? _catalog_view(*ctl.app()) : nullptr; }},
        {"event", "event: the event registration window of the current site",
         [](Controller& ctl, const QString&) -> QWidget* {
             core::Site* site = ctl.app() ? ctl.app()->site() : nullptr;
             if (site == nullptr) {
                 return nullptr;
             }
             auto* dlg = new EventDialog(ctl.app(), ctl.app()->catalog(), *site);
             dlg->setAttribute(Qt::WA_DeleteOnClose);
             dlg->show();
             return dlg;
         }},
        {"popup", "popup: the daily progress-rate popup, opened as by its button",
         [](Controller& ctl, const QString&) -> QWidget* {
             return ctl.app() ? _daily_progress_popup(*ctl.app(), true) : nullptr;
         }},
        {"es", "es[=judge]: the escalation check window of the current site, judged at once with =judge",
         [](Controller& ctl, const QString& arg) -> QWidget* {
             EsWindow* w = ctl.app() ? _show_es(*ctl.app()) : nullptr;
             if (w && arg == QStringLiteral("judge")) {
                 w->judge();
             }
             return w;
         }},
        {"es_report", "es_report: the escalation window after its report button read the site's report",
         [](Controller& ctl, const QString&) -> QWidget* {
             EsWindow* w = ctl.app() ? _show_es(*ctl.app()) : nullptr;
             if (!w) {
                 return nullptr;
             }
             w->read_report();
             // The reading runs on its own thread: wait for it (a born-digital report takes a
             // moment, a scan some seconds), then for the window's next look at it.
             QElapsedTimer waited;
             waited.start();
             while (w->searching() && waited.elapsed() < 120000) {
                 QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
             }
             QEventLoop settle;
             QTimer::singleShot(500, &settle, &QEventLoop::quit);
             settle.exec();
             return w;
         }},
        {"coef", "coef: the coefficient dialog of the escalation window, with the stored coefficients",
         [](Controller& ctl, const QString&) -> QWidget* {
             EsWindow* w = ctl.app() ? _show_es(*ctl.app()) : nullptr;
             if (!w) {
                 return nullptr;
             }
             auto* dlg = new CoefDialog(w, w->coef(), w->manual());
             dlg->setAttribute(Qt::WA_DeleteOnClose);
             dlg->show();
             return dlg;
         }},
        {"progress", "progress[=YYYY-MM]: the progress view, that month selected",
         [](Controller& ctl, const QString& arg) -> QWidget* {
             ProgressView* view = ctl.app() ? _progress_view(*ctl.app()) : nullptr;
             if (view && !arg.isEmpty()) {
                 view->select_month(arg);
             }
             return view;
         }},
        {"paste", "paste: the plan paste dialog of the progress view, for the current site's first work",
         [](Controller& ctl, const QString&) -> QWidget* {
             ProgressView* view = ctl.app() ? _progress_view(*ctl.app()) : nullptr;
             const core::Site* site = ctl.app() ? ctl.app()->site() : nullptr;
             if (!view || !site || core::planner::works(*site).empty()) {
                 return nullptr;
             }
             const core::planner::PlanWork work = core::planner::works(*site).front();
             auto* dlg = new PasteDialog(view, core::progress::view_months(work, *site),
                                         core::progress::work_data(*site, work.id));
             dlg->setAttribute(Qt::WA_DeleteOnClose);
             dlg->show();
             return dlg;
         }},
        {"update_progress", "update_progress[=VERSION]: the update's download window (default 1.0.12)",
         [](Controller& ctl, const QString& arg) -> QWidget* {
             QDialog* dlg = Updater::make_progress_window(ctl.window(), arg.isEmpty() ? QStringLiteral("1.0.12") : arg);
             dlg->setAttribute(Qt::WA_DeleteOnClose);
             dlg->show();
             return dlg;
         }},
        {"index_status",
         "index_status: the main window while the current site's folder is being read (12,345 files so far)",
         [](Controller& ctl, const QString&) -> QWidget* {
             if (!ctl.app()) {
                 return nullptr;
             }
             // The state as the builder leaves it in the middle of a build.
             const auto state = ctl.app()->_doc_index(QStringLiteral("//fileserver/현장/읽는 중"));
             state->building = true;
             state->count = 12345;
             ctl.app()->_watch_index();
             return ctl.window();
         }},
        {"doc_box",
         "doc_box[=recv|sent|zip|find-WORD]: the document box of the current site (a jump to the received or sent "
         "folder, the first earlier zip, a search)",
         [](Controller& ctl, const QString& arg) -> QWidget* {
             if (!ctl.app()) {
                 return nullptr;
             }
             const QString jump = arg == QStringLiteral("recv") ? QStringLiteral("접수")
                 : arg == QStringLiteral("sent")                ? QStringLiteral("발송")
                                                                : QString();
             DocBox* box = _doc_box(*ctl.app(), jump);
             if (!box) {
                 return nullptr;
             }
             if (arg == QStringLiteral("zip") && box->previous_node()) {
                 for (int i = 0; i < box->previous_node()->childCount(); ++i) {
                     QTreeWidgetItem* node = box->previous_node()->child(i);
                     if (!box->zip_of(node).isEmpty()) {
                         box->previous_node()->setExpanded(true);
                         box->folder_tree()->setCurrentItem(node);
                         break;
                     }
                 }
             } else if (arg.startsWith(QStringLiteral("find-"))) {
                 box->search_edit()->setText(arg.mid(5));
                 // The index of the site's folder is read first, as a user would wait for it.
                 if (const core::Site* site = ctl.app()->site(); site && !site->doc_root.trimmed().isEmpty()) {
                     core::doc_index::run_build(*ctl.app()->_doc_index(site->doc_root.trimmed()),
                                                core::doc_index::now_seconds);
                 }
                 box->search();
             }
             return box;
         }},
        {"doc_event", "doc_event: the document box's duty registration for a letter '하도급 계약 통보' of 2024-03-12",
         [](Controller& ctl, const QString&) -> QWidget* {
             const core::Site* site = ctl.app() ? ctl.app()->site() : nullptr;
             if (!site) {
                 return nullptr;
             }
             auto* dlg = new DocEventDialog(ctl.app(), ctl.app()->catalog(), *site, QStringLiteral("하도급 계약 통보"),
                                            QDate(2024, 3, 12));
             dlg->setAttribute(Qt::WA_DeleteOnClose);
             dlg->show();
             return dlg;
         }},
        {"doc_complete", "doc_complete: the document box's completion of an open duty of the current site by a letter",
         [](Controller& ctl, const QString&) -> QWidget* {
             const core::Site* site = ctl.app() ? ctl.app()->site() : nullptr;
             if (!site) {
                 return nullptr;
             }
             auto* dlg = new DocCompleteDialog(ctl.app(),
                                               core::planner::build_items(*site, ctl.app()->catalog(), clock::today()),
                                               QStringLiteral("(2024.3.8) 검토 결과 통보"), QDate(2024, 3, 8));
             dlg->setAttribute(Qt::WA_DeleteOnClose);
             dlg->show();
             return dlg;
         }},
        {"task_dialog", "task_dialog: the library's duty assignment, preset to E07",
         [](Controller& ctl, const QString&) -> QWidget* {
             if (!ctl.app()) {
                 return nullptr;
             }
             auto* dlg = new TaskDialog(ctl.app(), ctl.app()->catalog(), QStringLiteral("E07"));
             dlg->setAttribute(Qt::WA_DeleteOnClose);
             dlg->show();
             return dlg;
         }},
        {"first_connect", "first_connect[=running|stopped|failed|done]: the first-connection window (default running)",
         [](Controller& ctl, const QString& arg) -> QWidget* {
             if (!ctl.app()) {
                 return nullptr;
             }
             const auto now = [] { return core::doc_index::now_seconds(); };
             std::shared_ptr<core::doc_index::IndexState> state;
             if (arg == QStringLiteral("done")) {
                 // A real read of the shipped data folder.
                 state = ctl.app()->_doc_index(core::paths::data_dir());
                 core::doc_index::run_build(*state, now);
             } else if (arg == QStringLiteral("failed")) {
                 state = ctl.app()->_doc_index(QStringLiteral("//fileserver/현장/연결 안 됨"));
                 core::doc_index::run_build(*state, now);
             } else if (arg == QStringLiteral("stopped")) {
                 state = ctl.app()->_doc_index(core::paths::data_dir());
                 state->cancel = true;
                 core::doc_index::run_build(*state, now);
             } else {
                 state = ctl.app()->_doc_index(QStringLiteral("//fileserver/현장/읽는 중"));
                 state->building = true;
                 state->count = 3456;
             }
             auto* w = new FirstConnectWindow(ctl.window(), state);
             w->setAttribute(Qt::WA_DeleteOnClose);
             w->show();
             return w;
         }},
        {"settings", "settings: the settings window (도움말 › 설정…) over the user's settings file",
         [](Controller& ctl, const QString&) -> QWidget* {
             auto* w = new SettingsWindow(ctl.window());
             w->setAttribute(Qt::WA_DeleteOnClose);
             w->show();
             return w;
         }},
    };
    return entries;
}

// Waiting this long after showing lets the first paint and the fonts settle under Xvfb.
constexpr int SETTLE_MS = 800;

} // namespace

QStringList windows()
{
    QStringList names;
    for (const Entry& e : table()) {
        names << QString::fromLatin1(e.help);
    }
    return names;
}

bool arm(Controller& ctl)
{
    const QString request = qEnvironmentVariable("HANGYEOL_SCREENSHOT");
    if (request.isEmpty()) {
        return false;
    }
    if (const QString day = qEnvironmentVariable("HANGYEOL_TODAY"); !day.isEmpty()) {
        const QDate d = QDate::fromString(day, Qt::ISODate);
        if (d.isValid()) {
            clock::set_today(d);
        }
    }
    QString out = request;
    QString window = QStringLiteral("main");
    const qsizetype colon = request.lastIndexOf(QLatin1Char(':'));
    if (colon > 0 && !request.mid(colon + 1).contains(QLatin1Char('/'))) {
        out = request.left(colon);
        window = request.mid(colon + 1);
    }
    const QString name = window.section(QLatin1Char('='), 0, 0);
    const QString arg = window.section(QLatin1Char('='), 1);

    const Entry* entry = nullptr;
    for (const Entry& e : table()) {
        if (name == QLatin1String(e.name)) {
            entry = &e;
        }
    }
    if (!entry) {
        qCritical("screenshot: unknown window %s; known: %s", qPrintable(name),
                  qPrintable(windows().join(QStringLiteral("; "))));
        QTimer::singleShot(0, qApp, [] { QApplication::exit(2); });
        return true;
    }
    // The clock may just have been fixed: draw the list for that day.
    QTimer::singleShot(0, &ctl, [&ctl, entry, arg, out] {
        if (ctl.app()) {
            ctl.app()->refresh();
        }
        QPointer<QWidget> target = entry->open(ctl, arg);
        QTimer::singleShot(SETTLE_MS, qApp, [target, out] {
            const bool ok = target && target->grab().save(out, "PNG");
            if (!ok) {
                qCritical("screenshot: could not write %s", qPrintable(out));
            }
            QApplication::exit(ok ? 0 : 3);
        });
    });
    return true;
}

} // namespace ui::screenshot
