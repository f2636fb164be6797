// Zip archives: entry names decoded per entry (UTF-8 flag, strict code page 949, code page 437),
// a listing that never touches entry data, streaming in 1 MiB pieces with the CRC checked, the
// writer's round trip (names, flags, exact times, read back by Info-ZIP's unzip too), Zip64 with
// more than 65,535 entries, raw copies, unpacking that keeps every entry inside its folder, and
// failures that leave no partial file.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QRandomGenerator>
#include <QTest>

#include "core/base/error.h"
#include "core/base/zip.h"
#include "support/files.h"
#include "support/raw_zip.h"

using namespace core;
using namespace Qt::StringLiterals;

namespace {

QStringList names(const zip::Reader& r)
{
    QStringList out;
    for (const zip::Entry& e : r.entries()) {
        out << e.name;
    }
    return out;
}

// Info-ZIP's unzip as an independent reader; its exit status 0 means every CRC matched.
int unzip_test(const QString& archive)
{
    QProcess p;
    p.start(u"unzip"_s, {u"-tqq"_s, archive});
    if (!p.waitForFinished(60000)) {
        return -1;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// An archive whose directory gives the sizes and the local header offset only in Zip64 fields, as
// it must for entries beyond 4 GiB: one stored and one deflated entry (the second after a gap, so
// its offset is no small number by chance).
QByteArray zip64_fields_archive(const QByteArray& stored, const QByteArray& deflated, QByteArray& packed)
{
    using namespace support::raw_zip_detail;
    const auto put64 = [](QByteArray& out, quint64 v) {
        put32(out, static_cast<quint32>(v & 0xFFFFFFFFu));
        put32(out, static_cast<quint32>(v >> 32));
    };
    packed = qCompress(deflated).mid(4 + 2); // zlib stream without Qt's size and zlib's header ...
    packed.chop(4); // ... and without its Adler-32 trailer: raw deflate
    QByteArray out;
    QByteArray central;
    const struct
    {
        QByteArray name;
        const QByteArray& data;
        const QByteArray& body;
        quint16 method;
    } entries[] = {{"stored.bin", stored, stored, 0}, {"deflated.txt", deflated, packed, 8}};
    for (const auto& e : entries) {
        const quint64 offset = static_cast<quint64>(out.size());
        QByteArray z64;
        put16(z64, 0x0001);
        put16(z64, 16);
        put64(z64, static_cast<quint64>(e.data.size()));
        put64(z64, static_cast<quint64>(e.body.size()));
        put32(out, 0x04034b50);
        put16(out, 45);
        put16(out, 0);
        put16(out, e.method);
        put32(out, 0);
        put32(out, support::crc32(e.data));
        put32(out, 0xFFFFFFFFu);
        put32(out, 0xFFFFFFFFu);
        put16(out, static_cast<quint32>(e.name.size()));
        put16(out, static_cast<quint32>(z64.size()));
        out += e.name + z64 + e.body + QByteArray(1000, '\0');
        QByteArray cz64;
        put16(cz64, 0x0001);
        put16(cz64, 24);
        put64(cz64, static_cast<quint64>(e.data.size()));
        put64(cz64, static_cast<quint64>(e.body.size()));
        put64(cz64, offset);
        put32(central, 0x02014b50);
        put16(central, 45);
        put16(central, 45);
        put16(central, 0);
        put16(central, e.method);
        put32(central, 0);
        put32(central, support::crc32(e.data));
        put32(central, 0xFFFFFFFFu);
        put32(central, 0xFFFFFFFFu);
        put16(central, static_cast<quint32>(e.name.size()));
        put16(central, static_cast<quint32>(cz64.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, 0xFFFFFFFFu);
        central += e.name + cz64;
    }
    const auto cd_at = static_cast<quint32>(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, 2);
    put16(out, 2);
    put32(out, static_cast<quint32>(central.size()));
    put32(out, cd_at);
    put16(out, 0);
    return out;
}

QByteArray pattern(qsizetype size)
{
    QByteArray b(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        b[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    return b;
}

} // namespace

class TestZip : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp_;

    QString path(const QString& name) const
    {
        return tmp_.filePath(name);
    }

private slots:
    void names_are_decoded_per_entry_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<int>("flag");
        QTest::addColumn<QString>("expected");
        // clang-format off
        QTest::newRow("UTF-8 with bit 11")          << "\xea\xb3\xb5\xec\x82\xac \xea\xb0\x90\xeb\x8f\x85.txt"_ba << 0x800 << u"공사 감독.txt"_s;
        QTest::newRow("code page 949, bit clear")   << "\xb0\xf8\xbb\xe7 \xb0\xa8\xb5\xb6.txt"_ba               << 0     << u"공사 감독.txt"_s;
        QTest::newRow("949 extension IBM lacks")    << "\x8c\x63\xb9\xe6.hwp"_ba                               << 0     << u"똠방.hwp"_s;
        QTest::newRow("lone lead byte: 437")        << "caf\x82"_ba                                            << 0     << u"café"_s;
        QTest::newRow("0x80 that ICU passes: 437")  << "\x80.pdf"_ba                                           << 0     << u"Ç.pdf"_s;
        QTest::newRow("0xFF that ICU passes: 437")  << "a\xff.pdf"_ba                                          << 0     << u"a\u00a0.pdf"_s;
        QTest::newRow("user-defined row: 437")      << "\xc9\xa1.pdf"_ba                                       << 0     << u"╔í.pdf"_s;
        QTest::newRow("UTF-8 bytes, bit clear")     << "\xec\xa4\x80\xea\xb3\xb5.txt"_ba                       << 0     << u"∞ñÇΩ│╡.txt"_s;
        QTest::newRow("bit 11 over 949 bytes")      << "\xc1\xd8\xb0\xf8.txt"_ba                               << 0x800 << u"준공.txt"_s;
        QTest::newRow("ASCII folder")               << "docs/"_ba                                              << 0     << u"docs/"_s;
        // clang-format on
    }

    void names_are_decoded_per_entry()
    {
        QFETCH(QByteArray, raw);
        QFETCH(int, flag);
        QFETCH(QString, expected);
        const QString file = path(u"names.zip"_s);
        QVERIFY(support::write_raw_zip(file, {{raw, "x", static_cast<quint16>(flag)}, {"next.txt", "y"}}));
        zip::Reader r(file);
        QCOMPARE(names(r), QStringList({expected, u"next.txt"_s}));
        QCOMPARE(r.entries()[0].raw_name, raw);
        QCOMPARE(int(r.entries()[0].flag), flag);
        QCOMPARE(r.find(raw), &r.entries()[0]);
        QCOMPARE(r.entries()[0].is_dir(), expected.endsWith(u'/'));
    }

    // Info-ZIP and others store a UTF-8 name with bit 11 clear and put it in a Unicode Path field
    // as well; the field is taken only while it provably belongs to the stored name.
    void unicode_path_fields_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<int>("flag");
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QString>("expected");
        const QByteArray utf8 = "\xed\x9a\x8c\xec\x9d\x98\xeb\xa1\x9d.hwp"_ba; // 회의록.hwp
        const QByteArray folder = "\xed\x8f\xb4\xeb\x8d\x94/"_ba; // 폴더/
        const QByteArray time = "UT\x05\x00\x01\x00\x00\x00\x00"_ba;
        const QString junk = u"φÜî∞¥ÿδí¥.hwp"_s;
        using support::unicode_path_field;
        // clang-format off
        QTest::newRow("UTF-8 name, matching field")  << utf8 << 0 << unicode_path_field(utf8, utf8) << u"회의록.hwp"_s;
        QTest::newRow("folder")                      << folder << 0 << unicode_path_field(folder, folder) << u"폴더/"_s;
        QTest::newRow("after another field")         << utf8 << 0 << time + unicode_path_field(utf8, utf8) << u"회의록.hwp"_s;
        QTest::newRow("lossy native name")           << "??.pdf"_ba << 0 << unicode_path_field("??.pdf", "공문.pdf") << u"공문.pdf"_s;
        QTest::newRow("wrong CRC: stale field")      << utf8 << 0 << unicode_path_field(utf8, utf8, 1, 1) << junk;
        QTest::newRow("CRC of the field's own name") << "\xb0\xf8.pdf"_ba << 0 << unicode_path_field("x", "다른.pdf") << u"공.pdf"_s;
        QTest::newRow("unknown version")             << utf8 << 0 << unicode_path_field(utf8, utf8, 2) << junk;
        QTest::newRow("field not UTF-8")             << utf8 << 0 << unicode_path_field(utf8, "\xb0\xf8.hwp") << junk;
        QTest::newRow("empty name in field")         << utf8 << 0 << unicode_path_field(utf8, "") << junk;
        QTest::newRow("field cut short")             << utf8 << 0 << unicode_path_field(utf8, utf8).chopped(3) << junk;
        QTest::newRow("bit 11 wins over the field")  << "\xea\xb3\xb5.txt"_ba << 0x800 << unicode_path_field("\xea\xb3\xb5.txt", "다른.txt") << u"공.txt"_s;
        // clang-format on
    }

    void unicode_path_fields()
    {
        QFETCH(QByteArray, raw);
        QFETCH(int, flag);
        QFETCH(QByteArray, extra);
        QFETCH(QString, expected);
        const QString file = path(u"unicode.zip"_s);
        QVERIFY(
            support::write_raw_zip(file, {{raw, "x", static_cast<quint16>(flag), false, extra}, {"next.txt", "y"}}));
        zip::Reader r(file);
        QCOMPARE(names(r), QStringList({expected, u"next.txt"_s}));
        QCOMPARE(r.entries()[0].raw_name, raw);
        QCOMPARE(r.find(raw), &r.entries()[0]);
        QCOMPARE(r.read_all(r.entries()[0]), "x"_ba);
    }

    void listing_reads_only_the_directory()
    {
        // The data of the first entry is damaged: the listing is untouched by it, reading it fails,
        // and an extraction leaves neither the file nor its temporary.
        const QString file = path(u"damaged.zip"_s);
        QVERIFY(support::write_raw_zip(file, {{"bad.pdf", "abcdef", 0, true}, {"good.pdf", "fine"}}));
        zip::Reader r(file);
        QCOMPARE(names(r), QStringList({u"bad.pdf"_s, u"good.pdf"_s}));
        QCOMPARE(r.entries()[1].mtime, QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30)));
        QCOMPARE(r.read_all(r.entries()[1]), "fine"_ba);

        const QString target = path(u"bad.pdf"_s);
        try {
            r.extract(r.entries()[0], target);
            QFAIL("a damaged entry was extracted");
        } catch (const Error& e) {
            QCOMPARE(e.kind(), Error::Kind::Format);
        }
        QVERIFY(QDir(tmp_.path()).entryList({u"bad.pdf*"_s}, QDir::Files | QDir::Hidden).isEmpty());
    }

    void unreadable_archives_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("create");
        QTest::addColumn<int>("kind");
        // clang-format off
        QTest::newRow("missing file")   << QByteArray()                     << false << int(Error::Kind::Io);
        QTest::newRow("text file")      << "이것은 zip이 아닙니다\n"_ba.repeated(40) << true  << int(Error::Kind::Format);
        QTest::newRow("empty file")     << QByteArray()                     << true  << int(Error::Kind::Format);
        QTest::newRow("cut in the middle") << support::raw_zip({{"a.pdf", "abc"}, {"b.pdf", "def"}}).chopped(30) << true << int(Error::Kind::Format);
        // clang-format on
    }

    void unreadable_archives()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, create);
        QFETCH(int, kind);
        const QString file = path(u"unreadable.zip"_s);
        QFile::remove(file);
        if (create) {
            QVERIFY(support::write_file(file, bytes));
        }
        try {
            zip::Reader r(file);
            QFAIL("the archive was read");
        } catch (const Error& e) {
            QCOMPARE(int(e.kind()), kind);
            QVERIFY(e.text().contains(QDir::toNativeSeparators(file)));
        }
    }

    void empty_archive_lists_nothing()
    {
        const QString file = path(u"empty.zip"_s);
        QVERIFY(support::write_raw_zip(file, {}));
        QVERIFY(zip::Reader(file).entries().empty());
    }

    void writer_round_trip()
    {
        const QString src = path(u"큰 파일.bin"_s);
        const QByteArray big = pattern(2 * zip::CHUNK + 12345);
        QVERIFY(support::write_file(src, big));
        QByteArray noise(2 * zip::CHUNK + 99, Qt::Uninitialized);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        const QDateTime when(QDate(2023, 11, 2), QTime(9, 41, 7)); // an odd second: MS-DOS time cannot hold it
        QFile f(src);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(when, QFileDevice::FileModificationTime));
        f.close();

        const QString file = path(u"written.zip"_s);
        {
            zip::Writer w(file);
            w.add_folder(u"원본/접수"_s, when);
            w.add_file(u"원본/접수/큰 파일.bin"_s, src);
            w.add_bytes(u"plain.txt"_s, "", when);
            // Deflate over several input pieces, and over several output pieces.
            w.add_bytes(u"압축.xml"_s, QByteArray(3 * zip::CHUNK + 7, 'x'), when, true);
            w.add_bytes(u"잡음.bin"_s, noise, when, true);
            QCOMPARE(w.count(), qint64(5));
            QVERIFY(!QFile::exists(file));
            w.finish();
        }
        QVERIFY(!QFile::exists(file + u".tmp"_s));
        QCOMPARE(unzip_test(file), 0);

        zip::Reader r(file);
        QCOMPARE(
            names(r),
            QStringList({u"원본/접수/"_s, u"원본/접수/큰 파일.bin"_s, u"plain.txt"_s, u"압축.xml"_s, u"잡음.bin"_s}));
        const auto& e = r.entries();
        QVERIFY(e[0].is_dir());
        QCOMPARE(int(e[1].flag & zip::FLAG_UTF8), int(zip::FLAG_UTF8));
        QCOMPARE(int(e[2].flag & zip::FLAG_UTF8), 0);
        QCOMPARE(int(e[1].method), 0);
        QCOMPARE(int(e[3].method), 8);
        QVERIFY(e[3].compressed_size < 10000);
        for (const zip::Entry& x : e) {
            QCOMPARE(x.mtime, when);
        }

        std::vector<qsizetype> pieces;
        QByteArray back;
        r.read(e[1], [&](QByteArrayView piece) {
            pieces.push_back(piece.size());
            back.append(piece);
        });
        QCOMPARE(back, big);
        QCOMPARE(pieces, (std::vector<qsizetype>{zip::CHUNK, zip::CHUNK, 12345}));
        QCOMPARE(r.read_all(e[3]), QByteArray(3 * zip::CHUNK + 7, 'x'));
        QCOMPARE(r.read_all(e[4]), noise);
        QCOMPARE(r.read_all(e[2]), QByteArray());

        const QString out = path(u"꺼낸 파일.bin"_s);
        r.extract(e[1], out);
        QCOMPARE(support::read_file(out), big);
        QCOMPARE(QFileInfo(out).lastModified(), when);
    }

    // unzip reads the names and gives the files modes they can be read with, also for an entry that
    // carries no time field (a file dated after 2038).
    void unzip_unpacks_the_names_as_written()
    {
        const QString file = path(u"names.zip"_s);
        const QStringList written = {u"접수/"_s, u"접수/2024 공문.pdf"_s, u"먼 훗날.txt"_s, u"plain.txt"_s};
        {
            zip::Writer w(file);
            const QDateTime when(QDate(2024, 5, 6), QTime(7, 8, 10));
            w.add_folder(written[0], when);
            w.add_bytes(written[1], "letter", when);
            w.add_bytes(written[2], "later", QDateTime(QDate(2040, 1, 1), QTime(0, 0)));
            w.add_bytes(written[3], "plain", when);
            w.finish();
        }
        const QString into = path(u"unzipped"_s);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"LC_ALL"_s, u"C.UTF-8"_s);
        p.setProcessEnvironment(env);
        p.start(u"unzip"_s, {u"-Z1"_s, file});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts), written);
        p.start(u"unzip"_s, {u"-qq"_s, file, u"-d"_s, into});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(support::read_file(into + u"/접수/2024 공문.pdf"_s), "letter"_ba);
        QCOMPARE(support::read_file(into + u"/먼 훗날.txt"_s), "later"_ba);
        QVERIFY(QFileInfo(into + u"/접수"_s).isDir());
    }

    void zip64_entry_counts_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("65,535: the largest count of the plain end record") << 65535;
        QTest::newRow("70,000: Zip64 end records") << 70000;
    }

    void zip64_entry_counts()
    {
        QFETCH(int, count);
        const QString file = path(u"many.zip"_s);
        const QDateTime when(QDate(2024, 1, 2), QTime(3, 4, 5));
        {
            zip::Writer w(file);
            for (int i = 0; i < count; ++i) {
                w.add_bytes(u"폴더%1/문서%2.pdf"_s.arg(i / 1000).arg(i), QByteArray::number(i), when);
            }
            w.finish();
        }
        QCOMPARE(unzip_test(file), 0);
        zip::Reader r(file);
        QCOMPARE(r.entries().size(), size_t(count));
        for (const int i : {0, 65534, count - 1}) {
            const zip::Entry& e = r.entries()[size_t(i)];
            QCOMPARE(e.name, u"폴더%1/문서%2.pdf"_s.arg(i / 1000).arg(i));
            QCOMPARE(r.read_all(e), QByteArray::number(i));
        }
    }

    void zip64_fields_of_the_directory_are_read()
    {
        // The system's minizip leaves such sizes at 0xFFFFFFFF and cannot find the entry's data.
        const QByteArray stored = pattern(3 * zip::CHUNK + 17);
        const QByteArray deflated = QByteArray(200000, 'z') + "end";
        QByteArray packed;
        const QString file = path(u"zip64.zip"_s);
        QVERIFY(support::write_file(file, zip64_fields_archive(stored, deflated, packed)));
        QCOMPARE(unzip_test(file), 0);
        zip::Reader r(file);
        const auto& e = r.entries();
        QCOMPARE(e.size(), size_t(2));
        QCOMPARE(e[0].size, quint64(stored.size()));
        QCOMPARE(e[1].size, quint64(deflated.size()));
        QCOMPARE(e[1].compressed_size, quint64(packed.size()));
        QVERIFY(e[1].local_offset > 0);
        QCOMPARE(r.read_all(e[0]), stored);
        QCOMPARE(r.read_all(e[1]), deflated);
        r.extract(e[1], path(u"out.txt"_s));
        QCOMPARE(support::read_file(path(u"out.txt"_s)), deflated);
        QByteArray raw;
        r.read_raw(e[1], [&raw](QByteArrayView p) { raw.append(p); });
        QCOMPARE(raw, packed);

        // Copied as stored into an archive of this writer, and read back there.
        const QString copy = path(u"copy.zip"_s);
        {
            zip::Writer w(copy);
            w.copy_raw(r, e[0]);
            w.copy_raw(r, e[1]);
            w.finish();
        }
        QCOMPARE(unzip_test(copy), 0);
        zip::Reader c(copy);
        QCOMPARE(c.read_all(c.entries()[1]), deflated);

        // Damage inside the data is found by its CRC.
        QByteArray bytes = support::read_file(file);
        bytes[100] = static_cast<char>(bytes[100] ^ 0x55);
        QVERIFY(support::write_file(file, bytes));
        zip::Reader damaged(file);
        QVERIFY_THROWS_EXCEPTION(core::Error, damaged.read_all(damaged.entries()[0]));
    }

    void raw_copy_keeps_entries_as_stored()
    {
        // A source with a code page 949 name (flag clear) and a compressed entry from the writer.
        const QString raw = path(u"raw.zip"_s);
        QVERIFY(support::write_raw_zip(raw, {{"\xb0\xf8\xb9\xae.pdf"_ba, "pdf bytes"}}));
        const QString made = path(u"made.zip"_s);
        {
            zip::Writer w(made);
            w.add_bytes(u"xl/workbook.xml"_s, QByteArray(5000, 'w'), QDateTime(QDate(2024, 2, 3), QTime(4, 5, 6)),
                        true);
            w.add_bytes(u"xl/styles.xml"_s, QByteArray(3000, 's'), QDateTime(QDate(2024, 2, 3), QTime(4, 5, 6)), true);
            w.finish();
        }

        const QString out = path(u"copied.zip"_s);
        {
            zip::Reader a(raw);
            zip::Reader b(made);
            zip::Writer w(out);
            w.copy_raw(a, a.entries()[0]);
            w.add_bytes(u"xl/workbook.xml"_s, "new", b.entries()[0].mtime, true);
            w.copy_raw(b, b.entries()[1]);
            w.finish();
        }
        QCOMPARE(unzip_test(out), 0);

        zip::Reader a(raw);
        zip::Reader b(made);
        zip::Reader c(out);
        QCOMPARE(names(c), QStringList({u"공문.pdf"_s, u"xl/workbook.xml"_s, u"xl/styles.xml"_s}));
        const auto same = [](zip::Reader& r1, const zip::Entry& x, zip::Reader& r2, const zip::Entry& y) {
            QByteArray bx;
            QByteArray by;
            r1.read_raw(x, [&](QByteArrayView p) { bx.append(p); });
            r2.read_raw(y, [&](QByteArrayView p) { by.append(p); });
            return bx == by && x.raw_name == y.raw_name && x.flag == y.flag && x.crc == y.crc && x.method == y.method
                && x.dos_time == y.dos_time && x.mtime == y.mtime;
        };
        QVERIFY(same(a, a.entries()[0], c, c.entries()[0]));
        QVERIFY(same(b, b.entries()[1], c, c.entries()[2]));
        QCOMPARE(c.read_all(c.entries()[1]), "new"_ba);
        QCOMPARE(c.read_all(c.entries()[2]), QByteArray(3000, 's'));
    }

    void safe_components_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("parts");
        // clang-format off
        QTest::newRow("plain")            << u"a/b/c.pdf"_s        << QStringList{u"a"_s, u"b"_s, u"c.pdf"_s};
        QTest::newRow("climbing")         << u"../../x.pdf"_s      << QStringList{u"x.pdf"_s};
        QTest::newRow("absolute")         << u"/abs/y.pdf"_s       << QStringList{u"abs"_s, u"y.pdf"_s};
        QTest::newRow("drive")            << u"C:\\evil\\z.pdf"_s  << QStringList{u"evil"_s, u"z.pdf"_s};
        QTest::newRow("climbing inside")  << u"a/../../w.pdf"_s    << QStringList{u"a"_s, u"w.pdf"_s};
        QTest::newRow("drive mid-path")   << u"a/d:b.pdf"_s        << QStringList{u"a"_s, u"b.pdf"_s};
        QTest::newRow("dots and blanks")  << u".. /... /./v.pdf"_s << QStringList{u"v.pdf"_s};
        QTest::newRow("only a folder")    << u"../"_s              << QStringList{};
        QTest::newRow("name with dots")   << u"2024.03.05.pdf"_s   << QStringList{u"2024.03.05.pdf"_s};
        // clang-format on
    }

    void safe_components()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, parts);
        QCOMPARE(zip::safe_components(name), parts);
    }

    void unpack_keeps_every_entry_inside()
    {
        const QString file = path(u"hostile.zip"_s);
        QVERIFY(support::write_raw_zip(file,
                                       {
                                           {"../../x.pdf", "x"},
                                           {"/abs/y.pdf", "y"},
                                           {"C:\\evil\\z.pdf", "z"},
                                           {"a/../../w.pdf", "w"},
                                           {"\xc6\xfa\xb4\xf5/", ""},
                                           {"\xb9\xae\xbc\xad/\xb0\xf8\xb9\xae.pdf"_ba, "k"},
                                       }));
        QTemporaryDir outer;
        const QString target = outer.filePath(u"inner/target"_s);
        std::vector<std::pair<int, int>> steps;
        zip::unpack(file, target, [&](int done, int total) { steps.emplace_back(done, total); });

        QCOMPARE(support::files_below(outer.path()),
                 QStringList({u"inner/target/a/w.pdf"_s, u"inner/target/abs/y.pdf"_s, u"inner/target/evil/z.pdf"_s,
                              u"inner/target/x.pdf"_s, u"inner/target/문서/공문.pdf"_s}));
        QVERIFY(QFileInfo(target + u"/폴더"_s).isDir());
        QCOMPARE(support::read_file(target + u"/문서/공문.pdf"_s), "k"_ba);
        QCOMPARE(QFileInfo(target + u"/x.pdf"_s).lastModified(), QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30)));
        QCOMPARE(steps, (std::vector<std::pair<int, int>>{{1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}));
    }

    void failed_writes_leave_the_target_alone()
    {
        const QString file = path(u"keep.zip"_s);
        QVERIFY(support::write_file(file, "old archive"));
        {
            zip::Writer w(file);
            w.add_bytes(u"a.txt"_s, "a", QDateTime::currentDateTime());
            QVERIFY_THROWS_EXCEPTION(Error, w.add_file(u"b.txt"_s, path(u"없는 파일.txt"_s)));
            // Once broken, nothing more is written and finishing refuses.
            QVERIFY_THROWS_EXCEPTION(Error, w.add_bytes(u"c.txt"_s, "c", QDateTime::currentDateTime()));
            QVERIFY_THROWS_EXCEPTION(Error, w.finish());
        }
        QCOMPARE(support::read_file(file), "old archive"_ba);
        QVERIFY(!QFile::exists(file + u".tmp"_s));

        // A folder that cannot be made: its parent is a file.
        QVERIFY_THROWS_EXCEPTION(Error, zip::Writer(file + u"/sub/new.zip"_s));
    }
};

QTEST_GUILESS_MAIN(TestZip)
#include "test_zip.moc"
