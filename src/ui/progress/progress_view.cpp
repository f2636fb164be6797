#include "ui/progress/progress_view.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/base/error.h"
#include "core/duties/duties.h"
#include "core/progress/scurve.h"
#include "ui/common/ask.h"
#include "ui/common/clock.h"
#include "ui/common/saving.h"
#include "ui/common/style.h"
#include "ui/common/widgets.h"
#include "ui/duties/basis_window.h"
#include "ui/duties/duty_dialogs.h"
#include "ui/main/app.h"
#include "ui/progress/daily_popup.h"
#include "ui/progress/paste_dialog.h"
#include "ui/progress/scurve_chart.h"
#include "ui/progress/progress_texts.h"

namespace ui {

namespace prog = core::progress;

namespace {

// clang-format off
constexpr const char* LAG_BG  = "#f8d7da";
constexpr const char* GOOD_BG = "#eef7ee";
// clang-format on

using style::ColumnDef;

// clang-format off
const ColumnDef COLUMNS[] = {
    {"월",          90,  Qt::AlignLeft},
    {"계획 누계%",  90,  Qt::AlignCenter},
    {"실적 누계%",  90,  Qt::AlignCenter},
    {"월간 계획%",  85,  Qt::AlignCenter},
    {"월간 실적%",  85,  Qt::AlignCenter},
    {"누계 달성률", 90,  Qt::AlignCenter},
    {"월간 달성률", 90,  Qt::AlignCenter},
    {"차이 %p",     75,  Qt::AlignCenter},
    {"판정",        300, Qt::AlignLeft},
};
// clang-format on

constexpr int MONTH_ROLE = Qt::UserRole + 1;
constexpr int MIN_TABLE_ROWS = 6;

QString percent_cell(const std::optional<double>& v)
{
    return v ? prog::cell(v) + u'%' : QString();
}

} // namespace

ProgressView::ProgressView(
    QWidget* parent, core::Store& store, const core::CatalogIndex& catalog, const core::Site& site, Hooks hooks)
    : QDialog(parent)
    , store_(store)
    , catalog_(catalog)
    , hooks_(std::move(hooks))
    , site_id_(site.id)
    , works_(core::planner::works(site))
{
    setObjectName(QStringLiteral("progress_view"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(progress_ui::VIEW_TITLE);
    setModal(false);
    setFont(style::font());
    resize_within_screen(this, 1040, 760);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(12, 10, 12, 10);

    build_top(root, site);
    build_table(root);
    build_edit_line(root);
    build_panel_and_buttons(root);
    redraw();
}

// The work choice, the two input buttons, and the information line.
void ProgressView::build_top(QVBoxLayout* root, const core::Site& site)
{
    auto* top = new QHBoxLayout;
    if (works_.size() > 1) {
        auto* label = new QLabel(QStringLiteral("공사"), this);
        label->setFont(style::font_b());
        work_combo_ = new QComboBox(this);
        work_combo_->setObjectName(QStringLiteral("work_combo"));
        work_combo_->setMinimumContentsLength(28);
        work_combo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        for (const core::planner::PlanWork& w : works_) {
            work_combo_->addItem(prog::display_name(w, site));
        }
        top->addWidget(label);
        top->addWidget(work_combo_);
        connect(work_combo_, &QComboBox::activated, this, [this](int index) {
            work_index_ = index;
            redraw();
        });
    }
    today_input_ = new QPushButton(QStringLiteral("✏ 오늘 공정률 입력"), this);
    today_input_->setObjectName(QStringLiteral("today_input_button"));
    paste_ = new QPushButton(QStringLiteral("📋 계획 공정률 붙여넣기"), this);
    paste_->setObjectName(QStringLiteral("paste_button"));
    for (QPushButton* b : {today_input_, paste_}) {
        b->setAutoDefault(false);
        top->addWidget(b);
    }
    top->addWidget(coloured_label(QStringLiteral("누계 % 기준 (예: 계획 35.2, 실적 33.0)"), "#888", this));
    top->addStretch(1);
    root->addLayout(top);
    connect(today_input_, &QPushButton::clicked, this, &ProgressView::open_today_input);
    connect(paste_, &QPushButton::clicked, this, &ProgressView::open_paste);

    info_ = coloured_label(QString(), "#555", this);
    info_->setObjectName(QStringLiteral("info_label"));
    root->addWidget(info_);
}

// The month table, at least fourteen rows high.
void ProgressView::build_table(QVBoxLayout* root)
{
    table_ = new QTreeWidget(this);
    table_->setObjectName(QStringLiteral("month_table"));
    table_->setRootIsDecorated(false);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    table_->setUniformRowHeights(true);
    QStringList headings;
    for (const ColumnDef& c : COLUMNS) {
        headings << QString::fromUtf8(c.heading);
    }
    table_->setHeaderLabels(headings);
    style_list(table_);
    table_->header()->setStretchLastSection(false);
    for (int c = 0; c < ColumnCount; ++c) {
        table_->setColumnWidth(c, COLUMNS[c].width);
        table_->headerItem()->setTextAlignment(c, COLUMNS[c].align | Qt::AlignVCenter);
    }
    // The table takes what the window has to spare: fourteen rows where the screen has room for
    // them, and on a laptop screen as few as keep the panel and the buttons below on the screen.
    table_->setMinimumHeight(MIN_TABLE_ROWS * LIST_ROW_HEIGHT + table_->header()->sizeHint().height()
                             + 2 * table_->frameWidth());
    root->addWidget(table_, 1);
    connect(table_, &QTreeWidget::itemSelectionChanged, this, &ProgressView::fill_panel);
}

// The selected month's plan and actual, saved by Enter or "저장".
void ProgressView::build_edit_line(QVBoxLayout* root)
{
    auto* edit = new QHBoxLayout;
    month_label_ = new QLabel(this);
    month_label_->setObjectName(QStringLiteral("month_label"));
    month_label_->setFont(style::font_b());
    month_label_->setFixedWidth(char_width(style::font_b(), 10));
    plan_ = sized_entry(this, QString(), 8, "plan_edit");
    actual_ = sized_entry(this, QString(), 8, "actual_edit");
    auto* save = new QPushButton(QStringLiteral("저장"), this);
    save->setObjectName(QStringLiteral("save_button"));
    save->setAutoDefault(false);
    edit->addWidget(month_label_);
    edit->addWidget(new QLabel(QStringLiteral("계획 누계%"), this));
    edit->addWidget(plan_);
    edit->addWidget(new QLabel(QStringLiteral("실적 누계%"), this));
    edit->addWidget(actual_);
    edit->addWidget(save);
    edit->addWidget(coloured_label(QStringLiteral("표에서 달을 고르고 숫자를 넣은 뒤 [저장] (Enter)"), "#888", this));
    edit->addStretch(1);
    root->addLayout(edit);
    connect(save, &QPushButton::clicked, this, &ProgressView::save_month);
    connect(plan_, &QLineEdit::returnPressed, this, &ProgressView::save_month);
    connect(actual_, &QLineEdit::returnPressed, this, &ProgressView::save_month);
}

// The procedure panel and the bottom buttons.
void ProgressView::build_panel_and_buttons(QVBoxLayout* root)
{
    panel_ = new QTextEdit(this);
    panel_->setObjectName(QStringLiteral("procedure_panel"));
    panel_->setReadOnly(true);
    panel_->setLineWrapMode(QTextEdit::WidgetWidth);
    panel_->setFrameShape(QFrame::NoFrame);
    panel_->setStyleSheet(QStringLiteral("QTextEdit { background: #fafafa; }"));
    panel_->setFixedHeight(QFontMetrics(panel_->font()).lineSpacing() * 12 + 12);
    // The month table's columns take the window's width; the curve of the same months stands
    // beside the procedure panel right under it.
    chart_ = new SCurveChart(this);
    chart_->setFixedHeight(panel_->height());
    chart_->setMinimumWidth(420);
    auto* lower = new QHBoxLayout;
    lower->setSpacing(8);
    lower->addWidget(panel_, 3);
    lower->addWidget(chart_, 2);
    root->addLayout(lower);

    auto* bottom = new QHBoxLayout;
    register_ = new QPushButton(QStringLiteral("⚠ 부진공정 절차 업무 등록"), this);
    register_->setObjectName(QStringLiteral("register_procedure_button"));
    register_->setEnabled(false); // until a month that calls for the procedure is selected
    basis_ = new QPushButton(QStringLiteral("📜 근거 원문(지침 제94조)"), this);
    basis_->setObjectName(QStringLiteral("basis_button"));
    auto* close = new QPushButton(QStringLiteral("닫기"), this);
    close->setObjectName(QStringLiteral("close_button"));
    for (QPushButton* b : {register_, basis_, close}) {
        b->setAutoDefault(false);
    }
    bottom->addWidget(register_);
    bottom->addWidget(basis_);
    bottom->addStretch(1);
    bottom->addWidget(close);
    root->addLayout(bottom);
    connect(register_, &QPushButton::clicked, this, &ProgressView::register_procedure);
    connect(basis_, &QPushButton::clicked, this, [this] {
        if (hooks_.show_basis) {
            hooks_.show_basis(progress_ui::PROCEDURE_BASIS);
        }
    });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
}

core::Site* ProgressView::site() const
{
    return store_.find(site_id_);
}

const core::planner::PlanWork& ProgressView::work() const
{
    return works_.at(static_cast<std::size_t>(work_index_));
}

const prog::MonthJudgement* ProgressView::selected() const
{
    const QList<QTreeWidgetItem*> sel = table_->selectedItems();
    if (sel.isEmpty()) {
        return nullptr;
    }
    const QString month = sel.first()->data(0, MONTH_ROLE).toString();
    for (const prog::MonthJudgement& j : rows_) {
        if (j.month == month) {
            return &j;
        }
    }
    return nullptr;
}

void ProgressView::select_month(const QString& month)
{
    for (int i = 0; i < table_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* it = table_->topLevelItem(i);
        if (it->data(0, MONTH_ROLE).toString() == month) {
            table_->setCurrentItem(it);
            table_->scrollToItem(it);
            return;
        }
    }
}

void ProgressView::redraw(const QString& keep_month)
{
    const core::Site* s = site();
    if (!s || works_.empty()) {
        return;
    }
    const QDate today = clock::today();
    const QString this_month = today.toString(QStringLiteral("yyyy-MM"));
    months_ = prog::view_months(work(), *s);

    const QSignalBlocker block(table_);
    table_->clear();
    rows_.clear();
    if (months_.isEmpty()) {
        info_->setText(prog::NO_PERIOD_INFO);
        chart_->set_curve({});
        // No month is selected now: the edit line and the panel must not go on offering a
        // month of the work shown before.
        fill_panel();
        return;
    }
    rows_ = prog::evaluate(prog::work_data(*s, work().id), months_, today);
    chart_->set_curve(prog::s_curve(rows_, this_month));

    QFont bold = table_->font();
    bold.setBold(true);
    for (const prog::MonthJudgement& j : rows_) {
        const bool current = j.month == this_month;
        const QStringList cells = {
            current ? j.month + QStringLiteral(" ◀이번달") : j.month,
            prog::cell(j.plan),
            prog::cell(j.actual),
            prog::cell(j.month_plan),
            prog::cell(j.month_actual),
            percent_cell(j.cum_ratio),
            percent_cell(j.mon_ratio),
            prog::cell(j.gap),
            prog::judgement_text(j, current),
        };
        auto* it = new QTreeWidgetItem(table_, cells);
        it->setData(0, MONTH_ROLE, j.month);
        const char* bg = j.slow ? LAG_BG : (j.cum_ratio ? GOOD_BG : nullptr);
        for (int c = 0; c < ColumnCount; ++c) {
            it->setTextAlignment(c, COLUMNS[c].align | Qt::AlignVCenter);
            if (bg) {
                it->setBackground(c, QColor(QLatin1String(bg)));
            }
            if (current) {
                it->setFont(c, bold);
            }
        }
    }
    const std::optional<prog::MonthJudgement> last = prog::latest(rows_);
    info_->setText(prog::info_line(months_, last));

    select_month(prog::default_month(months_, last, today, keep_month));
    fill_panel();
}

void ProgressView::fill_panel()
{
    const prog::MonthJudgement* j = selected();
    panel_->clear();
    if (!j) {
        month_label_->clear();
        plan_->clear();
        actual_->clear();
        register_->setEnabled(false);
        return;
    }
    month_label_->setText(j->month);
    plan_->setText(prog::general_number(j->plan));
    actual_->setText(prog::general_number(j->actual));

    QTextCharFormat plain;
    QTextCharFormat heading;
    heading.setFontWeight(QFont::Bold);
    heading.setForeground(QColor(QStringLiteral("#b71c1c")));
    QTextCharFormat good;
    good.setFontWeight(QFont::Bold);
    good.setForeground(QColor(QStringLiteral("#1b5e20")));
    QTextCharFormat note;
    note.setForeground(QColor(QStringLiteral("#666")));

    QTextCursor cursor(panel_->document());
    bool first = true;
    for (const prog::PanelLine& line : prog::procedure_panel(*j)) {
        if (!first) {
            cursor.insertText(QStringLiteral("\n"), plain);
        }
        first = false;
        const QTextCharFormat* f = &plain;
        switch (line.style) {
        case prog::PanelStyle::Heading:
            f = &heading;
            break;
        case prog::PanelStyle::Good:
            f = &good;
            break;
        case prog::PanelStyle::Note:
            f = &note;
            break;
        case prog::PanelStyle::Plain:
            break;
        }
        cursor.insertText(line.text, *f);
    }
    panel_->moveCursor(QTextCursor::Start);
    register_->setEnabled(prog::needs_procedure(*j));
}

void ProgressView::save_month()
{
    core::Site* s = site();
    const prog::MonthJudgement* j = selected();
    if (!s || !j) {
        return;
    }
    const QString month = j->month;
    prog::ProgressEntry values;
    try {
        values = prog::parse_rates(plan_->text(), actual_->text());
    } catch (const core::Error& e) {
        ask::error(this, progress_ui::INPUT_CHECK, e.text());
        return;
    }
    save_change(this, store_, [&] { prog::save_month(prog::work_data(*s, work().id), month, values); });
    redraw(month);
}

void ProgressView::open_paste()
{
    core::Site* s = site();
    if (!s || months_.isEmpty()) {
        return;
    }
    PasteDialog dialog(this, months_, prog::work_data(std::as_const(*s), work().id));
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    save_change(this, store_, [&] { prog::work_data(*s, work().id) = dialog.result(); });
    // Unlike a month save, a paste keeps no month: the selection starts over.
    redraw();
}

void ProgressView::register_procedure()
{
    core::Site* s = site();
    const prog::MonthJudgement* sel = selected();
    if (!s || !sel || !prog::needs_procedure(*sel)) {
        return;
    }
    const prog::MonthJudgement j = *sel;
    const QDate today = clock::today();
    const QString memo = prog::procedure_memo(j);
    std::vector<const core::TaskDef*> registered;
    const bool saved = save_change(this, store_, [&] {
        for (const QString& id : prog::procedure_duty_ids(j)) {
            if (const core::TaskDef* t = catalog_.value(id)) {
                const std::vector<const core::TaskDef*> done = core::duties::tasks_of(
                    core::duties::register_event(store_, *s, catalog_, *t, today, today, memo, work().id));
                registered.insert(registered.end(), done.begin(), done.end());
            }
        }
    });
    if (hooks_.refresh) {
        hooks_.refresh();
    }
    if (saved && !registered.empty()) {
        ask::info(this, duties::REGISTERED_TITLE, progress_ui::procedure_registered_message(registered, today));
    }
}

void ProgressView::open_today_input()
{
    const std::function<void()> open = hooks_.open_today_input; // the view is gone once closed
    close();
    if (open) {
        open();
    }
}

ProgressView* _progress_view(App& app, const QString& site_id)
{
    core::Site* site = site_id.isEmpty() ? app.site() : app.store().find(site_id);
    if (!site) {
        ask::info(&app, duties::NOTICE_TITLE, duties::NO_SITE);
        return nullptr;
    }
    if (auto* open = app.findChild<ProgressView*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (open->site_id() == site->id) {
            // The daily popup is not modal and may have saved since the view was drawn; an
            // opening draws what is stored now.
            open->redraw();
            open->raise();
            open->activateWindow();
            return open;
        }
        open->close();
    }
    ProgressView::Hooks hooks;
    hooks.refresh = [&app] { app.refresh(); };
    // The view keeps to its own site, which need not be the main window's any longer.
    hooks.open_today_input = [&app, id = site->id] { _daily_progress_popup(app, true, id); };
    hooks.show_basis = [&app](const QString& basis) { _show_basis(app, basis); };
    auto* view = new ProgressView(&app, app.store(), app.catalog_index(), *site, std::move(hooks));
    view->show();
    return view;
}

} // namespace ui
