// hangyeol-cli: shared pieces of the command groups. Each group file (planning, documents, ...)
// hands main its commands; main parses the command word, prints the usage and sets up the
// folders and the holiday calendar that every command counts with.
#pragma once

#include <vector>

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

namespace core::holidays {
struct IgnoredLine;
} // namespace core::holidays

namespace cli {

// Exit codes: 0 done, 1 the work failed (data unreadable, site unknown), 2 the command line was
// not understood.
inline constexpr int EXIT_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;

struct Command
{
    const char* name;
    // The command's lines of the usage text, each ending in a line feed.
    const char* usage;
    int (*run)(const QStringList& args);
};

// Writes UTF-8 to standard output or standard error.
void out(const QString& text);
void err(const QString& text);
// Prints `problem` (when given) and the usage text on standard error; returns EXIT_USAGE.
int usage(const QString& problem = {});
// A memo typed with a tab or a line break must not split a line or a tab-separated field.
QString one_line(QString s);
// Names on standard error each line of the extra-holiday file `path` that was not taken, one
// line each ("공휴일 추가 파일 {path}: {line}"). A command reads the file afresh at every run, so
// the start-up window's advice to restart the program has no place here.
void report_ignored_holidays(const QString& path, const std::vector<core::holidays::IgnoredLine>& lines);

// "--name value" or "--name=value" options, and flags without a value.
struct Options
{
    QMap<QString, QString> values;
    QSet<QString> flags;
};
// Reads `args` into `out`: names in `with_value` take a value, names in `flags` none. Returns the
// problem for the usage text ("알 수 없는 옵션: ...", "... 뒤에 값이 없습니다."), or empty.
QString parse_options(const QStringList& args, const QStringList& with_value, const QStringList& flags, Options& out);

// The commands of each group, in the order the usage text lists them.
std::vector<Command> planning_commands();
std::vector<Command> documents_commands();
std::vector<Command> escalation_commands();
std::vector<Command> transfer_commands();

} // namespace cli
