// The two notification backends against real processes: the freedesktop service on a private
// dbus-daemon (a fake service in its own process), and the PowerShell toast against a fake
// "powershell" on PATH that records its arguments and decodes the payload.
#include <memory>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include "core/base/paths.h"
#include "core/duties/reminders.h"
#include "core/site/store.h"
#include "core/platform/notify.h"
#include "support/fake_programs.h"

namespace notify = core::notify;

namespace {

const QByteArray BOM = QByteArrayLiteral("\xEF\xBB\xBF");

QByteArray read_all(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write_all(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The texts of the toast's <text> elements, as an XML reader understands them.
QStringList xml_texts(const QString& xml)
{
    QStringList out;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        if (r.readNext() == QXmlStreamReader::StartElement && r.name() == QStringLiteral("text")) {
            out << r.readElementText();
        }
    }
    if (r.hasError()) {
        out << QStringLiteral("XML ERROR: ") + r.errorString();
    }
    return out;
}

// What a markup-reading service shows for an escaped body.
QString unescape(QString s)
{
    s.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    s.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    s.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return s;
}

} // namespace

class TestNotify : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void payload_data();
    void payload();
    void script_file();
    void aumid_data();
    void aumid();
    void powershell_run_data();
    void powershell_run();
    void powershell_missing_or_hanging();

    void dbus_data();
    void dbus();
    void dbus_no_answer();
    void tick_reaches_the_desktop();

private:
    std::unique_ptr<QProcess> start_server(const QStringList& args);
    // The Notify calls the server has received since the last look.
    QList<QJsonObject> notify_calls(QProcess& server);

    QProcess daemon_;
    QString address_;
    std::unique_ptr<QDBusConnection> bus_;
    QTemporaryDir ps_dir_;
};

void TestNotify::initTestCase()
{
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    QVERIFY2(daemon_.waitForStarted(), "dbus-daemon is needed (package dbus-daemon)");
    while (!daemon_.canReadLine()) {
        QVERIFY(daemon_.waitForReadyRead(10000));
    }
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    QVERIFY(!address_.isEmpty());
    // Before anything asks for the session bus, so that the program's own path uses this one too.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
    bus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, QStringLiteral("test-client")));
    QVERIFY(bus_->isConnected());

    // The fake powershell, first on PATH.
    QVERIFY(ps_dir_.isValid());
    QVERIFY(support::put_first_on_path(QStringLiteral(FAKE_POWERSHELL), QStringLiteral("powershell"),
                                       ps_dir_.filePath(QStringLiteral("bin"))));
    qputenv("FAKE_PS_DIR", ps_dir_.path().toUtf8());
}

void TestNotify::cleanupTestCase()
{
    bus_.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("test-client"));
    daemon_.terminate();
    daemon_.waitForFinished();
}

std::unique_ptr<QProcess> TestNotify::start_server(const QStringList& args)
{
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QStringLiteral(FAKE_NOTIFY_SERVER), args);
    if (!p->waitForStarted()) {
        return nullptr;
    }
    while (!p->canReadLine()) {
        if (!p->waitForReadyRead(10000)) {
            return nullptr;
        }
    }
    if (p->readLine().trimmed() != "ready") {
        return nullptr;
    }
    return p;
}

QList<QJsonObject> TestNotify::notify_calls(QProcess& server)
{
    // The server prints every call before it answers; a last call of our own marks the end of
    // what the calls before it left in the pipe.
    bus_->call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("GetServerInformation")));
    QList<QJsonObject> out;
    for (;;) {
        while (!server.canReadLine()) {
            if (!server.waitForReadyRead(10000)) {
                out << QJsonObject{{QStringLiteral("call"), QStringLiteral("NO END MARK")}};
                return out;
            }
        }
        const QJsonObject o = QJsonDocument::fromJson(server.readLine()).object();
        const QString call = o.value(QStringLiteral("call")).toString();
        if (call == QStringLiteral("GetServerInformation")) {
            return out;
        }
        if (call == QStringLiteral("Notify")) {
            out << o;
        }
    }
}

void TestNotify::payload_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("xml");
    const QString head = QStringLiteral("<toast duration=\"long\"><visual><binding template=\"ToastGeneric\">");
    const QString tail = QStringLiteral("</binding></visual></toast>");
    QTest::newRow("two lines") << QStringLiteral("한결현장 — 본관")
                               << QStringList{QStringLiteral("3일 이내 2건"), QStringLiteral("• 착공 보고 (D-3)")}
                               << head
            + QStringLiteral("<text>한결현장 — 본관</text><text>3일 이내 2건</text>"
                             "<text>• 착공 보고 (D-3)</text>")
            + tail;
    QTest::newRow("markup characters") << QStringLiteral("A&B <현장>")
                                       << QStringList{QStringLiteral("x > y & z"), QStringLiteral("<b>굵게</b>")}
                                       << head
            + QStringLiteral("<text>A&amp;B &lt;현장&gt;</text><text>x &gt; y &amp; z</text>"
                             "<text>&lt;b&gt;굵게&lt;/b&gt;</text>")
            + tail;
    QTest::newRow("third line dropped") << QStringLiteral("t")
                                        << QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}
                                        << head + QStringLiteral("<text>t</text><text>1</text><text>2</text>") + tail;
    QTest::newRow("empty line dropped") << QStringLiteral("t") << QStringList{QString(), QStringLiteral("둘째")}
                                        << head + QStringLiteral("<text>t</text><text>둘째</text>") + tail;
    QTest::newRow("no lines") << QStringLiteral("t") << QStringList{} << head + QStringLiteral("<text>t</text>") + tail;
}

void TestNotify::payload()
{
    QFETCH(QString, title);
    QFETCH(QStringList, lines);
    QFETCH(QString, xml);
    const QString payload = notify::toast_payload(title, lines);
    QCOMPARE(payload, xml);
    QCOMPARE(xml_texts(payload), QStringList{title} + notify::shown_lines(lines));
    QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(notify::encode_payload(payload))), payload);
}

void TestNotify::script_file()
{
    QTemporaryDir dir;
    const QString path = notify::script_path(dir.filePath(QStringLiteral("없던 폴더")));
    const QByteArray expected = BOM + notify::toast_script().toUtf8();

    QVERIFY(notify::ensure_script(path));
    QCOMPARE(read_all(path), expected);

    write_all(path, BOM + "Write-Host 'changed'\r\n");
    QVERIFY(notify::ensure_script(path));
    QCOMPARE(read_all(path), expected);

    // The same text without the byte-order mark is the same script: left as it is.
    const QByteArray bare = notify::toast_script().toUtf8();
    write_all(path, bare);
    QVERIFY(notify::ensure_script(path));
    QCOMPARE(read_all(path), bare);

    // A folder that cannot be made.
    write_all(dir.filePath(QStringLiteral("file")), "x");
    QVERIFY(!notify::ensure_script(notify::script_path(dir.filePath(QStringLiteral("file")))));
}

void TestNotify::aumid_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("shortcut");
    QTest::addColumn<QString>("aumid");
    QTest::newRow("installed with shortcut") << true << true << QString::fromUtf8(notify::APP_AUMID);
    QTest::newRow("installed, no shortcut") << true << false << QString::fromUtf8(notify::PS_AUMID);
    QTest::newRow("not installed, shortcut") << false << true << QString::fromUtf8(notify::PS_AUMID);
    QTest::newRow("neither") << false << false << QString::fromUtf8(notify::PS_AUMID);
}

void TestNotify::aumid()
{
    QFETCH(bool, installed);
    QFETCH(bool, shortcut);
    QFETCH(QString, aumid);
    QTemporaryDir base;
    QTemporaryDir appdata;
    if (installed) {
        QVERIFY(QDir(base.path()).mkdir(QStringLiteral("_internal")));
    }
    if (shortcut) {
        write_all(appdata.filePath(
                      QStringLiteral("Microsoft/Windows/Start Menu/Programs/누리솔 한결현장/누리솔 한결현장.lnk")),
                  "lnk");
    }
    const bool bundle = core::paths::layout_of(base.path()) == core::paths::Layout::Bundle;
    QCOMPARE(bundle, installed);
    QCOMPARE(notify::choose_aumid(bundle, appdata.path()), aumid);
}

void TestNotify::powershell_run_data()
{
    QTest::addColumn<QString>("exit_code");
    QTest::addColumn<bool>("shown");
    QTest::newRow("shown") << QStringLiteral("0") << true;
    QTest::newRow("script failed") << QStringLiteral("1") << false;
}

void TestNotify::powershell_run()
{
    QFETCH(QString, exit_code);
    QFETCH(bool, shown);
    QTemporaryDir user;
    qputenv("FAKE_PS_EXIT", exit_code.toUtf8());
    const QString title = QStringLiteral("한결현장 — A&B <현장>");
    const QStringList lines = {QStringLiteral("기한 지남 1건"), QStringLiteral("• 자재 검수 & 승인 <긴급> (D+1)")};
    const QString aumid = QString::fromUtf8(notify::PS_AUMID);

    QCOMPARE(notify::toast_powershell(title, lines, user.path(), aumid), shown);
    qunsetenv("FAKE_PS_EXIT");

    const QString script = notify::script_path(user.path());
    const QByteArray b64 = notify::encode_payload(notify::toast_payload(title, lines));
    const QStringList args = QString::fromUtf8(read_all(ps_dir_.filePath(QStringLiteral("args"))))
                                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(args,
             (QStringList{QStringLiteral("-NoProfile"), QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass"),
                          QStringLiteral("-WindowStyle"), QStringLiteral("Hidden"), QStringLiteral("-File"), script,
                          QStringLiteral("-B64"), QString::fromLatin1(b64), QStringLiteral("-Aumid"), aumid}));
    // What the script receives reads back, as XML, as exactly the texts that were sent.
    const QString decoded = QString::fromUtf8(read_all(ps_dir_.filePath(QStringLiteral("payload.xml"))));
    QCOMPARE(xml_texts(decoded), QStringList{title} + lines);
    QCOMPARE(read_all(ps_dir_.filePath(QStringLiteral("script.ps1"))), BOM + notify::toast_script().toUtf8());
}

void TestNotify::powershell_missing_or_hanging()
{
    QTemporaryDir user;
    qputenv("FAKE_PS_SLEEP", "30");
    QVERIFY(!notify::toast_powershell(QStringLiteral("t"), {QStringLiteral("l")}, user.path(),
                                      QString::fromUtf8(notify::PS_AUMID), 300));
    qunsetenv("FAKE_PS_SLEEP");

    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", user.path().toUtf8());
    QVERIFY(!notify::toast_powershell(QStringLiteral("t"), {QStringLiteral("l")}, user.path(),
                                      QString::fromUtf8(notify::PS_AUMID)));
    qputenv("PATH", path);
}

void TestNotify::dbus_data()
{
    QTest::addColumn<bool>("markup");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("body");
    const QString title = QStringLiteral("한결현장 — A&B <현장>");
    const QStringList lines
        = {QStringLiteral("기한 지남 1건·3일 이내 2건"), QStringLiteral("• 자재 검수 & 승인 <긴급> (D+1)")};
    QTest::newRow("plain service") << false << title << lines
                                   << QStringLiteral("기한 지남 1건·3일 이내 2건\n• 자재 검수 & 승인 <긴급> (D+1)");
    QTest::newRow("markup service") << true << title << lines
                                    << QStringLiteral(
                                           "기한 지남 1건·3일 이내 2건\n• 자재 검수 &amp; 승인 &lt;긴급&gt; (D+1)");
    QTest::newRow("one line") << true << QStringLiteral("t") << QStringList{QString(), QStringLiteral("둘째")}
                              << QStringLiteral("둘째");
}

void TestNotify::dbus()
{
    QFETCH(bool, markup);
    QFETCH(QString, title);
    QFETCH(QStringList, lines);
    QFETCH(QString, body);
    auto server = start_server(markup ? QStringList{QStringLiteral("--markup")} : QStringList{});
    QVERIFY(server);

    QVERIFY(notify::toast_dbus(*bus_, title, lines));
    QVERIFY(notify::toast_dbus(*bus_, title, lines));
    const auto calls = notify_calls(*server);
    QCOMPARE(calls.size(), 2);
    const QJsonObject& c = calls[0];
    QCOMPARE(c[QStringLiteral("signature")].toString(), QStringLiteral("susssasa{sv}i"));
    QCOMPARE(c[QStringLiteral("app")].toString(), QStringLiteral("한결현장"));
    QCOMPARE(c[QStringLiteral("replaces")].toInt(), 0);
    QCOMPARE(c[QStringLiteral("summary")].toString(), title); // the summary is plain text everywhere
    QCOMPARE(c[QStringLiteral("body")].toString(), body);
    const QString shown = markup ? unescape(body) : body;
    QCOMPARE(shown, notify::shown_lines(lines).join(QLatin1Char('\n')));
    QVERIFY(c[QStringLiteral("urgency_is_byte")].toBool());
    QCOMPARE(c[QStringLiteral("urgency")].toInt(), 1);
    QCOMPARE(c[QStringLiteral("timeout")].toInt(), notify::SHOW_MS);
    QCOMPARE(calls[1], c);

    server->terminate();
    server->waitForFinished();
}

void TestNotify::dbus_no_answer()
{
    // Nobody owns the name.
    QVERIFY(!notify::toast_dbus(*bus_, QStringLiteral("t"), {QStringLiteral("l")}));
    // A service that refuses.
    auto server = start_server({QStringLiteral("--refuse")});
    QVERIFY(server);
    QVERIFY(!notify::toast_dbus(*bus_, QStringLiteral("t"), {QStringLiteral("l")}));
    QCOMPARE(notify_calls(*server).size(), 1);
    server->terminate();
    server->waitForFinished();
    // No bus at all.
    const QDBusConnection none
        = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("no-bus"));
    QVERIFY(!notify::toast_dbus(none, QStringLiteral("t"), {QStringLiteral("l")}));
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}

void TestNotify::tick_reaches_the_desktop()
{
    // From the store to the service through the program's own path: toast() on the session bus.
    QTemporaryDir dir;
    core::Store store(dir.filePath(QStringLiteral("현장데이터.json")));
    store.load();
    const core::Catalog catalog = core::parse_catalog(QByteArray("id,유형,단계,업무,기준,규칙,기한표시,담당,근거\n"
                                                                 "E02,본공사,착공,자재 검수 & 승인 <긴급>,요청일,"
                                                                 "ev+0,당일,감리원,실무\n"));
    const QDate today(2026, 3, 13);
    for (int i = 0; i < 6; ++i) {
        core::Site s;
        s.name = QStringLiteral("현장 %1 & <동>").arg(i + 1);
        s.created = today;
        core::Site* stored = store.upsert_site(s, today);
        store.add_event(*stored, QStringLiteral("E02"), today.addDays(-1), today);
    }
    const auto result
        = core::reminders::tick(store.sites(), catalog, today, dir.filePath(QStringLiteral("알림기록.json")));
    QCOMPARE(result.prepared.size(), std::size_t(6));

    auto server = start_server({QStringLiteral("--markup")});
    QVERIFY(server);
    QCOMPARE(core::reminders::send_all(result.to_send, &notify::toast), 5);
    const auto calls = notify_calls(*server);
    QCOMPARE(calls.size(), 5); // the sixth was dropped
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(calls[i][QStringLiteral("summary")].toString(),
                 QStringLiteral("한결현장 — 현장 %1 & <동>").arg(i + 1));
        QCOMPARE(unescape(calls[i][QStringLiteral("body")].toString()),
                 QStringLiteral("기한 지남 1건\n• 자재 검수 & 승인 <긴급> (D+1)"));
    }
    server->terminate();
    server->waitForFinished();
}

QTEST_GUILESS_MAIN(TestNotify)
#include "test_notify.moc"
