// The zip CRC-32: the carry-less-multiply paths give zlib's value for every length around their
// block sizes (256- and 64-byte folds, 16-byte folds, the tail zlib takes), at every alignment, and
// when a CRC is continued over pieces, as the zip writer does per read block.
#include <vector>

#include <QRandomGenerator>
#include <QTest>

#include "core/base/crc32.h"

namespace {

QByteArray noise(qsizetype size, quint32 seed)
{
    QByteArray out(size + 4, Qt::Uninitialized);
    QRandomGenerator rng(seed);
    rng.fillRange(reinterpret_cast<quint32*>(out.data()), out.size() / 4);
    out.truncate(size);
    return out;
}

using core::crc32::Way;

// Every way this processor has: the folds a wider one would hide are checked here too.
std::vector<std::pair<Way, const char*>> ways()
{
    std::vector<std::pair<Way, const char*>> out;
    for (const auto& [way, name] :
         {std::pair{Way::Portable, "zlib"}, std::pair{Way::Fold128, "fold128"}, std::pair{Way::Fold512, "fold512"}}) {
        if (core::crc32::has(way)) {
            out.emplace_back(way, name);
        }
    }
    return out;
}

} // namespace

Q_DECLARE_METATYPE(core::crc32::Way)

class TestCrc32 : public QObject
{
    Q_OBJECT

private slots:
    void known_value()
    {
        // The check value of CRC-32/ISO-HDLC, the CRC of zip, zlib and PNG.
        QCOMPARE(core::crc32::update(0, "123456789", 9), 0xCBF43926u);
        QCOMPARE(core::crc32::update(0, nullptr, 0), 0u);
        // 64 bytes of 0xFF: the folding path from its first block on.
        const QByteArray ones(64, '\xff');
        QCOMPARE(core::crc32::update(0, ones.constData(), 64), core::crc32::update_portable(0, ones.constData(), 64));
        // The widest way this processor has is the one update() takes.
        const Way widest = ways().back().first;
        const QByteArray big = noise(100000, 5);
        QCOMPARE(core::crc32::update(0, big.constData(), 100000),
                 core::crc32::update(widest, 0, big.constData(), 100000));
    }

    void equals_zlib_data()
    {
        QTest::addColumn<Way>("way");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("offset");
        for (const auto& [way, name] : ways()) {
            for (const int size :
                 {0,   1,   15,  16,  17,  31,  32,  63,  64,  65,  79,  80,   127,  128,  129,  191,  192,
                  255, 256, 257, 271, 319, 320, 511, 512, 513, 767, 768, 1023, 1024, 1025, 4095, 4096, 65537}) {
                for (const int offset : {0, 1, 3, 8, 15}) {
                    QTest::addRow("%s: %d bytes at +%d", name, size, offset) << way << size << offset;
                }
            }
            QTest::addRow("%s: 1 MiB", name) << way << 1048576 << 0;
            QTest::addRow("%s: 1 MiB + 13 at +7", name) << way << 1048576 + 13 << 7;
        }
    }

    void equals_zlib()
    {
        QFETCH(Way, way);
        QFETCH(int, size);
        QFETCH(int, offset);
        const QByteArray bytes = noise(size + offset, quint32(size * 31 + offset));
        const char* at = bytes.constData() + offset;
        const auto n = std::size_t(size);
        const std::uint32_t want = core::crc32::update_portable(0, at, n);
        QCOMPARE(core::crc32::update(way, 0, at, n), want);
        // Continued from a CRC already taken, as from the block before.
        const std::uint32_t start = core::crc32::update_portable(0, "block before", 12);
        QCOMPARE(core::crc32::update(way, start, at, n), core::crc32::update_portable(start, at, n));
        // Split anywhere: the pieces' CRCs joined give the whole one.
        for (const std::size_t cut : {std::size_t(1), n / 3, n / 2 + 5, n - 1}) {
            if (cut == 0 || cut >= n) {
                continue;
            }
            QCOMPARE(core::crc32::update(way, core::crc32::update(way, 0, at, cut), at + cut, n - cut), want);
        }
    }

    // Runs of one byte and patterns a wrong constant or lane order would still get wrong.
    void equals_zlib_on_patterns()
    {
        std::vector<QByteArray> inputs;
        inputs.emplace_back(4096, '\0');
        inputs.emplace_back(4096, '\xff');
        QByteArray ramp(4096, Qt::Uninitialized);
        for (int i = 0; i < ramp.size(); ++i) {
            ramp[i] = char(i * 7 + (i >> 8));
        }
        inputs.push_back(ramp);
        for (const auto& [way, name] : ways()) {
            for (const QByteArray& in : inputs) {
                for (const std::size_t n : {std::size_t(64), std::size_t(144), std::size_t(1000), std::size_t(4096)}) {
                    QCOMPARE(core::crc32::update(way, 0xDEADBEEF, in.constData(), n),
                             core::crc32::update_portable(0xDEADBEEF, in.constData(), n));
                }
            }
        }
    }
};

QTEST_APPLESS_MAIN(TestCrc32)
#include "test_crc32.moc"
