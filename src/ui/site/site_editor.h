// The site editor: creates, changes or deletes one site with its service period, its works with
// their contract histories, its switches and its document folder. It edits a copy; the main
// window writes the result through the store (`save_site`) or deletes the site.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QDialog>
#include <QString>

#include "core/catalog/catalog.h"
#include "core/site/contracts.h"
#include "core/site/site_rules.h"
#include "core/site/store.h"

class QCheckBox;
class QGridLayout;
class QScrollArea;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace ui {

class App;
class DateField;

// ---- What the editor computes, without a window -------------------------------------------------

// clang-format off
inline const QString TITLE_INPUT_ERROR  = QStringLiteral("입력 오류");
inline const QString TITLE_DELETE_SITE  = QStringLiteral("현장 삭제");
inline const QString TITLE_FOLDER       = QStringLiteral("현장 문서 폴더 (공유폴더 맨 위 폴더)");
// clang-format on

// The question of "현장 삭제".
QString delete_question(const QString& name);

// What follows a confirmed "저장", over the main window `main`: asks "지난 변경계약" when pending
// changes are more than 30 days old, then writes the site and registers its changes as one store
// transaction, calls `refresh`, and shows "변경계약 반영" when anything was registered. A failed
// save shows the error box over `main`, leaves memory and file as they were, and returns nothing
// (absent). Returns what was registered (possibly none).
std::optional<std::vector<core::contracts::RegisteredChange>> save_site(QWidget* main,
                                                                        core::Store& store,
                                                                        const core::CatalogIndex& catalog,
                                                                        const core::Site& edited,
                                                                        const QDate& today,
                                                                        const std::function<void()>& refresh);

// ---- The window ---------------------------------------------------------------------------------

class SiteEditor : public QDialog
{
    Q_OBJECT

public:
    enum class Mode
    {
        Current, // the current site (a new one when there is none)
        New, // a new, empty site
        Intro, // the current site, with the hint about first contracts
    };
    enum class Outcome
    {
        None, // closed without saving
        Saved, // `site()` holds the record to write
        Delete, // the user confirmed "현장 삭제"
    };

    // `site` is copied (an empty record for a new site); `sites` are the stored sites, read for
    // the same-name check; `mode` only chooses the hint.
    SiteEditor(QWidget* parent,
               const core::Site& site,
               const std::vector<std::unique_ptr<core::Site>>& sites,
               Mode mode = Mode::Current);
    ~SiteEditor() override;

    Outcome outcome() const
    {
        return outcome_;
    }
    // The site to write after "저장"; the copy as opened before that.
    const core::Site& site() const
    {
        return site_;
    }
    bool is_new() const
    {
        return site_.id.isEmpty();
    }

    // The form as the controls hold it now.
    core::site_rules::SiteForm form() const;

    // Runs when "저장" or "현장 삭제" has been confirmed, just before the window closes, with the
    // outcome and the site to write (or to delete). The main window writes through the store here,
    // so that whatever it asks afterwards is answered before anything waiting for this window to
    // close goes on. It gives false when the write failed (the error is shown): the window then
    // stays open with everything typed, so that the user can save again.
    using Commit = std::function<bool(Outcome outcome, const core::Site& site)>;
    void set_commit(Commit commit)
    {
        commit_ = std::move(commit);
    }

    // How a history button opens the history dialog; tests may put their own in place.
    using HistoryRunner = std::function<std::optional<core::History>(
        QWidget* parent, const QString& title, const core::History& history, const QString& default_end)>;
    void set_history_runner(HistoryRunner runner)
    {
        history_runner_ = std::move(runner);
    }

    struct Row;
    // The work rows on screen, top to bottom.
    std::vector<Row*> rows() const;

public slots:
    void save();
    void delete_site();
    void choose_folder();
    void edit_service_history();
    void add_row();

private:
    void build_hint(QVBoxLayout* root, bool intro);
    void build_service(QVBoxLayout* root, const core::site_rules::SiteForm& form);
    void build_works(QVBoxLayout* root, const core::site_rules::SiteForm& form);
    void build_switches_and_folder(QVBoxLayout* root, const core::site_rules::SiteForm& form);
    void build_buttons(QVBoxLayout* root);
    Row* add_row_with(const core::site_rules::WorkRowData& data);
    void remove_row(Row* row);
    // Sizes the rows' area to show every row, or as many as the screen leaves room for.
    void fit_rows();
    void edit_row_history(Row* row);
    void renew_history_button(QPushButton* button, qsizetype count);
    // Commits `outcome` and closes the window; false (and the window left open) when the commit failed.
    bool finish(Outcome outcome);

    core::Site site_;
    const std::vector<std::unique_ptr<core::Site>>& sites_;
    QString stored_name_;
    Outcome outcome_ = Outcome::None;
    Commit commit_;
    HistoryRunner history_runner_;

    QLineEdit* name_ = nullptr;
    QLineEdit* client_ = nullptr;
    DateField* svc_start_ = nullptr;
    DateField* svc_end_ = nullptr;
    QPushButton* svc_history_button_ = nullptr;
    core::ContractList svc_contracts_;
    QGridLayout* rows_grid_ = nullptr;
    QScrollArea* rows_scroll_ = nullptr; // the rows, scrolled when the screen has no room for all
    int next_grid_row_ = 1;
    std::vector<std::unique_ptr<Row>> rows_;
    QCheckBox* pps_ = nullptr;
    QCheckBox* show_past_ = nullptr;
    QCheckBox* notify_ = nullptr;
    QLineEdit* doc_root_ = nullptr;
};

// The widgets and data of one work row.
struct SiteEditor::Row
{
    QString id;
    core::ContractList contracts;
    core::Json extra = core::Json::object();

    QLineEdit* name = nullptr;
    QLineEdit* company = nullptr;
    DateField* start = nullptr;
    DateField* end = nullptr;
    QPushButton* history = nullptr;
    QPushButton* remove = nullptr;

    core::site_rules::WorkRowData data() const;
};

// The main window's `_edit_site`: opens the editor (modal, deleted on close) for the current
// site, or for a new one when `is_new` is set or no site is stored; `intro` adds the hint about
// first contracts. Saving and deleting go through the store and refresh the main window. Returns
// the open window, so that a caller can wait for it to close.
SiteEditor* _edit_site(App& app, bool is_new = false, bool intro = false);

} // namespace ui
