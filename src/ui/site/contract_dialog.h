// The contract history dialog: the first contract and the change contracts of the service or of
// one work, edited on a copy and handed back only on "확인".
#pragma once

#include <optional>

#include <QDialog>
#include <QString>

#include "core/site/contracts.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace ui {

class DateField;

class ContractDialog : public QDialog
{
    Q_OBJECT

public:
    // `title` is shown after "📑 "; `default_end` fills the end of a new first contract.
    ContractDialog(QWidget* parent,
                   const QString& title,
                   const core::History& history,
                   const QString& default_end = {});

    // The working copy as it stands.
    const core::History& working() const
    {
        return working_;
    }
    // The edited history, sorted by number, once "확인" closed the dialog; absent otherwise.
    const std::optional<core::History>& result() const
    {
        return result_;
    }
    // The number of the entry in the edit line, absent before anything is loaded.
    const std::optional<int>& editing() const
    {
        return editing_;
    }

    QTreeWidget* table() const
    {
        return table_;
    }

public slots:
    // "이 줄 넣기/고치기": true when the line was put.
    bool put();
    // "+ 다음 변경계약".
    void prepare_new();
    // "마지막 줄 삭제".
    void remove_last();
    // "확인".
    void confirm();

private:
    void redraw(std::optional<int> select_no);
    void load(const core::ContractEntry& e);
    void on_selection();

    core::History working_;
    QString default_end_;
    std::optional<int> editing_;
    std::optional<core::History> result_;

    QTreeWidget* table_ = nullptr;
    QLabel* editing_label_ = nullptr;
    DateField* date_ = nullptr;
    QLineEdit* amount_ = nullptr;
    DateField* end_ = nullptr;
    QComboBox* reason_ = nullptr;
};

// Opens the dialog over `parent` and waits for it: the edited history on "확인", absent when it
// was cancelled or closed (the caller keeps its own list).
std::optional<core::History>
_contract_history(QWidget* parent, const QString& title, const core::History& history, const QString& default_end = {});

} // namespace ui
