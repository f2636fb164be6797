// A site package past both limits of the plain zip format: 70,000 inbox files and one file over
// 4 GiB (a sparse source, so only the package takes real room). The package lists every entry
// with its true size to this program's reader and to unzip; the entry after the large one, whose
// offset needs Zip64 too, reads back intact; the import places every small file with its bytes and
// time and takes the large one as present when a file of its size is there; a repeated import
// places nothing.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "core/base/paths.h"
#include "core/base/zip.h"
#include "core/documents/docbox.h"
#include "core/documents/transfer.h"
#include "core/site/store.h"
#include "support/file_times.h"
#include "support/files.h"

using namespace Qt::StringLiterals;
namespace transfer = core::transfer;

namespace {

constexpr int SMALL_FILES = 70000;
constexpr qint64 LARGE = (qint64(4) << 30) + (qint64(1) << 20);

// A sparse file of `size` bytes whose last byte is 'e'.
bool sparse(const QString& path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.resize(size - 1) && f.seek(size - 1) && f.write("e", 1) == 1;
}

} // namespace

class TestTransferLarge : public QObject
{
    Q_OBJECT

    QTemporaryDir root_;

private slots:
    void a_package_with_seventy_thousand_entries_and_one_over_four_gib()
    {
        core::paths::init(root_.filePath(u"app"_s));
        qputenv("LOCALAPPDATA", root_.filePath(u"a"_s).toUtf8());
        core::Site site;
        site.id = u"0a0b0c0d"_s;
        site.name = u"큰 현장"_s;
        const QString recv = core::docbox::inbox_dir(site.name);
        const QString sent = core::docbox::inbox_dir(site.name, core::docbox::KIND_SENT);
        for (int i = 0; i < SMALL_FILES; ++i) {
            const QString dir = recv + u"/폴더%1"_s.arg(i / 1000, 2, 10, QChar(u'0'));
            if (i % 1000 == 0) {
                QVERIFY(QDir().mkpath(dir));
            }
            const QString file = dir + u"/문서%1.pdf"_s.arg(i, 5, 10, QChar(u'0'));
            QVERIFY(support::write_file(file, QByteArray::number(i)));
            QVERIFY(support::set_mtime(file, 1600000000 + i));
        }
        QVERIFY(sparse(sent + u"/큰 파일.bin"_s, LARGE));
        QVERIFY(support::write_file(sent + u"/훗날 문서.pdf"_s, "after the large one"));

        const QString pkg = root_.filePath(u"현장.zip"_s);
        QCOMPARE(transfer::export_site(site, pkg, false, {}, QDateTime::currentDateTime()), SMALL_FILES + 2);
        {
            core::zip::Reader r(pkg);
            QCOMPARE(r.entries().size(), size_t(SMALL_FILES + 3));
            const core::zip::Entry& large = r.entries()[SMALL_FILES + 1];
            QCOMPARE(large.name, u"발송문서/큰 파일.bin"_s);
            QCOMPARE(large.size, quint64(LARGE));
            QCOMPARE(large.method, quint16(0));
            QCOMPARE(r.read_all(r.entries()[SMALL_FILES + 2]), QByteArray("after the large one"));
            QCOMPARE(r.read_all(r.entries()[SMALL_FILES]), QByteArray::number(SMALL_FILES - 1));
        }
        // An independent reader agrees on the count and the large size.
        QProcess unzip;
        unzip.start(u"unzip"_s, {u"-l"_s, pkg});
        QVERIFY(unzip.waitForFinished(120000));
        QCOMPARE(unzip.exitCode(), 0);
        const QString listing = QString::fromUtf8(unzip.readAllStandardOutput());
        QVERIFY(listing.contains(u"%1  "_s.arg(LARGE)));
        QVERIFY2(listing.trimmed().endsWith(u"%1 files"_s.arg(SMALL_FILES + 3)), qPrintable(listing.right(200)));

        // On the other computer the large file is there already (same size): it is not written
        // again, which keeps this test from writing another 4 GiB.
        qputenv("LOCALAPPDATA", root_.filePath(u"b"_s).toUtf8());
        QVERIFY(sparse(core::docbox::inbox_dir(site.name, core::docbox::KIND_SENT) + u"/큰 파일.bin"_s, LARGE));
        core::Store store;
        qint64 last = 0;
        transfer::PreparedImport p = transfer::unpack_site(
            pkg, transfer::stored_sites(store), transfer::Mode::Add, [&last](qint64 done, qint64) { last = done; },
            QDate(2026, 3, 9));
        QCOMPARE(last, qint64(SMALL_FILES + 2));
        QCOMPARE(p.placed.size(), SMALL_FILES + 1);
        transfer::commit_import(store, p);
        for (const int i : {0, 4321, SMALL_FILES - 1}) {
            const QString file = core::docbox::inbox_dir(site.name)
                + u"/폴더%1/문서%2.pdf"_s.arg(i / 1000, 2, 10, QChar(u'0')).arg(i, 5, 10, QChar(u'0'));
            QCOMPARE(support::read_file(file), QByteArray::number(i));
            QCOMPARE(support::mtime_of(file), double(1600000000 + i));
        }
        int count = 0;
        for (QDirIterator it(core::docbox::inbox_dir(site.name), QDir::Files, QDirIterator::Subdirectories);
             it.hasNext(); it.next()) {
            ++count;
        }
        QCOMPARE(count, SMALL_FILES);

        transfer::PreparedImport again
            = transfer::unpack_site(pkg, transfer::stored_sites(store), transfer::Mode::Replace, {}, QDate(2026, 3, 9));
        QVERIFY(again.placed.isEmpty());
    }

    void cleanupTestCase()
    {
        // Much quicker than QTemporaryDir's own removal for 140,000 files.
        std::error_code ec;
        std::filesystem::remove_all(root_.path().toStdU16String(), ec);
    }
};

QTEST_GUILESS_MAIN(TestTransferLarge)
#include "test_transfer_large.moc"
