#include "core/platform/update_script.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace core::update {

namespace {

// The paths the script works on. The first five are its arguments; the rest follow from them.
enum class Var
{
    None,
    OldExe,
    NewExe,
    OldInt,
    NewInt,
    Extract,
    ExeBak, // old executable + ".bak"
    IntBak, // old resource folder + "_bak"
    Marker, // the runtime library inside the resource folder at the old path
};

enum class Op
{
    Label, // a place to go to
    Goto,
    IfExists, // go to `label` when `a` exists
    IfMissing, // go to `label` when `a` does not exist
    ZeroTries, // the failure counter starts over
    Fail, // count a failure; at the limit go to `label`
    Wait,
    FreeExe, // rename the old executable to its backup name
    MoveFile, // `a` onto `b`, replacing a file there
    RenameDir, // folder `a` to the name of `b` in the same folder
    MoveDir, // folder `a` onto the path `b`
    DeleteFile,
    DeleteTree,
    Start, // start the executable `a` without waiting for it
    SelfDelete, // delete the script file; the last action
};

struct Step
{
    Op op;
    Var a = Var::None;
    Var b = Var::None;
    const char* label = nullptr;
};

// clang-format off
// The algorithm, once for both forms.
const Step STEPS[] = {
    {Op::Label,      Var::None,    Var::None,   "start"},
    // A backup left by an interrupted earlier run would pass for a freed executable.
    {Op::DeleteFile, Var::ExeBak},
    {Op::ZeroTries},
    // Free the executable: renaming it works once the program has ended.
    {Op::Label,      Var::None,    Var::None,   "free_exe"},
    {Op::FreeExe,    Var::OldExe,  Var::ExeBak},
    {Op::IfExists,   Var::ExeBak,  Var::None,   "exe_freed"},
    {Op::Fail,       Var::None,    Var::None,   "cleanup"},
    {Op::Wait},
    {Op::Goto,       Var::None,    Var::None,   "free_exe"},
    {Op::Label,      Var::None,    Var::None,   "exe_freed"},
    {Op::MoveFile,   Var::NewExe,  Var::OldExe},
    {Op::IfMissing,  Var::IntBak,  Var::None,   "swap_start"},
    {Op::DeleteTree, Var::IntBak},
    {Op::Label,      Var::None,    Var::None,   "swap_start"},
    // A new executable that did not arrive leaves no program at all: put the old one back.
    {Op::IfMissing,  Var::OldExe,  Var::None,   "rollback"},
    {Op::ZeroTries},
    // Swap the resource folder, one failure counter for the whole swap.
    {Op::Label,      Var::None,    Var::None,   "swap"},
    {Op::RenameDir,  Var::OldInt,  Var::IntBak},
    {Op::IfExists,   Var::IntBak,  Var::None,   "move_in"},
    {Op::Fail,       Var::None,    Var::None,   "rollback"},
    {Op::Wait},
    {Op::Goto,       Var::None,    Var::None,   "swap"},
    {Op::Label,      Var::None,    Var::None,   "move_in"},
    {Op::MoveDir,    Var::NewInt,  Var::OldInt},
    {Op::IfExists,   Var::Marker,  Var::None,   "success"},
    {Op::DeleteTree, Var::OldInt},
    {Op::Fail,       Var::None,    Var::None,   "rollback"},
    {Op::Wait},
    {Op::RenameDir,  Var::IntBak,  Var::OldInt},
    {Op::Goto,       Var::None,    Var::None,   "swap"},
    {Op::Label,      Var::None,    Var::None,   "success"},
    {Op::DeleteFile, Var::ExeBak},
    {Op::DeleteTree, Var::IntBak},
    {Op::Start,      Var::OldExe},
    {Op::Goto,       Var::None,    Var::None,   "cleanup"},
    // Roll back to the old executable and folder, and start the old program again.
    {Op::Label,      Var::None,    Var::None,   "rollback"},
    {Op::DeleteFile, Var::OldExe},
    {Op::MoveFile,   Var::ExeBak,  Var::OldExe},
    {Op::IfMissing,  Var::IntBak,  Var::None,   "restart_old"},
    {Op::DeleteTree, Var::OldInt},
    {Op::RenameDir,  Var::IntBak,  Var::OldInt},
    {Op::Label,      Var::None,    Var::None,   "restart_old"},
    {Op::Start,      Var::OldExe},
    // Clean-up on every path; the script itself goes last.
    {Op::Label,      Var::None,    Var::None,   "cleanup"},
    {Op::DeleteTree, Var::Extract},
    {Op::SelfDelete},
};
// clang-format on

const char* var_name(Var v)
{
    switch (v) {
    case Var::OldExe:
        return "OLD_EXE";
    case Var::NewExe:
        return "NEW_EXE";
    case Var::OldInt:
        return "OLD_INT";
    case Var::NewInt:
        return "NEW_INT";
    case Var::Extract:
        return "EXTRACT";
    case Var::ExeBak:
        return "EXE_BAK";
    case Var::IntBak:
        return "INT_BAK";
    case Var::Marker:
        return "MARKER";
    case Var::None:
        break;
    }
    return "";
}

// The file name part of a renaming target, as the batch form's `ren` wants it.
const char* batch_name(Var v)
{
    switch (v) {
    case Var::ExeBak:
        return "%EXE_NAME%.bak";
    case Var::IntBak:
        return "%INT_NAME%_bak";
    case Var::OldInt:
        return "%INT_NAME%";
    default:
        break;
    }
    return "";
}

QString batch_marker(const QString& marker)
{
    return QString(marker).replace(QLatin1Char('/'), QLatin1Char('\\'));
}

QStringList batch_lines(const ScriptOptions& opt)
{
    const QString quiet = QStringLiteral(" >nul 2>&1");
    auto q
        = [](Var v) -> QString { return QStringLiteral("\"%") + QLatin1String(var_name(v)) + QStringLiteral("%\""); };
    QStringList out = {
        QStringLiteral("@echo off"),
        QStringLiteral("rem Hangyeol update: swaps the program for the new one, with backups and rollback."),
        QStringLiteral("rem Arguments: old exe, new exe, old _internal, new _internal, extraction folder."),
        QStringLiteral("setlocal EnableExtensions"),
        QStringLiteral("set \"OLD_EXE=%~1\""),
        QStringLiteral("set \"NEW_EXE=%~2\""),
        QStringLiteral("set \"OLD_INT=%~3\""),
        QStringLiteral("set \"NEW_INT=%~4\""),
        QStringLiteral("set \"EXTRACT=%~5\""),
        QStringLiteral("set \"EXE_NAME=%~nx1\""),
        QStringLiteral("set \"INT_NAME=%~nx3\""),
        QStringLiteral("set \"EXE_BAK=%~1.bak\""),
        QStringLiteral("set \"INT_BAK=%~3_bak\""),
        QStringLiteral("set \"MARKER=%~3\\") + batch_marker(opt.marker) + QStringLiteral("\""),
    };
    for (const Step& s : STEPS) {
        const QString label = QLatin1String(s.label ? s.label : "");
        switch (s.op) {
        case Op::Label:
            out << QLatin1Char(':') + label;
            break;
        case Op::Goto:
            out << QStringLiteral("goto ") + label;
            break;
        case Op::IfExists:
            out << QStringLiteral("if exist ") + q(s.a) + QStringLiteral(" goto ") + label;
            break;
        case Op::IfMissing:
            out << QStringLiteral("if not exist ") + q(s.a) + QStringLiteral(" goto ") + label;
            break;
        case Op::ZeroTries:
            out << QStringLiteral("set /a TRIES=0");
            break;
        case Op::Fail:
            out << QStringLiteral("set /a TRIES+=1");
            out << QStringLiteral("if %TRIES% GEQ %1 goto %2").arg(opt.tries).arg(label);
            break;
        case Op::Wait:
            out << QStringLiteral("ping -n 2 127.0.0.1") + quiet;
            break;
        case Op::FreeExe:
        case Op::RenameDir:
            out << QStringLiteral("ren ") + q(s.a) + QStringLiteral(" \"") + QLatin1String(batch_name(s.b))
                    + QLatin1Char('"') + quiet;
            break;
        case Op::MoveFile:
        case Op::MoveDir:
            out << QStringLiteral("move /y ") + q(s.a) + QLatin1Char(' ') + q(s.b) + quiet;
            break;
        case Op::DeleteFile:
            out << QStringLiteral("del /f /q ") + q(s.a) + quiet;
            break;
        case Op::DeleteTree:
            out << QStringLiteral("rmdir /s /q ") + q(s.a) + quiet;
            break;
        case Op::Start:
            out << QStringLiteral("start \"\" ") + q(s.a) + quiet;
            break;
        case Op::SelfDelete:
            // A batch file that deletes itself must leave its own parsing first: "(goto)" does.
            out << QStringLiteral("(goto) 2>nul & del /f /q \"%~f0\"");
            break;
        }
    }
    return out;
}

QStringList shell_lines(const ScriptOptions& opt)
{
    auto q = [](Var v) -> QString { return QStringLiteral("\"$") + QLatin1String(var_name(v)) + QLatin1Char('"'); };
    auto go = [](const QString& label) -> QString {
        return QStringLiteral("state=") + label + QStringLiteral("; continue");
    };
    QStringList out = {
        QStringLiteral("#!/bin/sh"),
        QStringLiteral("# Hangyeol update: swaps the program for the new one, with backups and rollback."),
        QStringLiteral("# Arguments: old exe, new exe, old _internal, new _internal, extraction folder,"),
        QStringLiteral("# and the process id of the program that must end first."),
        QStringLiteral("exec </dev/null >/dev/null 2>&1"),
        QStringLiteral("OLD_EXE=$1"),
        QStringLiteral("NEW_EXE=$2"),
        QStringLiteral("OLD_INT=$3"),
        QStringLiteral("NEW_INT=$4"),
        QStringLiteral("EXTRACT=$5"),
        QStringLiteral("OLD_PID=${6:-}"),
        QStringLiteral("EXE_BAK=$OLD_EXE.bak"),
        QStringLiteral("INT_BAK=${OLD_INT}_bak"),
        QStringLiteral("MARKER=$OLD_INT/") + opt.marker,
        QStringLiteral("tries=0"),
        QStringLiteral("state=start"),
        QStringLiteral("while :; do"),
        QStringLiteral("case $state in"),
    };
    const QString in = QStringLiteral("    ");
    bool open = false; // inside a case branch whose end is reachable
    for (const Step& s : STEPS) {
        const QString label = QLatin1String(s.label ? s.label : "");
        switch (s.op) {
        case Op::Label:
            // Falling into the next label is going to it.
            if (open) {
                out << in + go(label) + QStringLiteral(" ;;");
            } else if (out.last() != QStringLiteral("case $state in")) {
                out << in + QStringLiteral(";;");
            }
            out << label + QLatin1Char(')');
            open = true;
            continue;
        case Op::Goto:
            out << in + go(label);
            open = false;
            continue;
        case Op::IfExists:
            out << in + QStringLiteral("if [ -e ") + q(s.a) + QStringLiteral(" ]; then ") + go(label)
                    + QStringLiteral("; fi");
            break;
        case Op::IfMissing:
            out << in + QStringLiteral("if [ ! -e ") + q(s.a) + QStringLiteral(" ]; then ") + go(label)
                    + QStringLiteral("; fi");
            break;
        case Op::ZeroTries:
            out << in + QStringLiteral("tries=0");
            break;
        case Op::Fail:
            out << in + QStringLiteral("tries=$((tries + 1))");
            out << in + QStringLiteral("if [ \"$tries\" -ge %1 ]; then ").arg(opt.tries) + go(label)
                    + QStringLiteral("; fi");
            break;
        case Op::Wait:
            out << in + QStringLiteral("sleep ") + opt.shell_wait;
            break;
        case Op::FreeExe:
            // Linux lets a running executable be renamed, so wait for the program's end here.
            out << in + QStringLiteral("if [ -z \"$OLD_PID\" ] || ! kill -0 \"$OLD_PID\"; then mv -f -T -- ") + q(s.a)
                    + QLatin1Char(' ') + q(s.b) + QStringLiteral("; fi");
            break;
        case Op::MoveFile:
        case Op::MoveDir:
        case Op::RenameDir:
            out << in + QStringLiteral("mv -f -T -- ") + q(s.a) + QLatin1Char(' ') + q(s.b);
            break;
        case Op::DeleteFile:
            out << in + QStringLiteral("rm -f -- ") + q(s.a);
            break;
        case Op::DeleteTree:
            out << in + QStringLiteral("rm -rf -- ") + q(s.a);
            break;
        case Op::Start:
            out << in + q(s.a) + QStringLiteral(" </dev/null >/dev/null 2>&1 &");
            break;
        case Op::SelfDelete:
            out << in + QStringLiteral("rm -f -- \"$0\"");
            out << in + QStringLiteral("exit 0");
            open = false;
            continue;
        }
    }
    out << in + QStringLiteral(";;") << QStringLiteral("esac") << QStringLiteral("done");
    return out;
}

QString quoted(const QString& s)
{
    return QLatin1Char('"') + s + QLatin1Char('"');
}

QString backslashes(const QString& path)
{
    return QString(path).replace(QLatin1Char('/'), QLatin1Char('\\'));
}

} // namespace

QByteArray replacement_script(const ScriptOptions& opt)
{
    const bool batch = opt.form == ScriptForm::Batch;
    const QStringList lines = batch ? batch_lines(opt) : shell_lines(opt);
    const QString eol = batch ? QStringLiteral("\r\n") : QStringLiteral("\n");
    return (lines.join(eol) + eol).toLatin1();
}

QString script_name(ScriptForm form)
{
    return form == ScriptForm::Batch ? QStringLiteral("_update_apply.bat") : QStringLiteral("_update_apply.sh");
}

QString batch_command_line(const ScriptArgs& a)
{
    const QStringList parts = {
        quoted(backslashes(a.script)),       quoted(backslashes(a.old_exe)),      quoted(backslashes(a.new_exe)),
        quoted(backslashes(a.old_internal)), quoted(backslashes(a.new_internal)), quoted(backslashes(a.extract)),
    };
    return QStringLiteral("cmd /c ") + quoted(parts.join(QLatin1Char(' ')));
}

QStringList shell_arguments(const ScriptArgs& a)
{
    // No process id is an empty argument: "kill -0 0" would ask about the script's own group.
    const QString pid = a.wait_pid > 0 ? QString::number(a.wait_pid) : QString();
    return {a.script, a.old_exe, a.new_exe, a.old_internal, a.new_internal, a.extract, pid};
}

QProcessEnvironment child_environment(QProcessEnvironment env)
{
    const QString prefix = QLatin1String(LAUNCHER_PREFIX);
    for (const QString& key : env.keys()) {
        if (key.startsWith(prefix)) {
            env.remove(key);
        }
    }
    return env;
}

bool start_script(ScriptForm form, const ScriptArgs& args, QString* error)
{
    QProcess p;
    p.setWorkingDirectory(QFileInfo(args.old_exe).absolutePath());
    p.setProcessEnvironment(child_environment(QProcessEnvironment::systemEnvironment()));
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    if (form == ScriptForm::Batch) {
        p.setProgram(QStringLiteral("cmd.exe"));
#ifdef Q_OS_WIN
        // cmd reads its own command line; Qt's quoting of arguments would break the outer group.
        // CREATE_NO_WINDOW keeps the console hidden.
        p.setNativeArguments(batch_command_line(args).mid(QStringLiteral("cmd ").size()));
        p.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* cpa) { cpa->flags |= 0x08000000; });
#else
        if (error) {
            *error = QStringLiteral("이 컴퓨터에서는 배치 파일을 실행할 수 없습니다.");
        }
        return false;
#endif
    } else {
        p.setProgram(QStringLiteral("/bin/sh"));
        p.setArguments(shell_arguments(args));
    }
    if (!p.startDetached()) {
        if (error) {
            *error = p.errorString();
        }
        return false;
    }
    return true;
}

} // namespace core::update
