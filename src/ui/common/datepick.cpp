#include "ui/common/datepick.h"
#include "ui/common/widgets.h"

#include <algorithm>
#include <exception>

#include <QCursor>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "core/calendar/dates.h"
#include "ui/common/clock.h"

namespace ui {

const QString DATE_PICK_TITLE = QStringLiteral("날짜 선택");

namespace {

// clang-format off
const char* const WEEKDAY_LETTERS[] = {"월", "화", "수", "목", "금", "토", "일"};
constexpr const char* SAT_BLUE     = "#1565c0";
constexpr const char* SUN_RED      = "#c62828";
constexpr const char* WEEKDAY_GREY = "#444";
constexpr const char* OTHER_MONTH  = "#bbb";
constexpr const char* PLAIN_TEXT   = "#222";
constexpr const char* TODAY_BG     = "#ffe9a8";
constexpr const char* MARKED_BG    = "#d6e6ff";
constexpr const char* PLAIN_BG     = "#ffffff";
constexpr const char* PRESSED_BG   = "#cfe0ff";
// clang-format on

const QString HINT = QStringLiteral("  노란칸=오늘 · 빨강=일요일·공휴일");

// A width of `chars` characters of the font, as a character-cell toolkit measures it.
QPushButton* nav_button(QWidget* parent, const QString& text, int chars, const char* name)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setFont(style::font());
    b->setFixedWidth(char_width(b->font(), chars) + 12);
    b->setAutoDefault(false);
    return b;
}

bool is_holiday(const QDate& d)
{
    // A calendar that cannot answer must not stop the date field: the day is drawn as ordinary.
    try {
        return !core::dates::holiday_name(d).isEmpty();
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

CalendarDialog::CalendarDialog(QWidget* parent, const std::optional<QDate>& initial, const QString& title)
    : QDialog(parent)
    , today_(clock::today())
    , marked_(initial && initial->isValid() ? *initial : today_)
    , year_(marked_.year())
    , month_(marked_.month())
{
    setObjectName(QStringLiteral("calendar_dialog"));
    setWindowTitle(title);
    setModal(true);
    setFont(style::font());

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // Not resizable: the window keeps the size its contents ask for.
    root->setSizeConstraint(QLayout::SetFixedSize);

    build_head(root);
    build_grid(root);
    build_foot(root);
    draw();
}

// The month shown, between the buttons that go back and on by a year and a month.
void CalendarDialog::build_head(QVBoxLayout* root)
{
    auto* head = new QHBoxLayout;
    head->setContentsMargins(10, 8, 10, 2);
    head->setSpacing(0);
    QPushButton* prev_year = nav_button(this, QStringLiteral("◀◀"), 4, "prev_year_button");
    QPushButton* prev_month = nav_button(this, QStringLiteral("◀"), 3, "prev_month_button");
    QPushButton* next_month = nav_button(this, QStringLiteral("▶"), 3, "next_month_button");
    QPushButton* next_year = nav_button(this, QStringLiteral("▶▶"), 4, "next_year_button");
    month_label_ = new QLabel(this);
    month_label_->setObjectName(QStringLiteral("month_label"));
    month_label_->setFont(style::font(12, true));
    month_label_->setAlignment(Qt::AlignCenter);
    month_label_->setMinimumWidth(char_width(month_label_->font(), 14));
    head->addWidget(prev_year);
    head->addSpacing(2);
    head->addWidget(prev_month);
    head->addWidget(month_label_, 1);
    head->addWidget(next_month);
    head->addSpacing(2);
    head->addWidget(next_year);
    root->addLayout(head);
    connect(prev_year, &QPushButton::clicked, this, [this] { step_months(-12); });
    connect(prev_month, &QPushButton::clicked, this, [this] { step_months(-1); });
    connect(next_month, &QPushButton::clicked, this, [this] { step_months(1); });
    connect(next_year, &QPushButton::clicked, this, [this] { step_months(12); });
}

// The weekday letters above the days, which draw() fills in.
void CalendarDialog::build_grid(QVBoxLayout* root)
{
    grid_ = new QGridLayout;
    grid_->setContentsMargins(10, 2, 10, 4);
    grid_->setHorizontalSpacing(1);
    grid_->setVerticalSpacing(1);
    for (int c = 0; c < 7; ++c) {
        auto* l = new QLabel(QString::fromUtf8(WEEKDAY_LETTERS[c]), this);
        l->setObjectName(QStringLiteral("weekday_label"));
        l->setFont(style::font(10, true));
        l->setAlignment(Qt::AlignCenter);
        l->setFixedWidth(char_width(l->font(), 4) + 8);
        l->setContentsMargins(0, 0, 0, 2);
        const char* color = c == 5 ? SAT_BLUE : (c == 6 ? SUN_RED : WEEKDAY_GREY);
        set_text_color(l, color);
        grid_->addWidget(l, 0, c);
    }
    // The head and the foot are wider than seven days: the days keep together in the middle
    // instead of spreading apart.
    auto* centre = new QHBoxLayout;
    centre->addStretch(1);
    centre->addLayout(grid_);
    centre->addStretch(1);
    root->addLayout(centre);
}

// "오늘", the colour hint and "닫기".
void CalendarDialog::build_foot(QVBoxLayout* root)
{
    auto* foot = new QHBoxLayout;
    foot->setContentsMargins(10, 2, 10, 10);
    auto* today_button = new QPushButton(QStringLiteral("오늘"), this);
    today_button->setObjectName(QStringLiteral("today_button"));
    today_button->setAutoDefault(false);
    auto* hint = new QLabel(HINT, this);
    hint->setObjectName(QStringLiteral("hint_label"));
    hint->setStyleSheet(QStringLiteral("color: #888;"));
    auto* close_button = new QPushButton(QStringLiteral("닫기"), this);
    close_button->setObjectName(QStringLiteral("close_button"));
    close_button->setAutoDefault(false);
    foot->addWidget(today_button);
    foot->addWidget(hint);
    foot->addStretch(1);
    foot->addWidget(close_button);
    root->addLayout(foot);
    connect(today_button, &QPushButton::clicked, this, [this] { pick(today_); });
    // Escape reaches reject() as well: both close without a pick.
    connect(close_button, &QPushButton::clicked, this, &QDialog::reject);
}

QPushButton* CalendarDialog::day_button(const QDate& day) const
{
    for (QPushButton* b : day_buttons_) {
        if (b->property("date").toDate() == day) {
            return b;
        }
    }
    return nullptr;
}

CalendarDialog::DayLook CalendarDialog::look_of(const QDate& day) const
{
    DayLook look;
    // First match wins, in this order, for each property.
    if (day.month() != month_ || day.year() != year_) {
        look.text = QLatin1String(OTHER_MONTH);
    } else if (day.dayOfWeek() == Qt::Sunday || is_holiday(day)) {
        look.text = QLatin1String(SUN_RED);
    } else if (day.dayOfWeek() == Qt::Saturday) {
        look.text = QLatin1String(SAT_BLUE);
    } else {
        look.text = QLatin1String(PLAIN_TEXT);
    }
    if (day == today_) {
        look.background = QLatin1String(TODAY_BG);
    } else if (day == marked_) {
        look.background = QLatin1String(MARKED_BG);
    } else {
        look.background = QLatin1String(PLAIN_BG);
    }
    look.bold = day == marked_;
    return look;
}

void CalendarDialog::step_months(int k)
{
    // Months counted from year 0 make the wrap at year ends plain arithmetic.
    const int total = year_ * 12 + (month_ - 1) + k;
    const int y = total >= 0 ? total / 12 : -((-total + 11) / 12);
    const int m = total - y * 12 + 1;
    if (!QDate(y, m, 1).isValid()) {
        return; // outside the dates the platform can represent
    }
    year_ = y;
    month_ = m;
    draw();
}

void CalendarDialog::pick(const QDate& day)
{
    picked_ = day;
    accept();
}

void CalendarDialog::draw()
{
    for (QPushButton* b : day_buttons_) {
        grid_->removeWidget(b);
        delete b;
    }
    day_buttons_.clear();

    month_label_->setText(QStringLiteral("%1년 %2월").arg(year_).arg(month_));

    const QDate first(year_, month_, 1);
    const QDate last = first.addDays(first.daysInMonth() - 1);
    const QDate grid_start = first.addDays(1 - first.dayOfWeek()); // back to Monday
    const QDate grid_end = last.addDays(7 - last.dayOfWeek()); // on to Sunday

    const QFont plain = style::font(10);
    const QFont bold = style::font(10, true);
    const int width = char_width(plain, 4) + 8;
    int row = 1;
    for (QDate d = grid_start; d <= grid_end; d = d.addDays(1)) {
        const DayLook look = look_of(d);
        auto* b = new QPushButton(QString::number(d.day()), this);
        b->setObjectName(QStringLiteral("day_button"));
        b->setProperty("date", d);
        b->setFlat(true);
        b->setAutoDefault(false);
        b->setFont(look.bold ? bold : plain);
        b->setFixedWidth(width);
        b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background-color: %2; border: none; padding: 3px 0; }"
                                        "QPushButton:pressed { background-color: %3; }")
                             .arg(look.text, look.background, QLatin1String(PRESSED_BG)));
        const QDate day = d;
        connect(b, &QPushButton::clicked, this, [this, day] { pick(day); });
        grid_->addWidget(b, row, d.dayOfWeek() - 1);
        day_buttons_.push_back(b);
        if (d.dayOfWeek() == Qt::Sunday) {
            ++row;
        }
    }
}

void CalendarDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!placed_) {
        placed_ = true;
        // After the first drawing, so the window manager's own placement is already done.
        QTimer::singleShot(0, this, &CalendarDialog::place_near_pointer);
    }
}

void CalendarDialog::place_near_pointer()
{
    const QPoint p = QCursor::pos();
    int x = std::max(0, p.x() - 120);
    int y = std::max(0, p.y() + 10);
    // A field near the bottom or the right edge of a laptop screen would leave the last weeks and
    // "닫기" below or beside the screen: the window moves up or left just enough to show whole.
    if (const QScreen* screen = QGuiApplication::screenAt(p)) {
        const QRect room = screen->availableGeometry();
        const QSize size = frameGeometry().size();
        x = std::max(0, std::min(x, room.x() + room.width() - size.width()));
        y = std::max(0, std::min(y, room.y() + room.height() - size.height()));
    }
    move(x, y);
}

std::optional<QDate> pick_date(QWidget* parent, const std::optional<QDate>& initial, const QString& title)
{
    CalendarDialog dlg(parent ? parent->window() : nullptr, initial, title);
    dlg.exec();
    return dlg.picked();
}

DateField::DateField(QWidget* parent, const QString& text, int width, const QFont& font, const QString& title)
    : QWidget(parent)
    , title_(title)
{
    setObjectName(QStringLiteral("date_field"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);

    edit_ = new QLineEdit(text, this);
    edit_->setObjectName(QStringLiteral("date_edit"));
    edit_->setFont(font);
    edit_->setFixedWidth(char_width(font, width) + 10);

    button_ = new QPushButton(QStringLiteral("📅"), this);
    button_->setObjectName(QStringLiteral("calendar_button"));
    QFont emoji;
    emoji.setFamilies({QStringLiteral("Segoe UI Emoji"), QStringLiteral("Noto Color Emoji")});
    emoji.setPointSize(10);
    button_->setFont(emoji);
    button_->setFlat(true);
    button_->setAutoDefault(false);
    button_->setCursor(Qt::PointingHandCursor);
    button_->setStyleSheet(QStringLiteral("QPushButton { padding: 0 2px; border: none; }"));
    // The glyph may come from a fallback face whose advance is not the one the first family
    // reports, and a colour emoji fills a square as tall as its line: the button takes the widest
    // of these, with its 2 pixels on either side.
    int glyph = std::max(QFontMetrics(emoji).horizontalAdvance(button_->text()), QFontMetrics(emoji).height());
    for (const QString& family : emoji.families()) {
        if (QFontDatabase::hasFamily(family)) {
            QFont face(family);
            face.setPointSize(emoji.pointSize());
            glyph = std::max(glyph, QFontMetrics(face).horizontalAdvance(button_->text()));
        }
    }
    button_->setMinimumWidth(glyph + 4);

    row->addWidget(edit_);
    row->addWidget(button_);

    connect(button_, &QPushButton::clicked, this, &DateField::open_calendar);
}

QString DateField::text() const
{
    return edit_->text();
}

void DateField::set_text(const QString& text)
{
    edit_->setText(text);
    edit_->setCursorPosition(0);
}

void DateField::open_calendar()
{
    std::optional<QDate> initial;
    const QString typed = edit_->text().trimmed();
    if (!typed.isEmpty()) {
        // Text that does not read as a date simply opens on today; the caller reports bad input
        // when it reads the field.
        try {
            initial = core::dates::parse_date(typed);
        } catch (const std::exception&) {
            initial.reset();
        }
    }
    const std::optional<QDate> day = pick_date(this, initial, title_);
    if (day) {
        edit_->setText(day->toString(Qt::ISODate));
        emit picked(*day);
    }
}

DateField* date_field(QWidget* parent, const QString& text, int width, const QFont& font, const QString& title)
{
    return new DateField(parent, text, width, font, title);
}

} // namespace ui
