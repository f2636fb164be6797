#include "core/platform/notify.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariantMap>

#include "core/base/json_io.h"
#include "core/base/paths.h"
#include "core/platform/powershell.h"
#include "core/platform/shell.h"

namespace core::notify {

namespace {

const QString NOTIFY_SERVICE = QStringLiteral("org.freedesktop.Notifications");
const QString NOTIFY_PATH = QStringLiteral("/org/freedesktop/Notifications");
const QString NOTIFY_IFACE = QStringLiteral("org.freedesktop.Notifications");

// Windows Runtime types are reached through PowerShell's own type accelerator syntax, so the
// script needs no helper module. Any error stops it, and the non-zero exit tells the caller.
const char* const TOAST_SCRIPT_LINES[] = {
    "param(",
    "    [Parameter(Mandatory = $true)][string]$B64,",
    "    [Parameter(Mandatory = $true)][string]$Aumid",
    ")",
    "$ErrorActionPreference = 'Stop'",
    "$xml = [System.Text.Encoding]::UTF8.GetString([System.Convert]::FromBase64String($B64))",
    "[Windows.UI.Notifications.ToastNotificationManager, Windows.UI.Notifications, ContentType = WindowsRuntime] "
    "| Out-Null",
    "[Windows.Data.Xml.Dom.XmlDocument, Windows.Data.Xml.Dom.XmlDocument, ContentType = WindowsRuntime] | Out-Null",
    "$doc = New-Object Windows.Data.Xml.Dom.XmlDocument",
    "$doc.LoadXml($xml)",
    "$toast = New-Object Windows.UI.Notifications.ToastNotification $doc",
    "[Windows.UI.Notifications.ToastNotificationManager]::CreateToastNotifier($Aumid).Show($toast)",
};

} // namespace

QStringList shown_lines(const QStringList& lines)
{
    QStringList out;
    for (qsizetype i = 0; i < lines.size() && i < 2; ++i) {
        if (!lines.at(i).isEmpty()) {
            out << lines.at(i);
        }
    }
    return out;
}

QString xml_escape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('&')) {
            out += QStringLiteral("&amp;");
        } else if (c == QLatin1Char('<')) {
            out += QStringLiteral("&lt;");
        } else if (c == QLatin1Char('>')) {
            out += QStringLiteral("&gt;");
        } else {
            out += c;
        }
    }
    return out;
}

QString toast_payload(const QString& title, const QStringList& lines)
{
    QString texts = QStringLiteral("<text>") + xml_escape(title) + QStringLiteral("</text>");
    for (const QString& line : shown_lines(lines)) {
        texts += QStringLiteral("<text>") + xml_escape(line) + QStringLiteral("</text>");
    }
    return QStringLiteral("<toast duration=\"long\"><visual><binding template=\"ToastGeneric\">") + texts
        + QStringLiteral("</binding></visual></toast>");
}

QByteArray encode_payload(const QString& payload)
{
    return payload.toUtf8().toBase64();
}

QString toast_script()
{
    QString s;
    for (const char* line : TOAST_SCRIPT_LINES) {
        s += QString::fromUtf8(line) + QStringLiteral("\r\n");
    }
    return s;
}

QString script_path(const QString& user_dir)
{
    return user_dir + QStringLiteral("/_toast.ps1");
}

bool ensure_script(const QString& path)
{
    return platform::powershell::ensure_script(path, toast_script());
}

QString shortcut_path(const QString& appdata)
{
    return appdata + QStringLiteral("/Microsoft/Windows/Start Menu/Programs/누리솔 한결현장/누리솔 한결현장.lnk");
}

QString choose_aumid(bool installed, const QString& appdata)
{
    if (installed && !appdata.isEmpty() && QFileInfo::exists(shortcut_path(appdata))) {
        return QString::fromUtf8(APP_AUMID);
    }
    return QString::fromUtf8(PS_AUMID);
}

bool toast_powershell(
    const QString& title, const QStringList& lines, const QString& user_dir, const QString& aumid, int timeout_ms)
{
    const QByteArray b64 = encode_payload(toast_payload(title, lines));
    const QString script = script_path(user_dir);
    if (!ensure_script(script)) {
        return false;
    }
    return platform::powershell::run(
               script, {QStringLiteral("-B64"), QString::fromLatin1(b64), QStringLiteral("-Aumid"), aumid}, timeout_ms)
        .ok();
}

QString dbus_body(const QStringList& lines, bool service_reads_markup)
{
    const QString body = shown_lines(lines).join(QLatin1Char('\n'));
    return service_reads_markup ? xml_escape(body) : body;
}

bool toast_dbus(const QDBusConnection& bus, const QString& title, const QStringList& lines)
{
    if (!bus.isConnected()) {
        return false;
    }
    QDBusConnection conn(bus);
    // A service that reads markup would swallow "<" and turn "&amp;" into "&"; one that does not
    // would show entities literally. Ask which it is.
    bool markup = false;
    const QDBusMessage caps = conn.call(
        QDBusMessage::createMethodCall(NOTIFY_SERVICE, NOTIFY_PATH, NOTIFY_IFACE, QStringLiteral("GetCapabilities")),
        QDBus::Block, DBUS_TIMEOUT_MS);
    if (caps.type() != QDBusMessage::ReplyMessage) {
        return false;
    }
    if (!caps.arguments().isEmpty()) {
        markup = caps.arguments().constFirst().toStringList().contains(QStringLiteral("body-markup"));
    }

    QDBusMessage m
        = QDBusMessage::createMethodCall(NOTIFY_SERVICE, NOTIFY_PATH, NOTIFY_IFACE, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(1))); // normal; must be a byte
    m << QString::fromUtf8(APP_NAME) << uint(0) << QString() << title << dbus_body(lines, markup) << QStringList()
      << hints << int(SHOW_MS);
    const QDBusMessage reply = conn.call(m, QDBus::Block, DBUS_TIMEOUT_MS);
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool toast(const QString& title, const QStringList& lines)
{
    if (platform::is_windows()) {
        const QString user = core::paths::user_dir();
        return toast_powershell(
            title, lines, user,
            choose_aumid(core::paths::layout() == core::paths::Layout::Bundle, qEnvironmentVariable("APPDATA")));
    }
    return toast_dbus(QDBusConnection::sessionBus(), title, lines);
}

} // namespace core::notify
