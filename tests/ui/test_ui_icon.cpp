// The program icon: app_icon.ico holds every size from 16 to 256 pixels, each drawn (not empty),
// the PNGs of the same sizes lie beside it, and the build puts a copy beside the program; the
// window finds it beside the program (bundle) or in the data folder (system install).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMainWindow>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "core/base/paths.h"
#include "ui/main/controller.h"

using namespace Qt::StringLiterals;

class TestUiIcon : public QObject
{
    Q_OBJECT

private slots:
    void ico_holds_every_size_drawn();
    void build_puts_the_icon_beside_the_program();
    void window_finds_the_icon_data();
    void window_finds_the_icon();
    void window_takes_the_icon_once_drawn();
};

namespace {

const QList<int> SIZES = {16, 24, 32, 48, 64, 128, 256};
const QString ICONS = QStringLiteral(HANGYEOL_DATA_DIR "/icons");

// The tile is opaque in the middle: an icon that failed to render is transparent or blank there.
bool drawn(const QImage& img)
{
    const QColor c = img.pixelColor(img.width() / 2, img.height() / 2);
    return c.alpha() == 255 && !img.isNull();
}

} // namespace

void TestUiIcon::ico_holds_every_size_drawn()
{
    QImageReader reader(ICONS + QStringLiteral("/app_icon.ico"));
    QVERIFY2(reader.canRead(), qPrintable(reader.errorString()));
    QSet<int> found;
    for (int i = 0; i < reader.imageCount(); ++i) {
        QVERIFY(reader.jumpToImage(i));
        const QImage img = reader.read();
        QCOMPARE(img.width(), img.height());
        QVERIFY2(drawn(img), qPrintable(QString::number(img.width())));
        found.insert(img.width());
    }
    QCOMPARE(found, QSet<int>(SIZES.begin(), SIZES.end()));

    for (int n : SIZES) {
        const QImage png(ICONS + QStringLiteral("/hangyeol-%1.png").arg(n));
        QCOMPARE(png.size(), QSize(n, n));
        QVERIFY(drawn(png));
    }
}

void TestUiIcon::build_puts_the_icon_beside_the_program()
{
    const QFileInfo copy(QStringLiteral(HANGYEOL_BUILD_DIR "/src/app_icon.ico"));
    QVERIFY(copy.isFile());
    QCOMPARE(copy.size(), QFileInfo(ICONS + QStringLiteral("/app_icon.ico")).size());
}

void TestUiIcon::window_finds_the_icon_data()
{
    QTest::addColumn<QStringList>("files"); // laid out below the program's root, then the program's folder
    QTest::addColumn<QString>("found"); // below the root; empty for none
    // clang-format off
    QTest::newRow("bundle")         << QStringList{u"prog/_internal/data/업무목록.csv"_s, u"prog/app_icon.ico"_s}
                                    << u"prog/app_icon.ico"_s;
    QTest::newRow("system install") << QStringList{u"usr/share/hangyeol/data/icons/app_icon.ico"_s, u"usr/bin/"_s}
                                    << u"usr/share/hangyeol/data/icons/app_icon.ico"_s;
    QTest::newRow("none")           << QStringList{u"usr/share/hangyeol/data/업무목록.csv"_s, u"usr/bin/"_s}
                                    << QString();
    // clang-format on
}

void TestUiIcon::window_finds_the_icon()
{
    QFETCH(QStringList, files);
    QFETCH(QString, found);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    for (const QString& f : files) {
        const QString path = root.filePath(f);
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        if (f.endsWith(u".ico"_s)) {
            QVERIFY(QFile::copy(ICONS + u"/app_icon.ico"_s, path));
        } else if (!f.endsWith(u'/')) {
            QFile empty(path);
            QVERIFY(empty.open(QIODevice::WriteOnly));
        }
    }
    core::paths::init(QFileInfo(root.filePath(files.last())).path());
    QCOMPARE(ui::icon_file(), found.isEmpty() ? QString() : QDir::cleanPath(root.filePath(found)));
}

// The icon file is read and handed to the window system once the window has first been drawn,
// which the picture does not need: none before, every size of the program's icon after.
void TestUiIcon::window_takes_the_icon_once_drawn()
{
    QTemporaryDir user;
    QVERIFY(user.isValid());
    qputenv("LOCALAPPDATA", user.path().toUtf8());
    core::paths::init(QStringLiteral(HANGYEOL_BUILD_DIR "/src"));
    QVERIFY(!ui::icon_file().isEmpty());
    ui::Controller ctl(user.filePath(u"현장데이터.json"_s), QStringLiteral(HANGYEOL_DATA_DIR "/업무목록.csv"));
    QVERIFY(ctl.window()->windowIcon().isNull());
    ctl.window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(ctl.window()));
    QTRY_VERIFY(!ctl.window()->windowIcon().isNull());
    QCOMPARE(ctl.window()->windowIcon().availableSizes().size(), SIZES.size());
}

QTEST_MAIN(TestUiIcon)
#include "test_ui_icon.moc"
