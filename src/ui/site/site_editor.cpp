/*
 * Builds the site form, lets the user edit a copy of one site in it, and passes the result to a
 * commit callback that writes it to the store. The constructor fills the controls from a
 * `SiteForm`; on "저장" `form()` reads them back, `site_from_form` turns them into a site or throws,
 * and `finish` runs the callback before the window closes. Contract histories have no input of
 * their own: they sit in `svc_contracts_` and in the rows, and are replaced when the history
 * dialog returns a result. `_edit_site` connects the callback to `save_site` or to the store's
 * delete, and a callback that gives false leaves the window open.
 */
#include "ui/site/site_editor.h"

#include <algorithm>

#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/calendar/dates.h"
#include "core/base/error.h"
#include "ui/main/app.h"
#include "ui/common/ask.h"
#include "ui/common/saving.h"
#include "ui/common/clock.h"
#include "ui/site/contract_dialog.h"
#include "ui/common/datepick.h"
#include "ui/common/style.h"
#include "ui/common/widgets.h"

namespace ui {

namespace cc = core::contracts;
using core::site_rules::SiteForm;
using core::site_rules::WorkRowData;

// ---- Window-free part ---------------------------------------------------------------------------

QString delete_question(const QString& name)
{
    return QStringLiteral("'%1' 현장과 완료 이력을 모두 삭제할까요?\n되돌릴 수 없습니다.").arg(name);
}

// An empty vector and an absent result mean different things: the first is a save with nothing to
// register, the second a failed write. Callers must test the optional itself, not whether anything
// was registered.
std::optional<std::vector<cc::RegisteredChange>> save_site(QWidget* main,
                                                           core::Store& store,
                                                           const core::CatalogIndex& catalog,
                                                           const core::Site& edited,
                                                           const QDate& today,
                                                           const std::function<void()>& refresh)
{
    // Asked before anything changes, so the site and its changes are written together.
    std::optional<QDate> cutoff;
    const std::vector<cc::PendingChange> old = cc::old_pending(edited, today);
    // A "no" leaves `cutoff` absent, just as when nothing old is pending, so `register_changes`
    // sees the same input in both cases.
    if (!old.empty() && ask::yes_no(main, cc::TITLE_OLD_CHANGES, cc::old_changes_text(old))) {
        cutoff = cc::old_cutoff(today);
    }

    // Filled from inside the save, so it counts only together with `saved`: after a failed save it
    // is neither shown nor returned.
    std::vector<cc::RegisteredChange> registered;
    const bool saved = save_change(main, store, [&] {
        // Null when the site was removed from the store while the editor was open: nothing to
        // go on with.
        if (core::Site* stored = store.upsert_site(edited, today)) {
            // Takes the record that the store gave back, not `edited`, which is only the caller's
            // copy.
            registered = cc::register_changes(store, *stored, catalog, today, cutoff);
        }
    });
    // Runs after a failed save too, and before the message box, so the main window behind the box
    // already shows the state of the store.
    if (refresh) {
        refresh();
    }
    if (saved && !registered.empty()) {
        ask::info(main, cc::TITLE_CHANGES_DONE, cc::registered_text(registered));
    }
    // The document folder (`doc_root`) is kept as entered; reading it is the main window's
    // (App::_after_site_saved), once the save is through.
    if (!saved) {
        return std::nullopt;
    }
    return registered;
}

// ---- The window ---------------------------------------------------------------------------------

namespace {

// clang-format off
const QString HINT_NEW   = QStringLiteral("현장을 등록하면 오늘 할 일과 법정 기한이 자동으로 나옵니다. (* 표시는 꼭 입력)");
const QString HINT_INTRO = QStringLiteral(
    "공사마다 주황색 [당초·변경] 버튼을 눌러 당초 계약과 변경계약(1차·2차…)을 넣어주세요.\n"
    "변경계약을 넣으면 하도급 변경 통보 등 후속 업무가 자동으로 등록됩니다. (모든 공사에 당초 계약을 넣으면 이 창은 더 안 뜹니다)");
const QString WORKS_HINT = QStringLiteral(
    "  공사가 여럿이면 줄마다 입력 — 메인 화면이 사업단·시공사별로 묶이고, 시공사별 기한을 윈도우 알림으로 알려드립니다.");
const QString FOLDER_HINT = QStringLiteral(
    "현장 공유폴더의 맨 위 폴더 하나만 지정하면 됩니다 — 📁 문서함에서 대분류·소분류 그대로 보이고,\n"
    "이름에 '접수'·'발송'이 든 폴더는 문서함의 [📥 접수]·[📤 발송] 버튼으로 바로 갑니다.");
const QString SVC_HISTORY_TITLE = QStringLiteral("사업단(감리용역) 계약 이력");
// clang-format on

QPushButton* plain_button(const QString& text, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    // A push button in a dialog is auto-default unless told otherwise: Enter typed in a text field
    // could then press one, for example the delete button.
    b->setAutoDefault(false);
    return b;
}

// Used for the first label and again by `renew_history_button`, so the count keeps one format.
// HINT_INTRO refers to the button by this text; change the two together.
QString history_text(qsizetype count)
{
    return QStringLiteral("당초·변경 (%1)").arg(count);
}

QPushButton* history_button(qsizetype count, const char* name, QWidget* parent)
{
    auto* b = plain_button(history_text(count), name, parent);
    style::apply(b, style::CT_BTN);
    return b;
}

} // namespace

// The texts come from the controls; `id`, `contracts` and `extra` come from the row itself. The
// last three have no input on screen and must be carried through here, or a save would lose them.
WorkRowData SiteEditor::Row::data() const
{
    WorkRowData d;
    d.id = id;
    d.name = name->text();
    d.company = company->text();
    d.start = start->text();
    d.end = end->text();
    d.contracts = contracts;
    d.extra = extra;
    return d;
}

// `sites` is kept as a reference, so the stored list must outlive the window. Whether the site is
// new is read from the empty id in `site_`, not from `mode`; `stored_name_` keeps the name as
// opened, for the delete question, whatever is typed later.
SiteEditor::SiteEditor(QWidget* parent,
                       const core::Site& site,
                       const std::vector<std::unique_ptr<core::Site>>& sites,
                       Mode mode)
    : QDialog(parent)
    , site_(site)
    , sites_(sites)
    , stored_name_(site.name)
    , history_runner_(&_contract_history)
{
    setObjectName(QStringLiteral("site_editor"));
    setWindowTitle(is_new() ? QStringLiteral("새 현장 등록") : QStringLiteral("현장 정보 수정"));
    setModal(true);
    setFont(style::font());
    const SiteForm form = core::site_rules::form_for(site);
    // The working list for the service: the history dialog replaces its entries and `form()` hands
    // it back.
    svc_contracts_ = form.svc_contracts;

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 16, 16, 16);
    root->setSizeConstraint(QLayout::SetFixedSize); // natural size, as the rows come and go

    build_hint(root, mode == Mode::Intro);
    build_service(root, form);
    build_works(root, form);
    build_switches_and_folder(root, form);
    build_buttons(root);
    // Comes last because it measures the height of everything else in the window, which must be
    // built by then.
    fit_rows();
}

// Above everything, for a new site or the first-contracts reminder.
void SiteEditor::build_hint(QVBoxLayout* root, bool intro)
{
    // A new site takes precedence: opened with `intro` as well, it gets HINT_NEW.
    if (is_new() || intro) {
        auto* hint = coloured_label(is_new() ? HINT_NEW : HINT_INTRO, is_new() ? "#1565c0" : "#e65100", this);
        hint->setObjectName(QStringLiteral("hint_label"));
        hint->setFont(style::font_b());
        root->addWidget(hint);
    }
}

// The supervision service: name, client, service period and its contract history.
void SiteEditor::build_service(QVBoxLayout* root, const SiteForm& form)
{
    auto* svc_box = new QGroupBox(QStringLiteral(" 사업단 (감리용역) "), this);
    auto* svc = new QGridLayout(svc_box);
    svc->setContentsMargins(12, 6, 12, 6);
    name_ = sized_entry(svc_box, form.name, 36, "name_edit");
    client_ = sized_entry(svc_box, form.client, 36, "client_edit");
    const QString svc_start_label = QStringLiteral("용역 착수일 (비우면 첫 착공일)");
    const QString svc_end_label = QStringLiteral("용역 만료일 (비우면 마지막 준공일)");
    svc_start_ = date_field(svc_box, form.svc_start, 12, style::font(), svc_start_label);
    svc_start_->setObjectName(QStringLiteral("svc_start_field"));
    svc_end_ = date_field(svc_box, form.svc_end, 12, style::font(), svc_end_label);
    svc_end_->setObjectName(QStringLiteral("svc_end_field"));
    svc_history_button_
        = history_button(static_cast<qsizetype>(form.svc_contracts.entries().size()), "svc_history_button", svc_box);
    const std::array<std::pair<QString, QWidget*>, 5> svc_lines = {{
        {QStringLiteral("현장명 *"), name_},
        {QStringLiteral("발주청"), client_},
        {svc_start_label, svc_start_},
        {svc_end_label, svc_end_},
        {QStringLiteral("당초·변경 계약"), svc_history_button_},
    }};
    for (int i = 0; i < static_cast<int>(svc_lines.size()); ++i) {
        svc->addWidget(new QLabel(svc_lines[i].first, svc_box), i, 0);
        svc->addWidget(svc_lines[i].second, i, 1, Qt::AlignLeft);
    }
    // The empty third column takes the spare width, so that labels and fields stay together on the
    // left.
    svc->setColumnStretch(2, 1);
    root->addWidget(svc_box);
    connect(svc_history_button_, &QPushButton::clicked, this, &SiteEditor::edit_service_history);
}

// The works, one row each, with the button that adds a row.
void SiteEditor::build_works(QVBoxLayout* root, const SiteForm& form)
{
    auto* works_box = new QGroupBox(QStringLiteral(" 시공사 (도급공사) "), this);
    auto* works = new QVBoxLayout(works_box);
    works->setContentsMargins(12, 6, 12, 6);
    // The rows scroll only when a site has more works than the screen has room for.
    rows_scroll_ = new QScrollArea(works_box);
    rows_scroll_->setObjectName(QStringLiteral("work_rows_scroll"));
    rows_scroll_->setFrameShape(QFrame::NoFrame);
    // No bar is needed across: `fit_rows` makes the area as wide as the rows, plus the vertical
    // bar when there is one.
    rows_scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rows_scroll_->setWidgetResizable(true);
    auto* rows_box = new QWidget(rows_scroll_);
    rows_grid_ = new QGridLayout(rows_box);
    rows_grid_->setContentsMargins(0, 0, 0, 0);
    rows_grid_->setHorizontalSpacing(4);
    rows_grid_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // Five headings for six columns: the "삭제" button of a row stands without one.
    const std::array<std::pair<const char*, int>, 5> headings = {{
        {"공사명", 17},
        {"시공사", 15},
        {"착공일 *", 15},
        {"준공예정일 *", 15},
        {"계약 이력", 12},
    }};
    for (int i = 0; i < static_cast<int>(headings.size()); ++i) {
        QLabel* h = coloured_label(QString::fromUtf8(headings[i].first), "#666", works_box);
        h->setMinimumWidth(char_width(h->font(), headings[i].second));
        // Row 0 belongs to the headings, which is why `next_grid_row_` starts at 1; `fit_rows`
        // also reads the heading height from cell (0, 0).
        rows_grid_->addWidget(h, 0, i);
    }
    rows_scroll_->setWidget(rows_box);
    works->addWidget(rows_scroll_);
    auto* works_foot = new QHBoxLayout;
    QPushButton* add_button = plain_button(QStringLiteral("+ 시공사 추가"), "add_work_button", works_box);
    works_foot->addWidget(add_button);
    works_foot->addWidget(coloured_label(WORKS_HINT, "#888", works_box));
    works_foot->addStretch(1);
    works->addLayout(works_foot);
    root->addWidget(works_box);
    connect(add_button, &QPushButton::clicked, this, &SiteEditor::add_row);
    // The rows are added without measuring each time; the constructor calls `fit_rows` once when
    // the window is complete.
    for (const WorkRowData& r : form.rows) {
        add_row_with(r);
    }
}

// Gives the rows' area its natural height when the screen has room, and otherwise what the rest of
// the window leaves. With 1040 px available and 500 px for the rest, room is 540: rows needing 400
// get 400 and no bar, rows needing 800 get 540 and a bar. Call it after every change in the number
// of rows.
void SiteEditor::fit_rows()
{
    // Layouts cache their size hints; without this a row just added or removed could be measured
    // at the old size.
    rows_grid_->invalidate();
    const QSize natural = rows_grid_->sizeHint();
    // What the rest of the window takes: its height with the rows' area empty.
    rows_scroll_->setFixedHeight(0);
    // Both outer layouts must forget their hints as well, or `others` would still include the
    // previous height of the rows.
    rows_scroll_->parentWidget()->layout()->invalidate();
    layout()->invalidate();
    const int others = layout()->sizeHint().height();
    // Stays at the natural height when there is no screen to ask, so every row is shown.
    int room = natural.height();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Can be negative when the rest alone is taller than the screen; `least` takes over then.
        room = screen->availableGeometry().height() - others;
    }
    // The headings and two rows stay in view however small the screen.
    const int row = rows_.empty() ? 0 : rows_.front()->name->sizeHint().height() + rows_grid_->verticalSpacing();
    // Capped by the natural height, so a short list is not padded. With a heading of 20 and rows
    // of 34 the minimum is 88, but a single row with a natural height of 54 stays at 54.
    const int least = std::min(natural.height(), rows_grid_->itemAtPosition(0, 0)->sizeHint().height() + 2 * row);
    const int height = std::max(least, std::min(natural.height(), room));
    // The width is added only when a bar will appear; otherwise the bar would cover the right edge
    // of the rows, the "삭제" buttons.
    const int bar = height < natural.height() ? rows_scroll_->verticalScrollBar()->sizeHint().width() : 0;
    rows_scroll_->setFixedSize(natural.width() + bar, height);
}

// The three switches and the document folder.
void SiteEditor::build_switches_and_folder(QVBoxLayout* root, const SiteForm& form)
{
    pps_ = new QCheckBox(QStringLiteral("조달청 발주 현장 (조달청 계약특수조건 업무 포함)"), this);
    pps_->setObjectName(QStringLiteral("pps_check"));
    pps_->setChecked(form.pps);
    show_past_ = new QCheckBox(QStringLiteral("프로그램 등록 전에 이미 기한이 지난 업무도 표시"), this);
    show_past_->setObjectName(QStringLiteral("show_past_check"));
    show_past_->setChecked(form.show_past);
    notify_ = new QCheckBox(
        QStringLiteral("기한이 지났거나 3일 안에 다가오는 업무를 윈도우 알림으로 받기 (하루 한 번, 시공사별)"), this);
    notify_->setObjectName(QStringLiteral("notify_check"));
    notify_->setChecked(form.notify);
    root->addWidget(pps_);
    root->addWidget(show_past_);
    root->addWidget(notify_);

    auto* folder_line = new QHBoxLayout;
    folder_line->addWidget(new QLabel(QStringLiteral("현장 문서 폴더 (공유폴더)"), this));
    doc_root_ = sized_entry(this, form.doc_root, 26, "doc_root_edit");
    folder_line->addWidget(doc_root_);
    QPushButton* folder_button = plain_button(QStringLiteral("폴더 선택"), "doc_root_button", this);
    folder_line->addWidget(folder_button);
    folder_line->addStretch(1);
    root->addLayout(folder_line);
    root->addWidget(coloured_label(FOLDER_HINT, "#888", this));
    connect(folder_button, &QPushButton::clicked, this, &SiteEditor::choose_folder);
}

// "현장 삭제" for a stored site, "저장" and "취소".
void SiteEditor::build_buttons(QVBoxLayout* root)
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // A site without an id is not in the store yet, so there is nothing to delete.
    if (!is_new()) {
        QPushButton* del = plain_button(QStringLiteral("현장 삭제"), "delete_site_button", this);
        buttons->addWidget(del);
        buttons->addSpacing(30);
        connect(del, &QPushButton::clicked, this, &SiteEditor::delete_site);
    }
    QPushButton* save_button = plain_button(QStringLiteral("저장"), "save_button", this);
    QPushButton* cancel_button = plain_button(QStringLiteral("취소"), "cancel_button", this);
    buttons->addWidget(save_button);
    buttons->addWidget(cancel_button);
    root->addLayout(buttons);
    connect(save_button, &QPushButton::clicked, this, &SiteEditor::save);
    // Closes without `finish`: the callback does not run and the outcome stays None.
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here, where `Row` is complete: destroying the pointers in `rows_` needs the full type.
SiteEditor::~SiteEditor() = default;

// The pointers are borrowed from `rows_`; one dangles as soon as its row is removed.
std::vector<SiteEditor::Row*> SiteEditor::rows() const
{
    std::vector<Row*> out;
    for (const auto& r : rows_) {
        out.push_back(r.get());
    }
    return out;
}

// Creates the widgets of one work and ties them to a new `Row`. The grid's parent widget owns the
// widgets, the `Row` only points at them. It does not resize the area; the caller runs `fit_rows`
// when its last row is in.
SiteEditor::Row* SiteEditor::add_row_with(const WorkRowData& data)
{
    auto row = std::make_unique<Row>();
    row->id = data.id;
    row->contracts = data.contracts;
    row->extra = data.extra;
    QWidget* owner = rows_grid_->parentWidget();
    row->name = sized_entry(owner, data.name, 16, "work_name_edit");
    row->company = sized_entry(owner, data.company, 14, "work_company_edit");
    row->start = date_field(owner, data.start, 11, style::font(), QStringLiteral("착공일"));
    row->start->setObjectName(QStringLiteral("work_start_field"));
    row->end = date_field(owner, data.end, 11, style::font(), QStringLiteral("준공예정일"));
    row->end->setObjectName(QStringLiteral("work_end_field"));
    row->history
        = history_button(static_cast<qsizetype>(data.contracts.entries().size()), "work_history_button", owner);
    row->history->setFixedWidth(char_width(row->history->font(), 11) + 12);
    row->remove = plain_button(QStringLiteral("삭제"), "work_remove_button", owner);
    row->remove->setFixedWidth(char_width(row->remove->font(), 5) + 12);

    // Grid rows are counted up and not reused: with works in 1, 2 and 3, after removing 2 the next
    // goes to 4, so a new work still lands below the others.
    const int r = next_grid_row_++;
    // Left-aligned in their columns, so that a date field keeps its button beside the entry
    // when the heading above is the wider of the two.
    int column = 0;
    for (QWidget* w :
         std::initializer_list<QWidget*>{row->name, row->company, row->start, row->end, row->history, row->remove}) {
        rows_grid_->addWidget(w, r, column++, Qt::AlignLeft);
    }

    // The plain pointer stays good after the move below, because only the `unique_ptr` moves, not
    // the `Row` it holds. The two handlers may therefore keep it as long as the row exists.
    Row* raw = row.get();
    connect(raw->history, &QPushButton::clicked, this, [this, raw] { edit_row_history(raw); });
    connect(raw->remove, &QPushButton::clicked, this, [this, raw] { remove_row(raw); });
    rows_.push_back(std::move(row));
    return raw;
}

void SiteEditor::add_row()
{
    add_row_with(WorkRowData{});
    fit_rows();
}

void SiteEditor::remove_row(Row* row)
{
    // Returns before any widget is taken out, so the editor keeps a row to type in.
    if (rows_.size() == 1) {
        // The only row stays, with its id and history: an empty row is skipped on save.
        row->name->clear();
        row->company->clear();
        row->start->set_text({});
        row->end->set_text({});
        return;
    }
    const auto it = std::find_if(rows_.begin(), rows_.end(), [row](const auto& r) { return r.get() == row; });
    if (it == rows_.end()) {
        return;
    }
    for (QWidget* w :
         std::initializer_list<QWidget*>{row->name, row->company, row->start, row->end, row->history, row->remove}) {
        rows_grid_->removeWidget(w);
        // Hidden at once, since the deletion waits for the event loop.
        w->hide();
        // This runs inside the `clicked` signal of `row->remove`; deleting that button directly
        // would destroy the sender while it is still emitting.
        w->deleteLater();
    }
    // Frees the `Row`, so `row` must not be used after this.
    rows_.erase(it);
    fit_rows();
}

void SiteEditor::renew_history_button(QPushButton* button, qsizetype count)
{
    button->setText(history_text(count));
}

// Opens the dialog on the current service contracts. Cancelling changes nothing; "확인" changes only
// the editor, and the store follows on "저장".
void SiteEditor::edit_service_history()
{
    const core::History current = svc_contracts_.entries();
    std::optional<core::History> result = history_runner_(this, SVC_HISTORY_TITLE, current, {});
    if (!result) {
        return;
    }
    // `result` is moved from here, so the lines below read `edited`.
    svc_contracts_.edited = std::move(result);
    renew_history_button(svc_history_button_, static_cast<qsizetype>(svc_contracts_.edited->size()));
    // The end date follows the contracts only when they give one; otherwise the date already typed
    // stays.
    if (const std::optional<QDate> end = cc::latest_end(*svc_contracts_.edited)) {
        svc_end_->set_text(core::dates::iso(end));
    }
}

void SiteEditor::edit_row_history(Row* row)
{
    // The dialog title uses the work's name, then the company, then "공사". A row with a blank name
    // and the company "A" opens "A 계약 이력".
    QString name = row->name->text().trimmed();
    if (name.isEmpty()) {
        name = row->company->text().trimmed();
    }
    if (name.isEmpty()) {
        name = QStringLiteral("공사");
    }
    const core::History current = row->contracts.entries();
    // Unlike the service history, this passes the end date now in the row, as the default end of a
    // new first contract.
    std::optional<core::History> result
        = history_runner_(this, name + QStringLiteral(" 계약 이력"), current, row->end->text());
    if (!result) {
        return;
    }
    row->contracts.edited = std::move(result);
    renew_history_button(row->history, static_cast<qsizetype>(row->contracts.edited->size()));
    if (const std::optional<QDate> end = cc::latest_end(*row->contracts.edited)) {
        row->end->set_text(core::dates::iso(end));
    }
}

// Collects the values as typed, unfinished or wrong ones included; `site_from_form` does the
// checking when `save` calls it.
SiteForm SiteEditor::form() const
{
    SiteForm f;
    f.name = name_->text();
    f.client = client_->text();
    f.svc_start = svc_start_->text();
    f.svc_end = svc_end_->text();
    f.svc_contracts = svc_contracts_;
    for (const auto& r : rows_) {
        f.rows.push_back(r->data());
    }
    f.pps = pps_->isChecked();
    f.show_past = show_past_->isChecked();
    f.notify = notify_->isChecked();
    f.doc_root = doc_root_->text();
    return f;
}

void SiteEditor::save()
{
    core::Site result;
    try {
        // Builds on `site_` as opened and throws on input it rejects. Nothing has been changed by
        // then, so the user corrects the field and tries again.
        result = core::site_rules::site_from_form(form(), site_, sites_);
    } catch (const core::Error& e) {
        ask::error(this, TITLE_INPUT_ERROR, e.text());
        return;
    }
    // `finish` hands `site_` to the callback, so the result has to be in place first; the opened
    // record is set aside in case the write fails.
    core::Site opened = std::move(site_);
    site_ = std::move(result);
    if (!finish(Outcome::Saved)) {
        site_ = std::move(opened); // not written: the next "저장" starts from the site as opened
    }
}

// Both "저장" and "현장 삭제" end here. The outcome is set before the callback and goes back to None if
// it gives false, so `outcome()` does not report a write that failed. Without a callback the
// window simply closes, and the caller reads `outcome()` and `site()`.
bool SiteEditor::finish(Outcome outcome)
{
    outcome_ = outcome;
    if (commit_ && !commit_(outcome_, site_)) {
        outcome_ = Outcome::None;
        return false;
    }
    accept();
    return true;
}

void SiteEditor::delete_site()
{
    // Asks with the name as opened, because that is the site to be deleted even if another name
    // has been typed.
    if (!ask::yes_no(this, TITLE_DELETE_SITE, delete_question(stored_name_))) {
        return;
    }
    finish(Outcome::Delete);
}

void SiteEditor::choose_folder()
{
    const QString current = doc_root_->text();
    const QString chosen = ask::folder(this, TITLE_FOLDER, current);
    doc_root_->setText(core::site_rules::folder_text(chosen, current));
    // `setText` leaves the cursor at the end, which would show only the tail of a long path.
    doc_root_->setCursorPosition(0);
}

SiteEditor* _edit_site(App& app, bool is_new, bool intro)
{
    core::Site* current = app.site();
    // Also protects the uses of `*current` below: when no site is stored the editor starts from an
    // empty record.
    const bool fresh = is_new || current == nullptr;
    const SiteEditor::Mode mode = fresh ? SiteEditor::Mode::New
        : intro                         ? SiteEditor::Mode::Intro
                                        : SiteEditor::Mode::Current;
    auto* editor = new SiteEditor(app.window(), fresh ? core::Site{} : *current, app.store().sites(), mode);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    // The callback may run long after this function returned. If the main window is gone by then,
    // it reports success and the editor closes without writing.
    const QPointer<App> owner(&app);
    // Taken now, because saving overwrites the stored record and `_after_site_saved` needs the
    // earlier folder.
    const QString folder_before = fresh ? QString() : current->doc_root;
    editor->set_commit([owner, folder_before](SiteEditor::Outcome outcome, const core::Site& site) {
        if (!owner) {
            return true;
        }
        App& a = *owner;
        if (outcome == SiteEditor::Outcome::Saved) {
            // Tests the optional: a save that registered no changes gives an empty list and still
            // counts as done.
            if (!save_site(&a, a.store(), a.catalog_index(), site, clock::today(), [&a] { a.refresh(); })) {
                return false;
            }
            // The site is current with the folder as typed, unless it was removed meanwhile.
            if (a.site() && a.site()->doc_root == site.doc_root) {
                a._after_site_saved(folder_before, site.doc_root);
            }
        } else if (outcome == SiteEditor::Outcome::Delete) {
            // Deletes by id, so edits typed in the form have no effect. The refresh follows either
            // way, and a failed delete keeps the editor open.
            const bool deleted = a._try_save([&] { a.store().delete_site(site.id); });
            a.refresh();
            return deleted;
        }
        return true;
    });
    // Returns at once instead of waiting; the window is modal, and its result arrives through the
    // callback. It deletes itself on closing, so the caller must not keep the pointer beyond that.
    editor->show();
    return editor;
}

} // namespace ui
