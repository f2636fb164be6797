// The personal library's window (내 자료함): the kept documents of every site with their duties,
// and the buttons that open, keep, tie to a duty, mark for sharing and remove them; and keeping
// documents from other windows with the summary of what was kept.
#pragma once

#include <vector>

#include <QDialog>
#include <QHash>
#include <QString>
#include <QWidget>

#include "core/catalog/catalog.h"
#include "core/documents/library.h"

class QComboBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace core {
struct Site;
}

namespace ui {

class App;

// Keeps the (file path, title) pairs in the library for the site of that name (empty: "공통") and
// reports over `parent`: the error box "내 자료함" at the first failure (those kept before stay
// kept), otherwise the summary. Returns what was kept.
core::library::KeepResult _keep_docs(QWidget* parent,
                                     const core::Catalog& catalog,
                                     const QString& site_name,
                                     const std::vector<core::library::KeepPair>& pairs);
// The same for a site record; null keeps them for "공통".
core::library::KeepResult _keep_docs(QWidget* parent,
                                     const core::Catalog& catalog,
                                     const core::Site* site,
                                     const std::vector<core::library::KeepPair>& pairs);

class LibraryWindow : public QWidget
{
    Q_OBJECT

public:
    // Column order of the list.
    enum Column
    {
        TitleColumn,
        SiteColumn,
        TasksColumn,
        AddedColumn,
        ShareColumn,
    };

    // `catalog` must outlive the window; `site_name` is the site new documents are kept for.
    LibraryWindow(QWidget* parent, const core::Catalog& catalog, QString site_name);

    // Fills the list from the library file again, keeping the selected items selected.
    void redraw();

    QTreeWidget* list() const
    {
        return list_;
    }
    const QString& site_name() const
    {
        return site_name_;
    }
    // The items of the selected rows, in selection order.
    core::library::Items selected() const;

private slots:
    void _open_selected();
    void _keep_files();
    void _assign_task();
    void _toggle_share();
    void _delete_selected();
    void _open_folder();

private:
    QPushButton* add_button(const QString& text, const char* name);

    const core::Catalog& catalog_;
    QString site_name_;
    QTreeWidget* list_ = nullptr;
    QHash<QTreeWidgetItem*, core::library::LibraryItem> rows_;
};

// The dialog of "🏷 업무 지정": a catalogue duty chosen or typed. Accepted only with an id the
// catalogue holds.
class TaskDialog : public QDialog
{
    Q_OBJECT

public:
    // `preset` is the duty shown first (when the catalogue holds it).
    TaskDialog(QWidget* parent, const core::Catalog& catalog, const QString& preset);

    QComboBox* combo() const
    {
        return combo_;
    }
    // The chosen id once accepted.
    const QString& task_id() const
    {
        return task_id_;
    }

private slots:
    void _assign();

private:
    const core::Catalog& catalog_;
    QComboBox* combo_ = nullptr;
    QString task_id_;
};

// Opens the library window over `parent` for the site (null: "공통"), or raises the one already
// open over it.
LibraryWindow* _library_view(QWidget* parent, const core::Catalog& catalog, const core::Site* site);
// The same over `parent` (default: the main window) for the main window's current site.
LibraryWindow* _library_view(App& app, QWidget* parent = nullptr);

} // namespace ui
