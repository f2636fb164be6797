// Times the program's start to its first drawn main window over 20 large sites (the planner
// benchmark's synthetic site, twenty times), beside an empty Qt window started the same way in
// the same run: both as child processes, alternating, from the start of the process to its
// "painted" line (HANGYEOL_FIRST_PAINT). Prints both medians and their ratio. With a DISPLAY
// (xvfb-run -a build/bench/startup, as a user's desktop) both draw on it; without one, on Qt's
// offscreen platform, where the empty window skips the display connection and so looks faster.
// Also times reading the data file itself in this process: the store's way (its sites parsed side
// by side) beside one parse of the whole text, the way it was read before.
//
//   startup [RUNS [FOLDER [OTHER]]]   FOLDER: write the data there and keep it (LOCALAPPDATA for
//                                     profiling); OTHER: another build of the program (a copy
//                                     of an earlier commit), timed in the same alternation
#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>

#include "core/base/error.h"
#include "core/base/json_io.h"
#include "core/calendar/holidays.h"
#include "core/catalog/catalog.h"
#include "core/site/store.h"
#include "synthetic_site.h"

using namespace core;

namespace {

// Milliseconds from starting `program` to its "painted" line; negative when it never came.
double time_start(const QString& program, const QProcessEnvironment& env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    // Qt's warnings of the offscreen platform would drown the figures; they are shown on failure.
    p.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer t;
    t.start();
    p.start(program, {});
    double ms = -1;
    while (p.waitForReadyRead(30000)) {
        if (p.readAll().contains("painted")) {
            ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
            break;
        }
    }
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
    }
    if (ms < 0) {
        std::fputs(p.readAllStandardError().constData(), stderr);
    }
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int runs = args.size() > 1 ? std::max(1, args[1].toInt()) : 15;

    QTemporaryDir tmp;
    const QString root = args.size() > 2 ? QDir(args[2]).absolutePath() : tmp.path();
    const QString user = root + QStringLiteral("/한결현장");
    QDir().mkpath(user);
    try {
        holidays::install(holidays::Calendar::from_files(QStringLiteral(HANGYEOL_DATA_DIR)));
        const Catalog catalog = load_catalog(QStringLiteral(HANGYEOL_DATA_DIR "/업무목록.csv"));
        Json doc = Json::object();
        doc["version"] = 1;
        Json sites = Json::array();
        for (int n = 0; n < 20; ++n) {
            sites.push_back(site_to_json(bench::synthetic_site(catalog, QDate(2026, 6, 15), n)));
        }
        doc["current"] = sites[0]["id"];
        doc["sites"] = sites;
        json_io::write_atomic(user + QStringLiteral("/현장데이터.json"), json_io::dump(doc, 1));
        json_io::write_atomic(user + QStringLiteral("/설정.json"), "{\"hide_guide\": true, \"공정률_팝업끔\": true}");
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.text().toUtf8().constData());
        return 1;
    }
    const qint64 bytes = QFileInfo(user + QStringLiteral("/현장데이터.json")).size();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LOCALAPPDATA"), root);
    const bool display = !env.value(QStringLiteral("DISPLAY")).isEmpty();
    if (!display) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    env.insert(QStringLiteral("HANGYEOL_FIRST_PAINT"), QStringLiteral("1"));

    const QString program = QStringLiteral(HANGYEOL_PROGRAM);
    const QString peer = QStringLiteral(HANGYEOL_EMPTY_WINDOW);
    const QString other = args.size() > 3 ? args[3] : QString();
    // One start each first: the page cache and the font cache are then warm for all.
    time_start(program, env);
    time_start(peer, env);
    if (!other.isEmpty()) {
        time_start(other, env);
    }
    std::vector<double> ours, theirs, others;
    for (int i = 0; i < runs; ++i) {
        const double a = time_start(program, env);
        const double b = time_start(peer, env);
        const double c = other.isEmpty() ? 0 : time_start(other, env);
        if (a < 0 || b < 0 || c < 0) {
            std::fprintf(stderr, "startup: a start did not report its first paint\n");
            return 1;
        }
        ours.push_back(a);
        theirs.push_back(b);
        others.push_back(c);
    }
    const double m = bench::median(ours);
    const double e = bench::median(theirs);
    std::printf("data: 20 sites, %.1f MB; platform: %s\n", static_cast<double>(bytes) / 1e6,
                display ? "the display" : "offscreen");
    std::printf("program to first drawn window: median %.1f ms over %d runs\n", m, runs);
    std::printf("empty Qt window (peer):        median %.1f ms over %d runs\n", e, runs);
    std::printf("ratio: %.2f (goal <= 1.5)\n", m / e);
    if (!other.isEmpty()) {
        const double o = bench::median(others);
        std::printf("other build (%s): median %.1f ms, ratio %.2f\n", other.toUtf8().constData(), o, o / e);
    }

    try {
        const QByteArray text = json_io::read_bytes(user + QStringLiteral("/현장데이터.json"));
        std::vector<double> split, whole;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer t;
            t.start();
            const std::optional<StoredDocument> a = parse_document_split(text, QString());
            split.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
            t.start();
            const StoredDocument b = parse_document_whole(text, QString());
            whole.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
            if (!a || a->sites != b.sites) {
                std::fprintf(stderr, "startup: the two ways read the data file differently\n");
                return 1;
            }
        }
        std::printf("reading the data file, sites side by side: median %.1f ms (%d threads)\n", bench::median(split),
                    QThreadPool::globalInstance()->maxThreadCount());
        std::printf("reading it in one parse (peer):            median %.1f ms\n", bench::median(whole));
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.text().toUtf8().constData());
        return 1;
    }
    return 0;
}
