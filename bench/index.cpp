// Times the shared-folder index on a synthetic site folder: 200,000 files with Korean names in
// 20,221 folders (20 areas, 10 trades each, 100 leaf folders of 10 files). Prints, side by side
// in one run, medians of:
//   - the full build (no cache)           beside `find DIR -type f -printf '%T@ %p\n'`  goal <= 1.0x (floor 1.2x)
//   - a rebuild of the unchanged tree     beside `find DIR -type d -printf '%T@\n'`     goal <= 1.1x
//   - a build with 5 ms added to each folder listing (a slow network drive), 8 readers beside 1,
//     over one area (1,011 folders)                                                    goal >= 6x
// and the peak memory of a fresh process that loads the cache file and rebuilds, as the program
// does at its start, beside the same process before it loads anything          goal <= 150 MB.
//
//   index [DIR] [RUNS]     DIR is made when it does not hold the tree yet (default: a folder in /tmp)
//   index --memory DIR     (the child run that measures memory)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "core/documents/doc_index.h"
#include "synthetic_tree.h"

using namespace core;

namespace {

double run_find(const QStringList& args)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("find"), args);
    p.waitForFinished(-1);
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Peak and current resident memory of this process, in MB.
std::pair<double, double> memory()
{
    QFile f(QStringLiteral("/proc/self/status"));
    double peak = 0;
    double now = 0;
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.startsWith("VmHWM:")) {
                peak = line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
            } else if (line.startsWith("VmRSS:")) {
                now = line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
            }
        }
    }
    return {peak, now};
}

int memory_child(const QString& root)
{
    const auto [peak0, before] = memory();
    (void)peak0;
    doc_index::IndexState state(root);
    state.building = true;
    doc_index::run_build(state, doc_index::now_seconds);
    const size_t files = state.docs() ? state.docs()->size() : 0;
    const auto [peak, now] = memory();
    std::printf("%.1f %.1f %.1f %zu\n", before, peak, now, files);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--memory")) {
        return memory_child(args[2]);
    }
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/hangyeol-bench-index-XXXXXX"));
    const QString root = !args.value(1).isEmpty() ? args[1] : bench::default_tree();
    const int runs = args.size() > 2 ? std::max(1, args[2].toInt()) : 5;
    if (!bench::make_tree(root)) {
        std::fprintf(stderr, "cannot make the tree in %s\n", qPrintable(root));
        return 1;
    }
    // The cache of the memory run goes to a folder of its own, not the user's.
    qputenv("LOCALAPPDATA", QFile::encodeName(scratch.path()));

    // Warm the page cache for both sides.
    run_find({root, QStringLiteral("-type"), QStringLiteral("f")});
    std::shared_ptr<const doc_index::SnapshotSet> dirs;
    size_t files = 0;
    std::vector<double> build, find_f, rebuild, find_d;
    for (int i = 0; i < runs; ++i) {
        find_f.push_back(run_find({root, QStringLiteral("-type"), QStringLiteral("f"), QStringLiteral("-printf"),
                                   QStringLiteral("%T@ %p\n")}));
        QElapsedTimer t;
        t.start();
        const auto r = doc_index::scan_tree(root, nullptr, {}, {});
        build.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        dirs = r->dirs;
        files = r->docs.size();
    }
    for (int i = 0; i < runs; ++i) {
        find_d.push_back(run_find(
            {root, QStringLiteral("-type"), QStringLiteral("d"), QStringLiteral("-printf"), QStringLiteral("%T@\n")}));
        QElapsedTimer t;
        t.start();
        const auto r = doc_index::scan_tree(root, dirs, {}, {});
        rebuild.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        if (r->docs.size() != files) {
            std::fprintf(stderr, "rebuild lists %zu files, the build %zu\n", r->docs.size(), files);
            return 1;
        }
    }
    std::printf("index of %zu files in %zu folders (median of %d)\n", files, dirs->size(), runs);
    std::printf(
        "  full build        %8.1f ms   find -type f -printf  %8.1f ms   ratio %.2f  (goal <= 1.0, floor 1.2)\n",
        median(build), median(find_f), median(build) / median(find_f));
    std::printf("  unchanged rebuild %8.1f ms   find -type d -printf  %8.1f ms   ratio %.2f  (goal <= 1.1)\n",
                median(rebuild), median(find_d), median(rebuild) / median(find_d));

    // A slow drive: every listing waits 5 ms first.
    const QString area = bench::area_path(root, 0);
    const doc_index::ScanDir slow = [](const QString& path, const doc_index::SnapshotSet* cache) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return doc_index::_scan_dir(path, cache);
    };
    double times[2] = {0, 0};
    size_t folders = 0;
    for (const int workers : {8, 1}) {
        QElapsedTimer t;
        t.start();
        const auto r = doc_index::scan_tree(area, nullptr, {}, {}, workers, slow);
        times[workers == 8 ? 0 : 1] = static_cast<double>(t.nsecsElapsed()) / 1e6;
        folders = r->dirs->size();
    }
    std::printf("  5 ms per listing, %zu folders: 8 readers %8.1f ms   1 reader %8.1f ms   %.1fx faster  (goal >= 6)\n",
                folders, times[0], times[1], times[1] / times[0]);

    // Memory: a fresh process loads the cache file and rebuilds, as the program does at start.
    doc_index::save_index_cache(root, *dirs);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LOCALAPPDATA"), scratch.path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--memory"), root});
    child.waitForFinished(-1);
    const QList<QByteArray> m = child.readAllStandardOutput().trimmed().split(' ');
    if (m.size() == 4) {
        std::printf("  memory with the index loaded (%s files): peak %.1f MB, after %.1f MB; the process "
                    "before loading %.1f MB  (goal <= 150)\n",
                    m[3].constData(), m[1].toDouble(), m[2].toDouble(), m[0].toDouble());
    }
    return 0;
}
