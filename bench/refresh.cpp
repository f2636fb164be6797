// Times the main window's refresh() on the planner benchmark's large site (the whole shipped
// catalogue, 5 works, 300 events, a 3-year service period): the planner, the rows, the tree.
// Prints the median with the default filters and with every row shown (30일 이후 and 완료).
//
//   refresh [CATALOGUE.csv] [RUNS]
#include <algorithm>
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "core/catalog.h"
#include "core/error.h"
#include "core/holidays.h"
#include "core/planner.h"
#include "core/store.h"
#include "ui/app.h"
#include "ui/clock.h"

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

// The same site as bench/planner builds: two years into a three-year service, five works started
// one after another, 300 events, and everything due more than a month ago completed.
Site make_site(const Catalog& catalog, const QDate& today)
{
    Site s;
    s.id = hex_id(1, 8);
    s.name = QStringLiteral("벤치 현장");
    s.svc_start = QDate(2024, 7, 1);
    s.svc_end = QDate(2027, 6, 30);
    s.created = QDate(2024, 7, 1);
    s.pps = true;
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
        e.id = hex_id(i, 10);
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

std::vector<double> time_refresh(ui::App& app, int runs)
{
    for (int i = 0; i < 10; ++i) {
        app.refresh();
    }
    std::vector<double> ms;
    QElapsedTimer t;
    for (int i = 0; i < runs; ++i) {
        t.start();
        app.refresh();
        QCoreApplication::processEvents(); // the repaint that follows belongs to what the user waits for
        ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    return ms;
}

int count_rows(const QTreeWidget* tree)
{
    int n = 0;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        std::vector<QTreeWidgetItem*> stack{tree->topLevelItem(i)};
        while (!stack.empty()) {
            QTreeWidgetItem* it = stack.back();
            stack.pop_back();
            ++n;
            for (int c = 0; c < it->childCount(); ++c) {
                stack.push_back(it->child(c));
            }
        }
    }
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication qapp(argc, argv);
    const QStringList args = qapp.arguments();
    const QString path = args.size() > 1 ? args[1] : QStringLiteral(HANGYEOL_DATA_DIR "/업무목록.csv");
    const int runs = args.size() > 2 ? std::max(1, args[2].toInt()) : 101;

    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("현장데이터.json"));
    const QDate today(2026, 6, 15);
    ui::clock::set_today(today);
    try {
        holidays::install(holidays::Calendar::from_files(QStringLiteral(HANGYEOL_DATA_DIR)));
        const Catalog catalog = load_catalog(path);
        Store store(data);
        Site site = make_site(catalog, today);
        site.id.clear(); // a new site: the store gives it its id
        store.upsert_site(site, today);
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.text().toUtf8().constData());
        return 1;
    }

    ui::App app(nullptr, data, path);
    app.resize(1220, 760);
    app.show();

    const std::vector<double> plain = time_refresh(app, runs);
    const int plain_rows = count_rows(app.tree());
    app.findChild<QCheckBox*>(QStringLiteral("later_check"))->setChecked(true);
    app.findChild<QCheckBox*>(QStringLiteral("done_check"))->setChecked(true);
    const std::vector<double> all = time_refresh(app, runs);
    const int all_rows = count_rows(app.tree());

    const Site& s = *app.site();
    std::printf("site: %zu works, %zu events, %lld done records\n", s.works.size(), s.events.size(),
                static_cast<long long>(s.done.size()));
    std::printf("refresh, default filters: median %.2f ms over %d runs, %d rows (goal < 30 ms)\n", median(plain), runs,
                plain_rows);
    std::printf("refresh, later and done shown: median %.2f ms over %d runs, %d rows (goal < 30 ms)\n", median(all),
                runs, all_rows);
    return 0;
}
