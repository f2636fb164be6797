// The update's replacement script. The shell form runs for real over a temporary bundle: a clean
// swap with leftovers of an earlier run, a resource folder that never swaps or a new executable
// that never arrives (rolled back, the old program restarted), an executable that stays in use
// (nothing changed, not restarted); on every path the extraction folder and the script are gone. The batch form is
// checked line by line, and the command line that starts it character by character.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "core/platform/update_script.h"
#include "support/files.h"

namespace up = core::update;

namespace {

const QString MARKER = QStringLiteral("lib/libQt6Core.so.6");

// A stand-in program: a shell script that notes who it is, which resource folder lies beside it
// and whether a one-run launcher variable reached it.
QByteArray fake_program(const QByteArray& who)
{
    return "#!/bin/sh\n"
           "d=$(dirname \"$0\")\n"
           "echo \""
        + who + " $(cat \"$d/_internal/data/which\") ${HANGYEOL_SCREENSHOT:-clean}\" >> \"$d/started.log\"\n";
}

bool make_program_tree(const QString& dir, const QByteArray& who, bool with_marker)
{
    const QString exe = dir + QStringLiteral("/hangyeol");
    if (!QDir().mkpath(dir + QStringLiteral("/_internal/data"))
        || !QDir().mkpath(dir + QStringLiteral("/_internal/lib")) || !support::write_file(exe, fake_program(who))
        || !support::write_file(dir + QStringLiteral("/_internal/data/which"), who)) {
        return false;
    }
    QFile::setPermissions(exe, QFile::permissions(exe) | QFileDevice::ExeOwner);
    return !with_marker || support::write_file(dir + QStringLiteral("/_internal/") + MARKER, "lib");
}

} // namespace

class TestUpdateScript : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void shell_script_swaps_for_real_data();
    void shell_script_swaps_for_real();
    void batch_text_line_by_line();
    void batch_command_line();

private:
    std::unique_ptr<QTemporaryDir> tmp_;
    QProcess busy_; // stands for a program that never ends
};

void TestUpdateScript::init()
{
    tmp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp_->isValid());
}

void TestUpdateScript::cleanup()
{
    if (busy_.state() != QProcess::NotRunning) {
        busy_.kill();
        busy_.waitForFinished();
    }
    qunsetenv("HANGYEOL_SCREENSHOT");
}

void TestUpdateScript::shell_script_swaps_for_real_data()
{
    QTest::addColumn<bool>("new_has_exe");
    QTest::addColumn<bool>("new_has_marker");
    QTest::addColumn<bool>("program_keeps_running");
    QTest::addColumn<QByteArray>("exe_after");
    QTest::addColumn<QByteArray>("folder_after");
    QTest::addColumn<QByteArray>("started");

    using B = QByteArray;
    // clang-format off
    QTest::newRow("swapped, new program started")
        << true  << true  << false << B("new") << B("new") << B("new new clean\n");
    QTest::newRow("folder never swaps: rolled back, old restarted")
        << true  << false << false << B("old") << B("old") << B("old old clean\n");
    // The folder would swap, but with no executable moved in there would be no program at all.
    QTest::newRow("new executable never arrives: rolled back, old restarted")
        << false << true  << false << B("old") << B("old") << B("old old clean\n");
    QTest::newRow("executable stays in use: unchanged, not restarted")
        << true  << true  << true  << B("old") << B("old") << B();
    // clang-format on
}

void TestUpdateScript::shell_script_swaps_for_real()
{
    QFETCH(bool, new_has_exe);
    QFETCH(bool, new_has_marker);
    QFETCH(bool, program_keeps_running);
    QFETCH(QByteArray, exe_after);
    QFETCH(QByteArray, folder_after);
    QFETCH(QByteArray, started);

    const QString base = tmp_->path() + QStringLiteral("/한결 현장");
    const QString extract = base + QStringLiteral("/_update_extracted");
    QVERIFY(make_program_tree(base, "old", true));
    QVERIFY(make_program_tree(extract, "new", new_has_marker));
    if (!new_has_exe) {
        QVERIFY(QFile::remove(extract + QStringLiteral("/hangyeol")));
    }
    // Leftovers of an interrupted earlier run: neither may pass for this run's backups.
    QVERIFY(support::write_file(base + QStringLiteral("/hangyeol.bak"), "stale"));
    QVERIFY(QDir().mkpath(base + QStringLiteral("/_internal_bak/lib")));
    QVERIFY(support::write_file(base + QStringLiteral("/_internal_bak/") + MARKER, "stale"));
    QVERIFY(support::write_file(base + QStringLiteral("/_internal/data/user-note"), "kept"));

    // Tries 0.1 s apart: 3 s in all for a program that ends after 0.2 s, room enough on a busy
    // machine (0.01 s apart left 0.1 s to spare, which a loaded run sometimes missed).
    const QString script = base + QLatin1Char('/') + up::script_name(up::ScriptForm::Shell);
    QVERIFY(support::write_file(
        script, up::replacement_script({up::ScriptForm::Shell, MARKER, up::SWAP_TRIES, QStringLiteral("0.1")})));

    // The program that started the update: ended after 200 ms, or never.
    busy_.start(QStringLiteral("sleep"), {program_keeps_running ? QStringLiteral("30") : QStringLiteral("0.2")});
    QVERIFY(busy_.waitForStarted());
    // A one-run switch of the launcher must not reach the restarted program.
    qputenv("HANGYEOL_SCREENSHOT", "/tmp/x.png:main");

    const up::ScriptArgs args{script,
                              base + QStringLiteral("/hangyeol"),
                              extract + QStringLiteral("/hangyeol"),
                              base + QStringLiteral("/_internal"),
                              extract + QStringLiteral("/_internal"),
                              extract,
                              busy_.processId()};
    QString error;
    QVERIFY2(up::start_script(up::ScriptForm::Shell, args, &error), qPrintable(error));

    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(script), 20000);
    QVERIFY(!QFileInfo::exists(extract));
    QVERIFY(!QFileInfo::exists(base + QStringLiteral("/hangyeol.bak")));
    // Nothing is touched while the executable stays in use, an old leftover included.
    QCOMPARE(QFileInfo::exists(base + QStringLiteral("/_internal_bak")), program_keeps_running);
    QVERIFY(QFileInfo(base + QStringLiteral("/hangyeol")).isExecutable());
    QVERIFY(support::read_file(base + QStringLiteral("/hangyeol")).contains(QByteArray("\"" + exe_after + " $(")));
    QCOMPARE(support::read_file(base + QStringLiteral("/_internal/data/which")), folder_after);
    QCOMPARE(QFileInfo::exists(base + QStringLiteral("/_internal/data/user-note")), folder_after == "old");

    const QString log = base + QStringLiteral("/started.log");
    if (started.isEmpty()) {
        // The script is gone and started nothing; a started program writes within milliseconds.
        QTest::qWait(300);
        QVERIFY(!QFileInfo::exists(log));
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(support::read_file(log), started, 5000);
    }
}

void TestUpdateScript::batch_text_line_by_line()
{
    const QByteArray text = up::replacement_script({up::ScriptForm::Batch, QStringLiteral("Qt6Core.dll")});
    for (char c : text) {
        QVERIFY2(static_cast<unsigned char>(c) < 0x80, "the batch file is plain ASCII");
    }
    QVERIFY(text.endsWith("\r\n"));
    QCOMPARE(text.count("\n"), text.count("\r\n"));

    // clang-format off
    const QList<QByteArray> expected = {
        "@echo off",
        "rem Hangyeol update: swaps the program for the new one, with backups and rollback.",
        "rem Arguments: old exe, new exe, old _internal, new _internal, extraction folder.",
        "setlocal EnableExtensions",
        "set \"OLD_EXE=%~1\"",
        "set \"NEW_EXE=%~2\"",
        "set \"OLD_INT=%~3\"",
        "set \"NEW_INT=%~4\"",
        "set \"EXTRACT=%~5\"",
        "set \"EXE_NAME=%~nx1\"",
        "set \"INT_NAME=%~nx3\"",
        "set \"EXE_BAK=%~1.bak\"",
        "set \"INT_BAK=%~3_bak\"",
        "set \"MARKER=%~3\\Qt6Core.dll\"",
        ":start",
        "del /f /q \"%EXE_BAK%\" >nul 2>&1",
        "set /a TRIES=0",
        ":free_exe",
        "ren \"%OLD_EXE%\" \"%EXE_NAME%.bak\" >nul 2>&1",
        "if exist \"%EXE_BAK%\" goto exe_freed",
        "set /a TRIES+=1",
        "if %TRIES% GEQ 30 goto cleanup",
        "ping -n 2 127.0.0.1 >nul 2>&1",
        "goto free_exe",
        ":exe_freed",
        "move /y \"%NEW_EXE%\" \"%OLD_EXE%\" >nul 2>&1",
        "if not exist \"%INT_BAK%\" goto swap_start",
        "rmdir /s /q \"%INT_BAK%\" >nul 2>&1",
        ":swap_start",
        "if not exist \"%OLD_EXE%\" goto rollback",
        "set /a TRIES=0",
        ":swap",
        "ren \"%OLD_INT%\" \"%INT_NAME%_bak\" >nul 2>&1",
        "if exist \"%INT_BAK%\" goto move_in",
        "set /a TRIES+=1",
        "if %TRIES% GEQ 30 goto rollback",
        "ping -n 2 127.0.0.1 >nul 2>&1",
        "goto swap",
        ":move_in",
        "move /y \"%NEW_INT%\" \"%OLD_INT%\" >nul 2>&1",
        "if exist \"%MARKER%\" goto success",
        "rmdir /s /q \"%OLD_INT%\" >nul 2>&1",
        "set /a TRIES+=1",
        "if %TRIES% GEQ 30 goto rollback",
        "ping -n 2 127.0.0.1 >nul 2>&1",
        "ren \"%INT_BAK%\" \"%INT_NAME%\" >nul 2>&1",
        "goto swap",
        ":success",
        "del /f /q \"%EXE_BAK%\" >nul 2>&1",
        "rmdir /s /q \"%INT_BAK%\" >nul 2>&1",
        "start \"\" \"%OLD_EXE%\" >nul 2>&1",
        "goto cleanup",
        ":rollback",
        "del /f /q \"%OLD_EXE%\" >nul 2>&1",
        "move /y \"%EXE_BAK%\" \"%OLD_EXE%\" >nul 2>&1",
        "if not exist \"%INT_BAK%\" goto restart_old",
        "rmdir /s /q \"%OLD_INT%\" >nul 2>&1",
        "ren \"%INT_BAK%\" \"%INT_NAME%\" >nul 2>&1",
        ":restart_old",
        "start \"\" \"%OLD_EXE%\" >nul 2>&1",
        ":cleanup",
        "rmdir /s /q \"%EXTRACT%\" >nul 2>&1",
        "(goto) 2>nul & del /f /q \"%~f0\"",
    };
    // clang-format on
    const QList<QByteArray> lines = text.split('\n');
    QCOMPARE(lines.size(), expected.size() + 1); // the text ends with a line break
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(lines[i], expected[i] + '\r');
    }
}

void TestUpdateScript::batch_command_line()
{
    const up::ScriptArgs args{QStringLiteral("C:/Program Files (x86)/한결현장/_update_apply.bat"),
                              QStringLiteral("C:/Program Files (x86)/한결현장/한결현장.exe"),
                              QStringLiteral("C:/Program Files (x86)/한결현장/_update_extracted/한결현장.exe"),
                              QStringLiteral("C:/Program Files (x86)/한결현장/_internal"),
                              QStringLiteral("C:/Program Files (x86)/한결현장/_update_extracted/_internal"),
                              QStringLiteral("C:/Program Files (x86)/한결현장/_update_extracted")};
    QCOMPARE(up::batch_command_line(args),
             QStringLiteral("cmd /c \"\"C:\\Program Files (x86)\\한결현장\\_update_apply.bat\" "
                            "\"C:\\Program Files (x86)\\한결현장\\한결현장.exe\" "
                            "\"C:\\Program Files (x86)\\한결현장\\_update_extracted\\한결현장.exe\" "
                            "\"C:\\Program Files (x86)\\한결현장\\_internal\" "
                            "\"C:\\Program Files (x86)\\한결현장\\_update_extracted\\_internal\" "
                            "\"C:\\Program Files (x86)\\한결현장\\_update_extracted\"\""));
}

QTEST_GUILESS_MAIN(TestUpdateScript)
#include "test_update_script.moc"
