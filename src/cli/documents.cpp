// hangyeol-cli document commands: the decoded names of a zip archive, the document list of a
// folder or zip, copying files into a folder, the whole-tree index of a shared folder and the
// name search, all over the same core as the program.

#include <charconv>

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include "cli/cli.h"
#include "core/base/error.h"
#include "core/base/zip.h"
#include "core/documents/doc_index.h"
#include "core/documents/docbox.h"

namespace cli {

namespace {

namespace docbox = core::docbox;
namespace doc_index = core::doc_index;

// Paths printed with "/" whatever the platform joined them with.
QString slashed(QString path)
{
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// `path` relative to `base`, with "/".
QString relative_to(const QString& base, const QString& path)
{
    QString rel = path.startsWith(base) ? path.mid(base.size()) : path;
    while (rel.startsWith(QLatin1Char('/')) || rel.startsWith(QLatin1Char('\\'))) {
        rel.remove(0, 1);
    }
    return slashed(rel);
}

// Seconds since the epoch in the form `find -printf %T@` prints them: ten decimals, here the
// digits the stored number really holds, then zeros.
QString epoch_text(double seconds)
{
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, seconds, std::chars_format::fixed);
    QString text = QString::fromLatin1(buf, r.ptr - buf);
    qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot < 0) {
        text += QLatin1Char('.');
        dot = text.size() - 1;
    }
    const qsizetype decimals = text.size() - dot - 1;
    if (decimals < 10) {
        text += QString(10 - decimals, QLatin1Char('0'));
    }
    return text;
}

int failed(const QString& text)
{
    err(text + QLatin1Char('\n'));
    return EXIT_FAILED;
}

// ---- zip-names -----------------------------------------------------------------------------

int cmd_zip_names(const QStringList& args)
{
    if (args.size() != 1) {
        return usage();
    }
    try {
        const core::zip::Reader reader(args[0]);
        QString text;
        for (const core::zip::Entry& e : reader.entries()) {
            text += one_line(e.name) + QLatin1Char('\n');
        }
        out(text);
        return 0;
    } catch (const core::Error& e) {
        return failed(e.text());
    }
}

// ---- docs ----------------------------------------------------------------------------------

int cmd_docs(const QStringList& args)
{
    if (args.size() != 1) {
        return usage();
    }
    try {
        QString text;
        for (const docbox::DocEntry& d : *docbox::index(args[0])) {
            text += (d.date ? d.date->toString(Qt::ISODate) : QString()) + QLatin1Char('\t') + one_line(slashed(d.rel))
                + QLatin1Char('\t') + one_line(d.title) + QLatin1Char('\t')
                + docbox::suggest(d.title).value_or(QString()) + QLatin1Char('\n');
        }
        out(text);
        return 0;
    } catch (const core::Error& e) {
        return failed(e.text());
    }
}

// ---- put -----------------------------------------------------------------------------------

int cmd_put(const QStringList& args)
{
    if (args.size() < 2) {
        return usage();
    }
    const QString folder = args[0];
    try {
        const docbox::CopyResult r = docbox::copy_into(folder, args.mid(1));
        QString text;
        for (const QString& p : r.added) {
            text += one_line(relative_to(folder, p)) + QLatin1Char('\n');
        }
        text += QStringLiteral("skipped %1\n").arg(r.skipped);
        out(text);
        return 0;
    } catch (const core::Error& e) {
        return failed(e.text());
    }
}

// ---- index ---------------------------------------------------------------------------------

int cmd_index(const QStringList& args)
{
    QString root;
    bool cache = false;
    for (const QString& a : args) {
        if (a == QLatin1String("--cache")) {
            cache = true;
        } else if (a.startsWith(QLatin1String("--"))) {
            return usage(QStringLiteral("알 수 없는 옵션: ") + a);
        } else if (root.isEmpty()) {
            root = a;
        } else {
            return usage();
        }
    }
    if (root.isEmpty()) {
        return usage();
    }
    if (!QFileInfo(root).isDir()) {
        return failed(QStringLiteral("폴더를 읽을 수 없습니다: ") + QDir::toNativeSeparators(root));
    }
    std::optional<doc_index::DocView> docs;
    if (cache) {
        // A rebuild as the program makes it: the cache file read first, written after.
        doc_index::IndexState state(root);
        state.building = true;
        doc_index::run_build(state, doc_index::now_seconds);
        docs = state.docs();
    } else if (const auto r = doc_index::scan_tree(root, nullptr, {}, {}); r && r->dirs->find(root)) {
        docs = r->docs; // a root the scan could not read itself is refused below, as a missing one
    }
    if (!docs) {
        return failed(QStringLiteral("폴더를 읽을 수 없습니다: ") + QDir::toNativeSeparators(root));
    }
    QString text;
    for (const docbox::DocEntry& d : *docs) {
        text += epoch_text(d.mtime) + QLatin1Char('\t') + one_line(relative_to(root, d.path)) + QLatin1Char('\n');
    }
    out(text);
    return 0;
}

// ---- search --------------------------------------------------------------------------------

int cmd_search(const QStringList& args)
{
    if (args.size() != 2) {
        return usage();
    }
    // The walk passes over folders it cannot read, so a mistyped or unreachable root, or one whose
    // listing is refused, would look like a search that found nothing.
    if (!QFileInfo(args[0]).isDir() || !docbox::read_folder(args[0], false)) {
        return failed(QStringLiteral("폴더를 읽을 수 없습니다: ") + QDir::toNativeSeparators(args[0]));
    }
    QString text;
    for (const docbox::DocEntry& d : docbox::search_tree(args[0], args[1])) {
        text += one_line(d.path) + QLatin1Char('\n');
    }
    out(text);
    return 0;
}

} // namespace

std::vector<Command> documents_commands()
{
    return {
        {"zip-names",
         "  hangyeol-cli zip-names FILE.zip\n"
         "      zip 파일의 항목 이름을 보관 순서대로 한 줄에 하나 (폴더는 끝에 \"/\")\n",
         cmd_zip_names},
        {"docs",
         "  hangyeol-cli docs SOURCE\n"
         "      폴더나 zip의 문서 목록, 최신순: 날짜<TAB>경로<TAB>제목<TAB>제안 업무\n",
         cmd_docs},
        {"put",
         "  hangyeol-cli put FOLDER PATH...\n"
         "      파일과 zip 안의 문서를 FOLDER에 넣고, 쓴 파일을 FOLDER 기준으로 한 줄씩, 끝에 \"skipped N\"\n",
         cmd_put},
        {"index",
         "  hangyeol-cli index ROOT [--cache]\n"
         "      ROOT 전체 색인 (읽는 스레드 8개): 수정 시각(초)<TAB>ROOT 기준 경로\n"
         "      (--cache: 사용자 폴더의 색인 파일을 프로그램처럼 읽고 씀)\n",
         cmd_index},
        {"search",
         "  hangyeol-cli search ROOT WORD\n"
         "      이름에 WORD가 든 파일 (공백·대소문자 무시, 최대 1000개), 찾은 순서대로 경로 한 줄씩\n",
         cmd_search},
    };
}

} // namespace cli
