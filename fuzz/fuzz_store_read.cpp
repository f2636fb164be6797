// The site data file's text read both ways the store can read it: its sites split out and parsed
// side by side, and the whole text in one parse. Whenever the split way takes a text it must give
// the same sites, entries of `sites` that are no site, current site and unknown members, or
// throw the same error.
// Measured over: src/core/site/store.cpp src/core/base/json_scan.cpp
#include <QString>

#include "core/site/store.h"
#include "support.h"

namespace {

const QString SHOWN = QStringLiteral("현장데이터.json");

struct Outcome
{
    std::optional<core::StoredDocument> doc;
    std::optional<QString> error;
};

template <typename Read> Outcome outcome(Read&& read)
{
    Outcome o;
    try {
        o.doc = read();
    } catch (const core::Error& e) {
        o.error = e.text() + QString::number(static_cast<int>(e.kind()));
    }
    return o;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    bool taken = false;
    const Outcome split = outcome([&] {
        std::optional<core::StoredDocument> d = core::parse_document_split(input, SHOWN);
        taken = d.has_value();
        return d ? std::move(*d) : core::StoredDocument();
    });
    if (!taken && !split.error) {
        return 0; // declined: only the whole parse reads it
    }
    const Outcome whole = outcome([&] { return core::parse_document_whole(input, SHOWN); });
    if (split.error != whole.error) {
        fuzz::fault("the two ways fail differently",
                    split.error.value_or(QStringLiteral("no error")) + QStringLiteral(" | ")
                        + whole.error.value_or(QStringLiteral("no error")));
    }
    if (split.doc) {
        const core::StoredDocument& a = *split.doc;
        const core::StoredDocument& b = *whole.doc;
        if (a.sites != b.sites || a.current != b.current || a.foreign_sites != b.foreign_sites || a.extra != b.extra) {
            fuzz::fault("the two ways read different documents");
        }
    }
    return 0;
}
