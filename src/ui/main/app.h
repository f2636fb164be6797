// The main window: one site at a time, its stage line and today list, the buttons that open
// every other screen, the detail box and the disclaimer. It owns the store and the catalogue.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "core/catalog/catalog.h"
#include "core/duties/planner.h"
#include "core/base/settings.h"
#include "core/documents/doc_index.h"
#include "core/site/store.h"
#include "ui/common/progress_runner.h"
#include "ui/main/today_list.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

namespace ui {

class FirstConnectWindow;
class IndexStatus;
class Startup;

class App : public QWidget
{
    Q_OBJECT

public:
    // Item data role holding a row's tags (QStringList).
    static constexpr int TAGS_ROLE = Qt::UserRole + 1;
    // Interval of the periodic refresh of the today list (30 minutes).
    static constexpr int REFRESH_MS = 1'800'000;

    // Opens the store over `data_file` (default: the site data file in USER_DIR) and loads the
    // catalogue from `catalog_file` (default: 업무목록.csv in DATA_DIR). Throws core::Error when
    // the catalogue cannot be loaded: the window cannot work without it.
    // `early`: the data file, already being read (the program's start).
    explicit App(QWidget* parent = nullptr,
                 const QString& data_file = {},
                 const QString& catalog_file = {},
                 core::EarlyRead early = {});
    ~App() override;

    core::Store& store()
    {
        return *store_;
    }
    // The catalogue in file order, and the same duties by id.
    const core::Catalog& catalog() const
    {
        return catalog_;
    }
    const core::CatalogIndex& catalog_index() const
    {
        return catalog_index_;
    }
    const QString& catalog_path() const
    {
        return catalog_path_;
    }
    // The current site, or null when none is stored.
    core::Site* site();

    // Rebuilds the today list and its labels from the store.
    void refresh();

    // The item of the selected row; absent for headers, blocks, the message and completed rows.
    std::optional<core::planner::Item> _selected() const;
    void _set_detail(const QString& text);
    // Fills the box beside the detail box with how the deadline was counted (empty: clears it).
    void _set_explanation(const QStringList& lines);
    // The planner's item of each item row, and the completion key of each completed row.
    const QHash<QTreeWidgetItem*, core::planner::Item>& items_by_row() const
    {
        return items_by_row_;
    }
    const QHash<QTreeWidgetItem*, QString>& done_by_row() const
    {
        return done_by_row_;
    }
    const today::Filters& filters() const
    {
        return filters_;
    }

    core::Settings _settings() const;
    void _save_setting(const QString& key, const core::json_io::Json& value);

    // Runs a change of the store as one transaction (ui::save_change). When the save fails, shows
    // the error box with the reason and returns false; memory is as before, and the caller leaves
    // the window as it was.
    bool _try_save(const std::function<void()>& change);

    // The long-task runner over this window (see ui/progress_runner.h).
    template <typename Work> auto _run_with_progress(const QString& title, Work&& work)
    {
        return run_with_progress(this, title, std::forward<Work>(work));
    }

    // The controls other windows and tests reach.
    QTreeWidget* tree() const
    {
        return tree_;
    }
    QComboBox* site_combo() const
    {
        return site_combo_;
    }
    QComboBox* owner_combo() const
    {
        return owner_combo_;
    }
    IndexStatus* index_status() const
    {
        return index_status_;
    }
    QTimer* refresh_timer()
    {
        return &refresh_timer_;
    }
    // The timers whose handlers read or change the store (the periodic refresh, the index tick,
    // the start-up popups, the reminder tick): a task that works on the store or its files from the runner's
    // thread holds them still meanwhile (TimerPause). A later timer of that kind is added here.
    QList<QTimer*> store_timers();
    // The start-up guide, popups and reminder tick of this window; the top-level window arms them.
    Startup& startup()
    {
        return *startup_;
    }

    // The shared-folder index of each document folder (the bodies are in app_index.cpp).
    // The root's build state, created when missing.
    std::shared_ptr<core::doc_index::IndexState> _doc_index(const QString& root);
    // Starts a build of the root when one is due (forced: always, unless one runs) and shows the
    // status bar while it runs.
    std::shared_ptr<core::doc_index::IndexState> _start_index(const QString& root, bool force = false);
    // "■ 중지" of the status bar: asks every running build to stop.
    void _stop_index();
    // Shows, updates (every 400 ms) and hides the index status bar.
    void _watch_index();
    // A forced build of a newly set document folder with its progress window.
    FirstConnectWindow* _first_connect_notice(const QString& root);
    // Pre-reads the current site's folder and comes again in five minutes.
    void _index_tick();
    // Starts a build for the current site's document folder, when it has one.
    void _prefetch_site_folder(bool force = false);
    // After the site editor saved: a new document folder gets the first-connection window,
    // otherwise the folder is read again (forced after a stopped build, as that window promises).
    void _after_site_saved(const QString& folder_before, const QString& folder_after);
    QTimer* index_tick_timer()
    {
        return &index_tick_timer_;
    }
    QTimer* index_watch_timer()
    {
        return &index_watch_timer_;
    }

public slots:
    void _on_site_pick();
    void _on_select();
    void _on_double();
    // Takes the key by value: a refresh while the question is open rebuilds the rows whose
    // keys a caller would otherwise lend.
    void _undo_done(QString key);
    void _periodic_refresh();

private:
    void _build();
    void _build_top_bar(QVBoxLayout* root);
    void _build_actions(QVBoxLayout* root);
    void _build_list(QVBoxLayout* root);
    void _build_detail_and_disclaimer(QVBoxLayout* root);
    void _wire();
    void fill_tree(const today::View& view);
    void _arm_index();

    std::unique_ptr<core::Store> store_;
    QString catalog_path_;
    core::Catalog catalog_;
    core::CatalogIndex catalog_index_;
    QHash<QTreeWidgetItem*, core::planner::Item> items_by_row_;
    QHash<QTreeWidgetItem*, QString> done_by_row_;
    today::Filters filters_;
    QTimer refresh_timer_;
    Startup* startup_ = nullptr; // a child object
    core::doc_index::Indexes indexes_;
    QTimer index_tick_timer_;
    QTimer index_watch_timer_;
    QPointer<FirstConnectWindow> first_connect_;

    QComboBox* site_combo_ = nullptr;
    QLabel* today_label_ = nullptr;
    QLabel* phase_label_ = nullptr;
    QComboBox* owner_combo_ = nullptr;
    QCheckBox* later_check_ = nullptr;
    QCheckBox* done_check_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    IndexStatus* index_status_ = nullptr;
    QPlainTextEdit* detail_ = nullptr;
    QPlainTextEdit* explain_ = nullptr;

    // The buttons whose windows other parts of the program open; each is enabled where it is wired.
    QPushButton* edit_site_button_ = nullptr;
    QPushButton* new_site_button_ = nullptr;
    QPushButton* export_site_button_ = nullptr;
    QPushButton* import_site_button_ = nullptr;
    QPushButton* calendar_button_ = nullptr;
    QPushButton* register_button_ = nullptr;
    QPushButton* complete_button_ = nullptr;
    QPushButton* basis_button_ = nullptr;
    QPushButton* form_button_ = nullptr;
    QPushButton* docbox_button_ = nullptr;
    QPushButton* catalog_button_ = nullptr;
    QPushButton* progress_button_ = nullptr;
    QPushButton* es_button_ = nullptr;
};

} // namespace ui
