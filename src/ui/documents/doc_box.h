// The document box (📁 문서함): one folder tree over the site's shared document folder (read one
// level at a time), the program's inboxes and the earlier locations; the documents of the chosen
// folder or zip, newest first with their suggested duty; the search through the whole-tree index;
// opening, putting files in, registering and completing duties by a document, and keeping
// documents in the library. It never deletes or moves a file of a folder.
#pragma once

#include <memory>
#include <optional>

#include <QHash>
#include <QTimer>
#include <QWidget>

#include "core/documents/doc_box_rules.h"
#include "core/documents/doc_index.h"
#include "core/site/store.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

namespace ui {

class App;

class DocBox : public QWidget
{
    Q_OBJECT

public:
    // clang-format off
    static constexpr int WIDTH  = 1280;
    static constexpr int HEIGHT = 720;
    // clang-format on

    DocBox(App& app, const core::Site& site);
    ~DocBox() override;

    // The node the user works on: the focused one, or the first top-level node.
    QTreeWidgetItem* current_node() const;
    // The folder of a folder node, the zip of a zip node; empty for other nodes.
    QString folder_of(QTreeWidgetItem* node) const;
    QString zip_of(QTreeWidgetItem* node) const;
    // The entry of a list row.
    const core::docbox::DocEntry* entry_of(QTreeWidgetItem* row) const;
    // The entries of the selected rows, in the list's order.
    std::vector<core::docbox::DocEntry> selected_entries() const;

    QTreeWidgetItem* root_node() const
    {
        return root_node_;
    }
    QTreeWidgetItem* inbox_node(bool received) const
    {
        return received ? recv_node_ : send_node_;
    }
    QTreeWidgetItem* previous_node() const
    {
        return previous_node_;
    }
    QTreeWidget* folder_tree() const
    {
        return tree_;
    }
    QTreeWidget* doc_list() const
    {
        return list_;
    }
    QLabel* status_label() const
    {
        return status_;
    }
    QLineEdit* search_edit() const
    {
        return search_;
    }
    QTimer* poll_timer()
    {
        return &poll_;
    }
    bool showing_search() const
    {
        return search_mode_;
    }
    bool search_waiting() const
    {
        return pending_.has_value();
    }
    const core::doc_box::Places& places() const
    {
        return places_;
    }

public slots:
    // Shows the chosen node's documents.
    void choose_current();
    // "찾기" and Enter.
    void search();
    // "📥 접수" / "📤 발송" (`word` "접수" or "발송").
    void go_to(const QString& word);
    // "↻ 새로 읽기".
    void reload();
    // The poll: a waiting search, a stale index, the shown folder brought in line with the disk.
    void poll();
    // "📄 열기" and a double click.
    void open_selected();
    // "📂 이 폴더에 문서 넣기".
    void put_files();
    // "➕ 업무로 등록".
    void register_doc();
    // "✔ 관련 업무 완료 처리".
    void complete_by_doc();
    // "⭐ 내 자료함에 보관".
    void keep_selected();
    // "⭐ 내 자료함".
    void open_library();

private:
    void build_tree();
    QTreeWidgetItem* add_folder_node(QTreeWidgetItem* parent, const QString& path, const QString& label, int at = -1);
    void load_children(QTreeWidgetItem* node);
    void sync_children(QTreeWidgetItem* node);
    // Deletes a node whose folder is gone, with everything below it.
    void drop_node(QTreeWidgetItem* node);
    void expanded(QTreeWidgetItem* node);
    void show_docs(const core::docbox::DocList& entries, const QString& label, int subfolders, qint64 total = -1);
    void run_search(const QString& text, QTreeWidgetItem* node);
    // Copies chosen files into the current folder with progress; absent when nothing was copied.
    std::optional<core::docbox::CopyResult> copy_into_current(const QStringList& files);
    QTreeWidgetItem* node_for_folder(const QString& folder);
    core::Site* site();
    void arm_poll();
    // The status line, whole in its tool tip when the window is too narrow for it.
    void set_status(const QString& text);

    App& app_;
    QString site_id_;
    core::Site site_copy_; // the site as opened, for its names and folders
    core::doc_box::Places places_;
    std::shared_ptr<core::doc_index::IndexState> index_;

    QHash<QTreeWidgetItem*, QString> folders_;
    QHash<QTreeWidgetItem*, QString> zips_;
    QHash<QTreeWidgetItem*, core::docbox::DocEntry> rows_;
    // The suggested duty's title per document name: the poll and each search show the same
    // names again, and the suggestion runs the whole table of title patterns over a name.
    QHash<QString, QString> suggestions_;
    bool search_mode_ = false;
    std::optional<core::doc_box::Signature> sig_;
    std::optional<std::pair<QString, QTreeWidgetItem*>> pending_; // a search waiting for the index
    QTimer poll_;

    QTreeWidget* tree_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QSplitter* split_ = nullptr;
    QLabel* status_ = nullptr;
    QLineEdit* search_ = nullptr;
    QTreeWidgetItem* root_node_ = nullptr;
    QTreeWidgetItem* store_node_ = nullptr;
    QTreeWidgetItem* recv_node_ = nullptr;
    QTreeWidgetItem* send_node_ = nullptr;
    QTreeWidgetItem* previous_node_ = nullptr;
    QPushButton* keep_button_ = nullptr;
    QPushButton* library_button_ = nullptr;
};

// Opens the document box for the main window's current site, going to the received or sent
// folder with `jump` ("접수" or "발송"). Without a current site it says so and opens nothing.
DocBox* _doc_box(App& app, const QString& jump = {});

} // namespace ui
