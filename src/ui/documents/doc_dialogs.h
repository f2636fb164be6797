// The two dialogs of the document box: registering an event duty from a received letter and
// completing an open duty by a sent one.
#pragma once

#include <optional>
#include <vector>

#include <QDate>
#include <QDialog>
#include <QString>

#include "core/duties/planner.h"
#include "core/site/store.h"
#include "ui/duties/duty_dialogs.h"

class QComboBox;
class QPushButton;

namespace ui {

class App;
class DateField;

// clang-format off
inline const QString DOC_EVENT_TITLE    = QStringLiteral("업무로 등록");
inline const QString DOC_COMPLETE_TITLE = QStringLiteral("관련 업무 완료 처리");
inline const QString CHOICE_TITLE       = QStringLiteral("선택");
inline const QString PICK_EVENT_DUTY    = QStringLiteral("등록할 업무를 골라주세요.");
inline const QString PICK_DOC_WORK      = QStringLiteral("어느 공사 건인지 골라주세요.");
inline const QString PICK_OPEN_DUTY     = QStringLiteral("완료할 업무를 골라주세요.");
inline const QString NOTHING_TO_DONE    = QStringLiteral("완료 처리할 업무가 없습니다.");
// clang-format on

// "업무로 등록": the event duties the site offers, the suggested one chosen, the receipt date and,
// on a site of two or more works, the work. "등록" checks them and accepts.
class DocEventDialog : public QDialog
{
    Q_OBJECT

public:
    DocEventDialog(
        QWidget* parent, const core::Catalog& catalog, const core::Site& site, const QString& title, const QDate& date);

    // What "등록" accepted.
    const std::optional<EventChoice>& choice() const
    {
        return choice_;
    }
    // Writes an accepted choice while the window is still open, as the duty list's registration
    // window does; false when the write failed (the error is shown): the window then stays open
    // with the duty, date and work still chosen.
    using Commit = EventDialog::Commit;
    void set_commit(Commit commit)
    {
        commit_ = std::move(commit);
    }
    QComboBox* duty_combo() const
    {
        return duties_;
    }
    DateField* date_field() const
    {
        return date_;
    }
    WorkPicker* picker() const
    {
        return pick_.frame;
    }
    // The duties in the drop-down, in its order.
    const std::vector<const core::TaskDef*>& offered() const
    {
        return offered_;
    }

public slots:
    void confirm();

private:
    QString title_;
    std::vector<const core::TaskDef*> offered_;
    QComboBox* duties_ = nullptr;
    DateField* date_ = nullptr;
    WorkPick pick_;
    std::optional<EventChoice> choice_;
    Commit commit_;
};

// "관련 업무 완료 처리": the site's open duties (nothing chosen) and the date of completion.
class DocCompleteDialog : public QDialog
{
    Q_OBJECT

public:
    DocCompleteDialog(QWidget* parent, std::vector<core::planner::Item> open, const QString& title, const QDate& date);

    struct Choice
    {
        core::planner::Item item;
        QDate date;
    };
    const std::optional<Choice>& choice() const
    {
        return choice_;
    }
    QComboBox* duty_combo() const
    {
        return duties_;
    }
    DateField* date_field() const
    {
        return date_;
    }
    // The open duties in the drop-down, in its order.
    const std::vector<core::planner::Item>& open() const
    {
        return open_;
    }

public slots:
    void confirm();

private:
    std::vector<core::planner::Item> open_;
    QComboBox* duties_ = nullptr;
    DateField* date_ = nullptr;
    std::optional<Choice> choice_;
};

// Registers an event duty from a document over `parent` (modal): the duty with its companions,
// the document's reference (`doc_key`) kept in the duty's event, the memo the title's first 60
// characters; then the main window is refreshed and "등록 완료" tells the deadlines. False when
// nothing was registered (cancelled, or the save failed and said so).
bool _register_doc_event(
    QWidget* parent, App& app, core::Site& site, const QString& title, const QDate& date, const QString& doc_key);

// Completes one of the site's open duties by a document over `parent` (modal), with the memo
// "문서: " and the title's first 60 characters; then "완료 처리", the follow-up offer and a refresh.
bool _complete_by_doc(QWidget* parent, App& app, core::Site& site, const QString& title, const QDate& date);

} // namespace ui
