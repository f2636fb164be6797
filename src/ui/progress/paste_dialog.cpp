#include "ui/progress/paste_dialog.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/base/error.h"
#include "ui/common/ask.h"
#include "ui/common/style.h"
#include "ui/common/widgets.h"
#include "ui/progress/progress_texts.h"

namespace ui {

namespace prog = core::progress;

PasteDialog::PasteDialog(QWidget* parent, const QStringList& month_list, const prog::Json& data)
    : QDialog(parent)
    , months_(month_list)
    , data_(data)
{
    setObjectName(QStringLiteral("paste_dialog"));
    setWindowTitle(progress_ui::PASTE_TITLE);
    setModal(true);
    setFont(style::font());
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(10, 10, 10, 10);
    auto* prompt = new QLabel(progress_ui::paste_prompt(months_.value(0)), this);
    prompt->setObjectName(QStringLiteral("paste_prompt"));
    // The prompt breaks its lines where it means to; wrapping it to the text box would cut its
    // phrases instead.
    prompt->setWordWrap(false);
    root->addWidget(prompt);
    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QStringLiteral("paste_text"));
    const QFontMetrics fm(text_->font());
    text_->setMinimumSize(char_width(text_->font(), 40) + 12, fm.lineSpacing() * 16 + 12);
    root->addWidget(text_);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* put = new QPushButton(QStringLiteral("넣기"), this);
    put->setObjectName(QStringLiteral("put_button"));
    put->setAutoDefault(false);
    row->addWidget(put);
    root->addLayout(row);
    connect(put, &QPushButton::clicked, this, &PasteDialog::put);
}

void PasteDialog::put()
{
    prog::Json work = data_;
    try {
        prog::paste_plan(work, months_, text_->toPlainText());
    } catch (const core::Error& e) {
        ask::error(this, progress_ui::INPUT_CHECK, e.text());
        return;
    }
    data_ = std::move(work);
    accept();
}

} // namespace ui
