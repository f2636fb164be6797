// Finding the parts of a JSON text without building it: the members of the top-level object and
// the elements of an array, as byte ranges. The site data file is read this way so that its sites
// can be parsed side by side; whatever the scan cannot place is left to the full parser, which
// then reports the fault as before.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QByteArrayView>

namespace core::json_scan {

// Bytes [from, to) of the text.
struct Span
{
    qsizetype from = 0;
    qsizetype to = 0;

    bool operator==(const Span&) const = default;
};

// One member of an object: its key as the text writes it, between the quotes (escapes not
// undone), and its value's bytes.
struct Member
{
    std::string raw_key;
    Span value;

    bool operator==(const Member&) const = default;
};

// The members of the object that is the whole text (white space around it allowed), in order.
// Absent when the text is not a single object or the scan meets anything it cannot place; the
// values are not checked beyond their brackets and quotes.
std::optional<std::vector<Member>> object_members(QByteArrayView text);

// The elements of the array at `span` of `text`, in order; absent when it is not one array with
// comma-separated elements.
std::optional<std::vector<Span>> array_elements(QByteArrayView text, Span span);

} // namespace core::json_scan
