#include "ui/documents/doc_box.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/base/error.h"
#include "core/documents/docbox.h"
#include "core/platform/shell.h"
#include "ui/common/ask.h"
#include "ui/common/clock.h"
#include "ui/common/progress_runner.h"
#include "ui/common/style.h"
#include "ui/common/widgets.h"
#include "ui/documents/doc_dialogs.h"
#include "ui/documents/library_window.h"
#include "ui/main/app.h"

namespace ui {

namespace rules = core::doc_box;
namespace docbox = core::docbox;
namespace di = core::doc_index;
using docbox::DocEntry;

namespace {

// clang-format off
constexpr int COL_DATE   = 1;
constexpr int COL_SUG    = 2;
const style::ColumnDef COLUMNS[] = {
    {"문서",      520, Qt::AlignLeft | Qt::AlignVCenter},
    {"날짜",      100, Qt::AlignHCenter | Qt::AlignVCenter},
    {"추천 업무", 200, Qt::AlignLeft | Qt::AlignVCenter},
    {"폴더",      180, Qt::AlignLeft | Qt::AlignVCenter},
};
// clang-format on
// Documents opened at once at most.
constexpr int OPEN_AT_MOST = 5;
// After a jump the whole folder is listed this much later, once the tree has settled.
constexpr int JUMP_LIST_MS = 80;
// Suggestions kept per window before the memo starts afresh.
constexpr qsizetype MAX_SUGGESTIONS_KEPT = 50000;

QPushButton* button(QWidget* parent, const QString& text, const char* name)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setFont(style::font());
    return b;
}

// Folder nodes are labelled "📁 …name", so the bare placeholder text is never a folder's.
bool is_placeholder(const QTreeWidgetItem* node)
{
    return node->text(0) == rules::PLACEHOLDER && node->childCount() == 0;
}

// Forgets a node and everything below it (the caller deletes them).
void forget(QHash<QTreeWidgetItem*, QString>& folders, QTreeWidgetItem* node)
{
    for (int i = 0; i < node->childCount(); ++i) {
        forget(folders, node->child(i));
    }
    folders.remove(node);
}

// Whether a folder has a subfolder that browsing enters.
bool has_subfolders(const QString& folder)
{
    const std::optional<docbox::FolderRead> read = docbox::read_folder(folder, false);
    if (!read) {
        return false;
    }
    for (const QString& d : read->dirs) {
        if (docbox::is_entered(d)) {
            return true;
        }
    }
    return false;
}

} // namespace

DocBox::DocBox(App& app, const core::Site& site)
    : QWidget(app.window(), Qt::Window)
    , app_(app)
    , site_id_(site.id)
    , site_copy_(site)
    , places_(rules::gather(site))
{
    setObjectName(QStringLiteral("doc_box"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(style::font());
    setWindowTitle(rules::window_title(site, places_));
    resize_within_screen(this, WIDTH, HEIGHT);

    if (places_.has_root) {
        index_ = app_._doc_index(places_.root_dir);
    } else {
        // No document folder: a list that is known and empty, never built.
        index_ = std::make_shared<di::IndexState>(QString());
        index_->set_docs(di::DocView());
    }

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Top row: the two jumps, the search, the reload.
    auto* top = new QHBoxLayout;
    top->setContentsMargins(12, 10, 12, 4);
    top->setSpacing(0);
    QPushButton* recv = button(this, QStringLiteral("📥 접수"), "jump_received_button");
    QPushButton* sent = button(this, QStringLiteral("📤 발송"), "jump_sent_button");
    top->addWidget(recv);
    top->addSpacing(4);
    top->addWidget(sent);
    top->addSpacing(16);
    top->addWidget(new QLabel(rules::SEARCH_LABEL, this));
    top->addSpacing(6);
    search_ = sized_entry(this, QString(), 30, "search_edit");
    search_->setFont(style::font());
    top->addWidget(search_);
    top->addSpacing(6);
    QPushButton* find = button(this, QStringLiteral("찾기"), "search_button");
    top->addWidget(find);
    top->addStretch(1);
    QPushButton* again = button(this, QStringLiteral("↻ 새로 읽기"), "reload_button");
    top->addWidget(again);
    root->addLayout(top);

    // The tree and the list.
    auto* pane = new QHBoxLayout;
    pane->setContentsMargins(12, 4, 12, 4);
    split_ = new QSplitter(Qt::Horizontal, this);
    tree_ = new QTreeWidget(split_);
    tree_->setObjectName(QStringLiteral("folder_tree"));
    style_list(tree_);
    tree_->setHeaderHidden(true);
    tree_->setColumnCount(1);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setMinimumWidth(200);
    tree_->header()->resizeSection(0, 380);
    list_ = new QTreeWidget(split_);
    list_->setObjectName(QStringLiteral("doc_list"));
    style_list(list_);
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setColumnCount(4);
    QStringList headings;
    for (const style::ColumnDef& c : COLUMNS) {
        headings << QString::fromUtf8(c.heading);
    }
    list_->setHeaderLabels(headings);
    for (int c = 0; c < 4; ++c) {
        list_->header()->resizeSection(c, COLUMNS[c].width);
        list_->headerItem()->setTextAlignment(c, COLUMNS[c].align);
    }
    split_->addWidget(tree_);
    split_->addWidget(list_);
    split_->setStretchFactor(0, 1);
    split_->setStretchFactor(1, 3);
    pane->addWidget(split_);
    root->addLayout(pane, 1);

    status_ = coloured_label(QString(), "#666", this);
    status_->setObjectName(QStringLiteral("status_label"));
    status_->setContentsMargins(14, 0, 14, 0);
    root->addWidget(status_);

    // Bottom row.
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(12, 6, 12, 10);
    bottom->setSpacing(0);
    QPushButton* open = button(this, QStringLiteral("📄 열기"), "open_button");
    QPushButton* put = button(this, QStringLiteral("📂 이 폴더에 문서 넣기"), "put_button");
    QPushButton* reg = button(this, QStringLiteral("➕ 업무로 등록"), "register_doc_button");
    QPushButton* done = button(this, QStringLiteral("✔ 관련 업무 완료 처리"), "complete_doc_button");
    keep_button_ = button(this, QStringLiteral("⭐ 내 자료함에 보관"), "keep_button");
    library_button_ = button(this, QStringLiteral("⭐ 내 자료함"), "library_button");
    style::apply(keep_button_, style::LIB_BTN);
    style::apply(library_button_, style::LIB_BTN);
    bottom->addWidget(open);
    bottom->addSpacing(6);
    bottom->addWidget(put);
    bottom->addSpacing(6);
    bottom->addWidget(reg);
    bottom->addSpacing(6);
    bottom->addWidget(done);
    bottom->addSpacing(6);
    bottom->addWidget(keep_button_);
    bottom->addSpacing(6);
    bottom->addWidget(library_button_);
    // The library button's own 6 pixels and the hint's 10 add up, as between any two neighbours.
    bottom->addSpacing(6 + 10);
    QLabel* hint = coloured_label(rules::HINT_BUTTONS, "#888", this);
    hint->setObjectName(QStringLiteral("hint_label"));
    hint->setWordWrap(true);
    hint->setFixedWidth(560);
    hint->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    bottom->addWidget(hint);
    bottom->addStretch(1);
    root->addLayout(bottom);

    connect(recv, &QPushButton::clicked, this, [this] { go_to(QStringLiteral("접수")); });
    connect(sent, &QPushButton::clicked, this, [this] { go_to(QStringLiteral("발송")); });
    connect(find, &QPushButton::clicked, this, &DocBox::search);
    connect(search_, &QLineEdit::returnPressed, this, &DocBox::search);
    connect(again, &QPushButton::clicked, this, &DocBox::reload);
    connect(open, &QPushButton::clicked, this, &DocBox::open_selected);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { open_selected(); });
    connect(put, &QPushButton::clicked, this, &DocBox::put_files);
    connect(reg, &QPushButton::clicked, this, &DocBox::register_doc);
    connect(done, &QPushButton::clicked, this, &DocBox::complete_by_doc);
    connect(keep_button_, &QPushButton::clicked, this, &DocBox::keep_selected);
    connect(library_button_, &QPushButton::clicked, this, &DocBox::open_library);
    connect(tree_, &QTreeWidget::itemExpanded, this, &DocBox::expanded);

    if (places_.has_root) {
        app_._start_index(places_.root_dir);
    }
    build_tree();
    tree_->setCurrentItem(root_node_ ? root_node_ : recv_node_);
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { choose_current(); });
    choose_current();
    if (!places_.has_root) {
        set_status(rules::no_root_status(places_));
    }

    poll_.setObjectName(QStringLiteral("doc_box_poll_timer"));
    poll_.setSingleShot(true);
    connect(&poll_, &QTimer::timeout, this, &DocBox::poll);
    poll_.start(rules::FIRST_POLL_MS);
    // The split takes its place once the window has its width.
    for (const int ms : {150, 600}) {
        QTimer::singleShot(ms, this, [this] {
            const QList<int> sizes = split_->sizes();
            if (split_->width() > 600 && !sizes.isEmpty() && sizes[0] < 300) {
                split_->setSizes({400, split_->width() - 400});
            }
        });
    }
}

DocBox::~DocBox() = default;

core::Site* DocBox::site()
{
    for (const std::unique_ptr<core::Site>& s : app_.store().sites()) {
        if (s->id == site_id_) {
            return s.get();
        }
    }
    return nullptr;
}

// ---- The tree ---------------------------------------------------------------------------------

QTreeWidgetItem* DocBox::add_folder_node(QTreeWidgetItem* parent, const QString& path, const QString& label, int at)
{
    auto* node = new QTreeWidgetItem({label});
    node->setToolTip(0, path);
    if (at < 0 || at > parent->childCount()) {
        parent->addChild(node);
    } else {
        parent->insertChild(at, node);
    }
    folders_.insert(node, path);
    if (has_subfolders(path)) {
        node->addChild(new QTreeWidgetItem({rules::PLACEHOLDER}));
    }
    return node;
}

void DocBox::build_tree()
{
    if (places_.has_root) {
        root_node_ = new QTreeWidgetItem({QStringLiteral("📁 ") + rules::last_name(places_.root_dir)});
        root_node_->setToolTip(0, places_.root_dir);
        tree_->addTopLevelItem(root_node_);
        folders_.insert(root_node_, places_.root_dir);
        load_children(root_node_);
        root_node_->setExpanded(true);
    }
    store_node_ = new QTreeWidgetItem({rules::STORE_NODE});
    tree_->addTopLevelItem(store_node_);
    recv_node_ = add_folder_node(store_node_, places_.recv_inbox, QStringLiteral("📁 ") + docbox::KIND_RECEIVED);
    send_node_ = add_folder_node(store_node_, places_.send_inbox, QStringLiteral("📁 ") + docbox::KIND_SENT);
    store_node_->setExpanded(true);
    if (!places_.locations.isEmpty()) {
        previous_node_ = new QTreeWidgetItem({rules::PREVIOUS_NODE});
        tree_->addTopLevelItem(previous_node_);
        for (const QString& loc : places_.locations) {
            if (QFileInfo(loc).isDir()) {
                add_folder_node(previous_node_, loc, QStringLiteral("📁 ") + rules::last_name(loc));
            } else {
                auto* node = new QTreeWidgetItem({QStringLiteral("🗜 ") + QFileInfo(loc).fileName()});
                node->setToolTip(0, loc);
                previous_node_->addChild(node);
                zips_.insert(node, loc);
            }
        }
        previous_node_->setExpanded(false);
    }
}

void DocBox::load_children(QTreeWidgetItem* node)
{
    const QString folder = folders_.value(node);
    if (folder.isEmpty()) {
        return;
    }
    while (node->childCount() > 0) {
        QTreeWidgetItem* child = node->takeChild(0);
        forget(folders_, child);
        delete child;
    }
    for (const QString& sub : docbox::list_dir(folder).subs) {
        add_folder_node(node, docbox::join(folder, sub), QStringLiteral("📁 ") + sub);
    }
}

void DocBox::expanded(QTreeWidgetItem* node)
{
    if (node->childCount() == 1 && is_placeholder(node->child(0))) {
        load_children(node);
    }
}

void DocBox::sync_children(QTreeWidgetItem* node)
{
    const QString folder = folders_.value(node);
    if (folder.isEmpty()) {
        return;
    }
    const QStringList subs = docbox::list_dir(folder).subs;
    if (node->childCount() == 1 && is_placeholder(node->child(0))) {
        if (subs.isEmpty()) {
            delete node->takeChild(0);
        }
        return;
    }
    if (node->childCount() == 0) {
        if (!subs.isEmpty() && !node->isExpanded()) {
            node->addChild(new QTreeWidgetItem({rules::PLACEHOLDER}));
        }
        return;
    }
    // Gone subfolders leave; new ones come in at their place in natural order.
    for (int i = node->childCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* child = node->child(i);
        if (!subs.contains(rules::last_name(folders_.value(child)))) {
            forget(folders_, child);
            delete node->takeChild(i);
        }
    }
    for (int k = 0; k < subs.size(); ++k) {
        const QString path = docbox::join(folder, subs[k]);
        const bool there = k < node->childCount() && folders_.value(node->child(k)) == path;
        if (!there) {
            add_folder_node(node, path, QStringLiteral("📁 ") + subs[k], k);
        }
    }
}

void DocBox::drop_node(QTreeWidgetItem* node)
{
    forget(folders_, node);
    // The nodes the window keeps by name go with their folder (the site folder on a share that
    // went away, an inbox deleted by hand); the jumps and the poll then do without them.
    for (QTreeWidgetItem** kept : {&root_node_, &recv_node_, &send_node_}) {
        if (*kept == node) {
            *kept = nullptr;
        }
    }
    if (pending_ && !folders_.contains(pending_->second)) {
        pending_.reset(); // its folder is gone: nothing left to search when the index comes
    }
    delete node;
}

QTreeWidgetItem* DocBox::current_node() const
{
    QTreeWidgetItem* node = tree_->currentItem();
    return node ? node : tree_->topLevelItem(0);
}

QString DocBox::folder_of(QTreeWidgetItem* node) const
{
    return folders_.value(node);
}

QString DocBox::zip_of(QTreeWidgetItem* node) const
{
    return zips_.value(node);
}

const DocEntry* DocBox::entry_of(QTreeWidgetItem* row) const
{
    const auto it = rows_.constFind(row);
    return it == rows_.cend() ? nullptr : &*it;
}

std::vector<DocEntry> DocBox::selected_entries() const
{
    std::vector<DocEntry> out;
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = list_->topLevelItem(i);
        if (row->isSelected()) {
            if (const DocEntry* e = entry_of(row)) {
                out.push_back(*e);
            }
        }
    }
    return out;
}

// ---- The list ---------------------------------------------------------------------------------

void DocBox::show_docs(const docbox::DocList& entries, const QString& label, int subfolders, qint64 total)
{
    QSet<QString> selected;
    for (QTreeWidgetItem* row : list_->selectedItems()) {
        if (const DocEntry* e = entry_of(row)) {
            selected.insert(e->path);
        }
    }
    list_->clear();
    rows_.clear();
    const size_t shown = std::min(entries.size(), static_cast<size_t>(rules::MAX_ROWS));
    QList<QTreeWidgetItem*> rows;
    rows.reserve(static_cast<qsizetype>(shown));
    for (size_t i = 0; i < shown; ++i) {
        const DocEntry& e = entries[i];
        auto sug = suggestions_.constFind(e.name);
        if (sug == suggestions_.cend()) {
            if (suggestions_.size() >= MAX_SUGGESTIONS_KEPT) {
                suggestions_.clear();
            }
            sug = suggestions_.insert(e.name, rules::suggested_title(e.name, app_.catalog_index()));
        }
        auto* row = new QTreeWidgetItem(
            {e.name, rules::date_text(e), sug->left(rules::SUGGESTION_CHARS), rules::folder_text(e)});
        row->setTextAlignment(COL_DATE, Qt::AlignCenter);
        if (sug->size() > rules::SUGGESTION_CHARS) {
            // The column shows the title's start only; a cell cut by its width alone shows its
            // whole text by the list's own style.
            row->setToolTip(COL_SUG, *sug);
        }
        rows_.insert(row, e);
        rows << row;
    }
    list_->addTopLevelItems(rows);
    for (QTreeWidgetItem* row : rows) {
        if (selected.contains(rows_.value(row).path)) {
            row->setSelected(true);
        }
    }
    set_status(rules::list_status(label, total >= 0 ? total : static_cast<qint64>(entries.size()), subfolders));
}

void DocBox::choose_current()
{
    search_mode_ = false;
    QTreeWidgetItem* node = current_node();
    if (!node) {
        return;
    }
    if (const QString zip = zips_.value(node); !zip.isEmpty()) {
        sig_.reset();
        try {
            show_docs(rules::zip_entries(zip, *docbox::index(zip)), QFileInfo(zip).fileName(), 0);
        } catch (const core::Error& e) {
            // An earlier location that is no readable archive says why instead of showing nothing.
            list_->clear();
            rows_.clear();
            set_status(e.text());
        }
        return;
    }
    const QString folder = folders_.value(node);
    if (folder.isEmpty()) {
        sig_.reset();
        show_docs({}, node->text(0), 0);
        return;
    }
    const docbox::FolderList l = docbox::list_dir(folder);
    sig_ = rules::signature(l);
    show_docs(l.docs, rules::list_label(folder, places_), static_cast<int>(l.subs.size()));
}

void DocBox::reload()
{
    QTreeWidgetItem* node = current_node();
    if (node && folders_.contains(node)) {
        load_children(node);
        node->setExpanded(true);
    }
    choose_current();
}

// ---- Search and jumps ---------------------------------------------------------------------------

void DocBox::search()
{
    const QString text = search_->text().trimmed();
    QTreeWidgetItem* node = current_node();
    if (text.isEmpty()) {
        pending_.reset();
        choose_current();
        return;
    }
    const QString folder = folders_.value(node);
    if (!folder.isEmpty() && rules::lies_below(folder, places_) && !index_->docs()) {
        pending_ = std::pair{text, node};
        set_status(rules::waiting_text(index_->count));
        poll_.start(rules::POLL_WAITING_MS);
        return;
    }
    run_search(text, node);
}

void DocBox::run_search(const QString& text, QTreeWidgetItem* node)
{
    rules::Found found;
    QString where;
    if (const QString zip = zips_.value(node); !zip.isEmpty()) {
        try {
            found = rules::search_list(rules::zip_entries(zip, *docbox::index(zip)), text);
        } catch (const core::Error& e) {
            set_status(e.text());
            return;
        }
        where = QFileInfo(zip).fileName();
    } else if (const QString folder = folders_.value(node); !folder.isEmpty()) {
        const std::optional<di::DocView> docs = index_->docs();
        if (rules::lies_below(folder, places_) && docs) {
            found = rules::search_index(*docs, folder, text);
        } else {
            found = rules::search_folder(folder, text);
        }
        where = rules::last_name(folder);
    } else {
        return;
    }
    show_docs(found.shown, rules::search_label(text, where), 0, found.total);
    search_mode_ = true;
}

QTreeWidgetItem* DocBox::node_for_folder(const QString& target)
{
    // Unfolds the tree from the document folder down to `target`, one component at a time.
    QTreeWidgetItem* node = root_node_;
    if (!node) {
        return nullptr;
    }
    const QString rel = QDir(places_.root_dir).relativeFilePath(target);
    for (const QString& part : QDir::fromNativeSeparators(rel).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        load_children(node);
        node->setExpanded(true);
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < node->childCount(); ++i) {
            if (rules::last_name(folders_.value(node->child(i))) == part) {
                next = node->child(i);
                break;
            }
        }
        if (!next) {
            return nullptr;
        }
        node = next;
    }
    return node;
}

void DocBox::go_to(const QString& word)
{
    QTreeWidgetItem* node = nullptr;
    if (places_.has_root) {
        const QStringList found = docbox::find_named_folders(places_.root_dir, word);
        if (!found.isEmpty()) {
            node = node_for_folder(found.first());
        }
    }
    if (!node) {
        node = docbox::KIND_RECEIVED.startsWith(word) ? recv_node_ : send_node_;
    }
    if (!node) {
        return; // the inbox folder went away while the window was open
    }
    load_children(node);
    node->setExpanded(true);
    tree_->setCurrentItem(node);
    QTimer::singleShot(JUMP_LIST_MS, this, [this, node] {
        if (folders_.contains(node)) {
            run_search(QString(), node);
        }
    });
}

// ---- The poll -----------------------------------------------------------------------------------

void DocBox::set_status(const QString& text)
{
    status_->setText(text);
    status_->setToolTip(text);
}

void DocBox::arm_poll()
{
    poll_.start(pending_ ? rules::POLL_WAITING_MS : rules::POLL_MS);
}

void DocBox::poll()
{
    if (pending_) {
        if (index_->docs()) {
            const auto [text, node] = *pending_;
            pending_.reset();
            if (folders_.contains(node)) {
                run_search(text, node);
            }
        } else {
            set_status(rules::waiting_text(index_->count));
        }
    }
    if (places_.has_root && !index_->building && index_->at != 0
        && di::now_seconds() - index_->at > di::FRESH_SECONDS) {
        app_._start_index(places_.root_dir);
    }
    QTreeWidgetItem* node = current_node();
    const QString folder = folders_.value(node);
    if (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
        QTreeWidgetItem* parent = node->parent();
        drop_node(node);
        if (parent) {
            tree_->setCurrentItem(parent);
        }
    } else if (!folder.isEmpty() && !search_mode_) {
        if (root_node_) {
            sync_children(root_node_);
        }
        if (node != root_node_) {
            sync_children(node);
        }
        const docbox::FolderList l = docbox::list_dir(folder);
        rules::Signature now = rules::signature(l);
        if (!sig_ || now != *sig_) {
            sig_ = std::move(now);
            show_docs(l.docs, rules::list_label(folder, places_), static_cast<int>(l.subs.size()));
        }
    }
    arm_poll();
}

// ---- Actions ------------------------------------------------------------------------------------

void DocBox::open_selected()
{
    int opened = 0;
    for (const DocEntry& e : selected_entries()) {
        if (opened++ == OPEN_AT_MOST) {
            break;
        }
        try {
            const QString path = e.zip.isEmpty() ? e.path : docbox::open_path(e.zip, e);
            const core::platform::Opened r = core::platform::open_path(path);
            if (!r.ok()) {
                ask::error(this, rules::OPEN_TITLE, r.error);
            }
        } catch (const core::Error& err) {
            ask::error(this, rules::OPEN_TITLE, err.text());
        }
    }
}

std::optional<docbox::CopyResult> DocBox::copy_into_current(const QStringList& files)
{
    const QString folder = folders_.value(current_node());
    if (folder.isEmpty()) {
        ask::info(this, rules::TITLE_NOTICE, rules::PICK_FOLDER);
        return std::nullopt;
    }
    int n = 0;
    try {
        n = docbox::count_all(files);
    } catch (const core::Error& e) {
        ask::error(this, rules::PUT_TITLE, e.text());
        return std::nullopt;
    }
    if (n == 0) {
        return std::nullopt;
    }
    auto [result, error] = run_with_progress(this, rules::PUT_RUNNING, [&folder, &files, n](const Progress& progress) {
        return docbox::copy_into(folder, files, [&progress, n](int i) { progress(i, n); });
    });
    if (error) {
        ask::error(this, rules::PUT_TITLE, *error);
        return std::nullopt;
    }
    reload();
    if (rules::lies_below(folder, places_)) {
        // So that the new files can be found by the search at once.
        app_._start_index(places_.root_dir, true);
    }
    return result;
}

void DocBox::put_files()
{
    const QString folder = folders_.value(current_node());
    if (folder.isEmpty()) {
        ask::info(this, rules::TITLE_NOTICE, rules::PICK_FOLDER);
        return;
    }
    const QStringList files = ask::open_files(this, rules::put_dialog_title(folder));
    if (files.isEmpty() || !ask::yes_no(this, rules::PUT_TITLE, rules::put_question(folder))) {
        return;
    }
    if (const std::optional<docbox::CopyResult> r = copy_into_current(files)) {
        ask::info(this, rules::PUT_DONE_TITLE, rules::put_done_text(static_cast<int>(r->added.size()), r->skipped));
    }
}

void DocBox::register_doc()
{
    const std::vector<DocEntry> chosen = selected_entries();
    if (chosen.size() > 1) {
        ask::info(this, rules::TITLE_NOTICE, rules::ONE_TO_REGISTER);
        return;
    }
    DocEntry doc;
    if (chosen.empty()) {
        const QString file = ask::open_file(this, rules::NEW_DOC_TITLE);
        if (file.isEmpty()) {
            return;
        }
        const QString folder = folders_.value(current_node());
        const std::optional<docbox::CopyResult> r = copy_into_current({file});
        if (!r) {
            return;
        }
        // Skipped as already there: the document is the file it was found as, which may carry a
        // numbered name when another file of a different size holds the plain one.
        QString path = docbox::join(folder, QFileInfo(file).fileName());
        if (!r->added.isEmpty()) {
            path = r->added.first();
        } else if (!r->present.isEmpty()) {
            path = r->present.first();
        }
        doc = rules::file_entry(path);
    } else {
        doc = chosen.front();
    }
    core::Site* s = site();
    if (!s) {
        ask::info(this, rules::TITLE_NOTICE, rules::NO_SITE);
        return;
    }
    _register_doc_event(this, app_, *s, rules::doc_title(doc), rules::doc_date(doc, clock::today()), doc.path);
}

void DocBox::complete_by_doc()
{
    const std::vector<DocEntry> chosen = selected_entries();
    if (chosen.size() != 1) {
        ask::info(this, rules::TITLE_NOTICE, rules::ONE_TO_COMPLETE);
        return;
    }
    core::Site* s = site();
    if (!s) {
        ask::info(this, rules::TITLE_NOTICE, rules::NO_SITE);
        return;
    }
    const DocEntry& doc = chosen.front();
    _complete_by_doc(this, app_, *s, rules::doc_title(doc), rules::doc_date(doc, clock::today()));
}

void DocBox::keep_selected()
{
    const QList<QTreeWidgetItem*> rows = list_->selectedItems(); // in the order they were chosen
    if (rows.isEmpty()) {
        ask::info(this, rules::TITLE_NOTICE, rules::PICK_TO_KEEP);
        return;
    }
    std::vector<core::library::KeepPair> pairs;
    try {
        for (QTreeWidgetItem* row : rows) {
            if (const DocEntry* e = entry_of(row)) {
                // A zip member is kept from its viewing copy.
                pairs.push_back({e->zip.isEmpty() ? e->path : docbox::open_path(e->zip, *e), rules::doc_title(*e)});
            }
        }
    } catch (const core::Error& err) {
        ask::error(this, rules::KEEP_TITLE, err.text());
        return;
    }
    _keep_docs(this, app_.catalog(), site_copy_.name, pairs);
}

void DocBox::open_library()
{
    _library_view(app_, this);
}

// ---- Opening --------------------------------------------------------------------------------------

DocBox* _doc_box(App& app, const QString& jump)
{
    const core::Site* site = app.site();
    if (!site) {
        ask::info(&app, rules::TITLE_NOTICE, rules::NO_SITE);
        return nullptr;
    }
    auto* box = new DocBox(app, *site);
    box->show();
    if (!jump.isEmpty()) {
        box->go_to(jump);
    }
    return box;
}

} // namespace ui
