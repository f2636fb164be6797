// The top-level window of the program: its title, size, icon and help menu, and one container
// that the main window App fills.
#pragma once

#include <memory>

#include <QObject>
#include <QString>

#include "core/site/store.h"

class QAction;
class QFrame;
class QMainWindow;

namespace ui {

class App;
class Updater;

class Controller : public QObject
{
    Q_OBJECT

public:
    // Builds the window, its menu and the App (over the given files; empty means the defaults).
    // Throws core::Error when the App cannot load the catalogue.
    // `early`: the data file, already being read (the program's start).
    explicit Controller(const QString& data_file = {}, const QString& catalog_file = {}, core::EarlyRead early = {});
    ~Controller() override;

    QMainWindow* window() const
    {
        return window_.get();
    }
    QFrame* container() const
    {
        return container_;
    }
    App* app() const
    {
        return app_;
    }

    // The help menu's entries, in order.
    QAction* guide_action() const
    {
        return guide_;
    }
    QAction* manual_action() const
    {
        return manual_;
    }
    QAction* update_action() const
    {
        return update_;
    }
    QAction* settings_action() const
    {
        return settings_;
    }
    QAction* version_action() const
    {
        return version_;
    }
    // The update check of the help menu and of the start.
    Updater* updater() const
    {
        return updater_;
    }

    // The top-level window's title: the program's name, what it is for, and its version.
    static QString window_title();
    // The two lines of the version box.
    static QString version_text();

public slots:
    void open_manual();
    void show_version();

private:
    std::unique_ptr<QMainWindow> window_;
    QFrame* container_ = nullptr;
    App* app_ = nullptr;
    QAction* guide_ = nullptr;
    QAction* manual_ = nullptr;
    QAction* update_ = nullptr;
    QAction* settings_ = nullptr;
    QAction* version_ = nullptr;
    Updater* updater_ = nullptr;
};

// The program icon that the top-level window shows, or empty when none is found.
QString icon_file();

// The text of the "업무목록 오류" box: the loader's message and the catalogue's path.
QString catalog_error_text(const QString& message, const QString& path);
extern const QString CATALOG_ERROR_TITLE; // "업무목록 오류"
// Title of the warning about a data file that could neither be read nor kept aside.
extern const QString DATA_PROBLEM_TITLE; // "현장 자료 오류"

} // namespace ui
