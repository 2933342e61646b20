/*
 * Builds the modal settings dialog: a sunken framed panel holding two radio groups, with OK and
 * Cancel centred below it. Each group's checked button id is the setting itself, so TitleMode and
 * SendMethod read it straight from the button groups. Both groups start at id 0 until the user
 * clicks. OK accepts and Cancel rejects, and keyPressEvent stops Enter and Escape from closing the
 * dialog unless Enter lands on a focused button.
 */
#include "TChatSettings.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TChatSettings *ChatSettings = nullptr;

namespace {

// Gives each radio an id equal to its index in items, so checkedId reports the item's position.
// The list must not be empty, because the first button is checked unconditionally.
QGroupBox *makeRadioGroup(QWidget *parent, const char *name, const QString &caption,
                          const QStringList &items, QButtonGroup *buttons, QSize startSize)
{
    auto *box = new QGroupBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    box->setMinimumSize(startSize);
    auto *layout = new QVBoxLayout(box);
    layout->setSpacing(2);
    for (int i = 0; i < items.size(); ++i) {
        auto *radio = new QRadioButton(items.at(i), box);
        // For example, name "RadioGroup2" and index 1 give the object name "RadioGroup2Item1".
        radio->setObjectName(QStringLiteral("%1Item%2").arg(QLatin1String(name)).arg(i));
        buttons->addButton(radio, i);
        layout->addWidget(radio);
    }
    // Without this, checkedId would return -1 until a click. With it, a fresh dialog reads title
    // mode 0 (name) and send method 0 (Enter).
    buttons->button(0)->setChecked(true);
    return box;
}

QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    // Neither button answers Enter pressed elsewhere in the dialog.
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setMinimumSize(121, 25);
    return button;
}

} // namespace

// The tool window asks for a title bar with no close button, so the dialog's own buttons are the
// way out.
TChatSettings::TChatSettings(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_titleButtons(new QButtonGroup(this))
    , m_sendButtons(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("ChatSettings"));
    setWindowTitle(QStringLiteral("Chat settings"));
    setModal(true);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    RadioGroup1 = makeRadioGroup(
            Panel1, "RadioGroup1", QStringLiteral("Message title"),
            {QStringLiteral("Name"), QStringLiteral("IP:Port"), QStringLiteral("Name, IP:Port")},
            m_titleButtons, QSize(245, 73));
    RadioGroup2 = makeRadioGroup(Panel1, "RadioGroup2", QStringLiteral("Send message method"),
                                 {QStringLiteral("Enter        (Ctrl+Enter - Next Line)"),
                                  QStringLiteral("Ctrl+Enter (Enter - Next Line)")},
                                 m_sendButtons, QSize(229, 57));
    auto *panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(12, 8, 12, 8);
    panelLayout->setSpacing(7);
    panelLayout->addWidget(RadioGroup1, 0, Qt::AlignLeft);
    panelLayout->addWidget(RadioGroup2, 0, Qt::AlignLeft);
    panelLayout->addStretch(1);

    buttonOK = makeButton(this, "buttonOK", QStringLiteral("OK"));
    buttonCancel = makeButton(this, "buttonCancel", QStringLiteral("Cancel"));
    connect(buttonOK, &QPushButton::clicked, this, &TChatSettings::buttonOKClick);
    connect(buttonCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(buttonOK);
    buttons->addStretch(1);
    buttons->addWidget(buttonCancel);
    buttons->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 14);
    layout->setSpacing(15);
    layout->addWidget(Panel1, 1);
    layout->addLayout(buttons);

    // The layout's preferred size, grown to at least 377 by 271 pixels, becomes the fixed size, so
    // the dialog cannot be resized.
    setFixedSize(sizeHint().expandedTo(QSize(377, 271)));
}

int TChatSettings::TitleMode() const
{
    // Returns 0, 1 or 2, matching the order of the title items above.
    return m_titleButtons->checkedId();
}

int TChatSettings::SendMethod() const
{
    return m_sendButtons->checkedId();
}

void TChatSettings::buttonOKClick()
{
    accept();
}

void TChatSettings::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter presses the button that has the focus and nothing else: there is no default
        // button, and Enter in a radio group leaves the dialog open.
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()))
            button->click();
        event->accept();
        return;
    case Qt::Key_Escape:
        // No cancel key either: only the buttons close the dialog.
        event->accept();
        return;
    default:
        // All other keys keep QDialog's usual handling.
        QDialog::keyPressEvent(event);
    }
}
