#include "ui/main/app.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/duties/explain.h"
#include "core/calendar/dates.h"
#include "core/base/error.h"
#include "core/base/paths.h"
#include "core/site/site_rules.h"
#include "ui/common/ask.h"
#include "ui/common/saving.h"
#include "ui/duties/calendar_export.h"
#include "ui/duties/basis_window.h"
#include "ui/duties/catalog_window.h"
#include "ui/duties/form_picker.h"
#include "ui/escalation/es_window.h"
#include "ui/common/clock.h"
#include "ui/main/index_status.h"
#include "ui/documents/doc_box.h"
#include "ui/main/startup.h"
#include "ui/duties/duty_dialogs.h"
#include "ui/progress/daily_popup.h"
#include "ui/progress/progress_view.h"
#include "ui/site/site_editor.h"
#include "ui/site/transfer_dialogs.h"
#include "ui/common/style.h"
#include "ui/common/widgets.h"

namespace ui {

namespace {

constexpr const char* BLOCK_BG = "#e3eaf5";
constexpr const char* DONE_FG = "#999999";
constexpr const char* DONE_BG = "#f4f5f7";

using style::ColumnDef;

// clang-format off
// The tree column, then the data columns due, kind, dday, owner, basis.
const ColumnDef COLUMNS[] = {
    {"업무",  540, Qt::AlignLeft | Qt::AlignVCenter},
    {"기한",  130, Qt::AlignCenter},
    {"유형",   85, Qt::AlignCenter},
    {"D-day",  70, Qt::AlignCenter},
    {"담당",   70, Qt::AlignCenter},
    {"근거",  230, Qt::AlignLeft | Qt::AlignVCenter},
};
// clang-format on

// A wrapped label whose height follows the width it is given: a plain wrapped QLabel asks for
// the height of a much narrower guess and leaves a gap below a long line.
class WrapLabel : public QLabel
{
public:
    WrapLabel(const QString& text, QWidget* parent)
        : QLabel(text, parent)
    {
        setWordWrap(true);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const int w = width() > 1 ? width() : maximumWidth();
        return {QLabel::sizeHint().width(), heightForWidth(w)};
    }
    QSize minimumSizeHint() const override
    {
        return {0, sizeHint().height()};
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        if (height() != heightForWidth(width())) {
            updateGeometry();
        }
    }
};

// The today list. A row's background covers its indentation too, so a section reads as one band.
class TodayTree : public QTreeWidget
{
public:
    using QTreeWidget::QTreeWidget;

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QVariant bg = index.siblingAtColumn(0).data(Qt::BackgroundRole);
        if (bg.isValid()) {
            painter->fillRect(QRect(0, option.rect.y(), viewport()->width(), option.rect.height()), bg.value<QBrush>());
        }
        QTreeWidget::drawRow(painter, option, index);
    }
};

QPushButton* make_button(QWidget* parent, const QString& text, const char* name)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setFont(style::font());
    // The style's minimum button width would push the action bar past the window's width; the
    // text with a little padding is enough.
    b->setMinimumWidth(QFontMetrics(b->font()).horizontalAdvance(text) + 8);
    b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Each window opened from here wires its own button and enables it.
    b->setEnabled(false);
    return b;
}

QHBoxLayout* row_layout(int left, int top, int right, int bottom)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(left, top, right, bottom);
    row->setSpacing(2);
    return row;
}

// Row looks from its tags; a tag later in the list wins where two set the same thing.
void apply_tags(QTreeWidgetItem* item, const QStringList& tags)
{
    QColor bg;
    QColor fg;
    QFont font = style::font();
    for (const QString& tag : tags) {
        if (const QColor c = style::section_color(tag); c.isValid()) {
            bg = c;
        } else if (tag.startsWith(QLatin1String("kind:"))) {
            if (const QColor k = style::kind_color(tag.mid(5)); k.isValid()) {
                fg = k;
            }
        } else if (tag == QLatin1String("header")) {
            font = style::font_b();
        } else if (tag == QLatin1String("block")) {
            font = style::font_b();
            bg = QColor(QLatin1String(BLOCK_BG));
        } else if (tag == QLatin1String("done")) {
            fg = QColor(QLatin1String(DONE_FG));
            bg = QColor(QLatin1String(DONE_BG));
        }
    }
    item->setData(0, App::TAGS_ROLE, tags);
    for (int c = 0; c < 6; ++c) {
        item->setFont(c, font);
        item->setTextAlignment(c, COLUMNS[c].align);
        if (bg.isValid()) {
            item->setBackground(c, bg);
        }
        if (fg.isValid()) {
            item->setForeground(c, fg);
        }
    }
}

} // namespace

App::App(QWidget* parent, const QString& data_file, const QString& catalog_file, core::EarlyRead early)
    : QWidget(parent)
    , store_(std::make_unique<core::Store>(data_file, std::move(early)))
    , catalog_path_(catalog_file.isEmpty() ? core::paths::data_file(QStringLiteral("업무목록.csv")) : catalog_file)
{
    setObjectName(QStringLiteral("app"));
    catalog_ = core::load_catalog(catalog_path_);
    catalog_index_ = core::by_id(catalog_);

    _build();
    refresh();

    // One-shot timers that their handlers re-arm, so a slow handler never piles up calls.
    refresh_timer_.setObjectName(QStringLiteral("refresh_timer"));
    refresh_timer_.setSingleShot(true);
    refresh_timer_.setInterval(REFRESH_MS);
    connect(&refresh_timer_, &QTimer::timeout, this, &App::_periodic_refresh);
    refresh_timer_.start();

    Startup::Windows windows;
    windows.daily_progress = [this] { _daily_progress_popup(*this); };
    windows.new_site = [this] { _edit_site(*this, true); };
    windows.intro_editor = [this]() -> QWidget* { return _edit_site(*this, false, true); };
    startup_ = new Startup(*this, std::move(windows));
    _arm_index();
}

App::~App() = default;

QList<QTimer*> App::store_timers()
{
    return {&refresh_timer_, &index_tick_timer_, startup_->start_timer(), startup_->notify_timer()};
}

core::Site* App::site()
{
    return store_->current_site();
}

void App::_build()
{
    setFont(style::font());
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    _build_top_bar(root);
    _build_actions(root);
    _build_list(root);
    // Shown by the shared-folder index while it builds, just above the detail box.
    index_status_ = new IndexStatus(this);
    root->addWidget(index_status_);
    _build_detail_and_disclaimer(root);
    _wire();
}

// The site with its buttons and today at the right end, then the phase line.
void App::_build_top_bar(QVBoxLayout* root)
{
    QHBoxLayout* top = row_layout(12, 10, 12, 4);
    auto* site_label = new QLabel(QStringLiteral("현장"), this);
    site_label->setFont(style::font_b());
    site_combo_ = new QComboBox(this);
    site_combo_->setObjectName(QStringLiteral("site_combo"));
    site_combo_->setFont(style::font());
    site_combo_->setMinimumContentsLength(34);
    site_combo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    edit_site_button_ = make_button(this, QStringLiteral("현장 정보 수정"), "edit_site_button");
    new_site_button_ = make_button(this, QStringLiteral("+ 새 현장"), "new_site_button");
    export_site_button_ = make_button(this, QStringLiteral("📦 현장 내보내기"), "export_site_button");
    import_site_button_ = make_button(this, QStringLiteral("📥 현장 가져오기"), "import_site_button");
    calendar_button_ = make_button(this, QStringLiteral("📅 일정 내보내기"), "calendar_export_button");
    today_label_ = new QLabel(this);
    today_label_->setObjectName(QStringLiteral("today_label"));
    today_label_->setFont(style::font());
    top->addWidget(site_label);
    top->addWidget(site_combo_);
    top->addWidget(edit_site_button_);
    top->addWidget(new_site_button_);
    top->addSpacing(12);
    top->addWidget(export_site_button_);
    top->addWidget(import_site_button_);
    top->addWidget(calendar_button_);
    top->addStretch(1);
    top->addWidget(today_label_);
    root->addLayout(top);

    // Phase line.
    QHBoxLayout* phase = row_layout(14, 2, 14, 2);
    phase_label_ = new QLabel(this);
    phase_label_->setObjectName(QStringLiteral("phase_label"));
    phase_label_->setFont(style::font(13, true));
    // The stages of many works stand on one line, wider than any screen: the line takes the
    // window's width, and its tool tip holds it whole.
    phase_label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    phase->addWidget(phase_label_, 1);
    root->addLayout(phase);
}

// What to do with the list on the left, its filters on the right; then the legend of the kind
// colours.
void App::_build_actions(QVBoxLayout* root)
{
    QHBoxLayout* actions = row_layout(12, 6, 12, 6);
    register_button_ = make_button(this, QStringLiteral("➕ 일이 생겼어요 (접수·요청 등록)"), "register_button");
    complete_button_ = make_button(this, QStringLiteral("✔ 완료 처리"), "complete_button");
    basis_button_ = make_button(this, QStringLiteral("📜 근거 원문"), "basis_button");
    form_button_ = make_button(this, QStringLiteral("📄 서식"), "form_button");
    docbox_button_ = make_button(this, QStringLiteral("📁 문서함"), "docbox_button");
    catalog_button_ = make_button(this, QStringLiteral("📋 전체 업무 목록"), "catalog_button");
    progress_button_ = make_button(this, QStringLiteral("📈 공정률"), "progress_button");
    es_button_ = make_button(this, QStringLiteral("💹 ES 요건 확인"), "es_button");
    style::apply(es_button_, style::ES_BTN);
    for (QPushButton* b : {register_button_, complete_button_, basis_button_, form_button_, docbox_button_,
                           catalog_button_, progress_button_, es_button_}) {
        actions->addWidget(b);
    }
    actions->addStretch(1);
    // However narrow the window, the filters keep apart from the buttons.
    actions->addSpacing(16);
    auto* owner_label = new QLabel(QStringLiteral("담당"), this);
    owner_label->setObjectName(QStringLiteral("owner_label"));
    owner_combo_ = new QComboBox(this);
    owner_combo_->setObjectName(QStringLiteral("owner_combo"));
    owner_combo_->setFont(style::font());
    owner_combo_->setMinimumContentsLength(8);
    owner_combo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    owner_combo_->addItems(today::owner_values(catalog_));
    later_check_ = new QCheckBox(QStringLiteral("30일 이후 업무도 보기"), this);
    later_check_->setObjectName(QStringLiteral("later_check"));
    done_check_ = new QCheckBox(QStringLiteral("완료한 업무도 보기"), this);
    done_check_->setObjectName(QStringLiteral("done_check"));
    actions->addWidget(owner_label);
    actions->addSpacing(4);
    actions->addWidget(owner_combo_);
    actions->addWidget(later_check_);
    actions->addSpacing(8);
    actions->addWidget(done_check_);
    root->addLayout(actions);

    // Legend of the kind colours.
    QHBoxLayout* legend = row_layout(14, 0, 12, 2);
    legend->setSpacing(8);
    auto* legend_title = new QLabel(QStringLiteral("유형 글자색:"), this);
    legend_title->setStyleSheet(QStringLiteral("color: #666;"));
    legend->addWidget(legend_title);
    for (const style::KindColor& k : style::KIND_COLORS) {
        auto* l = new QLabel(QStringLiteral("■ ") + QString::fromUtf8(k.kind), this);
        l->setObjectName(QStringLiteral("legend_label"));
        l->setFont(style::font_b());
        set_text_color(l, k.color);
        legend->addWidget(l);
    }
    legend->addStretch(1);
    root->addLayout(legend);
}

// The today list.
void App::_build_list(QVBoxLayout* root)
{
    QHBoxLayout* list = row_layout(12, 0, 12, 0);
    tree_ = new TodayTree(this);
    tree_->setObjectName(QStringLiteral("today_tree"));
    style_list(tree_);
    tree_->setColumnCount(6);
    QStringList headings;
    for (const ColumnDef& c : COLUMNS) {
        headings << QString::fromUtf8(c.heading);
    }
    tree_->setHeaderLabels(headings);
    for (int c = 0; c < 6; ++c) {
        tree_->setColumnWidth(c, COLUMNS[c].width);
        tree_->headerItem()->setTextAlignment(c, COLUMNS[c].align);
    }
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tree_->setExpandsOnDoubleClick(false);
    list->addWidget(tree_);
    root->addLayout(list, 1);
}

// Four lines of explanation for the selected row, and the disclaimer below.
void App::_build_detail_and_disclaimer(QVBoxLayout* root)
{
    QHBoxLayout* detail = row_layout(12, 6, 12, 0);
    detail_ = new QPlainTextEdit(this);
    detail_->setObjectName(QStringLiteral("detail_box"));
    detail_->setReadOnly(true);
    detail_->setFont(style::font());
    detail_->setFrameShape(QFrame::NoFrame);
    detail_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    detail_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    detail_->setStyleSheet(QStringLiteral("QPlainTextEdit { background-color: #fafafa; padding: 6px 12px; }"));
    const int line = QFontMetrics(detail_->font()).lineSpacing();
    // Five lines for the detail, which fit the six of the counting in the smaller type beside it.
    const int box_height = line * 5 + 2 * 6 + 2 * static_cast<int>(detail_->document()->documentMargin());
    detail_->setFixedHeight(box_height);
    detail->addWidget(detail_, 4);
    // How the selected duty's deadline was counted, beside the detail box.
    explain_ = new QPlainTextEdit(this);
    explain_->setObjectName(QStringLiteral("explain_box"));
    explain_->setReadOnly(true);
    explain_->setFont(style::font(9));
    explain_->setFrameShape(QFrame::NoFrame);
    explain_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    explain_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    explain_->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background-color: #f3f6fa; color: #37474f; padding: 4px 10px; }"));
    explain_->setFixedHeight(box_height);
    detail->addSpacing(6);
    detail->addWidget(explain_, 5);
    root->addLayout(detail);

    // Disclaimer: left-justified, wrapped at 1150 pixels.
    QHBoxLayout* foot = row_layout(14, 6, 14, 6);
    auto* disclaimer = new WrapLabel(style::DISCLAIMER, this);
    disclaimer->setObjectName(QStringLiteral("disclaimer_label"));
    disclaimer->setMaximumWidth(1150);
    disclaimer->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    disclaimer->setStyleSheet(QStringLiteral("color: #888;"));
    foot->addWidget(disclaimer, 1);
    foot->addStretch(0);
    root->addLayout(foot);
}

// The list's own controls, and each button to the window it opens.
void App::_wire()
{
    connect(site_combo_, &QComboBox::activated, this, &App::_on_site_pick);
    connect(owner_combo_, &QComboBox::currentTextChanged, this, [this](const QString& owner) {
        filters_.owner = owner;
        refresh();
    });
    connect(later_check_, &QCheckBox::toggled, this, [this](bool on) {
        filters_.show_later = on;
        refresh();
    });
    connect(done_check_, &QCheckBox::toggled, this, [this](bool on) {
        filters_.show_done = on;
        refresh();
    });
    connect(tree_, &QTreeWidget::itemSelectionChanged, this, &App::_on_select);
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, &App::_on_double);

    // Completion, event registration and the progress screens.
    for (QPushButton* b : {register_button_, complete_button_, progress_button_}) {
        b->setEnabled(true);
    }
    connect(register_button_, &QPushButton::clicked, this, [this] { _add_event(*this); });
    connect(complete_button_, &QPushButton::clicked, this, [this] { _complete(*this); });
    connect(progress_button_, &QPushButton::clicked, this, [this] { _progress_view(*this); });

    // The site editor: the current site, or a new one.
    for (QPushButton* b : {edit_site_button_, new_site_button_}) {
        b->setEnabled(true);
    }
    connect(edit_site_button_, &QPushButton::clicked, this, [this] { _edit_site(*this); });
    connect(new_site_button_, &QPushButton::clicked, this, [this] { _edit_site(*this, true); });

    // The cited articles of the selected duty.
    basis_button_->setEnabled(true);
    connect(basis_button_, &QPushButton::clicked, this, [this] { _show_basis(*this); });

    // The paperwork of the selected duty, and the whole catalogue.
    for (QPushButton* b : {form_button_, catalog_button_}) {
        b->setEnabled(true);
    }
    connect(form_button_, &QPushButton::clicked, this, [this] { _open_form(*this); });
    connect(catalog_button_, &QPushButton::clicked, this, [this] { _catalog_view(*this); });

    // The open duties as a file for the user's own calendar.
    calendar_button_->setEnabled(true);
    connect(calendar_button_, &QPushButton::clicked, this, [this] { _export_calendar(*this); });
    // A site written to a package, and one read back.
    for (QPushButton* b : {export_site_button_, import_site_button_}) {
        b->setEnabled(true);
    }
    connect(export_site_button_, &QPushButton::clicked, this, [this] { _export_site(*this); });
    connect(import_site_button_, &QPushButton::clicked, this, [this] { _import_site(*this); });

    // The price-escalation check of the current site.
    es_button_->setEnabled(true);
    connect(es_button_, &QPushButton::clicked, this, [this] { _show_es(*this); });

    // The document box of the current site.
    docbox_button_->setEnabled(true);
    connect(docbox_button_, &QPushButton::clicked, this, [this] { _doc_box(*this); });
}

void App::refresh()
{
    const QDate today = clock::today();
    today_label_->setText(QStringLiteral("오늘 ") + core::dates::fmt(today));

    core::Site* current = site();
    {
        const QSignalBlocker block(site_combo_);
        site_combo_->clear();
        int current_index = -1;
        int i = 0;
        for (const auto& s : store_->sites()) {
            site_combo_->addItem(s->name);
            if (s.get() == current) {
                current_index = i;
            }
            ++i;
        }
        site_combo_->setCurrentIndex(current_index);
        // A site's name is often longer than the 34 characters the drop-down shows.
        site_combo_->setToolTip(current ? current->name : QString());
    }

    const today::View view = today::build_view(current, catalog_, catalog_index_, today, filters_);
    {
        const QSignalBlocker block(tree_);
        items_by_row_.clear();
        done_by_row_.clear();
        tree_->clear();
    }
    phase_label_->setText(view.stage);
    phase_label_->setToolTip(view.stage);
    phase_label_->setFont(style::font(view.stage_point_size, true));
    if (!view.has_site) {
        _set_detail(QString());
        return;
    }
    fill_tree(view);
    _set_detail(view.detail);
}

void App::fill_tree(const today::View& view)
{
    const QSignalBlocker block(tree_);
    tree_->setUpdatesEnabled(false);
    QList<QTreeWidgetItem*> top;
    std::function<QTreeWidgetItem*(const today::Row&)> make = [&](const today::Row& r) -> QTreeWidgetItem* {
        auto* it = new QTreeWidgetItem;
        it->setText(0, r.text);
        for (int c = 0; c < 5; ++c) {
            it->setText(c + 1, r.cols[c]);
        }
        apply_tags(it, r.tags);
        if (r.kind == today::RowKind::Item) {
            items_by_row_.insert(it, view.items[r.item]);
        } else if (r.kind == today::RowKind::Done) {
            done_by_row_.insert(it, r.done_key);
        }
        for (const today::Row& child : r.children) {
            it->addChild(make(child));
        }
        return it;
    };
    for (const today::Row& r : view.rows) {
        top << make(r);
    }
    tree_->addTopLevelItems(top);
    tree_->expandAll();
    tree_->setUpdatesEnabled(true);
}

std::optional<core::planner::Item> App::_selected() const
{
    const QList<QTreeWidgetItem*> sel = tree_->selectedItems();
    if (sel.isEmpty()) {
        return std::nullopt;
    }
    const auto it = items_by_row_.constFind(sel.first());
    if (it == items_by_row_.constEnd()) {
        return std::nullopt;
    }
    return it.value();
}

void App::_set_detail(const QString& text)
{
    detail_->setPlainText(text);
    // Beside the counting the box is narrow: a long title and basis wrap below its edge.
    detail_->setToolTip(text);
    _set_explanation({});
}

void App::_set_explanation(const QStringList& lines)
{
    const QString text = lines.join(u'\n');
    explain_->setPlainText(text);
    // The box is small and a long list of holidays wraps below its edge: the whole text on hover.
    explain_->setToolTip(text);
}

void App::_on_select()
{
    const QList<QTreeWidgetItem*> sel = tree_->selectedItems();
    if (sel.isEmpty()) {
        return;
    }
    core::Site* s = site();
    if (const auto d = done_by_row_.constFind(sel.first()); d != done_by_row_.constEnd() && s) {
        if (const core::DoneRecord* rec = s->done.find(d.value())) {
            _set_detail(today::done_detail(*s, catalog_index_, d.value(), *rec));
        }
        return;
    }
    if (const auto i = items_by_row_.constFind(sel.first()); i != items_by_row_.constEnd()) {
        _set_detail(today::item_detail(i.value(), catalog_index_));
        if (s) {
            _set_explanation(core::explain::explain(i.value(), *s));
        }
    }
    // Headers, blocks and the message row leave the box as it was.
}

void App::_on_double()
{
    const QList<QTreeWidgetItem*> sel = tree_->selectedItems();
    if (!sel.isEmpty()) {
        if (const auto d = done_by_row_.constFind(sel.first()); d != done_by_row_.constEnd()) {
            _undo_done(d.value());
            return;
        }
    }
    _complete(*this);
}

void App::_undo_done(QString key)
{
    core::Site* s = site();
    if (!s) {
        return;
    }
    const core::DoneRecord* rec = s->done.find(key);
    const QString date = rec ? rec->date : QString();
    const QString name = today::done_title(*s, catalog_index_, key);
    if (!ask::yes_no(this, today::UNDO_TITLE, today::undo_question(name, date))) {
        return;
    }
    if (!_try_save([&] { store_->undo_done(*s, key); })) {
        return; // memory, file and window are as they were
    }
    refresh();
}

void App::_on_site_pick()
{
    // A failed save leaves the old choice, which the refresh shows again.
    if (const core::Site* chosen = core::site_rules::site_by_name(store_->sites(), site_combo_->currentText())) {
        const QString id = chosen->id;
        _try_save([&] { store_->set_current(id); });
    }
    refresh();
    _prefetch_site_folder();
}

void App::_periodic_refresh()
{
    refresh();
    refresh_timer_.start(REFRESH_MS);
}

core::Settings App::_settings() const
{
    return core::Settings();
}

void App::_save_setting(const QString& key, const core::json_io::Json& value)
{
    core::Settings().save_setting(key, value);
}

bool App::_try_save(const std::function<void()>& change)
{
    return save_change(this, *store_, change);
}

} // namespace ui
