// The personal library's list file 내자료/목록.json (written by the program, edited by hand, carried
// over from other computers) and, after a line "==shared==", the vendor's shared list. The list is
// loaded with a kept copy for every entry that names one, saved and loaded again, which must give
// the same items (the members the program does not know included); a list it cannot use must be
// kept beside it byte for byte before a new one replaces it; an item removed takes its copy alone.
// Every kept copy and every shared document lies inside its folder.
// Measured over: src/core/documents/library.cpp
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/documents/library.h"
#include "support.h"

namespace {

namespace lib = core::library;

bool inside(const QString& path, const QString& folder)
{
    return QDir::cleanPath(path).startsWith(QDir::cleanPath(folder) + QLatin1Char('/'));
}

QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A kept copy for every entry of the list that names a file, so that the loader keeps the entry.
void make_copies(const QByteArray& list)
{
    lib::Json doc;
    try {
        doc = core::json_io::parse(list);
    } catch (const core::Error&) {
        return;
    }
    if (!doc.is_array()) {
        return;
    }
    for (const lib::Json& j : doc) {
        if (!j.is_object()) {
            continue;
        }
        const lib::LibraryItem it = lib::item_from_json(j);
        const QString path = lib::path_of(it);
        if (it.file.isEmpty() || path == lib::list_path()) {
            continue;
        }
        if (!inside(path, lib::lib_dir()) && path != lib::lib_dir()) {
            fuzz::fault("an entry's kept copy lies outside the library", path);
        }
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) {
            f.write(it.id.toUtf8());
        }
    }
}

void check_list(const QByteArray& list)
{
    QDir().mkpath(lib::lib_dir());
    {
        QFile f(lib::list_path());
        if (!f.open(QIODevice::WriteOnly) || f.write(list) != list.size()) {
            fuzz::fault("cannot write the list file");
        }
    }
    make_copies(list);

    const lib::Items loaded = lib::load();
    for (const lib::LibraryItem& it : loaded) {
        if (!inside(lib::path_of(it), lib::lib_dir())) {
            fuzz::fault("a loaded item's copy lies outside the library", lib::path_of(it));
        }
    }
    bool usable = false;
    try {
        usable = core::json_io::parse(list).is_array();
    } catch (const core::Error&) {
    }
    lib::_save(loaded);
    const QString broken = lib::list_path() + QStringLiteral(".broken");
    if (!usable && read(broken) != list) {
        fuzz::fault("a list that could not be used was not kept aside as it was");
    }
    if (lib::load() != loaded) {
        fuzz::fault("the list does not read back what was saved", QString::fromUtf8(read(lib::list_path()).left(2000)));
    }
    if (loaded.empty()) {
        return;
    }

    // Taking one item out leaves the others and their copies, and its own copy goes.
    const lib::LibraryItem first = loaded.front();
    lib::remove(first.id);
    lib::Items rest;
    for (const lib::LibraryItem& it : loaded) {
        if (it.id != first.id && QFileInfo(lib::path_of(it)).isFile()) {
            rest.push_back(it);
        }
    }
    if (lib::load() != rest) {
        fuzz::fault("removing an item changed the others", first.id);
    }
    if (!rest.empty()) {
        lib::update(rest.front().id, {QStringLiteral("새 제목"), QStringList{QStringLiteral("E07")}, true});
        const lib::Items after = lib::load();
        if (after.size() != rest.size()) {
            fuzz::fault("changing an item changed the number of items");
        }
    }
}

void check_shared(const QByteArray& body)
{
    // The list is fetched once a day and host: every input asks on a day of its own.
    static QDate day(2000, 1, 1);
    day = day.addDays(1);
    const QString host = QStringLiteral("vendor.test");
    const lib::SharedList got
        = lib::shared_list(host, day, [&body](const QString&, int) -> QByteArray { return body; });
    for (const lib::SharedItem& it : got.items) {
        if (it.file.isEmpty() || it.file.contains(QStringLiteral(".."))) {
            fuzz::fault("a shared entry without a usable file was listed", it.file);
        }
        fuzz::allowing_errors([&] {
            const QString local = lib::fetch_shared(
                it, host, [](const QString&, int) -> QByteArray { return QByteArrayLiteral("doc"); });
            if (!inside(local, lib::shared_cache())) {
                fuzz::fault("a shared document was written outside its folder", local);
            }
        });
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::remove(QStringLiteral("user"));
    QByteArray shared;
    const QByteArray list = fuzz::split_at(fuzz::bytes(data, size), QByteArrayLiteral("==shared=="), &shared);
    fuzz::allowing_errors([&] { check_list(list); });
    if (!shared.isEmpty()) {
        check_shared(shared);
    }
    return 0;
}
