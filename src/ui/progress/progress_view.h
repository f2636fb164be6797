// The progress view: a work's months with plan, actual and the lag judgement, the edit line, the
// paste of planned rates, and the lag procedure with its duties.
#pragma once

#include <functional>
#include <vector>

#include <QDialog>
#include <QString>
#include <QStringList>

#include "core/catalog/catalog.h"
#include "core/duties/planner.h"
#include "core/progress/progress.h"
#include "core/site/store.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QTreeWidget;

namespace ui {
class SCurveChart;
}
class QVBoxLayout;

namespace ui {

class App;

class ProgressView : public QDialog
{
    Q_OBJECT

public:
    // Table columns, in display order.
    enum Column
    {
        Month = 0,
        Plan,
        Actual,
        MPlan,
        MActual,
        CumRatio,
        MonRatio,
        Gap,
        Verdict,
        ColumnCount,
    };

    // What the view asks of the window that opened it.
    struct Hooks
    {
        std::function<void()> refresh; // after duties were registered
        std::function<void()> open_today_input; // "✏ 오늘 공정률 입력", once the view has closed
        std::function<void(const QString& basis)> show_basis; // "📜 근거 원문(지침 제94조)"
    };

    // The view over `parent` for `site`, which `store` holds and the view writes to; `catalog`
    // gives the procedure's duties.
    ProgressView(
        QWidget* parent, core::Store& store, const core::CatalogIndex& catalog, const core::Site& site, Hooks hooks);

    QComboBox* work_combo() const
    {
        return work_combo_;
    }
    QTreeWidget* table() const
    {
        return table_;
    }
    SCurveChart* chart() const
    {
        return chart_;
    }
    QLabel* info_label() const
    {
        return info_;
    }
    QLabel* month_label() const
    {
        return month_label_;
    }
    QLineEdit* plan_edit() const
    {
        return plan_;
    }
    QLineEdit* actual_edit() const
    {
        return actual_;
    }
    QTextEdit* panel() const
    {
        return panel_;
    }
    QPushButton* register_button() const
    {
        return register_;
    }
    QPushButton* basis_button() const
    {
        return basis_;
    }
    QPushButton* paste_button() const
    {
        return paste_;
    }
    QPushButton* today_button() const
    {
        return today_input_;
    }

    const QString& site_id() const
    {
        return site_id_;
    }
    const core::planner::PlanWork& work() const;
    const QStringList& month_list() const
    {
        return months_;
    }
    const std::vector<core::progress::MonthJudgement>& rows() const
    {
        return rows_;
    }
    // The selected month's judgement, or null.
    const core::progress::MonthJudgement* selected() const;
    // Selects a month of the table (and fills the panel for it).
    void select_month(const QString& month);

public slots:
    void redraw(const QString& keep_month = {});
    void save_month();
    void open_paste();
    void register_procedure();
    void open_today_input();

private:
    void build_top(QVBoxLayout* root, const core::Site& site);
    void build_table(QVBoxLayout* root);
    void build_edit_line(QVBoxLayout* root);
    void build_panel_and_buttons(QVBoxLayout* root);
    void fill_panel();
    core::Site* site() const;

    core::Store& store_;
    const core::CatalogIndex& catalog_;
    Hooks hooks_;
    QString site_id_;
    std::vector<core::planner::PlanWork> works_;
    int work_index_ = 0;
    QStringList months_;
    std::vector<core::progress::MonthJudgement> rows_;

    QComboBox* work_combo_ = nullptr;
    QPushButton* today_input_ = nullptr;
    QPushButton* paste_ = nullptr;
    QLabel* info_ = nullptr;
    QTreeWidget* table_ = nullptr;
    QLabel* month_label_ = nullptr;
    QLineEdit* plan_ = nullptr;
    QLineEdit* actual_ = nullptr;
    QTextEdit* panel_ = nullptr;
    SCurveChart* chart_ = nullptr;
    QPushButton* register_ = nullptr;
    QPushButton* basis_ = nullptr;
};

// "📈 공정률": opens the view (or raises the open one) of the main window's current site, or of
// `site_id` where given; null when there is no such site.
ProgressView* _progress_view(App& app, const QString& site_id = QString());

} // namespace ui
