// hangyeol-cli: the program's core on the command line, for scripting and for checking
// holidays, deadlines and a site's to-do list without the window.

#include <cstdio>
#include <optional>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include "cli/cli.h"
#include "core/base/error.h"
#include "core/base/http.h"
#include "core/base/paths.h"
#include "core/base/settings.h"
#include "core/calendar/holidays.h"

namespace cli {

namespace {

const std::vector<Command>& commands()
{
    static const std::vector<Command> all = [] {
        std::vector<Command> v;
        for (const auto& group :
             {planning_commands(), documents_commands(), escalation_commands(), transfer_commands()}) {
            v.insert(v.end(), group.begin(), group.end());
        }
        return v;
    }();
    return all;
}

QByteArray usage_text()
{
    QByteArray text = "사용법:\n";
    for (const Command& c : commands()) {
        text += c.usage;
    }
    return text;
}

} // namespace

void out(const QString& text)
{
    const QByteArray b = text.toUtf8();
    std::fwrite(b.constData(), 1, static_cast<size_t>(b.size()), stdout);
}

void err(const QString& text)
{
    const QByteArray b = text.toUtf8();
    std::fwrite(b.constData(), 1, static_cast<size_t>(b.size()), stderr);
}

void report_ignored_holidays(const QString& path, const std::vector<core::holidays::IgnoredLine>& lines)
{
    for (const core::holidays::IgnoredLine& line : lines) {
        err(QStringLiteral("공휴일 추가 파일 %1: %2\n")
                .arg(QDir::toNativeSeparators(path), core::holidays::describe(line)));
    }
}

int usage(const QString& problem)
{
    if (!problem.isEmpty()) {
        err(problem + QLatin1Char('\n'));
    }
    std::fputs(usage_text().constData(), stderr);
    return EXIT_USAGE;
}

QString one_line(QString s)
{
    for (QChar& c : s) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            c = QLatin1Char(' ');
        }
    }
    return s;
}

QString parse_options(const QStringList& args, const QStringList& with_value, const QStringList& flags, Options& out)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString name = args[i];
        std::optional<QString> value;
        const qsizetype eq = name.indexOf(QLatin1Char('='));
        if (name.startsWith(QLatin1String("--")) && eq > 0) {
            value = name.mid(eq + 1);
            name = name.left(eq);
        }
        if (flags.contains(name) && !value) {
            out.flags.insert(name);
            continue;
        }
        if (!with_value.contains(name)) {
            return QStringLiteral("알 수 없는 옵션: ") + args[i];
        }
        if (!value) {
            if (i + 1 >= args.size()) {
                return name + QStringLiteral(" 뒤에 값이 없습니다.");
            }
            value = args[++i];
        }
        out.values.insert(name, *value);
    }
    return {};
}

} // namespace cli

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    if (args.isEmpty()) {
        return cli::usage();
    }
    const QString cmd = args.takeFirst();
    if (cmd == QLatin1String("-h") || cmd == QLatin1String("--help") || cmd == QLatin1String("help")) {
        std::fputs(cli::usage_text().constData(), stdout);
        return 0;
    }
    const cli::Command* found = nullptr;
    for (const cli::Command& c : cli::commands()) {
        if (cmd == QLatin1String(c.name)) {
            found = &c;
        }
    }
    if (!found) {
        return cli::usage(QStringLiteral("알 수 없는 명령: ") + cmd);
    }

    core::paths::init(QCoreApplication::applicationDirPath());
    // A test run may trust its own certificate authority (README); normally this is empty.
    core::http::set_test_ca_file(core::Settings().test_ca_file());
    try {
        const std::shared_ptr<const core::holidays::Calendar> calendar
            = core::holidays::Calendar::from_files(core::paths::data_dir(), core::paths::user_dir());
        core::holidays::install(calendar);
        // A holiday the user added but that was not taken changes deadlines: say so on every run.
        cli::report_ignored_holidays(calendar->user_file(), calendar->ignored_lines());
    } catch (const core::Error& e) {
        cli::err(QStringLiteral("공휴일 자료를 읽을 수 없습니다: ") + e.text() + QLatin1Char('\n'));
        return cli::EXIT_FAILED;
    }
    return found->run(args);
}
