#include "ui/main/startup.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent>

#include "core/base/paths.h"
#include "core/base/settings.h"
#include "core/calendar/holidays.h"
#include "core/duties/holiday_review.h"
#include "core/site/site_rules.h"
#include "ui/main/app.h"
#include "ui/main/holiday_review_box.h"
#include "ui/common/clock.h"
#include "core/platform/notify.h"
#include "ui/common/style.h"
#include "ui/common/widgets.h"

namespace ui {

namespace startup {

const std::array<GuideStep, 4>& GUIDE_STEPS()
{
    static const std::array<GuideStep, 4> steps = {{
        {QStringLiteral("①  사업단 (감리용역)"),
         QStringLiteral(
             "현장명 · 발주청 · 용역 착수일 · 만료일을 입력합니다. 날짜는 칸 옆 📅를 눌러 달력에서 고르면 됩니다.")},
        {QStringLiteral("②  시공사 (도급공사)"),
         QStringLiteral("공사마다 한 줄씩 — 공사명 · 시공사 · 착공일 · 준공예정일.\n"
                        "공사가 여럿이면 [+ 시공사 추가]를 눌러 줄을 늘립니다.")},
        {QStringLiteral("③  현장 문서 폴더 (선택)"),
         QStringLiteral(
             "현장 공유폴더의 맨 위 폴더를 [폴더 선택]으로 한 번만 지정하세요.\n"
             "처음 읽을 때는 몇 분 걸릴 수 있고(진행 막대·[중지] 표시), 그동안에도 프로그램은 쓸 수 있습니다.")},
        {QStringLiteral("④  매일 쓰는 법"),
         QStringLiteral("• 오늘 할 일: 기한 순으로 나옵니다. 끝낸 업무는 더블클릭 → 완료 처리.\n"
                        "• 📁 문서함: [📥 접수] 받은 공문 → [업무로 등록] (법정 기한 자동 계산)\n")
             + QString(17, QLatin1Char(' '))
             + QStringLiteral("[📤 발송] 보낸 공문 → [관련 업무 완료 처리]\n"
                              "• 기한이 지났거나 3일 안에 다가오면 윈도우 알림(오른쪽 아래)으로 알려드립니다.")},
    }};
    return steps;
}

bool offers_registration(bool first, bool has_sites)
{
    return first || !has_sites;
}

bool close_opens_registration(bool offers, bool by_button, bool has_sites)
{
    return offers && (by_button || !has_sites);
}

QPoint guide_position(const QRect& main_window, int guide_width)
{
    const int dx = std::max(0, (main_window.width() - guide_width) / 2);
    return {main_window.x() + dx, main_window.y() + 60};
}

} // namespace startup

namespace {

constexpr const char* LEAD_COLOR = "#555";
constexpr const char* STEP_COLOR = "#1565c0";
constexpr int STEP_INDENT = 22;

QLabel* label(QWidget* parent, const QString& text, const QFont& font, const char* color = nullptr)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    if (color != nullptr) {
        set_text_color(l, color);
    }
    return l;
}

// Calls `then` once, when `window` is hidden or destroyed: the start-up popups wait for the
// intro editor without a nested event loop.
class CloseWatcher : public QObject
{
public:
    // `then` belongs to `owner`: it is dropped when the owner is gone before it runs.
    CloseWatcher(QWidget* window, QObject* owner, std::function<void()> then)
        : QObject(window)
        , owner_(owner)
        , then_(std::move(then))
    {
        window->installEventFilter(this);
        connect(window, &QObject::destroyed, this, [this] { fire(); });
    }
    ~CloseWatcher() override
    {
        fire();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A spontaneous hide comes from the window system (the window was minimized): the window
        // is still open and the next one must go on waiting.
        if (event->type() == QEvent::Hide && !event->spontaneous() && watched == parent()) {
            fire();
        }
        return false;
    }

private:
    void fire()
    {
        std::function<void()> then = std::exchange(then_, {});
        if (then && owner_) {
            // Queued: whatever closes the window finishes before the next one opens.
            QTimer::singleShot(0, owner_.data(), std::move(then));
        }
    }
    QPointer<QObject> owner_;
    std::function<void()> then_;
};

} // namespace

StartupGuide::StartupGuide(QWidget* parent, bool offers_registration, bool hide_guide)
    : QWidget(parent, Qt::Dialog)
    , offers_(offers_registration)
{
    setObjectName(QStringLiteral("startup_guide"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(startup::GUIDE_TITLE);
    setWindowModality(Qt::NonModal);
    setFont(style::font());

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(22, 18, 22, 18);
    root->setSpacing(2);
    root->setSizeConstraint(QLayout::SetFixedSize); // not resizable

    root->addWidget(label(this, startup::GUIDE_HEADING, style::font(14, true)));
    root->addSpacing(4);
    root->addWidget(label(this, startup::GUIDE_LEAD, style::font(), LEAD_COLOR));
    root->addSpacing(12);

    for (std::size_t i = 0; i < startup::GUIDE_STEPS().size(); ++i) {
        const startup::GuideStep& step = startup::GUIDE_STEPS()[i];
        if (i > 0) {
            root->addSpacing(10);
        }
        QLabel* heading = label(this, step.heading, style::font_b(), STEP_COLOR);
        heading->setObjectName(QStringLiteral("step_heading_%1").arg(i + 1));
        root->addWidget(heading);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(STEP_INDENT, 2, 0, 0);
        QLabel* text = label(this, step.text, style::font());
        text->setObjectName(QStringLiteral("step_text_%1").arg(i + 1));
        row->addWidget(text);
        row->addStretch(1);
        root->addLayout(row);
    }

    root->addSpacing(18);
    auto* bottom = new QHBoxLayout;
    hide_box_ = new QCheckBox(startup::GUIDE_HIDE, this);
    hide_box_->setObjectName(QStringLiteral("hide_guide"));
    hide_box_->setChecked(hide_guide);
    button_ = new QPushButton(offers_ ? startup::GUIDE_START : startup::GUIDE_CLOSE, this);
    button_->setObjectName(QStringLiteral("guide_button"));
    button_->setDefault(true);
    connect(button_, &QPushButton::clicked, this, &StartupGuide::press);
    bottom->addWidget(hide_box_);
    bottom->addStretch(1);
    bottom->addWidget(button_);
    root->addLayout(bottom);
}

bool StartupGuide::hide_checked() const
{
    return hide_box_->isChecked();
}

void StartupGuide::press()
{
    by_button_ = true;
    close();
}

void StartupGuide::closeEvent(QCloseEvent* event)
{
    if (!finished_) {
        finished_ = true;
        emit closing(hide_checked(), by_button_);
    }
    event->accept();
}

Startup::Startup(App& app, Windows windows)
    : QObject(&app)
    , app_(app)
    , windows_(std::move(windows))
    , toast_(&core::notify::toast)
{
    start_timer_.setObjectName(QStringLiteral("startup_timer"));
    start_timer_.setSingleShot(true);
    notify_timer_.setObjectName(QStringLiteral("notify_timer"));
    notify_timer_.setSingleShot(true);
    connect(&notify_timer_, &QTimer::timeout, this, &Startup::_notify_tick);
}

Startup::~Startup()
{
    // A send still under way finishes its current notification and drops the rest.
    stop_->store(true);
}

void Startup::arm()
{
    if (app_.store().sites().empty()) {
        connect(&start_timer_, &QTimer::timeout, this, &Startup::_startup_guide);
        start_timer_.start(startup::GUIDE_DELAY_MS);
    } else {
        connect(&start_timer_, &QTimer::timeout, this, &Startup::_startup_popups);
        start_timer_.start(startup::POPUPS_DELAY_MS);
    }
    notify_timer_.start(core::reminders::FIRST_TICK_MS);
}

QWidget* Startup::_holiday_review()
{
    std::vector<const core::Site*> sites;
    for (const auto& s : app_.store().sites()) {
        sites.push_back(s.get());
    }
    const std::optional<core::holiday_review::Review> review = core::holiday_review::review_at_start(
        core::paths::user_file(QString::fromUtf16(core::holiday_review::RECORD_FILE)), sites, app_.catalog(),
        clock::today(), core::holidays::installed());
    if (!review) {
        return nullptr;
    }
    auto* box = new HolidayReviewBox(app_.window(), *review);
    box->show();
    return box;
}

void Startup::_startup_guide()
{
    // No site, so nothing can have moved; the holiday set is recorded all the same.
    _holiday_review();
    if (app_._settings().hide_guide()) {
        if (windows_.new_site) {
            windows_.new_site();
        }
        return;
    }
    _show_guide(true);
}

void Startup::_startup_popups()
{
    // Moved deadlines come first: the popups after it are counted with the new holidays.
    if (QWidget* review = _holiday_review()) {
        new CloseWatcher(review, this, [this] { _startup_popups_after_review(); });
        return;
    }
    _startup_popups_after_review();
}

void Startup::_startup_popups_after_review()
{
    const auto daily = [this] {
        if (windows_.daily_progress) {
            windows_.daily_progress();
        }
    };
    core::Site* site = app_.site();
    if (site != nullptr && core::site_rules::needs_intro(*site) && windows_.intro_editor) {
        QWidget* editor = windows_.intro_editor();
        if (editor != nullptr && editor->isVisible()) {
            new CloseWatcher(editor, this, daily);
            return;
        }
    }
    daily();
}

StartupGuide* Startup::_show_guide(bool first)
{
    if (guide_) {
        guide_->raise();
        guide_->activateWindow();
        return guide_;
    }
    const bool has_sites = !app_.store().sites().empty();
    const bool offers = startup::offers_registration(first, has_sites);
    auto* guide = new StartupGuide(app_.window(), offers, app_._settings().hide_guide());
    connect(guide, &StartupGuide::closing, this,
            [this, offers](bool hide_guide, bool by_button) { guide_closing(offers, hide_guide, by_button); });
    // The fixed size is known only once the widgets are polished and the layout has run.
    guide->ensurePolished();
    for (QWidget* child : guide->findChildren<QWidget*>()) {
        child->ensurePolished();
    }
    guide->layout()->activate();
    guide->move(startup::guide_position(app_.window()->geometry(), guide->width()));
    guide->show();
    guide_ = guide;
    return guide;
}

void Startup::guide_closing(bool offers, bool hide_guide, bool by_button)
{
    // First the choice is stored, then the window goes, then registration opens.
    app_._save_setting(QString::fromLatin1(core::Settings::HIDE_GUIDE), hide_guide);
    QTimer::singleShot(0, this, [this, offers, by_button] {
        const bool has_sites = !app_.store().sites().empty();
        if (startup::close_opens_registration(offers, by_button, has_sites) && windows_.new_site) {
            windows_.new_site();
        }
    });
}

void Startup::_notify_tick()
{
    last_tick_ = core::reminders::tick(app_.store().sites(), app_.catalog(), clock::today(),
                                       core::reminders::default_record_path());
    if (!last_tick_.to_send.empty()) {
        // The sending thread gets copies of the texts and of the sender, nothing of the window.
        last_send_ = QtConcurrent::run([notes = last_tick_.to_send, toast = toast_, stop = stop_] {
            return core::reminders::send_all(notes, toast, stop.get());
        });
    }
    notify_timer_.start(core::reminders::TICK_EVERY_MS);
}

} // namespace ui
