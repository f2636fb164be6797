/*
 * Shows the articles found for a duty's legal basis as read-only text, with a button that opens a
 * web address. The _show_basis() overloads lead from the duty selected in the main window to its
 * basis text, which core::sources::lookup() turns into articles. The constructor builds the
 * widgets and then has fill() write the articles into the text's document. Addresses are opened
 * through a single function shared by all these windows, which set_url_opener() can replace.
 */
#include "ui/duties/basis_window.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QUrl>
#include <QVBoxLayout>

#include "core/platform/shell.h"
#include "ui/main/app.h"
#include "ui/common/ask.h"
#include "ui/common/style.h"
#include "ui/common/widgets.h"

namespace ui {

namespace {

const QString TITLE_PREFIX = QStringLiteral("근거 원문 — ");
const QString LAW_BUTTON = QStringLiteral("국가법령정보센터에서 최신 원문 보기");
const QString CLOSE_BUTTON = QStringLiteral("닫기");
const QString NO_SELECTION = QStringLiteral("업무를 먼저 선택해주세요.");

// Inner margins of the text: 14 pixels left and right, 10 above and below.
constexpr int PAD_X = 14;
constexpr int PAD_Y = 10;
// Heading lines: "맑은 고딕" 11 bold with 8 pixels above and 6 below.
constexpr int HEADING_SIZE = 11;
constexpr int HEADING_ABOVE = 8;
constexpr int HEADING_BELOW = 6;
constexpr int BAR_MARGIN = 8;

void open_in_browser(const QUrl& url)
{
    const core::platform::Opened opened = core::platform::open_url(url.toString());
    if (!opened.ok()) {
        // The opener receives nothing but the address, so the warning goes over whichever window
        // is active.
        ask::warning(QApplication::activeWindow(), LAW_BUTTON, opened.error);
    }
}

BasisWindow::UrlOpener& url_opener()
{
    // A static local is set up on first use, so it is ready whenever it is asked for. The
    // reference lets set_url_opener() assign through it.
    static BasisWindow::UrlOpener opener = open_in_browser;
    return opener;
}

} // namespace

BasisWindow::UrlOpener BasisWindow::set_url_opener(UrlOpener opener)
{
    // Copied before the assignment and returned, so a caller can put it back later. An empty
    // opener restores the browser, so a click never calls an empty function. Windows already open
    // follow the change, because the opener is looked up at each click.
    UrlOpener previous = url_opener();
    url_opener() = opener ? std::move(opener) : open_in_browser;
    return previous;
}

BasisWindow::BasisWindow(QWidget* parent,
                         const QString& basis,
                         const std::vector<core::sources::Article>& articles,
                         const QString& law_url)
    : QWidget(parent, Qt::Window)
    , law_url_(law_url)
{
    setObjectName(QStringLiteral("basis_window"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(TITLE_PREFIX + basis);
    resize_within_screen(this, WIDTH, HEIGHT);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    text_ = new QTextEdit(this);
    text_->setObjectName(QStringLiteral("basis_text"));
    text_->setReadOnly(true);
    text_->setFont(style::font());
    text_->setLineWrapMode(QTextEdit::WidgetWidth);
    // Even a word wider than the window is broken, so nothing is lost by hiding the horizontal
    // scroll bar.
    text_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    root->addWidget(text_, 1);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(BAR_MARGIN, BAR_MARGIN, BAR_MARGIN, BAR_MARGIN);
    law_button_ = new QPushButton(LAW_BUTTON, this);
    law_button_->setObjectName(QStringLiteral("law_button"));
    law_button_->setFont(style::font());
    close_button_ = new QPushButton(CLOSE_BUTTON, this);
    close_button_->setObjectName(QStringLiteral("close_button"));
    close_button_->setFont(style::font());
    bar->addWidget(law_button_);
    bar->addStretch(1);
    bar->addWidget(close_button_);
    root->addLayout(bar);

    // The guideline's page, whatever law the window shows: the site leads on from there.
    connect(law_button_, &QPushButton::clicked, this, [this] { url_opener()(QUrl(law_url_)); });
    connect(close_button_, &QPushButton::clicked, this, &QWidget::close);

    fill(articles);
}

void BasisWindow::fill(const std::vector<core::sources::Article>& articles)
{
    QTextDocument* doc = text_->document();
    doc->clear();
    doc->setDefaultFont(style::font());
    // Must come before the frame's margins: setDocumentMargin() writes one value to all four sides
    // of the root frame and would overwrite the separate 14 and 10 pixels.
    doc->setDocumentMargin(0);
    QTextFrameFormat frame = doc->rootFrame()->frameFormat();
    frame.setLeftMargin(PAD_X);
    frame.setRightMargin(PAD_X);
    frame.setTopMargin(PAD_Y);
    frame.setBottomMargin(PAD_Y);
    doc->rootFrame()->setFrameFormat(frame);

    QTextCharFormat heading_chars;
    heading_chars.setFont(style::font(HEADING_SIZE, true));
    QTextBlockFormat heading_block;
    heading_block.setTopMargin(HEADING_ABOVE);
    heading_block.setBottomMargin(HEADING_BELOW);
    QTextCharFormat body_chars;
    body_chars.setFont(style::font());
    // The default format is passed explicitly for each body, since a block inserted without one
    // would take over the heading's margins.
    const QTextBlockFormat body_block;

    // Each pair: its title and a line break as a heading, then the body and two line breaks.
    QTextCursor cursor(doc);
    // A cleared document still holds one empty block. The first heading formats that block;
    // inserting another would leave a blank line at the top. With no articles the text simply
    // stays empty.
    bool first = true;
    for (const core::sources::Article& a : articles) {
        if (!first) {
            cursor.insertBlock(heading_block, heading_chars);
        } else {
            cursor.setBlockFormat(heading_block);
            cursor.setBlockCharFormat(heading_chars);
        }
        cursor.insertText(a.title, heading_chars);
        cursor.insertBlock(body_block, body_chars);
        // insertText() starts a new block at each line break, so the added one leaves an empty
        // block after the body. Two articles with one-line bodies give heading, body, blank,
        // heading, body, blank.
        cursor.insertText(a.body + QStringLiteral("\n"), body_chars);
        first = false;
    }
    // The text was written through a separate cursor, and the editor's own cursor was pushed along
    // by it. Moving it back shows the first article.
    text_->moveCursor(QTextCursor::Start);
}

BasisWindow* _show_basis(App& app, const QString& basis)
{
    // Each call opens a new window, even for a basis already shown. It deletes itself on closing,
    // so the returned pointer is good only until then.
    auto* w = new BasisWindow(&app, basis, core::sources::lookup(basis), app._settings().law_url());
    w->show();
    return w;
}

BasisWindow* _show_basis(App& app, const core::TaskDef& task)
{
    return _show_basis(app, task.basis);
}

BasisWindow* _show_basis(App& app)
{
    const std::optional<core::planner::Item> item = app._selected();
    // Covers both no selection and a selected item that has no duty attached. Callers must expect
    // null in these cases.
    if (!item || !item->task) {
        ask::info(&app, QStringLiteral("안내"), NO_SELECTION);
        return nullptr;
    }
    return _show_basis(app, *item->task);
}

} // namespace ui
