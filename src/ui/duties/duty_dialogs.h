// Completing a duty and registering event duties: the date dialog, the work picker, the
// registration window, and the operations the main window and the document box call.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QDate>
#include <QDialog>
#include <QString>
#include <QWidget>

#include "core/catalog/catalog.h"
#include "core/duties/planner.h"
#include "core/site/store.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace ui {

class App;
class DateField;

// ---- Window-free parts -------------------------------------------------------------------

namespace duties {

// clang-format off
inline const QString COMMON_WORK       = QStringLiteral("현장 전체 (용역·공통)");
inline const QString NOTICE_TITLE      = QStringLiteral("안내");
inline const QString DATE_ERROR_TITLE  = QStringLiteral("날짜 오류");
inline const QString DATE_EMPTY        = QStringLiteral("날짜를 입력해주세요.");
inline const QString REGISTERED_TITLE  = QStringLiteral("등록 완료");
inline const QString NEXT_TITLE        = QStringLiteral("이어지는 업무");
inline const QString COMPLETE_TITLE    = QStringLiteral("완료 처리");
inline const QString ALREADY_DONE      = QStringLiteral("이미 완료한 업무입니다. 완료를 취소하려면 더블클릭하세요.");
inline const QString SELECT_FIRST      = QStringLiteral("완료할 업무를 먼저 선택해주세요.");
inline const QString NO_SITE           = QStringLiteral("먼저 현장을 등록해주세요.");
inline const QString PICK_DUTY         = QStringLiteral("목록에서 해당하는 업무를 골라주세요.");
inline const QString PICK_WORK         = QStringLiteral("아래에서 어느 공사 건인지 골라주세요.");
inline const QString EVENT_TITLE       = QStringLiteral("일이 생겼어요 — 무엇을 접수·요청받으셨나요?");
inline const QString BASE_TITLE        = QStringLiteral("기준일 입력");
inline const QString COMPLETE_MEMO     = QStringLiteral("메모 (문서번호·처리내용 등 — 선택)");
inline const QString EVENT_MEMO        = QStringLiteral("메모 (예: 3공구 옹벽, ○○자재 등 — 선택)");
// clang-format on

// The notice after a registration: the duty with its deadline from `base`, then each companion
// with its own.
QString registered_message(const std::vector<const core::TaskDef*>& duties, const QDate& base);

// The question whether to register the follow-up duty `next`, with its base and deadline texts.
QString next_question(const core::TaskDef& next);
// The date dialog's label asking for the base date of `task`.
QString base_prompt(const core::TaskDef& task);

} // namespace duties

// ---- The date dialog ---------------------------------------------------------------------

struct DateAnswer
{
    QDate date;
    QString memo; // trimmed; empty without a memo field

    bool operator==(const DateAnswer&) const = default;
};

class AskDateDialog : public QDialog
{
    Q_OBJECT

public:
    AskDateDialog(QWidget* parent,
                  const QString& title,
                  const QString& label,
                  const QDate& default_date,
                  const std::optional<QString>& memo_label = {},
                  const QString& default_memo = {});

    // What "확인" accepted; absent before that and after a cancel.
    const std::optional<DateAnswer>& answer() const
    {
        return answer_;
    }
    DateField* date_field() const
    {
        return date_;
    }
    QLineEdit* memo_edit() const
    {
        return memo_;
    }

public slots:
    // "확인": parses the field; a bad or empty date shows "날짜 오류" and keeps the dialog open.
    void confirm();

private:
    DateField* date_ = nullptr;
    QLineEdit* memo_ = nullptr;
    std::optional<DateAnswer> answer_;
};

// Asks for a date (and a memo when `memo_label` is given) over `parent`; absent on cancel.
std::optional<DateAnswer> _ask_date(QWidget* parent,
                                    const QString& title,
                                    const QString& label,
                                    const QDate& default_date,
                                    const std::optional<QString>& memo_label = {},
                                    const QString& default_memo = {});

// ---- The work picker ---------------------------------------------------------------------

class WorkPicker : public QWidget
{
    Q_OBJECT

public:
    WorkPicker(QWidget* parent, std::vector<core::planner::PlanWork> works, const QString& guess_from = {});

    // Nothing chosen, a work's id, or the empty reference for the whole site.
    std::optional<QString> chosen() const;
    QComboBox* combo() const
    {
        return combo_;
    }

private:
    std::vector<core::planner::PlanWork> works_;
    QComboBox* combo_ = nullptr;
};

struct WorkPick
{
    WorkPicker* frame = nullptr; // null when the site has fewer than two works
    std::function<std::optional<QString>()> read; // the chosen work reference
};

// The picker for `site` (placed by the caller), or no frame and a reader that always gives the
// empty reference when the site has fewer than two works.
WorkPick _work_picker(QWidget* parent, const core::Site& site, const QString& guess_from = {});

// ---- The registration window -------------------------------------------------------------

struct EventChoice
{
    const core::TaskDef* task = nullptr;
    QDate base;
    QString memo;
    QString work;
};

class EventDialog : public QDialog
{
    Q_OBJECT

public:
    EventDialog(QWidget* parent, const core::Catalog& catalog, const core::Site& site);

    // What "등록" accepted (after the date dialog), or absent.
    const std::optional<EventChoice>& choice() const
    {
        return choice_;
    }
    QTreeWidget* tree() const
    {
        return tree_;
    }
    WorkPicker* picker() const
    {
        return pick_.frame;
    }
    // The row of a duty, or null.
    QTreeWidgetItem* row_of(const QString& task_id) const;

    // Writes an accepted choice while the window is still open; false when the write failed (the
    // error is shown): the window then stays open with the duty and the work still chosen.
    using Commit = std::function<bool(const EventChoice& choice)>;
    void set_commit(Commit commit)
    {
        commit_ = std::move(commit);
    }

public slots:
    // "등록" or a double click: checks the choice, asks for the base date, accepts.
    void register_selected();

private:
    QTreeWidget* tree_ = nullptr;
    WorkPick pick_;
    std::optional<EventChoice> choice_;
    Commit commit_;
};

// ---- Operations of the main window -------------------------------------------------------

// Completes the duty selected in the today list ("✔ 완료 처리", double click).
void _complete(App& app);
// Offers the follow-up duty of a completed item and registers it with its companions.
void _offer_next(App& app, core::Site& site, const core::planner::Item& item, const QDate& done, QWidget* parent);
// "➕ 일이 생겼어요 (접수·요청 등록)".
void _add_event(App& app);

} // namespace ui
