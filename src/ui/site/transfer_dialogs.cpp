/*
 * Runs the export and the import of one site: questions first, then a job with a progress window,
 * then a closing message. Cancelling a question returns before the job starts. The job works on
 * values gathered beforehand, and the store's timers are paused around it. Import therefore has
 * two halves: `unpack_site` prepares everything in the job, and `commit_import` puts it into the
 * store afterwards.
 */
#include "ui/site/transfer_dialogs.h"

#include <QDateTime>
#include <QDir>
#include <QStandardPaths>

#include "core/base/error.h"
#include "core/documents/transfer.h"
#include "ui/common/ask.h"
#include "ui/common/clock.h"
#include "ui/common/timer_pause.h"
#include "ui/main/app.h"

namespace ui {

namespace transfer = core::transfer;

namespace {

const QString INFO_TITLE = QStringLiteral("안내");
const QString NO_SITE = QStringLiteral("먼저 현장을 등록해주세요.");
const QString PACKAGE_FILTER = QStringLiteral("한결현장 현장 자료 (*.zip)");

QString documents_folder()
{
    // Qt returns an empty path when the platform gives no such folder; the home folder stands in
    // then, so that the file dialogs still have a place to start.
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return docs.isEmpty() ? QDir::homePath() : docs;
}

} // namespace

void _export_site(App& app)
{
    const core::Site* current = app.site();
    if (!current) {
        ask::info(&app, INFO_TITLE, NO_SITE);
        return;
    }
    // The worker gets its own copy: the record in the store stays the window thread's.
    const core::Site site = *current;
    const QDate today = clock::today();

    // Stands when the sizes call for no question: the sources then go into the package.
    bool with_sources = true;
    const transfer::ExportSizes sizes = transfer::export_sizes(site);
    if (transfer::ask_about_sources(sizes)) {
        const ask::Answer a
            = ask::yes_no_cancel(&app, QStringLiteral("현장 내보내기"), transfer::sources_question(sizes));
        if (a == ask::Answer::Cancel) {
            return;
        }
        // "No" goes on without the sources; only "cancel" stops the export.
        with_sources = a == ask::Answer::Yes;
    }

    QString path = ask::save_file(&app, QStringLiteral("현장 자료 파일 저장"),
                                  documents_folder() + u'/' + transfer::package_name(site.name, today), PACKAGE_FILTER);
    if (path.isEmpty()) {
        return;
    }
    // Settled before the job, so that the file written and the path in the closing message are the
    // same.
    path = transfer::with_zip_extension(path);

    const QDateTime now = QDateTime::currentDateTime();
    RunResult<int> result;
    {
        // Lives only for this block, so the pause is over before a message box opens.
        const TimerPause pause(app.store_timers());
        // The job refers to local variables, so this call must not return before the job has
        // ended.
        result = app._run_with_progress(QStringLiteral("현장 내보내는 중"),
                                        [&site, &path, with_sources, &now](const Progress& progress) {
                                            return transfer::export_site(site, path, with_sources, progress, now);
                                        });
    }
    // `second` holds the error text; `first` is read only once that is ruled out.
    if (result.second) {
        ask::error(&app, QStringLiteral("내보내기 실패"), *result.second);
        return;
    }
    ask::info(&app, QStringLiteral("내보내기 완료"), transfer::export_done(site.name, *result.first, path));
}

void _import_site(App& app)
{
    const QString path = ask::open_file(&app, QStringLiteral("현장 자료 파일 선택"), documents_folder(),
                                        PACKAGE_FILTER + QStringLiteral(";;모든 파일 (*.*)"));
    if (path.isEmpty()) {
        return;
    }
    const QString title = QStringLiteral("가져오기");
    transfer::PackageManifest manifest;
    // Reading and checking are separate because their messages differ: a file that cannot be read
    // is introduced by NOT_A_PACKAGE, while a failed format check shows its own text alone.
    try {
        manifest = transfer::read_manifest(path);
    } catch (const core::Error& e) {
        ask::error(&app, title, transfer::NOT_A_PACKAGE + u'\n' + e.text());
        return;
    }
    try {
        transfer::check_format(manifest);
    } catch (const core::Error& e) {
        ask::error(&app, title, e.text());
        return;
    }

    transfer::Mode mode = transfer::Mode::Add;
    const QString id = core::json_io::str(manifest.site, "id");
    // A manifest without an id cannot match a stored site and is added without a question.
    if (!id.isEmpty() && app.store().find(id)) {
        const ask::Answer a = ask::yes_no_cancel(
            &app, QStringLiteral("같은 현장이 있습니다"),
            transfer::same_site_question(core::json_io::str(manifest.site, "name"), manifest.exported));
        if (a == ask::Answer::Cancel) {
            return;
        }
        // "Yes" replaces the stored site, "no" adds the package beside it.
        mode = a == ask::Answer::Yes ? transfer::Mode::Replace : transfer::Mode::Add;
    }

    // The worker reads no store: it gets the stored ids and names, and the store changes only
    // below, on this thread, once everything is unpacked.
    const std::vector<transfer::StoredSite> stored = transfer::stored_sites(app.store());
    const QDate today = clock::today();
    RunResult<transfer::PreparedImport> result;
    {
        const TimerPause pause(app.store_timers());
        result = app._run_with_progress(QStringLiteral("현장 가져오는 중"),
                                        [&path, &stored, mode, today](const Progress& progress) {
                                            return transfer::unpack_site(path, stored, mode, progress, today);
                                        });
    }
    if (result.second) {
        ask::error(&app, QStringLiteral("가져오기 실패"), *result.second);
        return;
    }
    QString name;
    try {
        // The closing message takes its name from the committed record, not from the manifest. A
        // throw here skips the refresh and that message.
        name = transfer::commit_import(app.store(), *result.first)->name;
    } catch (const core::Error& e) {
        ask::error(&app, QStringLiteral("가져오기 실패"), e.text());
        return;
    }
    app.refresh();
    ask::info(&app, QStringLiteral("가져오기 완료"), transfer::import_done(name, manifest.exported));
}

} // namespace ui
