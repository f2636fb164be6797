#include "ui/site/contract_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/base/error.h"
#include "ui/common/ask.h"
#include "ui/common/datepick.h"
#include "ui/common/style.h"
#include "ui/common/widgets.h"

namespace ui {

namespace {

// clang-format off
const QString HINT = QStringLiteral(
    "당초 계약부터 변경 1차·2차… 순서로 넣어두면, 변경 차수를 저장할 때 '도급 변경계약 체결'이 완료 목록에 들어가고\n"
    "하도급 변경 통보·비산먼지·특정공사 변경신고 등 후속 업무가 변경계약일 기준으로 자동 등록됩니다.\n"
    "가장 최근 차수의 준공(완료)일이 준공예정일이 됩니다.");
const QString FOOT            = QStringLiteral("확인을 누른 뒤 현장 정보 창에서 [저장]해야 반영됩니다.");
const QString TITLE_CHECK     = QStringLiteral("입력 확인");
const QString TITLE_NOTICE    = QStringLiteral("안내");
const QString TITLE_DELETE    = QStringLiteral("삭제");

using style::ColumnDef;
const std::array<ColumnDef, 5> COLUMNS = {{
    {"구분",         100, Qt::AlignLeft | Qt::AlignVCenter},
    {"계약일",       110, Qt::AlignCenter},
    {"계약금액(원)", 150, Qt::AlignCenter},
    {"준공(완료)일", 110, Qt::AlignCenter},
    {"사유",         150, Qt::AlignLeft | Qt::AlignVCenter},
}};
// clang-format on

constexpr int TABLE_ROWS = 7;

QPushButton* button(const QString& text, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

} // namespace

ContractDialog::ContractDialog(QWidget* parent,
                               const QString& title,
                               const core::History& history,
                               const QString& default_end)
    : QDialog(parent)
    , working_(core::contracts::sort(history))
    , default_end_(default_end)
{
    setObjectName(QStringLiteral("contract_dialog"));
    setWindowTitle(QStringLiteral("📑 ") + title);
    setModal(true);
    setFont(style::font());

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(14, 14, 14, 14);

    auto* hint = coloured_label(HINT, "#555", this);
    hint->setObjectName(QStringLiteral("hint_label"));
    root->addWidget(hint);

    table_ = new QTreeWidget(this);
    table_->setObjectName(QStringLiteral("entry_table"));
    table_->setRootIsDecorated(false);
    style_list(table_);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setColumnCount(static_cast<int>(COLUMNS.size()));
    QStringList headings;
    for (const ColumnDef& c : COLUMNS) {
        headings << QString::fromUtf8(c.heading);
    }
    table_->setHeaderLabels(headings);
    int total = 0;
    for (int i = 0; i < static_cast<int>(COLUMNS.size()); ++i) {
        table_->setColumnWidth(i, COLUMNS[i].width);
        table_->headerItem()->setTextAlignment(i, COLUMNS[i].align);
        total += COLUMNS[i].width;
    }
    table_->header()->setStretchLastSection(false);
    const int frame = 2 * table_->frameWidth();
    table_->setFixedHeight(table_->header()->sizeHint().height() + TABLE_ROWS * LIST_ROW_HEIGHT + frame);
    table_->setMinimumWidth(total + frame);
    root->addWidget(table_);
    connect(table_, &QTreeWidget::itemSelectionChanged, this, &ContractDialog::on_selection);

    auto* edit = new QGridLayout;
    edit->setHorizontalSpacing(6);
    edit->addWidget(coloured_label(QStringLiteral("계약일"), "#666", this), 0, 1);
    edit->addWidget(coloured_label(QStringLiteral("계약금액(원)"), "#666", this), 0, 2);
    edit->addWidget(coloured_label(QStringLiteral("준공(완료)일"), "#666", this), 0, 3);
    edit->addWidget(coloured_label(QStringLiteral("사유"), "#666", this), 0, 4);
    editing_label_ = new QLabel(this);
    editing_label_->setObjectName(QStringLiteral("editing_label"));
    editing_label_->setFont(style::font_b());
    editing_label_->setFixedWidth(char_width(editing_label_->font(), 9));
    edit->addWidget(editing_label_, 1, 0);
    date_ = date_field(this, {}, 11, style::font(), QStringLiteral("계약일"));
    date_->setObjectName(QStringLiteral("contract_date_field"));
    edit->addWidget(date_, 1, 1);
    amount_ = new QLineEdit(this);
    amount_->setObjectName(QStringLiteral("amount_edit"));
    amount_->setFixedWidth(char_width(amount_->font(), 16) + 10);
    edit->addWidget(amount_, 1, 2);
    end_ = date_field(this, {}, 11, style::font(), QStringLiteral("준공(완료)일"));
    end_->setObjectName(QStringLiteral("end_date_field"));
    edit->addWidget(end_, 1, 3);
    reason_ = new QComboBox(this);
    reason_->setObjectName(QStringLiteral("reason_combo"));
    reason_->setEditable(true);
    reason_->setInsertPolicy(QComboBox::NoInsert);
    for (const QString& r : core::contracts::REASONS()) {
        reason_->addItem(r);
    }
    reason_->setFixedWidth(char_width(reason_->font(), 14) + 30);
    edit->addWidget(reason_, 1, 4);
    edit->setColumnStretch(5, 1);
    root->addLayout(edit);

    auto* buttons = new QHBoxLayout;
    QPushButton* put_button = button(QStringLiteral("이 줄 넣기/고치기"), "put_button", this);
    QPushButton* next_button = button(QStringLiteral("+ 다음 변경계약"), "next_button", this);
    QPushButton* remove_button = button(QStringLiteral("마지막 줄 삭제"), "remove_button", this);
    QPushButton* ok_button = button(QStringLiteral("확인"), "ok_button", this);
    QPushButton* cancel_button = button(QStringLiteral("취소"), "cancel_button", this);
    buttons->addWidget(put_button);
    buttons->addWidget(next_button);
    buttons->addWidget(remove_button);
    buttons->addStretch(1);
    buttons->addWidget(ok_button);
    buttons->addWidget(cancel_button);
    root->addLayout(buttons);
    connect(put_button, &QPushButton::clicked, this, &ContractDialog::put);
    connect(next_button, &QPushButton::clicked, this, &ContractDialog::prepare_new);
    connect(remove_button, &QPushButton::clicked, this, &ContractDialog::remove_last);
    connect(ok_button, &QPushButton::clicked, this, &ContractDialog::confirm);
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);

    auto* foot = coloured_label(FOOT, "#888", this);
    foot->setObjectName(QStringLiteral("foot_label"));
    root->addWidget(foot);

    if (working_.empty()) {
        redraw(std::nullopt);
        prepare_new();
    } else {
        redraw(working_.back().no);
    }
}

void ContractDialog::redraw(std::optional<int> select_no)
{
    const QSignalBlocker block(table_);
    table_->clear();
    QTreeWidgetItem* selected = nullptr;
    for (const core::ContractEntry& e : core::contracts::sort(working_)) {
        auto* item = new QTreeWidgetItem(table_);
        item->setText(0, core::contracts::row_label(e));
        item->setText(1, e.date);
        item->setText(2, e.amount);
        item->setText(3, e.end);
        item->setText(4, e.reason);
        for (int i = 0; i < static_cast<int>(COLUMNS.size()); ++i) {
            item->setTextAlignment(i, COLUMNS[i].align);
        }
        item->setData(0, Qt::UserRole, e.no);
        if (select_no && e.no == *select_no) {
            selected = item;
        }
    }
    if (selected != nullptr) {
        table_->setCurrentItem(selected);
        selected->setSelected(true);
        table_->scrollToItem(selected);
    } else {
        table_->clearSelection();
    }
    if (select_no) {
        for (const core::ContractEntry& e : working_) {
            if (e.no == *select_no) {
                load(e);
                break;
            }
        }
    }
}

void ContractDialog::load(const core::ContractEntry& e)
{
    editing_ = e.no;
    const core::contracts::EditLine line = core::contracts::line_of(e);
    editing_label_->setText(core::contracts::label(e.no));
    date_->set_text(line.date);
    amount_->setText(line.amount);
    end_->set_text(line.end);
    reason_->setCurrentText(line.reason);
}

void ContractDialog::on_selection()
{
    const QList<QTreeWidgetItem*> items = table_->selectedItems();
    if (items.isEmpty()) {
        return;
    }
    const int no = items.first()->data(0, Qt::UserRole).toInt();
    for (const core::ContractEntry& e : working_) {
        if (e.no == no) {
            load(e);
            return;
        }
    }
}

void ContractDialog::prepare_new()
{
    const int no = core::contracts::next_no(working_);
    {
        const QSignalBlocker block(table_);
        table_->clearSelection();
        table_->setCurrentItem(nullptr);
    }
    editing_ = no;
    const core::contracts::EditLine line = core::contracts::new_line(no, default_end_);
    editing_label_->setText(core::contracts::label(no));
    date_->set_text(line.date);
    amount_->setText(line.amount);
    end_->set_text(line.end);
    reason_->setCurrentText(line.reason);
}

bool ContractDialog::put()
{
    if (!editing_) {
        return false;
    }
    const core::contracts::EditLine line{date_->text(), amount_->text(), end_->text(), reason_->currentText()};
    try {
        core::contracts::put_entry(working_, *editing_, line);
    } catch (const core::Error& e) {
        ask::error(this, TITLE_CHECK, e.text());
        return false;
    }
    redraw(*editing_);
    return true;
}

void ContractDialog::remove_last()
{
    const QList<QTreeWidgetItem*> items = table_->selectedItems();
    if (items.isEmpty()) {
        return;
    }
    const int no = items.first()->data(0, Qt::UserRole).toInt();
    if (!core::contracts::is_last(working_, no)) {
        ask::info(this, TITLE_NOTICE, core::contracts::MSG_DELETE_LAST_ONLY);
        return;
    }
    for (const core::ContractEntry& e : working_) {
        if (e.no == no && e.is_registered()) {
            if (!ask::yes_no(this, TITLE_DELETE, core::contracts::MSG_DELETE_REGISTERED)) {
                return;
            }
            break;
        }
    }
    core::contracts::remove_entry(working_, no);
    redraw(std::nullopt);
    prepare_new();
}

void ContractDialog::confirm()
{
    // A new line typed but not yet put is taken over; if it is refused, the dialog stays open
    // with the line as typed, so nothing the user entered is lost.
    if (!date_->text().trimmed().isEmpty() && editing_ && !core::contracts::has_entry(working_, *editing_)) {
        if (!put()) {
            return;
        }
    }
    result_ = core::contracts::sort(working_);
    accept();
}

std::optional<core::History>
_contract_history(QWidget* parent, const QString& title, const core::History& history, const QString& default_end)
{
    ContractDialog dialog(parent, title, history, default_end);
    dialog.exec();
    return dialog.result();
}

} // namespace ui
