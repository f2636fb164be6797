#include "workbook.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#include <xlsxwriter.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace forms_tool {

namespace {

// The font every cell asks for: the one Korean offices have.
const char* const FONT = "맑은 고딕";
// A fixed creation time keeps the generated file the same for the same source.
const std::time_t CREATED = 1767225600; // 2026-01-01 00:00 UTC

constexpr lxw_color_t LABEL_FILL = 0xF2F2F2;
constexpr lxw_color_t HEAD_FILL = 0xDDE5F0;
constexpr lxw_color_t INPUT_FILL = 0xFFF8DC;
constexpr lxw_color_t GREY = 0x666666;

const char* const DATE_FORMAT = "yyyy\"년\" m\"월\" d\"일\"";
const char* const MONEY_FORMAT = "#,##0\"원\"";

QByteArray u8(const QString& s)
{
    return s.toUtf8();
}

void check(lxw_error e, const QString& what)
{
    if (e != LXW_NO_ERROR) {
        throw std::runtime_error(QString(what + QStringLiteral(": ")).toStdString() + lxw_strerror(e));
    }
}

struct Formats
{
    lxw_format* title;
    lxw_format* note;
    lxw_format* guide;
    lxw_format* label;
    lxw_format* input;
    lxw_format* input_date;
    lxw_format* input_money;
    lxw_format* site;
    lxw_format* site_date;
    lxw_format* site_money;
    lxw_format* head;
    lxw_format* cell;
    lxw_format* text;
    lxw_format* right;
    lxw_format* hint;

    explicit Formats(lxw_workbook* wb)
    {
        auto base = [wb](double size) {
            lxw_format* f = workbook_add_format(wb);
            format_set_font_name(f, FONT);
            format_set_font_size(f, size);
            format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
            return f;
        };
        auto boxed = [&base](double size) {
            lxw_format* f = base(size);
            format_set_border(f, LXW_BORDER_THIN);
            format_set_text_wrap(f);
            return f;
        };
        title = base(16);
        format_set_bold(title);
        format_set_align(title, LXW_ALIGN_CENTER);
        note = base(9);
        format_set_font_color(note, GREY);
        format_set_align(note, LXW_ALIGN_RIGHT);
        guide = base(10);
        format_set_text_wrap(guide);
        format_set_font_color(guide, GREY);
        label = boxed(10);
        format_set_bold(label);
        format_set_bg_color(label, LABEL_FILL);
        format_set_align(label, LXW_ALIGN_CENTER);
        input = boxed(10);
        format_set_bg_color(input, INPUT_FILL);
        input_date = boxed(10);
        format_set_bg_color(input_date, INPUT_FILL);
        format_set_num_format(input_date, DATE_FORMAT);
        format_set_align(input_date, LXW_ALIGN_LEFT);
        input_money = boxed(10);
        format_set_bg_color(input_money, INPUT_FILL);
        format_set_num_format(input_money, MONEY_FORMAT);
        format_set_align(input_money, LXW_ALIGN_LEFT);
        site = boxed(10);
        site_date = boxed(10);
        format_set_num_format(site_date, DATE_FORMAT);
        format_set_align(site_date, LXW_ALIGN_LEFT);
        site_money = boxed(10);
        format_set_num_format(site_money, MONEY_FORMAT);
        format_set_align(site_money, LXW_ALIGN_LEFT);
        head = boxed(10);
        format_set_bold(head);
        format_set_bg_color(head, HEAD_FILL);
        format_set_align(head, LXW_ALIGN_CENTER);
        cell = boxed(10);
        text = base(10);
        format_set_text_wrap(text);
        format_set_align(text, LXW_ALIGN_VERTICAL_TOP);
        right = base(10);
        format_set_align(right, LXW_ALIGN_RIGHT);
        hint = base(9);
        format_set_font_color(hint, GREY);
        format_set_text_wrap(hint);
    }
};

// Writes a text over columns [c1, c2] of one row or a block of rows, merging when it spans more
// than one cell.
void put(lxw_worksheet* ws, int r1, int c1, int r2, int c2, const QString& text, lxw_format* f)
{
    const QByteArray t = u8(text);
    if (r1 == r2 && c1 == c2) {
        check(worksheet_write_string(ws, lxw_row_t(r1), lxw_col_t(c1), t.constData(), f), text);
    } else {
        check(worksheet_merge_range(ws, lxw_row_t(r1), lxw_col_t(c1), lxw_row_t(r2), lxw_col_t(c2), t.constData(), f),
              text);
    }
}

// A formula over a cell or a merged block. The empty result text makes LibreOffice compute it on
// load (a numeric 0 result would be shown as it stands), and Excel computes it anyway.
void put_formula(lxw_worksheet* ws, int r, int c1, int c2, const QString& formula, lxw_format* f)
{
    if (c2 > c1) {
        check(worksheet_merge_range(ws, lxw_row_t(r), lxw_col_t(c1), lxw_row_t(r), lxw_col_t(c2), "", f), formula);
    }
    check(worksheet_write_formula_str(ws, lxw_row_t(r), lxw_col_t(c1), u8(formula).constData(), f, ""), formula);
}

void page_setup(lxw_worksheet* ws, bool landscape)
{
    worksheet_set_paper(ws, 9); // A4
    if (landscape) {
        worksheet_set_landscape(ws);
    } else {
        worksheet_set_portrait(ws);
    }
    worksheet_set_margins(ws, 0.6, 0.6, 0.7, 0.7);
    // One sheet of paper per form: a landscape table's last rows or the signature line must not
    // spill onto a second page.
    worksheet_fit_to_pages(ws, 1, 1);
    worksheet_center_horizontally(ws);
    check(worksheet_set_footer(ws, "&C&P / &N"), QStringLiteral("footer"));
}

// Rows a wrapped text needs in a block `width` characters wide. A Hangul syllable is about two
// characters of the column unit wide.
int text_lines(const QString& text, double width)
{
    double units = 0;
    for (const QChar ch : text) {
        units += ch.unicode() >= 0x1100 ? 1.9 : 1.0;
    }
    return std::max(1, int(std::ceil(units / std::max(1.0, width - 2))));
}

struct InfoCell
{
    QString ref; // '기본정보'!$B$5
    Field::Type type;
};

QHash<QString, InfoCell> write_info(lxw_workbook* wb, const WorkbookSource& src, const Formats& f)
{
    lxw_worksheet* ws = workbook_add_worksheet(wb, u8(INFO_SHEET).constData());
    if (!ws) {
        throw std::runtime_error("기본정보 시트를 만들 수 없습니다");
    }
    worksheet_set_column(ws, 0, 0, 22, nullptr);
    worksheet_set_column(ws, 1, 1, 46, nullptr);
    worksheet_set_column(ws, 2, 2, 34, nullptr);
    worksheet_set_row(ws, 0, 30, nullptr);
    put(ws, 0, 0, 0, 2, src.info_title, f.title);
    worksheet_set_row(ws, 1, 34, nullptr);
    put(ws, 1, 0, 1, 2, src.info_guide, f.guide);
    put(ws, 3, 0, 3, 0, QStringLiteral("항목"), f.head);
    put(ws, 3, 1, 3, 1, QStringLiteral("내용"), f.head);
    put(ws, 3, 2, 3, 2, QStringLiteral("적는 법"), f.head);
    QHash<QString, InfoCell> cells;
    int r = 4;
    for (const Field& field : src.fields) {
        worksheet_set_row(ws, lxw_row_t(r), 22, nullptr);
        put(ws, r, 0, r, 0, field.name, f.label);
        lxw_format* value = field.type == Field::Type::Date ? f.input_date
            : field.type == Field::Type::Money              ? f.input_money
                                                            : f.input;
        check(worksheet_write_blank(ws, lxw_row_t(r), 1, value), field.name);
        if (!field.hint.isEmpty()) {
            put(ws, r, 2, r, 2, field.hint, f.hint);
        }
        cells.insert(
            field.name,
            InfoCell{QStringLiteral("'") + INFO_SHEET + QStringLiteral("'!$B$") + QString::number(r + 1), field.type});
        ++r;
    }
    worksheet_freeze_panes(ws, 4, 0);
    page_setup(ws, false);
    return cells;
}

// The columns a label takes at the left of a labelled row: enough for about six Hangul syllables,
// never the whole row.
int label_span(const std::vector<double>& widths)
{
    double sum = 0;
    for (int k = 0; k < int(widths.size()) - 1; ++k) {
        sum += widths[size_t(k)];
        if (sum >= 12) {
            return k + 1;
        }
    }
    return int(widths.size()) - 1;
}

void write_form(lxw_workbook* wb, const Sheet& sheet, const QHash<QString, InfoCell>& info, const Formats& f)
{
    lxw_worksheet* ws = workbook_add_worksheet(wb, u8(sheet.name).constData());
    if (!ws) {
        throw std::runtime_error(QString(QStringLiteral("시트를 만들 수 없습니다: ") + sheet.name).toStdString());
    }
    const int last = int(sheet.widths.size()) - 1;
    double total = 0;
    for (int c = 0; c <= last; ++c) {
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), sheet.widths[size_t(c)], nullptr);
        total += sheet.widths[size_t(c)];
    }
    const int ls = label_span(sheet.widths);

    int r = 0;
    worksheet_set_row(ws, 0, 34, nullptr);
    put(ws, r, 0, r, last, sheet.title, f.title);
    r += 2;

    std::vector<int> table_spans; // the column spans of the last table heading
    for (const Line& l : sheet.lines) {
        switch (l.kind) {
        case Line::Kind::Note:
            put(ws, r, 0, r, last, l.args.at(0), f.note);
            ++r;
            break;
        case Line::Kind::Doc:
            for (const QString& name : l.args) {
                worksheet_set_row(ws, lxw_row_t(r), 22, nullptr);
                put(ws, r, 0, r, ls - 1, name, f.label);
                put(ws, r, ls, r, last, QString(), f.input);
                ++r;
            }
            break;
        case Line::Kind::Site:
            for (const QString& name : l.args) {
                const InfoCell& cell = info[name];
                lxw_format* value = cell.type == Field::Type::Date ? f.site_date
                    : cell.type == Field::Type::Money              ? f.site_money
                                                                   : f.site;
                worksheet_set_row(ws, lxw_row_t(r), 22, nullptr);
                put(ws, r, 0, r, ls - 1, name, f.label);
                // An empty field stays empty instead of showing 0 or 1900-01-00.
                put_formula(ws, r, ls, last,
                            QStringLiteral("=IF(") + cell.ref + QStringLiteral("=\"\",\"\",") + cell.ref + u')', value);
                ++r;
            }
            break;
        case Line::Kind::Text: {
            const QString& text = l.args.at(0);
            worksheet_set_row(ws, lxw_row_t(r), 16.5 * text_lines(text, total) + 3, nullptr);
            put(ws, r, 0, r, last, text, f.text);
            ++r;
            break;
        }
        case Line::Kind::Table: {
            table_spans.clear();
            int c = 0;
            worksheet_set_row(ws, lxw_row_t(r), 30, nullptr);
            for (const QString& h : l.args) {
                const qsizetype colon = h.lastIndexOf(u':');
                const int span = colon < 0 ? 1 : h.mid(colon + 1).trimmed().toInt();
                put(ws, r, c, r, c + span - 1, colon < 0 ? h : h.left(colon).trimmed(), f.head);
                table_spans.push_back(span);
                c += span;
            }
            ++r;
            break;
        }
        case Line::Kind::Rows: {
            const int n = l.args.at(0).toInt();
            for (int i = 0; i < n; ++i, ++r) {
                worksheet_set_row(ws, lxw_row_t(r), 22, nullptr);
                int c = 0;
                for (const int span : table_spans) {
                    put(ws, r, c, r, c + span - 1, QString(), f.cell);
                    c += span;
                }
            }
            break;
        }
        case Line::Kind::Box: {
            const int n = l.args.at(1).toInt();
            for (int i = 0; i < n; ++i) {
                worksheet_set_row(ws, lxw_row_t(r + i), 22, nullptr);
            }
            put(ws, r, 0, r + n - 1, ls - 1, l.args.at(0), f.label);
            put(ws, r, ls, r + n - 1, last, QString(), f.cell);
            r += n;
            break;
        }
        case Line::Kind::Sign:
            worksheet_set_row(ws, lxw_row_t(r), 24, nullptr);
            put(ws, r, 0, r, last,
                l.args.join(QStringLiteral("  ")) + QStringLiteral("      성명 :                      (서명 또는 인)"),
                f.right);
            ++r;
            break;
        case Line::Kind::Date:
            worksheet_set_row(ws, lxw_row_t(r), 24, nullptr);
            put(ws, r, 0, r, last, QStringLiteral("년          월          일"), f.right);
            ++r;
            break;
        case Line::Kind::Blank:
            ++r;
            break;
        }
    }
    page_setup(ws, sheet.landscape);
}

} // namespace

void write_workbook(const WorkbookSource& src, const QString& out)
{
    const QString tmp = out + QStringLiteral(".tmp");
    QFile::remove(tmp);
    QDir().mkpath(QFileInfo(out).absolutePath());
    const QByteArray tmp_name = QFile::encodeName(tmp);
    lxw_workbook* wb = workbook_new(tmp_name.constData());
    if (!wb) {
        throw std::runtime_error(QString(QStringLiteral("쓸 수 없습니다: ") + tmp).toStdString());
    }
    lxw_doc_properties props{};
    QByteArray title = "한결현장 공무양식";
    QByteArray author = "한결현장";
    props.title = title.data();
    props.author = author.data();
    props.created = CREATED;
    workbook_set_properties(wb, &props);
    try {
        const Formats f(wb);
        const QHash<QString, InfoCell> info = write_info(wb, src, f);
        for (const Sheet& sheet : src.sheets) {
            write_form(wb, sheet, info, f);
        }
    } catch (...) {
        workbook_close(wb);
        QFile::remove(tmp);
        throw;
    }
    const lxw_error e = workbook_close(wb);
    if (e != LXW_NO_ERROR) {
        QFile::remove(tmp);
        throw std::runtime_error(std::string("공무양식을 쓰지 못했습니다: ") + lxw_strerror(e));
    }
    // One replacing rename: a reader never sees a half-written workbook.
    if (std::rename(tmp_name.constData(), QFile::encodeName(out).constData()) != 0) {
        QFile::remove(tmp);
        throw std::runtime_error(QString(QStringLiteral("바꿔 놓지 못했습니다: ") + out).toStdString());
    }
}

} // namespace forms_tool
