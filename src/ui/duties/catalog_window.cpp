#include "ui/duties/catalog_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/catalog/forms.h"
#include "ui/common/ask.h"
#include "ui/common/style.h"
#include "ui/common/widgets.h"
#include "ui/duties/basis_window.h"
#include "ui/duties/form_picker.h"
#include "ui/main/app.h"

namespace ui {

namespace {

const QString TITLE = QStringLiteral("전체 업무 목록 (업무수행지침 등 근거)");
const QString NOTE = QStringLiteral(
    "파란 글씨 업무를 더블클릭하면 그 업무의 서식이 바로 열립니다 — 공무양식(엑셀)·법정서식(별지, 한글)·예시 문서 중 "
    "들어 있는 것이 목록으로 나옵니다. 서식도 예시도 없는 업무는 근거 원문이 열립니다.\n"
    "공무양식은 첫 시트 '기본정보'에 공사명·도급사 등을 한 번만 입력하면 모든 서식에 자동으로 채워집니다.");

struct ColumnSpec
{
    const char* heading;
    int width;
};
// clang-format off
constexpr ColumnSpec COLUMNS[] = {
    {"업무", 430},
    {"서식", 250},
    {"유형", 80},
    {"기한", 190},
    {"담당", 60},
    {"근거", 170},
};
// clang-format on

} // namespace

CatalogWindow::CatalogWindow(App& app)
    : QWidget(&app, Qt::Window)
    , app_(app)
{
    setObjectName(QStringLiteral("catalog_window"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(TITLE);
    resize_within_screen(this, WIDTH, HEIGHT);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 10, 12, 0);
    bar->setSpacing(6);
    form_button_ = new QPushButton(QStringLiteral("📄 서식 열기"), this);
    form_button_->setObjectName(QStringLiteral("form_button"));
    basis_button_ = new QPushButton(QStringLiteral("📜 근거 원문"), this);
    basis_button_->setObjectName(QStringLiteral("basis_button"));
    for (QPushButton* b : {form_button_, basis_button_}) {
        b->setFont(style::font());
        bar->addWidget(b);
    }
    bar->addStretch(1);
    root->addLayout(bar);

    auto* list = new QVBoxLayout;
    list->setContentsMargins(12, 8, 12, 0);
    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("catalog_tree"));
    style_list(tree_);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tree_->setExpandsOnDoubleClick(true);
    QStringList headings;
    for (const ColumnSpec& c : COLUMNS) {
        headings << QString::fromUtf8(c.heading);
    }
    tree_->setHeaderLabels(headings);
    for (int i = 0; i < int(std::size(COLUMNS)); ++i) {
        tree_->setColumnWidth(i, COLUMNS[i].width);
    }
    list->addWidget(tree_);
    root->addLayout(list, 1);

    auto* note = new QLabel(NOTE, this);
    note->setObjectName(QStringLiteral("catalog_note"));
    note->setFont(style::font());
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    note->setStyleSheet(QStringLiteral("color: #666;"));
    note->setContentsMargins(12, 6, 12, 10);
    root->addWidget(note);

    connect(form_button_, &QPushButton::clicked, this, &CatalogWindow::_open_forms);
    connect(basis_button_, &QPushButton::clicked, this, &CatalogWindow::_open_basis);
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) { _on_double(item); });

    _fill();
}

void CatalogWindow::_fill()
{
    QHash<QString, QTreeWidgetItem*> groups;
    const QColor blue(QString::fromLatin1(FORMS_COLOR));
    for (const core::TaskDef& t : app_.catalog()) {
        QTreeWidgetItem*& group = groups[t.kind];
        if (!group) {
            group = new QTreeWidgetItem(tree_, QStringList{t.kind});
            group->setFont(0, style::font_b());
            group->setExpanded(true);
        }
        const core::forms::FormsSummary forms = core::forms::forms_summary(t);
        auto* row = new QTreeWidgetItem(group, QStringList{t.title, forms.text, t.kind, t.due_label, t.owner, t.basis});
        for (int c = 0; c < int(std::size(COLUMNS)); ++c) {
            // Titles, deadlines and bases are often wider than their columns.
            row->setToolTip(c, row->text(c));
            if (forms.has_forms) {
                row->setForeground(c, blue);
            }
        }
        tasks_.insert(row, &t);
        has_forms_.insert(&t, forms.has_forms);
    }
}

void CatalogWindow::_open_forms()
{
    const core::TaskDef* task = task_of(tree_->currentItem());
    if (!task) {
        ask::info(this, QStringLiteral("안내"), QStringLiteral("업무를 먼저 선택해주세요."));
        return;
    }
    _open_form(app_, task, this);
}

void CatalogWindow::_open_basis()
{
    if (const core::TaskDef* task = task_of(tree_->currentItem())) {
        _show_basis(app_, *task);
    }
}

void CatalogWindow::_on_double(QTreeWidgetItem* item)
{
    const core::TaskDef* task = task_of(item);
    if (!task) {
        return; // a group row: the tree's own expand and collapse
    }
    if (has_forms_.value(task)) {
        _open_form(app_, task, this);
    } else {
        _show_basis(app_, *task);
    }
}

CatalogWindow* _catalog_view(App& app)
{
    auto* w = new CatalogWindow(app);
    w->show();
    return w;
}

} // namespace ui
