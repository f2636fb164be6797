// Times what the document box does on the window thread, in the window itself (rows inserted and
// drawn, the status line set), beside a peer measured in the same run:
//   - a search through the whole-tree index of the synthetic 200,000-file folder (bench/index's
//     tree): a keyword over the whole folder and a keyword in one area, beside `grep -c` over a
//     file of the same 200,000 names
//                                                                                  goal <= 50 ms
//   - choosing a folder of 3,500 documents (list_dir and 3,000 rows) beside `ls -l` of it
//                                                                                  goal <= 30 ms
// Medians of RUNS (default 11).
//
//   docsearch [TREE] [RUNS]
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "core/base/error.h"
#include "core/documents/doc_index.h"
#include "core/site/store.h"
#include "ui/common/clock.h"
#include "ui/documents/doc_box.h"
#include "ui/main/app.h"
#include "synthetic_site.h"
#include "synthetic_tree.h"

using namespace core;

namespace {

double median_ms(int runs, const std::function<void()>& f)
{
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        f();
        t.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    return bench::median(t);
}

void run_quiet(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    p.waitForFinished(-1);
}

// A folder of 3,500 letters, made once and kept.
bool make_big_folder(const QString& big)
{
    if (QFile::exists(big + QStringLiteral(".done"))) {
        return true;
    }
    QDir().mkpath(big);
    for (int i = 0; i < 3500; ++i) {
        QFile f(
            big
            + QStringLiteral("/(2024.%1.%2) 공문 제%3호 시공계획서 제출.pdf").arg(i % 12 + 1).arg(i % 28 + 1).arg(i));
        if (!f.open(QIODevice::WriteOnly)) {
            return false;
        }
    }
    QFile done(big + QStringLiteral(".done"));
    return done.open(QIODevice::WriteOnly);
}

QTreeWidgetItem* child_for(QTreeWidgetItem* node, const QString& label)
{
    for (int i = 0; node && i < node->childCount(); ++i) {
        if (node->child(i)->text(0) == label) {
            return node->child(i);
        }
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication qapp(argc, argv);
    const QStringList args = qapp.arguments();
    const QString root = !args.value(1).isEmpty() ? args[1] : bench::default_tree();
    const int runs = args.size() > 2 ? std::max(1, args[2].toInt()) : 11;
    const QString big = QDir::tempPath() + QStringLiteral("/hangyeol-bench-docsearch-3500");
    if (!bench::make_tree(root) || !make_big_folder(big)) {
        std::fprintf(stderr, "cannot make the benchmark folders in %s\n", qPrintable(QDir::tempPath()));
        return 1;
    }

    // The program's own folders (inboxes, index cache) go to a scratch folder, not the user's.
    QTemporaryDir scratch;
    QStandardPaths::setTestModeEnabled(true);
    qputenv("LOCALAPPDATA", QFile::encodeName(scratch.filePath(QStringLiteral("user"))));
    const QString data = scratch.filePath(QStringLiteral("현장데이터.json"));
    const QString catalogue = QStringLiteral(HANGYEOL_DATA_DIR "/업무목록.csv");
    try {
        Store store(data);
        Site site;
        site.name = QStringLiteral("벤치 현장");
        site.doc_root = root;
        site.recv_source = big;
        store.upsert_site(site, ui::clock::today());
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.text().toUtf8().constData());
        return 1;
    }
    ui::App app(nullptr, data, catalogue);
    app.index_tick_timer()->stop();

    // The index is read here, before the window opens, so that every search goes through it.
    const auto state = app._doc_index(root);
    doc_index::run_build(*state, doc_index::now_seconds);
    const size_t indexed = state->docs() ? state->docs()->size() : 0;

    QPointer<ui::DocBox> box = ui::_doc_box(app);
    if (!box || !box->root_node()) {
        std::fprintf(stderr, "the document box did not open on %s\n", qPrintable(root));
        return 1;
    }
    box->poll_timer()->stop();
    box->show();
    QCoreApplication::processEvents();

    // A search as "찾기" runs it, with the drawing that follows.
    const auto search = [&](QTreeWidgetItem* node, const QString& text) {
        box->folder_tree()->setCurrentItem(node);
        box->folder_tree()->setFocus();
        box->search_edit()->setText(text);
        return median_ms(runs, [&] {
            box->search();
            QCoreApplication::processEvents();
        });
    };
    QTreeWidgetItem* area = child_for(box->root_node(), QStringLiteral("📁 01구역"));
    if (!area) {
        std::fprintf(stderr, "no area folder below %s\n", qPrintable(root));
        return 1;
    }
    const double whole = search(box->root_node(), QStringLiteral("시공 계획"));
    const QString whole_status = box->status_label()->text();
    const double one = search(area, QStringLiteral("회의록"));
    const QString one_status = box->status_label()->text();
    const QString names = scratch.filePath(QStringLiteral("names.txt"));
    {
        QFile f(names);
        if (!f.open(QIODevice::WriteOnly)) {
            return 1;
        }
        for (const auto& [dir, snap] : state->dirs()->items()) {
            for (const doc_index::FileSnap& file : snap->files) {
                f.write(dir.toUtf8() + '/' + file.name.toUtf8() + '\n');
            }
        }
    }
    const double grep = median_ms(runs, [&] {
        run_quiet(QStringLiteral("grep"), {QStringLiteral("-c"), QStringLiteral("시공계획"), names});
    });
    std::printf("document box search through the index of %zu files (median of %d), beside grep -c over "
                "the names %.1f ms\n",
                indexed, runs, grep);
    std::printf("  '시공 계획' in the whole folder  %6.1f ms   %s   goal <= 50\n", whole, qPrintable(whole_status));
    std::printf("  '회의록' in one area             %6.1f ms   %s   goal <= 50\n", one, qPrintable(one_status));

    // Choosing the folder of 3,500 letters (an earlier location).
    QTreeWidgetItem* previous = box->previous_node();
    QTreeWidgetItem* letters = previous ? previous->child(0) : nullptr;
    if (!letters) {
        std::fprintf(stderr, "the folder of 3,500 letters is not in the tree\n");
        return 1;
    }
    box->folder_tree()->setCurrentItem(letters);
    box->folder_tree()->setFocus();
    const double list = median_ms(runs, [&] {
        box->choose_current();
        QCoreApplication::processEvents();
    });
    const QString list_status = box->status_label()->text();
    const double ls = median_ms(runs, [&] { run_quiet(QStringLiteral("ls"), {QStringLiteral("-l"), big}); });
    std::printf("choosing a folder of 3,500 documents %6.1f ms   %s   ls -l %6.1f ms   goal <= 30\n", list,
                qPrintable(list_status), ls);
    box->close();
    return 0;
}
