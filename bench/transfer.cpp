// Times the site package, each figure beside peers measured in the same run on the same tree:
//   - exporting a site whose inbox holds about 1 GB in 1,000 files, against `cp -r` and
//     `zip -0 -r` of that folder; goal: at most 2 times `cp -r`;
//   - importing a package of 10,000 files a second time, when every file is already there by its
//     size, against `unzip -n` (which skips existing files) of the same package; goal: under 1 s
//     per 10,000 files.
//
//   transfer [MEGABYTES] [FILES_FOR_IMPORT] [RUNS]   (defaults 1000, 10000, 1)
#include <algorithm>
#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "core/base/paths.h"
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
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
    std::printf(
        "export of %d MB in 1,000 files: %.2f s   cp -r %.2f s   zip -0 -r %.2f s   (%.2f x cp -r; goal <= 2)\n",
        megabytes, e, c, median(zip), c > 0 ? e / c : 0.0);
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
    return 0;
}
