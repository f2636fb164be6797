// A site package from another computer: the input is its manifest 한결현장_현장.json and, after a
// line "==entries==", the names of its other entries, one a line (each holding its own name). The
// manifest is read and written again, which must read back the same; the package is unpacked
// beside a stored site, an inbox file and a library list, which must place every file inside the
// folders of the imported site (or the library) and point its locations into them; dropping the
// unpacked import, or a failed one, must leave the user folder as it was, byte for byte.
// Measured over: src/core/documents/transfer.cpp src/core/documents/library.cpp
#include <map>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "core/base/paths.h"
#include "core/base/zip.h"
#include "core/documents/docbox.h"
#include "core/documents/transfer.h"
#include "support.h"

namespace {

namespace tr = core::transfer;

const QDate TODAY(2026, 3, 2);
const QDateTime WHEN(QDate(2026, 2, 27), QTime(10, 0));
const QString STORED_ID = QStringLiteral("abcd0001");
const QString STORED_NAME = QStringLiteral("기존 현장");

using Tree = std::map<QString, QByteArray>;

// Every file and folder below the user folder with its bytes (a folder as a mark of its own).
Tree tree()
{
    Tree out;
    const QString root = core::paths::user_dir();
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        out[path.mid(root.size() + 1)]
            = it.fileInfo().isDir() ? QByteArrayLiteral("<folder>") : (f.open(QIODevice::ReadOnly) ? f.readAll() : "?");
    }
    return out;
}

void put(const QString& rel, const QByteArray& content)
{
    const QString path = core::paths::user_dir() + QLatin1Char('/') + rel;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size()) {
        fuzz::fault("cannot write the scratch file", path);
    }
}

// What this computer holds before the import: a site with a received letter, and a kept document.
void prepare_user_folder()
{
    put(QStringLiteral("접수문서/기존 현장/공문.pdf"), "letter");
    put(QStringLiteral("내자료/기존 현장/계획서.pdf"), "plan");
    put(QStringLiteral("내자료/목록.json"),
        R"([{"id":"0123456789","file":"기존 현장/계획서.pdf","title":"계획서","site":"기존 현장","tasks":["E07"],)"
        R"("added":"2026-01-05","share":false}])");
}

// Writes the package; false when the writer refuses one of the names (the program's own export
// writes only names it made).
bool write_package(const QString& path, const QByteArray& manifest, const QByteArray& entries)
{
    try {
        core::zip::Writer w(path);
        w.add_bytes(tr::MANIFEST, manifest, WHEN);
        int n = 0;
        for (const QByteArray& line : entries.split('\n')) {
            if (line.isEmpty() || ++n > 64) {
                continue;
            }
            const QString name = QString::fromUtf8(line);
            if (name.endsWith(QLatin1Char('/'))) {
                w.add_folder(name, WHEN);
            } else {
                w.add_bytes(name, line, WHEN);
            }
        }
        w.finish();
    } catch (const core::Error&) {
        return false;
    }
    return true;
}

bool same(const tr::PackageManifest& a, const tr::PackageManifest& b)
{
    return a.format == b.format && a.exported == b.exported && a.site == b.site && a.library == b.library
        && a.doc_root == b.doc_root && a.recv_source == b.recv_source && a.send_source == b.send_source
        && a.extra == b.extra;
}

void check_manifest(const QString& package)
{
    tr::PackageManifest m;
    try {
        m = tr::read_manifest(package);
    } catch (const core::Error&) {
        return;
    }
    const QString again = fuzz::scratch() + QStringLiteral("/package/again.zip");
    {
        core::zip::Writer w(again);
        w.add_bytes(tr::MANIFEST, core::json_io::dump(tr::manifest_to_json(m), 1), WHEN);
        w.finish();
    }
    if (!same(tr::read_manifest(again), m)) {
        fuzz::fault("the manifest does not read back what was written",
                    QString::fromUtf8(core::json_io::dump(tr::manifest_to_json(m), 1).left(2000)));
    }
}

// A path relative to the user folder where an import may place a file: in a folder of the
// imported site below an inbox or 현장자료, as the site's workbook, or in the library.
bool allowed(const QString& rel, const QString& site_folder)
{
    const QStringList parts = QDir::cleanPath(rel).split(QLatin1Char('/'));
    if (parts.contains(QStringLiteral("..")) || parts.contains(QStringLiteral("."))) {
        return false;
    }
    const QString& top = parts.front();
    if (top == core::docbox::KIND_RECEIVED || top == core::docbox::KIND_SENT || top == tr::IMPORTED_DIR) {
        return parts.size() >= 3 && parts[1] == site_folder;
    }
    if (top == tr::FORMS_TOP) {
        return parts.size() == 2 && parts[1] == site_folder + QStringLiteral("_공무양식.xlsx");
    }
    return top == tr::LIBRARY_TOP && parts.size() >= 2;
}

void check_locations(const tr::PreparedImport& p)
{
    const QString originals = tr::imported_dir(p.site.name) + QLatin1Char('/') + tr::ORIGINALS;
    QStringList all = p.site.recv_source.split(QLatin1Char(';'), Qt::SkipEmptyParts)
        + p.site.send_source.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (!p.site.doc_root.isEmpty()) {
        all << p.site.doc_root;
    }
    for (const QString& loc : all) {
        if (!QDir::cleanPath(QDir::fromNativeSeparators(loc))
                 .startsWith(QDir::cleanPath(originals) + QLatin1Char('/'))) {
            fuzz::fault("an imported location points outside the site's unpacked copies", loc);
        }
    }
}

void check_import(const QString& package, tr::Mode mode)
{
    const Tree before = tree();
    try {
        const tr::PreparedImport p = tr::unpack_site(
            package, {{STORED_ID, STORED_NAME}}, mode, [](qint64, qint64) {}, TODAY);
        const QString rel_folder = QDir(core::paths::user_dir())
                                       .relativeFilePath(tr::imported_dir(p.site.name))
                                       .section(QLatin1Char('/'), 1);
        for (const QString& f : p.placed) {
            if (!allowed(f, rel_folder)) {
                fuzz::fault("an import placed a file outside the imported site's folders", f);
            }
        }
        check_locations(p);
        if (p.site.id.isEmpty() || (p.site.id == STORED_ID) != p.replace) {
            fuzz::fault("the imported site took an identity in use", p.site.id + QLatin1Char(' ') + p.site.name);
        }
        const Tree during = tree();
        for (const auto& [path, bytes] : during) {
            if (!before.contains(path) && bytes != "<folder>" && !p.placed.contains(path)
                && !path.endsWith(QStringLiteral(".old"))) {
                fuzz::fault("an import wrote a file it does not name", path);
            }
        }
    } catch (const core::Error&) {
    }
    if (tree() != before) {
        QString diff;
        const Tree after = tree();
        for (const auto& [path, bytes] : after) {
            if (!before.contains(path) || before.at(path) != bytes) {
                diff += QStringLiteral("\n  + ") + path;
            }
        }
        for (const auto& [path, bytes] : before) {
            if (!after.contains(path)) {
                diff += QStringLiteral("\n  - ") + path;
            }
        }
        fuzz::fault("an import taken back left the user folder changed", diff);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::remove(QStringLiteral("user"));
    fuzz::remove(QStringLiteral("package"));
    QByteArray entries;
    const QByteArray manifest = fuzz::split_at(fuzz::bytes(data, size), QByteArrayLiteral("==entries=="), &entries);
    const QString package = fuzz::scratch() + QStringLiteral("/package/한결현장_현장_20260227.zip");
    QDir().mkpath(QFileInfo(package).absolutePath());
    if (!write_package(package, manifest, entries)) {
        return 0;
    }
    check_manifest(package);
    prepare_user_folder();
    check_import(package, size % 2 == 0 ? tr::Mode::Add : tr::Mode::Replace);
    return 0;
}
