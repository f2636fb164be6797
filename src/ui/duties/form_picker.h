// The paperwork of a duty: its choices collected (workbook sheets, legal forms, library entries,
// examples), one opened at once or offered in the small window "서식 보기", and the chosen one
// opened: a workbook at its sheet, anything else with its default program.
#pragma once

#include <functional>
#include <vector>

#include <QDialog>

#include "core/catalog/catalog.h"
#include "core/catalog/forms.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace ui {

class App;

class FormPicker : public QDialog
{
    Q_OBJECT

public:
    // Most lines the list shows before it scrolls.
    static constexpr int MAX_LINES = 12;

    // A child window of `parent`, not modal, deleted when closed. `launch` opens a choice.
    FormPicker(QWidget* parent,
               const core::TaskDef& task,
               std::vector<core::forms::Choice> choices,
               std::function<void(const core::forms::Choice&)> launch);

    QListWidget* list() const
    {
        return list_;
    }
    QPushButton* open_button() const
    {
        return open_;
    }
    QPushButton* close_button() const
    {
        return close_;
    }
    // A line under the list (why no shared entries are offered); empty hides it.
    void set_note(const QString& text);
    QLabel* note_label() const
    {
        return note_;
    }
    // Shows "설정…" beside the buttons: it opens the settings window, and `saved` runs once the
    // user saved there (the picker is then out of date).
    void offer_settings(std::function<void()> saved);
    QPushButton* settings_button() const
    {
        return settings_;
    }

private:
    void _open_selected();

    std::vector<core::forms::Choice> choices_;
    std::function<void(const core::forms::Choice&)> launch_;
    QListWidget* list_ = nullptr;
    QPushButton* open_ = nullptr;
    QPushButton* close_ = nullptr;
    QPushButton* settings_ = nullptr;
    std::function<void()> saved_;
    QLabel* note_ = nullptr;
};

// "📄 서식": the choices of `task` (without one, the selected today-list duty; without that, the
// site's workbook at "기본정보"). One choice opens at once, several open the picker (returned),
// none gives the message box. Boxes belong to `parent`, the main window when null.
FormPicker* _open_form(App& app, const core::TaskDef* task = nullptr, QWidget* parent = nullptr);
// The picker over `parent` (the main window when null), shown.
FormPicker* _pick_form(App& app, const core::TaskDef& task, std::vector<core::forms::Choice> choices, QWidget* parent);
// Opens one choice: a shared entry is fetched first; a sheet opens through open_sheet (the window
// waits for it), any other file goes to its default program.
void _launch_form(App& app, const core::forms::Choice& choice);
// The examples over the three sets for the duty's keywords, at most ten a set.
int _example_count(const core::TaskDef& task);

} // namespace ui
