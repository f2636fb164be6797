// The settings window of the help menu: the addresses of the outside services and the statistics
// key, each checked before anything is written, saved together in one replacement of 설정.json.
#pragma once

#include <vector>

#include <QDialog>
#include <QString>

#include "core/base/settings.h"

class QLineEdit;
class QPushButton;

namespace ui {

class SettingsWindow : public QDialog
{
    Q_OBJECT

public:
    SettingsWindow(QWidget* parent, core::Settings settings = core::Settings());

    // The entry of a field (by its settings key), absent for an unknown key.
    QLineEdit* entry(const char* key) const;
    // "보기": shows or masks the key.
    QPushButton* show_key_button() const
    {
        return show_key_;
    }
    QPushButton* save_button() const
    {
        return save_;
    }

public slots:
    // "저장": checks every field, then writes them all; on a bad value or a failed write it says
    // why and stays open with what was typed. True when saved (the window then closes).
    bool save();

private:
    core::Settings settings_;
    std::vector<std::pair<const core::SettingField*, QLineEdit*>> entries_;
    QPushButton* show_key_ = nullptr;
    QPushButton* save_ = nullptr;
};

// Opens the settings window over `settings` as a modal child of `parent`; true when the user saved.
bool open_settings(QWidget* parent, core::Settings settings = core::Settings());

// For a window that found an address missing: says so under `title` and offers to open the
// settings window at once. True when the user saved there.
bool offer_settings(QWidget* parent, const QString& title, const QString& what);

inline const QString SETTINGS_TITLE = QStringLiteral("설정");
inline const QString SETTINGS_SAVE_FAILED = QStringLiteral("설정 저장 실패");

} // namespace ui
