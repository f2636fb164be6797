#include "ui/progress/daily_popup.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/base/error.h"
#include "core/base/settings.h"
#include "core/calendar/dates.h"
#include "core/progress/progress.h"
#include "ui/common/ask.h"
#include "ui/common/clock.h"
#include "ui/common/saving.h"
#include "ui/common/style.h"
#include "ui/common/widgets.h"
#include "ui/main/app.h"
#include "ui/progress/progress_texts.h"
#include "ui/progress/progress_view.h"

namespace ui {

namespace prog = core::progress;
using core::json_io::utf8;

DailyProgressPopup::DailyProgressPopup(QWidget* parent,
                                       core::Store& store,
                                       const core::Site& site,
                                       std::vector<core::planner::PlanWork> works,
                                       const QDate& today,
                                       std::function<void()> open_procedure)
    : QDialog(parent)
    , store_(store)
    , open_procedure_(std::move(open_procedure))
    , site_id_(site.id)
    , today_(today)
{
    setObjectName(QStringLiteral("daily_progress_popup"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("📈 오늘 공정률 입력 — ") + core::dates::fmt(today));
    setModal(false);
    setFont(style::font());

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 16, 16, 16);
    root->setSizeConstraint(QLayout::SetFixedSize); // not resizable
    root->addWidget(coloured_label(progress_ui::POPUP_HINT, "#555", this));

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    const QStringList headings = {QStringLiteral("공사"), QStringLiteral("계획 누계%"), QStringLiteral("실적 누계%"),
                                  QString(), QStringLiteral("판정")};
    for (int c = 0; c < headings.size(); ++c) {
        auto* h = new QLabel(headings[c], this);
        h->setFont(style::font_b());
        grid->addWidget(h, 0, c);
    }
    int r = 1;
    for (core::planner::PlanWork& w : works) {
        const prog::PopupPrefill prefill = prog::popup_prefill(prog::work_data(site, w.id), today);
        Row row;
        row.work = w;
        row.plan = sized_entry(this, prefill.plan, 9, "plan_edit");
        row.actual = sized_entry(this, prefill.actual, 9, "actual_edit");
        row.last = coloured_label(prefill.last_hint, "#999", this);
        row.last->setObjectName(QStringLiteral("last_label"));
        row.verdict = new QLabel(this);
        row.verdict->setObjectName(QStringLiteral("verdict_label"));
        grid->addWidget(new QLabel(prog::popup_row_label(w, site), this), r, 0);
        grid->addWidget(row.plan, r, 1);
        grid->addWidget(row.actual, r, 2);
        grid->addWidget(row.last, r, 3);
        grid->addWidget(row.verdict, r, 4);
        rows_.push_back(row);
        ++r;
    }
    grid->setColumnMinimumWidth(4, 320);
    root->addLayout(grid);

    switch_ = new QCheckBox(progress_ui::POPUP_SWITCH, this);
    switch_->setObjectName(QStringLiteral("popup_switch"));
    switch_->setChecked(core::Settings().progress_popup_off());
    root->addWidget(switch_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    save_ = new QPushButton(QStringLiteral("저장"), this);
    save_->setObjectName(QStringLiteral("save_button"));
    // Enter anywhere in the popup presses this default button; the entries pass the key on,
    // so connecting their returnPressed as well would save (and refuse) twice.
    save_->setDefault(true);
    auto* close = new QPushButton(QStringLiteral("닫기"), this);
    close->setObjectName(QStringLiteral("close_button"));
    close->setAutoDefault(false);
    procedure_ = new QPushButton(QStringLiteral("⚠ 부진공정 절차 보기"), this);
    procedure_->setObjectName(QStringLiteral("procedure_button"));
    procedure_->setAutoDefault(false);
    procedure_->hide();
    buttons->addWidget(save_);
    buttons->addWidget(close);
    buttons->addWidget(procedure_);
    root->addLayout(buttons);

    connect(save_, &QPushButton::clicked, this, &DailyProgressPopup::save);
    connect(close, &QPushButton::clicked, this, &DailyProgressPopup::close_keeping_switch);
    connect(procedure_, &QPushButton::clicked, this, [this] {
        const std::function<void()> open = open_procedure_; // the popup is gone once closed
        QDialog::close();
        if (open) {
            open();
        }
    });

    if (!rows_.empty()) {
        rows_.front().actual->setFocus();
    }
}

void DailyProgressPopup::save()
{
    core::Site* site = store_.find(site_id_);
    if (!site) {
        return;
    }
    // Every row is checked before anything is written, so one bad number changes nothing.
    std::vector<prog::ProgressEntry> values;
    try {
        for (const Row& row : rows_) {
            values.push_back(prog::parse_rates(row.plan->text(), row.actual->text()));
        }
    } catch (const core::Error& e) {
        ask::error(this, progress_ui::INPUT_CHECK, e.text());
        return;
    }
    const QString key = today_.toString(Qt::ISODate);
    const bool saved = save_change(this, store_, [&] {
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            // A row left empty for a work without data must not add an empty object to the file.
            if (values[i].empty() && !prog::work_data(std::as_const(*site), rows_[i].work.id).contains(utf8(key))) {
                continue;
            }
            prog::set_entry(prog::work_data(*site, rows_[i].work.id), key, values[i]);
        }
    });
    if (!saved) {
        return;
    }
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Row& row = rows_[i];
        const prog::ProgressEntry& v = values[i];
        if (v.plan && v.actual) {
            const std::optional<prog::WorkPeriod> period = prog::work_period(row.work, *site);
            const QStringList list = period ? prog::popup_months(*period, today_) : QStringList();
            const prog::MonthJudgement j = prog::check_today(prog::work_data(std::as_const(*site), row.work.id), list,
                                                             today_, *v.plan, *v.actual);
            const prog::Verdict verdict = prog::popup_verdict(j);
            row.verdict->setText(verdict.text);
            set_text_color(row.verdict, progress_ui::tone_color(verdict.tone));
            lagged_ = lagged_ || verdict.tone == prog::Tone::Lagging;
        } else if (v.plan || v.actual) {
            row.verdict->setText(prog::PARTIAL_SAVED);
            set_text_color(row.verdict, progress_ui::tone_color(prog::Tone::Partial));
        }
    }
    core::Settings().save_setting(QString::fromUtf8(core::Settings::PROGRESS_POPUP_OFF), switch_->isChecked());
    save_->setText(QStringLiteral("다시 저장"));
    procedure_->setVisible(lagged_);
}

void DailyProgressPopup::close_keeping_switch()
{
    core::Settings().save_setting(QString::fromUtf8(core::Settings::PROGRESS_POPUP_OFF), switch_->isChecked());
    close();
}

DailyProgressPopup* _daily_progress_popup(App& app, bool force, const QString& site_id)
{
    core::Site* site = site_id.isEmpty() ? app.site() : app.store().find(site_id);
    if (!site) {
        return nullptr;
    }
    if (!force && core::Settings().progress_popup_off()) {
        return nullptr;
    }
    const QDate today = clock::today();
    std::vector<core::planner::PlanWork> active = prog::popup_works(*site, today, force);
    if (active.empty()) {
        return nullptr;
    }
    // A forced opening replaces a popup still open, so the rows show what is stored now.
    if (auto* open = app.findChild<DailyProgressPopup*>(QString(), Qt::FindDirectChildrenOnly)) {
        open->close();
    }
    auto* popup = new DailyProgressPopup(&app, app.store(), *site, std::move(active), today,
                                         // The popup is not modal: the main window may show another site by
                                         // the time its rows are judged, and the procedure is this site's.
                                         [&app, id = site->id] { _progress_view(app, id); });
    // The toolkit may refuse a placement; the popup then stays where it was put.
    popup->move(app.window()->frameGeometry().topLeft() + QPoint(120, 120));
    popup->show();
    return popup;
}

} // namespace ui
