#include "ui/main/settings_window.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/base/error.h"
#include "ui/common/ask.h"
#include "ui/common/style.h"
#include "ui/common/widgets.h"

namespace ui {

namespace {

const QString INPUT_ERROR = QStringLiteral("입력 오류");
const QString HINT = QStringLiteral("주소는 http:// 또는 https://로 시작합니다. 법령정보 사이트 외의 주소는 "
                                    "호스트 이름(www.example.com)만 넣어도 됩니다.");
const QString KEPT = QStringLiteral("\n\n설정 파일은 저장 전 그대로이고, 넣은 값은 창에 남아 있습니다.");
const QString OPEN_QUESTION = QStringLiteral("\n\n지금 설정 창을 여시겠습니까?");

// A long address shows whole in the tip; the key never does.
void follow_tip(QLineEdit* entry)
{
    entry->setToolTip(entry->text());
    QObject::connect(entry, &QLineEdit::textChanged, entry, [entry](const QString& t) { entry->setToolTip(t); });
}

} // namespace

SettingsWindow::SettingsWindow(QWidget* parent, core::Settings settings)
    : QDialog(parent)
    , settings_(std::move(settings))
{
    setObjectName(QStringLiteral("settings_window"));
    setWindowTitle(SETTINGS_TITLE);
    setModal(true);
    setFont(style::font());

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 14, 16, 12);
    outer->setSpacing(8);

    auto* form = new QFormLayout;
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(6);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    for (const core::SettingField& f : core::setting_fields()) {
        QLineEdit* entry = sized_entry(this, settings_.stored_text(f.key), 44, f.key);
        entry->setPlaceholderText(QString::fromUtf16(f.when_empty));
        auto* label = new QLabel(QString::fromUtf16(f.label), this);
        label->setFont(style::font_b());
        if (f.secret) {
            entry->setEchoMode(QLineEdit::Password);
            show_key_ = new QPushButton(QStringLiteral("보기"), this);
            show_key_->setObjectName(QStringLiteral("show_key"));
            show_key_->setCheckable(true);
            show_key_->setAutoDefault(false);
            connect(show_key_, &QPushButton::toggled, entry, [entry, this](bool on) {
                entry->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password);
                show_key_->setText(on ? QStringLiteral("가리기") : QStringLiteral("보기"));
            });
            auto* row = new QHBoxLayout;
            row->setSpacing(6);
            row->addWidget(entry, 1);
            row->addWidget(show_key_);
            form->addRow(label, row);
        } else {
            follow_tip(entry);
            form->addRow(label, entry);
        }
        entries_.emplace_back(&f, entry);
    }
    outer->addLayout(form);

    QLabel* hint = coloured_label(HINT, "#666", this);
    hint->setObjectName(QStringLiteral("settings_hint"));
    hint->setWordWrap(true);
    outer->addWidget(hint);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    save_ = new QPushButton(QStringLiteral("저장"), this);
    save_->setObjectName(QStringLiteral("save_button"));
    save_->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("취소"), this);
    cancel->setObjectName(QStringLiteral("cancel_button"));
    cancel->setAutoDefault(false);
    buttons->addWidget(save_);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);
    connect(save_, &QPushButton::clicked, this, &SettingsWindow::save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QLineEdit* SettingsWindow::entry(const char* key) const
{
    for (const auto& [field, entry] : entries_) {
        if (qstrcmp(field->key, key) == 0) {
            return entry;
        }
    }
    return nullptr;
}

bool SettingsWindow::save()
{
    std::vector<std::pair<QString, QString>> values;
    for (const auto& [field, entry] : entries_) {
        const QString why = core::check_setting(*field, entry->text());
        if (!why.isEmpty()) {
            ask::warning(this, INPUT_ERROR, why);
            entry->setFocus();
            entry->selectAll();
            return false;
        }
        values.emplace_back(QString::fromLatin1(field->key), entry->text().trimmed());
    }
    try {
        settings_.save_texts(values);
    } catch (const core::Error& e) {
        ask::error(this, SETTINGS_SAVE_FAILED, e.text() + KEPT);
        return false;
    }
    accept();
    return true;
}

bool open_settings(QWidget* parent, core::Settings settings)
{
    SettingsWindow window(parent, std::move(settings));
    return window.exec() == QDialog::Accepted;
}

bool offer_settings(QWidget* parent, const QString& title, const QString& what)
{
    if (!ask::yes_no(parent, title, core::Settings::not_configured_text(what) + OPEN_QUESTION)) {
        return false;
    }
    return open_settings(parent);
}

} // namespace ui
