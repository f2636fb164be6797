#include "ui/duties/duty_dialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/calendar/dates.h"
#include "core/base/error.h"
#include "core/duties/duties.h"
#include "ui/main/app.h"
#include "ui/common/ask.h"
#include "ui/common/clock.h"
#include "ui/common/datepick.h"
#include "ui/common/saving.h"
#include "ui/common/style.h"
#include "ui/common/widgets.h"

namespace ui {

namespace duties {

QString registered_message(const std::vector<const core::TaskDef*>& duties, const QDate& base)
{
    QString text;
    for (std::size_t i = 0; i < duties.size(); ++i) {
        const core::TaskDef& t = *duties[i];
        const QString line
            = QStringLiteral("%1\n기한: %2 (%3)").arg(t.title, core::duties::due_text(t, base), t.due_label);
        text += i == 0 ? QStringLiteral("등록했습니다.\n") + line : QStringLiteral("\n\n함께 등록: ") + line;
    }
    return text;
}

QString next_question(const core::TaskDef& next)
{
    return QStringLiteral("이어서 '%1'을(를) 관리할까요?\n(기준: %2, 기한 %3)")
        .arg(next.title, next.base_label, next.due_label);
}

QString base_prompt(const core::TaskDef& task)
{
    return QStringLiteral("%1\n\n'%2'을(를) 입력하세요.").arg(task.title, task.base_label);
}

} // namespace duties

// ---- The date dialog ---------------------------------------------------------------------

AskDateDialog::AskDateDialog(QWidget* parent,
                             const QString& title,
                             const QString& label,
                             const QDate& default_date,
                             const std::optional<QString>& memo_label,
                             const QString& default_memo)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ask_date_dialog"));
    setWindowTitle(title);
    setModal(true);
    setFont(style::font());

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 16, 16, 16);
    root->setSizeConstraint(QLayout::SetFixedSize); // not resizable

    auto* text = new QLabel(label, this);
    text->setObjectName(QStringLiteral("ask_label"));
    text->setWordWrap(true);
    text->setMaximumWidth(420);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    root->addWidget(text);

    auto* date_row = new QHBoxLayout;
    date_ = ui::date_field(this, core::dates::iso(default_date), 14, style::font(), title);
    auto* today = new QPushButton(QStringLiteral("오늘"), this);
    today->setObjectName(QStringLiteral("today_button"));
    today->setAutoDefault(false);
    date_row->addWidget(date_);
    date_row->addWidget(today);
    date_row->addWidget(coloured_label(QStringLiteral("예: 2026-09-28"), "#888", this));
    date_row->addStretch(1);
    root->addLayout(date_row);
    connect(today, &QPushButton::clicked, this, [this] { date_->set_text(clock::today().toString(Qt::ISODate)); });

    if (memo_label) {
        root->addWidget(new QLabel(*memo_label, this));
        memo_ = new QLineEdit(default_memo, this);
        memo_->setObjectName(QStringLiteral("memo_edit"));
        memo_->setMinimumWidth(char_width(memo_->font(), 48));
        root->addWidget(memo_);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("확인"), this);
    ok->setObjectName(QStringLiteral("ok_button"));
    ok->setDefault(true); // Enter acts as 확인
    auto* cancel = new QPushButton(QStringLiteral("취소"), this);
    cancel->setObjectName(QStringLiteral("cancel_button"));
    cancel->setAutoDefault(false);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    root->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &AskDateDialog::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A failed 확인 followed by 취소 must still give nothing.
    connect(this, &QDialog::rejected, this, [this] { answer_.reset(); });

    date_->edit()->setFocus();
    date_->edit()->selectAll();
}

void AskDateDialog::confirm()
{
    const QString text = date_->text();
    std::optional<QDate> date;
    try {
        date = core::dates::parse_date(text);
    } catch (const core::Error& e) {
        ask::error(this, duties::DATE_ERROR_TITLE, e.text());
        return;
    }
    if (!date) {
        ask::error(this, duties::DATE_ERROR_TITLE, duties::DATE_EMPTY);
        return;
    }
    answer_ = DateAnswer{*date, memo_ ? memo_->text().trimmed() : QString()};
    accept();
}

std::optional<DateAnswer> _ask_date(QWidget* parent,
                                    const QString& title,
                                    const QString& label,
                                    const QDate& default_date,
                                    const std::optional<QString>& memo_label,
                                    const QString& default_memo)
{
    AskDateDialog dialog(parent, title, label, default_date, memo_label, default_memo);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.answer();
}

// ---- The work picker ---------------------------------------------------------------------

WorkPicker::WorkPicker(QWidget* parent, std::vector<core::planner::PlanWork> works, const QString& guess_from)
    : QWidget(parent)
    , works_(std::move(works))
{
    setObjectName(QStringLiteral("work_picker"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new QLabel(QStringLiteral("어느 공사 건?"), this));
    combo_ = new QComboBox(this);
    combo_->setObjectName(QStringLiteral("work_combo"));
    combo_->setEditable(false);
    combo_->setMinimumContentsLength(24);
    combo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    for (const core::planner::PlanWork& w : works_) {
        combo_->addItem(w.name);
    }
    combo_->addItem(duties::COMMON_WORK);
    const QString guess = core::duties::guess_work(works_, guess_from);
    combo_->setCurrentIndex(guess.isEmpty() ? -1 : combo_->findText(guess));
    row->addWidget(combo_);
    row->addStretch(1);
}

std::optional<QString> WorkPicker::chosen() const
{
    const std::optional<QString> choice
        = combo_->currentIndex() < 0 ? std::nullopt : std::optional<QString>(combo_->currentText());
    return core::duties::work_of_choice(works_, choice);
}

WorkPick _work_picker(QWidget* parent, const core::Site& site, const QString& guess_from)
{
    if (!core::planner::is_multi_work(site)) {
        return {nullptr, [] { return std::optional<QString>(QString()); }};
    }
    auto* picker = new WorkPicker(parent, core::planner::works(site), guess_from);
    // The reader outlives nothing it does not own: the picker is a child of the caller's window.
    return {picker, [picker] { return picker->chosen(); }};
}

// ---- The registration window -------------------------------------------------------------

namespace {

constexpr int TASK_ROLE = Qt::UserRole + 1;

} // namespace

EventDialog::EventDialog(QWidget* parent, const core::Catalog& catalog, const core::Site& site)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("event_dialog"));
    setWindowTitle(duties::EVENT_TITLE);
    setModal(true);
    setFont(style::font());
    resize_within_screen(this, 900, 560);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("duty_tree"));
    tree_->setHeaderLabels({QStringLiteral("업무"), QStringLiteral("기준일"), QStringLiteral("기한")});
    style_list(tree_);
    tree_->setColumnWidth(0, 480);
    tree_->setColumnWidth(1, 170);
    tree_->setColumnWidth(2, 190);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Duties are grouped by stage, the groups in the order each stage first occurs.
    QHash<QString, QTreeWidgetItem*> groups;
    for (const core::TaskDef* t : core::duties::event_duties(catalog, site)) {
        QTreeWidgetItem*& group = groups[t->stage];
        if (!group) {
            group = new QTreeWidgetItem(tree_, {t->stage});
            group->setFont(0, style::font_b());
        }
        auto* row = new QTreeWidgetItem(group, {t->title, t->base_label, t->due_label});
        row->setData(0, TASK_ROLE, QVariant::fromValue(static_cast<const void*>(t)));
    }
    tree_->expandAll();
    auto* list_box = new QVBoxLayout;
    list_box->setContentsMargins(12, 12, 12, 6);
    list_box->addWidget(tree_);
    root->addLayout(list_box, 1);

    pick_ = _work_picker(this, site);
    if (pick_.frame) {
        auto* pick_box = new QHBoxLayout;
        pick_box->setContentsMargins(12, 0, 12, 6);
        pick_box->addWidget(pick_.frame);
        root->addLayout(pick_box);
    }

    auto* foot = new QHBoxLayout;
    foot->setContentsMargins(12, 0, 12, 12);
    foot->addWidget(
        coloured_label(QStringLiteral("해당 업무를 더블클릭하거나 선택 후 [등록]을 누르세요."), "#888", this));
    foot->addStretch(1);
    auto* reg = new QPushButton(QStringLiteral("등록"), this);
    reg->setObjectName(QStringLiteral("register_button"));
    reg->setAutoDefault(false);
    auto* close = new QPushButton(QStringLiteral("닫기"), this);
    close->setObjectName(QStringLiteral("close_button"));
    close->setAutoDefault(false);
    foot->addWidget(reg);
    foot->addWidget(close);
    root->addLayout(foot);

    connect(reg, &QPushButton::clicked, this, &EventDialog::register_selected);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this] { register_selected(); });
}

QTreeWidgetItem* EventDialog::row_of(const QString& task_id) const
{
    for (int g = 0; g < tree_->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = tree_->topLevelItem(g);
        for (int i = 0; i < group->childCount(); ++i) {
            const auto* t = static_cast<const core::TaskDef*>(group->child(i)->data(0, TASK_ROLE).value<const void*>());
            if (t && t->id == task_id) {
                return group->child(i);
            }
        }
    }
    return nullptr;
}

void EventDialog::register_selected()
{
    const QList<QTreeWidgetItem*> sel = tree_->selectedItems();
    const core::TaskDef* task = sel.isEmpty()
        ? nullptr
        : static_cast<const core::TaskDef*>(sel.first()->data(0, TASK_ROLE).value<const void*>());
    if (!task) {
        ask::info(this, duties::NOTICE_TITLE, duties::PICK_DUTY);
        return;
    }
    const std::optional<QString> work = pick_.read();
    if (!work) {
        ask::info(this, duties::NOTICE_TITLE, duties::PICK_WORK);
        return;
    }
    const std::optional<DateAnswer> base
        = _ask_date(this, duties::BASE_TITLE, duties::base_prompt(*task), clock::today(), duties::EVENT_MEMO);
    if (!base) {
        return; // back to the list
    }
    const EventChoice choice{task, base->date, base->memo, *work};
    if (commit_ && !commit_(choice)) {
        return; // not written: the list stays as the user left it
    }
    choice_ = choice;
    accept();
}

// ---- Operations of the main window -------------------------------------------------------

void _complete(App& app)
{
    core::Site* site = app.site();
    const std::optional<core::planner::Item> item = app._selected();
    if (!site || !item) {
        const QList<QTreeWidgetItem*> sel = app.tree()->selectedItems();
        const bool done_row = !sel.isEmpty() && app.done_by_row().contains(sel.first());
        ask::info(&app, duties::NOTICE_TITLE, done_row ? duties::ALREADY_DONE : duties::SELECT_FIRST);
        return;
    }
    const std::optional<DateAnswer> done
        = _ask_date(&app, duties::COMPLETE_TITLE, item->title() + QStringLiteral("\n\n처리한 날짜"), clock::today(),
                    duties::COMPLETE_MEMO);
    if (!done) {
        return;
    }
    if (!app._try_save([&] { app.store().mark_done(*site, item->key, done->date, done->memo); })) {
        app.refresh();
        return;
    }
    _offer_next(app, *site, *item, done->date, &app);
    app.refresh();
}

void _offer_next(App& app, core::Site& site, const core::planner::Item& item, const QDate& done, QWidget* parent)
{
    if (!item.task) {
        return;
    }
    const core::TaskDef* next = app.catalog_index().value(item.task->next_id);
    if (!next) {
        return;
    }
    if (!ask::yes_no(parent, duties::NEXT_TITLE, duties::next_question(*next))) {
        return;
    }
    const std::optional<DateAnswer> base = _ask_date(parent, duties::NEXT_TITLE, duties::base_prompt(*next), done);
    if (!base) {
        return;
    }
    std::vector<const core::TaskDef*> registered;
    if (!app._try_save([&] {
            registered = core::duties::tasks_of(
                core::duties::register_event(app.store(), site, app.catalog_index(), *next, base->date, clock::today(),
                                             item.memo, core::duties::follow_up_work(item, site)));
        })) {
        return;
    }
    ask::info(parent, duties::REGISTERED_TITLE, duties::registered_message(registered, base->date));
}

void _add_event(App& app)
{
    core::Site* site = app.site();
    if (!site) {
        ask::info(&app, duties::NOTICE_TITLE, duties::NO_SITE);
        return;
    }
    std::optional<EventChoice> choice;
    std::vector<const core::TaskDef*> registered;
    {
        EventDialog dialog(&app, app.catalog(), *site);
        // Written before the window closes, so that a failed save leaves it open with the choice.
        dialog.set_commit([&](const EventChoice& c) {
            return save_change(&dialog, app.store(), [&] {
                registered = core::duties::tasks_of(core::duties::register_event(
                    app.store(), *site, app.catalog_index(), *c.task, c.base, clock::today(), c.memo, c.work));
            });
        });
        if (dialog.exec() != QDialog::Accepted) {
            return;
        }
        choice = dialog.choice();
    }
    if (!choice || !choice->task) {
        return;
    }
    app.refresh();
    ask::info(&app, duties::REGISTERED_TITLE, duties::registered_message(registered, choice->base));
}

} // namespace ui
