/*
 * Shows the kept documents as a list and turns each button into calls on core::library, where the
 * data lives; the window holds only a copy of what it last read. redraw() loads the library and
 * rebuilds both the list and rows_, the map from list row to item. selected() goes back through
 * that map, and the slots that work on chosen documents start from its result. A slot that has
 * changed the library ends with redraw(), because the copies are stale by then. Keeping runs
 * through the free function _keep_docs(), and _library_view() reuses a window already open over
 * the same parent for the same site name.
 */
#include "ui/documents/library_window.h"

#include <algorithm>

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/base/error.h"
#include "core/platform/shell.h"
#include "core/site/store.h"
#include "ui/common/ask.h"
#include "ui/common/clock.h"
#include "ui/common/style.h"
#include "ui/common/widgets.h"
#include "ui/main/app.h"

namespace ui {

namespace library = core::library;

namespace {

const QString KEEP_TITLE = QStringLiteral("내 자료함");
const QString INFO_TITLE = QStringLiteral("안내");
const QString OPEN_TITLE = QStringLiteral("열기");
const QString WINDOW_TITLE = QStringLiteral("⭐ 내 자료함 — 현장에서 만든·받은 문서 보관");
const QString NOTE = QStringLiteral("이 PC에 영구 보관 — 공유폴더가 없어지거나 현장이 끝나도 남고, 업데이트·재설치해도 "
                                    "유지되며 현장 내보내기에 함께 들어갑니다.");
const QString SHARE_MARK = QStringLiteral("✔ 공유 후보");
const QString SHARE_QUESTION
    = QStringLiteral("고른 자료를 '공유 후보'로 표시합니다.\n\n공유 후보는 개발자가 이름·회사·연락처·지명 등을 지운 "
                     "익명화 사본을 만들어 확인한 뒤에만 홈페이지 '공유 자료'로 올라갑니다(원본은 올라가지 않음)."
                     "\n\n회사에서 작성한 문서는 회사의 업무상저작물일 수 있어 회사 동의가 필요합니다(저작권법 "
                     "제9조). 동의를 받은 자료만 표시해주세요. 표시할까요?");
constexpr int WIDTH = 1000;
constexpr int HEIGHT = 560;
// Limits how many documents one press opens: with 8 rows selected, the first 5 in the order of
// selected() are opened and the other 3 are left alone.
constexpr int OPEN_AT_ONCE = 5;

using style::ColumnDef;

// clang-format off
const ColumnDef COLUMNS[] = {
    {"제목",      430, Qt::AlignLeft | Qt::AlignVCenter},
    {"현장",      150, Qt::AlignLeft | Qt::AlignVCenter},
    {"업무",      190, Qt::AlignLeft | Qt::AlignVCenter},
    {"보관일",     90, Qt::AlignCenter},
    {"공유 후보",  80, Qt::AlignCenter},
};
// clang-format on

QString delete_question(qsizetype n)
{
    return QStringLiteral("고른 %1건을 내 자료함에서 지울까요?\n(원래 위치의 원본 파일은 그대로입니다)").arg(n);
}

} // namespace

// ---- Keeping ------------------------------------------------------------------------------------

library::KeepResult _keep_docs(QWidget* parent,
                               const core::Catalog& catalog,
                               const QString& site_name,
                               const std::vector<library::KeepPair>& pairs)
{
    const library::KeepResult r = library::keep_docs(site_name, pairs, catalog, clock::today());
    if (r.error) {
        // Exactly one of the two boxes appears. The result goes back in both cases, so a caller
        // can still look at the error after it was shown.
        ask::error(parent, KEEP_TITLE, *r.error);
    } else {
        ask::info(parent, KEEP_TITLE, library::keep_summary(r.added, r.same));
    }
    return r;
}

library::KeepResult _keep_docs(QWidget* parent,
                               const core::Catalog& catalog,
                               const core::Site* site,
                               const std::vector<library::KeepPair>& pairs)
{
    return _keep_docs(parent, catalog, site ? site->name : library::COMMON_SITE, pairs);
}

// ---- The window ---------------------------------------------------------------------------------

LibraryWindow::LibraryWindow(QWidget* parent, const core::Catalog& catalog, QString site_name)
    : QWidget(parent, Qt::Window)
    , catalog_(catalog)
    , site_name_(site_name.isEmpty() ? library::COMMON_SITE : std::move(site_name))
{
    setObjectName(QStringLiteral("library_window"));
    // The window deletes itself when closed, so it must be created with new, and a pointer to it
    // is good only until then.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(WINDOW_TITLE);
    setFont(style::font());
    resize_within_screen(this, WIDTH, HEIGHT);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(12, 10, 12, 4);
    QLabel* note = coloured_label(NOTE, "#555", this);
    note->setObjectName(QStringLiteral("note_label"));
    note->setToolTip(NOTE);
    top->addWidget(note, 1);
    root->addLayout(top);

    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(12, 0, 12, 0);
    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("library_list"));
    style_list(list_);
    // COLUMNS must keep the order and length of enum Column: widths and alignments are set by
    // index here, while redraw() writes texts by enum value. ShareColumn is 4, for instance, and
    // takes its width of 80 from the fifth entry.
    list_->setColumnCount(int(std::size(COLUMNS)));
    QStringList headings;
    for (const ColumnDef& c : COLUMNS) {
        headings << QString::fromUtf8(c.heading);
    }
    list_->setHeaderLabels(headings);
    for (int c = 0; c < int(std::size(COLUMNS)); ++c) {
        list_->setColumnWidth(c, COLUMNS[c].width);
        list_->headerItem()->setTextAlignment(c, COLUMNS[c].align);
    }
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A double click is connected below to opening the documents, so it must not expand rows as
    // well.
    list_->setExpandsOnDoubleClick(false);
    middle->addWidget(list_);
    root->addLayout(middle, 1);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 8, 12, 8);
    bar->setSpacing(0);
    QPushButton* open = add_button(QStringLiteral("📄 열기"), "open_button");
    QPushButton* keep = add_button(QStringLiteral("+ 파일 보관"), "keep_button");
    QPushButton* task = add_button(QStringLiteral("🏷 업무 지정"), "task_button");
    QPushButton* share = add_button(QStringLiteral("🌐 공유 후보 표시/해제"), "share_button");
    QPushButton* remove = add_button(QStringLiteral("삭제"), "delete_button");
    QPushButton* folder = add_button(QStringLiteral("📂 보관 폴더 열기"), "folder_button");
    QPushButton* close = add_button(QStringLiteral("닫기"), "close_button");
    bar->addWidget(open);
    bar->addSpacing(6);
    bar->addWidget(keep);
    bar->addSpacing(6);
    bar->addWidget(task);
    bar->addSpacing(6);
    bar->addWidget(share);
    bar->addSpacing(6);
    bar->addWidget(remove);
    bar->addSpacing(6);
    bar->addWidget(folder);
    bar->addStretch(1);
    bar->addWidget(close);
    root->addLayout(bar);

    connect(open, &QPushButton::clicked, this, &LibraryWindow::_open_selected);
    // The slot takes no arguments, so the clicked row is not passed on and the whole selection is
    // opened. A plain double click has already made that row the only selected one.
    connect(list_, &QTreeWidget::itemDoubleClicked, this, &LibraryWindow::_open_selected);
    connect(keep, &QPushButton::clicked, this, &LibraryWindow::_keep_files);
    connect(task, &QPushButton::clicked, this, &LibraryWindow::_assign_task);
    connect(share, &QPushButton::clicked, this, &LibraryWindow::_toggle_share);
    connect(remove, &QPushButton::clicked, this, &LibraryWindow::_delete_selected);
    connect(folder, &QPushButton::clicked, this, &LibraryWindow::_open_folder);
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    // Comes last because redraw() needs list_ with its columns in place. On this first call the
    // list and rows_ are both empty, so no selection is carried over.
    redraw();
}

QPushButton* LibraryWindow::add_button(const QString& text, const char* name)
{
    // The window is the button's parent from the start and frees it; the caller only has to place
    // it in a layout and connect it.
    auto* b = new QPushButton(text, this);
    b->setObjectName(QLatin1String(name));
    b->setFont(style::font());
    b->setAutoDefault(false);
    return b;
}

void LibraryWindow::redraw()
{
    // The selection is remembered by id, since the row objects do not survive the refill. It has
    // to be read before the clearing below, because selected() needs both the list and rows_.
    QSet<QString> was_selected;
    for (const library::LibraryItem& it : selected()) {
        was_selected.insert(it.id);
    }
    const core::CatalogIndex cat = core::by_id(catalog_);
    // clear() deletes the row objects, which leaves the keys of rows_ dangling. The two are
    // therefore emptied together, before new rows are created, which could get the same addresses.
    list_->clear();
    rows_.clear();
    QList<QTreeWidgetItem*> rows;
    for (const library::LibraryItem& it : library::view_order(library::load())) {
        auto* row = new QTreeWidgetItem;
        row->setText(TitleColumn, it.title);
        row->setText(SiteColumn, it.site);
        row->setText(TasksColumn, library::tasks_text(it.tasks, cat));
        row->setText(AddedColumn, it.added);
        row->setText(ShareColumn, it.share ? SHARE_MARK : QString());
        for (int c = 0; c < int(std::size(COLUMNS)); ++c) {
            row->setTextAlignment(c, COLUMNS[c].align);
            // A long title or duty list is cut off at the column's edge.
            row->setToolTip(c, row->text(c));
        }
        // Replaces the tooltip the loop has just set for this column, so it must stay after the
        // loop: the title on the first line, the file's path on the second.
        row->setToolTip(TitleColumn, it.title + u'\n' + QDir::toNativeSeparators(library::path_of(it)));
        rows_.insert(row, it);
        rows << row;
    }
    // Rows must be in the list before they are selected: selection belongs to the view, and
    // setSelected() has no effect on a row outside one. An id that is no longer in the library
    // simply finds no row; if A and B were selected and B was removed, only A is selected again.
    list_->addTopLevelItems(rows);
    for (QTreeWidgetItem* row : rows) {
        if (was_selected.contains(rows_.value(row).id)) {
            row->setSelected(true);
        }
    }
}

library::Items LibraryWindow::selected() const
{
    // Returns copies, not references into rows_, so the slots can go on using them while a dialog
    // is open and after a redraw() has emptied the map.
    library::Items out;
    for (QTreeWidgetItem* row : list_->selectedItems()) {
        if (const auto it = rows_.constFind(row); it != rows_.constEnd()) {
            out.push_back(it.value());
        }
    }
    return out;
}

void LibraryWindow::_open_selected()
{
    library::Items items = selected();
    // Only the excess is cut off. An empty selection passes through and opens nothing, without a
    // message.
    if (items.size() > size_t(OPEN_AT_ONCE)) {
        items.resize(OPEN_AT_ONCE);
    }
    for (const library::LibraryItem& it : items) {
        const core::platform::Opened opened = core::platform::open_path(library::path_of(it));
        if (!opened.ok()) {
            // A failure is reported for its own document and the loop goes on with the next one.
            ask::error(this, OPEN_TITLE, opened.error);
        }
    }
}

void LibraryWindow::_keep_files()
{
    const QStringList files = ask::open_files(this, QStringLiteral("내 자료함에 보관할 파일 (여러 개 가능)"));
    if (files.isEmpty()) {
        return;
    }
    std::vector<library::KeepPair> pairs;
    for (const QString& f : files) {
        // The title is the file name up to its last dot: "plan.v2.pdf" is kept as "plan.v2".
        pairs.push_back({f, QFileInfo(f).completeBaseName()});
    }
    // The result can be ignored, as _keep_docs() has already told the user. The redraw follows
    // even after an error, because files kept before the failure stay in the library.
    _keep_docs(this, catalog_, site_name_, pairs);
    redraw();
}

void LibraryWindow::_assign_task()
{
    const library::Items items = selected();
    if (items.empty()) {
        ask::info(this, INFO_TITLE, QStringLiteral("업무를 지정할 자료를 먼저 골라주세요."));
        return;
    }
    // Only the first selected item decides the preset. value(0) gives an empty string when that
    // item has no duties, where indexing would be out of range.
    TaskDialog dialog(this, catalog_, items.front().tasks.value(0));
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    try {
        // The ids as stored now: a keep from the document box may have added some since the
        // rows were drawn, and ids are only ever added here.
        QHash<QString, QStringList> stored;
        for (const library::LibraryItem& it : library::load()) {
            // Merges rather than assigns, so if an id came up twice in the library, the duties of
            // both entries would count.
            stored[it.id] = library::union_ids(stored.value(it.id), it.tasks);
        }
        for (const library::LibraryItem& it : items) {
            // Falls back to the duties as drawn when the id is no longer stored. Example: the row
            // was drawn with A, the library now has A and B, and C is chosen; update() gets A, B
            // and C, whereas starting from the row would leave out B.
            const QStringList now = stored.value(it.id, it.tasks);
            library::update(it.id, {.title = {}, .tasks = library::union_ids(now, {dialog.task_id()}), .share = {}});
        }
    } catch (const core::Error& e) {
        ask::error(this, KEEP_TITLE, e.text());
    }
    // Runs after an error too: the loop stops at the first failure, but the items before it have
    // already been updated and must be shown so.
    redraw();
}

void LibraryWindow::_toggle_share()
{
    const library::Items items = selected();
    // Has to precede all_of(), which is true for an empty range.
    if (items.empty()) {
        return;
    }
    // A mixed selection is marked as a whole, and the marks are cleared only when every selected
    // item has one. With 2 of 3 marked, the question is asked and all 3 get the mark; the next
    // press finds all marked and clears them without asking.
    const bool all_marked
        = std::all_of(items.begin(), items.end(), [](const library::LibraryItem& it) { return it.share; });
    if (!all_marked && !ask::yes_no(this, QStringLiteral("공유 후보"), SHARE_QUESTION)) {
        return;
    }
    try {
        for (const library::LibraryItem& it : items) {
            library::update(it.id, {.title = {}, .tasks = {}, .share = !all_marked});
        }
    } catch (const core::Error& e) {
        ask::error(this, KEEP_TITLE, e.text());
    }
    redraw();
}

void LibraryWindow::_delete_selected()
{
    const library::Items items = selected();
    // The empty test comes first, so the question is never asked about 0 documents.
    if (items.empty() || !ask::yes_no(this, QStringLiteral("삭제"), delete_question(qsizetype(items.size())))) {
        return;
    }
    try {
        for (const library::LibraryItem& it : items) {
            // The first failure ends the loop. Documents removed before it stay removed, and the
            // redraw below shows what is left.
            library::remove(it.id);
        }
    } catch (const core::Error& e) {
        ask::error(this, KEEP_TITLE, e.text());
    }
    redraw();
}

void LibraryWindow::_open_folder()
{
    const QString dir = library::lib_dir();
    // Creates the folder with any missing parents, and changes nothing if it is there, so that
    // there is a folder to open even if it did not exist yet.
    QDir().mkpath(dir);
    const core::platform::Opened opened = core::platform::open_path(dir);
    if (!opened.ok()) {
        ask::error(this, OPEN_TITLE, opened.error);
    }
}

// ---- The duty dialog ----------------------------------------------------------------------------

TaskDialog::TaskDialog(QWidget* parent, const core::Catalog& catalog, const QString& preset)
    : QDialog(parent)
    , catalog_(catalog)
{
    setObjectName(QStringLiteral("task_dialog"));
    setWindowTitle(QStringLiteral("업무 지정"));
    setModal(true);
    setFont(style::font());

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(10, 10, 10, 10);
    root->setSpacing(0);
    auto* label = new QLabel(QStringLiteral("이 자료를 어느 업무의 서식 창에 함께 보여줄까요?"), this);
    root->addWidget(label);
    root->addSpacing(10);

    combo_ = new QComboBox(this);
    combo_->setObjectName(QStringLiteral("task_combo"));
    combo_->setFont(style::font());
    combo_->setEditable(true);
    // The box is editable for typing, but typed text must not become an entry: the list stays
    // exactly the catalogue.
    combo_->setInsertPolicy(QComboBox::NoInsert);
    int preset_index = -1;
    for (const core::TaskDef& t : catalog_) {
        if (t.id == preset) {
            // The count before adding is the index the entry is about to get: for the third duty
            // it is 2.
            preset_index = combo_->count();
        }
        combo_->addItem(library::task_choice(t));
    }
    combo_->setMinimumContentsLength(80);
    combo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo_->setFixedWidth(char_width(combo_->font(), 80));
    // Set in every case, because Qt makes the first entry added to an empty box the current one.
    // Without this, a missing preset would show the catalogue's first duty as if it had been
    // chosen.
    combo_->setCurrentIndex(preset_index);
    if (preset_index < 0) {
        combo_->setEditText(QString());
    }
    root->addWidget(combo_);
    root->addSpacing(10);

    auto* bar = new QHBoxLayout;
    bar->addStretch(1);
    auto* assign = new QPushButton(QStringLiteral("지정"), this);
    assign->setObjectName(QStringLiteral("assign_button"));
    assign->setFont(style::font());
    // Keeps Enter, pressed while typing in the box, from triggering this button.
    assign->setAutoDefault(false);
    bar->addWidget(assign);
    root->addLayout(bar);
    connect(assign, &QPushButton::clicked, this, &TaskDialog::_assign);
}

void TaskDialog::_assign()
{
    // The text is matched against the catalogue whether it was picked or typed. Without a match
    // the dialog stays open with the text as it was.
    const std::optional<QString> id = library::typed_task_id(combo_->currentText(), core::by_id(catalog_));
    if (!id) {
        ask::info(this, INFO_TITLE, QStringLiteral("목록에서 업무를 골라주세요."));
        return;
    }
    // Stored before accept(), since the caller reads task_id() once exec() returns. After a cancel
    // it is still empty, so the result of exec() must be checked first.
    task_id_ = *id;
    accept();
}

// ---- Opening ------------------------------------------------------------------------------------

LibraryWindow* _library_view(QWidget* parent, const core::Catalog& catalog, const core::Site* site)
{
    const QString name = site ? site->name : library::COMMON_SITE;
    // `parent` must not be null here. Only its direct children are searched, so a window open over
    // another parent is not found and a second one is created.
    for (LibraryWindow* open : parent->findChildren<LibraryWindow*>(Qt::FindDirectChildrenOnly)) {
        // Maps an empty name as the constructor does. Otherwise a site without a name would never
        // match its open window and would get a new one each time.
        if (open->site_name() == (name.isEmpty() ? library::COMMON_SITE : name)) {
            // The library may have changed since this window was last drawn.
            open->redraw();
            open->show();
            open->raise();
            open->activateWindow();
            return open;
        }
    }
    auto* window = new LibraryWindow(parent, catalog, name);
    window->show();
    return window;
}

LibraryWindow* _library_view(App& app, QWidget* parent)
{
    // Without a parent the main window is used, so repeated calls for the same site find the same
    // window.
    return _library_view(parent ? parent : &app, app.catalog(), app.site());
}

} // namespace ui
