/*
 * Turns a document into duty data through two modal dialogs: one registers a new event under the
 * document's title, the other marks an open duty as done. Each dialog is run by a free function
 * that returns true only when the change was saved and the dialog accepted. They save at different
 * moments: registration writes through a commit callback while its window is still open,
 * completion only collects a choice and writes after the window has closed. In both, the combo
 * index is also the index into the vector the combo was filled from, so the two must keep the same
 * order.
 */
#include "ui/documents/doc_dialogs.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "core/base/error.h"
#include "core/calendar/dates.h"
#include "core/documents/doc_box_rules.h"
#include "core/documents/docbox.h"
#include "core/duties/duties.h"
#include "ui/common/ask.h"
#include "ui/common/clock.h"
#include "ui/common/datepick.h"
#include "ui/common/saving.h"
#include "ui/common/style.h"
#include "ui/common/widgets.h"
#include "ui/main/app.h"

namespace ui {

namespace rules = core::doc_box;

namespace {

// The document title over both columns, in FONT_B, wrapped at `width` pixels.
QLabel* title_label(QWidget* parent, const QString& title, int width)
{
    auto* l = new QLabel(title, parent);
    l->setObjectName(QStringLiteral("doc_title_label"));
    l->setFont(style::font_b());
    l->setWordWrap(true);
    // The cap is what makes a long title break into lines instead of widening the dialog; the tool
    // tip carries the same title.
    l->setMaximumWidth(width);
    l->setToolTip(title);
    return l;
}

// A pick-only combo whose width follows `chars` rather than its longest entry, so a long duty
// label cannot stretch the window.
QComboBox* make_duty_combo(QWidget* parent, int chars)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QStringLiteral("duty_combo"));
    c->setFont(style::font());
    c->setEditable(false);
    c->setMinimumContentsLength(chars);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return c;
}

QLabel* field_label(QWidget* parent, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setFont(style::font());
    l->setContentsMargins(0, 6, 0, 6);
    return l;
}

// The date of a dialog's field: absent after the error box (bad or empty text).
std::optional<QDate> read_date(QWidget* parent, const DateField* field)
{
    // Two failures are told apart: parse_date throws for text it refuses, and the error's own text
    // is shown, or it returns nothing, which gets the fixed empty-date message. The user has been
    // told in both cases, so callers simply return.
    try {
        if (std::optional<QDate> d = core::dates::parse_date(field->text())) {
            return d;
        }
    } catch (const core::Error& e) {
        ask::error(parent, duties::DATE_ERROR_TITLE, e.text());
        return std::nullopt;
    }
    ask::error(parent, duties::DATE_ERROR_TITLE, duties::DATE_EMPTY);
    return std::nullopt;
}

} // namespace

// ---- 업무로 등록 ----------------------------------------------------------------------------------

DocEventDialog::DocEventDialog(
    QWidget* parent, const core::Catalog& catalog, const core::Site& site, const QString& title, const QDate& date)
    : QDialog(parent)
    , title_(title)
    , offered_(core::duties::event_duties(catalog, site))
{
    setObjectName(QStringLiteral("doc_event_dialog"));
    setWindowTitle(DOC_EVENT_TITLE);
    setModal(true);
    setFont(style::font());
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(14, 14, 14, 14);
    grid->addWidget(title_label(this, title, 620), 0, 0, 1, 2);

    grid->addWidget(field_label(this, QStringLiteral("업무")), 1, 0);
    duties_ = make_duty_combo(this, 70);
    const std::optional<QString> suggested = core::docbox::suggest(title);
    int chosen = -1;
    for (const core::TaskDef* t : offered_) {
        if (suggested && t->id == *suggested) {
            // count() is read before the item is added, so it is the index this duty is about to
            // get: with two items already in the combo, chosen becomes 2.
            chosen = duties_->count();
        }
        duties_->addItem(rules::duty_label(*t));
    }
    // Needed even when chosen is still -1, because Qt selects the first item by itself once an
    // empty combo is filled. Without it, Enter could register a duty nobody picked.
    duties_->setCurrentIndex(chosen); // empty without a suggestion among them
    grid->addWidget(duties_, 1, 1);

    grid->addWidget(field_label(this, QStringLiteral("접수일")), 2, 0);
    // The field works on ISO text, such as 2025-03-05 for 5 March 2025; an invalid date is passed
    // as empty text.
    date_ = new DateField(this, date.toString(Qt::ISODate), 14, style::font(), QStringLiteral("접수일"));
    date_->setObjectName(QStringLiteral("receipt_date_field"));
    grid->addWidget(date_, 2, 1, Qt::AlignLeft);

    pick_ = _work_picker(this, site, title);
    // The picker may come without a frame; row 3 then stays empty, and confirm() still asks pick_
    // for its answer.
    if (pick_.frame) {
        pick_.frame->setContentsMargins(0, 6, 0, 0);
        grid->addWidget(pick_.frame, 3, 0, 1, 2);
    }

    auto* ok = new QPushButton(QStringLiteral("등록"), this);
    ok->setObjectName(QStringLiteral("register_button"));
    ok->setDefault(true);
    grid->addItem(new QSpacerItem(0, 10), 4, 0);
    grid->addWidget(ok, 5, 1, Qt::AlignRight);
    connect(ok, &QPushButton::clicked, this, &DocEventDialog::confirm);
    // A cancelled dialog must not hand out a choice left from an earlier acceptance.
    connect(this, &QDialog::rejected, this, [this] { choice_.reset(); });
}

// Checks duty, work and date in that order and stops at the first failure, leaving the window open
// with everything entered so far.
void DocEventDialog::confirm()
{
    const int i = duties_->currentIndex();
    if (i < 0 || i >= static_cast<int>(offered_.size())) {
        ask::error(this, CHOICE_TITLE, PICK_EVENT_DUTY);
        return;
    }
    const std::optional<QString> work = pick_.read();
    if (!work) {
        ask::error(this, CHOICE_TITLE, PICK_DOC_WORK);
        return;
    }
    const std::optional<QDate> date = read_date(this, date_);
    if (!date) {
        return;
    }
    const EventChoice choice{offered_[static_cast<size_t>(i)], *date, rules::event_memo(title_), *work};
    // Without a callback the dialog only records the choice. With one, choice_ is set only after
    // the callback reports success, so a failed write never looks like a result.
    if (commit_ && !commit_(choice)) {
        return; // not written: the window stays as the user left it
    }
    choice_ = choice;
    accept();
}

bool _register_doc_event(
    QWidget* parent, App& app, core::Site& site, const QString& title, const QDate& date, const QString& doc_key)
{
    DocEventDialog dialog(parent, app.catalog(), site, title, date);
    // Lives outside the callback because the closing message needs it after the dialog is done; a
    // second attempt after a failed save replaces its contents.
    std::vector<core::duties::RegisteredEvent> registered;
    // Written before the window closes, so that a failed save leaves it open with the choice.
    dialog.set_commit([&](const EventChoice& c) {
        return save_change(&dialog, app.store(), [&] {
            registered = core::duties::register_event(app.store(), site, app.catalog_index(), *c.task, c.base,
                                                      clock::today(), c.memo, c.work);
            // The duty itself carries the letter; its companions do not.
            for (core::EventRecord& e : site.events) {
                // The first registered event is the duty itself, found again in the site by its
                // id. The emptiness test must come first, since front() on an empty vector is
                // undefined. This runs inside the saved change, so the document key is part of the
                // same save as the event.
                if (!registered.empty() && e.id == registered.front().event_id) {
                    e.doc = doc_key;
                }
            }
        });
    });
    if (dialog.exec() != QDialog::Accepted || !dialog.choice()) {
        return false;
    }
    const EventChoice& c = *dialog.choice();
    app.refresh();
    ask::info(parent, duties::REGISTERED_TITLE, rules::registered_text(core::duties::tasks_of(registered), c.base));
    return true;
}

// ---- 관련 업무 완료 처리 ----------------------------------------------------------------------------

DocCompleteDialog::DocCompleteDialog(QWidget* parent,
                                     std::vector<core::planner::Item> open,
                                     const QString& title,
                                     const QDate& date)
    : QDialog(parent)
    , open_(std::move(open))
{
    setObjectName(QStringLiteral("doc_complete_dialog"));
    setWindowTitle(DOC_COMPLETE_TITLE);
    setModal(true);
    setFont(style::font());
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(14, 14, 14, 14);
    grid->addWidget(title_label(this, title, 640), 0, 0, 1, 2);

    grid->addWidget(field_label(this, QStringLiteral("완료할 업무")), 1, 0);
    duties_ = make_duty_combo(this, 80);
    for (const core::planner::Item& item : open_) {
        duties_->addItem(rules::open_label(item));
    }
    // Clears Qt's automatic selection of the first item; nothing is suggested here, so the user
    // has to pick the duty to complete.
    duties_->setCurrentIndex(-1);
    grid->addWidget(duties_, 1, 1);

    grid->addWidget(field_label(this, QStringLiteral("처리일")), 2, 0);
    date_ = new DateField(this, date.toString(Qt::ISODate), 14, style::font(), QStringLiteral("처리일"));
    date_->setObjectName(QStringLiteral("done_date_field"));
    grid->addWidget(date_, 2, 1, Qt::AlignLeft);

    auto* ok = new QPushButton(QStringLiteral("완료 처리"), this);
    ok->setObjectName(QStringLiteral("complete_button"));
    ok->setDefault(true);
    grid->addItem(new QSpacerItem(0, 10), 3, 0);
    grid->addWidget(ok, 4, 1, Qt::AlignRight);
    connect(ok, &QPushButton::clicked, this, &DocCompleteDialog::confirm);
    connect(this, &QDialog::rejected, this, [this] { choice_.reset(); });
}

// Only collects the duty and the date. Nothing is written here: _complete_by_doc saves once the
// window has closed.
void DocCompleteDialog::confirm()
{
    const int i = duties_->currentIndex();
    if (i < 0 || i >= static_cast<int>(open_.size())) {
        ask::error(this, CHOICE_TITLE, PICK_OPEN_DUTY);
        return;
    }
    const std::optional<QDate> date = read_date(this, date_);
    if (!date) {
        return;
    }
    choice_ = Choice{open_[static_cast<size_t>(i)], *date};
    accept();
}

bool _complete_by_doc(QWidget* parent, App& app, core::Site& site, const QString& title, const QDate& date)
{
    // The list is built once, for today, and then moved into the dialog, so `open` must not be
    // used after that. The choice carries its own item.
    std::vector<core::planner::Item> open = core::planner::build_items(site, app.catalog(), clock::today());
    if (open.empty()) {
        ask::info(parent, duties::NOTICE_TITLE, NOTHING_TO_DONE);
        return false;
    }
    DocCompleteDialog dialog(parent, std::move(open), title, date);
    if (dialog.exec() != QDialog::Accepted || !dialog.choice()) {
        return false;
    }
    const DocCompleteDialog::Choice c = *dialog.choice();
    // A failed save ends here, before the completion message and the offer of a next duty.
    if (!app._try_save([&] { app.store().mark_done(site, c.item.key, c.date, rules::done_memo(title)); })) {
        return false;
    }
    ask::info(parent, duties::COMPLETE_TITLE, rules::completed_text(c.item, c.date));
    _offer_next(app, site, c.item, c.date, parent);
    // Comes after _offer_next so that the redraw also covers any change made there.
    app.refresh();
    return true;
}

} // namespace ui
