// Times the planner on a large synthetic site: the whole shipped catalogue, 5 works, 300 events
// and a 3-year service period. Prints the median of build_items and of a reminder pass over 50
// such sites (build_items and urgent for each), as the reminder tick does.
//
//   planner [CATALOGUE.csv] [RUNS]
#include <algorithm>
#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "core/catalog.h"
#include "core/error.h"
#include "core/holidays.h"
#include "core/planner.h"
#include "core/store.h"

using namespace core;

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

QString hex_id(int n, int digits)
{
    return QStringLiteral("%1").arg(n, digits, 16, QLatin1Char('0'));
}

// A site two years into a three-year service, with its five works started one after another.
// Completion records cover what a diligent supervisor has finished: everything due more than a
// month ago, so the done map is as large as on a real site of that age.
Site make_site(const Catalog& catalog, const QDate& today, int n)
{
    Site s;
    s.id = hex_id(n, 8);
    s.name = QStringLiteral("벤치 현장 %1").arg(n);
    s.svc_start = QDate(2024, 7, 1);
    s.svc_end = QDate(2027, 6, 30);
    s.created = QDate(2024, 7, 1);
    s.pps = true; // every row of the catalogue takes part
    for (int k = 0; k < 5; ++k) {
        Work w;
        w.id = hex_id(0xa00000 + k, 6);
        w.name = QStringLiteral("%1공구").arg(k + 1);
        w.company = QStringLiteral("시공사 %1").arg(k + 1);
        w.start = QDate(2024, 8, 1).addDays(60 * k);
        w.end = QDate(2027, 3, 31).addDays(-30 * k);
        s.works.push_back(w);
    }

    std::vector<const TaskDef*> event_duties;
    for (const TaskDef& t : catalog) {
        if (t.is_event()) {
            event_duties.push_back(&t);
        }
    }
    const qint64 span = QDate(2024, 7, 1).daysTo(today);
    for (int i = 0; i < 300 && !event_duties.empty(); ++i) {
        EventRecord e;
        e.id = hex_id(i + n * 1000, 10);
        e.task_id = event_duties[static_cast<size_t>(i) % event_duties.size()]->id;
        e.base = QDate(2024, 7, 1).addDays(span * i / 300);
        e.created = e.base;
        e.memo = i % 3 ? QString() : QStringLiteral("메모 %1").arg(i);
        if (i % 4) {
            e.work = s.works[static_cast<size_t>(i) % s.works.size()].id;
        }
        s.events.push_back(e);
    }

    const QDate month_ago = today.addDays(-30);
    for (const planner::Item& it : planner::build_items(s, catalog, today)) {
        if (it.due < month_ago) {
            s.done.set(it.key, DoneRecord{it.due.toString(Qt::ISODate), QStringLiteral("처리")});
        }
    }
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString path = args.size() > 1 ? args[1] : QStringLiteral(HANGYEOL_DATA_DIR "/업무목록.csv");
    const int runs = args.size() > 2 ? std::max(1, args[2].toInt()) : 201;

    Catalog catalog;
    try {
        holidays::install(holidays::Calendar::from_files(QStringLiteral(HANGYEOL_DATA_DIR)));
        catalog = load_catalog(path);
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.text().toUtf8().constData());
        return 1;
    }

    const QDate today(2026, 6, 15);
    std::vector<Site> sites;
    for (int n = 0; n < 50; ++n) {
        sites.push_back(make_site(catalog, today, n));
    }
    const Site& big = sites.front();
    const size_t item_count = planner::build_items(big, catalog, today).size();
    const size_t with_done = planner::build_items(big, catalog, today, true).size();

    // Warm the holiday cache and the allocator before measuring.
    size_t sink = 0;
    for (int i = 0; i < 20; ++i) {
        sink += planner::build_items(big, catalog, today).size();
    }

    std::vector<double> one;
    QElapsedTimer t;
    for (int i = 0; i < runs; ++i) {
        t.start();
        sink += planner::build_items(big, catalog, today).size();
        one.push_back(static_cast<double>(t.nsecsElapsed()) / 1e3);
    }

    std::vector<double> pass;
    const int pass_runs = std::max(1, runs / 10);
    for (int i = 0; i < pass_runs; ++i) {
        t.start();
        for (const Site& s : sites) {
            sink += planner::urgent(planner::build_items(s, catalog, today), today).size();
        }
        pass.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }

    const double m1 = median(one);
    const double m50 = median(pass);
    std::printf("catalogue: %zu rows (%s)\n", catalog.size(), path.toUtf8().constData());
    std::printf("site: %zu works, %zu events, %lld done records, %zu items listed (%zu with done)\n", big.works.size(),
                big.events.size(), static_cast<long long>(big.done.size()), item_count, with_done);
    std::printf("build_items: median %.1f us over %d runs (goal < 1000 us)\n", m1, runs);
    std::printf("reminder pass, 50 sites: median %.2f ms over %d runs (goal < 50 ms)\n", m50, pass_runs);
    return sink == 0 ? 1 : 0; // keeps the measured work from being optimised away
}
