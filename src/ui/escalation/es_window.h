// The escalation check window: for one work of a site, the regime, the contract, bid, previous
// and proposed adjustment dates and the cost-group coefficients; the index adjustment rate K is
// fetched and computed on a background thread, and the verdict is written with its notes.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include <QFutureWatcher>
#include <QMap>
#include <QString>
#include <QWidget>

#include "core/base/settings.h"
#include "core/escalation/es_index.h"
#include "core/escalation/es_inputs.h"
#include "core/escalation/es_report_fill.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTextEdit;
class QTimer;

namespace core {
class Store;
struct Site;
} // namespace core

namespace ui {

class App;
class DateField;

class EsWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int WIDTH = 820;
    static constexpr int HEIGHT = 760;
    inline static const QString TITLE = QStringLiteral("💹 물가변동(ES) 조정 요건 확인 — 지수조정");

    // How the legal basis window is opened for a basis text.
    using BasisOpener = std::function<void(const QString& basis)>;

    // A window of its own over `parent` (not modal, deleted when closed) for the site `site_id`
    // of `store`. The hosts and key of the indices come from `settings`.
    EsWindow(QWidget* parent, core::Store& store, const QString& site_id, core::Settings settings, BasisOpener basis);
    ~EsWindow() override;

    const QString& site_id() const
    {
        return site_id_;
    }
    // The work whose inputs are shown.
    const core::es::EsWork& work() const;

    QComboBox* work_combo() const
    {
        return work_combo_;
    }
    QRadioButton* kind_button(const QString& kind) const;
    DateField* contract_field() const
    {
        return contract_;
    }
    DateField* bid_field() const
    {
        return bid_;
    }
    DateField* prev_field() const
    {
        return prev_;
    }
    DateField* target_field() const
    {
        return target_;
    }
    QLabel* summary_label() const
    {
        return summary_;
    }
    QPushButton* coef_button() const
    {
        return coef_button_;
    }
    // "🔍 시공사 ES 보고서에서 자동 입력": enabled once the window knows where the site's documents are.
    QPushButton* report_button() const
    {
        return report_button_;
    }
    // Where the report search looks, asked at each press (the index may have been built meanwhile).
    using ReportSourcesFn = std::function<core::es::ReportSources(const core::Site&)>;
    void set_report_sources(ReportSourcesFn sources);
    // Whether a report search is running.
    bool searching() const;
    QPushButton* judge_button() const
    {
        return judge_button_;
    }
    QPushButton* basis_button() const
    {
        return basis_button_;
    }
    // "설정…", shown while the output says an address the indices need is not set: it opens the
    // settings window, and a save there judges again.
    QPushButton* settings_button() const
    {
        return settings_button_;
    }
    QTextEdit* output() const
    {
        return output_;
    }
    // Whether an index computation is running.
    bool computing() const;

    // The current coefficients and manual ratios (number texts by group key).
    const QMap<QString, QString>& coef() const
    {
        return coef_;
    }
    const QMap<QString, QString>& manual() const
    {
        return manual_;
    }
    // Takes new current values (as the coefficient dialog or a report does) and refreshes the summary.
    void set_coefficients(const QMap<QString, QString>& coef, const QMap<QString, QString>& manual);

    // The inputs as the window shows them now (kind, the three stored dates, coef, manual).
    core::es::EsInputs inputs() const;
    // Replaces the whole output.
    void write(const core::es::Output& out);

public slots:
    // Loads the inputs of the work at `index` of the drop-down (unsaved edits are dropped).
    void load_work(int index);
    // "📊 계수 입력".
    void edit_coefficients();
    // "판정".
    void judge();
    // "📜 근거 원문".
    void show_basis();
    // "설정…".
    void edit_settings();
    // "🔍 시공사 ES 보고서에서 자동 입력".
    void read_report();

private:
    void _build();
    core::Site* site() const;
    QString kind() const;
    void
    show_verdict(const core::es::JudgeDates& dates, const std::optional<double>& rate, const core::es::Output& head);

    core::Store& store_;
    QString site_id_;
    core::Settings settings_;
    BasisOpener basis_;
    std::vector<core::es::EsWork> works_;
    int work_index_ = 0;
    QMap<QString, QString> coef_;
    QMap<QString, QString> manual_;
    core::json_io::Json extra_; // members of the stored inputs this window does not edit, kept as they were

    // One computation at a time; its cancel flag ends the requests when the window goes away.
    struct Outcome
    {
        bool ok = false;
        core::es_index::KResult k;
        QString error;
    };
    QFutureWatcher<Outcome> watcher_;
    std::shared_ptr<std::atomic_bool> cancel_;

    // The report search: the task writes this record, the window only reads it on a timer; the
    // finished flag is set last. Closing the window sets `cancel`, which ends the OCR process.
    struct ReportTask;
    void _look_at_report();
    void _take_report(const core::es::ReportSearch& outcome);
    ReportSourcesFn report_sources_;
    std::shared_ptr<ReportTask> report_;
    QTimer* report_timer_ = nullptr;

    QComboBox* work_combo_ = nullptr;
    QButtonGroup* kind_group_ = nullptr;
    DateField* contract_ = nullptr;
    DateField* bid_ = nullptr;
    DateField* prev_ = nullptr;
    DateField* target_ = nullptr;
    QLabel* summary_ = nullptr;
    QPushButton* coef_button_ = nullptr;
    QPushButton* report_button_ = nullptr;
    QPushButton* judge_button_ = nullptr;
    QPushButton* basis_button_ = nullptr;
    QPushButton* settings_button_ = nullptr;
    QPushButton* close_button_ = nullptr;
    QTextEdit* output_ = nullptr;
};

// Opens the escalation window for the current site of `app` ("안내" / "먼저 현장을 등록해주세요."
// and no window without one) and returns it.
EsWindow* _show_es(App& app);

} // namespace ui
