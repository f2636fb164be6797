#include "ui/duties/form_picker.h"

#include <algorithm>

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/base/error.h"
#include "core/catalog/examples.h"
#include "core/platform/excel_open.h"
#include "core/platform/shell.h"
#include "ui/common/ask.h"
#include "ui/common/clock.h"
#include "ui/common/style.h"
#include "ui/common/widgets.h"
#include "ui/main/app.h"
#include "ui/main/settings_window.h"

namespace ui {

namespace {

const QString TITLE = QStringLiteral("서식");
const QString PICKER_TITLE = QStringLiteral("서식 보기");
const QString INFO_SHEET = QStringLiteral("기본정보");
// The site used when none is stored: its copy is "공통_공무양식.xlsx".
const QString NO_SITE = QStringLiteral("공통");

constexpr int MARGIN = 14;
constexpr int TITLE_WRAP = 640;
constexpr int LIST_CHARS = 70;

QString book_of(App& app)
{
    const core::Site* site = app.site();
    return core::forms::site_book(site ? site->name : NO_SITE);
}

void open_book_sheet(App& app, const QString& book, const QString& sheet)
{
    app._set_detail(QStringLiteral("'") + sheet
                    + QStringLiteral("' 서식을 여는 중입니다... (처음엔 몇 초 걸릴 수 있습니다)\n"
                                     "공사명·도급사 등은 서식 파일의 '기본정보' 시트에 한 번만 입력하면 모든 서식에 "
                                     "자동으로 채워집니다."));
    app.repaint();
    // The result is not reported: Excel shows its own state, and a missing sheet or the default
    // program still shows the workbook.
    (void)core::excel_open::open_sheet(book, sheet);
}

} // namespace

FormPicker::FormPicker(QWidget* parent,
                       const core::TaskDef& task,
                       std::vector<core::forms::Choice> choices,
                       std::function<void(const core::forms::Choice&)> launch)
    : QDialog(parent)
    , choices_(std::move(choices))
    , launch_(std::move(launch))
{
    setObjectName(QStringLiteral("form_picker"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(PICKER_TITLE);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(MARGIN, MARGIN, MARGIN, MARGIN);
    root->setSpacing(0);

    auto* title = new QLabel(task.title, this);
    title->setObjectName(QStringLiteral("form_title"));
    title->setFont(style::font_b());
    title->setWordWrap(true);
    title->setMaximumWidth(TITLE_WRAP);
    root->addWidget(title);
    root->addSpacing(8);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("form_list"));
    list_->setFont(style::font());
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const core::forms::Choice& c : choices_) {
        auto* item = new QListWidgetItem(c.label, list_);
        item->setToolTip(c.label); // a long file name may be cut off at 70 characters
    }
    const QFontMetrics fm(list_->font());
    const int lines = std::clamp(int(choices_.size()), 1, MAX_LINES);
    const int row = std::max(list_->sizeHintForRow(0), fm.height());
    const int frame = 2 * list_->frameWidth();
    list_->setFixedWidth(char_width(list_->font(), LIST_CHARS) + frame
                         + list_->verticalScrollBar()->sizeHint().width());
    list_->setFixedHeight(row * lines + frame);
    if (list_->count() > 0) {
        list_->setCurrentRow(0);
    }
    root->addWidget(list_);
    note_ = coloured_label(QString(), "#888", this);
    note_->setObjectName(QStringLiteral("form_note_label"));
    note_->setWordWrap(true);
    note_->setMaximumWidth(list_->maximumWidth());
    note_->hide();
    root->addWidget(note_);
    root->addSpacing(10);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(0, 0, 0, 0);
    settings_ = new QPushButton(QStringLiteral("설정…"), this);
    settings_->setObjectName(QStringLiteral("settings_button"));
    settings_->setFont(style::font());
    settings_->setAutoDefault(false);
    settings_->hide();
    bar->addWidget(settings_);
    bar->addStretch(1);
    open_ = new QPushButton(QStringLiteral("열기"), this);
    open_->setObjectName(QStringLiteral("open_button"));
    open_->setFont(style::font());
    open_->setAutoDefault(false);
    close_ = new QPushButton(QStringLiteral("닫기"), this);
    close_->setObjectName(QStringLiteral("close_button"));
    close_->setFont(style::font());
    close_->setAutoDefault(false);
    bar->addWidget(open_);
    bar->addWidget(close_);
    root->addLayout(bar);

    connect(open_, &QPushButton::clicked, this, &FormPicker::_open_selected);
    connect(list_, &QListWidget::itemDoubleClicked, this, &FormPicker::_open_selected);
    connect(close_, &QPushButton::clicked, this, &QWidget::close);
    connect(settings_, &QPushButton::clicked, this, [this] {
        if (open_settings(this) && saved_) {
            saved_();
        }
    });
}

void FormPicker::offer_settings(std::function<void()> saved)
{
    saved_ = std::move(saved);
    settings_->show();
}

void FormPicker::set_note(const QString& text)
{
    note_->setText(text);
    note_->setToolTip(text);
    note_->setVisible(!text.isEmpty());
}

void FormPicker::_open_selected()
{
    const int row = list_->currentRow();
    if (row < 0 || !list_->currentItem() || !list_->currentItem()->isSelected()) {
        return;
    }
    // The window is gone before the choice opens (which may take Excel some seconds).
    const core::forms::Choice choice = choices_[size_t(row)];
    const auto launch = launch_;
    close();
    launch(choice);
}

FormPicker* _pick_form(App& app, const core::TaskDef& task, std::vector<core::forms::Choice> choices, QWidget* parent)
{
    auto* picker = new FormPicker(parent ? parent : &app, task, std::move(choices),
                                  [&app](const core::forms::Choice& c) { _launch_form(app, c); });
    picker->show();
    return picker;
}

FormPicker* _open_form(App& app, const core::TaskDef* task, QWidget* parent)
{
    QWidget* owner = parent ? parent : &app;
    std::optional<core::planner::Item> selected;
    if (!task) {
        selected = app._selected();
        task = selected ? selected->task : nullptr;
    }
    try {
        if (!task) {
            open_book_sheet(app, book_of(app), INFO_SHEET);
            return nullptr;
        }
        // The shared list may be fetched here, once a day (up to 10 s).
        const core::forms::LibraryChoices library
            = core::forms::library_choices(*task, app._settings().vendor_url(), clock::today());
        std::vector<core::forms::Choice> choices = core::forms::form_choices(
            *task, [&app] { return book_of(app); }, library.choices);
        if (choices.size() == 1) {
            _launch_form(app, choices.front());
            return nullptr;
        }
        if (!choices.empty()) {
            FormPicker* picker = _pick_form(app, *task, std::move(choices), parent);
            picker->set_note(library.note);
            if (app._settings().vendor_url().isEmpty()) {
                // With the address saved, the picker opens again with the shared entries.
                picker->offer_settings([&app, task, parent, picker] {
                    picker->close();
                    _open_form(app, task, parent);
                });
            }
            return picker;
        }
    } catch (const core::Error& e) {
        ask::error(owner, TITLE, e.text());
        return nullptr;
    }
    const core::forms::NoFormMessage m = core::forms::no_form_message(*task);
    if (!m.ask_law_site) {
        ask::info(owner, TITLE, m.text);
    } else if (ask::yes_no(owner, TITLE, m.text)) {
        const core::platform::Opened opened = core::platform::open_url(app._settings().law_url());
        if (!opened.ok()) {
            ask::warning(owner, TITLE, opened.error);
        }
    }
    return nullptr;
}

void _launch_form(App& app, const core::forms::Choice& choice)
{
    QString path = choice.path;
    if (choice.fetch) {
        app._set_detail(QStringLiteral("공유 자료 '") + choice.shared_title
                        + QStringLiteral("'을(를) 내려받는 중입니다..."));
        app.repaint();
        try {
            path = choice.fetch();
        } catch (const core::Error& e) {
            ask::error(&app, QStringLiteral("공유 자료"),
                       QStringLiteral("내려받지 못했습니다 — 인터넷 연결을 확인해주세요.\n(") + e.text() + u')');
            return;
        }
    }
    if (!choice.sheet.isEmpty()) {
        open_book_sheet(app, path, choice.sheet);
        return;
    }
    const core::platform::Opened opened = core::platform::open_path(path);
    if (!opened.ok()) {
        ask::warning(&app, TITLE, opened.error);
    }
}

int _example_count(const core::TaskDef& task)
{
    return core::examples::example_count(task.keywords);
}

} // namespace ui
