#include "core/documents/transfer.h"

#include <algorithm>
#include <limits>
#include <set>
#include <string>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>

#include "core/base/error.h"
#include "core/base/paths.h"
#include "core/base/zip.h"
#include "core/documents/docbox.h"

namespace core::transfer {

namespace {

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString user_path(const QString& rel)
{
    return paths::user_dir() + u'/' + rel;
}

// The last component of a path as the user typed it, trailing separators left out.
QString last_component(const QString& path)
{
    QString p = QDir::fromNativeSeparators(path.trimmed());
    while (p.endsWith(u'/')) {
        p.chop(1);
    }
    return p.section(u'/', -1);
}

// The whole layout of a package: its files and the archive paths the manifest names.
struct Layout
{
    Plan plan;
    QString doc_root;
    QStringList recv_source;
    QStringList send_source;
    // Folders that are there but refuse their listing: their files would be missing from the
    // package without a word.
    QStringList unreadable;
};

// Every file below `root` (pre-order: a folder's files by name, then its subfolders by name),
// each as `prefix` and its path relative to `root`. `filtered` applies the document folder's rule:
// folders starting with "." or "~$" are not entered and only files that count are taken. Linked
// folders are not followed, so a link loop cannot make the walk endless.
void walk(const QString& root, const QString& prefix, bool filtered, Layout& l)
{
    Plan& out = l.plan;
    std::vector<std::pair<QString, QString>> todo{{root, QString()}};
    while (!todo.empty()) {
        const auto [dir, rel] = todo.back();
        todo.pop_back();
        const QDir d(dir);
        if (d.exists() && !d.isReadable()) {
            l.unreadable << dir;
            continue;
        }
        for (const QFileInfo& f : d.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
            if (filtered && !docbox::_is_doc(f.fileName(), true)) {
                continue;
            }
            out.push_back({prefix + rel + f.fileName(), f.filePath(), f.size()});
        }
        const QFileInfoList subs = d.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
        for (auto it = subs.crbegin(); it != subs.crend(); ++it) {
            if (it->isSymLink() || (filtered && !docbox::is_entered(it->fileName()))) {
                continue;
            }
            todo.emplace_back(it->filePath(), rel + it->fileName() + u'/');
        }
    }
}

void add_locations(const QString& sources, const QString& label, Layout& l, QStringList& paths)
{
    Plan& plan = l.plan;
    int i = 0;
    for (const QString& loc : existing_locations(sources)) {
        const QString at = ORIGINALS + u'/' + label + u'/' + QString::number(++i) + u'_' + last_component(loc);
        const QFileInfo info(loc);
        if (info.isDir()) {
            walk(loc, at + u'/', false, l);
        } else {
            plan.push_back({at, info.filePath(), info.size()});
        }
        paths << at;
    }
}

Layout layout_of(const Site& site, bool include_sources)
{
    Layout l;
    walk(docbox::inbox_dir(site.name, docbox::KIND_RECEIVED), docbox::KIND_RECEIVED + u'/', false, l);
    walk(docbox::inbox_dir(site.name, docbox::KIND_SENT), docbox::KIND_SENT + u'/', false, l);
    for (const library::LibraryItem& it : library::site_items(site.name)) {
        const QFileInfo copy(library::path_of(it));
        l.plan.push_back({LIBRARY_TOP + u'/' + zip::safe_components(it.file).join(u'/'), copy.filePath(), copy.size()});
    }
    if (const QFileInfo book(workbook_path(site.name)); book.isFile()) {
        l.plan.push_back({BOOK_ENTRY, book.filePath(), book.size()});
    }
    if (!include_sources) {
        return l;
    }
    const QString root = site.doc_root.trimmed();
    if (!root.isEmpty() && QFileInfo(root).isDir()) {
        const QString name = last_component(root).isEmpty() ? ROOT_FOLDER : last_component(root);
        l.doc_root = ORIGINALS + u'/' + ROOT_FOLDER + u'/' + name;
        walk(root, l.doc_root + u'/', true, l);
    }
    add_locations(site.recv_source, QStringLiteral("접수"), l, l.recv_source);
    add_locations(site.send_source, QStringLiteral("발송"), l, l.send_source);
    return l;
}

// Whether two site names share a name, or the inbox folders their names give (as Windows compares
// file names, letter case aside).
bool same_place(const QString& a, const QString& b)
{
    return a == b || docbox::site_folder_name(a).compare(docbox::site_folder_name(b), Qt::CaseInsensitive) == 0;
}

QString megabytes(qint64 bytes, int decimals, double floor)
{
    const double mb = std::max(double(bytes) / 1e6, floor);
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(mb, 'f', decimals);
}

} // namespace

// ---- What an import undoes ----------------------------------------------------------------------

// The files, folders and library changes of one import, so that a failure can take them back.
class Journal
{
public:
    ~Journal()
    {
        if (!done_) {
            rollback();
        }
    }

    // Makes `dir` and remembers the folders that were missing.
    void make_dir(const QString& dir)
    {
        QStringList missing;
        for (QString at = QDir::cleanPath(dir); !QFileInfo::exists(at);) {
            missing.prepend(at);
            const QString up = QFileInfo(at).path();
            if (up == at) {
                break;
            }
            at = up;
        }
        // Remembered first: a path that fails part way (a name too long for the file system)
        // has made the folders above the failing one.
        dirs_ += missing;
        if (!QDir().mkpath(dir)) {
            throw Error(Error::Kind::Io, QStringLiteral("폴더를 만들 수 없습니다: ") + native(dir));
        }
    }

    // Unpacks `entry` to `target`; a file there of another size is kept aside until the end.
    void extract(zip::Reader& reader, const zip::Entry& entry, const QString& target)
    {
        if (QFileInfo::exists(target) && !created_.contains(target)) {
            const QString aside = target + u'.' + new_id(8) + QStringLiteral(".old");
            if (!QFile::rename(target, aside)) {
                throw Error(Error::Kind::Io, QStringLiteral("파일을 바꿀 수 없습니다: ") + native(target));
            }
            replaced_.push_back({target, aside});
        } else if (!created_.contains(target)) {
            created_.insert(target);
            order_ << target;
        }
        // A package stays where it is, so a file cut short by a crash is unpacked again by the
        // next import (its size differs); waiting for the disk after every file would make an
        // import of many small files crawl.
        reader.extract(entry, target, false);
    }

    // The library list is about to change: a copy of it (kept with its time) is put aside.
    void keep_library_list()
    {
        const QString list = library::list_path();
        make_dir(library::lib_dir());
        library_touched_ = true;
        if (QFileInfo::exists(list)) {
            list_aside_ = list + u'.' + new_id(8) + QStringLiteral(".old");
            json_io::copy_keeping_times(list, list_aside_);
        }
    }
    void library_written(const QStringList& written)
    {
        library_written_ = written;
    }

    // The import stands: what was kept aside goes.
    void finish()
    {
        for (const auto& [target, aside] : replaced_) {
            QFile::remove(aside);
        }
        if (!list_aside_.isEmpty()) {
            QFile::remove(list_aside_);
        }
        done_ = true;
    }

    void rollback()
    {
        done_ = true;
        if (library_touched_) {
            // Should the list not come back, its new items lose their copies below, and the next
            // load drops them.
            if (list_aside_.isEmpty()) {
                QFile::remove(library::list_path());
            } else {
                QFile::remove(library::list_path());
                QFile::rename(list_aside_, library::list_path());
            }
            for (const QString& f : library_written_) {
                QFile::remove(f);
                // The folder the library made for it, when nothing else is in it.
                for (QDir d = QFileInfo(f).dir(); d.absolutePath() != QDir(library::lib_dir()).absolutePath();) {
                    const QString name = d.dirName();
                    if (!d.cdUp() || !d.rmdir(name)) {
                        break;
                    }
                }
            }
        }
        for (const QString& f : order_) {
            QFile::remove(f);
        }
        for (auto it = replaced_.crbegin(); it != replaced_.crend(); ++it) {
            QFile::remove(it->first);
            QFile::rename(it->second, it->first);
        }
        for (auto it = dirs_.crbegin(); it != dirs_.crend(); ++it) {
            QDir().rmdir(*it); // only when empty
        }
    }

private:
    bool done_ = false;
    QSet<QString> created_;
    QStringList order_;
    std::vector<std::pair<QString, QString>> replaced_;
    QStringList dirs_;
    bool library_touched_ = false;
    QString list_aside_;
    QStringList library_written_;
};

// ---- Places -------------------------------------------------------------------------------------

QStringList existing_locations(const QString& sources)
{
    QStringList out;
    for (const QString& piece : sources.split(u';')) {
        const QString loc = piece.trimmed();
        if (!loc.isEmpty() && QFileInfo::exists(loc)) {
            out << loc;
        }
    }
    return out;
}

QString workbook_path(const QString& site_name)
{
    return user_path(FORMS_TOP + u'/' + docbox::site_folder_name(site_name) + QStringLiteral("_공무양식.xlsx"));
}

QString imported_dir(const QString& site_name)
{
    return user_path(IMPORTED_DIR + u'/' + docbox::site_folder_name(site_name));
}

// ---- Export -------------------------------------------------------------------------------------

Json manifest_to_json(const PackageManifest& m)
{
    Json j = Json::object();
    j["format"] = m.format;
    j["exported"] = json_io::utf8(m.exported);
    j["site"] = m.site;
    Json lib = Json::array();
    for (const library::LibraryItem& it : m.library) {
        lib.push_back(library::item_to_json(it));
    }
    j["library"] = lib;
    j["doc_root"] = json_io::utf8(m.doc_root);
    j["sources"] = Json{{"recv_source", json_io::text_array(m.recv_source)},
                        {"send_source", json_io::text_array(m.send_source)}};
    for (auto it = m.extra.begin(); it != m.extra.end(); ++it) {
        j[it.key()] = it.value();
    }
    return j;
}

Plan plan_export(const Site& site, bool include_sources)
{
    return layout_of(site, include_sources).plan;
}

qint64 export_size(const Site& site, bool include_sources)
{
    qint64 total = 0;
    for (const PlannedFile& f : plan_export(site, include_sources)) {
        total += f.size;
    }
    return total;
}

int export_site(
    const Site& site, const QString& out_path, bool include_sources, const Progress& progress, const QDateTime& now)
{
    const Layout l = layout_of(site, include_sources);
    if (!l.unreadable.isEmpty()) {
        throw Error(Error::Kind::Io, QStringLiteral("폴더를 읽을 수 없습니다: ") + native(l.unreadable.first()));
    }
    PackageManifest m;
    m.exported = now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    m.site = site_to_json(site);
    m.library = library::site_items(site.name);
    m.doc_root = l.doc_root;
    m.recv_source = l.recv_source;
    m.send_source = l.send_source;

    zip::Writer w(out_path);
    w.add_bytes(MANIFEST, json_io::dump(manifest_to_json(m), 1), now);
    const qint64 total = qint64(l.plan.size());
    qint64 done = 0;
    for (const PlannedFile& f : l.plan) {
        w.add_file(f.archive_path, f.source);
        if (progress) {
            progress(++done, total);
        }
    }
    w.finish();
    return int(total);
}

// ---- Reading a package --------------------------------------------------------------------------

PackageManifest read_manifest(const QString& path)
{
    zip::Reader r(path);
    const zip::Entry* found = nullptr;
    for (const zip::Entry& e : r.entries()) {
        if (!e.is_dir() && e.name == MANIFEST) {
            found = &e;
            break;
        }
    }
    if (!found) {
        throw Error(Error::Kind::Format, NOT_A_PACKAGE);
    }
    const Json j = json_io::parse(r.read_all(*found));
    if (!j.is_object() || !j.contains("site") || !j["site"].is_object()) {
        throw Error(Error::Kind::Format, QStringLiteral("현장 정보(site)가 없습니다."));
    }
    PackageManifest m;
    if (const auto f = j.find("format"); f != j.end() && f->is_number()) {
        // A number past what an int holds names a format newer than this one all the same; cut
        // to an int it could read as 1 (2^32 + 1) or be undefined (1e300).
        m.format = int(std::clamp(f->get<double>(), double(std::numeric_limits<int>::min()),
                                  double(std::numeric_limits<int>::max())));
    }
    m.exported = json_io::str(j, "exported");
    m.site = j["site"];
    if (const auto lib = j.find("library"); lib != j.end() && lib->is_array()) {
        for (const Json& it : *lib) {
            if (it.is_object()) {
                m.library.push_back(library::item_from_json(it));
            }
        }
    }
    m.doc_root = json_io::str(j, "doc_root");
    if (const auto s = j.find("sources"); s != j.end() && s->is_object()) {
        if (const auto recv = s->find("recv_source"); recv != s->end()) {
            m.recv_source = json_io::texts(*recv);
        }
        if (const auto send = s->find("send_source"); send != s->end()) {
            m.send_source = json_io::texts(*send);
        }
    }
    static const std::set<std::string> known = {"format", "exported", "site", "library", "doc_root", "sources"};
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (!known.contains(it.key())) {
            m.extra[it.key()] = it.value();
        }
    }
    return m;
}

void check_format(const PackageManifest& m)
{
    if (m.format > FORMAT) {
        throw Error(
            Error::Kind::Format,
            QStringLiteral("이 현장 자료 파일은 더 새로운 한결현장에서 만들었습니다 (자료 형식 %1, 이 프로그램은 "
                           "%2까지). 프로그램을 업데이트한 뒤 다시 가져와주세요.")
                .arg(m.format)
                .arg(FORMAT));
    }
}

// ---- Import -------------------------------------------------------------------------------------

std::vector<StoredSite> stored_sites(const Store& store)
{
    std::vector<StoredSite> out;
    for (const auto& s : store.sites()) {
        out.push_back({s->id, s->name});
    }
    return out;
}

Identity import_identity(
    const QString& id, const QString& name, const std::vector<StoredSite>& stored, Mode mode, const QDate& today)
{
    const auto id_stored = [&](const QString& x) {
        return std::any_of(stored.begin(), stored.end(), [&](const StoredSite& s) { return s.id == x; });
    };
    const auto name_taken = [&](const QString& x) {
        return std::any_of(stored.begin(), stored.end(), [&](const StoredSite& s) { return same_place(s.name, x); });
    };
    // The mark alone would repeat for a second import of the package on the same day, and two
    // sites of one name share their inbox folders.
    const auto marked = [&](const auto& taken) {
        const QString mark = name + QStringLiteral(" (가져옴 ") + today.toString(QStringLiteral("MM-dd")) + u')';
        QString out = mark;
        for (int n = 2; taken(out); ++n) {
            out = mark + QStringLiteral(" (%1)").arg(n);
        }
        return out;
    };
    if (!id.isEmpty() && id_stored(id) && mode == Mode::Replace) {
        // The sites of this id leave the store; a site of another id that stays keeps its name
        // and its inbox folders, which the package's letters would otherwise be merged into.
        const auto taken_by_another = [&](const QString& x) {
            return std::any_of(stored.begin(), stored.end(),
                               [&](const StoredSite& s) { return s.id != id && same_place(s.name, x); });
        };
        return {id, taken_by_another(name) ? marked(taken_by_another) : name, true};
    }
    if (!id.isEmpty() && !id_stored(id) && !name_taken(name)) {
        return {id, name, false};
    }
    Identity fresh;
    do {
        fresh.id = new_id(8);
    } while (id_stored(fresh.id));
    if (!id_stored(id) && !name_taken(name)) {
        fresh.name = name; // only the id was missing
        return fresh;
    }
    fresh.name = marked(name_taken);
    return fresh;
}

PreparedImport unpack_site(
    const QString& path, const std::vector<StoredSite>& stored, Mode mode, const Progress& progress, const QDate& today)
{
    PreparedImport p;
    p.manifest = read_manifest(path);
    check_format(p.manifest);
    p.site = site_from_json(p.manifest.site);
    const Identity ident = import_identity(p.site.id, p.site.name, stored, mode, today);
    p.site.id = ident.id;
    p.site.name = ident.name;
    p.replace = ident.replace;

    const QString recv_inbox = docbox::inbox_dir(p.site.name, docbox::KIND_RECEIVED);
    const QString sent_inbox = docbox::inbox_dir(p.site.name, docbox::KIND_SENT);
    const QString originals = imported_dir(p.site.name) + u'/' + ORIGINALS;
    const QString staging = imported_dir(p.site.name) + u'/' + LIBRARY_TOP;
    const QString book = workbook_path(p.site.name);
    const QDir user(paths::user_dir());

    p.journal = std::make_shared<Journal>();
    Journal& journal = *p.journal;
    zip::Reader reader(path);
    std::vector<const zip::Entry*> entries;
    for (const zip::Entry& e : reader.entries()) {
        if (!e.is_dir() && e.name != MANIFEST) {
            entries.push_back(&e);
        }
    }
    QHash<QString, QString> staged;
    const qint64 total = qint64(entries.size());
    qint64 n = 0;
    for (const zip::Entry* e : entries) {
        ++n;
        // A name from outside, "\" and drive letters included, lands inside its target or nowhere.
        QStringList parts = zip::safe_components(e->name);
        if (parts.size() < 2) {
            continue;
        }
        const QString top = parts.takeFirst();
        const QString rest = parts.join(u'/');
        QString target;
        if (top == FORMS_TOP) {
            if (QFileInfo::exists(book) && mode != Mode::Replace) {
                continue;
            }
            target = book;
        } else if (top == LIBRARY_TOP) {
            target = staging + u'/' + rest;
            staged.insert(rest, target);
        } else if (top == docbox::KIND_RECEIVED) {
            target = recv_inbox + u'/' + rest;
        } else if (top == docbox::KIND_SENT) {
            target = sent_inbox + u'/' + rest;
        } else if (top == ORIGINALS) {
            target = originals + u'/' + rest;
        } else {
            continue;
        }
        const QFileInfo at(target);
        if (at.isDir()) {
            continue; // a folder of this computer is never put aside for a file of the package
        }
        if (!(at.isFile() && quint64(at.size()) == e->size)) {
            journal.make_dir(at.absolutePath());
            journal.extract(reader, *e, target);
            p.placed << user.relativeFilePath(target);
        }
        if (progress) {
            progress(n, total);
        }
    }

    const auto local = [&originals](const QString& archive_path) -> QString {
        QStringList c = zip::safe_components(archive_path);
        if (c.size() < 2) {
            return {};
        }
        c.removeFirst();
        return native(originals + u'/' + c.join(u'/'));
    };
    const auto rewrite = [&local](const QStringList& archive_paths) {
        QStringList out;
        for (const QString& a : archive_paths) {
            // The locations are one text split at ";": a path holding one would split into a
            // location the package never held (a relative "d" from ".../pass;d"). An export never
            // writes one, as it makes these paths from the split locations.
            if (const QString l = local(a); !l.isEmpty() && !l.contains(u';')) {
                out << l;
            }
        }
        return out.join(u';');
    };
    p.site.recv_source = rewrite(p.manifest.recv_source);
    p.site.send_source = rewrite(p.manifest.send_source);
    p.site.doc_root = p.manifest.doc_root.isEmpty() ? QString() : local(p.manifest.doc_root);

    if (!p.manifest.library.empty()) {
        library::Items entries_for_site = p.manifest.library;
        for (library::LibraryItem& it : entries_for_site) {
            it.site = p.site.name;
        }
        journal.keep_library_list();
        const QStringList written = library::import_items(entries_for_site, staged);
        journal.library_written(written);
        for (const QString& w : written) {
            p.placed << user.relativeFilePath(w);
        }
    }

    Json imported = Json::object();
    imported["from"] = json_io::utf8(QFileInfo(path).fileName());
    imported["exported"] = json_io::utf8(p.manifest.exported);
    imported["at"] = json_io::utf8(today.toString(Qt::ISODate));
    p.site.imported = imported;
    return p;
}

Site* commit_import(Store& store, PreparedImport& prepared)
{
    Site* stored = nullptr;
    try {
        stored = store.transaction([&]() -> Site* {
            if (prepared.replace) {
                store.delete_site(prepared.site.id);
            } else {
                while (store.find(prepared.site.id)) {
                    prepared.site.id = new_id(8);
                }
            }
            store.sites().push_back(std::make_unique<Site>(prepared.site));
            Site* s = store.sites().back().get();
            store.set_current(s->id);
            return s;
        });
    } catch (...) {
        if (prepared.journal) {
            prepared.journal->rollback();
        }
        throw;
    }
    if (prepared.journal) {
        prepared.journal->finish();
    }
    return stored;
}

Site* import_site(const QString& path, Store& store, Mode mode, const Progress& progress, const QDate& today)
{
    PreparedImport p = unpack_site(path, stored_sites(store), mode, progress, today);
    return commit_import(store, p);
}

// ---- Texts of the windows -----------------------------------------------------------------------

ExportSizes export_sizes(const Site& site)
{
    ExportSizes s;
    for (const PlannedFile& f : plan_export(site, true)) {
        s.all += f.size;
        if (!f.archive_path.startsWith(ORIGINALS + u'/')) {
            s.minimal += f.size;
        }
    }
    return s;
}

bool ask_about_sources(const ExportSizes& sizes)
{
    return double(sizes.all - sizes.minimal) / 1e6 > 1.0;
}

QString sources_question(const ExportSizes& sizes)
{
    return QStringLiteral(
               "현장 정보에 지정한 기존 공문 위치(폴더·zip)의 문서도 함께 넣을까요?\n\n· 예: 모두 포함 (약 %1MB) — "
               "다른 PC에서도 기존 공문까지 열람\n· 아니오: 프로그램 문서함·기록만 (약 %2MB)")
        .arg(megabytes(sizes.all, 0, 0), megabytes(sizes.minimal, 1, 0.1));
}

QString package_name(const QString& site_name, const QDate& today)
{
    return QStringLiteral("한결현장_") + docbox::safe_file_name(site_name) + u'_'
        + today.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".zip");
}

QString with_zip_extension(const QString& path)
{
    return QFileInfo(path).suffix().isEmpty() ? path + QStringLiteral(".zip") : path;
}

QString export_done(const QString& site_name, int files, const QString& path)
{
    return QStringLiteral(
               "'%1' 현장 자료를 저장했습니다 (문서 %2개).\n%3\n\n이 파일을 다른 직원에게 보내거나 보관해두면, "
               "한결현장의 [📥 현장 가져오기]로 완료 이력·문서까지 그대로 열어볼 수 있습니다 (준공 후 다른 "
               "현장에서도).")
        .arg(site_name, QString::number(files), native(path));
}

QString same_site_question(const QString& name, const QString& exported)
{
    return QStringLiteral(
               "'%1' 현장이 이미 있습니다 (파일 저장일 %2).\n\n· 예: 받은 자료로 바꾸기 (이 PC의 기록은 받은 파일 "
               "내용으로 교체)\n· 아니오: 따로 추가 (이름 뒤에 '가져옴' 표시)")
        .arg(name, exported.left(10));
}

QString import_done(const QString& name, const QString& exported)
{
    return QStringLiteral("'%1' 현장을 가져왔습니다.\n(보낸 파일 저장 시각 %2)")
        .arg(name, exported.left(16).replace(u'T', u' '));
}

} // namespace core::transfer
