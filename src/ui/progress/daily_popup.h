// The daily progress popup: today's cumulative rates of every running work, judged at once.
#pragma once

#include <functional>
#include <vector>

#include <QDate>
#include <QDialog>
#include <QString>

#include "core/duties/planner.h"
#include "core/site/store.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ui {

class App;

class DailyProgressPopup : public QDialog
{
    Q_OBJECT

public:
    struct Row
    {
        core::planner::PlanWork work;
        QLineEdit* plan = nullptr;
        QLineEdit* actual = nullptr;
        QLabel* last = nullptr;
        QLabel* verdict = nullptr;
    };

    // The popup over `parent` for `works` of `site`, which `store` holds and "저장" writes to.
    // `open_procedure` runs for "⚠ 부진공정 절차 보기" once the popup has closed.
    DailyProgressPopup(QWidget* parent,
                       core::Store& store,
                       const core::Site& site,
                       std::vector<core::planner::PlanWork> works,
                       const QDate& today,
                       std::function<void()> open_procedure);

    const std::vector<Row>& rows() const
    {
        return rows_;
    }
    QCheckBox* switch_box() const
    {
        return switch_;
    }
    QPushButton* save_button() const
    {
        return save_;
    }
    QPushButton* procedure_button() const
    {
        return procedure_;
    }

public slots:
    // "저장": checks every row, writes today's entries, judges each row, saves the file.
    void save();
    // "닫기": keeps the switch in the settings, then closes.
    void close_keeping_switch();

private:
    core::Store& store_;
    std::function<void()> open_procedure_;
    QString site_id_; // looked up at each use: the site may be gone while the popup is open
    QDate today_;
    std::vector<Row> rows_;
    QCheckBox* switch_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* procedure_ = nullptr;
    bool lagged_ = false;
};

// Opens the popup of the main window's current site, or of `site_id` where given, when it is due
// (or always with `force`); returns it, or null when nothing is shown.
DailyProgressPopup* _daily_progress_popup(App& app, bool force = false, const QString& site_id = QString());

} // namespace ui
