// The duty catalogue 업무목록.csv as the program loads it, and then everything that reads its
// rows: the rule forms through the planner over a site that uses every duty (a periodic one in
// each of its periods, an event one registered twice), the deadline explanation of each item, and
// the legal-basis references of each row.
// Measured over: src/core/catalog/catalog.cpp src/core/base/csv.cpp
// Measured over: src/core/duties/planner.cpp src/core/duties/explain.cpp
#include <QDate>

#include "core/catalog/catalog.h"
#include "core/catalog/sources.h"
#include "core/duties/explain.h"
#include "core/duties/planner.h"
#include "support.h"

namespace {

// A site whose dates put every kind of rule to work: service and construction periods around the
// day of the run, two works of their own, and an event of each event duty on two base dates
// (one of them on a holiday, so that counting moves).
core::Site site_for(const core::Catalog& catalog)
{
    core::Site s;
    s.id = QStringLiteral("a1b2c3d4");
    s.name = QStringLiteral("시험 현장");
    s.svc_start = QDate(2025, 3, 1);
    s.svc_end = QDate(2027, 2, 28);
    s.start = QDate(2025, 3, 17);
    s.end = QDate(2026, 12, 31);
    s.show_past = true;
    for (int i = 0; i < 2; ++i) {
        core::Work w;
        w.id = QStringLiteral("w%1").arg(i);
        w.name = QStringLiteral("공사 %1").arg(i);
        w.start = QDate(2025, 4 + i, 1);
        w.end = QDate(2026, 11 + i, 30);
        s.works.push_back(w);
    }
    int n = 0;
    for (const core::TaskDef& t : catalog) {
        if (!t.is_event()) {
            continue;
        }
        for (const QDate& base : {QDate(2026, 3, 1), QDate(2026, 3, 10)}) {
            core::EventRecord e;
            e.id = QStringLiteral("e%1").arg(n++);
            e.task_id = t.id;
            e.base = base;
            e.work = n % 3 == 0 ? QStringLiteral("w1") : QString();
            s.events.push_back(e);
        }
    }
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    core::Catalog catalog;
    try {
        catalog = core::parse_catalog(fuzz::bytes(data, size));
    } catch (const core::Error&) {
        return 0; // the program shows the text and does not start on it
    }
    const core::CatalogIndex index = core::by_id(catalog);
    for (const core::TaskDef& t : catalog) {
        core::also_ids(t, index);
        core::sources::references(t.basis);
    }

    const core::Site site = site_for(catalog);
    const QDate today(2026, 3, 16);
    const std::vector<core::planner::Item> items = core::planner::build_items(site, catalog, today, true);
    for (const core::planner::Item& item : items) {
        core::planner::section_of(item, today);
        core::planner::dday(item, today);
        core::planner::due_text(item);
        item.title();
        core::explain::explain(item, site);
    }
    core::planner::urgent(items, today);
    return 0;
}
