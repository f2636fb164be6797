// Times the site package, each figure beside peers measured in the same run on the same tree:
//   - exporting a site whose inbox holds about 1 GB in 1,000 files, against `cp -r` and
//     `zip -0 -r` of that folder; goal: at most 2 times `cp -r`;
//   - importing a package of 10,000 files a second time, when every file is already there by its
//     size, against `unzip -n` (which skips existing files) of the same package; goal: under 1 s
//     per 10,000 files;
//   - exporting a site past both limits of the plain zip format, 70,000 inbox files and one sparse
//     file of 4 GiB + 1 MiB, against `cp -r` of the same folders (writing every byte, as the package
//     does), and importing it. This part also checks the package, which no test can afford: our
//     reader and unzip list every entry with its true size, the entry after the large one (its
//     offset needs Zip64 too) reads back, the import places every small file with its bytes and
//     time and takes the large one as present by its size, and a repeated import places nothing.
//     A failed check ends the run with exit code 1. Needs about 5 GB of free disk; --no-large
//     leaves it out.
//
//   transfer [MEGABYTES] [FILES_FOR_IMPORT] [RUNS] [--no-large]   (defaults 1000, 10000, 1)
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "core/base/crc32.h"
#include "core/base/paths.h"
#include "core/base/zip.h"
#include "core/documents/docbox.h"
#include "core/documents/transfer.h"
#include "core/site/store.h"

namespace {

namespace transfer = core::transfer;

// Seconds a program took, or a negative number when it failed.
double timed(const QString& program, const QStringList& args, const QString& dir = {})
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    p.start(program, args);
    if (!p.waitForStarted() || !p.waitForFinished(1800000) || p.exitStatus() != QProcess::NormalExit
        || p.exitCode() != 0) {
        return -1;
    }
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

template <typename Work> double timed_here(Work&& work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// `count` files of `size` bytes each (bytes that do not compress, as scans and PDFs) in folders
// of a hundred below `dir`.
bool make_tree(const QString& dir, int count, qint64 size)
{
    QByteArray block(size, Qt::Uninitialized);
    auto* words = reinterpret_cast<quint32*>(block.data());
    QRandomGenerator rng(20260309);
    for (int i = 0; i < count; ++i) {
        if (i % 100 == 0 && !QDir().mkpath(dir + QStringLiteral("/%1").arg(i / 100, 2, 10, QChar(u'0')))) {
            return false;
        }
        rng.fillRange(words, static_cast<qsizetype>(size / 4));
        QFile f(dir + QStringLiteral("/%1/공문%2.pdf").arg(i / 100, 2, 10, QChar(u'0')).arg(i, 5, 10, QChar(u'0')));
        if (!f.open(QIODevice::WriteOnly) || f.write(block) != block.size()) {
            return false;
        }
    }
    return true;
}

// A sparse file of `size` bytes whose last byte is 'e'.
bool sparse(const QString& path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.resize(size - 1) && f.seek(size - 1) && f.write("e", 1) == 1;
}

bool check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "large package: %s\n", what);
    }
    return ok;
}

QString small_file(const QString& inbox, int i)
{
    return inbox + QStringLiteral("/폴더%1/문서%2.pdf").arg(i / 1000, 2, 10, QChar(u'0')).arg(i, 5, 10, QChar(u'0'));
}

// The site package past 65,535 entries and 4 GiB, timed and checked (see the top of this file).
bool large_package(const QString& tmp)
{
    constexpr int SMALL_FILES = 70000;
    constexpr qint64 LARGE = (qint64(4) << 30) + (qint64(1) << 20);
    qputenv("LOCALAPPDATA", (tmp + QStringLiteral("/large-a")).toUtf8());
    core::Site site;
    site.id = QStringLiteral("0a0b0c0d");
    site.name = QStringLiteral("큰 현장");
    const QString recv = core::docbox::inbox_dir(site.name);
    const QString sent = core::docbox::inbox_dir(site.name, core::docbox::KIND_SENT);
    for (int i = 0; i < SMALL_FILES; ++i) {
        const QString file = small_file(recv, i);
        if (i % 1000 == 0) {
            QDir().mkpath(QFileInfo(file).absolutePath());
        }
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray::number(i)) < 0 || !f.flush()
            || !f.setFileTime(QDateTime::fromSecsSinceEpoch(1600000000 + i), QFileDevice::FileModificationTime)) {
            return check(false, "cannot write the small files");
        }
    }
    if (!sparse(sent + QStringLiteral("/큰 파일.bin"), LARGE)) {
        return check(false, "cannot write the large file");
    }
    QFile after(sent + QStringLiteral("/훗날 문서.pdf"));
    if (!after.open(QIODevice::WriteOnly) || after.write("after the large one") < 0) {
        return check(false, "cannot write the last file");
    }
    after.close();

    const QString copy = tmp + QStringLiteral("/large-copy");
    const double c
        = timed(QStringLiteral("cp"),
                {QStringLiteral("-r"), QStringLiteral("--sparse=never"), QFileInfo(recv).absolutePath(), copy});
    std::filesystem::remove_all(copy.toStdU16String());
    const QString pkg = tmp + QStringLiteral("/큰 현장.zip");
    int written = 0;
    const double e
        = timed_here([&] { written = transfer::export_site(site, pkg, false, {}, QDateTime::currentDateTime()); });
    std::printf(
        "export of 70,000 files and one of 4 GiB + 1 MiB: %.2f s   cp -r --sparse=never %.2f s   (%.2f x cp -r)\n", e,
        c, c > 0 ? e / c : 0.0);
    bool ok = check(written == SMALL_FILES + 2, "export count");
    {
        core::zip::Reader r(pkg);
        ok = check(r.entries().size() == size_t(SMALL_FILES + 3), "entry count") && ok;
        if (r.entries().size() == size_t(SMALL_FILES + 3)) {
            const core::zip::Entry& large = r.entries()[SMALL_FILES + 1];
            ok = check(large.name == QStringLiteral("발송문서/큰 파일.bin") && large.size == quint64(LARGE)
                           && large.method == 0,
                       "the large entry")
                && ok;
            ok = check(r.read_all(r.entries()[SMALL_FILES + 2]) == "after the large one", "the entry after 4 GiB")
                && ok;
        }
    }
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-l"), pkg});
    ok = check(unzip.waitForFinished(600000) && unzip.exitCode() == 0, "unzip -l") && ok;
    const QString listing = QString::fromUtf8(unzip.readAllStandardOutput()).trimmed();
    ok = check(listing.contains(QStringLiteral("%1  ").arg(LARGE)), "unzip's size of the large entry") && ok;
    ok = check(listing.endsWith(QStringLiteral("%1 files").arg(SMALL_FILES + 3)), "unzip's entry count") && ok;
    std::filesystem::remove_all(QString(tmp + QStringLiteral("/large-a")).toStdU16String());

    // On the other computer the large file is there already (same size): it is not written again.
    qputenv("LOCALAPPDATA", (tmp + QStringLiteral("/large-b")).toUtf8());
    sparse(core::docbox::inbox_dir(site.name, core::docbox::KIND_SENT) + QStringLiteral("/큰 파일.bin"), LARGE);
    core::Store store;
    transfer::PreparedImport p;
    const double i = timed_here([&] {
        p = transfer::unpack_site(pkg, transfer::stored_sites(store), transfer::Mode::Add, {}, QDate(2026, 3, 9));
    });
    std::printf("import of it, the large file present: %.2f s\n", i);
    ok = check(p.placed.size() == SMALL_FILES + 1, "files placed by the import") && ok;
    transfer::commit_import(store, p);
    for (const int n : {0, 4321, SMALL_FILES - 1}) {
        const QString file = small_file(core::docbox::inbox_dir(site.name), n);
        QFile f(file);
        ok = check(f.open(QIODevice::ReadOnly) && f.readAll() == QByteArray::number(n)
                       && f.fileTime(QFileDevice::FileModificationTime).toSecsSinceEpoch() == 1600000000 + n,
                   "an imported file's bytes or time")
            && ok;
    }
    int count = 0;
    for (QDirIterator it(core::docbox::inbox_dir(site.name), QDir::Files, QDirIterator::Subdirectories); it.hasNext();
         it.next()) {
        ++count;
    }
    ok = check(count == SMALL_FILES, "imported file count") && ok;
    const transfer::PreparedImport again
        = transfer::unpack_site(pkg, transfer::stored_sites(store), transfer::Mode::Replace, {}, QDate(2026, 3, 9));
    ok = check(again.placed.isEmpty(), "a repeated import placed files") && ok;
    std::filesystem::remove_all(QString(tmp + QStringLiteral("/large-b")).toStdU16String());
    QFile::remove(pkg);
    std::printf("large package checks: %s\n", ok ? "ok" : "FAILED");
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    const bool large = !args.contains(QStringLiteral("--no-large"));
    args.removeAll(QStringLiteral("--no-large"));
    const int megabytes = args.size() > 1 ? std::max(1, args[1].toInt()) : 1000;
    const int import_files = args.size() > 2 ? std::max(1, args[2].toInt()) : 10000;
    const int runs = args.size() > 3 ? std::max(1, args[3].toInt()) : 1;

    QTemporaryDir tmp;
    if (!tmp.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    core::paths::init(app.applicationDirPath());
    qputenv("LOCALAPPDATA", tmp.filePath(QStringLiteral("a")).toUtf8());

    // Export: about `megabytes` MB in 1,000 files.
    core::Site site;
    site.id = QStringLiteral("be0c0001");
    site.name = QStringLiteral("벤치현장");
    const QString inbox = core::docbox::inbox_dir(site.name);
    if (!make_tree(inbox, 1000, qint64(megabytes) * 1000)) {
        std::fprintf(stderr, "cannot write the tree\n");
        return 1;
    }
    std::vector<double> ours, cp, zip;
    for (int r = 0; r < runs; ++r) {
        const QString out = tmp.filePath(QStringLiteral("out%1").arg(r));
        QDir().mkpath(out);
        cp.push_back(timed(QStringLiteral("cp"), {QStringLiteral("-r"), inbox, out + QStringLiteral("/copy")}));
        zip.push_back(timed(QStringLiteral("zip"),
                            {QStringLiteral("-0"), QStringLiteral("-r"), QStringLiteral("-q"),
                             out + QStringLiteral("/zip.zip"), QStringLiteral(".")},
                            inbox));
        ours.push_back(timed_here([&] {
            transfer::export_site(site, out + QStringLiteral("/site.zip"), false, {}, QDateTime::currentDateTime());
        }));
        QDir(out).removeRecursively();
    }
    const double e = median(ours);
    const double c = median(cp);
    std::printf("export of %d MB in 1,000 files: %.2f s   cp -r %.2f s   zip -0 -r %.2f s   (%.2f x cp -r; goal <= 2; "
                "CRC-32 %s)\n",
                megabytes, e, c, median(zip), c > 0 ? e / c : 0.0,
                core::crc32::has(core::crc32::Way::Fold128) ? "by carry-less multiply" : "by zlib");
    QDir(inbox).removeRecursively();

    // A repeated import of `import_files` small files.
    site.name = QStringLiteral("가져오기현장");
    const QString small = core::docbox::inbox_dir(site.name);
    if (!make_tree(small, import_files, 2000)) {
        std::fprintf(stderr, "cannot write the tree\n");
        return 1;
    }
    const QString pkg = tmp.filePath(QStringLiteral("import.zip"));
    transfer::export_site(site, pkg, false, {}, QDateTime::currentDateTime());
    qputenv("LOCALAPPDATA", tmp.filePath(QStringLiteral("b")).toUtf8());
    core::Store store;
    transfer::import_site(pkg, store, transfer::Mode::Add, {}, QDate::currentDate());
    const QString unzip_dir = tmp.filePath(QStringLiteral("unzipped"));
    timed(QStringLiteral("unzip"), {QStringLiteral("-qq"), pkg, QStringLiteral("-d"), unzip_dir});
    std::vector<double> again, unzip;
    for (int r = 0; r < std::max(3, runs); ++r) {
        again.push_back(
            timed_here([&] { transfer::import_site(pkg, store, transfer::Mode::Replace, {}, QDate::currentDate()); }));
        unzip.push_back(timed(QStringLiteral("unzip"),
                              {QStringLiteral("-n"), QStringLiteral("-qq"), pkg, QStringLiteral("-d"), unzip_dir}));
    }
    const double a = median(again);
    std::printf("repeated import of %d files, all present: %.3f s (%.3f s per 10,000; goal < 1)   unzip -n %.3f s\n",
                import_files, a, a * 10000.0 / import_files, median(unzip));
    std::fflush(stdout);
    if (large && !large_package(tmp.path())) {
        return 1;
    }
    return 0;
}
