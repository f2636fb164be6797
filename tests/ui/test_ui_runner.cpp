// The long-task runner: a task that reports (label "i / n개 파일", bar), one that never reports
// ("준비 중...", empty bar), failures of every kind as the error of the pair (a throw of no
// exception in Korean words), the window refusing the window manager's close and Escape while the
// task runs (the result still arrives), and the window gone once the task has ended.
#include <functional>
#include <stdexcept>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QSemaphore>
#include <QTest>
#include <QTimer>

#include "core/base/error.h"
#include "ui/common/progress_runner.h"

using ui::ProgressDialog;

namespace {

// Releases the task when the check is over, however the check ends.
struct Release
{
    QSemaphore& go;
    ~Release()
    {
        go.release();
    }
};

// Runs `check` once the progress window is shown and `ready` says the state to look at has been
// reached; the window thread is inside the runner meanwhile.
void when_progress_shows(QSemaphore& go,
                         std::function<bool(ProgressDialog*)> ready,
                         std::function<void(ProgressDialog*)> check)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, &go, ready, check] {
        auto* dlg = qobject_cast<ProgressDialog*>(QApplication::activeModalWidget());
        if (!dlg || !dlg->isVisible() || !ready(dlg)) {
            return;
        }
        timer->stop();
        timer->deleteLater();
        Release release{go};
        check(dlg);
    });
    timer->start();
}

bool no_progress_window()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<ProgressDialog*>(w) && w->isVisible()) {
            return false;
        }
    }
    return true;
}

} // namespace

class TestUiRunner : public QObject
{
    Q_OBJECT

private slots:
    void reports_files_done();
    void silent_task_leaves_label_and_bar();
    void failure_comes_back_as_error_data();
    void failure_comes_back_as_error();
    void close_while_running_keeps_result_data();
    void close_while_running_keeps_result();
};

void TestUiRunner::reports_files_done()
{
    QWidget top;
    QSemaphore go;
    bool checked = false;
    when_progress_shows(
        go, [](ProgressDialog* d) { return d->label()->text() != QStringLiteral("준비 중..."); },
        [&](ProgressDialog* d) {
            checked = true;
            QCOMPARE(d->windowTitle(), QStringLiteral("현장 내보내는 중"));
            QVERIFY(d->isModal());
            QCOMPARE(d->label()->text(), QStringLiteral("2 / 5개 파일"));
            QCOMPARE(d->bar()->maximum(), 5);
            QCOMPARE(d->bar()->value(), 2);
            QCOMPARE(d->bar()->width(), 380);
        });
    const auto [result, error]
        = ui::run_with_progress(&top, QStringLiteral("현장 내보내는 중"), [&go](const ui::Progress& prog) {
              prog(1, 5);
              prog(2, 5);
              go.acquire();
              return QStringLiteral("보냄.zip");
          });
    QVERIFY(checked);
    QCOMPARE(result, std::optional<QString>(QStringLiteral("보냄.zip")));
    QCOMPARE(error, std::nullopt);
    QVERIFY(no_progress_window());
}

void TestUiRunner::silent_task_leaves_label_and_bar()
{
    QWidget top;
    QSemaphore go;
    bool checked = false;
    when_progress_shows(
        go, [](ProgressDialog*) { return true; },
        [&](ProgressDialog* d) {
            checked = true;
            QCOMPARE(d->label()->text(), QStringLiteral("준비 중..."));
            QCOMPARE(d->bar()->value(), 0);
        });
    const auto [result, error]
        = ui::run_with_progress(&top, QStringLiteral("문서 넣는 중"), [&go](const ui::Progress&) {
              go.acquire();
              return 7;
          });
    QVERIFY(checked);
    QCOMPARE(result, std::optional<int>(7));
    QCOMPARE(error, std::nullopt);
}

void TestUiRunner::failure_comes_back_as_error_data()
{
    QTest::addColumn<int>("thrown"); // 0 core::Error, 1 another exception, 2 not an exception
    QTest::addColumn<QString>("text");
    QTest::newRow("core::Error keeps its Korean text") << 0 << QStringLiteral("압축 파일을 쓸 수 없습니다: 보냄.zip");
    QTest::newRow("other exception: its message") << 1 << QStringLiteral("disk full");
    QTest::newRow("no exception at all: said in Korean")
        << 2 << QStringLiteral("알 수 없는 오류로 작업을 끝내지 못했습니다.");
}

void TestUiRunner::failure_comes_back_as_error()
{
    QFETCH(int, thrown);
    QFETCH(QString, text);
    QWidget top;
    const auto [result, error]
        = ui::run_with_progress(&top, QStringLiteral("현장 가져오는 중"), [&](const ui::Progress& prog) -> int {
              prog(1, 3);
              if (thrown == 0) {
                  throw core::Error(core::Error::Kind::Io, text);
              }
              if (thrown == 1) {
                  throw std::runtime_error(text.toStdString());
              }
              throw 42;
          });
    QCOMPARE(result, std::nullopt);
    QCOMPARE(error, std::optional<QString>(text));
    QVERIFY(no_progress_window());
}

void TestUiRunner::close_while_running_keeps_result_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("window manager's close") << false;
    QTest::newRow("Escape key") << true;
}

void TestUiRunner::close_while_running_keeps_result()
{
    QFETCH(bool, escape);
    QWidget top;
    QSemaphore go;
    bool checked = false;
    when_progress_shows(
        go, [](ProgressDialog*) { return true; },
        [&](ProgressDialog* d) {
            checked = true;
            if (escape) {
                QTest::keyClick(d, Qt::Key_Escape);
            } else {
                QVERIFY(!d->close()); // what the close button of the title bar asks for
            }
            QVERIFY(d->isVisible());
        });
    const auto [result, error]
        = ui::run_with_progress(&top, QStringLiteral("현장 가져오는 중"), [&go](const ui::Progress& prog) {
              go.acquire();
              prog(3, 3);
              return QStringList{QStringLiteral("가"), QStringLiteral("나")};
          });
    QVERIFY(checked);
    QCOMPARE(result, std::optional<QStringList>(QStringList{QStringLiteral("가"), QStringLiteral("나")}));
    QCOMPARE(error, std::nullopt);
    QVERIFY(no_progress_window());
}

QTEST_MAIN(TestUiRunner)
#include "test_ui_runner.moc"
