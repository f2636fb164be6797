// The site data file 현장데이터.json: loaded as the program starts, saved, and loaded and saved
// once more. A file the store cannot use must be kept aside byte for byte (".broken"); one it
// loads must come back from its save as it was loaded, the second save must write the same bytes
// as the first, and every member of the file must be in the saved file with its value (a date as
// its ISO text), also those the program does not know or cannot use and the entries of its lists
// that are no records.
// Measured over: src/core/site/store.cpp src/core/base/json_io.cpp
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <QDate>
#include <QFile>
#include <QFileInfo>

#include "core/base/json_io.h"
#include "core/site/store.h"
#include "support.h"

namespace {

using core::Json;

QByteArray read(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        fuzz::fault("cannot read back", path);
    }
    return f.readAll();
}

// What the store reads of one kind of record: its date members (written back as ISO dates when
// they read as one), the members it writes only when set, and the members holding records.
struct Schema
{
    std::vector<std::string> dates;
    std::vector<std::string> optional;
    std::vector<std::pair<std::string, const Schema*>> record_lists; // arrays of records
    std::vector<std::pair<std::string, const Schema*>> record_maps; // objects of records
};

const Schema DONE{};
const Schema WORK{{"start", "end"}, {}, {}, {}};
const Schema EVENT{{"base", "created"}, {"work", "doc"}, {}, {}};
const Schema SITE{{"svc_start", "svc_end", "start", "end", "created"},
                  {"start", "end", "created"},
                  {{"works", &WORK}, {"events", &EVENT}},
                  {{"done", &DONE}}};

bool contains(const std::vector<std::string>& names, const std::string& key)
{
    return std::find(names.begin(), names.end(), key) != names.end();
}

bool empty(const Json& v)
{
    return v.is_null() || (v.is_string() && v.get<std::string>().empty());
}

// The text a date member is written back as when the store reads it as a date.
std::optional<std::string> iso_of(const Json& v)
{
    if (!v.is_string()) {
        return std::nullopt;
    }
    const QDate d = QDate::fromString(QString::fromStdString(v.get<std::string>()).trimmed(), Qt::ISODate);
    return d.isValid() ? std::optional<std::string>(d.toString(Qt::ISODate).toStdString()) : std::nullopt;
}

void check_record(const Json& in, const Json& out, const Schema& schema, const QString& where);

// An array member of records: the records compared one by one, every other entry kept in its place.
void check_list(const Json& in, const Json& out, const Schema& schema, const QString& where)
{
    if (!out.is_array() || out.size() != in.size()) {
        fuzz::fault("a list of records changed its length", where);
    }
    for (size_t i = 0; i < in.size(); ++i) {
        const QString at = where + QStringLiteral("[%1]").arg(i);
        if (in[i].is_object()) {
            check_record(in[i], out[i], schema, at);
        } else if (in[i] != out[i]) {
            fuzz::fault("an entry that is no record changed", at);
        }
    }
}

// Every member of `in` is in `out` with its value, but for the forms the store writes itself: a
// date as its ISO text, an empty optional member left out, the members of the records inside.
void check_record(const Json& in, const Json& out, const Schema& schema, const QString& where)
{
    if (!out.is_object()) {
        fuzz::fault("a record was saved as no object", where);
    }
    for (auto it = in.begin(); it != in.end(); ++it) {
        const std::string& key = it.key();
        const QString at = where + QLatin1Char('.') + QString::fromStdString(key);
        const auto found = out.find(key);
        if (found == out.end()) {
            if (contains(schema.optional, key) && empty(it.value())) {
                continue;
            }
            fuzz::fault("a member was lost", at);
        }
        const Json& v = it.value();
        const Json& w = *found;
        const auto list = std::find_if(schema.record_lists.begin(), schema.record_lists.end(),
                                       [&key](const auto& l) { return l.first == key; });
        const auto map = std::find_if(schema.record_maps.begin(), schema.record_maps.end(),
                                      [&key](const auto& m) { return m.first == key; });
        if (list != schema.record_lists.end() && v.is_array()) {
            check_list(v, w, *list->second, at);
        } else if (map != schema.record_maps.end() && v.is_object()) {
            for (auto r = v.begin(); r != v.end(); ++r) {
                const auto saved = w.find(r.key());
                if (saved == w.end()) {
                    fuzz::fault("a record was lost", at + QLatin1Char('.') + QString::fromStdString(r.key()));
                }
                if (r->is_object()) {
                    check_record(*r, *saved, *map->second, at + QLatin1Char('.') + QString::fromStdString(r.key()));
                } else if (*r != *saved) {
                    fuzz::fault("an entry that is no record changed", at);
                }
            }
        } else if (contains(schema.dates, key) && (iso_of(v) ? w == *iso_of(v) : (v == w || (empty(v) && empty(w))))) {
            continue;
        } else if (v != w) {
            fuzz::fault("a member changed", at);
        }
    }
}

// The document: the program writes its own version; the sites are the records of every "sites"
// member of the text in order, and those of the last one (the one a parse keeps) end the list.
void check_document(const Json& in, const Json& out)
{
    for (auto it = in.begin(); it != in.end(); ++it) {
        if (it.key() == "version" || it.key() == "sites") {
            continue;
        }
        const auto found = out.find(it.key());
        if (found == out.end() ? !(it.key() == "current" && it->is_null()) : *found != it.value()) {
            fuzz::fault("a member of the document changed", QString::fromStdString(it.key()));
        }
    }
    const auto sites = in.find("sites");
    if (sites == in.end() || !sites->is_array()) {
        return;
    }
    const Json& saved = out["sites"];
    if (saved.size() < sites->size()) {
        fuzz::fault("sites were lost");
    }
    check_list(*sites, Json(saved.begin() + static_cast<std::ptrdiff_t>(saved.size() - sites->size()), saved.end()),
               SITE, QStringLiteral("sites"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    fuzz::remove(QStringLiteral("store"));
    const QString path = fuzz::write_file(QStringLiteral("store/현장데이터.json"), input);
    const QString broken = path + QStringLiteral(".broken");

    core::Store first(path);
    if (QFileInfo::exists(broken)) {
        if (!first.sites().empty() || read(broken) != input) {
            fuzz::fault("a file the store could not use was not kept aside as it was");
        }
        return 0;
    }
    first.save();
    const QByteArray saved = read(path);

    core::Store second(path);
    if (QFileInfo::exists(broken)) {
        fuzz::fault("the store cannot read its own file", QString::fromUtf8(saved.left(2000)));
    }
    if (second.sites().size() != first.sites().size() || second.current() != first.current()) {
        fuzz::fault("the saved file loads other sites");
    }
    for (size_t i = 0; i < first.sites().size(); ++i) {
        if (!(*first.sites()[i] == *second.sites()[i])) {
            fuzz::fault("a site changed through its save", first.sites()[i]->id);
        }
    }
    second.save();
    if (read(path) != saved) {
        fuzz::fault("a second save wrote other bytes");
    }

    check_document(core::json_io::parse(input), core::json_io::parse(saved));
    return 0;
}
