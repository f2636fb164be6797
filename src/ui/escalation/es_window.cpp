#include "ui/escalation/es_window.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QtConcurrent>

#include "core/base/error.h"
#include "core/base/http.h"
#include "core/calendar/dates.h"
#include "core/escalation/es.h"
#include "core/site/store.h"
#include "ui/common/ask.h"
#include "ui/common/clock.h"
#include "ui/common/datepick.h"
#include "ui/common/saving.h"
#include "ui/common/style.h"
#include "ui/common/widgets.h"
#include "ui/duties/basis_window.h"
#include "ui/escalation/coef_dialog.h"
#include "ui/main/app.h"
#include "ui/main/settings_window.h"

namespace ui {

namespace es = core::es;
namespace es_index = core::es_index;

namespace {

const QString INTRO = QStringLiteral("지수조정 방식 공사의 조정 요건(90일 경과 + 지수조정률 ±3%)을 확인합니다. 지수는 "
                                     "한국은행·시중노임 공개자료에서 자동으로 받습니다.");

struct DateRow
{
    const char* label;
    const char* hint;
    const char* name;
};

// clang-format off
const DateRow DATE_ROWS[] = {
    {"계약체결일",            "90일 계산 기준 — 장기계속공사는 제1차 계약체결일",        "contract"},
    {"입찰일",                "지수 기준일 — 처음 조정일 때 (수의계약은 계약체결일)",    "bid"},
    {"직전 조정기준일",       "2회째부터 — 넣으면 이 날이 90일·지수 기준이 됩니다",      "prev"},
    {"조정기준일(확인할 날)", "보통 오늘",                                             "target"},
};
// clang-format on

// The row labels are in FONT; the intro, hints and radio buttons keep the default font.
QLabel* row_label(QWidget* parent, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setFont(style::font());
    return l;
}

QTextCharFormat format_of(es::Style s)
{
    QTextCharFormat f;
    f.setFont(style::font());
    auto colour = [&f](const char* c) { f.setForeground(QColor(QLatin1String(c))); };
    switch (s) {
    case es::Style::Plain:
        break;
    case es::Style::Allowed:
        f.setFont(style::font(12, true));
        colour("#1b5e20");
        break;
    case es::Style::NotAllowed:
        f.setFont(style::font(12, true));
        colour("#b71c1c");
        break;
    case es::Style::Check:
        f.setFont(style::font(12, true));
        colour("#e65100");
        break;
    case es::Style::K:
        f.setFont(style::font_b());
        colour("#0d47a1");
        break;
    case es::Style::Note:
        colour("#555");
        break;
    case es::Style::Warn:
        colour("#b26a00");
        break;
    }
    return f;
}

} // namespace

EsWindow::EsWindow(
    QWidget* parent, core::Store& store, const QString& site_id, core::Settings settings, BasisOpener basis)
    : QWidget(parent, Qt::Window)
    , store_(store)
    , site_id_(site_id)
    , settings_(std::move(settings))
    , basis_(std::move(basis))
    , cancel_(std::make_shared<std::atomic_bool>(false))
{
    setObjectName(QStringLiteral("es_window"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(TITLE);
    resize_within_screen(this, WIDTH, HEIGHT);

    if (core::Site* s = site()) {
        // The member reaches the file with the site's next save.
        es::ensure_es(*s);
        works_ = es::es_works(*s);
    }
    if (works_.empty()) {
        works_.push_back({});
    }
    _build();
    load_work(0);
}

struct EsWindow::ReportTask
{
    QMutex lock;
    QString progress;
    es::ReportSearch outcome;
    std::atomic_bool finished{false};
    std::atomic_bool cancel{false};
};

EsWindow::~EsWindow()
{
    // A fetch still under way ends at its next look at the flag; nobody reads its outcome.
    cancel_->store(true);
    // A report search ends at once: the OCR process is ended at its next output line.
    if (report_) {
        report_->cancel.store(true);
    }
}

void EsWindow::set_report_sources(ReportSourcesFn sources)
{
    report_sources_ = std::move(sources);
    report_button_->setEnabled(static_cast<bool>(report_sources_) && !searching());
}

bool EsWindow::searching() const
{
    return report_ && !report_->finished.load();
}

void EsWindow::read_report()
{
    core::Site* s = site();
    if (!s || !report_sources_ || searching()) {
        return;
    }
    const es::ReportSources sources = report_sources_(*s);
    if (sources.empty()) {
        ask::info(this, es::NOTICE, es::REPORT_NO_SOURCES);
        return;
    }
    const QString work_name = work().display;
    QStringList others;
    for (size_t i = 0; i < works_.size(); ++i) {
        if (static_cast<int>(i) != work_index_) {
            others << works_[i].display;
        }
    }
    report_button_->setEnabled(false);
    auto task = std::make_shared<ReportTask>();
    task->progress = es::REPORT_SEARCHING;
    report_ = task;
    // The task touches no widget: it writes the record, the window looks at it.
    (void)QtConcurrent::run([task, sources, work_name, others] {
        es::ReportSearch outcome = es::search_report(
            work_name, others, sources,
            [&task](const QString& text) {
                QMutexLocker l(&task->lock);
                task->progress = text;
            },
            [&task] { return task->cancel.load(); });
        {
            QMutexLocker l(&task->lock);
            task->outcome = std::move(outcome);
        }
        task->finished.store(true);
    });
    report_timer_->start(300);
}

void EsWindow::_look_at_report()
{
    if (!report_) {
        return;
    }
    if (!report_->finished.load()) {
        QString progress;
        {
            QMutexLocker l(&report_->lock);
            progress = report_->progress;
        }
        write(es::report_searching_output(progress));
        report_timer_->start(400);
        return;
    }
    es::ReportSearch outcome;
    {
        QMutexLocker l(&report_->lock);
        outcome = report_->outcome;
    }
    report_button_->setEnabled(true);
    _take_report(outcome);
}

void EsWindow::_take_report(const es::ReportSearch& outcome)
{
    if (!outcome.report) {
        write(es::report_failed_output(outcome, work().display));
        return;
    }
    const es::EsInputs in = es::inputs_from_report(inputs(), *outcome.report);
    contract_->set_text(in.contract);
    bid_->set_text(in.bid);
    prev_->set_text(in.prev);
    set_coefficients(in.coef, manual_);
    write(es::report_read_output(*outcome.report));
}

void EsWindow::_build()
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(14, 14, 14, 14);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    int row = 0;

    QLabel* intro = coloured_label(INTRO, "#555", this);
    intro->setWordWrap(true);
    intro->setMaximumWidth(780);
    intro->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(intro, row++, 0, 1, 3);
    grid->setRowMinimumHeight(row++, 8);

    if (works_.size() >= 2) {
        auto* l = row_label(this, QStringLiteral("공사"));
        work_combo_ = new QComboBox(this);
        work_combo_->setObjectName(QStringLiteral("work_combo"));
        work_combo_->setFont(style::font());
        work_combo_->setEditable(false);
        work_combo_->setMinimumContentsLength(30);
        work_combo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        for (const es::EsWork& w : works_) {
            work_combo_->addItem(w.display);
            work_combo_->setItemData(work_combo_->count() - 1, w.display, Qt::ToolTipRole);
        }
        grid->addWidget(l, row, 0);
        grid->addWidget(work_combo_, row++, 1, 1, 2, Qt::AlignLeft);
        connect(work_combo_, &QComboBox::activated, this, &EsWindow::load_work);
    }

    {
        auto* l = row_label(this, QStringLiteral("발주기관"));
        auto* box = new QHBoxLayout;
        box->setSpacing(12);
        kind_group_ = new QButtonGroup(this);
        for (const es::Law& law : es::LAWS()) {
            auto* b = new QRadioButton(law.label, this);
            b->setObjectName(QStringLiteral("kind_") + law.key);
            b->setProperty("kind", law.key);
            kind_group_->addButton(b);
            box->addWidget(b);
        }
        box->addStretch(1);
        grid->addWidget(l, row, 0);
        grid->addLayout(box, row++, 1, 1, 2);
    }

    DateField** fields[] = {&contract_, &bid_, &prev_, &target_};
    for (int i = 0; i < 4; ++i) {
        const QString text = QString::fromUtf8(DATE_ROWS[i].label);
        auto* l = row_label(this, text);
        DateField* f = date_field(this, {}, 14, style::font(), text);
        f->setObjectName(QString::fromLatin1(DATE_ROWS[i].name) + QStringLiteral("_field"));
        *fields[i] = f;
        QLabel* hint = coloured_label(QString::fromUtf8(DATE_ROWS[i].hint), "#888", this);
        hint->setContentsMargins(8, 0, 0, 0);
        hint->setToolTip(hint->text());
        grid->addWidget(l, row, 0);
        grid->addWidget(f, row, 1, Qt::AlignLeft);
        grid->addWidget(hint, row++, 2);
    }

    {
        auto* l = row_label(this, QStringLiteral("비목군 계수"));
        coef_button_ = new QPushButton(QStringLiteral("📊 계수 입력"), this);
        coef_button_->setObjectName(QStringLiteral("coef_button"));
        summary_ = coloured_label(QString(), "#1565c0", this);
        summary_->setObjectName(QStringLiteral("summary_label"));
        grid->addWidget(l, row, 0);
        grid->addWidget(coef_button_, row, 1, Qt::AlignLeft);
        grid->addWidget(summary_, row++, 2);
        connect(coef_button_, &QPushButton::clicked, this, &EsWindow::edit_coefficients);
    }

    grid->setRowMinimumHeight(row++, 2);
    report_button_ = new QPushButton(QStringLiteral("🔍 시공사 ES 보고서에서 자동 입력"), this);
    report_button_->setObjectName(QStringLiteral("report_button"));
    style::apply(report_button_, style::ES_BTN);
    // Enabled once the caller says where the site's documents are.
    report_button_->setEnabled(false);
    grid->addWidget(report_button_, row++, 1, 1, 2, Qt::AlignLeft);
    connect(report_button_, &QPushButton::clicked, this, &EsWindow::read_report);
    report_timer_ = new QTimer(this);
    report_timer_->setSingleShot(true);
    connect(report_timer_, &QTimer::timeout, this, &EsWindow::_look_at_report);

    grid->setRowMinimumHeight(row++, 8);
    {
        auto* box = new QHBoxLayout;
        box->setSpacing(6);
        judge_button_ = new QPushButton(QStringLiteral("판정"), this);
        judge_button_->setObjectName(QStringLiteral("judge_button"));
        basis_button_ = new QPushButton(QStringLiteral("📜 근거 원문"), this);
        basis_button_->setObjectName(QStringLiteral("basis_button"));
        // The failure text of an address not set names the settings window; this is the way
        // there without leaving the window and its inputs.
        settings_button_ = new QPushButton(QStringLiteral("설정…"), this);
        settings_button_->setObjectName(QStringLiteral("settings_button"));
        settings_button_->hide();
        close_button_ = new QPushButton(QStringLiteral("닫기"), this);
        close_button_->setObjectName(QStringLiteral("close_button"));
        box->addWidget(judge_button_);
        box->addWidget(basis_button_);
        box->addWidget(settings_button_);
        box->addWidget(close_button_);
        box->addStretch(1);
        grid->addLayout(box, row++, 0, 1, 3);
        connect(judge_button_, &QPushButton::clicked, this, &EsWindow::judge);
        connect(basis_button_, &QPushButton::clicked, this, &EsWindow::show_basis);
        connect(settings_button_, &QPushButton::clicked, this, &EsWindow::edit_settings);
        connect(close_button_, &QPushButton::clicked, this, &QWidget::close);
    }

    grid->setRowMinimumHeight(row++, 10);
    output_ = new QTextEdit(this);
    output_->setObjectName(QStringLiteral("output"));
    output_->setReadOnly(true);
    output_->setFont(style::font());
    output_->setLineWrapMode(QTextEdit::WidgetWidth);
    output_->setFrameShape(QFrame::NoFrame);
    // Flat, with inner margins of 10 by 8 pixels.
    output_->setStyleSheet(QStringLiteral("QTextEdit { background: #fafafa; border: none; padding: 8px 10px; }"));
    output_->document()->setDocumentMargin(0);
    output_->setMinimumHeight(QFontMetrics(output_->font()).lineSpacing() * 6);
    output_->resize(output_->width(), QFontMetrics(output_->font()).lineSpacing() * 18 + 16);
    grid->addWidget(output_, row, 0, 1, 3);
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(2, 1);
}

core::Site* EsWindow::site() const
{
    return store_.find(site_id_);
}

const es::EsWork& EsWindow::work() const
{
    return works_[static_cast<std::size_t>(work_index_)];
}

QRadioButton* EsWindow::kind_button(const QString& kind) const
{
    for (QAbstractButton* b : kind_group_->buttons()) {
        if (b->property("kind").toString() == kind) {
            return qobject_cast<QRadioButton*>(b);
        }
    }
    return nullptr;
}

QString EsWindow::kind() const
{
    QAbstractButton* b = kind_group_->checkedButton();
    return b ? b->property("kind").toString() : QString();
}

bool EsWindow::computing() const
{
    return watcher_.isRunning();
}

void EsWindow::set_coefficients(const QMap<QString, QString>& coef, const QMap<QString, QString>& manual)
{
    coef_ = coef;
    manual_ = manual;
    summary_->setText(es::coef_summary(coef_));
}

es::EsInputs EsWindow::inputs() const
{
    es::EsInputs in;
    in.kind = kind();
    in.contract = contract_->text().trimmed();
    in.bid = bid_->text().trimmed();
    in.prev = prev_->text().trimmed();
    in.coef = coef_;
    in.manual = manual_;
    in.extra = extra_;
    return in;
}

void EsWindow::write(const es::Output& out)
{
    // Every output replaces the last, and with it the failure that offered the settings.
    settings_button_->hide();
    output_->clear();
    QTextCursor c(output_->document());
    for (const es::Segment& seg : out) {
        c.insertText(seg.text, format_of(seg.style));
    }
    output_->moveCursor(QTextCursor::Start);
}

void EsWindow::load_work(int index)
{
    if (watcher_.isRunning()) {
        // The K being fetched was asked for the work shown until now, with its dates, completion
        // date and regime: it must not become the verdict of the one shown next.
        watcher_.disconnect(this);
        cancel_->store(true);
        judge_button_->setEnabled(true);
    }
    if (searching()) {
        // The same for a report search: it looks for the report of the work shown until now,
        // whose coefficients and dates must not fill the fields of the one shown next. Its
        // reading is ended at once and nothing of it is cached.
        report_->cancel.store(true);
        report_.reset();
        report_timer_->stop();
        report_button_->setEnabled(static_cast<bool>(report_sources_));
    }
    work_index_ = std::clamp(index, 0, static_cast<int>(works_.size()) - 1);
    const core::Site* s = site();
    const es::EsInputs in = s ? es::opening_inputs(*s, work()) : es::EsInputs{};
    if (QRadioButton* b = kind_button(in.kind)) {
        b->setChecked(true);
    } else {
        kind_button(es::law(QString()).key)->setChecked(true);
    }
    contract_->set_text(in.contract);
    bid_->set_text(in.bid);
    prev_->set_text(in.prev);
    target_->set_text(clock::today().toString(Qt::ISODate));
    extra_ = in.extra;
    set_coefficients(in.coef, in.manual);
    write({{es::START_HINT, es::Style::Note}});
}

void EsWindow::edit_coefficients()
{
    CoefDialog dlg(this, coef_, manual_);
    if (dlg.exec() == QDialog::Accepted) {
        set_coefficients(dlg.coef(), dlg.manual());
    }
}

void EsWindow::show_basis()
{
    if (basis_) {
        basis_(es::law(kind()).basis);
    }
}

void EsWindow::edit_settings()
{
    if (open_settings(this, settings_)) {
        judge();
    }
}

void EsWindow::show_verdict(const es::JudgeDates& dates, const std::optional<double>& rate, const es::Output& head)
{
    const es::EsVerdict v = es::check(kind().isEmpty() ? es::law(QString()).key : kind(), dates.contract, dates.target,
                                      dates.prev, rate, std::nullopt, work().end);
    write(es::verdict_output(v, head));
}

void EsWindow::judge()
{
    core::Site* s = site();
    if (!s) {
        return;
    }
    es::JudgeDates dates;
    try {
        dates = es::judge_dates(contract_->text(), bid_->text(), prev_->text(), target_->text(), clock::today());
    } catch (const core::Error& e) {
        ask::error(this, es::INPUT_CHECK, e.text());
        return;
    }
    const es::EsInputs in = inputs();
    const QString work_id = work().id;
    if (!save_change(this, store_, [&] { es::put_inputs(*s, work_id, in); })) {
        return;
    }

    if (!es::has_coefficients(coef_)) {
        show_verdict(dates, std::nullopt, es::no_coef_head());
        return;
    }
    const std::optional<QDate> base = dates.index_base();
    if (!base) {
        ask::info(this, es::INPUT_CHECK, es::NEED_INDEX_BASE);
        return;
    }

    write({{es::FETCHING, es::Style::Note}});
    judge_button_->setEnabled(false);
    const es_index::Values coef = es::to_values(coef_);
    const es_index::Values manual = es::to_values(manual_);
    es_index::Hosts hosts;
    hosts.ecos = settings_.ecos_host();
    hosts.wage = settings_.wage_host();
    const QString key = settings_.ecos_key();
    const QDate target = dates.target;
    // Each computation has its own flag, so that dropping one leaves the next alone.
    cancel_ = std::make_shared<std::atomic_bool>(false);
    std::shared_ptr<std::atomic_bool> cancel = cancel_;
    // The task touches no widget and throws nothing across the thread: it hands back a record.
    QFuture<Outcome> f = QtConcurrent::run([coef, manual, hosts, key, base = *base, target, cancel]() -> Outcome {
        Outcome o;
        const es_index::Fetch fetch = [cancel](const QString& url) {
            core::http::Options opt;
            opt.user_agent = QStringLiteral("Mozilla/5.0");
            opt.timeout_ms = core::http::DEFAULT_TIMEOUT_MS;
            opt.cancel = cancel.get();
            return core::http::fetch(url, opt);
        };
        try {
            o.k = es_index::auto_k(coef, base, target, manual, key, fetch, hosts);
            o.ok = true;
        } catch (const core::Error& e) {
            o.error = e.kind_name() + QStringLiteral(": ") + e.text();
        } catch (const std::exception& e) {
            o.error = QStringLiteral("오류: ") + QString::fromUtf8(e.what());
        }
        return o;
    });
    watcher_.disconnect(this);
    connect(&watcher_, &QFutureWatcher<Outcome>::finished, this, [this, dates, base = *base] {
        judge_button_->setEnabled(true);
        const Outcome o = watcher_.result();
        if (o.ok) {
            show_verdict(dates, o.k.k, es::k_head(o.k, base, dates.target));
        } else {
            show_verdict(dates, std::nullopt, es::failure_head(o.error));
            settings_button_->setVisible(o.error.contains(QString::fromUtf16(core::SETTINGS_PLACE)));
        }
    });
    watcher_.setFuture(f);
}

EsWindow* _show_es(App& app)
{
    core::Site* site = app.site();
    if (!site) {
        ask::info(&app, es::NOTICE, es::NO_SITE);
        return nullptr;
    }
    auto* w = new EsWindow(&app, app.store(), site->id, app._settings(),
                           [&app](const QString& basis) { _show_basis(app, basis); });
    // The site folder's index as the main window keeps it: its documents when it holds a list;
    // while it is not built, the search walks the folder's file names.
    w->set_report_sources([&app](const core::Site& s) {
        const QString root = s.doc_root.trimmed();
        const std::shared_ptr<core::doc_index::IndexState> state
            = !root.isEmpty() && QFileInfo(root).isDir() ? app._doc_index(root) : nullptr;
        return es::report_sources(s, state.get());
    });
    w->show();
    return w;
}

} // namespace ui
