// hangyeol-cli site packages: a stored site written to one package file, and a package read back
// into USER_DIR as the program does it.

#include <QDateTime>
#include <QDir>

#include "cli/cli.h"
#include "core/base/error.h"
#include "core/base/paths.h"
#include "core/documents/transfer.h"
#include "core/site/store.h"

namespace cli {

namespace {

namespace transfer = core::transfer;

int failed(const QString& text)
{
    err(text + QLatin1Char('\n'));
    return EXIT_FAILED;
}

// The stored site of that id, else the one of that exact name.
const core::Site* find_site(const core::Store& store, const QString& key, QString& problem)
{
    for (const auto& s : store.sites()) {
        if (s->id == key) {
            return s.get();
        }
    }
    const core::Site* found = nullptr;
    for (const auto& s : store.sites()) {
        if (s->name == key) {
            if (found) {
                problem = QStringLiteral("같은 이름의 현장이 여럿입니다: %1 (id로 지정해주세요)").arg(key);
                return nullptr;
            }
            found = s.get();
        }
    }
    if (!found) {
        problem = QStringLiteral("현장을 찾을 수 없습니다: %1").arg(key);
    }
    return found;
}

int cmd_export(const QStringList& args)
{
    QStringList positional;
    QStringList rest;
    for (const QString& a : args) {
        (a.startsWith(QLatin1String("--")) ? rest : positional) << a;
    }
    Options opt;
    if (const QString problem = parse_options(rest, {}, {QStringLiteral("--with-shared")}, opt); !problem.isEmpty()) {
        return usage(problem);
    }
    if (positional.size() != 2) {
        return usage();
    }
    const core::Store store;
    QString problem;
    const core::Site* site = find_site(store, positional[0], problem);
    if (!site) {
        return failed(problem);
    }
    try {
        transfer::export_site(*site, positional[1], opt.flags.contains(QStringLiteral("--with-shared")), {},
                              QDateTime::currentDateTime());
    } catch (const core::Error& e) {
        return failed(e.text());
    }
    return 0;
}

int cmd_import(const QStringList& args)
{
    QStringList positional;
    QStringList rest;
    for (const QString& a : args) {
        (a.startsWith(QLatin1String("--")) ? rest : positional) << a;
    }
    Options opt;
    if (const QString problem = parse_options(rest, {}, {QStringLiteral("--replace")}, opt); !problem.isEmpty()) {
        return usage(problem);
    }
    if (positional.size() != 1) {
        return usage();
    }
    const QString package = positional[0];
    try {
        transfer::read_manifest(package);
    } catch (const core::Error& e) {
        return failed(transfer::NOT_A_PACKAGE + QLatin1Char('\n') + e.text());
    }
    core::Store store;
    const transfer::Mode mode
        = opt.flags.contains(QStringLiteral("--replace")) ? transfer::Mode::Replace : transfer::Mode::Add;
    try {
        transfer::PreparedImport p
            = transfer::unpack_site(package, transfer::stored_sites(store), mode, {}, QDate::currentDate());
        const core::Site* site = transfer::commit_import(store, p);
        QString text = site->id + QLatin1Char('\n');
        for (const QString& placed : p.placed) {
            text += one_line(placed) + QLatin1Char('\n');
        }
        out(text);
    } catch (const core::Error& e) {
        return failed(e.text());
    }
    return 0;
}

} // namespace

std::vector<Command> transfer_commands()
{
    return {
        {"export",
         "  hangyeol-cli export SITE OUT [--with-shared]\n"
         "      현장(id 또는 정확한 이름)을 현장 자료 파일 OUT으로 저장 (--with-shared: 현장 문서 폴더와\n"
         "      예전에 지정한 위치의 문서도 함께)\n",
         cmd_export},
        {"import",
         "  hangyeol-cli import PACKAGE [--replace]\n"
         "      현장 자료 파일을 가져옴: 현장 id, 이어서 놓인 파일마다 USER_DIR 기준 경로 한 줄\n"
         "      (--replace: 같은 현장이 있으면 받은 자료로 바꿈, 없으면 따로 추가)\n",
         cmd_import},
    };
}

} // namespace cli
