// Desktop notifications: one call, `toast(title, lines)`, with the backend chosen at run time.
// On Windows a small PowerShell script of ours shows a Windows toast; elsewhere the freedesktop
// notification service is called over D-Bus. Both are window-free and may run on any thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QDBusConnection;

namespace core::notify {

// clang-format off
// The identity Windows shows a toast under: ours when the installer's start-menu shortcut
// carries it, otherwise Windows PowerShell's own.
inline constexpr const char* APP_AUMID = "Nurisol.Hangyeol";
inline constexpr const char* PS_AUMID  = "{1AC14E77-02E7-4E5D-B744-2EB1AE5198B7}\\WindowsPowerShell\\v1.0\\powershell.exe";
inline constexpr const char* APP_NAME  = "한결현장";   // the sender's name on the freedesktop service
inline constexpr int PS_TIMEOUT_MS     = 30000;       // one PowerShell run, at most
inline constexpr int DBUS_TIMEOUT_MS   = 3000;        // one D-Bus call, at most
inline constexpr int SHOW_MS           = 10000;       // how long the freedesktop service keeps it up
// clang-format on

// Shows one notification. False when it could not be shown; never throws, never asks.
bool toast(const QString& title, const QStringList& lines);

// The lines that are shown: the first two given, empty ones dropped.
QStringList shown_lines(const QStringList& lines);
// "&", "<" and ">" as XML entities.
QString xml_escape(const QString& text);

// --- Windows: the PowerShell toast -------------------------------------------------------------

// The toast XML: no declaration, no white space between elements.
QString toast_payload(const QString& title, const QStringList& lines);
// The payload as UTF-8, then standard Base64 with padding.
QByteArray encode_payload(const QString& payload);
// The text of _toast.ps1 (its file starts with a UTF-8 byte-order mark).
QString toast_script();
// USER_DIR/_toast.ps1.
QString script_path(const QString& user_dir);
// Makes the file hold exactly the script; rewrites it only when its text differs. False when it
// could not be written.
bool ensure_script(const QString& path);
// APPDATA/Microsoft/Windows/Start Menu/Programs/누리솔 한결현장/누리솔 한결현장.lnk.
QString shortcut_path(const QString& appdata);
// APP_AUMID when installed and the shortcut exists, PS_AUMID otherwise. On Windows the installed
// program is the shipped bundle (paths::Layout::Bundle): the installer puts it and its shortcut.
QString choose_aumid(bool installed, const QString& appdata);
// The whole Windows send: payload, script, identity, and one "powershell" run (see
// platform::powershell) with -B64 {b64} -Aumid {aumid}. True on exit code 0.
bool toast_powershell(const QString& title,
                      const QStringList& lines,
                      const QString& user_dir,
                      const QString& aumid,
                      int timeout_ms = PS_TIMEOUT_MS);

// --- Linux and other desktops: org.freedesktop.Notifications ------------------------------------

// The body: the shown lines joined by a line break, escaped when the service reads markup.
QString dbus_body(const QStringList& lines, bool service_reads_markup);
// Sends over `bus`. False when no service answers or it refuses.
bool toast_dbus(const QDBusConnection& bus, const QString& title, const QStringList& lines);

} // namespace core::notify
